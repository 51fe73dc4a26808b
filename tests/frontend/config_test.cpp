/*
 * Exercises the JSON configuration loader through googletest: a test writes a text into a scratch
 * folder or passes null, calls config_load, and then checks what the load left behind. The results
 * are global state, namely the parsed tree in config_root, the name in config_file, the values in
 * core_settings and input_state, and the text sent to standard error. Since that state is shared
 * between tests and between passes of a loop, the cases rely on each load starting from the
 * defaults again. Tables of cases hold a fragment of JSON next to its expected value or message,
 * and a loop wraps the fragment in a complete file.
 */
#include "config.h"

#include "core/core_settings.h"
#include "core/input/input.h"
#include "frontend_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

// Compares with a value-initialised record, so the defaults come from core_settings_record itself
// and need no second list here.
bool settings_are_defaults()
{
    return core_settings == core_settings_record{};
}

// The fatal assertion requires a void function and, when it fails, returns from this helper only,
// so the calling test goes on to its own checks. The file is named by its full path here. Tests
// that compare messages call config_load with the bare name instead, because a message begins with
// the name as it was passed.
void load_text(const scratch_folder &folder, const std::string &text)
{
    folder.write("config.json", text);
    ASSERT_EQ(config_load((folder.path() + "/config.json").c_str()), 1);
}

// An unusable file is no failure to the caller: config_load still returns 1, with the built-in
// configuration in place.
TEST(Config, MissingOrBrokenFileFallsBackToTheBuiltInText)
{
    scratch_folder folder;
    // The text is cut off after a valid-looking psg_preamp of 20, so the test also shows that
    // nothing from a file that fails to parse reaches the settings.
    folder.write("broken.json", "{\"system\": {\"psg_preamp\": 20,");
    folder.write("array.json", "[1,2]"); // valid JSON, but no object to look members up in
    for (const char *path : {"absent.json", "broken.json", "array.json"}) {
        // Both values differ from what is expected after the load, 7 against the default of 150
        // and 4 against 1. A load that left the old state alone would therefore fail the checks
        // below, in each pass of the loop.
        core_settings.psg_preamp = 7;
        input_state.port_system[0] = 4;
        ASSERT_EQ(config_load(path), 1) << path;
        EXPECT_TRUE(settings_are_defaults()) << path;
        EXPECT_EQ(input_state.port_system[0], 1);
        EXPECT_EQ(input_state.port_system[1], 1);
        // The built-in text has no system object, which is why the settings are plain defaults
        // after a fallback.
        EXPECT_EQ(json_object_get(config_root, "system"), nullptr);
        const json_t *rom = json_object_get(config_root, "rom");
        // json_array_size also gives 0 for an absent member, so this holds for an empty list and
        // for no list alike; for paths_patch the next check asks for a real array.
        EXPECT_EQ(json_array_size(json_object_get(rom, "paths")), 0u);
        EXPECT_TRUE(json_is_array(json_object_get(rom, "paths_patch")));
        EXPECT_EQ(config_find_rom_path(), nullptr);
    }
}

TEST(Config, DefaultTextBindsTheKeysAndTwoControllers)
{
    // A null path asks for the built-in text directly, with no file involved.
    ASSERT_EQ(config_load(nullptr), 1);
    const json_t *binds = json_object_get(config_root, "binds");
    const json_t *keys = json_object_get(binds, "keyboard");
    // Several actions are bound more than once: by number and by name, as "256" and "Escape" both
    // give quit, or by both letter cases, as "a" and "A" both give pad_1_a. A change to one entry
    // of such a pair in the built-in text usually needs the same change to the other.
    const struct {
        const char *key, *action;
    } key_cases[] = {
        {"256", "quit"},      {"Escape", "quit"},      {"Tab", "reset"},        {"258", "reset"},
        {"F11", "fullscreen"}, {"300", "fullscreen"},  {"a", "pad_1_a"},
        {"A", "pad_1_a"},     {"s", "pad_1_b"},        {"S", "pad_1_b"},
        {"d", "pad_1_c"},     {"D", "pad_1_c"},        {"w", "pad_1_y"},
        {"W", "pad_1_y"},     {"257", "pad_1_start"},  {"Return", "pad_1_start"},
        {"265", "pad_1_up"},  {"Up", "pad_1_up"},      {"264", "pad_1_down"},
        {"Down", "pad_1_down"}, {"263", "pad_1_left"}, {"Left", "pad_1_left"},
        {"262", "pad_1_right"}, {"Right", "pad_1_right"},
    };
    // The size check and the loop work together: the keys in the table are all different, so an
    // equal count with each of them found means that the built-in text binds no further key.
    EXPECT_EQ(json_object_size(keys), std::size(key_cases));
    for (const auto &c : key_cases) {
        const json_t *list = json_object_get(keys, c.key);
        // Each key holds a list of actions, here of exactly one. An absent key gives a null list
        // of size 0 and stops the test here, with the key named.
        ASSERT_EQ(json_array_size(list), 1u) << c.key;
        EXPECT_STREQ(json_string_value(json_array_get(list, 0)), c.action) << c.key;
    }
    // The two arrays run in parallel: the button at index i must give the action at index i. Index
    // 4, for example, pairs "7" with "start". An entry added to one needs its partner at the same
    // place in the other.
    const char *buttons[] = {"1", "2", "3", "4", "7", "12", "13", "14", "15"};
    const char *names[] = {"a", "b", "c", "y", "start", "up", "down", "left", "right"};
    const json_t *pads = json_object_get(binds, "controller");
    EXPECT_EQ(json_object_size(pads), 2u);
    for (int pad = 1; pad <= 2; ++pad) {
        // Controllers are keyed by their number as text, counted from 1, because JSON member names
        // are strings.
        const json_t *table = json_object_get(pads, std::to_string(pad).c_str());
        EXPECT_EQ(json_object_size(table), std::size(buttons));
        for (std::size_t i = 0; i < std::size(buttons); ++i) {
            // Both controllers share one layout and differ only in the number inside the action:
            // for pad 2 and index 4 the expected string is "pad_2_start".
            const std::string want = "pad_" + std::to_string(pad) + "_" + names[i];
            const json_t *list = json_object_get(table, buttons[i]);
            EXPECT_STREQ(json_string_value(json_array_get(list, 0)), want.c_str());
        }
    }
}

// jansson's json_equal calls two absent members unequal.
bool same_member(const json_t *a, const json_t *b) { return a == b || json_equal(a, b); }

// A file that leaves out a top-level object has the built-in one; what it has is its own.
TEST(Config, EachObjectTheFileLeavesOutIsTheBuiltInOne)
{
    // The test parses the built-in text itself and owns this tree. The two members taken from it
    // below are borrowed references, so the tree has to stay alive until the loop over the cases
    // has ended.
    json_t *builtin = json_loads(config_default_text, 0, nullptr);
    ASSERT_NE(builtin, nullptr);
    const json_t *builtin_binds = json_object_get(builtin, "binds");
    const json_t *builtin_rom = json_object_get(builtin, "rom");
    // Replacement works on whole top-level members and does not merge inside them. A file with an
    // empty binds object keeps it empty, and a rom without paths_patch does not gain one. Presence
    // alone decides: a binds that is JSON null still counts as the file's own.
    const struct {
        const char *text;
        const json_t *binds, *rom; // expected: the built-in member, or null for the file's own
    } cases[] = {
        // The file the "names no game" message tells the user to write.
        {R"({"rom": {"paths": ["game.bin"]}})", builtin_binds, nullptr},
        {R"({"binds": {}})", nullptr, builtin_rom}, // how to bind nothing
        {R"({"system": {"mono": true}})", builtin_binds, builtin_rom},
        {R"({})", builtin_binds, builtin_rom},
        {R"({"binds": {"keyboard": {"Q": ["quit"]}}, "rom": {}, "system": {}})", nullptr, nullptr},
        {R"({"binds": null, "rom": 5})", nullptr, nullptr}, // there, if of no use
    };
    scratch_folder folder;
    for (const auto &c : cases) {
        load_text(folder, c.text);
        // A second parse of the same text gives the file's own members to compare with,
        // independent of what config_load made of them.
        json_t *file = json_loads(c.text, 0, nullptr);
        ASSERT_NE(file, nullptr) << c.text;
        const struct {
            const char *name;
            const json_t *builtin;
        } members[] = {{"binds", c.binds}, {"rom", c.rom}};
        for (const auto &m : members) {
            // A null in the table selects the member from the file. For {"binds": {}} the expected
            // binds is the file's empty object, while the expected rom is the built-in one.
            const json_t *expected = m.builtin ? m.builtin : json_object_get(file, m.name);
            EXPECT_TRUE(same_member(json_object_get(config_root, m.name), expected))
                << c.text << ": " << m.name;
            // The origin is checked apart from the content, since equal content alone would not
            // show whether a member came from the file or from the built-in text.
            EXPECT_EQ(config_member_is_builtin(m.name), m.builtin != nullptr)
                << c.text << ": " << m.name;
        }
        // The built-in text has no system object: without one the defaults stay.
        EXPECT_TRUE(same_member(json_object_get(config_root, "system"),
                                json_object_get(file, "system")))
            << c.text;
        // The expected members were borrowed from this tree, so it is released only after the last
        // comparison of the pass.
        json_decref(file);
    }
    json_decref(builtin);
}

TEST(Config, AFileThatHoldsNoObjectIsReportedAndReplaced)
{
    scratch_folder folder;
    for (const char *text : {"[1,2]", "[]"}) {
        // Both texts are valid JSON, so parsing succeeds and it is the type of the top-level value
        // that rejects them. The empty array shows that the type counts and not the contents.
        folder.write("config.json", text);
        // Capturing has to begin before the load, as the message is written during it;
        // GetCapturedStderr ends the capture and hands over the text.
        testing::internal::CaptureStderr();
        ASSERT_EQ(config_load("config.json"), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "config.json: it is not a JSON object; using the built-in configuration\n")
            << text;
        // No file is in use after the fallback, so config_file is null. After a successful load it
        // holds the name that was passed, as the byte-order mark test checks.
        EXPECT_EQ(config_file, nullptr) << text;
        EXPECT_TRUE(config_member_is_builtin("binds")) << text;
        json_t *builtin = json_loads(config_default_text, 0, nullptr);
        // The whole tree is compared, so nothing of the rejected file may remain and no built-in
        // member may be missing.
        EXPECT_TRUE(json_equal(config_root, builtin)) << text;
        json_decref(builtin);
    }
}

TEST(Config, IntegerKeysStoreNonZeroValuesTruncatedToTheFieldWidth)
{
    // The fields differ in type, so each case reads its own through a captureless lambda that
    // widens the value to long long; the read happens when the loop calls it, after the load.
    // Values are cut to the field's bits: a filter of 258 is 256 + 2 and leaves 2, and a
    // master_clock of 512 leaves 0. A number that is 0, or becomes 0 in psg_preamp as 65536 does,
    // keeps the default of 150, and so do a fraction and a quoted number.
    const struct {
        const char *system;
        long long (*field)();
        long long expected;
    } cases[] = {
        {R"("psg_preamp": 120)", [] { return (long long)core_settings.psg_preamp; }, 120},
        {R"("psg_preamp": -50)", [] { return (long long)core_settings.psg_preamp; }, -50},
        {R"("psg_preamp": 0)", [] { return (long long)core_settings.psg_preamp; }, 150},
        {R"("psg_preamp": 65536)", [] { return (long long)core_settings.psg_preamp; }, 150},
        {R"("psg_preamp": 2.5)", [] { return (long long)core_settings.psg_preamp; }, 150},
        {R"("psg_preamp": "90")", [] { return (long long)core_settings.psg_preamp; }, 150},
        {R"("fm_preamp": 80)", [] { return (long long)core_settings.fm_preamp; }, 80},
        {R"("filter": 1)", [] { return (long long)core_settings.filter; }, 1},
        {R"("filter": 258)", [] { return (long long)core_settings.filter; }, 2},
        {R"("filter": 256)", [] { return (long long)core_settings.filter; }, 0},
        {R"("low_freq": 880)", [] { return (long long)core_settings.low_freq; }, 880},
        {R"("high_freq": 5000)", [] { return (long long)core_settings.high_freq; }, 5000},
        {R"("lg": 150)", [] { return (long long)core_settings.lg; }, 150},
        {R"("mg": 50)", [] { return (long long)core_settings.mg; }, 50},
        {R"("hg": -20)", [] { return (long long)core_settings.hg; }, -20},
        {R"("lp_range": 40000)", [] { return (long long)core_settings.lp_range; }, 40000},
        {R"("vdp_mode": 2)", [] { return (long long)core_settings.vdp_mode; }, 2},
        {R"("master_clock": 1)", [] { return (long long)core_settings.master_clock; }, 1},
        {R"("master_clock": 512)", [] { return (long long)core_settings.master_clock; }, 0},
    };
    scratch_folder folder;
    for (const auto &c : cases) {
        load_text(folder, std::string(R"({"rom": {}, "system": {)") + c.system + "}}");
        // The order of the cases matters a little: a psg_preamp of 0 must give 150 right after the
        // case that stored -50, which holds only if a load resets the settings before applying the
        // file.
        EXPECT_EQ(c.field(), c.expected) << c.system;
    }
}

TEST(Config, ValuesUsedAsFilterFactorsAndBandEdgesAreClamped)
{
    // Here the values are limited to a range instead of being cut to their bits. The preamp inputs
    // of 30000 and -30000 fit 16 signed bits, so the results of 1000 and -1000 can come only from
    // the limit. A negative lp_range becomes 0, although a written 0 is not stored and keeps the
    // default.
    const struct {
        const char *system;
        long long (*field)();
        long long expected;
    } cases[] = {
        // 65536 is 1.0 in 16.16: the low-pass takes none of the input and holds its output.
        {R"("lp_range": 100000)", [] { return (long long)core_settings.lp_range; }, 0x10000},
        {R"("lp_range": 65536)", [] { return (long long)core_settings.lp_range; }, 0x10000},
        {R"("lp_range": -5)", [] { return (long long)core_settings.lp_range; }, 0},
        {R"("low_freq": -200)", [] { return (long long)core_settings.low_freq; }, 1},
        {R"("high_freq": 30000)", [] { return (long long)core_settings.high_freq; }, 22049},
        {R"("psg_preamp": 30000)", [] { return (long long)core_settings.psg_preamp; }, 1000},
        {R"("fm_preamp": -30000)", [] { return (long long)core_settings.fm_preamp; }, -1000},
    };
    scratch_folder folder;
    for (const auto &c : cases) {
        load_text(folder, std::string(R"({"rom": {}, "system": {)") + c.system + "}}");
        EXPECT_EQ(c.field(), c.expected) << c.system;
    }
}

TEST(Config, FlagKeysOnlySwitchOnWithJsonTrue)
{
    // A pointer to member lets one loop read a different field for each key. The default is kept
    // beside it because any value other than true must leave exactly that default, whether it is 0
    // or 1.
    struct flag {
        const char *key;
        std::uint8_t core_settings_record::*field;
        std::uint8_t default_value;
    };
    const flag flags[] = {
        {"hq_fm", &core_settings_record::hq_fm, 1},
        {"hq_psg", &core_settings_record::hq_psg, 1},
        {"mono", &core_settings_record::mono, 0},
        {"region_detect", &core_settings_record::region_detect, 0},
        {"force_dtack", &core_settings_record::force_dtack, 0},
        {"addr_error", &core_settings_record::addr_error, 1},
        {"no_sprite_limit", &core_settings_record::no_sprite_limit, 1},
        {"lcd", &core_settings_record::lcd, 0},
    };
    scratch_folder folder;
    for (const flag &f : flags) {
        // These are JSON texts, so "\"yes\"" is a string and "false" is the literal. The literal
        // false is among the values without effect: hq_fm defaults to 1 and stays 1 when the file
        // says false.
        for (const char *value : {"false", "0", "2", "\"yes\"", "null"}) {
            // The raw string ends with the opening quote of the key, and the next piece closes it.
            // For lcd and 0 the file reads {"rom": {}, "system": {"lcd": 0}}.
            load_text(folder, std::string(R"({"rom": {}, "system": {")") + f.key + "\": " +
                                  value + "}}");
            // The member access binds tighter than the pointer-to-member operator, so this reads
            // core_settings.*(f.field) without brackets.
            EXPECT_EQ(core_settings.*f.field, f.default_value) << f.key << " " << value;
        }
        load_text(folder, std::string(R"({"rom": {}, "system": {")") + f.key + "\": true}}");
        EXPECT_EQ(core_settings.*f.field, 1) << f.key;
    }
}

// Each system value that does not act as written gets one line on standard error, naming the
// key, the value and what it would need; the line changes nothing of what the value does.
TEST(Config, EverySystemValueThatDoesNotActAsWrittenIsReported)
{
    // The number reported as used follows the same cutting to bits as the stored value. A filter
    // of 260 is 256 + 4, so 4 is used, and with bits 0 and 1 both clear it acts as no filter. An
    // mg of 65636 is 65536 + 100 and gives 100. The band edges are compared after defaults are
    // filled in, so a low_freq of 9000 alone already conflicts with the default high_freq of 8000.
    const struct {
        const char *system;
        const char *line; // null: nothing reported
    } cases[] = {
        {R"("psg_preamp": 0)", "config.json: system.psg_preamp is 0, which cannot be stored; it "
                               "needs a whole number from -1000 to 1000 other than 0, and keeps "
                               "150\n"},
        {R"("psg_preamp": "90")", "config.json: system.psg_preamp is \"90\", not a whole number; "
                                  "it needs a whole number from -1000 to 1000 other than 0, and "
                                  "keeps 150\n"},
        {R"("fm_preamp": 2.5)", "config.json: system.fm_preamp is 2.5, not a whole number; it "
                                "needs a whole number from -1000 to 1000 other than 0, and keeps "
                                "100\n"},
        {R"("psg_preamp": 65536)", "config.json: system.psg_preamp is 65536, which the field's "
                                   "bits keep as 0; it needs a whole number from -1000 to 1000 "
                                   "other than 0, and keeps 150\n"},
        {R"("psg_preamp": 5000)", "config.json: system.psg_preamp is 5000, above 1000; it needs "
                                  "a whole number from -1000 to 1000 other than 0, and 1000 is "
                                  "used\n"},
        {R"("low_freq": -200)", "config.json: system.low_freq is -200, below 1; it needs a whole "
                                "number from 1 to 22049, and 1 is used\n"},
        {R"("lp_range": 100000)", "config.json: system.lp_range is 100000, above 65536; it needs "
                                  "a whole number from 1 to 65536, and 65536 is used\n"},
        // 0 keeps the default as for every number; a negative factor passes the sound as it is.
        {R"("lp_range": 0)", "config.json: system.lp_range is 0, which cannot be stored; it needs "
                             "a whole number from 1 to 65536, and keeps 32767\n"},
        {R"("lp_range": -5)", "config.json: system.lp_range is -5, below 1; it needs a whole "
                              "number from 1 to 65536, and 0 is used: no filtering\n"},
        {R"("filter": 258)", "config.json: system.filter is 258, which does not fit 8 bits; it "
                             "needs a whole number from 1 to 255, and 2 is used\n"},
        {R"("mg": 65636)", "config.json: system.mg is 65636, which does not fit 16 signed bits; "
                           "it needs a whole number from -32768 to 32767 other than 0, and 100 "
                           "is used\n"},
        {R"("vdp_mode": 3)", "config.json: system.vdp_mode is 3, which acts as 0: the video "
                             "timing follows the region; it needs 1 or 2\n"},
        {R"("master_clock": 0)", "config.json: system.master_clock is 0, which cannot be stored; "
                                 "it needs 1 or 2, and keeps 0: the master clock follows the "
                                 "region\n"},
        // The output stage reads bits 0 and 1 of filter alone.
        {R"("filter": 4)", "config.json: system.filter is 4, which acts as 0: no filter; it needs "
                           "bit 0 (the low-pass) or bit 1 (the equalizer) set\n"},
        {R"("filter": 252)", "config.json: system.filter is 252, which acts as 0: no filter; it "
                             "needs bit 0 (the low-pass) or bit 1 (the equalizer) set\n"},
        {R"("filter": 260)", "config.json: system.filter is 260, which does not fit 8 bits; it "
                             "needs a whole number from 1 to 255, and 4 is used, which acts as "
                             "0: no filter\n"},
        // Band edges that leave the equalizer no middle band, with a default edge or both given.
        {R"("low_freq": 9000)", "config.json: system.low_freq 9000 is not below system.high_freq "
                                "8000; the equalizer then has no middle band\n"},
        {R"("low_freq": 500, "high_freq": 500)", "config.json: system.low_freq 500 is not below "
                                                 "system.high_freq 500; the equalizer then has no "
                                                 "middle band\n"},
        {R"("high_freq": 150)", "config.json: system.low_freq 200 is not below system.high_freq "
                                "150; the equalizer then has no middle band\n"},
        // A key given again: the last one acts, and the first is said to be dropped.
        {R"("filter": 2, "filter": 1)", "config.json: \"filter\" is written twice in system; only "
                                        "the last, on line 1, is read\n"},
        {R"("mono": true, "lcd": true, "mono": false, "mono": true)",
         "config.json: \"mono\" is written 3 times in system; only the last, on line 1, is "
         "read\n"},
        {R"("hq_fm": false)", "config.json: system.hq_fm is false, which cannot switch it off; "
                              "only true is read, and the band-limited FM sound stays on\n"},
        {R"("addr_error": 0)", "config.json: system.addr_error is 0, not true or false; only "
                               "true is read, and the 68000's address error stays on\n"},
        {R"("region_detect": 2)", "config.json: system.region_detect is 2, not true or false; "
                                  "only true is read, and the forced USA region stays off\n"},
        {R"("confirm_quit": "yes")", "config.json: system.confirm_quit is \"yes\", not true or "
                                     "false; only true is read, and the question before "
                                     "quitting stays off\n"},
        {R"("psg_premap": 90)", "config.json: system.psg_premap is no option; did you mean "
                                "psg_preamp?\n"},
        {R"("Mono": true)", "config.json: system.Mono is no option; did you mean mono?\n"},
        {R"("clock": 1)", "config.json: system.clock is no option; did you mean master_clock?\n"},
        {R"("psg_pre": 90)", "config.json: system.psg_pre is no option; did you mean "
                             "psg_preamp?\n"},
        {R"("volume": 90)", "config.json: system.volume is no option; docs/configuration.md "
                            "lists them\n"},
        // What acts as written is not reported.
        {R"("psg_preamp": -50, "lp_range": 65535, "mono": false, "hq_psg": true, "vdp_mode": 2,
            "hg": -20, "confirm_reset": true, "confirm_quit": false)",
         nullptr},
        {R"("filter": 3, "low_freq": 7999, "master_clock": 2, "lp_range": 1)", nullptr},
    };
    scratch_folder folder;
    for (const auto &c : cases) {
        folder.write("config.json", std::string(R"({"rom": {}, "system": {)") + c.system + "}}");
        testing::internal::CaptureStderr();
        ASSERT_EQ(config_load("config.json"), 1);
        // Comparing the full output also proves that no second line was written. A null cannot be
        // compared with a std::string, so it is turned into the empty text that stands for no
        // report.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line ? c.line : "") << c.system;
    }
    // A system that is no object gets a single line for the whole member, with the value printed
    // as JSON.
    for (const char *system : {"[1]", "5", "null"}) {
        folder.write("config.json", std::string(R"({"rom": {}, "system": )") + system + "}");
        testing::internal::CaptureStderr();
        ASSERT_EQ(config_load("config.json"), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("config.json: system is ") + system +
                      ", not an object; none of its options is read\n");
    }
}

TEST(Config, SystemOfAnotherTypeAppliesNothing)
{
    scratch_folder folder;
    // An array, a number, a string and a null are all present but hold no options, so the load
    // succeeds and the settings stay at their defaults.
    for (const char *system : {"[]", "5", "\"x\"", "null"}) {
        load_text(folder, std::string(R"({"rom": {}, "system": )") + system + "}");
        EXPECT_TRUE(settings_are_defaults()) << system;
    }
}

// Every member outside system that the player does not read gets one line, with the name it is
// nearest to; so do a paths that is no list, a warn_patch_missing that is not true or false and a
// member written twice in one object, at any depth.
TEST(Config, EveryMemberTheReaderDoesNotTakeIsReported)
{
    const struct {
        const char *text;
        // One file may cause several reports. They are joined in this order and compared as one
        // text, so the order in which the loader reports them is checked too.
        std::vector<std::string> lines; // after "config.json: "
    } cases[] = {
        {R"({"sytem": {"mono": true}})", {"sytem is no member; did you mean system?"}},
        {R"({"System": {}})", {"System is no member; did you mean system?"}},
        {R"({"bind": {}})", {"bind is no member; did you mean binds?"}},
        {R"({"options": {}})", {"options is no member; the file holds binds, rom and system"}},
        // A part of a joined name means that name, before one within two letters of the key.
        {R"({"rom": {"patch": ["fix.ips"], "path": ["game.bin"], "games": [], "warn": true}})",
         {"rom.patch is no member; did you mean paths_patch?",
          "rom.path is no member; did you mean paths?",
          "rom.games is no member; rom holds paths, paths_patch and warn_patch_missing",
          "rom.warn is no member; did you mean warn_patch_missing?"}},
        {R"({"rom": 5})",
         {"rom is 5, not an object; it holds \"paths\", \"paths_patch\" and "
          "\"warn_patch_missing\""}},
        {R"({"rom": {"paths": "game.bin"}})",
         {"rom.paths is \"game.bin\", not a list; no game is read from it (write "
          "[\"game.bin\"])"}},
        {R"({"rom": {"paths": {"a": 1}}})",
         {"rom.paths is {\"a\":1}, not a list; no game is read from it"}},
        {R"({"rom": {"warn_patch_missing": "yes"}})",
         {"rom.warn_patch_missing is \"yes\", not true or false; only true is read, and the "
          "\"Patch Missing\" box stays off"}},
        {R"({"rom": {"warn_patch_missing": 1}})",
         {"rom.warn_patch_missing is 1, not true or false; only true is read, and the \"Patch "
          "Missing\" box stays off"}},
        // Written twice, at the top, in rom over three lines, and once through an escape.
        {R"({"rom": {}, "system": {}, "rom": {"paths": []}})",
         {"\"rom\" is written twice at the top level; only the last, on line 1, is read"}},
        {"{\n  \"rom\": {\"paths\": [\"a.bin\"],\n\n          \"paths\": [\"b.bin\"]}\n}",
         {"\"paths\" is written twice in rom; only the last, on line 4, is read"}},
        {R"({"rom": {}, "\u0072om": {}})",
         {"\"rom\" is written twice at the top level; only the last, on line 1, is read"}},
        {R"({"rom": {"paths": [{"x": 1, "x": 2}]}})",
         {"\"x\" is written twice in rom.paths[0]; only the last, on line 1, is read"}},
        // Nothing to say: every member is read as written.
        {R"({"binds": {}, "rom": {"paths": [], "paths_patch": [], "warn_patch_missing": true},
             "system": {}})",
         {}},
        {R"({"rom": {"warn_patch_missing": false, "paths": ["a", "}{\"", "a"]}, "x\"y": 1,
             "xy": 2})",
         {"x\"y is no member; the file holds binds, rom and system",
          "xy is no member; the file holds binds, rom and system"}},
    };
    scratch_folder folder;
    for (const auto &c : cases) {
        folder.write("config.json", c.text);
        std::string expected;
        for (const std::string &line : c.lines)
            expected += "config.json: " + line + "\n";
        testing::internal::CaptureStderr();
        ASSERT_EQ(config_load("config.json"), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected) << c.text;
    }
    // Of a member written twice the last acts.
    folder.write("config.json", R"({"rom": {"paths": ["a.bin"], "paths": []}, "rom": {}})");
    // This text itself causes messages about the repeated members. They are captured only to keep
    // them out of the test output, since the table above already checks such lines.
    testing::internal::CaptureStderr();
    ASSERT_EQ(config_load("config.json"), 1);
    // The text is dropped, but the call is still needed: googletest allows one capture of standard
    // error at a time, and a later test starts its own.
    testing::internal::GetCapturedStderr();
    // The last rom is empty. Had the first one been taken, or had the two been merged, the object
    // would still hold paths and its size would be 1.
    EXPECT_EQ(json_object_size(json_object_get(config_root, "rom")), 0u);
}

// Some editors write the UTF-8 byte-order mark before the text: the configuration is the text.
TEST(Config, AByteOrderMarkBeforeTheTextIsTaken)
{
    scratch_folder folder;
    // The three bytes of the mark are written as hex escapes. The last one ends at the brace
    // because that is no hex digit; a text starting with a digit or a letter from a to f would be
    // swallowed by the escape.
    folder.write("config.json", "\xEF\xBB\xBF{\"rom\": {}, \"system\": {\"psg_preamp\": 90}}");
    testing::internal::CaptureStderr();
    ASSERT_EQ(config_load("config.json"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(config_file, "config.json");
    // 90 differs from the default of 150, so the text after the mark was really read and the
    // built-in configuration did not take its place.
    EXPECT_EQ(core_settings.psg_preamp, 90);
}

TEST(Config, PathListsGiveTheFirstStringNamingARegularFile)
{
    scratch_folder folder;
    folder.write("game.bin", "x");
    folder.write("fix.ips", "PATCHEOF");
    // The directory has to exist for its case to mean anything. Without it, "folder.bin" would be
    // skipped merely for being absent, and the rule that only a regular file counts would go
    // untested.
    ASSERT_EQ(::mkdir((folder.path() + "/folder.bin").c_str(), 0755), 0);
    // The search goes through the list in order: "missing.bin" does not exist, 7 is no string,
    // "folder.bin" is a directory, and "game.bin" is the first to pass. In the patch list the null
    // is skipped in the same way.
    load_text(folder, R"({"rom": {"paths": ["missing.bin", 7, "folder.bin", "game.bin", "x"],
                                  "paths_patch": [null, "fix.ips"]}})");
    ASSERT_NE(config_find_rom_path(), nullptr);
    // The name comes back as written in the list, without the scratch folder in front, although
    // the configuration was loaded by its full path.
    EXPECT_STREQ(config_find_rom_path(), "game.bin");
    EXPECT_STREQ(config_find_patch_path(), "fix.ips");

    // In the first text the named file exists, but a bare string is not a list and is not
    // searched. The second has no lists at all, and the third gets the built-in rom, whose paths
    // are empty. Each must also clear what the load above had found.
    for (const char *rom : {R"({"rom": {"paths": "game.bin"}})", R"({"rom": {}})", R"({})"}) {
        load_text(folder, rom);
        EXPECT_EQ(config_find_rom_path(), nullptr) << rom;
        EXPECT_EQ(config_find_patch_path(), nullptr) << rom;
    }
}

} // namespace
