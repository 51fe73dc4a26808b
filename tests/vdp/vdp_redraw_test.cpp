// Writes that reach the line being displayed: redraws early in an active line, the late display
// enable, the backdrop remap and the width switch on the first lines.
#include "vdp_fixture.h"

namespace {

// The background stage is replaced by one that records its calls and fills the line.
std::vector<int> drawn;
// The width has to be noted during the call: a redraw with the short sprite budget lowers
// vdp_active_width for its duration and then puts it back.
std::uint16_t width_seen;
void record_background(int line)
{
    drawn.push_back(line);
    width_seen = vdp_active_width;
    // 0x01 marks drawn pixels, so they can be told from the 0x40 that blanking leaves.
    std::memset(render_line_buffer, 0x01, render_line_length);
}
void no_sprites(int) {}

class VdpRedraw : public VdpTest {
protected:
    // The order matters: mode5() writes registers that choose the render stages, so the recording
    // stages go in after it, and hook() ends by forgetting lines drawn on the way.
    void SetUp() override
    {
        VdpTest::SetUp();
        mode5();
        frame_bitmap.view_w = 400;
        hook();
    }
    void hook()
    {
        render_stage_background = record_background;
        render_stage_sprites = no_sprites;
        render_stage_parse_sprites = no_sprites;
        drawn.clear();
    }
};

TEST_F(VdpRedraw, PlaneBaseWritesRedrawOnlyEarlyInAnActiveLine)
{
    const struct Case {
        const char *why;
        std::uint16_t line;
        std::uint32_t at;
        bool redraw;
    } cases[] = {{"early", 40, 860, true},
                 {"too late", 40, 861, false},
                 {"below the picture", 230, 10, false}};
    for (const Case &c : cases) {
        drawn.clear();
        at_active_line(c.line, c.at);
        control(0x8230);
        control(0x8407);
        // Each of the two plane base writes redraws the line for itself, so an early pair leaves
        // two entries.
        EXPECT_EQ(drawn.size(), c.redraw ? 2u : 0u) << c.why;
    }
}

TEST_F(VdpRedraw, EarlyVsramWriteRedrawsOnlyInColumnScrollMode)
{
    at_active_line(40, 100);
    command(vsram_write, 0);
    write(0x0010);
    EXPECT_TRUE(drawn.empty()) << "full-screen scroll";
    control(0x8B04); // column scroll; the register write also replaced the command
    // Register 11 also chooses the background stage, which puts the real one back in place of the
    // recorder.
    hook();
    command(vsram_write, 2);
    write(0x0020);
    EXPECT_EQ(drawn, std::vector<int>{40});
}

TEST_F(VdpRedraw, DisplayEnableMidLineRedrawsWithTheShortSpriteBudgetOrBlanksTheStart)
{
    control(0x8114); // display off
    // Clock 500 lies between the two limits, 360 and 860: early enough to show the whole line, too
    // late for the full sprite budget.
    at_active_line(50, 500);
    control(0x8154);
    EXPECT_EQ(drawn, std::vector<int>{50});
    EXPECT_EQ(width_seen, 128) << "enabled after clock 360";
    EXPECT_EQ(vdp_active_width, 400);

    control(0x8114);
    drawn.clear();
    at_active_line(51, 1260);
    control(0x8154);
    EXPECT_EQ(drawn, std::vector<int>{51});
    // 16 + (1260 - 860) / 8 pixels had already gone out as blank.
    EXPECT_EQ(render_line_buffer[65], 0x40);
    EXPECT_EQ(render_line_buffer[66], 0x01);

    at_active_line(52, 1260);
    // Turning the display off does not call the background stage, so the buffer is filled by hand
    // to have something to blank.
    std::memset(render_line_buffer, 0x01, render_line_length);
    control(0x8114);
    EXPECT_EQ(render_line_buffer[65], 0x01) << "disabling blanks the rest of the line";
    EXPECT_EQ(render_line_buffer[66], 0x40);
    EXPECT_EQ(render_line_buffer[399], 0x40);
}

TEST_F(VdpRedraw, DisplayEnableActsFromTheClockItArrivesAt)
{
    // Up to clock 360 the line gets the full budget, from 361 to 860 it gets 128, and after 860
    // the full one again but with its start blank. The blank part is 16 pixels plus one for each 8
    // clocks past 860 in H40 or 10 in H32, rounded down: (868 - 860) / 8 + 16 = 17, and (1260 -
    // 860) / 10 + 16 = 56.
    const struct Case {
        const char *why;
        bool h40;
        std::uint32_t at;
        std::uint16_t budget; // the sprite budget the line is redrawn with
        int first_shown;      // the pixels before it had gone out blank
    } cases[] = {
        {"H40 at clock 360: the whole budget", true, 360, 400, 0},
        {"H40 one clock later: the short budget", true, 361, 128, 0},
        {"H32 one clock past 360", false, 361, 128, 0},
        {"H32 at clock 360", false, 360, 256, 0},
        {"H40 at clock 860: still the whole line", true, 860, 128, 0},
        {"H40 one clock past 860: 16 pixels gone", true, 861, 400, 16},
        {"H40 eight clocks a pixel", true, 868, 400, 17},
        {"H32 ten clocks a pixel", false, 1260, 256, 56},
    };
    for (const Case &c : cases) {
        at_active_line(230); // below the picture: the switches redraw nothing
        control(c.h40 ? 0x8C81 : 0x8C00);
        control(0x8114);
        drawn.clear();
        at_active_line(50, c.at);
        control(0x8154);
        EXPECT_EQ(drawn, std::vector<int>{50}) << c.why;
        EXPECT_EQ(width_seen, c.budget) << c.why;
        // The budget is lent for one line; afterwards the width is the full one again.
        EXPECT_EQ(vdp_active_width, c.h40 ? 400 : 256) << c.why;
        // With nothing blanked there is no pixel before the first shown one, and the index would
        // be -1.
        if (c.first_shown > 0) {
            EXPECT_EQ(render_line_buffer[c.first_shown - 1], 0x40) << c.why;
        }
        EXPECT_EQ(render_line_buffer[c.first_shown], 0x01) << c.why;
    }
}

TEST_F(VdpRedraw, BackdropChangeEarlyReoutputsTheLineWithoutRedrawingIt)
{
    // The colour is written in blanking to keep FIFO timing out of it; at_active_line() then
    // clears the flag again.
    vdp_status |= 8;
    command(cram_write, 0x000A);
    write(0x00EE); // entry 5
    at_active_line(60, 200);
    // With pixel value 0 throughout the buffer, the whole row must come out in palette entry 0,
    // the one the backdrop register remaps.
    std::memset(render_line_buffer, 0, render_line_length);
    control(0x8705);
    EXPECT_TRUE(drawn.empty());
    // The pitch is in bytes and the pixels are 32-bit, hence the division by 4. The view offsets
    // skip the border.
    const std::uint32_t *row = frame_bitmap.pixels +
                               (60 + frame_bitmap.view_y) * (frame_bitmap.pitch / 4);
    EXPECT_EQ(row[frame_bitmap.view_x + 10], render_palette[0]);
    EXPECT_EQ(render_palette[0] & 0xFFFFFF, 0xEEEE00u) << "red and green of entry 5";
}

TEST_F(VdpRedraw, WidthSwitchOnLineOneRedrawsLinesZeroAndOne)
{
    control(0x8C00);
    // The view width is set by hand so that the picture is H32 whatever the line was at the
    // register write.
    frame_bitmap.view_w = 256;
    hook();
    at_active_line(1, 2000);
    control(0x8C81);
    EXPECT_EQ(drawn, (std::vector<int>{0, 1}));
    EXPECT_EQ(width_seen, 400);
    EXPECT_EQ(vdp_line, 1);
}

TEST_F(VdpRedraw, Z80WriteAfterTheLineEndRendersTheNextLineFirst)
{
    at_active_line(70);
    vdp_render_next_line(frame_clock + 3419);
    EXPECT_TRUE(drawn.empty());
    vdp_render_next_line(frame_clock + 3420);
    EXPECT_EQ(drawn, std::vector<int>{71});
    EXPECT_EQ(vdp_line, 71);
    at_active_line(223);
    drawn.clear();
    vdp_render_next_line(frame_clock + 4000);
    EXPECT_TRUE(drawn.empty()) << "the next line is below the picture";
}

} // namespace
