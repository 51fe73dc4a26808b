// The Z80 consoles' frame: one frame interrupt at the end of the first line below the picture,
// the pause button's single NMI per press, the known games' render guard, the Game Gear's
// window, and the homebrew Master System program on the Master System and on the Mega Drive in
// its Master System mode.
#include "core/frame_bitmap.h"
#include "core/video/vdp.h"
#include "sms_fixture.h"
#include "testdata.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

TEST_F(EightBit, OneFrameInterruptPerFrameTakenOnTheLineAfterTheFirstBlankLine)
{
    const bytes image = fixture("frame_irq.bin", 0x8000);
    ASSERT_FALSE(image.empty());
    boot(image);
    run(2);
    const int before = main_ram[0];
    run(10);
    EXPECT_EQ(main_ram[0] - before, 10);
    // Raised at the end of line 192 once the Z80 ran through it: taken early in line 193.
    EXPECT_EQ(main_ram[1], 0xC1);
    EXPECT_EQ(frame_clock, 262u * 3420);
    EXPECT_LT(z80_cpu.cycles, 3420u) << "rebased to the next frame";
}

TEST_F(EightBit, PauseGivesOneNmiPerPressOnTheMasterSystemAndNoneOnTheGameGear)
{
    const bytes image = fixture("frame_irq.bin", 0x8000);
    ASSERT_FALSE(image.empty());
    for (const char *ending : {"sms", "gg"}) {
        SCOPED_TRACE(ending);
        boot(image, ending);
        run(2);
        headless_set_buttons(1, pad_start);
        run(4);
        headless_set_buttons(1, 0);
        run(2);
        headless_set_buttons(1, pad_start);
        run(2);
        EXPECT_EQ(main_ram[2], std::string(ending) == "sms" ? 2 : 0);
    }
}

TEST_F(EightBit, KnownGamesRenderGuardKeepsTheirFlaggedFramesOffThePicture)
{
    bytes image = fixture("skip_guard.bin", 0x8000);
    ASSERT_FALSE(image.empty());
    const std::size_t middle = static_cast<std::size_t>(96) * frame_store_width + 128;
    boot(image);
    run(3);
    EXPECT_EQ(frame_bitmap.pixels[middle], 0xFFFF0000u) << "shown without the table's flag";
    forge_crc(image, 0x871562B0);
    boot(image);
    run(1); // the console starts late in its first frame, before the program sets its flag
    const std::uint32_t first = frame_bitmap.pixels[middle];
    ASSERT_NE(first, 0xFFFF0000u);
    run(2);
    EXPECT_EQ(frame_bitmap.pixels[middle], first) << "not drawn while the game sets the flag";
}

TEST_F(EightBit, GameGearShowsItsWindowOfThe192LinePicture)
{
    boot(bytes(0x8000, 0), "gg");
    run(1);
    EXPECT_EQ(frame_bitmap.view_x, -48);
    EXPECT_EQ(frame_bitmap.view_y, -24);
    EXPECT_EQ(frame_bitmap.view_w, 256);
    EXPECT_EQ(frame_bitmap.view_h, 192);
    core_settings.gg_full_view = 1;
    boot(bytes(0x8000, 0), "gg");
    run(1);
    EXPECT_EQ(frame_bitmap.view_y, 0);
}

class HomebrewSms : public EightBit {
protected:
    void SetUp() override
    {
        EightBit::SetUp();
        if (!testdata_exists("roms-8bit/smspte.sms"))
            GTEST_SKIP() << "missing " << testdata_path("roms-8bit/smspte.sms");
    }
    void boot_program()
    {
        std::string error;
        ASSERT_TRUE(headless_start(testdata_path("roms-8bit/smspte.sms").c_str(), error)) << error;
        started = true;
    }
};

TEST_F(HomebrewSms, HandsOverAFramesWorthOfSamplesEveryFrame)
{
    boot_program();
    for (int i = 0; i < 120; ++i) {
        const int n = headless_run_frame();
        ASSERT_TRUE(n == 735 || n == 736) << "frame " << i << ": " << n;
    }
    EXPECT_EQ(frame_bitmap.view_w, 256);
    EXPECT_EQ(frame_bitmap.view_h, 192);
}

// The program's picture as its documentation gives it, checked by eye as well: seven bars,
// grey, yellow, cyan, green, magenta, red and blue, left to right, between black borders.
void expect_seven_bars(const headless_picture &picture)
{
    ASSERT_EQ(picture.width, 256);
    ASSERT_EQ(picture.height, 192);
    for (int y = 1; y < picture.height; ++y)
        ASSERT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.begin() + picture.width,
                               picture.pixels.begin() + y * picture.width))
            << "row " << y << " differs from row 0";
    std::vector<std::uint32_t> runs;
    for (int x = 0; x < picture.width; ++x)
        if (runs.empty() || runs.back() != picture.pixels[x])
            runs.push_back(picture.pixels[x]);
    ASSERT_EQ(runs.size(), 9u);
    EXPECT_EQ(runs.front(), 0xFF000000u);
    EXPECT_EQ(runs.back(), 0xFF000000u);
    const unsigned channels[7] = {7, 6, 3, 2, 5, 4, 1}; // bit 2 red, bit 1 green, bit 0 blue
    for (int bar = 0; bar < 7; ++bar) {
        const std::uint32_t c = runs[bar + 1];
        const unsigned has =
            ((c >> 16 & 0xFF) ? 4 : 0) | ((c >> 8 & 0xFF) ? 2 : 0) | ((c & 0xFF) ? 1 : 0);
        EXPECT_EQ(has, channels[bar]) << "bar " << bar << std::hex << " colour " << c;
    }
}

TEST_F(HomebrewSms, ShowsItsSevenBarsInOrderOnABlackBorder)
{
    boot_program();
    run(60);
    expect_seven_bars(headless_visible_picture());
}

TEST_F(HomebrewSms, RunsTheSameOnTheMegaDriveInMasterSystemMode)
{
    boot_program();
    run(30);
    std::uint8_t registers[11];
    std::copy(vdp_registers, vdp_registers + 11, registers);
    const headless_picture own = headless_visible_picture();
    headless_stop();
    started = false;

    core_settings.forced_system = 0x80;
    boot_program();
    ASSERT_EQ(system_type, system_pbc);
    run(30);
    // Registers 3 and 4 mean nothing in mode 4: they keep the values each console starts with.
    for (int r : {0, 1, 2, 5, 6, 7, 8, 9, 10})
        EXPECT_EQ(vdp_registers[r], registers[r]) << "register " << r;
    EXPECT_EQ(vdp_registers[1] & 0x40, 0x40) << "the program turned the display on";
    // The Mega Drive's VDP draws mode 4 from reset: not the one colour of a TMS9918 mode.
    const headless_picture picture = headless_visible_picture();
    expect_seven_bars(picture);
    EXPECT_TRUE(picture.pixels == own.pixels) << "differs from the Master System's picture";
}

} // namespace
