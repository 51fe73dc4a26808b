// The 25xxx chip behind the SPI board's time-area register and the 93C46 on microwire.
#include "cart_fixture.h"
#include "serial_master.h"

#include "core/cart/eeprom.h"

namespace {

// Drives two serial EEPROMs one clock at a time and checks what reaches backup_ram.data. Each
// fixture loads a cartridge image and wires a clocked_master to its chip's register bits, so the
// tests can speak in whole commands. command() begins by dropping the chip select, which ends
// whatever came before, so the data bits of a command must follow it with no other command()
// between. The write helpers send no write enable; each test does that itself.
class SpiEeprom : public Cartridge {
protected:
    void SetUp() override
    {
        Cartridge::SetUp();
        load(make_md_image(0x400000, "X", "GM T-5740 -00"));
        ASSERT_EQ(backup_ram.kind, 2);
    }
    // Bit 2 of the register enables the lines; bit 3 deselects the chip.
    static void lines(std::uint32_t v) { cart_t5740_bank_write(0xA13009, v); }
    // Bit 2 stays set and bit 3 clear, so each clock reaches an enabled, selected chip; a high
    // clock with a 1 writes 4 | 2 | 1 = 7.
    clocked_master m{[](int clk, int si) { lines(static_cast<std::uint32_t>(4 | clk << 1 | si)); },
                     [] { return static_cast<int>(cartridge.board.time_read(0xA13001) & 1); }};
    void command(std::initializer_list<std::pair<std::uint32_t, int>> fields)
    {
        lines(4 | 8);
        lines(4);
        for (const auto &[value, bits] : fields)
            m.bits(value, bits);
    }
    void write_enable() { command({{6, 8}}); }
    void write_status(std::uint8_t s) { command({{1, 8}, {s, 8}}); }
    void write(std::uint16_t address, std::initializer_list<std::uint8_t> data)
    {
        command({{2, 8}, {address, 16}});
        for (std::uint8_t d : data)
            m.bits(d, 8);
    }
    std::uint32_t read(std::uint16_t address, int bytes)
    {
        command({{3, 8}, {address, 16}});
        return m.read(8 * bytes);
    }
};

TEST_F(SpiEeprom, WriteNeedsTheEnableLatchAndStaysInItsPage)
{
    write(0x0010, {0x11});
    EXPECT_EQ(backup_ram.data[0x0010], 0xFF) << "write enable latch clear";
    write_enable();
    // The page is 0x0100 to 0x017F, so the third byte goes back to 0x0100 and not on to 0x0180.
    write(0x017E, {0xA1, 0xA2, 0xA3});
    EXPECT_EQ(backup_ram.data[0x017E], 0xA1);
    EXPECT_EQ(backup_ram.data[0x017F], 0xA2);
    EXPECT_EQ(backup_ram.data[0x0100], 0xA3) << "wraps to the start of the 128-byte page";
    EXPECT_EQ(backup_ram.data[0x0180], 0xFF);
    EXPECT_EQ(read(0x017E, 3), 0xA1A2FFu) << "reads run on past the page";

    command({{4, 8}});
    write(0x0020, {0x22});
    EXPECT_EQ(backup_ram.data[0x0020], 0xFF) << "disabled again";
}

TEST_F(SpiEeprom, StatusReadRepeatsAndStatusWriteKeepsTheEnableLatch)
{
    write_enable();
    command({{5, 8}});
    // Sixteen clocks give the status byte twice; 0x02 is the write enable latch.
    EXPECT_EQ(m.read(16), 0x0202u);
    // Of 0xFF only bits 2 and 3 are kept; with the latch in bit 1 that reads 0x0C | 0x02 = 0x0E,
    // whose last bit is 0.
    write_status(0xFF);
    command({{5, 8}});
    EXPECT_EQ(m.read(8), 0x0Eu);
    EXPECT_EQ(spi_eeprom_read(), 0u) << "SO holds the last bit out";
    lines(4 | 8);
    EXPECT_EQ(spi_eeprom_read(), 1u) << "deselect releases SO";
}

TEST_F(SpiEeprom, LinesWithoutTheEnableBitAreIgnored)
{
    write_enable();
    command({{2, 8}, {0x0040, 16}});
    // These writes lack bit 2 but otherwise clock in a full 0x5A, which would land at 0x0040 if it
    // counted.
    for (int bit = 7; bit >= 0; --bit) {
        lines(static_cast<std::uint32_t>(((0x5A >> bit) & 1)));
        lines(static_cast<std::uint32_t>(2 | ((0x5A >> bit) & 1)));
    }
    EXPECT_EQ(backup_ram.data[0x0040], 0xFF);
    EXPECT_EQ(spi_eeprom.state, 3);
}

struct protection_case {
    std::uint8_t bits;
    std::uint16_t address;
    bool stored;
};

class SpiProtection : public SpiEeprom, public ::testing::WithParamInterface<protection_case> {};

TEST_P(SpiProtection, BlockProtectionGuardsTheTopOfTheChip)
{
    const protection_case &c = GetParam();
    write_enable();
    write_status(static_cast<std::uint8_t>(c.bits << 2));
    // No second write_enable() is needed, as the status write leaves the latch set.
    write(c.address, {0x42});
    EXPECT_EQ(backup_ram.data[c.address], c.stored ? 0x42 : 0xFF);
}

// The addresses sit on either side of each boundary: 1 guards from 0xC000, 2 from 0x8000, and 3
// reaches down to address 0.
INSTANTIATE_TEST_SUITE_P(Blocks, SpiProtection,
                         ::testing::Values(protection_case{0, 0xFFFF, true},
                                           protection_case{1, 0xBFFF, true},
                                           protection_case{1, 0xC000, false},
                                           protection_case{2, 0x7FFF, true},
                                           protection_case{2, 0x8000, false},
                                           protection_case{3, 0x0000, false}),
                         [](const ::testing::TestParamInfo<protection_case> &info) {
                             char name[32];
                             std::snprintf(name, sizeof name, "Bits%uAt%04X", info.param.bits,
                                           info.param.address);
                             return std::string(name);
                         });

class MicrowireEeprom : public Cartridge {
protected:
    void SetUp() override
    {
        Cartridge::SetUp();
        load(make_md_image(0x20000));
        microwire_eeprom_setup();
        ASSERT_EQ(backup_ram.kind, 3);
    }
    clocked_master m{[](int clk, int di) { microwire_eeprom_write(static_cast<std::uint32_t>(4 | clk << 1 | di)); },
                     [] { return static_cast<int>(microwire_eeprom_read() & 1); }};
    // Start bit, two command bits and six address (or sub-command) bits.
    void command(unsigned op, unsigned address, int data = -1)
    {
        microwire_eeprom_write(0);
        // Nine bits go out: for op 1 and address 5, 0x100 | 0x40 | 5 = 0x145, or 1 01 000101.
        m.bits(0x100 | op << 6 | address, 9);
        if (data >= 0)
            m.bits(static_cast<std::uint32_t>(data), 16);
    }
    // With op 0 the top two address bits choose the sub-command: 11 enables, 00 disables, 01
    // writes all and 10 erases all.
    void enable() { command(0, 0x30); }
    void disable() { command(0, 0x00); }
    static std::uint16_t cell(unsigned n)
    {
        return static_cast<std::uint16_t>(backup_ram.data[2 * n] | backup_ram.data[2 * n + 1] << 8);
    }
};

TEST_F(MicrowireEeprom, ReadGivesADummyZeroThenTheWordMsbFirst)
{
    enable();
    command(1, 5, 0xBEEF);
    EXPECT_EQ(backup_ram.data[10], 0xEF) << "cells are little-endian words";
    EXPECT_EQ(backup_ram.data[11], 0xBE);
    command(2, 5);
    // Checked before another clock, as the dummy bit is out after the address and read(16) then
    // starts at the word's top bit.
    EXPECT_EQ(microwire_eeprom_read(), 4u | 2u | 0u) << "CS, CLK and the dummy 0 bit";
    EXPECT_EQ(m.read(16), 0xBEEFu);
}

TEST_F(MicrowireEeprom, SequentialReadWrapsFromTheLastCellToTheFirst)
{
    enable();
    command(1, 63, 0x6363);
    command(1, 0, 0x0A0A);
    command(2, 62);
    EXPECT_EQ(m.read(16), 0xFFFFu);
    // One 32-bit read spans cells 63 and 0 with no new command and no dummy bit between the words.
    EXPECT_EQ(m.read(32), 0x63630A0Au);
    EXPECT_EQ(cell(64), 0xFFFF) << "nothing past the 64 cells is touched";
}

TEST_F(MicrowireEeprom, ErasesAndWritesNeedTheEnable)
{
    enable();
    command(1, 7, 0x1234);
    disable();
    command(1, 7, 0x5678);
    command(3, 7);
    EXPECT_EQ(cell(7), 0x1234) << "write and erase ignored while disabled";

    enable();
    command(3, 7);
    EXPECT_EQ(cell(7), 0xFFFF);
    command(0, 0x10, 0xA55A); // write all
    EXPECT_EQ(cell(0), 0xA55A);
    EXPECT_EQ(cell(63), 0xA55A);
    EXPECT_EQ(cell(64), 0xFFFF);
    command(0, 0x20); // erase all
    EXPECT_EQ(cell(0), 0xFFFF);
    EXPECT_EQ(cell(63), 0xFFFF);
}

TEST_F(MicrowireEeprom, DroppingChipSelectAbandonsACommand)
{
    enable();
    command(1, 9);
    m.bits(0x12, 8);
    microwire_eeprom_write(0);
    // m raises the select again, so 0x34 = 00110100 is taken as a new command: two idle zeros, a
    // start bit, op 10 and three address bits, too few to act. Joined to 0x12 it would have made
    // 0x1234.
    m.bits(0x34, 8);
    EXPECT_EQ(cell(9), 0xFFFF);
    microwire_eeprom_write(0);
    EXPECT_EQ(microwire_eeprom_read(), 3u) << "DO idles high with CS low";
}

} // namespace
