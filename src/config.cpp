// Configuration file and core settings.
// Integer keys store their value truncated to the field's width only when it is non-zero;
// flag keys only switch on. Values the sound stage uses as filter factors and band edges are
// clamped so no configuration can make its filters unstable. A file that is there but does not
// parse, or holds no JSON object, is reported on standard error before the built-in text takes
// its place; a top-level object that the file leaves out is taken from the built-in text.
#include "config.h"

#include "core/core_settings.h"
#include "core/input/input.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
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

// The equalizer's band edges must stay below half the 44,100 Hz output rate.
constexpr std::int16_t eq_band_max_hz = 22049;
// Beyond ten times the level every sample clips; the limit keeps step sums in range.
constexpr std::int16_t preamp_limit = 1000;

template <typename Field> void read_integer(const json_t *system, const char *key, Field &field)
{
    const json_t *member = json_object_get(system, key);
    if (!member)
        return;
    const json_int_t value = json_is_integer(member) ? json_integer_value(member) : 0;
    const auto truncated = static_cast<Field>(static_cast<std::uint64_t>(value));
    if (truncated != 0)
        field = truncated;
}

void read_flag(const json_t *system, const char *key, std::uint8_t &field)
{
    if (json_is_true(json_object_get(system, key)))
        field = 1;
}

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
        if (text && config_is_regular_file(text))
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

} // namespace

int config_load(const char *path, bool named)
{
    json_error_t error;
    json_t *root = path ? json_load_file(path, 0, &error) : nullptr;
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
    if (!json_is_object(system))
        return;
    core_settings_record &s = core_settings;
    read_integer(system, "psg_preamp", s.psg_preamp);
    read_integer(system, "fm_preamp", s.fm_preamp);
    read_flag(system, "hq_fm", s.hq_fm);
    read_flag(system, "hq_psg", s.hq_psg);
    read_integer(system, "filter", s.filter);
    read_integer(system, "low_freq", s.low_freq);
    read_integer(system, "high_freq", s.high_freq);
    read_integer(system, "lg", s.lg);
    read_integer(system, "mg", s.mg);
    read_integer(system, "hg", s.hg);
    read_integer(system, "lp_range", s.lp_range);
    read_flag(system, "mono", s.mono);
    read_flag(system, "region_detect", s.region_detect);
    read_integer(system, "vdp_mode", s.vdp_mode);
    read_integer(system, "master_clock", s.master_clock);
    read_flag(system, "force_dtack", s.force_dtack);
    read_flag(system, "addr_error", s.addr_error);
    read_flag(system, "no_sprite_limit", s.no_sprite_limit);
    read_flag(system, "lcd", s.lcd);

    // A low-pass factor outside 0..0xFFFF feeds back more than the input and diverges.
    s.lp_range = std::clamp<std::int32_t>(s.lp_range, 0, 0xFFFF);
    s.low_freq = std::clamp<std::int16_t>(s.low_freq, 1, eq_band_max_hz);
    s.high_freq = std::clamp<std::int16_t>(s.high_freq, 1, eq_band_max_hz);
    s.psg_preamp = std::clamp<std::int16_t>(s.psg_preamp, -preamp_limit, preamp_limit);
    s.fm_preamp = std::clamp<std::int16_t>(s.fm_preamp, -preamp_limit, preamp_limit);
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

bool config_is_regular_file(const char *path)
{
    struct stat info;
    return path && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}
