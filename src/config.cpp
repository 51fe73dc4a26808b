// Configuration file and core settings.
// Integer keys store their value truncated to the field's width only when it is non-zero;
// flag keys only switch on. Values the sound stage uses as filter factors and band edges are
// clamped so no configuration can make its filters unstable. Every part of the file that does
// not act as written (a value not stored, stored otherwise or selecting nothing, a member the
// player does not read, a member written twice) gets one line on standard error, as the dead
// binds do. A file that is there but does not parse, or holds no JSON object, is reported on
// standard error before the built-in text takes its place; a top-level object that the file
// leaves out is taken from the built-in text. A UTF-8 byte-order mark before the text is skipped.
#include "config.h"

#include "config_report.h"

#include "audio_mixer.h"
#include "core/core_settings.h"
#include "core/host_services.h"
#include "core/input/input.h"
#include "core/sound/audio_output.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

json_t *config_root = nullptr;
const char *config_file = nullptr;

const char *const config_default_text = R"({
  "binds": {
    "controller": {
      "1": {"1": ["pad_1_a"], "2": ["pad_1_b"], "3": ["pad_1_c"], "4": ["pad_1_y"],
            "7": ["pad_1_start"], "12": ["pad_1_up"], "13": ["pad_1_down"],
            "14": ["pad_1_left"], "15": ["pad_1_right"]},
      "2": {"1": ["pad_2_a"], "2": ["pad_2_b"], "3": ["pad_2_c"], "4": ["pad_2_y"],
            "7": ["pad_2_start"], "12": ["pad_2_up"], "13": ["pad_2_down"],
            "14": ["pad_2_left"], "15": ["pad_2_right"]}
    },
    "keyboard": {
      "256": ["quit"], "Escape": ["quit"],
      "Tab": ["reset"], "258": ["reset"],
      "F11": ["fullscreen"], "300": ["fullscreen"],
      "a": ["pad_1_a"], "A": ["pad_1_a"],
      "s": ["pad_1_b"], "S": ["pad_1_b"],
      "d": ["pad_1_c"], "D": ["pad_1_c"],
      "w": ["pad_1_y"], "W": ["pad_1_y"],
      "257": ["pad_1_start"], "Return": ["pad_1_start"],
      "265": ["pad_1_up"], "Up": ["pad_1_up"],
      "264": ["pad_1_down"], "Down": ["pad_1_down"],
      "263": ["pad_1_left"], "Left": ["pad_1_left"],
      "262": ["pad_1_right"], "Right": ["pad_1_right"]
    }
  },
  "rom": {"paths": [], "paths_patch": []}
})";

namespace {

// The top-level members of config_root that the file left out and the built-in text gave.
std::vector<std::string> builtin_members;

// Every key of the system object, in the order it is read: how its value is read, the values
// that act and the field it goes to. docs/configuration.md's list of options gives the same facts.
enum class option_kind : std::uint8_t { integer, flag };

struct system_option {
    const char *key;
    option_kind kind;
    int bits = 8; // integer: the field's width; a value is cut to it (two's complement)
    bool is_signed = false;
    // integer: the values that act as written. One past them is brought to the nearer bound
    // when clamps is set; otherwise it is stored and acts as 0.
    std::int64_t low = 0, high = 1;
    bool clamps = false;
    // integer: what the field does at 0, for the lines that report a value acting so.
    const char *zero_acts = nullptr;
    // integer: false for a value from low to high that still selects nothing, said as needs.
    bool (*selects)(std::int64_t) = nullptr;
    const char *selects_need = nullptr;
    // Null for a flag the frontend reads where it acts.
    std::int64_t (*get)(const core_settings_record &) = nullptr;
    void (*set)(core_settings_record &, std::int64_t) = nullptr;
    const char *when_on = nullptr; // flag: what JSON true switches on
    std::int64_t on = 1;           // flag: what JSON true stores
};

template <auto Field>
using field_type = std::remove_reference_t<decltype(std::declval<core_settings_record &>().*Field)>;

template <auto Field> std::int64_t get_field(const core_settings_record &s)
{
    return s.*Field;
}

template <auto Field> void set_field(core_settings_record &s, std::int64_t value)
{
    s.*Field = static_cast<field_type<Field>>(value);
}

template <auto Field>
constexpr system_option integer_option(const char *key, std::int64_t low, std::int64_t high,
                                       bool clamps, const char *zero_acts = nullptr)
{
    using T = field_type<Field>;
    system_option o{key, option_kind::integer};
    o.bits = int(sizeof(T) * 8);
    o.is_signed = std::is_signed_v<T>;
    o.low = low;
    o.high = high;
    o.clamps = clamps;
    o.zero_acts = zero_acts;
    o.get = get_field<Field>;
    o.set = set_field<Field>;
    return o;
}

template <auto Field>
constexpr system_option flag_option(const char *key, const char *when_on, std::int64_t on = 1)
{
    system_option o{key, option_kind::flag};
    o.get = get_field<Field>;
    o.set = set_field<Field>;
    o.when_on = when_on;
    o.on = on;
    return o;
}

// The output stage takes neither filter unless one of their bits is set.
constexpr system_option filter_option()
{
    system_option o =
        integer_option<&core_settings_record::filter>("filter", 1, 255, false, "no filter");
    o.selects = [](std::int64_t value) {
        return (value & (filter_low_pass | filter_equalizer)) != 0;
    };
    o.selects_need = "bit 0 (the low-pass) or bit 1 (the equalizer) set";
    return o;
}

// A flag the frontend reads where it acts, not a core setting.
constexpr system_option frontend_flag(const char *key, const char *when_on)
{
    system_option o{key, option_kind::flag};
    o.when_on = when_on;
    return o;
}

using S = core_settings_record;
// Beyond ten times the level every sample clips; the limit keeps step sums in range.
constexpr std::int64_t preamp_limit = 1000;
// The equalizer's band edges must stay below half the output rate.
constexpr std::int64_t eq_band_max_hz = mixer_rate / 2 - 1;

constexpr std::array system_options{
    integer_option<&S::psg_preamp>("psg_preamp", -preamp_limit, preamp_limit, true),
    integer_option<&S::fm_preamp>("fm_preamp", -preamp_limit, preamp_limit, true),
    flag_option<&S::hq_fm>("hq_fm", "the band-limited FM sound"),
    flag_option<&S::hq_psg>("hq_psg", "the band-limited PSG sound"),
    filter_option(),
    integer_option<&S::low_freq>("low_freq", 1, eq_band_max_hz, true),
    integer_option<&S::high_freq>("high_freq", 1, eq_band_max_hz, true),
    integer_option<&S::lg>("lg", -32768, 32767, false),
    integer_option<&S::mg>("mg", -32768, 32767, false),
    integer_option<&S::hg>("hg", -32768, 32767, false),
    // Below 0 is brought to 0, which passes the sound as it is; 0 itself keeps the default.
    integer_option<&S::lp_range>("lp_range", 0, system_audio_lp_range_max, true, "no filtering"),
    flag_option<&S::mono>("mono", "the mono sound"),
    flag_option<&S::region_detect>("region_detect", "the forced USA region", region_detect_usa),
    integer_option<&S::vdp_mode>("vdp_mode", 1, 2, false, "the video timing follows the region"),
    integer_option<&S::master_clock>("master_clock", 1, 2, false,
                                     "the master clock follows the region"),
    flag_option<&S::force_dtack>("force_dtack", "the bus without lock-ups"),
    flag_option<&S::addr_error>("addr_error", "the 68000's address error"),
    flag_option<&S::no_sprite_limit>("no_sprite_limit", "the lifted sprite limit"),
    flag_option<&S::lcd>("lcd", "the blend with the last frame"),
    frontend_flag("confirm_reset", "the question before a reset"),
    frontend_flag("confirm_quit", "the question before quitting"),
};
static_assert(system_options.size() == 21, "19 core options and the two confirmations");

// The value's low bits as the field keeps them.
std::int64_t cut_to_field(const system_option &o, std::int64_t value)
{
    if (o.bits >= 64)
        return value;
    const std::uint64_t mask = (std::uint64_t{1} << o.bits) - 1;
    std::uint64_t bits = static_cast<std::uint64_t>(value) & mask;
    if (o.is_signed && (bits >> (o.bits - 1)) != 0)
        bits |= ~mask;
    return static_cast<std::int64_t>(bits);
}

// "a whole number from -1000 to 1000 other than 0", "1 or 2" and the like: what the key needs.
// 0 keeps the default, so a range that starts at 0 is written from 1.
std::string integer_need(const system_option &o)
{
    if (o.high == o.low + 1)
        return std::to_string(o.low) + " or " + std::to_string(o.high);
    const std::int64_t low = o.low == 0 ? 1 : o.low;
    std::string need =
        "a whole number from " + std::to_string(low) + " to " + std::to_string(o.high);
    if (low < 0)
        need += " other than 0";
    return need;
}

// "150", or "0: no filter" where the field's 0 selects something a number does not tell.
std::string value_text(const system_option &o, std::int64_t value)
{
    std::string text = std::to_string(value);
    if (value == 0 && o.zero_acts)
        text = text + ": " + o.zero_acts;
    return text;
}

// A flag acts on JSON true alone: anything else gets one line saying what stays as it was.
// Returns true for JSON true.
bool read_flag(const char *key, const json_t *member, const char *when_on, bool on_by_default)
{
    if (json_is_true(member))
        return true;
    const char *state = on_by_default ? "stays on" : "stays off";
    if (!json_is_false(member))
        std::fprintf(stderr, "%s: %s is %s, not true or false; only true is read, and %s %s\n",
                     config_file, key, config_value_text(member).c_str(), when_on, state);
    else if (on_by_default)
        std::fprintf(stderr,
                     "%s: %s is false, which cannot switch it off; only true is read, and %s "
                     "%s\n",
                     config_file, key, when_on, state);
    return false;
}

// Stores what the key can: an integer cut to the field, 0 keeping the default, a filter factor
// or band edge clamped; a flag only switched on. Every value that does not act as written gets
// one line on standard error.
void read_option(const system_option &o, const json_t *member, core_settings_record &s)
{
    const std::string key = std::string("system.") + o.key;
    const std::string value = config_value_text(member);
    const std::int64_t kept = o.get ? o.get(core_settings_record{}) : 0;
    if (o.kind == option_kind::flag) {
        if (read_flag(key.c_str(), member, o.when_on, kept != 0) && o.set)
            o.set(s, o.on);
        return;
    }
    if (!json_is_integer(member)) {
        std::fprintf(stderr, "%s: %s is %s, not a whole number; it needs %s, and keeps %s\n",
                     config_file, key.c_str(), value.c_str(), integer_need(o).c_str(),
                     value_text(o, kept).c_str());
        return;
    }
    const std::int64_t given = json_integer_value(member);
    const std::int64_t cut = cut_to_field(o, given);
    if (cut == 0) {
        std::fprintf(stderr, "%s: %s is %s, which %s; it needs %s, and keeps %s\n", config_file,
                     key.c_str(), value.c_str(),
                     given == 0 ? "cannot be stored" : "the field's bits keep as 0",
                     integer_need(o).c_str(), value_text(o, kept).c_str());
        return;
    }
    const std::int64_t stored = o.clamps ? std::clamp(cut, o.low, o.high) : cut;
    o.set(s, stored);
    const bool in_range = stored >= o.low && stored <= o.high;
    const bool selects = in_range && (!o.selects || o.selects(stored));
    // A stored value out of range acts as 0; one in range that selects nothing does too.
    const std::string acts = selects ? "" : ", which acts as " + value_text(o, 0);
    if (stored != given) {
        const std::string why = cut != given ? "which does not fit " + std::to_string(o.bits) +
                                                   (o.is_signed ? " signed bits" : " bits")
                                : given > o.high ? "above " + std::to_string(o.high)
                                                 : "below " + std::to_string(o.low ? o.low : 1);
        const std::string used =
            std::to_string(stored) + " is used" +
            (stored == 0 && o.zero_acts ? std::string(": ") + o.zero_acts : acts);
        std::fprintf(stderr, "%s: %s is %s, %s; it needs %s, and %s\n", config_file, key.c_str(),
                     value.c_str(), why.c_str(), integer_need(o).c_str(), used.c_str());
    } else if (!selects) {
        std::fprintf(stderr, "%s: %s is %s%s; it needs %s\n", config_file, key.c_str(),
                     value.c_str(), acts.c_str(),
                     in_range ? o.selects_need : integer_need(o).c_str());
    }
}

constexpr auto system_keys = [] {
    std::array<const char *, system_options.size()> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = system_options[i].key;
    return keys;
}();

const char *find_path(const char *list_name)
{
    const json_t *rom = json_object_get(config_root, "rom");
    const json_t *list = json_object_get(rom, list_name);
    if (!json_is_array(list))
        return nullptr;
    std::size_t index;
    const json_t *entry;
    json_array_foreach(list, index, entry)
    {
        const char *text = json_string_value(entry);
        if (text && file_is_regular(text, nullptr))
            return text;
    }
    return nullptr;
}

// A missing ./config.json is the usual first run; a file that is there but cannot be used, or
// one the user named that is not there, is a mistake the user must hear of, or a typo ends in
// a missing game with no hint why.
void report_unusable_file(const char *path, const json_error_t &error, bool named)
{
    struct stat info;
    if (stat(path, &info) != 0) {
        const int why = errno;
        if (why != ENOENT || named)
            std::fprintf(stderr, "%s: %s; using the built-in configuration\n", path,
                         std::strerror(why));
        return;
    }
    // jansson reads a folder as an empty text and blames the missing '{'.
    if (S_ISDIR(info.st_mode))
        std::fprintf(stderr, "%s: it is a folder; using the built-in configuration\n", path);
    else if (error.line > 0)
        std::fprintf(stderr, "%s: line %d, column %d: %s; using the built-in configuration\n",
                     path, error.line, error.column, error.text);
    else
        std::fprintf(stderr, "%s: %s; using the built-in configuration\n", path, error.text);
}

// The members of the file's object and of its rom object that the player reads.
constexpr std::array<const char *, 3> top_members{"binds", "rom", "system"};
constexpr std::array<const char *, 3> rom_members{"paths", "paths_patch", "warn_patch_missing"};

void report_rom_members()
{
    const json_t *rom = json_object_get(config_root, "rom");
    if (!rom || config_member_is_builtin("rom"))
        return;
    if (!json_is_object(rom)) {
        config_report_not_an_object(
            "rom", rom, "it holds \"paths\", \"paths_patch\" and \"warn_patch_missing\"");
        return;
    }
    config_report_unknown_members(rom, "rom", rom_members, "member");
    const json_t *paths = json_object_get(rom, "paths");
    if (paths && !json_is_array(paths))
        config_report_not_a_list("rom.paths", paths, "no game is read from it");
    if (const json_t *warn = json_object_get(rom, "warn_patch_missing"))
        read_flag("rom.warn_patch_missing", warn, "the \"Patch Missing\" box", false);
}


// A file that names only the game still has keys that act: "binds": {} is how to bind none.
void fill_from_builtin(json_t *root)
{
    json_t *builtin = json_loads(config_default_text, 0, nullptr);
    const char *name;
    json_t *member;
    json_object_foreach(builtin, name, member)
    {
        if (json_object_get(root, name))
            continue;
        json_object_set(root, name, member);
        builtin_members.emplace_back(name);
    }
    json_decref(builtin);
}

// Opened as every file the player reads is: a pipe or a device in the file's place is refused
// before it can hold the start-up, and reported as a file that cannot be used.
bool read_file(const char *path, std::string &text, json_error_t &error)
{
    const char *refused = nullptr;
    const int fd = file_open_regular(path, &refused);
    if (fd < 0) {
        error = {};
        error.line = -1;
        std::snprintf(error.text, sizeof error.text, "%s",
                      refused ? (std::string("it is ") + refused + ", not a file").c_str()
                              : std::strerror(errno));
        return false;
    }
    char block[4096];
    for (ssize_t n; (n = read(fd, block, sizeof block)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = {};
            error.line = -1;
            std::snprintf(error.text, sizeof error.text, "%s", std::strerror(errno));
            close(fd);
            return false;
        }
        text.append(block, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

} // namespace

int config_load(const char *path, bool named)
{
    json_error_t error;
    std::string text;
    json_t *root = nullptr;
    // Some editors begin a UTF-8 file with the byte-order mark, which jansson takes for a stray
    // character where the '{' belongs: the text after it is the configuration.
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    std::string_view json;
    if (path && read_file(path, text, error)) {
        json = text;
        if (json.starts_with(byte_order_mark))
            json.remove_prefix(byte_order_mark.size());
        root = json_loadb(json.data(), json.size(), 0, &error);
    }
    if (root && !json_is_object(root)) {
        // jansson also takes a top-level array, where no member can be looked up.
        std::fprintf(stderr, "%s: it is not a JSON object; using the built-in configuration\n",
                     path);
        json_decref(root);
        root = nullptr;
    } else if (!root && path) {
        report_unusable_file(path, error, named);
    }
    // A copy: the caller's path need not outlive the load.
    static std::string file_path;
    file_path = root ? path : "";
    config_file = root ? file_path.c_str() : nullptr;
    builtin_members.clear();
    if (root)
        fill_from_builtin(root);
    else
        root = json_loads(config_default_text, 0, &error);
    // A second load (tests) releases the first tree; nothing borrows from it across a load.
    if (config_root)
        json_decref(config_root);
    config_root = root;
    if (!root)
        return 0;
    if (config_file) {
        config_report_repeated_members(json);
        config_report_unknown_members(config_root, "", top_members, "member");
        report_rom_members();
    }
    config_apply_defaults();
    config_apply_system_options();
    return 1;
}

void config_apply_defaults()
{
    core_settings = core_settings_record{};
    input_state.port_system[0] = 1;
    input_state.port_system[1] = 1;
}

void config_apply_system_options()
{
    const json_t *system = json_object_get(config_root, "system");
    if (!system)
        return;
    if (!json_is_object(system)) {
        config_report_not_an_object("system", system, "none of its options is read");
        return;
    }
    for (const system_option &o : system_options)
        if (const json_t *member = json_object_get(system, o.key))
            read_option(o, member, core_settings);
    config_report_unknown_members(system, "system", system_keys, "option");
    // Bands that overlap leave the equalizer no middle band for mg to act on.
    if ((json_object_get(system, "low_freq") || json_object_get(system, "high_freq")) &&
        core_settings.low_freq >= core_settings.high_freq)
        std::fprintf(stderr,
                     "%s: system.low_freq %d is not below system.high_freq %d; the equalizer "
                     "then has no middle band\n",
                     config_file, core_settings.low_freq, core_settings.high_freq);
}

const char *config_find_rom_path() { return find_path("paths"); }

const char *config_find_patch_path() { return find_path("paths_patch"); }

bool config_member_is_builtin(const char *name)
{
    if (!config_file)
        return config_root != nullptr;
    for (const std::string &member : builtin_members)
        if (member == name)
            return true;
    return false;
}


bool config_flag(const json_t *object, const char *name)
{
    return json_is_true(json_object_get(object, name));
}
