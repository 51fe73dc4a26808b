// Maskable interrupts in modes 0-2, the EI delay across slices, and NMI edges, on the committed
// fixtures and on small inline programs.
#include "z80_test_util.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t line = 3420; // one video line, the console's slice
constexpr std::uint16_t halt_address = 0x0041;

// The interrupts fixture waiting in HALT with the given mode; OUT (0x10) lowers the line.
void start_interrupt_fixture(std::uint8_t mode)
{
    ASSERT_TRUE(z80_test_load_fixture("interrupts.bin"));
    z80_machine.ram[0x0200] = mode;
    z80_machine.on_port_write = [](std::uint16_t port, std::uint8_t) {
        if ((port & 0xFF) == 0x10)
            z80_set_irq_line(0);
    };
    z80_machine_run_slices(10 * line, line);
    ASSERT_EQ(z80_cpu.halted, 1);
    ASSERT_EQ(z80_cpu.pc, halt_address);
}

struct mode_case {
    std::uint8_t mode;
    std::uint16_t counter; // the handler's count byte
    int ack_calls;         // the callback is not called in mode 1
};

TEST(Z80Interrupts, EachModeReachesItsHandlerOnceLeavingHalt)
{
    const mode_case cases[] = {{0, 0x0201, 1}, {1, 0x0201, 0}, {2, 0x0203, 1}};
    for (const auto &c : cases) {
        start_interrupt_fixture(c.mode);
        z80_set_irq_line(1);
        z80_machine_run_slices(12 * line, line);
        EXPECT_EQ(z80_machine.ram[c.counter], 1) << "mode " << int(c.mode);
        EXPECT_EQ(z80_machine.ack_calls, c.ack_calls) << "mode " << int(c.mode);
        EXPECT_EQ(z80_cpu.irq_line, 0);
        EXPECT_EQ(z80_cpu.halted, 1); // back in the wait loop
        // The handler returned to the instruction after HALT.
        EXPECT_EQ(z80_machine.ram[0x7FFE] | z80_machine.ram[0x7FFF] << 8, halt_address + 1);
    }
}

TEST(Z80Interrupts, AcceptanceCostsAndTargetsFollowTheMode)
{
    struct acceptance_case {
        const char *name;
        std::uint8_t mode;
        std::uint32_t ack;
        std::uint32_t clocks;
        std::uint16_t pc;
        bool pushed;
    };
    const acceptance_case cases[] = {
        {"IM 1", 1, 0x12345678, 195, 0x0038, true},
        {"IM 2 via I = 0x38 and byte 0xFF", 2, 0xFFFFFFFF, 285, 0xBEEF, true},
        {"IM 0 console value: RST 38h", 0, 0xFFFFFFFF, 195, 0x0038, true},
        {"IM 0 RST 10h", 0, 0x00D70010, 195, 0x0010, true},
        {"IM 0 JP nn", 0, 0x00C31234, 180, 0x1234, false},
        {"IM 0 CALL nn", 0, 0x00CD4321, 285, 0x4321, true},
    };
    for (const auto &c : cases) {
        z80_test_start({0x76}, 0x0100); // halted at 0x0100
        z80_machine.ram[0x38FF] = 0xEF;
        z80_machine.ram[0x3900] = 0xBE;
        z80_machine.ack_value = c.ack;
        z80_test_step();
        z80_cpu.cycles = 0;
        z80_cpu.sp = 0x8000;
        z80_cpu.i = 0x38;
        z80_cpu.interrupt_mode = c.mode;
        z80_cpu.iff1 = z80_cpu.iff2 = 1;
        z80_set_irq_line(1);
        z80_run(1); // the acceptance alone reaches the target: the handler has not started
        EXPECT_EQ(z80_cpu.cycles, c.clocks) << c.name;
        EXPECT_EQ(z80_cpu.pc, c.pc) << c.name;
        EXPECT_EQ(z80_cpu.wz, c.pc) << c.name;
        EXPECT_EQ(z80_cpu.halted, 0) << c.name;
        EXPECT_EQ(z80_cpu.iff1 | z80_cpu.iff2, 0) << c.name;
        EXPECT_EQ(z80_cpu.r, 1) << c.name; // acceptance does not count for R
        EXPECT_EQ(z80_cpu.sp, c.pushed ? 0x7FFEu : 0x8000u) << c.name;
        if (c.pushed) {
            EXPECT_EQ(z80_machine.ram[0x7FFE] | z80_machine.ram[0x7FFF] << 8, 0x0101) << c.name;
        }
    }
}

TEST(Z80Interrupts, RunAtOrPastItsTargetDoesNotTakeAPendingInterrupt)
{
    z80_test_start({0x00});
    z80_cpu.interrupt_mode = 1;
    z80_cpu.iff1 = 1;
    z80_cpu.cycles = 500;
    z80_set_irq_line(1);
    z80_run(500);
    EXPECT_EQ(z80_cpu.pc, 0u);
    EXPECT_EQ(z80_cpu.iff1, 1);
}

TEST(Z80Interrupts, EiDelayHoldsAcrossSlices)
{
    ASSERT_TRUE(z80_test_load_fixture("ei_delay.bin"));
    z80_set_irq_line(1);
    z80_run(330); // ends right after EI
    ASSERT_EQ(z80_cpu.cycles, 330u);
    EXPECT_EQ(z80_cpu.ei_delay, 1);
    z80_run(10 * line);
    EXPECT_EQ(z80_machine.ram[0x0200], 1); // exactly LD A,1 ran before the interrupt
}

TEST(Z80Interrupts, AssertedLineIsTakenAgainAfterEiAndReti)
{
    // Handler at 0x38: EI; RETI. Main: EI; then NOPs. The line stays up.
    z80_test_start({0xFB});
    z80_machine_load(0x0038, {0xFB, 0xED, 0x4D});
    z80_cpu.sp = 0x8000;
    z80_cpu.interrupt_mode = 1;
    z80_set_irq_line(1);
    z80_machine.log_events = true;
    z80_run(2000);
    int acceptances = 0;
    for (const auto &e : z80_machine.events)
        acceptances += e.kind == 'w' && e.address == 0x7FFE;
    // EI 60 and NOP 60, then rounds of accept 195, EI 60, RETI 210: RETI's fetch ends the EI
    // delay, so the still-asserted line is taken again at 120, 585, 1050, 1515 and 1980.
    EXPECT_EQ(acceptances, 5);
}

TEST(Z80Interrupts, NmiTriggersOnRisingEdgesOnly)
{
    ASSERT_TRUE(z80_test_load_fixture("interrupts.bin"));
    z80_machine_run_slices(10 * line, line);
    ASSERT_EQ(z80_cpu.halted, 1);
    const std::uint8_t iff2 = z80_cpu.iff2;
    const std::uint32_t before = z80_cpu.cycles;

    z80_set_nmi_line(1);
    EXPECT_EQ(z80_cpu.cycles, before + 165);
    EXPECT_EQ(z80_cpu.pc, 0x0066u);
    EXPECT_EQ(z80_cpu.halted, 0);
    EXPECT_EQ(z80_cpu.iff1, 0);
    EXPECT_EQ(z80_cpu.iff2, iff2); // kept for RETN
    EXPECT_EQ(z80_machine.ram[z80_cpu.sp] | z80_machine.ram[z80_cpu.sp + 1] << 8,
              halt_address + 1);
    z80_machine_run_slices(12 * line, line);
    EXPECT_EQ(z80_machine.ram[0x0202], 1);

    z80_set_nmi_line(1); // already high: nothing
    z80_machine_run_slices(14 * line, line);
    EXPECT_EQ(z80_machine.ram[0x0202], 1);

    z80_set_nmi_line(0);
    z80_set_nmi_line(1);
    z80_machine_run_slices(16 * line, line);
    EXPECT_EQ(z80_machine.ram[0x0202], 2);
}

TEST(Z80Interrupts, RetnAfterAnNmiRestoresTheEnableState)
{
    z80_test_start({0x00}, 0x0100);
    z80_machine_load(0x0066, {0xED, 0x45}); // RETN
    z80_cpu.sp = 0x8000;
    z80_cpu.iff1 = z80_cpu.iff2 = 1;
    z80_set_nmi_line(1);
    EXPECT_EQ(z80_cpu.iff1, 0);
    z80_run(z80_cpu.cycles + 1);
    EXPECT_EQ(z80_cpu.pc, 0x0100u);
    EXPECT_EQ(z80_cpu.iff1, 1);
    EXPECT_EQ(z80_cpu.iff2, 1);
}

TEST(Z80Interrupts, DisabledOrDelayedInterruptWaits)
{
    z80_test_start({0xF3, 0x00, 0x00}); // DI; NOP; NOP
    z80_cpu.interrupt_mode = 1;
    z80_cpu.iff1 = z80_cpu.iff2 = 1;
    z80_cpu.ei_delay = 1; // the previous instruction was EI
    z80_set_irq_line(1);
    z80_run(180);
    EXPECT_EQ(z80_cpu.pc, 3u); // DI ran first, so nothing was accepted
    EXPECT_EQ(z80_cpu.iff1, 0);
}

} // namespace
