// The Mega Drive frame: its length and the rebase of the processors' clocks, the viewport
// taken from the display registers at the frame start, and the interrupts of the frame.
#include "console_fixture.h"

TEST_F(Console, FrameRunsItsLinesAndRebasesTheClocks)
{
    struct length_case {
        std::uint8_t pal;
        std::uint32_t length;
    };
    for (const length_case &c : {length_case{0, 262 * 3420}, length_case{1, 313 * 3420}}) {
        SCOPED_TRACE(c.pal ? "PAL" : "NTSC");
        boot(program_image(), system_md, c.pal);
        console_z80_reset_line(1, main_cpu.cycles);
        for (int frame = 0; frame < 3; ++frame) {
            const std::uint32_t m68k_before = main_cpu.cycles;
            run_frames(1);
            EXPECT_EQ(frame_clock, c.length);
            // Each processor stops within one instruction of the frame's end, then moves back.
            EXPECT_LT(main_cpu.cycles, 200u);
            EXPECT_LT(z80_cpu.cycles, 200u);
            if (frame > 0) {
                EXPECT_LT(m68k_before, 200u);
            }
        }
    }
}

TEST_F(Console, ViewportFollowsTheDisplayModeAtTheNextFrameStart)
{
    struct view_case {
        std::uint8_t reg1, pal, borders;
        int height, top;
    };
    const view_case cases[] = {
        {0x04, 0, 0, 224, 0}, {0x0C, 0, 0, 240, 0},  {0x00, 0, 0, 192, 0},
        {0x04, 0, 1, 224, 8}, {0x04, 1, 1, 224, 32}, {0x0C, 1, 1, 240, 24},
        {0x0C, 0, 1, 240, 0}, {0x00, 1, 1, 192, 48}, {0x00, 0, 1, 192, 24},
    };
    for (const view_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "reg1 " << int(c.reg1) << " pal " << int(c.pal)
                                        << " borders " << int(c.borders));
        boot(program_image(), system_md, c.pal);
        core_settings.border_mode = c.borders;
        frame_bitmap.prev_view_w = 400;
        frame_bitmap.prev_view_h = 224;
        vdp_registers[1] = c.reg1;
        frame_bitmap.changed = 2;
        run_frames(1);
        EXPECT_EQ(frame_bitmap.view_h, c.height);
        EXPECT_EQ(frame_bitmap.view_y, c.top);
        EXPECT_EQ(frame_bitmap.view_w, 400) << "the widened picture in every mode";
        EXPECT_EQ(frame_bitmap.changed & 2, 0);
        EXPECT_EQ(frame_bitmap.changed & 1, c.height != 224 ? 1 : 0);
        EXPECT_EQ(frame_bitmap.prev_view_h, c.height);
    }
}

TEST_F(Console, ModeChangeWithinAFrameWaitsForTheNextOne)
{
    vdp_registers[1] = 0x04;
    run_frames(1);
    frame_bitmap.changed = 0;
    vdp_registers[1] = 0x0C; // 30 rows, but no display change flagged
    run_frames(1);
    EXPECT_EQ(frame_bitmap.view_h, 224);
    frame_bitmap.changed |= 2;
    run_frames(1);
    EXPECT_EQ(frame_bitmap.view_h, 240);
    EXPECT_EQ(frame_bitmap.changed & 1, 1);
}

TEST_F(Console, InterlaceChangeSelectsTheFieldStages)
{
    struct interlace_case {
        std::uint8_t reg11, reg12;
        render_stage_fn background, sprites;
    };
    const interlace_case cases[] = {
        {0x00, 0x02, render_background_mode5, render_sprites_mode5},
        {0x04, 0x0A, render_background_mode5_column, render_sprites_mode5_shadow},
        {0x00, 0x06, render_background_mode5_interlace, render_sprites_mode5_interlace},
        {0x04, 0x0E, render_background_mode5_column_interlace,
         render_sprites_mode5_shadow_interlace},
    };
    for (const interlace_case &c : cases) {
        boot(program_image());
        vdp_interlace = 0;
        frame_bitmap.prev_view_w = 400;
        frame_bitmap.prev_view_h = 224;
        vdp_registers[1] = 0x04;
        vdp_registers[11] = c.reg11;
        vdp_registers[12] = c.reg12;
        frame_bitmap.changed = 2;
        run_frames(1);
        EXPECT_EQ(vdp_interlace, 1);
        EXPECT_EQ(vdp_interlace_double, (c.reg12 & 6) == 6);
        EXPECT_EQ(frame_bitmap.changed, 5);
        EXPECT_EQ(render_stage_background, c.background);
        EXPECT_EQ(render_stage_sprites, c.sprites);
        // The odd field takes the new flag and then toggles once per frame.
        EXPECT_EQ(vdp_odd_frame, 0);
        EXPECT_EQ((vdp_status >> 4) & 1, 0);
        run_frames(1);
        EXPECT_EQ(vdp_odd_frame, 1);
    }
}
