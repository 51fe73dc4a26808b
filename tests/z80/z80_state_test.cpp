// Set-up, reset and the 76-byte register block of the save state.
#include "z80_test_util.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Checks how z80_init, z80_reset and the register block functions change the global z80_cpu. Most
// tests install the machine, fill the record with known non-zero values, make one call and compare
// what was cleared, kept or converted. The block is 76 bytes: 32-bit registers, single-byte
// control fields, the cycle count, a spare word and a callback slot. The callback belongs to the
// running program, so saving writes its slot as 0 and loading keeps the installed one. This
// function only supplies an address that can be recognised after z80_init.
std::uint32_t other_callback(int)
{
    return 0;
}

// Sets all fields the tests compare except the callback, which callers get from
// z80_machine_install. The two bytes of each 16-bit value differ, so swapped byte order shows up,
// and irq_line is 6 to show that it is stored as given, not reduced to 0 or 1.
void fill_registers()
{
    z80_cpu.pc = 0x1234;
    z80_cpu.sp = 0xFFF0;
    z80_cpu.af = 0xA1F2;
    z80_cpu.bc = 0xB1C2;
    z80_cpu.de = 0xD1E2;
    z80_cpu.hl = 0x4152;
    z80_cpu.ix = 0x1A2B;
    z80_cpu.iy = 0x3C4D;
    z80_cpu.wz = 0x5E6F;
    z80_cpu.af_alt = 0x0102;
    z80_cpu.bc_alt = 0x0304;
    z80_cpu.de_alt = 0x0506;
    z80_cpu.hl_alt = 0x0708;
    z80_cpu.r = 0x7F;
    z80_cpu.r7 = 0x80;
    z80_cpu.iff1 = 1;
    z80_cpu.iff2 = 1;
    z80_cpu.halted = 1;
    z80_cpu.interrupt_mode = 2;
    z80_cpu.i = 0x38;
    z80_cpu.nmi_line = 1;
    z80_cpu.irq_line = 6;
    z80_cpu.ei_delay = 1;
    z80_cpu.cycles = 0x00ABCDEF;
}

TEST(Z80State, InitClearsTheRecordWithF40AndKeepsTheCallback)
{
    z80_machine_install();
    fill_registers();
    z80_init(other_callback);
    EXPECT_EQ(z80_cpu.af, 0x0040u);
    // OR-ing the fields gives 0 only if each of them is 0.
    EXPECT_EQ(z80_cpu.pc | z80_cpu.sp | z80_cpu.bc | z80_cpu.hl | z80_cpu.ix | z80_cpu.hl_alt, 0u);
    EXPECT_EQ(z80_cpu.cycles, 0u);
    EXPECT_EQ(z80_cpu.irq_line | z80_cpu.nmi_line | z80_cpu.halted | z80_cpu.iff1, 0);
    EXPECT_EQ(z80_cpu.irq_callback, &other_callback);
}

TEST(Z80State, ResetClearsControlStateAndKeepsTheRegisters)
{
    z80_machine_install();
    fill_registers();
    z80_reset();
    EXPECT_EQ(z80_cpu.pc | z80_cpu.wz, 0u);
    EXPECT_EQ(z80_cpu.r | z80_cpu.r7 | z80_cpu.iff1 | z80_cpu.iff2 | z80_cpu.halted |
                  z80_cpu.interrupt_mode | z80_cpu.i | z80_cpu.ei_delay,
              0);
    EXPECT_EQ(z80_cpu.sp, 0xFFF0u);
    EXPECT_EQ(z80_cpu.af, 0xA1F2u);
    EXPECT_EQ(z80_cpu.hl_alt, 0x0708u);
    // Line levels and the clock survive a reset: they belong to the devices driving the processor
    // and to the shared time, unlike the interrupt enables cleared above.
    EXPECT_EQ(z80_cpu.irq_line, 6);
    EXPECT_EQ(z80_cpu.nmi_line, 1);
    EXPECT_EQ(z80_cpu.cycles, 0x00ABCDEFu);
}

TEST(Z80State, RegisterBlockIsLittleEndianFieldByFieldWithZeroSpareAndCallbackSlots)
{
    z80_machine_install();
    fill_registers();
    std::array<std::uint8_t, z80_register_block_size> block;
    // No expected byte is 0xEE, so a listed byte that the save leaves unwritten fails the
    // comparison.
    block.fill(0xEE);
    EXPECT_EQ(z80_get_registers(block.data()), block.data());
    struct byte_at {
        std::size_t offset;
        std::uint8_t value;
    };
    // Registers take four bytes each from offset 0, so pc 0x1234 is 34 12 00 00 and af starts at
    // 8. Single bytes start at 52 with r, and cycles is at 64.
    const byte_at expected[] = {
        {0, 0x34},  {1, 0x12},  {2, 0},     {3, 0},     {8, 0xF2},  {9, 0xA1},  {12, 0xC2},
        {13, 0xB1}, {20, 0x52}, {21, 0x41}, {24, 0x2B}, {25, 0x1A}, {32, 0x6F}, {36, 0x02},
        {48, 0x08}, {52, 0x7F}, {53, 0x80}, {54, 1},    {55, 1},    {56, 1},    {57, 2},
        {58, 0x38}, {59, 1},    {60, 0},    {61, 6},    {62, 1},    {63, 0},    {64, 0xEF},
        {65, 0xCD}, {66, 0xAB}, {67, 0},    {68, 0},    {71, 0},    {72, 0},    {73, 0},
        {74, 0},    {75, 0},
    };
    for (const auto &e : expected)
        EXPECT_EQ(block[e.offset], e.value) << "byte " << e.offset;
    EXPECT_EQ(z80_get_registers(nullptr), nullptr);
}

TEST(Z80State, BlockRoundTripRestoresEveryByteAndKeepsTheInstalledCallback)
{
    z80_machine_install();
    fill_registers();
    std::array<std::uint8_t, z80_register_block_size> saved, again;
    z80_get_registers(saved.data());
    z80_irq_callback installed = z80_cpu.irq_callback;

    // Wipes the record first, so the values compared below can only come from the block.
    z80_init(installed);
    saved[68] = 0x44, saved[69] = 0x33, saved[70] = 0x22, saved[71] = 0x11; // spare word
    saved[72] = 0x78, saved[73] = 0x56, saved[74] = 0x34, saved[75] = 0x12; // a foreign pointer
    z80_set_registers(saved.data());
    EXPECT_EQ(z80_cpu.irq_callback, installed);
    z80_get_registers(again.data());
    for (std::size_t i = 68; i < 76; ++i)
        saved[i] = 0; // both slots are written as 0
    EXPECT_EQ(saved, again);
    z80_set_registers(nullptr); // nothing happens
    EXPECT_EQ(z80_cpu.pc, 0x1234u);
}

TEST(Z80State, LoadedBlockIsMaskedToWhatTheProcessorCanHold)
{
    z80_machine_install();
    std::array<std::uint8_t, z80_register_block_size> block;
    block.fill(0xFF);
    // Overrides the 0xFF at the interrupt mode's offset with another value outside 0 to 2, which
    // must load as 0.
    block[57] = 7; // no such interrupt mode
    z80_set_registers(block.data());
    for (std::uint32_t reg : {z80_cpu.pc, z80_cpu.sp, z80_cpu.af, z80_cpu.bc, z80_cpu.de,
                              z80_cpu.hl, z80_cpu.ix, z80_cpu.iy, z80_cpu.wz, z80_cpu.af_alt,
                              z80_cpu.bc_alt, z80_cpu.de_alt, z80_cpu.hl_alt})
        EXPECT_EQ(reg, 0xFFFFu);
    EXPECT_EQ(z80_cpu.iff1, 1);
    EXPECT_EQ(z80_cpu.iff2, 1);
    EXPECT_EQ(z80_cpu.halted, 1);
    EXPECT_EQ(z80_cpu.ei_delay, 1);
    EXPECT_EQ(z80_cpu.interrupt_mode, 0); // any other value acted as mode 0
    EXPECT_EQ(z80_cpu.r7, 0x80);
    EXPECT_EQ(z80_cpu.cycles, 0xFFFFFFFFu);
    // The masked pc indexes the read map safely.
    z80_cpu.cycles = 0;
    // A halted processor would keep pc in place, and a full cycle count would already be past the
    // target. With both cleared, one instruction at 0xFFFF runs and pc wraps to 0.
    z80_cpu.halted = 0;
    z80_run(1);
    EXPECT_EQ(z80_cpu.pc, 0x0000u);
}

} // namespace
