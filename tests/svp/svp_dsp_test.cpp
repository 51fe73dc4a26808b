// The SSP1601 interpreter on hand-encoded programs: moves, pointer modes with modulo, the
// accumulator groups and their flags, conditions, the stack, the multiply steps and the
// programmable-memory ports.
#include "svp_fixture.h"

#include <ostream>
#include <string>

using namespace ssp;

namespace {

// Table rows print by their name in failure messages.
template <class Row>
    requires requires(const Row &r) { r.name; }
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as the row structs.
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

// Each instruction here costs one unit, so the argument of svp_dsp_run is the number of
// instructions to step before the next checks. An immediate load takes two program words but still
// counts as one.
TEST_F(Svp, RegisterMovesLoadsAndStores)
{
    // 0x0037 is ld A, P (the whole product); 0x0000 does nothing.
    start({ld_imm(X), 0xFFFE, ld_imm(Y), 3, 0x0037, ld_imm(blind), 0x9999, 0x0000,
           ld_imm(A), 0x0500, ld_imm(AL), 0x5678, ld_ram_from_a(0x105),
           ld_a_from_ram(0x010), ld_from_program_at_a(Y), ld(X, PC)});
    // Programs start at 0x0400, so 0x0403 addresses the fourth word of this one. The load from RAM
    // puts it in AH, and the program read after it uses AH as its address.
    dsp().ram[0x010] = 0x0403;
    svp_dsp_run(3);
    EXPECT_EQ(dsp().gr[A], 0xFFFFFFF4u) << "-2 x 3 x 2 into all of A";
    svp_dsp_run(2);
    EXPECT_EQ(reg(blind), 0xFFFF) << "writes to - are discarded";
    svp_dsp_run(3);
    EXPECT_EQ(dsp().gr[A], 0x05005678u) << "AL written beside AH";
    EXPECT_EQ(dsp().ram[0x105], 0x0500) << "bank 1 word 5";
    svp_dsp_run(1);
    EXPECT_EQ(dsp().gr[A], 0x04035678u) << "ld A, (adr) replaces AH only";
    svp_dsp_run(1);
    EXPECT_EQ(reg(Y), 0x0003) << "program word at AH: the value word of ld Y, 3";
    svp_dsp_run(1);
    EXPECT_EQ(reg(X), 0x0410) << "PC reads as the address of the next word";
}

// The 2 in ST selects a block of 2^2 = 4 words, here 0x10 to 0x13, so the second read steps from
// 0x13 back to 0x10.
TEST_F(Svp, PointerRegisterLoadsAndModuloWrapFromTheEdgeCase)
{
    // ld ST, 2; ld r0, 0x12; two mode-3 reads of X through r0: 0x12 -> 0x13 -> 0x10.
    start({ld_imm(ST), 2, 0x1812, ld_from_ptr(X, ptr(0, 3)), ld_from_ptr(Y, ptr(0, 3)),
           ld_ri(ptr(1, 0, 1), X), ld_from_ri(A, ptr(1, 0, 1)), ld_ptr_imm(ptr(0, 1)), 0x7777});
    dsp().ram[0x12] = 0xAAAA;
    dsp().ram[0x13] = 0xBBBB;
    svp_dsp_run(2);
    EXPECT_EQ(dsp().r[0], 0x12);
    svp_dsp_run(1);
    EXPECT_EQ(reg(X), 0xAAAA);
    EXPECT_EQ(dsp().r[0], 0x13);
    svp_dsp_run(1);
    EXPECT_EQ(reg(Y), 0xBBBB);
    EXPECT_EQ(dsp().r[0], 0x10);
    // Pointer 1 of bank 1 is r[5], because each bank owns four entries of r. The load back into A
    // goes to AH, with the upper byte zero.
    svp_dsp_run(2);
    EXPECT_EQ(dsp().r[5], 0xAA) << "ld r5, X keeps the low byte";
    EXPECT_EQ(reg(A), 0x00AA);
    svp_dsp_run(1);
    EXPECT_EQ(dsp().ram[0x10], 0x7777);
    EXPECT_EQ(dsp().r[0], 0x11) << "ld (r0)+, imm post-increments";
}

// One addressing mode with the pointer value expected after a read and after a write, both counted
// from start. The name also becomes the test's suffix, so it must be unique and hold no spaces.
struct pointer_case {
    const char *name;
    unsigned mode, modulo, bank;
    std::uint8_t start, after_read, after_write;
};

class SvpPointer : public Svp, public ::testing::WithParamInterface<pointer_case> {};

// Reads and then writes through the same pointer, putting it back to start in between, so that
// both steps are measured from the same value.
TEST_P(SvpPointer, ReadsWrapInTheModuloBlockWritesDoNot)
{
    const pointer_case &c = GetParam();
    start({ld_imm(ST), static_cast<word>(c.modulo), ld_from_ptr(X, ptr(1, c.mode, c.bank)),
           ld_to_ptr(ptr(1, c.mode, c.bank), Y)});
    // Bank 1 begins at word 256 of ram, and its pointers at r[4]. r is a reference, so it shows
    // the step the interpreter makes.
    std::uint16_t *ram = dsp().ram + 256 * c.bank;
    std::uint8_t &r = dsp().r[4 * c.bank + 1];
    ram[c.start] = 0x1234;
    r = c.start;
    set_reg(Y, 0x5678);
    // Two instructions: the load of ST that sets the modulo, then the read.
    svp_dsp_run(2);
    EXPECT_EQ(reg(X), 0x1234);
    EXPECT_EQ(r, c.after_read);
    r = c.start;
    svp_dsp_run(1);
    EXPECT_EQ(ram[c.start], 0x5678);
    EXPECT_EQ(r, c.after_write);
}

// With modulo 2, decrementing 0x10 on a read stays in the block and gives 0x13, while a write
// gives 0x0F. Modulo 7 keeps bit 7 and wraps the low seven bits, so 0x80 becomes 0xFF. Modulo 0
// leaves only the wrap of the 8-bit register, 0xFF to 0x00, for reads and writes alike.
INSTANTIATE_TEST_SUITE_P(
    Modes, SvpPointer,
    ::testing::Values(pointer_case{"PlainLeavesThePointer", 0, 2, 0, 0x12, 0x12, 0x12},
                      pointer_case{"Mode1IncrementsWithoutModulo", 1, 2, 0, 0x13, 0x14, 0x14},
                      pointer_case{"Mode2DecrementWraps", 2, 2, 0, 0x10, 0x13, 0x0F},
                      pointer_case{"Mode3IncrementWraps", 3, 2, 1, 0x13, 0x10, 0x14},
                      pointer_case{"NoModuloWrapsAtTheByte", 3, 0, 1, 0xFF, 0x00, 0x00},
                      pointer_case{"Modulo7WrapsIn128", 2, 7, 0, 0x80, 0xFF, 0x7F}),
    [](const auto &info) { return std::string(info.param.name); });

// For pointer 3 the mode field is itself the word address within the bank: mode 2 reads ram[2],
// and mode 1 in bank 1 writes ram[257]. r[3] is set to 0x80 so that using or stepping it would
// show.
TEST_F(Svp, ThirdPointerAddressesTheFirstFourRamWordsDirectly)
{
    start({ld_from_ptr(X, ptr(3, 2)), ld_to_ptr(ptr(3, 1, 1), X)});
    dsp().ram[2] = 0x4242;
    dsp().r[3] = 0x80;
    svp_dsp_run(2);
    EXPECT_EQ(reg(X), 0x4242);
    EXPECT_EQ(dsp().ram[256 + 1], 0x4242);
    EXPECT_EQ(dsp().r[3], 0x80);
    EXPECT_EQ(dsp().r[7], 0x00);
}

// The RAM word a pointer selects holds a program address. The instruction loads the program word
// found there and adds one to the RAM word, not to the pointer: ram[0x20] goes from 0x500 to 0x501
// while r[1] stays 0x20.
TEST_F(Svp, DoubleIndirectReadsProgramMemoryAndCountsTheRamWord)
{
    start({ld_from_pptr(X, ptr(1, 0)), ld_from_pptr(Y, ptr(3, 2, 1)), ld_from_pptr(A, ptr(1, 1))});
    put(0x500, {0xCAFE});
    put(0x600, {0xBEEF});
    dsp().r[1] = 0x20;
    dsp().ram[0x20] = 0x500;
    dsp().ram[256 + 2] = 0x600;
    // A nonzero start value tells a load of 0 apart from an instruction that leaves A alone.
    set_reg(A, 0x7777);
    svp_dsp_run(3);
    EXPECT_EQ(reg(X), 0xCAFE);
    EXPECT_EQ(dsp().ram[0x20], 0x501);
    EXPECT_EQ(reg(Y), 0xBEEF);
    EXPECT_EQ(dsp().ram[256 + 2], 0x601);
    EXPECT_EQ(reg(A), 0x0000) << "other modes read 0";
    EXPECT_EQ(dsp().r[1], 0x20) << "and change nothing";
}

// One instruction with the whole 32-bit accumulator before and after it. In ST, 0x8000 is N and
// 0x2000 is Z; arithmetic rows expect bits 12 and 14 cleared, so 0xD000 is the kept 0x5000 plus N,
// and 0x7000 is it plus Z.
struct alu_case {
    const char *name;
    program code;
    std::uint32_t a_before, a_after;
    std::uint16_t st_after; // ST before is 0x5000: bits 12 and 14, which logic keeps
};

class SvpAccumulator : public Svp, public ::testing::WithParamInterface<alu_case> {};

// Sets up the operands of the different forms at once, so that a row needs only its instruction.
// Just one instruction runs.
TEST_P(SvpAccumulator, ResultAndFlags)
{
    const alu_case &c = GetParam();
    start(c.code);
    set_reg(ST, 0x5000);
    // These give P = 3 x 5 x 2 = 30, the 0x1E that AddPTakesAll32Bits adds to the low end of A.
    set_reg(X, 3);
    set_reg(Y, 5);
    dsp().gr[A] = c.a_before;
    // r[0] leads to the operand 2 in RAM. r[1] leads to 0x0700 in RAM and from there to 7 in
    // program memory. r[4] is an operand itself, the 0x42 of OrPointerRegister.
    dsp().r[0] = 0x10;
    dsp().ram[0x10] = 0x0002;
    dsp().r[1] = 0x11;
    dsp().ram[0x11] = 0x0700;
    dsp().r[4] = 0x42;
    dsp().ram[0x101] = 0x0001;
    put(0x700, {0x0007});
    svp_dsp_run(1);
    EXPECT_EQ(dsp().gr[A], c.a_after);
    EXPECT_EQ(reg(ST), c.st_after);
}

// A 16-bit operand lines up with AH and has zeros below it: AND with 0x00FF therefore clears AL,
// while OR and ADD leave AL as it was. A and P take part with 32 bits, so 0x00018000 added to
// itself carries into AH and gives 0x00030000. CMP sets the flags of the difference, 1 - 2 being
// negative, without storing it. The last row wants Z set, but ST is 0x5000, so neither A nor the
// flags change.
INSTANTIATE_TEST_SUITE_P(
    Groups, SvpAccumulator,
    ::testing::Values(
        alu_case{"SubImmediateClearsBits12And14", {op(sub, form::imm), 3}, 0x00050000, 0x00020000, 0x0000},
        alu_case{"SubToZeroSetsZ", {op(sub, form::simm, 3)}, 0x00030000, 0, 0x2000},
        alu_case{"SubRamWordOfBank1", {op(sub, form::at_ram, 0x101)}, 0x00030000, 0x00020000, 0x0000},
        alu_case{"AddOverflowSetsN", {op(add, form::simm, 1)}, 0x7FFF0000, 0x80000000, 0x8000},
        alu_case{"AddThroughPointer", {op(add, form::at_ptr, ptr(0, 0))}, 0x00010000, 0x00030000, 0x0000},
        alu_case{"AddDoubleIndirect", {op(add, form::at_pptr, ptr(1, 0))}, 0x00010000, 0x00080000, 0x0000},
        alu_case{"AddRegisterX", {op(add, form::reg, X)}, 0x00010001, 0x00040001, 0x0000},
        alu_case{"AddADoubles", {op(add, form::reg, A)}, 0x00018000, 0x00030000, 0x0000},
        alu_case{"AddPTakesAll32Bits", {op(add, form::reg, P)}, 0x00010000, 0x0001001E, 0x0000},
        alu_case{"SubAGivesZero", {op(sub, form::reg, A)}, 0x12345678, 0, 0x2000},
        alu_case{"CmpKeepsA", {op(cmp, form::simm, 2)}, 0x00010000, 0x00010000, 0x8000},
        alu_case{"CmpAWithItselfSetsZ", {op(cmp, form::reg, A)}, 0x80000000, 0x80000000, 0x2000},
        alu_case{"AndClearsTheLowHalf", {op(and_, form::imm), 0x00FF}, 0x0F0F1234, 0x000F0000, 0x5000},
        alu_case{"AndAKeepsAFlagsFromIt", {op(and_, form::reg, A)}, 0x80000000, 0x80000000, 0xD000},
        alu_case{"OrPointerRegister", {op(or_, form::ri, ptr(0, 0, 1))}, 0x00000001, 0x00420001, 0x5000},
        alu_case{"OrSetsN", {op(or_, form::imm), 0x8000}, 0x00000001, 0x80000001, 0xD000},
        alu_case{"EorToZero", {op(eor, form::imm), 0x1234}, 0x12340000, 0, 0x7000},
        alu_case{"EorAGivesZero", {op(eor, form::reg, A)}, 0x12345678, 0, 0x7000},
        alu_case{"ModShiftRightIsArithmetic", {mod(always, 0, mod_op::shr)}, 0x80000002, 0xC0000001, 0xD000},
        alu_case{"ModShiftLeft", {mod(always, 0, mod_op::shl)}, 0x40000001, 0x80000002, 0xD000},
        alu_case{"ModNegate", {mod(always, 0, mod_op::neg)}, 0x00000001, 0xFFFFFFFF, 0xD000},
        alu_case{"ModAbsOfNegative", {mod(always, 0, mod_op::abs)}, 0xFFFF0000, 0x00010000, 0x5000},
        alu_case{"ModOtherOnlySetsFlags", {mod(always, 0, mod_op::flags_only)}, 0, 0, 0x7000},
        alu_case{"ModNotTakenChangesNothing", {mod(zero, 1, mod_op::neg)}, 0x00000001, 0x00000001, 0x5000}),
    [](const auto &info) { return std::string(info.param.name); });

// Each step first uses the product of the current X and Y, then loads the next X through r[0] in
// bank 0 and the next Y through r[4] in bank 1. The factors loaded by one step thus count only in
// the following one.
TEST_F(Svp, MultiplyStepsAccumulateAndLoadTheNextFactors)
{
    start({mpya(0, 1, 0, 1), mpys(0, 1, 0, 1), mld(0, 0, 0, 0)});
    set_reg(X, 2);
    set_reg(Y, 3);
    set_reg(ST, 0xF000);
    dsp().gr[A] = 0x00000100;
    dsp().r[0] = 0x10;
    dsp().r[4] = 0x20;
    dsp().ram[0x10] = 4;
    dsp().ram[0x11] = 0xFFFF;
    dsp().ram[256 + 0x20] = 5;
    dsp().ram[256 + 0x21] = 7;
    // After two increments the pointers stand at 0x12 and 0x22, so these are the words mld loads.
    dsp().ram[0x12] = 0xFFFF;
    dsp().ram[256 + 0x22] = 7;
    svp_dsp_run(1);
    EXPECT_EQ(dsp().gr[A], 0x0000010Cu) << "A += 2 x 3 x 2";
    EXPECT_EQ(reg(X), 4);
    EXPECT_EQ(reg(Y), 5);
    EXPECT_EQ(dsp().r[0], 0x11);
    EXPECT_EQ(dsp().r[4], 0x21);
    EXPECT_EQ(reg(ST), 0x5000) << "logic flags keep bits 12 and 14";
    svp_dsp_run(1);
    EXPECT_EQ(dsp().gr[A], 0x0000010Cu - 40) << "A -= 4 x 5 x 2";
    EXPECT_EQ(reg(X), 0xFFFF);
    EXPECT_EQ(reg(Y), 7);
    svp_dsp_run(1);
    EXPECT_EQ(dsp().gr[A], 0u);
    EXPECT_EQ(reg(ST), 0x0000) << "mld clears bits 12-15";
    EXPECT_EQ(svp_dsp_run(1), static_cast<std::uint32_t>(-14))
        << "the run returns P of the factors mld loaded (-1 x 7 x 2)";
}

// A branch word, the ST it meets and whether it should jump. The second argument of bra is the
// flag state wanted, and ST holds Z in 0x2000 and N in 0x8000.
struct condition_case {
    const char *name;
    word branch;
    std::uint16_t st;
    bool taken;
};

class SvpCondition : public Svp, public ::testing::WithParamInterface<condition_case> {};

// The branch and its target take two words from 0x0400, so falling through ends at 0x0402. The
// target 0x0480 lies well clear of that.
TEST_P(SvpCondition, BranchTakenOnlyWhenTheFlagMatches)
{
    const condition_case &c = GetParam();
    start({c.branch, 0x0480});
    set_reg(ST, c.st);
    svp_dsp_run(1);
    EXPECT_EQ(pc(), c.taken ? 0x0480 : 0x0402) << "a branch not taken skips its address";
}

// Condition 3 is tried with either wanted state, once with Z set and once with no flags, and jumps
// in neither case.
INSTANTIATE_TEST_SUITE_P(
    Conditions, SvpCondition,
    ::testing::Values(condition_case{"Always", bra(always), 0x0000, true},
                      condition_case{"ZSetWanted", bra(zero, 1), 0x2000, true},
                      condition_case{"ZSetWantedButClear", bra(zero, 1), 0x0000, false},
                      condition_case{"ZClearWanted", bra(zero, 0), 0x0000, true},
                      condition_case{"NSetWanted", bra(negative, 1), 0x8000, true},
                      condition_case{"NClearWantedButSet", bra(negative, 0), 0x8000, false},
                      condition_case{"Cond3Never", bra(3, 1), 0x2000, false},
                      condition_case{"Cond3NeverEvenClear", bra(3, 0), 0x0000, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Svp, CallsReturnsAndTheBudget)
{
    // call 0x410; at 0x410: ld PC, STACK (return). Taken calls and PC writes cost two.
    start({call(always), 0x0410, 0x0000, 0x0000});
    put(0x410, {ld(PC, STACK)});
    svp_dsp_run(2);
    EXPECT_EQ(pc(), 0x0410);
    // The return address is that of the word after the call's two, 0x0400 + 2.
    EXPECT_EQ(dsp().stack[0], 0x0402);
    EXPECT_EQ(reg(STACK), 1);
    svp_dsp_run(2);
    EXPECT_EQ(pc(), 0x0402);
    EXPECT_EQ(reg(STACK), 0);
    svp_dsp_run(1);
    EXPECT_EQ(pc(), 0x0403) << "a budget of 1 runs one instruction";
    svp_dsp_run(0);
    EXPECT_EQ(pc(), 0x0404) << "every run executes at least one";
    // The call takes two of the three units. The return costs two as well but needs only one left
    // to start, so an instruction may overrun the budget.
    set_reg(PC, 0x0400);
    svp_dsp_run(3);
    EXPECT_EQ(pc(), 0x0402) << "the return still runs on the one unit the call left";
}

// The stack has six entries and STACK, looked at through reg, tells the current index. Six pushes
// fill it, the seventh goes to entry 0 and leaves the index at 1. The first pop goes back to entry
// 0 and takes 7; the next one, at index 0, wraps to entry 5 and takes 6.
TEST_F(Svp, SeventhPushOverwritesTheFirstAndAPopAtZeroTakesTheLast)
{
    program code;
    for (word v = 1; v <= 7; ++v)
        code.insert(code.end(), {ld_imm(STACK), v});
    code.insert(code.end(), {ld(X, STACK), ld(Y, STACK)});
    start(code);
    svp_dsp_run(7);
    EXPECT_EQ(dsp().stack[0], 7);
    EXPECT_EQ(dsp().stack[5], 6);
    EXPECT_EQ(reg(STACK), 1);
    svp_dsp_run(2);
    EXPECT_EQ(reg(X), 7);
    EXPECT_EQ(reg(Y), 6);
    EXPECT_EQ(reg(STACK), 5);
}

// ---- programmable memory ----

TEST_F(Svp, PmcSetUpLatchesAPortThenReadsFromTheRomAdvance)
{
    // ld ST, 0x60; ld PMC, 0x0400; ld PMC, 0x0800 (ROM at image word 0x400, step 1);
    // ld -, PM1 latches it; two reads of PM1.
    start({ld_imm(ST), 0x0060, ld_imm(PMC), 0x0400, ld_imm(PMC), 0x0800, ld(blind, PM1),
           ld(X, PM1), ld(Y, PM1)});
    // The first write to PMC supplies the address in the low half and the second the mode in the
    // high half, with emu_status tracking how far the pair has come. The blind read of PM1 only
    // copies the finished value to that port and clears the status; it does not advance the
    // address.
    svp_dsp_run(2);
    EXPECT_EQ(dsp().emu_status, svp_status_pmc_address);
    svp_dsp_run(1);
    EXPECT_EQ(dsp().emu_status, svp_status_pmc_set);
    EXPECT_EQ(dsp().gr[PMC], 0x08000400u);
    svp_dsp_run(1);
    EXPECT_EQ(dsp().pmac_read[1], 0x08000400u);
    EXPECT_EQ(dsp().emu_status, 0u);
    svp_dsp_run(2);
    // The ROM address chosen is where this program itself begins, so the port returns its first
    // two words.
    EXPECT_EQ(reg(X), ld_imm(ST)) << "image word 0x400";
    EXPECT_EQ(reg(Y), 0x0060) << "image word 0x401";
    EXPECT_EQ(dsp().pmac_read[1], 0x08000402u);
    EXPECT_EQ(dsp().gr[PMC], 0x08000402u) << "PMC follows the port";
}

TEST_F(Svp, PmcReadsAlternateAddressAndNibbleRotatedAddress)
{
    start({ld_imm(PMC), 0x1234, ld(X, PMC), ld(Y, PMC)});
    svp_dsp_run(2);
    // 0x1234 moved up one nibble is 0x2340, and the lowest nibble becomes 3, not the 1 a full
    // rotation would bring. This form comes while only the address bit is set; the next read, with
    // the set bit, returns the plain address.
    EXPECT_EQ(reg(X), 0x2343);
    EXPECT_EQ(dsp().emu_status, svp_status_pmc_set);
    svp_dsp_run(1);
    EXPECT_EQ(reg(Y), 0x1234);
    EXPECT_EQ(dsp().emu_status & 3, svp_status_pmc_address | svp_status_pmc_set);
}

// The blind read alone leaves the status as the PMC write made it. The AL read after it delivers
// the low half of A and also drops the half-finished set-up, so a later PMC write would start with
// the address again.
TEST_F(Svp, AlReadAfterABlindAlReadClearsThePmcSetUp)
{
    start({ld_imm(PMC), 0x0005, ld(blind, AL), ld(X, AL)});
    dsp().gr[A] = 0x0000ABCD;
    svp_dsp_run(2);
    EXPECT_EQ(dsp().emu_status, svp_status_pmc_address);
    svp_dsp_run(1);
    EXPECT_EQ(reg(X), 0xABCD);
    EXPECT_EQ(dsp().emu_status, 0u);
}

// v holds the mode in its high half and the address in its low half; v_after is the same after one
// read.
struct pm_read_case {
    const char *name;
    std::uint32_t v, v_after;
    std::uint16_t value;
};

class SvpPmRead : public Svp, public ::testing::WithParamInterface<pm_read_case> {};

TEST_P(SvpPmRead, DramAndRomReadsAdvanceByTheirMode)
{
    const pm_read_case &c = GetParam();
    start({ld(X, PM2)});
    // 0x0020 in ST turns on programmable access for the port. X starts at 0x5555 so that a port
    // reading 0 differs from one that leaves X alone.
    set_reg(ST, 0x0020);
    svp_state->dram[0x0100] = 0xD100;
    dsp().pmac_read[2] = c.v;
    set_reg(X, 0x5555);
    svp_dsp_run(1);
    EXPECT_EQ(reg(X), c.value);
    EXPECT_EQ(dsp().pmac_read[2], c.v_after);
}

// Bits 27 to 29 of v choose the step: 1 and 2 give steps of 1 and 2, 6 gives 32 (0x0100 to 0x0120)
// and 7 gives 128 (0x0100 to 0x0180). Bit 31 turns the step downward, 0x0100 to 0x00FF. The ROM
// row reads 0x0400, which is the test's own instruction.
INSTANTIATE_TEST_SUITE_P(
    Modes, SvpPmRead,
    ::testing::Values(pm_read_case{"DramNoStep", 0x00180100, 0x00180100, 0xD100},
                      pm_read_case{"DramStep1", 0x08180100, 0x08180101, 0xD100},
                      pm_read_case{"DramStep2", 0x10180100, 0x10180102, 0xD100},
                      pm_read_case{"DramStep32", 0x30180100, 0x30180120, 0xD100},
                      pm_read_case{"DramStep128", 0x38180100, 0x38180180, 0xD100},
                      pm_read_case{"DramStepDown", 0x88180100, 0x881800FF, 0xD100},
                      pm_read_case{"RomStepsByOne", 0x08000400, 0x08000401, ld(X, PM2)},
                      pm_read_case{"OtherModeReadsZero", 0x001C0100, 0x001C0100, 0x0000}),
    [](const auto &info) { return std::string(info.param.name); });

// Both memories have an expected value in each row, so a write that lands in the wrong one is
// noticed.
struct pm_write_case {
    const char *name;
    std::uint32_t v, v_after;
    std::uint16_t value, dram_after, program_after;
};

class SvpPmWrite : public Svp, public ::testing::WithParamInterface<pm_write_case> {};

TEST_P(SvpPmWrite, DramAndProgramWritesByMode)
{
    const pm_write_case &c = GetParam();
    start({ld(PM2, X)});
    set_reg(ST, 0x0040);
    // The two memories get different values at the same address, so an unchanged word can be told
    // from a written one.
    svp_state->dram[0x0101] = 0x1234;
    svp_state->program[0x0101] = 0x4321;
    dsp().pmac_write[2] = c.v;
    set_reg(X, c.value);
    svp_dsp_run(1);
    EXPECT_EQ(svp_state->dram[0x0101], c.dram_after);
    EXPECT_EQ(svp_state->program[0x0101], c.program_after);
    EXPECT_EQ(dsp().pmac_write[2], c.v_after);
}

// The overwrite row merges by nibble: 0x0A0B over 0x1234 keeps the 1 and the 3 and gives 0x1A3B.
// The special step adds 31 to the odd 0x0101, giving 0x0120, but 1 to the even 0x0100, whose write
// misses the checked word. Program memory is indexed with the low ten bits, so 0x0501 lands on
// 0x0101 while the stored address counts on to 0x0502.
INSTANTIATE_TEST_SUITE_P(
    Modes, SvpPmWrite,
    ::testing::Values(
        pm_write_case{"DramStep1", 0x08180101, 0x08180102, 0xAAAA, 0xAAAA, 0x4321},
        pm_write_case{"OverwriteKeepsZeroNibbles", 0x04180101, 0x04180101, 0x0A0B, 0x1A3B, 0x4321},
        pm_write_case{"SpecialStepOddAdds31", 0x40180101, 0x40180120, 0x00FF, 0x00FF, 0x4321},
        pm_write_case{"SpecialStepEvenAddsOne", 0x40180100, 0x40180101, 0x00FF, 0x1234, 0x4321},
        pm_write_case{"ProgramRam", 0x081C0101, 0x081C0102, 0x7777, 0x1234, 0x7777},
        pm_write_case{"ProgramRamWrapsAt1K", 0x081C0501, 0x081C0502, 0x7777, 0x1234, 0x7777},
        pm_write_case{"OtherModeWritesNothing", 0x08190101, 0x08190101, 0x7777, 0x1234, 0x4321}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Svp, PortsWithProgrammableAccessOffHoldExternalValuesButPm4StaysProgrammable)
{
    start({ld_imm(PM1), 0x1111, ld(X, PM1), ld_imm(PM4), 0x2222, ld_imm(PM2), 0xFFFF,
           ld_imm(XST), 0xFFFF});
    // Both ports are aimed at DRAM beforehand, at different words, so the test can tell which port
    // wrote.
    dsp().pmac_write[4] = 0x08180010;
    dsp().pmac_write[2] = 0x08180020;
    svp_dsp_run(2);
    EXPECT_EQ(reg(PM1), 0x1111);
    EXPECT_EQ(reg(X), 0x1111);
    svp_dsp_run(1);
    EXPECT_EQ(svp_state->dram[0x10], 0x2222) << "PM4 needs no ST bits";
    EXPECT_EQ(reg(PM4), 0x0000);
    // Access is turned on only now, because the PM1 steps above need it off and the PM2 write
    // needs it on to reach DRAM.
    set_reg(ST, 0x0020);
    svp_dsp_run(1);
    EXPECT_EQ(svp_state->dram[0x20], 0xFFFF);
    EXPECT_EQ(reg(PM2), 0xFFFF) << "a written 0xFFFF also becomes the external value";
    svp_dsp_run(1);
    EXPECT_EQ(reg(XST), 0xFFFF);
    EXPECT_EQ(reg(PM0), 0x0001) << "and for XST tells the 68000 the DSP wrote it";
}

} // namespace
