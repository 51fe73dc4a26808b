// End to end: the shared homebrew programs boot through the real loader and frame loop, show
// their pictures in the 400-pixel line with the 320-pixel layout in the centre, and answer the
// pad. The pictures under expected/ are this core's own, at the frame their names give, kept so
// that a change shows. console-600 is the text console's first screen and sega-logo-600 the
// logo in the centre with the two help lines "A: Cycle" and "B: Move bar": no other emulator's
// picture stands behind these two; their text was read against the strings in the programs'
// images. mdtracker-song-300 is the tracker's pattern screen, which the test below also holds
// against an independent emulator's screen from the test data.
#include "core/console.h"
#include "core/core_settings.h"
#include "core/input/input.h"
#include "headless.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

std::string rom_path(const std::string &name) { return testdata_path("roms/" + name + ".bin"); }

class SystemRom : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        std::string path = rom_path(GetParam());
        if (!testdata_exists("roms/" + std::string(GetParam()) + ".bin"))
            GTEST_SKIP() << "missing " << path;
        std::string error;
        ASSERT_TRUE(headless_start(path.c_str(), error)) << error;
    }
    void TearDown() override { headless_stop(); }
    static void run(int frames)
    {
        for (int i = 0; i < frames; ++i)
            headless_run_frame();
    }
};

std::size_t colour_count(const headless_picture &p)
{
    return std::set<std::uint32_t>(p.pixels.begin(), p.pixels.end()).size();
}

TEST_P(SystemRom, BootsToAStableWidePictureThatIsNotBlank)
{
    run(590);
    headless_picture before = headless_visible_picture();
    run(10);
    headless_picture after = headless_visible_picture();
    ASSERT_EQ(after.width, 400);
    ASSERT_EQ(after.height, 224);
    EXPECT_EQ(before.width, after.width);
    EXPECT_EQ(before.height, after.height);
    EXPECT_GE(colour_count(after), 2u);
    std::size_t background = std::count(after.pixels.begin(), after.pixels.end(), after.pixels[0]);
    EXPECT_LT(background, after.pixels.size() - 20) << "almost blank";
}

TEST_P(SystemRom, EveryFrameHandsOverAFramesWorthOfSamples)
{
    for (int i = 0; i < 120; ++i) {
        int n = headless_run_frame();
        ASSERT_TRUE(n == 735 || n == 736) << "frame " << i << ": " << n;
    }
}

// The program's 320-pixel layout lies at columns 40-359 of the pictures.
class SystemPicture : public ::testing::Test {
protected:
    static headless_picture run_rom(const char *name, int frames, const char *script_button = nullptr,
                                    int press_from = 0, int press_to = 0)
    {
        std::string error;
        if (!headless_start(rom_path(name).c_str(), error)) {
            ADD_FAILURE() << error;
            return {};
        }
        for (int f = 0; f < frames; ++f) {
            if (script_button)
                headless_set_buttons(
                    1, f >= press_from && f < press_to ? headless_button_bit(script_button) : 0);
            headless_run_frame();
        }
        headless_picture p = headless_visible_picture();
        headless_stop();
        return p;
    }
    static void expect_picture(const headless_picture &actual, const char *expected_name)
    {
        std::string expected_path = std::string(KRVX_SYSTEM_EXPECTED) + "/" + expected_name;
        headless_picture expected;
        ASSERT_TRUE(headless_read_png(expected_path.c_str(), expected)) << expected_path;
        ASSERT_EQ(actual.width, expected.width);
        ASSERT_EQ(actual.height, expected.height);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < actual.pixels.size(); ++i)
            differing += (actual.pixels[i] | 0xFF000000u) != (expected.pixels[i] | 0xFF000000u);
        if (differing) {
            std::string out = std::string(KRVX_SYSTEM_OUTPUT) + "/actual-" + expected_name;
            headless_write_png(actual, out.c_str());
            ADD_FAILURE() << differing << " pixels differ from " << expected_path
                          << "; the actual picture is in " << out;
        }
    }
};

TEST_F(SystemPicture, ConsoleTextSitsInTheCentre320Columns)
{
    KRVX_REQUIRE_TESTDATA("roms/console.bin");
    headless_picture p = run_rom("console", 600);
    ASSERT_EQ(p.width, 400);
    int left = p.width, right = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if ((p.pixels[y * p.width + x] & 0xFFFFFF) != (p.pixels[0] & 0xFFFFFF)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // The text starts in the first cell of the program's 40-cell line.
    EXPECT_GE(left, 40);
    EXPECT_LT(left, 48);
    EXPECT_LT(right, 360);
    expect_picture(p, "console-600.png");
}

TEST_F(SystemPicture, SegaLogoMatchesItsCheckedPicture)
{
    KRVX_REQUIRE_TESTDATA("roms/sega-logo.bin");
    expect_picture(run_rom("sega-logo", 600), "sega-logo-600.png");
}

// A tracker on the SSF board with 512 KB of 16-bit battery RAM above its 3.5 MB image: it
// enables the RAM through 0xA130F1 and must keep running from region 0 to its pattern screen
// (the title bar, the channel columns, the empty pattern grid). Its song lies in all eight
// banks of the RAM. The reference is the screen of an independent emulator: a 640x480 window
// shot with the 320x224 picture doubled from row 18; the two palettes differ by up to 19 per
// channel (0x22 against 0x31 for the grid's grey).
TEST_F(SystemPicture, SsfTrackerShowsItsPatternScreen)
{
    KRVX_REQUIRE_TESTDATA("roms-compat/mdtracker-song.bin");
    std::string error;
    ASSERT_TRUE(headless_start(testdata_path("roms-compat/mdtracker-song.bin").c_str(), error))
        << error;
    for (int f = 0; f < 300; ++f)
        headless_run_frame();
    headless_picture p = headless_visible_picture();
    headless_stop();
    expect_picture(p, "mdtracker-song-300.png");

    headless_picture reference;
    ASSERT_TRUE(headless_read_png(testdata_path("roms-compat/mdtracker-song.reference.png").c_str(),
                                  reference));
    ASSERT_EQ(reference.width, 640);
    ASSERT_GE(reference.height, 18 + 448);
    ASSERT_EQ(p.height, 224);
    const int left = (p.width - 320) / 2;
    int differing = 0;
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 320; ++x) {
            const std::uint32_t a = p.pixels[y * p.width + left + x];
            const std::uint32_t b = reference.pixels[(18 + 2 * y) * reference.width + 2 * x];
            for (int shift : {0, 8, 16})
                if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                             static_cast<int>((b >> shift) & 0xFF)) > 24) {
                    ++differing;
                    break;
                }
        }
    EXPECT_EQ(differing, 0) << "pixels of the 320x224 picture differ from the reference";
}

TEST_F(SystemPicture, Game2048AnswersADirectionOnPad1)
{
    KRVX_REQUIRE_TESTDATA("roms/2048.bin");
    headless_picture idle = run_rom("2048", 300);
    headless_picture moved = run_rom("2048", 300, "left", 200, 210);
    ASSERT_EQ(idle.pixels.size(), moved.pixels.size());
    EXPECT_NE(headless_picture_crc(idle), headless_picture_crc(moved));
    // Without input the picture stays as it was.
    EXPECT_EQ(headless_picture_crc(idle), headless_picture_crc(run_rom("2048", 300)));
}

// fixtures/pad_reader.s: a cartridge that reads pad 1 with TH high and low through the I/O
// registers and keeps the two bytes in work RAM.
TEST(SystemPad, ThreeButtonPadReadsThroughTheIoRegisters)
{
    core_settings = core_settings_record{};
    core_settings.pad_kind[0] = 0;
    std::string error;
    std::string image = std::string(KRVX_SYSTEM_FIXTURES) + "/pad_reader.bin";
    ASSERT_TRUE(headless_start(image.c_str(), error)) << error;
    ASSERT_EQ(input_state.slot_device[0], device_pad3);
    const struct {
        std::uint16_t buttons;
        std::uint8_t th_high, th_low;
    } cases[] = {
        {0, 0x7F, 0x33},
        {pad_up | pad_b, 0x7F & ~0x11, 0x33 & ~0x01},
        {pad_a | pad_start | pad_down, 0x7F & ~0x02, 0x33 & ~0x32},
        {pad_c | pad_left | pad_right, 0x7F & ~0x2C, 0x33},
        {pad_x | pad_mode, 0x7F, 0x33}, // a 3-button pad has no extra buttons
    };
    for (const auto &c : cases) {
        headless_set_buttons(1, c.buttons);
        headless_run_frame();
        EXPECT_EQ(main_ram[0 ^ 1], c.th_high) << std::hex << c.buttons;
        EXPECT_EQ(main_ram[1 ^ 1], c.th_low) << std::hex << c.buttons;
    }
    EXPECT_GT(main_ram[2 ^ 1] << 8 | main_ram[3 ^ 1], 100); // the loop ran many times
    headless_stop();
    core_settings = core_settings_record{};
}

std::string rom_name(const ::testing::TestParamInfo<const char *> &info)
{
    std::string n = info.param;
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
}

INSTANTIATE_TEST_SUITE_P(Homebrew, SystemRom,
                         ::testing::Values("2048", "console", "fading-test", "scaling", "sega-logo"),
                         rom_name);

} // namespace
