// The Mega Drive frame: its length and the rebase of the processors' clocks, the viewport
// taken from the display registers at the frame start, and the interrupts of the frame.
#include "console_fixture.h"

// These tests run whole frames and check what a frame leaves behind: clocks, viewport, render
// stages, interrupts and pixels. Registers and frame_bitmap.changed are set between frames, since
// the frame start is where a flagged display change is taken up. The interrupt tests boot a probe
// program whose handlers write to bank 0x40, where hooks append the value, clock and line to one
// global list. That list has to be cleared before the frame being measured. Clocks are rebased at
// each frame's end, so recorded times count from the start of their own frame.
TEST_F(Console, FrameRunsItsLinesAndRebasesTheClocks)
{
    struct length_case {
        std::uint8_t pal;
        std::uint32_t length;
    };
    for (const length_case &c : {length_case{0, 262 * 3420}, length_case{1, 313 * 3420}}) {
        SCOPED_TRACE(c.pal ? "PAL" : "NTSC");
        boot(program_image(), system_md, c.pal);
        // The reset leaves the Z80 held, so it is released at the 68000's present time for both
        // clocks to take part in the rebase.
        console_z80_reset_line(1, main_cpu.cycles);
        for (int frame = 0; frame < 3; ++frame) {
            const std::uint32_t m68k_before = main_cpu.cycles;
            run_frames(1);
            EXPECT_EQ(frame_clock, c.length);
            // Each processor stops within one instruction of the frame's end, then moves back.
            EXPECT_LT(main_cpu.cycles, 200u);
            EXPECT_LT(z80_cpu.cycles, 200u);
            // The first frame is left out because the hard reset starts the processors late in it,
            // at a clock far above 200.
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
    // The top border is half of what remains of 240 rows on NTSC or 288 on PAL: 224 rows give 8 or
    // 32, and 192 rows give 24 or 48. Without borders it is 0.
    const view_case cases[] = {
        {0x04, 0, 0, 224, 0}, {0x0C, 0, 0, 240, 0},  {0x00, 0, 0, 192, 0},
        {0x04, 0, 1, 224, 8}, {0x04, 1, 1, 224, 32}, {0x0C, 1, 1, 240, 24},
        {0x0C, 0, 1, 240, 0}, {0x00, 1, 1, 192, 48}, {0x00, 0, 1, 192, 24},
    };
    for (const view_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "reg1 " << int(c.reg1) << " pal " << int(c.pal)
                                        << " borders " << int(c.borders));
        boot(program_image(), system_md, c.pal);
        // Set after boot(), which resets core_settings to its defaults.
        core_settings.border_mode = c.borders;
        // The previous size is seeded with 400x224, so bit 0 of changed comes up only for the
        // cases whose height differs from 224.
        frame_bitmap.prev_view_w = 400;
        frame_bitmap.prev_view_h = 224;
        vdp_registers[1] = c.reg1;
        // Bit 1 asks the next frame to read the display registers again. Plain assignment also
        // drops the bit 0 that boot() set, so the check below sees only what the frame sets.
        frame_bitmap.changed = 2;
        run_frames(1);
        EXPECT_EQ(frame_bitmap.view_h, c.height);
        EXPECT_EQ(frame_bitmap.view_y, c.top);
        EXPECT_EQ(frame_bitmap.view_w, 400) << "the widened picture in every mode";
        // The frame uses up the request, so the registers are not read again until someone flags
        // another change.
        EXPECT_EQ(frame_bitmap.changed & 2, 0);
        EXPECT_EQ(frame_bitmap.changed & 1, c.height != 224 ? 1 : 0);
        EXPECT_EQ(frame_bitmap.prev_view_h, c.height);
    }
}

TEST_F(Console, ModeChangeWithinAFrameWaitsForTheNextOne)
{
    vdp_registers[1] = 0x04;
    run_frames(1);
    // With the request bit clear, the register write below stays pending however many frames run.
    frame_bitmap.changed = 0;
    vdp_registers[1] = 0x0C; // 30 rows, but no display change flagged
    run_frames(1);
    EXPECT_EQ(frame_bitmap.view_h, 224);
    // Only the flag is new here; the height comes from the register value written a frame earlier.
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
    // Bit 2 of register 11 selects the column stages and bit 3 of register 12 the shadow sprites.
    // Bits 1 and 2 of register 12 set the interlace, and the double-resolution stages need both:
    // 0x06 and 0x0E have them, 0x02 and 0x0A only bit 1.
    const interlace_case cases[] = {
        {0x00, 0x02, render_background_mode5, render_sprites_mode5},
        {0x04, 0x0A, render_background_mode5_column, render_sprites_mode5_shadow},
        {0x00, 0x06, render_background_mode5_interlace, render_sprites_mode5_interlace},
        {0x04, 0x0E, render_background_mode5_column_interlace,
         render_sprites_mode5_shadow_interlace},
    };
    for (const interlace_case &c : cases) {
        boot(program_image());
        // Cleared so that each case counts as a change of interlace.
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
        // 5 is bits 0 and 2 with the request in bit 1 used up. Bit 0 is set although the view
        // keeps the seeded size, so an interlace change alone raises it.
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

namespace {

struct probe_record {
    std::uint32_t value, clock, line, frame_start;
};
// Global because the bus hooks are plain function pointers and have no object to write to.
std::vector<probe_record> probe_records;

// Bank 0x40 stands for a device the programs write to: it notes when and on which line.
void probe_write_68k(std::uint32_t, std::uint32_t value)
{
    probe_records.push_back({value, main_cpu.cycles, vdp_line, frame_clock});
}
void probe_write_z80(std::uint32_t, std::uint8_t value)
{
    probe_records.push_back({value, z80_cpu.cycles, vdp_line, frame_clock});
}

// Keeps the order of arrival and any repeats, so an interrupt taken twice on a line makes a
// comparison fail.
std::vector<std::uint32_t> lines_of(std::uint32_t value)
{
    std::vector<std::uint32_t> lines;
    for (const probe_record &r : probe_records)
        if (r.value == value)
            lines.push_back(r.line);
    return lines;
}

} // namespace

// Boots the probe program in place of the default one and records what both processors write to
// bank 0x40. Without the fixture file, SetUp() skips the test before its body runs.
class FrameProbe : public Console {
  protected:
    void SetUp() override
    {
        const bytes img = fixture_image("frame_probe.bin");
        if (img.empty())
            GTEST_SKIP() << "fixture frame_probe.bin missing";
        boot(img);
        // Hooked after boot(), so that its set-up can't replace them. The 68000 and the Z80's
        // window have separate maps and need a hook each.
        main_cpu.memory_map[0x40].write_byte = probe_write_68k;
        z80_window_map[0x40].write = probe_write_z80;
        run_frames(1); // the program starts late in the first frame
        // Drops whatever was written during the partial first frame.
        probe_records.clear();
    }
};

TEST_F(FrameProbe, VerticalInterruptComesAt788OnTheFirstLine)
{
    for (int frame = 0; frame < 3; ++frame) {
        probe_records.clear();
        run_frames(1);
        std::vector<probe_record> vint;
        // The handlers write their interrupt level: 6 for the vertical interrupt, 4 for the
        // horizontal one.
        for (const probe_record &r : probe_records)
            if (r.value == 6)
                vint.push_back(r);
        ASSERT_EQ(vint.size(), 1u);
        EXPECT_EQ(vint[0].line, 224u);
        EXPECT_EQ(vint[0].frame_start, 0u);
        // Taken after 788: the 54-cycle entry, then the handler's first write.
        EXPECT_GE(vint[0].clock, 788u + 54 * 7);
        // In master clocks the write must fall from 1166 (788 + 378) up to but not including 1628
        // (788 + 840).
        EXPECT_LT(vint[0].clock, 788u + 120 * 7);
    }
}

TEST_F(FrameProbe, HorizontalInterruptCountsDownOnTheActiveLines)
{
    struct hint_case {
        std::uint8_t reload;
        std::vector<std::uint32_t> lines;
    };
    std::vector<std::uint32_t> every_line{224}; // the counter is still 0 on the first line
    for (std::uint32_t j = 0; j < 224; ++j)
        every_line.push_back(j);
    std::vector<std::uint32_t> every_fourth;
    for (std::uint32_t j = 3; j < 224; j += 4)
        every_fourth.push_back(j);
    const hint_case cases[] = {{0, every_line}, {3, every_fourth}, {0xFF, {}}};
    for (const hint_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "reload " << int(c.reload));
        vdp_registers[10] = c.reload;
        // The counter still holds a value from the previous reload when the register changes; two
        // frames let it settle.
        run_frames(2);
        probe_records.clear();
        run_frames(1);
        EXPECT_EQ(lines_of(4), c.lines);
    }
}

TEST_F(FrameProbe, Z80InterruptIsHeldFrom788ToTheEndOfTheFirstLine)
{
    // IM 1; EI; JR $ -- and at 0x38: LD (0x8000),A; EI; RETI, so the Z80 takes the
    // interrupt again for as long as the line is held.
    const std::uint8_t program[] = {0xED, 0x56, 0xFB, 0x18, 0xFE};
    const std::uint8_t handler[] = {0x32, 0x00, 0x80, 0xFB, 0xED, 0x4D};
    std::memcpy(z80_ram, program, sizeof program);
    std::memcpy(z80_ram + 0x38, handler, sizeof handler);
    // Puts 0x8000 of the Z80 at the start of bank 0x40, so the handler's store reaches the probe
    // hook.
    z80_bank_base = 0x400000;
    // Program, handler and window have to be in place before this release, since the Z80 begins
    // executing at 0.
    console_z80_reset_line(1, main_cpu.cycles);
    run_frames(1);
    for (int frame = 0; frame < 3; ++frame) {
        probe_records.clear();
        run_frames(1);
        std::size_t taken = 0;
        for (const probe_record &r : probe_records) {
            if (r.value > 6) // 68000 writes are 4 and 6; the Z80 writes A (0 here)
                continue;
            if (r.value != 0)
                continue;
            ++taken;
            EXPECT_GE(r.clock, 788u);
            // The interrupt may be taken just before the line ends at 3420; its entry and the
            // store then fit in the 30 cycles (450 clocks) allowed after it.
            EXPECT_LT(r.clock, 3420u + 30 * 15) << "taken only while the line is held";
        }
        EXPECT_GE(taken, 2u) << "the line stays asserted through the first line";
        EXPECT_EQ(z80_cpu.irq_line, 0);
    }
}

TEST_F(Console, AnUnknownTypeSaysItIsNotSupportedAndZ80ConsolesLeaveThe68000Halted)
{
    struct idle_case {
        std::uint8_t type;
        void (*frame)(int);
        bool supported;
    };
    const idle_case cases[] = {
        {system_sms, system_run_z80_frame, true},    {system_gg, system_run_z80_frame, true},
        {system_sg1000, system_run_z80_frame, true}, {system_pbc, system_run_z80_frame, true},
        {0x30, system_run_z80_frame, false}, // no console has this type
    };
    for (const idle_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << std::hex << int(c.type));
        system_type = c.type;
        // A marker value: any execution or frame rebase of the 68000 would change it.
        main_cpu.cycles = 100;
        // Captures the set-up alone, where the message about the type is printed.
        testing::internal::CaptureStdout();
        system_setup();
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(said.find("not supported") == std::string::npos, c.supported) << said;
        system_hard_reset();
        c.frame(0);
        // The frame keeps its full NTSC length with no processor running, and audio is still
        // delivered below.
        EXPECT_EQ(frame_clock, 262u * 3420);
        EXPECT_EQ(main_cpu.cycles, 100u) << "no processor ran";
        EXPECT_EQ(system_audio_render_frame(samples.data(), 1024) > 0, true);
    }
}

TEST_F(Console, SkippedRenderStillDrawsTheBorderLines)
{
    constexpr std::uint32_t marker = 0x12345678;
    for (int skip : {0, 1}) {
        SCOPED_TRACE(skip ? "skipped" : "rendered");
        boot(program_image());
        core_settings.border_mode = 1; // 8 border lines above and below the 224 rows
        vdp_registers[1] = 0x44;       // display on, mode 5
        frame_bitmap.changed = 2;
        // A normal frame first, so that the viewport with borders is in force before the measured
        // one.
        run_frames(1);
        // Every pixel gets the marker, so a row that still holds it across its width was not
        // drawn.
        std::fill(pixels.begin(), pixels.end(), marker);
        system_run_md_frame(skip);
        const auto row_kept = [&](int row) {
            const std::uint32_t *p = &pixels[static_cast<std::size_t>(row) * frame_store_width];
            return std::all_of(p, p + 400, [](std::uint32_t v) { return v == marker; });
        };
        // The row numbers below rest on this offset: the picture takes rows 8 to 231, with borders
        // at 0 to 7 and 232 to 239.
        ASSERT_EQ(frame_bitmap.view_y, 8);
        for (int row : {0, 7, 232, 239})
            EXPECT_FALSE(row_kept(row)) << "border row " << row;
        for (int row : {8, 120, 231})
            EXPECT_EQ(row_kept(row), skip != 0) << "picture row " << row;
        EXPECT_EQ(frame_clock, 262u * 3420) << "the timing is the same";
    }
}
