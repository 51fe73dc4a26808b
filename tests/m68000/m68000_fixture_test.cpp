// Small assembled programs (fixtures/*.s, built by fixtures/build.sh) run on main_cpu: the
// exception entries through RTE with their times, interrupts and their acknowledge order,
// STOP, the delayed interrupt input, RESET and the cycle ratio.
#include <cstdio>
#include <map>
#include <string>

#include "m68000_harness.h"

namespace {

// Loads a fixture binary at address 0 (file bytes are big-endian 68000 memory).
bool load_fixture(const char *name)
{
    std::string path = std::string(KRVX_M68000_FIXTURES) + "/" + name;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::uint8_t buffer[65536];
    std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    for (std::size_t i = 0; i < n; i++)
        main_cpu.memory_map[0].base[i ^ 1] = buffer[i];
    return n > 0;
}

class Fixture : public MainCpu {
protected:
    void load(const char *name)
    {
        for (std::uint32_t a = 0; a < 0x1000; a += 2)
            poke_word(main_cpu, a, 0);
        ASSERT_TRUE(load_fixture(name)) << name;
        for (unsigned i = 0; i < 15; i++)
            main_cpu.registers[i] = 0;
        m68000_reset();
        main_cpu.cycles = 0;
    }
};

struct vector_read {
    std::uint32_t address, mask, level;
};
std::vector<vector_read> vector_reads;

// Bank 0 behind a handler that notes the state at every read of the vector table.
std::uint32_t watching_read_word(std::uint32_t a)
{
    if (a < 0x400)
        vector_reads.push_back({a, main_cpu.interrupt_mask, main_cpu.interrupt_level});
    return peek_word(main_cpu, a);
}

void delayed_port_write(std::uint32_t, std::uint32_t) { m68000_set_interrupt_level_delayed(6); }

} // namespace

TEST_F(Fixture, ExceptionsAreTakenInOrderWithTheirTimes)
{
    load("exceptions.bin");
    std::map<std::uint32_t, std::uint32_t> clocks; // instruction address -> master clocks
    for (int i = 0; i < 300 && !main_cpu.stopped; i++) {
        std::uint32_t pc = main_cpu.pc;
        std::uint32_t t = step();
        clocks.emplace(pc, t);
    }
    ASSERT_EQ(main_cpu.stopped, 1u);
    EXPECT_EQ(d(7), 0x23456788u); // TRAP, zero divide, CHK, TRAPV, line A, line F, ILLEGAL, privilege x2
    EXPECT_EQ(d(5), 0x11u);        // user data read; RTE cleared the exception-processing bit
    EXPECT_EQ(d(4), 0x1001u);
    const std::uint32_t cycles[][2] = {
        {0x402, 38},          // TRAP #3: 4 + 34
        {0x404, 4 + 38},      // DIVU #0: the immediate's time + 38
        {0x40C, 10 + 4 + 40}, // CHK out of bounds
        {0x414, 4 + 34},      // TRAPV with V set
        {0x416, 4},           // line A
        {0x418, 4},           // line F
        {0x41A, 34},          // ILLEGAL
        {0x420, 34},          // MOVE to SR in user mode
        {0x424, 34},          // RESET in user mode
        {0x426, 50},          // address error: the faulting MOVE charges nothing
    };
    for (const auto &c : cycles)
        EXPECT_EQ(clocks[c[0]], c[1] * 7) << std::hex << "at 0x" << c[0];
}

TEST_F(Fixture, InterruptsAcknowledgeBeforeTheVectorRead)
{
    load("interrupts.bin");
    main_cpu.memory_map[0].read_word = watching_read_word;
    m68000_run_until(1000);
    EXPECT_EQ(main_cpu.stopped, 1u);
    EXPECT_EQ(main_cpu.cycles, 1000u);

    vector_reads.clear();
    m68000_set_interrupt_level(6);
    m68000_run_until(2000);
    EXPECT_EQ(d(1), 1u);
    EXPECT_EQ(d(0), 1u); // woke, counted, and went back to sleep
    EXPECT_EQ(main_cpu.stopped, 1u);
    ASSERT_GE(vector_reads.size(), 1u);
    EXPECT_EQ(vector_reads[0].address, 0x78u);
    EXPECT_EQ(vector_reads[0].mask, 0x600u);
    EXPECT_EQ(vector_reads[0].level, 0u); // the acknowledge came first and dropped the level

    m68000_merge_interrupt_level(4);
    m68000_merge_interrupt_level(2); // 4 | 2 = 6
    m68000_run_until(3000);
    EXPECT_EQ(d(1), 2u);
    EXPECT_EQ(d(2), 0u);

    vector_reads.clear();
    m68000_set_interrupt_level(2); // zero autovector: vector 15
    m68000_run_until(4000);
    EXPECT_EQ(d(3), 1u);
    ASSERT_GE(vector_reads.size(), 4u);
    EXPECT_EQ(vector_reads[0].address, 0x68u);
    EXPECT_EQ(vector_reads[2].address, 0x3Cu);

    m68000_set_interrupt_level(4);
    m68000_run_until(5000);
    EXPECT_EQ(d(2), 1u);
    EXPECT_EQ(d(0), 4u);
    EXPECT_EQ(main_cpu.cycles, 5000u);
}

TEST_F(Fixture, DelayedInputRunsTheNextInstructionInsideTheWrite)
{
    load("interrupts.bin");
    main_cpu.memory_map[0xC0].write_word = delayed_port_write;
    main_cpu.pc = 0x500;
    step(); // MOVE #0x2300,SR
    step(); // MOVE.W D0,(0xC00004).L, MOVEQ #1,D4, then the level-6 entry
    EXPECT_EQ(d(4), 1u);
    EXPECT_EQ(d(5), 0u);
    EXPECT_EQ(d(1), 0u);
    EXPECT_EQ(peek_long(main_cpu, a(7) + 2), 0x50Cu);
    m68000_run_until(main_cpu.cycles + 1000);
    EXPECT_EQ(d(1), 1u);
    EXPECT_EQ(d(5), 2u);
}

TEST_F(Fixture, ResetInstructionCosts132Cycles)
{
    load("interrupts.bin");
    main_cpu.pc = 0x700;
    EXPECT_EQ(step(), 132u * 7);
}

TEST_F(Fixture, HalfRatioHalvesALoopExactly)
{
    load("interrupts.bin");
    auto loop_clocks = [this] {
        main_cpu.pc = 0x600;
        std::uint32_t total = 0;
        while (main_cpu.pc != 0x608)
            total += step();
        return total;
    };
    // MOVEQ 4, nine rounds of NOP 4 + taken DBF 10, NOP 4 + expired DBF 14
    EXPECT_EQ(loop_clocks(), 148u * 7);
    main_cpu.cycle_ratio = 0x80000;
    EXPECT_EQ(loop_clocks(), 148u * 7 / 2);
}
