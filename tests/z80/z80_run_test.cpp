// Run loop: address wrap, stopping at the target, HALT, R counting, the times hooks see, the
// lock-up value, nested runs and endless prefix chains.
#include "z80_test_util.h"

#include <gtest/gtest.h>

namespace {

TEST(Z80Run, FetchAtFFFFWrapsPcAndTakesOperandsFrom0000)
{
    z80_test_start({0x3E}, 0xFFFF); // LD A,n with n at 0x0000
    z80_machine.ram[0x0000] = 0x5A;
    z80_test_step();
    EXPECT_EQ(z80_cpu.af >> 8, 0x5Au);
    EXPECT_EQ(z80_cpu.pc, 0x0001u);

    z80_test_start({0x01, 0x34}, 0xFFFE); // LD BC,nn: low byte at 0xFFFF, high byte at 0x0000
    z80_machine.ram[0x0000] = 0x12;
    z80_test_step();
    EXPECT_EQ(z80_cpu.bc, 0x1234u);
    EXPECT_EQ(z80_cpu.pc, 0x0001u);
}

TEST(Z80Run, PushWithSp0001WritesLowByteAtFFFFAndHighByteAt0000)
{
    z80_test_start({0xC5}); // PUSH BC
    z80_cpu.sp = 0x0001;
    z80_cpu.bc = 0xA1B2;
    z80_test_step();
    EXPECT_EQ(z80_cpu.sp, 0xFFFFu);
    EXPECT_EQ(z80_machine.ram[0xFFFF], 0xB2);
    EXPECT_EQ(z80_machine.ram[0x0000], 0xA1);
}

TEST(Z80Run, StopsAtTheFirstInstructionBoundaryAtOrPastTheTarget)
{
    z80_test_start({0x00, 0x00, 0x01, 0x00, 0x00, 0x00}); // NOP NOP LD BC,nn NOP
    z80_run(61);
    EXPECT_EQ(z80_cpu.cycles, 120u); // an instruction is never split
    z80_run(121);
    EXPECT_EQ(z80_cpu.cycles, 270u);
    z80_run(200); // at or below the count: nothing runs
    EXPECT_EQ(z80_cpu.cycles, 270u);
    EXPECT_EQ(z80_cpu.pc, 5u);
}

TEST(Z80Run, HaltRepeatsAt60ClocksWithPcOnTheOpcodeAndCountsR)
{
    z80_test_start({0x76});
    z80_run(100);
    EXPECT_EQ(z80_cpu.cycles, 120u);
    EXPECT_EQ(z80_cpu.r, 2);
    EXPECT_EQ(z80_cpu.pc, 0u);
    EXPECT_EQ(z80_cpu.halted, 1);

    z80_test_start({0xDD, 0x76}); // the prefixed form: 8 T, then plain HALT repetitions
    z80_test_step();
    EXPECT_EQ(z80_cpu.cycles, 120u);
    EXPECT_EQ(z80_cpu.pc, 1u);
    z80_run(240);
    EXPECT_EQ(z80_cpu.cycles, 240u);
    EXPECT_EQ(z80_cpu.r, 4);
}

// A JP to itself or a HALT runs on to the target in one step; time, R and every register end as
// they do round by round, also when an interrupt line rises between two runs.
TEST(Z80Run, IdleLoopsReachTheTargetAsRoundByRound)
{
    struct idle_case {
        const char *name;
        std::vector<std::uint8_t> program;
        std::uint8_t iff1;
    };
    const idle_case cases[] = {
        {"JP to itself", {0x00, 0xC3, 0x01, 0x00}, 0},
        {"HALT, interrupts off", {0x00, 0x76}, 0},
        {"HALT, interrupts on", {0x00, 0x76}, 1},
        {"JP to itself, interrupts on", {0xC3, 0x00, 0x00}, 1},
        {"DD JP to itself", {0xDD, 0xC3, 0x00, 0x00}, 0},
    };
    auto run = [](const idle_case &c, bool skip) {
        z80_skip_idle = skip;
        z80_test_start(c.program);
        z80_cpu.iff1 = z80_cpu.iff2 = c.iff1;
        z80_cpu.interrupt_mode = 1;
        z80_cpu.sp = 0x8000;
        std::vector<std::uint8_t> blocks;
        for (std::uint32_t target : {7u, 1000u, 3421u, 3421u + 59u, 10'000u, 10'777u}) {
            if (target == 10'000u)
                z80_set_irq_line(1); // taken at the start of this run when enabled
            z80_run(target);
            std::uint8_t block[z80_register_block_size];
            z80_get_registers(block);
            blocks.insert(blocks.end(), block, block + sizeof block);
        }
        z80_skip_idle = true;
        return blocks;
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(c, true), run(c, false)) << c.name;
}

TEST(Z80Run, RCountsFetchesAndKeepsBit7FromLdRA)
{
    // LD A,0xFF; LD R,A; ten NOPs; LD A,R
    std::vector<std::uint8_t> program = {0x3E, 0xFF, 0xED, 0x4F};
    program.insert(program.end(), 10, 0x00);
    program.insert(program.end(), {0xED, 0x5F});
    z80_test_start(program);
    for (int n = 0; n < 13; n++)
        z80_test_step();
    // After LD R,A r = 0xFF; ten NOPs and both bytes of LD A,R make 12 fetches.
    EXPECT_EQ(z80_cpu.af >> 8, 0x80u | ((0xFF + 12) & 0x7F));
}

struct prefix_chain_case {
    std::vector<std::uint8_t> program;
    std::uint32_t clocks;
    std::uint8_t r;
    std::uint32_t ix, iy, hl;
};

TEST(Z80Run, PrefixChainsCountOneInstructionAndTheLastPrefixWins)
{
    const prefix_chain_case cases[] = {
        {{0xDD, 0xDD, 0x21, 0x34, 0x12}, 270, 2, 0x1234, 0, 0},
        {{0xDD, 0xFD, 0x21, 0x34, 0x12}, 270, 2, 0, 0x1234, 0},
        {{0xFD, 0xDD, 0x21, 0x34, 0x12}, 270, 2, 0x1234, 0, 0},
        {{0xDD, 0xFD, 0xDD, 0x21, 0x34, 0x12}, 330, 2, 0x1234, 0, 0},
        {{0xDD, 0xED, 0x6B, 0x00, 0x10}, 360, 3, 0, 0, 0xBBAA}, // DD ED: LD HL,(nn) on HL
        {{0xDD, 0xED, 0x44}, 180, 3, 0, 0, 0},                   // NEG
    };
    for (const auto &c : cases) {
        z80_test_start(c.program);
        z80_machine.ram[0x1000] = 0xAA;
        z80_machine.ram[0x1001] = 0xBB;
        z80_run(c.clocks); // a chain is only cut once the target has passed
        EXPECT_EQ(z80_cpu.cycles, c.clocks) << testing::PrintToString(c.program);
        EXPECT_EQ(z80_cpu.r, c.r);
        EXPECT_EQ(z80_cpu.ix, c.ix);
        EXPECT_EQ(z80_cpu.iy, c.iy);
        EXPECT_EQ(z80_cpu.hl, c.hl);
        EXPECT_EQ(z80_cpu.pc, c.program.size());
    }
}

TEST(Z80Run, EndlessPrefixChainStopsAtTheTargetAndResumes)
{
    z80_machine_install();
    std::fill(std::begin(z80_machine.ram), std::end(z80_machine.ram), 0xDD);
    z80_run(10'000);
    EXPECT_GE(z80_cpu.cycles, 10'000u);
    EXPECT_LT(z80_cpu.cycles, 10'000u + 120u);
    std::uint32_t pc = z80_cpu.pc;
    z80_run(20'000);
    EXPECT_GE(z80_cpu.cycles, 20'000u);
    EXPECT_NE(z80_cpu.pc, pc); // the next slice carried on through the prefixes
    // Once the chain ends, the instruction it prefixes runs as usual.
    z80_machine.ram[(z80_cpu.pc + 1) & 0xFFFF] = 0x21; // DD 21: LD IX,0xDDDD
    z80_run(z80_cpu.cycles + 1);
    EXPECT_EQ(z80_cpu.ix, 0xDDDDu);
}

TEST(Z80Run, HooksSeeTheTimeAtTheEndOfTheTableTimeAndExtrasComeAfter)
{
    ASSERT_TRUE(z80_test_load_fixture("hook_times.bin"));
    z80_machine.log_events = true;
    z80_run(1725);
    struct expected_event {
        char kind;
        std::uint16_t address;
        std::uint32_t cycles;
    };
    const expected_event expected[] = {
        {'o', 0x0001, 165},  {'i', 0x0002, 480}, // OUT (n),A / IN A,(n): port A << 8 | n
        {'i', 0x0203, 870},  {'w', 0x0100, 930}, // INI: read, 4 T extra, then the write
        {'w', 0x7FFE, 1245}, {'w', 0x7FFF, 1245}, // PUSH BC
        {'w', 0x7FFC, 1455}, {'w', 0x7FFD, 1455}, // CALL NZ: push before the 7 T extra
        {'r', 0x7FFC, 1635}, {'r', 0x7FFD, 1635}, // RET NZ: pop before the 6 T extra
    };
    ASSERT_EQ(z80_machine.events.size(), std::size(expected));
    for (std::size_t n = 0; n < std::size(expected); n++) {
        EXPECT_EQ(z80_machine.events[n].kind, expected[n].kind) << n;
        EXPECT_EQ(z80_machine.events[n].address, expected[n].address) << n;
        EXPECT_EQ(z80_machine.events[n].cycles, expected[n].cycles) << n;
    }
    EXPECT_EQ(z80_cpu.cycles, 1725u);
}

TEST(Z80Run, WaitClocksAddedByAHookAreHonouredAtTheNextBoundary)
{
    z80_test_start({0xD3, 0x00, 0x00, 0x00}); // OUT (0),A; NOP; NOP
    z80_machine.on_port_write = [](std::uint16_t, std::uint8_t) { z80_cpu.cycles += 45; };
    z80_run(200);
    EXPECT_EQ(z80_cpu.cycles, 165u + 45u);
    EXPECT_EQ(z80_cpu.pc, 2u);
}

// A lock-up sets the counter to its end value; the extra time of the same instruction must not
// wrap it to a small count that would let the processor run on.
TEST(Z80Run, LockUpValueSurvivesTheExtraTimeOfItsInstruction)
{
    struct lockup_case {
        const char *name;
        std::vector<std::uint8_t> program;
    };
    const lockup_case cases[] = {
        {"RET NZ taken", {0xC0}},
        {"CALL NZ taken", {0xC4, 0x00, 0x10}},
        {"LDIR repeating", {0xED, 0xB0}},
        {"INI", {0xED, 0xA2}},
    };
    for (const auto &c : cases) {
        z80_test_start(c.program);
        z80_cpu.af = 0x0000; // NZ
        z80_cpu.bc = 0x0105;
        z80_cpu.sp = 0x8000;
        auto lock = [](std::uint32_t) -> std::uint32_t {
            z80_cpu.cycles = 0xFFFFFFFF;
            return 0;
        };
        z80_memory_read = lock;
        z80_memory_write = [](std::uint32_t, std::uint32_t) { z80_cpu.cycles = 0xFFFFFFFF; };
        z80_port_read = lock;
        z80_run(100'000);
        EXPECT_EQ(z80_cpu.cycles, 0xFFFFFFFFu) << c.name;
    }
}

// A loaded count just below 2^32 with a target at the top: the counter must not wrap and run on
// for the whole 32-bit range.
TEST(Z80Run, CountNearTheTopOfTimeNeverWrapsIntoAnEndlessRun)
{
    z80_test_start({0x00}); // NOPs everywhere
    for (std::uint32_t start : {0xFFFFF2A3u, 0xFFFEFFF0u, 0xFFFFFFF0u}) {
        z80_cpu.cycles = start;
        z80_run(0xFFFFFFFF);
        EXPECT_GE(z80_cpu.cycles, start) << std::hex << start;
        EXPECT_LT(z80_cpu.cycles - start, 0x100u) << std::hex << start;
    }
}

TEST(Z80Run, NestedRunFromAHookReturnsAtOnceAndTheOuterRunKeepsItsTarget)
{
    z80_test_start({0xD3, 0x00}); // OUT (0),A, then NOPs
    static int nested_calls;
    nested_calls = 0;
    z80_machine.on_port_write = [](std::uint16_t, std::uint8_t) {
        std::uint16_t pc = static_cast<std::uint16_t>(z80_cpu.pc);
        z80_run(z80_cpu.cycles); // the bus-request write of the console passes the current time
        EXPECT_EQ(z80_cpu.pc, pc);
        nested_calls++;
    };
    z80_run(1000);
    EXPECT_EQ(nested_calls, 1);
    EXPECT_EQ(z80_cpu.cycles, 165u + 14 * 60u);
}

} // namespace
