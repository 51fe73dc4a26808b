// Control and data ports: commands, register writes, round trips and the cache side effects.
#include "vdp_fixture.h"

namespace {

using Vdp = VdpTest;

// The top bits of 0x8F02 are binary 10, so it is a register write, yet the word is decoded like a
// first command word as well: its low 14 bits give address 0x0F02 and its top two bits give code
// 2.
TEST_F(Vdp, RegisterWriteAlsoLoadsTheAddressAndLeavesNoCommandPending)
{
    mode5();
    control(0x8F02);
    EXPECT_EQ(vdp_registers[15], 2);
    EXPECT_EQ(vdp_pending, 0);
    EXPECT_EQ(vdp_address, 0x0F02);
    EXPECT_EQ(vdp_code & 3, 2);
}

TEST_F(Vdp, DataPortRoundTripsThroughVramCramAndVsram)
{
    mode5();
    vdp_status |= 8; // in blanking: no FIFO timing
    const struct Case {
        const char *what;
        unsigned write_code, read_code;
        std::uint16_t address, data, expect;
    } cases[] = {
        {"VRAM", vram_write, vram_read, 0x8A40, 0x1234, 0x1234},
        {"VRAM top", vram_write, vram_read, 0xFFFE, 0xBEEF, 0xBEEF},
        {"CRAM keeps 3 bits per component", cram_write, cram_read, 0x0042, 0x0ECA, 0x0ECA},
        {"CRAM drops the low bits", cram_write, cram_read, 0x0002, 0x0FFF, 0x0EEE},
        {"VSRAM keeps 11 bits", vsram_write, vsram_read, 0x004E, 0xFFFF, 0x07FF},
    };
    for (const Case &c : cases) {
        // Both codes use the same address, so the read pointer has to be set again after the
        // writes have moved it on by the auto-increment of 2.
        command(c.write_code, c.address);
        write(c.data);
        write(static_cast<std::uint16_t>(c.data ^ 0x5555)); // the next one, not read back
        // CRAM and VSRAM are narrower than a word but the comparison covers all 16 bits, so the
        // FIFO entries are zeroed to keep the words just written out of the unused ones.
        vdp_fifo[0] = vdp_fifo[1] = vdp_fifo[2] = vdp_fifo[3] = 0;
        command(c.read_code, c.address);
        EXPECT_EQ(read(), c.expect) << c.what;
    }
    // The 9-bit colour store itself.
    command(cram_write, 0x0004);
    write(0x0E02);
    // 0x0E02 has blue 7, green 0 and red 1. Packed three bits each with blue on top, that is 7 <<
    // 6 | 0 << 3 | 1 = 0x1C1.
    EXPECT_EQ(vdp_cram[2], 0x1C1);
}

TEST_F(Vdp, OddVramAddressSwapsTheBytesAndFlagsThePatternRowDirty)
{
    mode5();
    vdp_status |= 8;
    // Setting up may have listed patterns already, so the list and the row bits are emptied
    // together; otherwise the counts below would not start from zero.
    vdp_dirty_count = 0;
    std::memset(vdp_dirty_rows, 0, sizeof vdp_dirty_rows);
    command(vram_write, 0x0125); // pattern 9, row 1
    write(0x1234);
    EXPECT_EQ(vram_word(0x124), 0x3412);
    ASSERT_EQ(vdp_dirty_count, 1);
    EXPECT_EQ(vdp_dirty_list[0], 9);
    // A pattern takes 32 bytes and a row 4, so 0x0125 lies 5 bytes into pattern 9 (0x120), in row
    // 1, which is bit 0x02. Row 7 later adds 0x80, giving 0x82.
    EXPECT_EQ(vdp_dirty_rows[9], 0x02);
    command(vram_write, 0x0124);
    write(0x3412); // unchanged: no new work for the pattern cache
    EXPECT_EQ(vdp_dirty_count, 1);
    command(vram_write, 0x013C); // same pattern, row 7
    write(0x1111);
    EXPECT_EQ(vdp_dirty_count, 1) << "each pattern is listed once";
    EXPECT_EQ(vdp_dirty_rows[9], 0x82);
}

TEST_F(Vdp, SpriteTableWriteReachesTheCacheEvenWhenVramAlreadyHoldsIt)
{
    mode5();
    vdp_status |= 8;
    control(0x8578); // sprite table at 0xF000
    ASSERT_EQ(vdp_sprite_table_base, 0xF000);
    std::memcpy(vdp_vram + 0xF008, "\x34\x12", 2); // VRAM holds 0x1234 already
    // The cache is still zero here while VRAM already matches, so a write path that skipped
    // everything for an unchanged word would leave the cache stale.
    command(vram_write, 0xF008);
    write(0x1234);
    std::uint16_t cached;
    std::memcpy(&cached, vdp_sprite_cache + 8, 2);
    EXPECT_EQ(cached, 0x1234);
    command(vram_write, 0xEFFE); // just below the table
    write(0x7777);
    // 0xEFFE & 1023 is 0x3FE, the cache slot this write would land in if its address were only
    // masked and not first compared with the table's range.
    std::memcpy(&cached, vdp_sprite_cache + (0xEFFE & 1023), 2);
    EXPECT_EQ(cached, 0);
}

TEST_F(Vdp, SpriteTableBaseAndMasksFollowTheWidth)
{
    mode5(false);
    control(0x857F);
    // 0x7F << 9 is 0xFE00. In H40 the table is 1,024 bytes and its base loses bit 9, so the same
    // register value gives 0xFC00 without being written again.
    EXPECT_EQ(vdp_sprite_table_base, 0xFE00) << "H32 keeps bit 9";
    control(0x8C81);
    EXPECT_EQ(vdp_sprite_table_base, 0xFC00) << "H40 clears it";
    EXPECT_EQ(vdp_sprite_index_mask, 1023);
    control(0x8DFF);
    // 0xFF << 10 would be 0x3FC00; only the low 16 bits are kept.
    EXPECT_EQ(vdp_hscroll_base, 0xFC00) << "VRAM bases stay 16-bit";
}

TEST_F(Vdp, Z80CramByteAtAnOddAddressChangesOnlyBlue)
{
    mode5();
    vdp_status |= 8;
    command(cram_write, 0x0006);
    write(0x0ECA);
    // Blue 7, green 6 and red 5 pack to 0x1C0 | 0x30 | 5 = 0x1F5.
    ASSERT_EQ(vdp_cram[3], 0x1F5);
    // The address is set directly because the word write has already moved it past entry 3.
    vdp_address = 0x0007;
    vdp_z80_data_write(0x02); // blue 1
    // Green and red stay at 0x35 and blue becomes 1 << 6, giving 0x75. The even byte then replaces
    // just those two: 0x40 | 1 << 3 | 2 = 0x4A.
    EXPECT_EQ(vdp_cram[3], 0x075);
    vdp_address = 0x0006;
    vdp_z80_data_write(0x24); // green 1, red 2
    EXPECT_EQ(vdp_cram[3], 0x04A);
}

TEST_F(Vdp, Z80ByteAccessReachesVramAndVsram)
{
    mode5();
    vdp_status |= 8;
    command(vram_write, 0x4001);
    vdp_z80_data_write(0xA5);
    EXPECT_EQ(vdp_vram[0x4001], 0xA5);
    command(vsram_write, 0x0003);
    vdp_z80_data_write(0x5A);
    // Address 3 is the second byte of word 1, the upper half as the words are held here.
    EXPECT_EQ(vdp_vsram[1], 0x5A00);
    command(vsram_read, 0x0003);
    EXPECT_EQ(vdp_z80_data_read(), 0x5A);
}

TEST_F(Vdp, VsramReadAboveTheFortyWordsReturnsTheFirstWord)
{
    mode5();
    vdp_status |= 8;
    vdp_vsram[0] = 0x0123;
    vdp_vsram[0x28] = 0x0456;
    // Byte address 0x50 is word 40, the first one past the table. The marker in vdp_vsram[0x28]
    // shows whether the read went there instead.
    command(vsram_read, 0x0050);
    EXPECT_EQ(read() & 0x7FF, 0x0123);
}

TEST_F(Vdp, UndefinedCodeWritesNothingAndCostsTwoClocks)
{
    mode5();
    vdp_status |= 8;
    command(0x07, 0x0000);
    main_cpu.cycles = 1000;
    write(0xFFFF);
    EXPECT_EQ(main_cpu.cycles, 1002u);
    EXPECT_EQ(vram_word(0), 0);
    command(0x0E, 0x0000);
    EXPECT_EQ(read(), 0) << "undefined read codes give 0";
}

TEST_F(Vdp, ModeFourIgnoresRegistersAboveTenAndTheSingleWordCommand)
{
    // After reset the VDP is in mode 4.
    control(0x8B07);
    EXPECT_EQ(vdp_registers[11], 0) << "not even stored";
    control(0x4123);
    EXPECT_EQ(vdp_pending, 0) << "a single word is a whole command";
    EXPECT_EQ(vdp_address, 0x0123);
    // Bit 2 of register 1 selects mode 5, and the data port handler is swapped along with it.
    control(0x8104);
    control(0x8B07);
    EXPECT_EQ(vdp_registers[11], 7) << "mode 5 takes them";
    EXPECT_EQ(vdp_m68k_data_write, vdp_m68k_write_data_mode5);
}

} // namespace

namespace {

TEST_F(Vdp, GameGearColourChangesOnlyWhenItsOddByteCompletesTheWord)
{
    system_type = system_gg;
    // The handlers depend on system_type, so init and reset are repeated after it changes.
    vdp_init();
    vdp_reset();
    vdp_z80_write_control_mode4(0x04);
    vdp_z80_write_control_mode4(0xC0); // CRAM, address 4
    vdp_z80_data_write(0x34);
    EXPECT_EQ(vdp_cram[2], 0) << "the even byte waits in the latch";
    vdp_z80_data_write(0x0C);
    // The two bytes are joined low byte first, 0x34 then 0x0C, and entry 2 takes them as one word.
    EXPECT_EQ(vdp_cram[2], 0x0C34);
    EXPECT_EQ(vdp_address, 6);
    system_type = system_md;
    vdp_init();
}

} // namespace
