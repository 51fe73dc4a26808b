// The 24Cxx chips through the board wirings and the product database.
#include "cart_fixture.h"
#include "serial_master.h"

#include "core/cart/eeprom.h"

#include <string>

namespace {

// These tests act as the serial master of a cartridge's EEPROM, clocking SCL and SDA through the
// 68000 map, and compare what was sent with the cells in backup_ram.data. A generated image with a
// chosen product code is loaded first, which sets up the wiring and the chip parameters in
// i2c_eeprom. The helpers then turn a cell number into the address bytes of the chip's format and
// run whole reads or page writes. The first group keeps one wiring and changes the chip, the
// second goes through the wirings, and the last checks which chip a header and product code lead
// to.
bytes eeprom_image(const char *product, std::size_t size = 0x20000)
{
    return make_md_image(size, "EEPROM CART", product);
}

// The device-select and word-address bytes that open an access of cell a.
std::vector<std::uint8_t> address_bytes(const eeprom_type &t, unsigned a, int rw)
{
    // The smallest format has no device select: one byte carries the cell number and the read bit,
    // so reading cell 2 sends 0x05.
    if (t.address_bits == 7)
        return {static_cast<std::uint8_t>(a << 1 | rw)};
    // Cell bits 8 to 10 travel in bits 1 to 3 of the device select: cell 0x7FF sends 0xAE, 0xFF.
    // The read bit is not set here; random_read() adds it.
    if (t.address_bits == 8)
        return {static_cast<std::uint8_t>(0xA0 | ((a >> 8) & 7) << 1), static_cast<std::uint8_t>(a)};
    // Two address bytes follow a fixed device select, high byte first: cell 0x1FF4 sends 0xA0,
    // 0x1F, 0xF4.
    return {0xA0, static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a)};
}

// Reads count cells from cell a in one transfer. A 7-bit chip takes address and direction in a
// single byte; the others need the address sent as a write, then a second START and the device
// select with the read bit.
std::vector<std::uint8_t> random_read(i2c_master &m, const eeprom_type &t, unsigned a, int count)
{
    if (t.address_bits == 7) {
        m.send(address_bytes(t, a, 1));
    } else {
        m.send(address_bytes(t, a, 0));
        // No STOP comes before this START, so the word address just sent is the one the read
        // begins at.
        m.start();
        m.write_byte(static_cast<std::uint8_t>(address_bytes(t, a, 0)[0] | 1));
    }
    // Only the last byte is read without an acknowledge, which tells the chip to stop sending so
    // that the STOP can follow.
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back(m.read_byte(i == count - 1));
    m.stop();
    return out;
}

// Address and data go out in one transfer, because the wrap inside a page only shows when the
// bytes follow each other without a new address.
void page_write(i2c_master &m, const eeprom_type &t, unsigned a, const std::vector<std::uint8_t> &data)
{
    std::vector<std::uint8_t> all = address_bytes(t, a, 0);
    all.insert(all.end(), data.begin(), data.end());
    m.send(all);
    m.stop();
}

// A master on the low data bits of 0x200001, as the lower-bits boards wire it.
i2c_master lower_bits_master()
{
    return {[](int scl, int sda) { map_write_byte(0x200001, static_cast<std::uint32_t>(scl << 1 | sda)); },
            [] { return static_cast<int>(map_read_byte(0x200001) & 1); }};
}

// Tests of the chip itself, apart from the board it sits on.
class I2cEeprom : public Cartridge {
protected:
    // Loads one product with a known wiring and then puts another type's parameters over its chip,
    // so that lower_bits_master() can drive every type. The load has to come first, since it sets
    // those parameters too.
    void use_chip(std::size_t type)
    {
        load(eeprom_image("GM MK-1215 -00"));
        ASSERT_EQ(backup_ram.kind, 1);
        i2c_eeprom.address_bits = eeprom_types[type].address_bits;
        i2c_eeprom.size_mask = eeprom_types[type].size_mask;
        i2c_eeprom.page_mask = eeprom_types[type].page_mask;
    }
    // Counts cells that differ from the erased value 0xFF; a cell written with 0xFF is not
    // counted.
    static std::size_t changed_cells()
    {
        std::size_t n = 0;
        for (std::size_t i = 0; i < backup_ram_size; ++i)
            n += backup_ram.data[i] != 0xFF;
        return n;
    }
};

// Every chip type: a page write that runs past the page end wraps to the page start, and a
// sequential read wraps its word address at the chip's end (the device-select block bits of
// the 8-bit-address chips stay, so those wrap to the start of their last block).
class I2cChipType : public I2cEeprom, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(I2cChipType, PageWriteWrapsInItsPageAndSequentialReadWrapsAtTheChipEnd)
{
    const std::size_t type = GetParam();
    use_chip(type);
    const eeprom_type &t = eeprom_types[type];
    i2c_master m = lower_bits_master();

    // For a 128-byte chip with 4-byte pages this is 0x7F - 3 = 0x7C.
    const unsigned page = t.size_mask - t.page_mask; // the chip's last page
    // Starting one cell into the page with two bytes more than a page holds, the data passes the
    // page end and overwrites its own first two bytes.
    std::vector<std::uint8_t> data;
    for (unsigned k = 0; k < t.page_mask + 3u; ++k)
        data.push_back(static_cast<std::uint8_t>(0x10 + k));
    page_write(m, t, page + 1, data);

    // The same wrap worked out by hand: with a 4-byte page the six bytes 0x10 to 0x15 leave 0x13,
    // 0x14, 0x15, 0x12.
    std::vector<std::uint8_t> expected(t.page_mask + 1u, 0xFF);
    for (unsigned k = 0; k < data.size(); ++k)
        expected[(1 + k) & t.page_mask] = data[k];
    const std::vector<std::uint8_t> cells(backup_ram.data + page, backup_ram.data + page + t.page_mask + 1);
    EXPECT_EQ(cells, expected);
    EXPECT_EQ(changed_cells(), t.page_mask + 1u) << "nothing outside the page is written";

    // Where the read goes after the last cell: a size mask of 0x7FF with 8-bit addresses gives
    // 0x700, and the other formats give 0.
    const unsigned wrap = t.address_bits == 8 ? t.size_mask & 0x700u : 0u;
    // Planted only after the count above, which it would otherwise change.
    backup_ram.data[wrap] = 0x5A;
    EXPECT_EQ(random_read(m, t, t.size_mask, 2),
              (std::vector<std::uint8_t>{expected[t.page_mask], 0x5A}));
}

// The range follows the size of eeprom_types, so a type added to the table is tested without a
// change here.
INSTANTIATE_TEST_SUITE_P(AllTypes, I2cChipType, ::testing::Range<std::size_t>(0, eeprom_types.size()),
                         [](const ::testing::TestParamInfo<std::size_t> &info) {
                             return "Type" + std::to_string(info.param);
                         });

TEST_F(I2cEeprom, TenBytePageWriteOnTheSmallestChipWrapsFromAddressThreeToZero)
{
    use_chip(0);
    i2c_master m = lower_bits_master();
    page_write(m, eeprom_types[0], 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Bytes 1 and 2 go to cells 2 and 3, bytes 3 to 6 fill cells 0 to 3, and 7 to 10 replace them.
    // Cell 4, in the next page, stays erased.
    EXPECT_EQ(std::vector<std::uint8_t>(backup_ram.data, backup_ram.data + 5),
              (std::vector<std::uint8_t>{7, 8, 9, 10, 0xFF}));
}

TEST_F(I2cEeprom, ChipAcknowledgesInTheNinthClockAndLeavesSdaToTheMasterOtherwise)
{
    use_chip(1);
    i2c_master m = lower_bits_master();
    m.start();
    std::vector<int> seen;
    // The byte is clocked by hand so that SDA can be sampled while SCL is high in each of its
    // bits.
    for (int bit = 7; bit >= 0; --bit) {
        const int level = (0xA0 >> bit) & 1;
        // SDA changes only while SCL is low; a change with SCL high would be a START or STOP.
        m.drive(0, level);
        m.drive(1, level);
        seen.push_back(m.sense());
        m.drive(0, level);
    }
    // The master lets SDA go high for the ninth clock, so a 0 sensed there is driven by the chip.
    m.drive(0, 1);
    m.drive(1, 1);
    seen.push_back(m.sense());
    // The first eight samples are the bits of 0xA0 as the master drove them, and the ninth is the
    // acknowledge.
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0, 0}));
    m.drive(0, 1);
    m.stop();
    EXPECT_EQ(i2c_eeprom.state, i2c_standby);
}

TEST_F(I2cEeprom, ReadWithoutAcknowledgeWaitsForStopBeforeTheNextStart)
{
    use_chip(1);
    i2c_master m = lower_bits_master();
    backup_ram.data[0x10] = 0x81;
    backup_ram.data[0x11] = 0x42;
    EXPECT_EQ(random_read(m, eeprom_types[1], 0x10, 1), std::vector<std::uint8_t>{0x81});

    // A master that ends the read with no acknowledge and no STOP: a START alone is ignored.
    backup_ram.data[0] = 0x99;
    m.send({0xA0, 0x00});
    m.start();
    m.write_byte(0xA1);
    // The argument true withholds the acknowledge; the chip then leaves the transfer and listens
    // only for a STOP.
    EXPECT_EQ(m.read_byte(true), 0x99);
    EXPECT_EQ(i2c_eeprom.state, i2c_wait_stop);
    m.start();
    EXPECT_EQ(i2c_eeprom.state, i2c_wait_stop);
    m.stop();
    EXPECT_EQ(i2c_eeprom.state, i2c_standby);
    // After the STOP a complete access works again, so the ignored START left nothing behind.
    EXPECT_EQ(random_read(m, eeprom_types[1], 0x11, 1), std::vector<std::uint8_t>{0x42});
}

TEST_F(I2cEeprom, DeviceSelectBitsOfTwoByteAddressChipsStayInsideTheImage)
{
    for (std::size_t type : {std::size_t{10}, std::size_t{11}}) {
        use_chip(type);
        i2c_master m = lower_bits_master();
        const unsigned last = eeprom_types[type].size_mask;
        // 0xAE sets all three block bits of the device select. On these chips the two address
        // bytes already name the cell, and the extra bits must not carry the write past the last
        // one.
        m.send({0xAE, static_cast<std::uint8_t>(last >> 8), static_cast<std::uint8_t>(last), 0x3C});
        m.stop();
        EXPECT_EQ(backup_ram.data[last], 0x3C) << type;
        // One changed cell shows that the write did not land anywhere else as well.
        EXPECT_EQ(changed_cells(), 1u) << type;
    }
}

// Each wiring of the board table, driven through the 68000 map.
struct wiring_case {
    const char *name;
    const char *product;
    // The row of eeprom_types the product is expected to get.
    std::size_t type;
    // Puts both line levels on the bus as this board wires them; sense returns SDA as 0 or 1.
    std::function<void(int scl, int sda)> drive;
    std::function<int()> sense;
};

class I2cWiring : public I2cEeprom, public ::testing::WithParamInterface<wiring_case> {};

// The line writes set one line per access, so only the line that changes is written.
int line_scl = 1, line_sda = 1;

// Addresses and access widths differ between the rows, and often between the write and the read of
// one row, so each board's decoding is tested away from its base address as well.
const wiring_case wiring_cases[] = {
    {"UpperBitsOfOddBytes", "GM T-50176 -00", 0,
     [](int scl, int sda) { map_write_byte(0x3FFFF1, static_cast<std::uint32_t>(scl << 6 | sda << 7)); },
     [] { return static_cast<int>(map_read_byte(0x200001) >> 7); }},
    {"LowerBitsOfWords", "GM G-5538 -00", 0,
     [](int scl, int sda) { map_write_word(0x234560, static_cast<std::uint32_t>(scl << 1 | sda)); },
     [] { return static_cast<int>(map_read_word(0x200000) & 1); }},
    {"Bank20ReadsOnBitOne", "GM T-81033 -00", 1,
     [](int scl, int sda) { map_write_byte(0x200000, static_cast<std::uint32_t>(scl << 1 | sda)); },
     [] { return static_cast<int>(map_read_word(0x210000) >> 1 & 1); }},
    {"RomSwitchLineWrites", "GM T-81406 -00", 4,
     [](int scl, int sda) {
         // SDA goes out before SCL, so a clock that rises in the same call finds the new data
         // level. The assignment inside the call records the level for the next comparison.
         if (sda != line_sda)
             map_write_byte(0x200001, static_cast<std::uint32_t>(line_sda = sda));
         if (scl != line_scl)
             map_write_byte(0x200000, static_cast<std::uint32_t>(line_scl = scl));
     },
     [] { return static_cast<int>(map_read_byte(0x2F0001) & 1); }},
    {"PadSocketBoardWithEepromReads", "GM T-120146-00", 9,
     [](int scl, int sda) { map_write_word(0x300000, static_cast<std::uint32_t>(scl << 1 | sda)); },
     [] { return static_cast<int>(map_read_word(0x380000) >> 7 & 1); }},
    {"PadSocketsOverTheEeprom", "GM T-120096-00", 6,
     [](int scl, int sda) { map_write_word(0x370000, static_cast<std::uint32_t>(scl << 1 | sda)); },
     [] { return static_cast<int>(map_read_word(0x3F0000) >> 7 & 1); }},
};

TEST_P(I2cWiring, BoardReachesItsChipThroughTheMap)
{
    const wiring_case &c = GetParam();
    load(eeprom_image(c.product));
    ASSERT_EQ(backup_ram.kind, 1);
    EXPECT_EQ(backup_ram.enabled, 1);
    // Shows that the product code picked the expected chip before any transfer depends on its
    // address format.
    EXPECT_EQ(i2c_eeprom.size_mask, eeprom_types[c.type].size_mask);
    // Both lines idle high. The variables outlive a test, and a stale level would make the
    // line-by-line board leave out a write it needs.
    line_scl = line_sda = 1;
    if (cartridge.board.bank_reset) // the switch board shows the ROM until told otherwise
        map_write_word(0x200000, 0);

    i2c_master m{c.drive, c.sense};
    const eeprom_type &t = eeprom_types[c.type];
    // The mask clears the two lowest bits, so this cell and the next share even a 4-byte page: a
    // size mask of 0x7F gives cell 0x74.
    const unsigned a = t.size_mask & 0x1F4; // two cells in one page
    page_write(m, t, a, {0xDE, 0xAD});
    EXPECT_EQ(backup_ram.data[a], 0xDE);
    EXPECT_EQ(backup_ram.data[a + 1], 0xAD);
    EXPECT_EQ(random_read(m, t, a, 2), (std::vector<std::uint8_t>{0xDE, 0xAD}));
}

INSTANTIATE_TEST_SUITE_P(Boards, I2cWiring, ::testing::ValuesIn(wiring_cases),
                         [](const ::testing::TestParamInfo<wiring_case> &info) { return info.param.name; });

TEST_F(I2cEeprom, RomSwitchWordShowsTheRomOrTheChip)
{
    // A full 4 MB image, so that bank 0x20 has ROM of its own to show when the chip is switched
    // out.
    load(eeprom_image("GM T-081276 -00", 0x400000));
    EXPECT_EQ(cartridge.board.bank_reset, 1);
    EXPECT_EQ(page_of(0x20), 0x20u);
    map_write_word(0x200000, 0);
    EXPECT_EQ(main_cpu.memory_map[0x2F].read_word, i2c_read_word);
    // A null handler means direct memory: the switch covers the banks up to 0x2F and leaves 0x30
    // as ROM.
    EXPECT_EQ(main_cpu.memory_map[0x30].read_word, nullptr);
    map_write_word(0x200000, 1);
    EXPECT_EQ(page_of(0x20), 0x20u);
}

TEST_F(I2cEeprom, PadSocketBoardsReadThePadsUnderTheDataBit)
{
    load(eeprom_image("GM T-120096-00"));
    EXPECT_EQ(cartridge.board_flags & 0x04, 0x04);
    const std::uint32_t pads = joypad_socket_read(0);
    // Bit 7 carries the chip's SDA on this board, so it is masked out before the rest is compared
    // with the pads.
    EXPECT_EQ(map_read_word(0x380000) & ~0x80u, pads & ~0x80u);
    EXPECT_EQ(map_read_byte(0x380001), (pads & 0x7F) | 0x80) << "SDA idles high";

    load(eeprom_image("GM T-120106-00"));
    EXPECT_EQ(cartridge.board_flags & 0x04, 0) << "this title has no sockets";
    // Without the socket flag the same bank goes straight to the chip's read handler.
    EXPECT_EQ(main_cpu.memory_map[0x38].read_word, i2c_read_word);
}

// Which chip, if any, the product database and the header give a cartridge.
struct database_case {
    const char *name;
    const char *product;
    std::uint32_t ram_start, ram_end; // 0, 0: no declaration
    std::uint8_t ram_type_byte;
    std::uint32_t first_long; // 0: the pattern's own
    int header_checksum;      // -1: the image's own
    // The expected backup kind: 1 when the cartridge gets a serial chip, 0 when it does not, even
    // if its header declares ordinary RAM.
    int kind;
    int size_mask; // -1: no chip
    // The expected value of flag 0x04 in the board flags, which is independent of whether there is
    // a chip.
    std::uint8_t pad_sockets;
};

// Without a product row, either the type byte 0xE8 or a range whose start equals its end gives the
// 128-byte chip (size mask 0x7F); a range of three bytes with 0xF8 gives none. The rows sharing a
// first long are told apart by checksum: 0x168B gives mask 0x3FF, 0x165E gives 0x7FF, and 0x1111
// matches nothing.
const database_case database_cases[] = {
    {"TypeByteE8WithoutRow", "GM 00000001-00", 0x200001, 0x203FFF, 0xE8, 0, -1, 1, 0x7F, 0},
    {"OneByteRangeWithoutRow", "GM 00000001-00", 0x200001, 0x200001, 0xF8, 0, -1, 1, 0x7F, 0},
    {"ThreeByteRangeWithoutRow", "GM 00000001-00", 0x200001, 0x200003, 0xF8, 0, -1, 0, -1, 0},
    {"DeclaredRangeWithoutTheTypeByte", "GM 00000001-00", 0x200001, 0x203FFF, 0xF8, 0, -1, 0, -1, 0},
    {"RowWinsOverANormalRange", "GM T-50176 -00", 0x200001, 0x20FFFF, 0xF8, 0, -1, 1, 0x7F, 0},
    {"LeadingSpaceRowGivesWayToBatteryRam", "GM T-12046 -00", 0x200001, 0x203FFF, 0xF8, 0, -1, 0, -1, 0},
    {"LeadingSpaceRowWithOneByteRange", "GM T-12046 -00", 0x200001, 0x200001, 0xF8, 0, -1, 1, 0x7F, 0},
    {"ChecksumAndFirstLongRow", "GM 00000000-00", 0, 0, 0, 0x444E4C44, 0x168B, 1, 0x3FF, 0x04},
    {"SecondChecksumOfThatRow", "GM 00000000-00", 0, 0, 0, 0x444E4C44, 0x165E, 1, 0x7FF, 0x04},
    {"OtherChecksumPassesTheRowOver", "GM 00000000-00", 0, 0, 0, 0x444E4C44, 0x1111, 0, -1, 0},
    {"PadSocketRowWithoutChip", "GM T-120066-00", 0, 0, 0, 0, -1, 0, -1, 0x04},
    {"PadSocketRowWithoutChipTakesTheHeaderChip", "GM T-120066-00", 0x200001, 0x200001, 0xE8, 0, -1, 1, 0x7F, 0x04},
};

class I2cDatabase : public I2cEeprom, public ::testing::WithParamInterface<database_case> {};

TEST_P(I2cDatabase, FindsTheChip)
{
    const database_case &c = GetParam();
    bytes img = eeprom_image(c.product, 0x400000);
    // An end of 0 leaves the header without a RAM declaration.
    if (c.ram_end) {
        declare_backup_ram(img, c.ram_start, c.ram_end);
        // Written after the declaration, so that the row's type byte is the one the loader sees.
        img[0x1B2] = c.ram_type_byte;
    }
    // Replaces the first four bytes of the image, highest byte first as in the file, because some
    // rows are matched on them.
    if (c.first_long)
        for (int i = 0; i < 4; ++i)
            img[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.first_long >> (24 - 8 * i));
    load(img, c.header_checksum);
    EXPECT_EQ(backup_ram.kind, c.kind);
    if (c.size_mask >= 0) {
        EXPECT_EQ(backup_ram.enabled, 1);
        // Compared only when a chip is expected; with -1 the parameters have no meaning for the
        // case.
        EXPECT_EQ(i2c_eeprom.size_mask, c.size_mask);
    }
    EXPECT_EQ(cartridge.board_flags & 0x04, c.pad_sockets);
    // Boards with pad sockets mix the pads into their reads through another handler, so they are
    // left out here.
    if (c.kind == 1 && c.pad_sockets == 0) { // the chip's reads, not battery RAM or ROM
        EXPECT_EQ(main_cpu.memory_map[0x20].read_byte, i2c_read_byte);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, I2cDatabase, ::testing::ValuesIn(database_cases),
                         [](const ::testing::TestParamInfo<database_case> &info) { return info.param.name; });

} // namespace
