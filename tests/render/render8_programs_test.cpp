// The 8-bit fixture programs (fixtures/*.asm, assembled by fixtures/build.sh) run through the
// real loader and Z80 frame loop; each picture is compared with expected/, this core's own
// picture of the program, kept so that a change shows. No console's or other emulator's picture
// stands behind them: each was held by eye against what its fixture's source says it draws (the
// list above the cases below). The sprite limits are on, as on the consoles. Each also sounds a
// PSG tone.
#include "core/core_settings.h"
#include "core/system.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct program_case {
    const char *image;
    int frames;
    const char *expected;
    int width, height; // the console's screen
};

void PrintTo(const program_case &c, std::ostream *os) { *os << c.image; }

class Render8Program : public ::testing::TestWithParam<program_case> {};

// Compares a picture with the checked one of the case; a differing picture is written beside
// the build's tests for a look.
void expect_checked_picture(const program_case &c, const headless_picture &actual,
                            const char *prefix)
{
    ASSERT_EQ(actual.width, c.width);
    ASSERT_EQ(actual.height, c.height);
    const std::string expected_path = std::string(KRVX_RENDER8_EXPECTED) + "/" + c.expected;
    const std::string actual_path =
        std::string(KRVX_RENDER8_OUTPUT) + "/" + prefix + "-" + c.expected;
    headless_picture expected;
    if (!headless_read_png(expected_path.c_str(), expected)) {
        headless_write_png(actual, actual_path.c_str());
        FAIL() << "no picture " << expected_path << "; this run's is in " << actual_path;
    }
    ASSERT_EQ(expected.width, actual.width);
    ASSERT_EQ(expected.height, actual.height);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < actual.pixels.size(); ++i)
        differing += (actual.pixels[i] | 0xFF000000u) != (expected.pixels[i] | 0xFF000000u);
    if (differing) {
        headless_write_png(actual, actual_path.c_str());
        ADD_FAILURE() << differing << " pixels differ from " << expected_path << "; this run's is in "
                      << actual_path;
    }
}

TEST_P(Render8Program, PictureMatchesItsCheckedPicture)
{
    const program_case &c = GetParam();
    core_settings = core_settings_record{};
    core_settings.no_sprite_limit = 0;
    std::string error;
    const std::string image = std::string(KRVX_RENDER8_FIXTURES) + "/" + c.image;
    ASSERT_TRUE(headless_start(image.c_str(), error)) << error;
    for (int f = 0; f < c.frames; ++f)
        headless_run_frame();
    const headless_picture actual = headless_visible_picture();
    headless_stop();
    core_settings = core_settings_record{};
    expect_checked_picture(c, actual, "actual");
}

// Every program starts the PSG's first channel at period 254: 3,579,545 / 32 / 254 = 440.4 Hz
// on both sides, whatever the console.
TEST_P(Render8Program, SoundsItsPsgToneOnBothSides)
{
    const program_case &c = GetParam();
    core_settings = core_settings_record{};
    std::string error;
    const std::string image = std::string(KRVX_RENDER8_FIXTURES) + "/" + c.image;
    ASSERT_TRUE(headless_start(image.c_str(), error)) << error;
    std::vector<std::int16_t> samples;
    for (int f = 0; f < 90; ++f) {
        const int n = headless_run_frame();
        if (f >= 30) // past the program's start
            samples.insert(samples.end(), headless_audio(), headless_audio() + 2 * n);
    }
    headless_stop();
    const double seconds = samples.size() / 2 / 44100.0;
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side ? "right" : "left");
        double mean = 0;
        int peak = 0;
        for (std::size_t i = side; i < samples.size(); i += 2) {
            mean += samples[i];
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        }
        mean /= samples.size() / 2.0;
        int crossings = 0;
        for (std::size_t i = side + 2; i < samples.size(); i += 2)
            crossings += (samples[i - 2] - mean) * (samples[i] - mean) < 0;
        EXPECT_GT(peak, 1000);
        EXPECT_NEAR(crossings / 2 / seconds, 440.4, 440.4 * 0.02);
    }
}

std::string case_name(const ::testing::TestParamInfo<program_case> &info)
{
    std::string n = info.param.expected;
    return n.substr(0, n.find('.'));
}

// mode4_scroll: scrolled stripes with both locks, eight of nine zoomed sprites on one line (the
// bar turns red on the overflow), a colliding pair (background colour 0 turns dark green), a
// sprite cut at the right edge. gg_crop: the 160 x 144 window with its edge, no red outside
// cells, the frame magenta from the latched colour byte. The TMS9918 pictures: Graphics I with
// four of five magnified sprites and one early-clock sprite cut at the left, Graphics II's three
// thirds, 40-column text, multicolour blocks.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Render8Program,
    ::testing::Values(program_case{"mode4_scroll.sms", 60, "mode4_scroll.png", 256, 192},
                      program_case{"gg_crop.gg", 30, "gg_crop.png", 160, 144},
                      program_case{"tms_graphics1.sg", 30, "tms_graphics1.png", 256, 192},
                      program_case{"tms_graphics2.sg", 30, "tms_graphics2.png", 256, 192},
                      program_case{"tms_text.sg", 30, "tms_text.png", 256, 192},
                      program_case{"tms_multicolor.sg", 30, "tms_multicolor.png", 256, 192}),
    case_name);

// The shared left-column probe sets register 0 bit 5 over a screen of green cells with white
// marker cells at (0, 0) and (31, 23) and a red backdrop: the leftmost 8 pixels of every line
// show the backdrop, so the first marker is hidden and the second seen. The same on the Master
// System, the Game Gear in its Master System mode and the Mega Drive's Master System mode.
struct leftcol_case {
    const char *name;
    std::uint8_t forced_system, type;
};

void PrintTo(const leftcol_case &c, std::ostream *os) { *os << c.name; }

class LeftColumnProbe : public ::testing::TestWithParam<leftcol_case> {};

TEST_P(LeftColumnProbe, HidesTheLeftmostEightPixelsOfEveryLine)
{
#ifndef KRVX_LEFTCOL_PROBE
    GTEST_SKIP() << "the left-column probe is not built (no z80asm or no probe source)";
#else
    const leftcol_case &c = GetParam();
    core_settings = core_settings_record{};
    core_settings.forced_system = c.forced_system;
    std::string error;
    ASSERT_TRUE(headless_start(KRVX_LEFTCOL_PROBE, error)) << error;
    EXPECT_EQ(system_type, c.type);
    for (int f = 0; f < 30; ++f)
        headless_run_frame();
    const headless_picture actual = headless_visible_picture();
    headless_stop();
    core_settings = core_settings_record{};
    ASSERT_EQ(actual.width, 256);
    ASSERT_EQ(actual.height, 192);
    constexpr std::uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, white = 0xFFFFFFFFu;
    int wrong = 0;
    for (int y = 0; y < 192 && wrong < 10; ++y)
        for (int x = 0; x < 256 && wrong < 10; ++x) {
            const std::uint32_t want = x < 8 ? red : (x >= 248 && y >= 184) ? white : green;
            const std::uint32_t got = actual.pixels[y * 256 + x] | 0xFF000000u;
            if (got != want) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << got << ", want "
                              << want;
                ++wrong;
            }
        }
    if (wrong)
        headless_write_png(actual, (std::string(KRVX_RENDER8_OUTPUT) + "/leftcol-" + c.name + ".png").c_str());
#endif
}

INSTANTIATE_TEST_SUITE_P(Consoles, LeftColumnProbe,
                         ::testing::Values(leftcol_case{"MasterSystem", 0, 0x21},
                                           leftcol_case{"GameGearInMasterSystemMode", 0x40, 0x41},
                                           leftcol_case{"MegaDriveInMasterSystemMode", 0x80, 0x81}),
                         [](const auto &info) { return std::string(info.param.name); });

#ifdef KRVX_RUN_FRAMES
// The runner's picture is the console's screen: the Game Gear's window, not the whole
// 256 x 192 picture its VDP draws. (The runner keeps the default of no sprite limit, which
// this program's three sprites never reach.)
TEST(Render8Runner, RunFramesWritesTheGameGearsWindow)
{
    const program_case c{"gg_crop.gg", 30, "gg_crop.png", 160, 144};
    const std::string image = std::string(KRVX_RENDER8_FIXTURES) + "/" + c.image;
    const std::string png = std::string(KRVX_RENDER8_OUTPUT) + "/run_frames-" + c.expected;
    std::remove(png.c_str());
    const std::string command = "'" KRVX_RUN_FRAMES "' '" + image + "' " +
                                std::to_string(c.frames) + " --png '" + png + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    headless_picture actual;
    ASSERT_TRUE(headless_read_png(png.c_str(), actual)) << png;
    expect_checked_picture(c, actual, "run_frames-differs");
}
#endif

} // namespace
