// FIFO stalls, status reads, the HV counter and the interrupt acknowledge.
#include "vdp_fixture.h"

namespace {

using Vdp = VdpTest;

// Length of the current instruction, which the fixture makes a NOP. Status reads add it to the
// clock they are given.
std::uint32_t instruction_end() { return m68000_current_instruction_cycles(); }

TEST_F(Vdp, FifthVramWriteStallsTheCpuUntilTheOldestWriteLeavesInActiveDisplay)
{
    mode5();
    at_active_line(10);
    command(vram_write, 0x1000);
    for (int i = 0; i < 4; ++i)
        write(0x1111);
    // The clock was placed at the start of the line, so equality with frame_clock means no wait at
    // all.
    EXPECT_EQ(main_cpu.cycles, frame_clock) << "four writes fit the FIFO";
    EXPECT_TRUE(vdp_status & 0x100) << "FIFO full";
    write(0x2222);
    // A VRAM word takes two access slots; the first write leaves with the line's second slot,
    // 820 master clocks into an H40 line.
    EXPECT_EQ(main_cpu.cycles, frame_clock + 820);
}

TEST_F(Vdp, WritesNeverStallInVerticalBlankingOrWithTheDisplayOff)
{
    struct Case {
        const char *why;
        bool display;
        bool blanking;
    } cases[] = {{"vertical blanking", true, true}, {"display disabled", false, false}};
    for (const Case &c : cases) {
        // SetUp is called again by hand so that the second case does not inherit FIFO contents or
        // status from the first.
        SetUp();
        mode5(true, c.display);
        at_active_line(10);
        // This must follow at_active_line(), which clears the blanking flag.
        if (c.blanking)
            vdp_status |= 8;
        command(vram_write, 0);
        for (int i = 0; i < 8; ++i)
            write(0x1234);
        EXPECT_EQ(main_cpu.cycles, frame_clock) << c.why;
        // The words go straight to memory, so nothing is left queued even after twice the FIFO's
        // depth.
        EXPECT_EQ(vdp_fifo_count, 0) << c.why;
    }
}

TEST_F(Vdp, FifoDrainsAtTheSlotsOfTheLineAndScanStaysInsideTheTable)
{
    mode5();
    at_active_line(10);
    command(cram_write, 0);
    for (int i = 0; i < 4; ++i)
        write(0x0EEE);
    // CRAM words take one slot each: by the fourth slot (1,076 clocks into the line) all four
    // are gone.
    vdp_update_fifo(frame_clock + 1076);
    EXPECT_EQ(vdp_fifo_count, 0);
    EXPECT_TRUE(vdp_status & 0x200) << "FIFO empty";
    // A caller far past the line's end must not read beyond the slot table.
    for (int i = 0; i < 4; ++i)
        write(0x0EEE);
    vdp_update_fifo(frame_clock + 3 * vdp_line_clocks);
    EXPECT_EQ(vdp_fifo_count, 0);
    // The table ends with the next line's fourth slot, 3,420 + 1,076 clocks on.
    EXPECT_LE(vdp_fifo_next_clock, frame_clock + 4496);
}

TEST_F(Vdp, StatusReadClearsSpriteFlagsAndTheCommandLatch)
{
    mode5();
    at_active_line(10, 1000);
    // Bits 5 and 6 are the sprite collision and overflow flags.
    vdp_status |= 0x60;
    control(0x4000); // first command word only
    // Without a pending first word the later check that the read drops it would prove nothing.
    ASSERT_NE(vdp_pending, 0);
    const std::uint16_t s = vdp_m68k_read_status(main_cpu.cycles);
    EXPECT_EQ(s & 0x60, 0x60) << "the read still shows them";
    EXPECT_EQ(vdp_status & 0x60, 0) << "and clears them";
    EXPECT_EQ(vdp_pending, 0);
    EXPECT_EQ(s & 4, 0) << "not in horizontal blanking at clock 1000";
    // The clock is an argument, so the read can be placed earlier in the same line: 100 is inside
    // horizontal blanking, 1000 is not.
    EXPECT_EQ(vdp_m68k_read_status(frame_clock + 100) & 4, 4) << "horizontal blanking";
    EXPECT_EQ(vdp_m68k_read_status(main_cpu.cycles) & 0x60, 0);
}

TEST_F(Vdp, VerticalInterruptFlagShowsFromClock788BeforeTheFrameLoopRaisesIt)
{
    mode5();
    vdp_line = 224;
    frame_clock = 0;
    vdp_status |= 8;
    const std::uint32_t end = instruction_end();
    EXPECT_EQ(vdp_m68k_read_status(787 - end) & 0x80, 0);
    EXPECT_EQ(vdp_m68k_read_status(788 - end) & 0x80, 0x80);
    z80_cpu.irq_line = 1; // the frame loop has raised it: the stored flag speaks now
    // Bit 7 was not set in vdp_status, so once the early flag no longer applies the same clock
    // reads 0.
    EXPECT_EQ(vdp_m68k_read_status(788 - end) & 0x80, 0);
    EXPECT_EQ(vdp_m68k_read_status(0) & 8, 8) << "vertical blanking";
}

TEST_F(Vdp, StatusShowsTheDisplayOffAsVerticalBlanking)
{
    mode5(true, false);
    at_active_line(50, 1000);
    // at_active_line() cleared the stored flag, so the bit comes from the display being off.
    // Turning it on makes the bit go away on the same line.
    EXPECT_EQ(vdp_m68k_read_status(main_cpu.cycles) & 8, 8);
    control(0x8154);
    EXPECT_EQ(vdp_m68k_read_status(main_cpu.cycles) & 8, 0);
}

// The V byte of every line of a frame, from the first line below the picture on.
std::vector<unsigned> v_sequence(unsigned lines, unsigned height)
{
    std::vector<unsigned> seq;
    for (unsigned i = 0; i < lines; ++i) {
        vdp_line = static_cast<std::uint16_t>((height + i) % lines);
        frame_clock = i * vdp_line_clocks;
        // Clock 1000 is well inside the line, so the counter does not advance to the next one. The
        // V byte is the upper half of the result.
        seq.push_back(vdp_read_hv_counter(frame_clock + 1000) >> 8);
    }
    return seq;
}

std::vector<unsigned> run(unsigned from, unsigned to)
{
    std::vector<unsigned> r;
    // Both ends are included: run(0xE5, 0xFF) has 27 values.
    for (unsigned v = from; v <= to; ++v)
        r.push_back(v);
    return r;
}

std::vector<unsigned> join(std::vector<std::vector<unsigned>> parts)
{
    std::vector<unsigned> r;
    for (auto &p : parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}

TEST_F(Vdp, VCounterSequencesOfNtscAndPalFrames)
{
    mode5();
    // Reset leaves the latch set, and a held latch would be returned instead of the running
    // counter.
    vdp_hv_latch = 0;
    auto ntsc = v_sequence(262, 224);
    std::rotate(ntsc.begin(), ntsc.begin() + (262 - 224), ntsc.end()); // from line 0
    // 235 values up to 0xEA and 27 from 0xE5 make the 262 lines. In PAL, 256 + 11 + 46 make 313.
    EXPECT_EQ(ntsc, join({run(0x00, 0xEA), run(0xE5, 0xFF)}));

    vdp_pal = 1;
    // The region is changed after SetUp, so init, reset and the mode 5 registers are all done
    // again.
    vdp_init();
    vdp_reset();
    mode5();
    control(0x817C); // 30 rows
    // mode5() sets 224 lines, so the height for 30 rows has to follow it.
    frame_bitmap.view_h = 240;
    vdp_hv_latch = 0;
    auto pal = v_sequence(313, 240);
    std::rotate(pal.begin(), pal.begin() + (313 - 240), pal.end());
    EXPECT_EQ(pal, join({run(0x00, 0xFF), run(0x00, 0x0A), run(0xD2, 0xFF)}));
}

TEST_F(Vdp, VCounterAdvancesWhenTheCallerIsPastTheLineEnd)
{
    mode5();
    vdp_hv_latch = 0;
    at_active_line(20);
    EXPECT_EQ(vdp_read_hv_counter(frame_clock + 3419) >> 8, 20);
    EXPECT_EQ(vdp_read_hv_counter(frame_clock + 3420) >> 8, 21);
}

TEST_F(Vdp, InterlaceModeTwoDoublesVAndFoldsBitEightIntoBitZero)
{
    mode5();
    vdp_hv_latch = 0;
    vdp_interlace = 1;
    vdp_interlace_double = 1;
    const struct {
        std::uint16_t line;
        unsigned v;
    } cases[] = {{0, 0x00}, {1, 0x02}, {100, 0xC8}, {127, 0xFE}, {128, 0x01}, {200, 0x91}};
    for (auto c : cases) {
        at_active_line(c.line);
        EXPECT_EQ(vdp_read_hv_counter(frame_clock) >> 8, c.v) << "line " << c.line;
    }
}

TEST_F(Vdp, HCounterReadsTheWidthsTableAndTheLatchHoldsIt)
{
    mode5(true);
    vdp_hv_latch = 0;
    at_active_line(5);
    EXPECT_EQ(vdp_read_hv_counter(frame_clock + 279) & 0xFF, 0xB6);
    EXPECT_EQ(vdp_read_hv_counter(frame_clock + 280) & 0xFF, 0xE4) << "H40 jumps B6 to E4";
    control(0x8C00);
    EXPECT_EQ(vdp_read_hv_counter(frame_clock + 299) & 0xFF, 0x93);
    EXPECT_EQ(vdp_read_hv_counter(frame_clock + 300) & 0xFF, 0xE9) << "H32 jumps 93 to E9";
    // The latch takes the counter at the CPU's clock, so this puts it at the point just read: V
    // 0x05, H 0xE9.
    main_cpu.cycles = frame_clock + 300;
    control(0x8006); // latch on
    // A running counter would have moved on by clock 2000; the latched one must not.
    const std::uint16_t latched = vdp_read_hv_counter(frame_clock + 2000);
    EXPECT_EQ(latched, 0x05E9);
    control(0x8004);
    EXPECT_EQ(vdp_hv_latch, 0u);
}

// Interrupt outputs recorded instead of reaching a CPU.
std::vector<unsigned> immediate, delayed;
void record_immediate(unsigned level) { immediate.push_back(level); }
void record_delayed(unsigned level) { delayed.push_back(level); }

TEST_F(Vdp, AcknowledgeTakesTheVerticalInterruptFirstAndLeavesAPendingHorizontalOne)
{
    mode5();
    control(0x8014); // horizontal interrupts enabled
    control(0x8164); // vertical interrupts enabled
    // The pending values use the same bits as the enables, 0x20 in register 1 and 0x10 in register
    // 0, so one can be masked with the other.
    vdp_vint_pending = 0x20;
    vdp_hint_pending = 0x10;
    vdp_status |= 0x80;
    EXPECT_EQ(vdp_m68k_acknowledge_interrupt(), -1);
    EXPECT_EQ(vdp_vint_pending, 0);
    EXPECT_EQ(vdp_status & 0x80, 0);
    // The CPU keeps its level shifted left by 8. Level 4, the horizontal interrupt, stays up until
    // the second acknowledge.
    EXPECT_EQ(main_cpu.interrupt_level, 4u << 8);
    vdp_m68k_acknowledge_interrupt();
    EXPECT_EQ(vdp_hint_pending, 0);
    EXPECT_EQ(main_cpu.interrupt_level, 0u);
}

TEST_F(Vdp, EnablingAPendingInterruptRaisesItAfterOneMoreInstruction)
{
    mode5();
    vdp_irq_output = record_immediate;
    vdp_irq_output_delayed = record_delayed;
    // The vectors outlive a test, so they start empty here.
    immediate.clear();
    delayed.clear();
    vdp_vint_pending = 0x20;
    control(0x8164);
    EXPECT_EQ(delayed, std::vector<unsigned>{6});
    vdp_hint_pending = 0x10;
    control(0x8014);
    // The level is worked out afresh from both pending interrupts, so enabling the lower one sends
    // 6 again and not 4.
    EXPECT_EQ(immediate, std::vector<unsigned>{6}) << "the vertical one is still above it";
    control(0x8144);
    EXPECT_EQ(immediate, (std::vector<unsigned>{6, 4})) << "disabling falls back to level 4";
    // Puts the real interrupt outputs back in place of the recorders.
    vdp_init();
}

} // namespace

namespace {

TEST_F(Vdp, Z80StatusReadAfterTheFirstBlankLineShowsTheFrameInterruptAndClearsIt)
{
    system_type = system_pbc;
    vdp_init();
    vdp_reset();
    frame_bitmap.view_h = 192;
    vdp_line = 192;
    frame_clock = 0;
    vdp_vint_pending = 0x20;
    vdp_hint_pending = 0x10;
    z80_cpu.irq_line = 1;
    const std::uint16_t s = vdp_z80_read_status(3500);
    EXPECT_EQ(s & 0x80, 0x80);
    EXPECT_EQ(vdp_line, 193) << "the line has ended";
    // One read drops both pending interrupts, the Z80's interrupt line and the top three status
    // bits, so a second read would find nothing.
    EXPECT_EQ(vdp_vint_pending | vdp_hint_pending, 0);
    EXPECT_EQ(z80_cpu.irq_line, 0);
    EXPECT_EQ(vdp_status & 0xE0, 0);
    // The system is switched back and init run again, so the Mega Drive handlers are in place
    // afterwards.
    system_type = system_md;
    vdp_init();
}

} // namespace
