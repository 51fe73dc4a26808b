// Behaviour of the 68000 core that the public vectors cannot show: tables, cycle ratio, bank
// edges and odd accesses, address-error recovery in every entry point, the delayed interrupt
// input, nested runs, the register block and the sub instance.
#include <set>

#include "m68000_harness.h"

// ---- tables ----

TEST(M68000Tables, OpcodeTableHasOneHandlerPerForm)
{
    std::set<m68000_handler> distinct(m68000_opcode_table.begin(), m68000_opcode_table.end());
    EXPECT_EQ(distinct.size(), 1701u);
    // ILLEGAL, the 68010 RTD and MOVEC and an undefined line-4 word share the illegal handler.
    EXPECT_EQ(m68000_opcode_table[0x4AFC], m68000_opcode_table[0x4E74]);
    EXPECT_EQ(m68000_opcode_table[0x4AFC], m68000_opcode_table[0x4E7A]);
    EXPECT_EQ(m68000_opcode_table[0x4AFC], m68000_opcode_table[0x4100]);
    unsigned illegal = 0;
    for (auto h : m68000_opcode_table)
        illegal += h == m68000_opcode_table[0x4AFC];
    EXPECT_EQ(illegal, 11529u);
    // Register fields are free; the A7 byte step and the branch by -1 are forms of their own.
    EXPECT_EQ(m68000_opcode_table[0x1018], m68000_opcode_table[0x1218]); // MOVE.B (A0)+,D0 / D1
    EXPECT_NE(m68000_opcode_table[0x1018], m68000_opcode_table[0x101F]); // (A7)+
    EXPECT_EQ(m68000_opcode_table[0x6702], m68000_opcode_table[0x67FE]);
    EXPECT_NE(m68000_opcode_table[0x6702], m68000_opcode_table[0x67FF]);
    std::set<m68000_handler> sub(m68000_sub_opcode_table.begin(), m68000_sub_opcode_table.end());
    EXPECT_EQ(sub.size(), 1701u);
}

TEST(M68000Tables, CycleEntriesAreThePublishedTimesInMasterClocks)
{
    struct entry {
        std::uint16_t opcode;
        unsigned cycles;
        const char *form;
    } cases[] = {
        {0xD081, 8, "ADD.L D1,D0"},        {0xB0C9, 6, "CMPA.W A1,A0"},
        {0xD0FC, 12, "ADDA.W #imm,A0"},    {0xD189, 30, "ADDX.L -(A1),-(A0)"},
        {0x2100, 12, "MOVE.L D0,-(A0)"},   {0x3398, 18, "MOVE.W (A0)+,d8(A1,Xn)"},
        {0x23F9, 36, "MOVE.L abs.L,abs.L"}, {0x06B9, 36, "ADDI.L #imm,abs.L"},
        {0x0280, 14, "ANDI.L #imm,D0"},    {0x0080, 16, "ORI.L #imm,D0"},
        {0x0F3C, 10, "BTST D7,#imm"},      {0x0F3D, 0, "undefined"},
        {0x48E7, 8, "MOVEM.L regs,-(A7)"}, {0x4CDF, 12, "MOVEM.L (A7)+,regs"},
        {0xC0C0, 0, "MULU D0,D0"},         {0x80D0, 4, "DIVU (A0),D0"},
        {0x4190, 14, "CHK (A0),D0"},       {0x4E70, 0, "RESET"},
        {0x4E72, 4, "STOP"},               {0x4E40, 4, "TRAP"},
        {0x4AFC, 4, "ILLEGAL"},            {0xA000, 4, "line A"},
        {0x6700, 10, "BEQ.W"},             {0x51C8, 12, "DBF"},
        {0x50C0, 6, "ST D0"},              {0x57C0, 4, "SEQ D0"},
        {0xE148, 6, "LSL.W #8,D0"},        {0xE1A8, 8, "LSL.L D0,D0"},
        {0x4AD0, 18, "TAS (A0)"},          {0x4EB9, 20, "JSR abs.L"},
        {0x4850, 12, "PEA (A0)"},          {0x5048, 8, "ADDQ.W #8,A0"},
        {0x46FC, 16, "MOVE #imm,SR"},      {0x4E73, 20, "RTE"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(m68000_cycle_table[c.opcode], c.cycles * 7) << c.form;
        EXPECT_EQ(m68000_sub_cycle_table[c.opcode], c.cycles * 4) << c.form;
    }
    const unsigned exception_cycles[][2] = {{0, 40}, {3, 50}, {4, 34}, {5, 38}, {6, 40}, {10, 4},
                                            {15, 44}, {24, 44}, {30, 54}, {32, 34}, {48, 4}};
    for (const auto &e : exception_cycles) {
        EXPECT_EQ(m68000_exception_cycle_table[e[0]], e[1] * 7) << "vector " << e[0];
        EXPECT_EQ(m68000_sub_exception_cycle_table[e[0]], e[1] * 4) << "vector " << e[0];
    }
}

TEST(M68000Tables, EveryBankStartsOnTheDummyPage)
{
    // sub_cpu is untouched by the other tests of this program.
    for (const auto &bank : sub_cpu.memory_map)
        EXPECT_EQ(bank.base, m68000_dummy_page);
    EXPECT_EQ(sub_cpu.cycle_ratio, 0x100000u);
}

// ---- cycle accounting ----

TEST_F(MainCpu, HalfRatioHalvesEachChargeRoundedByItself)
{
    main_cpu.cycle_ratio = 0x80000;
    program({0x4E71, 0x48E7, 0xFFFE, 0x6702}); // NOP; MOVEM.L D0-D7/A0-A6,-(A7); BEQ.B +2
    EXPECT_EQ(step(), 14u);
    EXPECT_EQ(step(), 28u + 420u); // base 56 and 15 x 56 halved separately
    main_cpu.flag_not_z = 1;       // BEQ not taken: 70 - 14, halved as 35 and -7
    EXPECT_EQ(step(), 35u - 7u);
}

TEST_F(MainCpu, RegisterShiftChargesTwoCyclesPerCountEvenPastTheWidth)
{
    program({0xE3A8, 0xE3A8}); // LSL.L D1,D0 twice
    d(1) = 40;
    EXPECT_EQ(step(), 56u + 40u * 14);
    d(1) = 64; // count 0: no count time, C cleared, X kept
    main_cpu.flag_x = 0x100;
    EXPECT_EQ(step(), 56u);
    EXPECT_EQ(sr() & 0x11, 0x10u);
}

// ---- memory map ----

namespace {
std::vector<std::uint32_t> handler_log;
std::uint32_t log_read_word(std::uint32_t a)
{
    handler_log.push_back(a);
    return 0x1234;
}
void log_write_word(std::uint32_t a, std::uint32_t v)
{
    handler_log.push_back(a);
    handler_log.push_back(v);
}
} // namespace

TEST_F(MainCpu, LongAccessAtBankEdgeSplitsAsTheMapSays)
{
    main_cpu.memory_map[1].read_word = log_read_word;
    main_cpu.memory_map[2].write_word = log_write_word;
    handler_log.clear();
    program({0x2010, 0x2280}); // MOVE.L (A0),D0; MOVE.L D0,(A1)
    a(0) = 0x1FFFE;            // both halves through bank 1's handler
    a(1) = 0x1FFFE;            // high word to bank 1's store, low word to bank 2's handler
    step();
    EXPECT_EQ(d(0), 0x12341234u);
    step();
    EXPECT_EQ((std::vector<std::uint32_t>{0x1FFFE, 0x20000, 0x20000, 0x1234}), handler_log);
    EXPECT_EQ(peek_word(main_cpu, 0x1FFFE), 0x1234u);
}

TEST_F(MainCpu, OddAccessesWithAddressErrorsOffStayInsideTheStore)
{
    main_cpu.address_error_enabled = 0;
    poke_word(main_cpu, 0xFFFE, 0xBEEF);
    program({0x3010, 0x2010, 0x3080, 0x2080, 0x60FF}); // MOVE.W/L (A0),D0; MOVE.W/L D0,(A0); BRA -1
    a(0) = 0xFFFF;                                     // last byte of bank 0
    step();
    EXPECT_EQ(d(0) & 0xFFFF, 0xBEEFu); // the word containing the odd byte
    step();
    step();
    step();
    EXPECT_EQ(main_cpu.fault_pending, 0u);
    step();                                 // to an odd pc: the next fetch reads its word
    EXPECT_EQ(main_cpu.pc, code + 9);
    step();
    EXPECT_EQ(main_cpu.fault_pending, 0u);
}

namespace {
std::vector<std::uint32_t> access_log; // kind << 24 | address; 1 rb, 2 rw, 3 wb, 4 ww
std::uint32_t order_read_byte(std::uint32_t a) { access_log.push_back(1u << 24 | a); return 0; }
std::uint32_t order_read_word(std::uint32_t a) { access_log.push_back(2u << 24 | a); return 0; }
void order_write_byte(std::uint32_t a, std::uint32_t) { access_log.push_back(3u << 24 | a); }
void order_write_word(std::uint32_t a, std::uint32_t) { access_log.push_back(4u << 24 | a); }
} // namespace

TEST_F(MainCpu, HandlersSeeEachInstructionsAccessesInOrder)
{
    const std::uint32_t rb = 1u << 24, rw = 2u << 24, wb = 3u << 24, ww = 4u << 24;
    struct row {
        const char *form;
        std::vector<std::uint32_t> words;
        std::uint32_t a0;
        std::vector<std::uint32_t> accesses;
    } rows[] = {
        {"ADD.W D0,(A0): one read, one write", {0xD150}, 0x20000, {rw | 0x20000, ww | 0x20000}},
        {"CLR.L (A0): writes only", {0x4290}, 0x20000, {ww | 0x20000, ww | 0x20002}},
        {"CLR.L -(A0): high word first", {0x42A0}, 0x20010, {ww | 0x2000C, ww | 0x2000E}},
        {"MOVE.L D0,-(A0): low word first", {0x2100}, 0x20010, {ww | 0x2000E, ww | 0x2000C}},
        {"MOVEM.W (A0)+,D0/D1: no trailing read", {0x4C98, 0x0003}, 0x20000, {rw | 0x20000, rw | 0x20002}},
        {"MOVEM.W D0/A0,-(A0): A0 first", {0x48A0, 0x8080}, 0x20010, {ww | 0x2000E, ww | 0x2000C}},
        {"CMP.W (A0),D0: read only", {0xB050}, 0x20000, {rw | 0x20000}},
        {"BSET #3,(A0): read, then write", {0x08D0, 0x0003}, 0x20001, {rb | 0x20001, wb | 0x20001}},
        {"TAS (A0): no write-back on the main instance", {0x4AD0}, 0x20001, {rb | 0x20001}},
        {"ST (A0): no read", {0x50D0}, 0x20001, {wb | 0x20001}},
    };
    main_cpu.memory_map[2] = m68000_memory_bank{m68000_dummy_page, order_read_byte, order_read_word,
                                                order_write_byte, order_write_word};
    for (const auto &r : rows) {
        std::uint32_t at = code;
        for (std::uint32_t w : r.words) {
            poke_word(main_cpu, at, w);
            at += 2;
        }
        main_cpu.pc = code;
        a(0) = r.a0;
        access_log.clear();
        step();
        EXPECT_EQ(access_log, r.accesses) << r.form;
    }
}

// ---- address errors ----

TEST_F(MainCpu, ReadFaultStacksTheFrameAndKeepsTheStep)
{
    program({0x3018}); // MOVE.W (A0)+,D0
    a(0) = 0x2001;
    main_cpu.flag_n = 0x80;
    EXPECT_EQ(step(), 50u * 7); // the exception's time; the faulting MOVE charged nothing
    EXPECT_EQ(a(0), 0x2003u);
    EXPECT_EQ(main_cpu.pc, 0x4000u + 3 * 16);
    EXPECT_EQ(a(7), 0x8000u - 14);
    EXPECT_EQ(peek_word(main_cpu, 0x8000 - 14), 0x15u);      // read, supervisor data
    EXPECT_EQ(peek_long(main_cpu, 0x8000 - 12), 0x2001u);    // access address
    EXPECT_EQ(peek_word(main_cpu, 0x8000 - 8), 0x3018u);     // instruction register
    EXPECT_EQ(peek_word(main_cpu, 0x8000 - 6) & 0xFF08, 0x2708u); // SR, N still set
    EXPECT_EQ(peek_long(main_cpu, 0x8000 - 4), code + 2u);   // pc of the moment of the fault
    EXPECT_EQ(main_cpu.fault_pending, 1u);
}

TEST_F(MainCpu, WriteFaultOfMoveLongToPredecrementReportsTheLowWord)
{
    program({0x2101}); // MOVE.L D1,-(A0)
    a(0) = 0x1001;
    d(1) = 0x80000000;
    step();
    EXPECT_EQ(a(0), 0x0FFDu);
    EXPECT_EQ(peek_long(main_cpu, 0x8000 - 12), 0x0FFFu);
    EXPECT_EQ(peek_word(main_cpu, 0x8000 - 14), 0x05u); // write
    EXPECT_EQ(peek_word(main_cpu, 0x8000 - 6) & 0x0F, 0x08u); // move flags already set
}

TEST_F(MainCpu, SecondFaultBeforeRteHaltsAndEndsTheSlice)
{
    program({0x3010, 0x3010}); // MOVE.W (A0),D0 twice
    a(0) = 0x2001;
    poke_long(main_cpu, 3 * 4, code + 2); // the handler faults again
    m68000_run_until(10000);
    EXPECT_EQ(main_cpu.stopped, 2u);
    EXPECT_EQ(main_cpu.cycles, 10000u);
    EXPECT_EQ(a(7), 0x8000u - 14); // the second frame was never pushed
    m68000_run_until(20000);
    EXPECT_EQ(main_cpu.cycles, 20000u);
}

TEST_F(MainCpu, InterruptEntryWithOddStackHaltsInsteadOfEscaping)
{
    m68000_set_register(17, 0x2000);
    a(7) = 0x7FFF;
    m68000_set_interrupt_level(6);
    m68000_run_until(5000); // the entry's push faults, the frame push faults again
    EXPECT_EQ(main_cpu.stopped, 2u);
    EXPECT_EQ(main_cpu.cycles, 5000u);
    EXPECT_EQ(main_cpu.fault_recovery, nullptr);

    SetUp(); // outside any run: the SR write takes the interrupt
    m68000_set_register(17, 0x2700);
    a(7) = 0x7FFF;
    m68000_set_interrupt_level(5);
    m68000_set_register(17, 0x2000);
    EXPECT_EQ(main_cpu.stopped, 2u);
    EXPECT_EQ(main_cpu.fault_recovery, nullptr);
}

// ---- delayed interrupt input ----

namespace {
unsigned delayed_calls_finished;
void delayed_write(std::uint32_t, std::uint32_t)
{
    m68000_set_interrupt_level_delayed(6);
    delayed_calls_finished++; // the caller's handler always gets control back
}
} // namespace

class DelayedInterrupt : public MainCpu {
protected:
    void SetUp() override
    {
        MainCpu::SetUp();
        main_cpu.memory_map[2].write_word = delayed_write;
        delayed_calls_finished = 0;
        m68000_set_register(17, 0x2300);
        a(1) = 0x20000;
    }
};

TEST_F(DelayedInterrupt, WordWriteRunsOneMoreInstructionFirst)
{
    program({0x3280, 0x7401, 0x7602}); // MOVE.W D0,(A1); MOVEQ #1,D2; MOVEQ #2,D3
    m68000_run_until(1);
    EXPECT_EQ(d(2), 1u);
    EXPECT_EQ(d(3), 0u);
    EXPECT_EQ(main_cpu.pc, 0x4000u + 30 * 16);
    EXPECT_EQ(peek_long(main_cpu, 0x8000 - 4), code + 4u);
    EXPECT_EQ(main_cpu.interrupt_mask, 0x600u);
    EXPECT_EQ(delayed_calls_finished, 1u);
    // MOVE.W 8 + MOVEQ 4 + interrupt 54
    EXPECT_EQ(main_cpu.cycles, (8u + 4 + 54) * 7);
}

TEST_F(DelayedInterrupt, LongWriteTakesTheInterruptAtOnceAndFinishesItsWrite)
{
    program({0x2280, 0x7401}); // MOVE.L D0,(A1); MOVEQ #1,D2
    m68000_run_until(1);
    EXPECT_EQ(d(2), 0u);
    EXPECT_EQ(peek_long(main_cpu, 0x8000 - 4), code + 2u);
    EXPECT_EQ(delayed_calls_finished, 2u); // both word writes reached the handler
}

TEST_F(DelayedInterrupt, FaultInTheExtraInstructionIsHandledInsideTheSetter)
{
    program({0x3280, 0x3812}); // MOVE.W D0,(A1); MOVE.W (A2),D4 with A2 odd
    a(2) = 0x3001;
    m68000_run_until(1);
    EXPECT_EQ(delayed_calls_finished, 1u);
    EXPECT_EQ(main_cpu.delayed_interrupt_busy, 0u);
    EXPECT_EQ(main_cpu.fault_pending, 1u);
    EXPECT_EQ(a(7), 0x8000u - 14 - 6); // address-error frame, then the interrupt's
    EXPECT_EQ(main_cpu.fault_recovery, nullptr);
}

TEST_F(DelayedInterrupt, CallOutsideARunExecutesTheExtraInstructionThen)
{
    program({0x7401});
    main_cpu.opcode = 0x4E71;
    m68000_set_interrupt_level_delayed(6);
    EXPECT_EQ(d(2), 1u);
    EXPECT_EQ(main_cpu.pc, 0x4000u + 30 * 16);
}

// ---- nested runs ----

namespace {
unsigned nested_target_seen;
void nested_write(std::uint32_t, std::uint32_t)
{
    m68000_run_until(main_cpu.cycles);     // already reached: returns at once
    m68000_run_until(main_cpu.cycles + 1); // a catch-up that runs one instruction
    nested_target_seen = main_cpu.cycle_target;
}
} // namespace

TEST_F(MainCpu, NestedRunKeepsTheOuterTargetAndRecoveryPoint)
{
    main_cpu.memory_map[2].write_word = nested_write;
    a(1) = 0x20000;
    a(2) = 0x3001;
    program({0x3280, 0x7401, 0x3012}); // MOVE.W D0,(A1); MOVEQ #1,D2; MOVE.W (A2),D0 (faults)
    m68000_run_until(1000);
    EXPECT_EQ(nested_target_seen, 1000u);
    EXPECT_EQ(d(2), 1u);
    EXPECT_EQ(main_cpu.fault_pending, 1u); // the outer run's recovery point caught the fault
    EXPECT_GE(main_cpu.cycles, 1000u);
    EXPECT_EQ(main_cpu.fault_recovery, nullptr);
}

// ---- interrupts, STOP, registers ----

TEST_F(MainCpu, RunWithReachedTargetTakesNothing)
{
    main_cpu.cycles = 100;
    m68000_set_register(17, 0x2000);
    m68000_set_interrupt_level(6);
    m68000_run_until(100);
    EXPECT_EQ(main_cpu.pc, code);
    EXPECT_EQ(main_cpu.interrupt_mask, 0u);
}

TEST_F(MainCpu, HaltedProcessorKeepsThePendingLevel)
{
    m68000_set_register(17, 0x2000);
    main_cpu.stopped = 2 | 1 | 0x40;
    m68000_set_interrupt_level(6);
    m68000_run_until(700);
    EXPECT_EQ(main_cpu.stopped, 2u);
    EXPECT_EQ(main_cpu.cycles, 700u);
    EXPECT_EQ(main_cpu.exception_processing, 8u);
    EXPECT_EQ(main_cpu.interrupt_level, 0x600u);
}

TEST_F(MainCpu, RegisterIdsReadAndWriteByMode)
{
    m68000_set_register(17, 0x0000); // user mode: A7 is the USP
    a(7) = 0x1111;
    EXPECT_EQ(m68000_get_register(19), 0x1111u);
    EXPECT_EQ(m68000_get_register(20), 0x8000u);
    m68000_set_register(18, 0x2222);
    EXPECT_EQ(m68000_get_register(15), 0x2222u);
    m68000_set_register(21, 0x12345);
    EXPECT_EQ(m68000_get_register(21), 0x2345u);
    m68000_set_register(22, 5);
    EXPECT_EQ(m68000_get_register(22), 0u);
    m68000_reset(); // keeps the user stack pointer in its slot
    EXPECT_EQ(main_cpu.saved_stack_pointers[0], 0x2222u);
    EXPECT_EQ(a(7), 0x8000u);
}

TEST_F(MainCpu, RegisterBlockRoundTripsAndMasksTheLevel)
{
    for (unsigned i = 0; i < 15; i++)
        main_cpu.registers[i] = 0x01010101u * i;
    m68000_set_register(17, 0x2715);
    m68000_set_register(19, 0xAAAA);
    main_cpu.cycles = 1234;
    main_cpu.interrupt_level = 0x400;
    std::uint8_t block[m68000_register_block_size];
    ASSERT_EQ(m68000_save_register_block(block), 90u);
    EXPECT_EQ(block[68] | block[69] << 8, 0x2715);

    SetUp();
    d(3) = 0;
    EXPECT_EQ(m68000_load_register_block(block, 89), 0u); // short: nothing changes
    EXPECT_EQ(d(3), 0u);
    ASSERT_EQ(m68000_load_register_block(block, 90), 90u);
    EXPECT_EQ(d(3), 0x03030303u);
    EXPECT_EQ(sr(), 0x2715u);
    EXPECT_EQ(m68000_get_register(19), 0xAAAAu);
    EXPECT_EQ(main_cpu.cycles, 1234u);

    block[82] = block[83] = block[84] = block[85] = 0xFF; // a damaged level
    m68000_load_register_block(block, 90);
    EXPECT_EQ(main_cpu.interrupt_level, 0x700u);
}

TEST_F(MainCpu, StopConsumesTheSliceAtAnyRatioUntilAnInterrupt)
{
    main_cpu.cycle_ratio = 0x80000;
    program({0x4E72, 0x2000, 0x7401}); // STOP #0x2000; MOVEQ #1,D2
    m68000_run_until(3000);
    EXPECT_EQ(main_cpu.cycles, 3000u);
    EXPECT_EQ(main_cpu.stopped, 1u);
    m68000_run_until(6000);
    EXPECT_EQ(main_cpu.cycles, 6000u);
    EXPECT_EQ(d(2), 0u);
    m68000_set_interrupt_level(2);
    m68000_run_until(6001);
    EXPECT_EQ(main_cpu.stopped, 0u);
    EXPECT_EQ(peek_long(main_cpu, 0x8000 - 4), code + 4u);
}

// BRA.S to itself runs on to the target in one step: the same time at any ratio, an interrupt
// at the next run's start, as round by round.
TEST_F(MainCpu, BranchToItselfReachesTheTargetAsRoundByRound)
{
    auto run = [this](bool skip, std::uint32_t ratio) {
        SetUp();
        m68000_skip_polls = skip;
        main_cpu.cycle_ratio = ratio;
        program({0x4E71, 0x60FE}); // NOP; BRA.S *
        std::vector<std::uint32_t> seen;
        for (std::uint32_t target : {1u, 100u, 3420u, 3421u, 6840u + 33u}) {
            m68000_run_until(target);
            seen.push_back(main_cpu.cycles);
            seen.push_back(main_cpu.pc);
        }
        main_cpu.interrupt_mask = 0;
        m68000_set_interrupt_level(2);
        m68000_run_until(main_cpu.cycles + 1); // the entry and one NOP of the handler
        seen.push_back(main_cpu.cycles);
        seen.push_back(main_cpu.pc);
        seen.push_back(peek_long(main_cpu, 0x8000 - 4)); // the stacked pc: the branch
        m68000_skip_polls = true;
        return seen;
    };
    for (std::uint32_t ratio : {0x100000u, 0x80000u, 0x123456u})
        EXPECT_EQ(run(true, ratio), run(false, ratio)) << std::hex << ratio;
}

// ---- sub instance ----

class SubCpu : public ::testing::Test {
protected:
    m68000_banks banks;
    void SetUp() override
    {
        banks.install(sub_cpu, 2);
        poke_long(sub_cpu, 0, 0x8000);
        poke_long(sub_cpu, 4, 0x1000);
        poke_long(sub_cpu, 27 * 4, 0x3000);
        m68000_sub_reset();
        sub_cpu.cycles = 0;
    }
};

TEST_F(SubCpu, CountsFourUnitsPerCycleAndTasWritesBack)
{
    EXPECT_EQ(sub_cpu.pc, 0x1000u);
    std::uint32_t at = 0x1000; // TAS (A0); BTST D7,#imm; MOVE.W (A1),D0
    for (std::uint32_t w : {0x4AD0u, 0x0F3Cu, 0x00FFu, 0x3011u}) {
        poke_word(sub_cpu, at, w);
        at += 2;
    }
    sub_cpu.registers[8] = 0x2000;
    sub_cpu.registers[9] = 0x2001; // odd: no address errors on this instance
    sub_cpu.memory_map[0].base[0x2000 ^ 1] = 0x05;
    m68000_sub_run_until(1);
    EXPECT_EQ(peek_byte(sub_cpu, 0x2000), 0x85u);
    EXPECT_EQ(sub_cpu.cycles, 18u * 4);
    m68000_sub_run_until(sub_cpu.cycles + 1);
    EXPECT_EQ(sub_cpu.cycles, 18u * 4 + 40);
    m68000_sub_run_until(sub_cpu.cycles + 1);
    EXPECT_EQ(sub_cpu.pc, 0x1008u);
    EXPECT_EQ(sub_cpu.fault_pending, 0u);
}

TEST_F(SubCpu, PendingMaskTakesTheHighestLevel)
{
    m68000_sub_set_status_register(0x2200);
    m68000_set_pending_interrupts(0x04);
    EXPECT_EQ(sub_cpu.interrupt_level, 0x300u);
    std::uint32_t before = sub_cpu.cycles;
    m68000_sub_run_until(before + 1);
    EXPECT_EQ(sub_cpu.pc, 0x3000u); // the entry alone reaches the target
    EXPECT_EQ(sub_cpu.interrupt_mask, 0x300u);
    EXPECT_EQ(sub_cpu.interrupt_level, 0u); // the CD unit's acknowledge dropped the line
    EXPECT_EQ(sub_cpu.cycles - before, 216u);
    m68000_set_pending_interrupts(0x24);
    EXPECT_EQ(sub_cpu.interrupt_level, 0x600u);
}
