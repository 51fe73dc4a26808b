// Instruction forms where this core's chosen behaviour differs from silicon (and so from the
// public vectors) or needs more than one instruction to show: timing of the IXH/IXL forms and
// the block I/O, HALT's pc, wz of IN/OUT through C, BIT n,(HL) after a load, repeating blocks.
#include "z80_test_util.h"

#include <gtest/gtest.h>

namespace {

// Runs short Z80 programs on a fresh machine and checks clocks, registers, flags, memory and the
// order of bus accesses. A test loads its bytes with z80_test_start and only then sets the global
// z80_cpu, since starting installs the machine anew and places pc. z80_test_step then executes one
// instruction at a time, and table-driven tests repeat the whole set-up for each row. Where access
// order or time matters, log_events is switched on before stepping and the recorded events are
// compared. The two helpers here split AF into A, the high byte, and F, the low byte.
unsigned reg_a() { return z80_cpu.af >> 8; }
unsigned reg_f() { return z80_cpu.af & 0xFF; }

struct timing_case {
    const char *name;
    std::vector<std::uint8_t> program;
    // Counted at 15 per T state: a 4 T INC H is 60, an 8 T no-op 120.
    std::uint32_t clocks;
};

TEST(Z80Instructions, TimingOfForms)
{
    // Each prefix adds 4 T, so DD CB d RLC at 23 T (345) becomes 405 with a second DD. INC IXH is
    // expected at 9 T (135), one more than the prefix plus INC H, and INI at 20 T (300).
    const timing_case cases[] = {
        {"INC H", {0x24}, 60},
        {"INC BC under DD", {0xDD, 0x03}, 150},
        {"INC IXH", {0xDD, 0x24}, 135},
        {"LD IXL,n", {0xDD, 0x2E, 0x01}, 180},
        {"ADD A,IYL", {0xFD, 0x85}, 135},
        {"LD A,(IX+d)", {0xDD, 0x7E, 0x80}, 285},
        {"INC (IX+d)", {0xDD, 0x34, 0x05}, 345},
        {"DD CB d RLC", {0xDD, 0xCB, 0x05, 0x06}, 345},
        {"DD CB d BIT", {0xDD, 0xCB, 0x05, 0x46}, 300},
        {"DD DD CB d RLC", {0xDD, 0xDD, 0xCB, 0x05, 0x06}, 405},
        {"DD 00", {0xDD, 0x00}, 120},
        {"DJNZ falling through (B = 1)", {0x10, 0x00}, 120},
        {"INI", {0xED, 0xA2}, 300},
        {"ED 00 is an 8 T no-op", {0xED, 0x00}, 120},
        {"ED 77 is an 8 T no-op", {0xED, 0x77}, 120},
    };
    for (const auto &c : cases) {
        z80_test_start(c.program);
        // B = 1 makes DJNZ count down to 0 and fall through; the other rows do not need a
        // particular BC.
        z80_cpu.bc = 0x0100;
        z80_test_step();
        EXPECT_EQ(z80_cpu.cycles, c.clocks) << c.name;
        // The single step must consume prefixes, displacement and operands together: DD DD CB 05
        // 06 has to end at pc 5, not stop between prefixes.
        EXPECT_EQ(z80_cpu.pc, c.program.size()) << c.name;
    }
}

TEST(Z80Instructions, TakenBranchesAddTheirExtraTime)
{
    // The displacements are 0, so a taken jump lands where falling through would. Only the clocks
    // tell them apart: DJNZ costs 195 here against 120 when not taken, 5 T more.
    const timing_case cases[] = {
        {"DJNZ taken", {0x10, 0x00}, 195},
        {"JR NZ taken under DD", {0xDD, 0x20, 0x00}, 240},
        {"RET NZ taken", {0xC0}, 165},
        {"CALL NZ taken", {0xC4, 0x00, 0x10}, 255},
    };
    for (const auto &c : cases) {
        z80_test_start(c.program);
        // B = 2 leaves 1 after the decrement, so DJNZ jumps; F = 0 below clears Z, so the NZ
        // conditions hold.
        z80_cpu.bc = 0x0200;
        z80_cpu.af = 0x0000;
        z80_cpu.sp = 0x8000;
        z80_test_step();
        EXPECT_EQ(z80_cpu.cycles, c.clocks) << c.name;
    }
}

TEST(Z80Instructions, BlockRepeatsChargeEveryIteration)
{
    z80_test_start({0xED, 0xB0}); // LDIR, 3 bytes
    z80_cpu.hl = 0x1000;
    z80_cpu.de = 0x2000;
    z80_cpu.bc = 3;
    z80_machine.ram[0x1000] = 1, z80_machine.ram[0x1001] = 2, z80_machine.ram[0x1002] = 3;
    std::uint32_t times[3];
    // One step is one iteration, not the whole copy: BC goes 3, 2, 1, 0. The first two repeat at
    // 21 T (315) and the last ends at 16 T (240).
    for (auto &t : times) {
        std::uint32_t before = z80_cpu.cycles;
        z80_test_step();
        t = z80_cpu.cycles - before;
    }
    EXPECT_EQ(times[0], 315u);
    EXPECT_EQ(times[1], 315u);
    EXPECT_EQ(times[2], 240u);
    EXPECT_EQ(z80_machine.ram[0x2002], 3);
    EXPECT_EQ(z80_cpu.pc, 2u);
    EXPECT_EQ(reg_f() & 0x04, 0u); // BC = 0: P/V clear
    EXPECT_EQ(z80_cpu.r, 6);       // each iteration is a new fetch of both bytes

    z80_test_start({0xED, 0xB2}); // INIR, 2 bytes; each port read sees the 240
    // B = 2 gives two iterations, with C = 0x10 as the port. The first costs 300 as INI does plus
    // 75 for repeating, and the second only 300, ending at 675.
    z80_cpu.bc = 0x0210;
    z80_cpu.hl = 0x3000;
    z80_machine.log_events = true;
    z80_test_step();
    EXPECT_EQ(z80_cpu.cycles, 375u);
    z80_test_step();
    EXPECT_EQ(z80_cpu.cycles, 675u);
    // An iteration logs its port read and then its memory write, so events 0 and 2 are the two
    // reads. The size is asserted first because indexing a shorter list would be out of range.
    ASSERT_GE(z80_machine.events.size(), 4u);
    EXPECT_EQ(z80_machine.events[0].cycles, 240u);
    EXPECT_EQ(z80_machine.events[2].cycles, 375u + 240u);
}

TEST(Z80Instructions, HaltKeepsPcOnTheOpcodeUntilAnInterruptMovesIt)
{
    z80_test_start({0x00, 0x76});
    z80_run(500);
    EXPECT_EQ(z80_cpu.pc, 1u);
    EXPECT_EQ(z80_cpu.halted, 1);
    // Mode 1 needs no vector or acknowledge value, so the pushed return address is the only result
    // to examine.
    z80_cpu.interrupt_mode = 1;
    z80_cpu.iff1 = 1;
    z80_cpu.sp = 0x8000;
    z80_set_irq_line(1);
    z80_run(z80_cpu.cycles + 1);
    // The pushed address is 2, one past the HALT at 1; pushing pc unchanged would make the handler
    // return into HALT again.
    EXPECT_EQ(z80_machine.ram[0x7FFE] | z80_machine.ram[0x7FFF] << 8, 0x0002);
}

TEST(Z80Instructions, OnlyTheAFormsOfInAndOutThroughCSetWz)
{
    struct wz_case {
        const char *name;
        std::vector<std::uint8_t> program;
        std::uint32_t wz;
    };
    // The A forms leave BC + 1: 0x10FE gives 0x10FF. IN A,(n) leaves (A << 8 | n) + 1, so 0x12FE
    // gives 0x12FF, while OUT (n),A increments the low byte alone: 0xFF wraps to 0x00 without a
    // carry into A, giving 0x1200.
    const wz_case cases[] = {
        {"IN B,(C)", {0xED, 0x40}, 0x7777},
        {"OUT (C),D", {0xED, 0x51}, 0x7777},
        {"IN (C)", {0xED, 0x70}, 0x7777},
        {"IN A,(C)", {0xED, 0x78}, 0x10FF},
        {"OUT (C),A", {0xED, 0x79}, 0x10FF},
        {"IN A,(n)", {0xDB, 0xFE}, 0x12FF},
        {"OUT (n),A", {0xD3, 0xFF}, 0x1200},
    };
    for (const auto &c : cases) {
        z80_test_start(c.program);
        z80_cpu.bc = 0x10FE;
        z80_cpu.af = 0x1200;
        // A marker that none of the computed values equals, so an untouched wz is recognisable.
        z80_cpu.wz = 0x7777;
        z80_test_step();
        EXPECT_EQ(z80_cpu.wz, c.wz) << c.name;
    }
}

TEST(Z80Instructions, BitOfHlTakesBits5And3FromWzLeftByTheLastLoad)
{
    z80_test_start({0x3A, 0x00, 0x28, 0xCB, 0x5E}); // LD A,(0x2800); BIT 3,(HL)
    z80_cpu.hl = 0x4000;
    z80_test_step();
    EXPECT_EQ(z80_cpu.wz, 0x2801u);
    z80_test_step();
    // wz's high byte 0x28 has exactly bits 5 and 3 set. HL's high byte 0x40 has neither, so taking
    // them from the operand address would fail here.
    EXPECT_EQ(reg_f() & 0x28, 0x28u);
    EXPECT_EQ(reg_f() & 0x44, 0x44u); // the tested bit is 0
}

TEST(Z80Instructions, IndexedBitFormsWriteBackToTheNamedRegister)
{
    z80_test_start({0xDD, 0xCB, 0x02, 0x00}); // RLC (IX+2) -> B
    z80_cpu.ix = 0x1000;
    z80_machine.ram[0x1002] = 0x81;
    z80_test_step();
    EXPECT_EQ(z80_machine.ram[0x1002], 0x03);
    EXPECT_EQ(z80_cpu.bc >> 8, 0x03u);
    EXPECT_EQ(z80_cpu.wz, 0x1002u);
    // Only DD and CB count as fetches for R; the displacement and the final opcode byte do not.
    EXPECT_EQ(z80_cpu.r, 2);

    z80_test_start({0xFD, 0xCB, 0xFF, 0x87}); // RES 0,(IY-1) -> A
    // Adding the displacement -1 to 0x0000 must wrap to 0xFFFF within the 16-bit address space.
    z80_cpu.iy = 0x0000;
    z80_cpu.af = 0x00C5;
    z80_machine.ram[0xFFFF] = 0xFF;
    z80_test_step();
    EXPECT_EQ(z80_machine.ram[0xFFFF], 0xFE);
    EXPECT_EQ(reg_a(), 0xFEu);
    EXPECT_EQ(reg_f(), 0xC5u);
}

TEST(Z80Instructions, IndexedFormsKeepHAndLBesideTheMemoryOperand)
{
    z80_test_start({0xDD, 0x66, 0x01, 0xDD, 0x75, 0x02, 0xDD, 0x65}); // LD H,(IX+1); LD (IX+2),L;
    z80_cpu.ix = 0x2000;                                              // LD IXH,IXL
    z80_cpu.hl = 0x0055;
    z80_machine.ram[0x2001] = 0x99;
    // The prefix turns H and L into IXH and IXL only when there is no (IX+d) operand, so the first
    // two instructions use the real H and L and the third does not touch HL.
    for (int n = 0; n < 3; n++)
        z80_test_step();
    EXPECT_EQ(z80_cpu.hl, 0x9955u);
    EXPECT_EQ(z80_machine.ram[0x2002], 0x55);
    EXPECT_EQ(z80_cpu.ix, 0x0000u); // IXL (0x00) copied into IXH
}

TEST(Z80Instructions, ExchangeAndStackFormsOfIx)
{
    z80_test_start({0xDD, 0xEB, 0xDD, 0xE3}); // EX DE,HL (not IX); EX (SP),IX
    z80_cpu.ix = 0xABCD;
    z80_cpu.de = 0x1111;
    z80_cpu.hl = 0x2222;
    z80_cpu.sp = 0x8000;
    z80_machine.ram[0x8000] = 0x34, z80_machine.ram[0x8001] = 0x12;
    z80_machine.log_events = true;
    z80_test_step();
    EXPECT_EQ(z80_cpu.de, 0x2222u);
    EXPECT_EQ(z80_cpu.ix, 0xABCDu);
    z80_test_step();
    EXPECT_EQ(z80_cpu.ix, 0x1234u);
    EXPECT_EQ(z80_cpu.wz, 0x1234u);
    const char order[] = {'r', 'r', 'w', 'w'};
    // Four events cover both instructions: EX DE,HL touches no memory, and opcode fetches are not
    // logged.
    ASSERT_EQ(z80_machine.events.size(), 4u);
    for (int n = 0; n < 4; n++)
        EXPECT_EQ(z80_machine.events[n].kind, order[n]);
    EXPECT_EQ(z80_machine.ram[0x8000], 0xCD);
    EXPECT_EQ(z80_machine.ram[0x8001], 0xAB);
}

TEST(Z80Instructions, ReadModifyWriteFormsReadOnceThenWriteOnce)
{
    // SET 7,(HL), RES 0,(HL), INC (HL) and RRD. The first element names its type so that the
    // list's element type can be deduced; the others are bare braces.
    for (std::vector<std::uint8_t> program : {std::vector<std::uint8_t>{0xCB, 0xFE},
                                              {0xCB, 0x86}, {0x34}, {0xED, 0x67}}) {
        z80_test_start(program);
        z80_cpu.hl = 0x4000;
        z80_machine.log_events = true;
        z80_test_step();
        ASSERT_EQ(z80_machine.events.size(), 2u);
        EXPECT_EQ(z80_machine.events[0].kind, 'r');
        EXPECT_EQ(z80_machine.events[1].kind, 'w');
        EXPECT_EQ(z80_machine.events[1].address, 0x4000);
    }
}

} // namespace
