// Board table rows and the mapper handlers: bank switching and registers, called directly
// as the 0xA130xx bus handlers and the board banks will call them.
#include "cart_fixture.h"

namespace {

enum class board_kind { mirror, rotate, rotate_reset, bank1m, transform, protect, sram2000 };

// A board is found by two checksums, the one stored in the header and the one computed over the
// image. Both are needed, as many rows share the stored value 0x0000. The banks first to last are
// inclusive.
struct row_case {
    std::uint16_t header_checksum, computed_checksum;
    unsigned first, last;
    board_kind kind;
};

// For the rotate and protect kinds the bank range is not checked, because regs_write_of gives no
// handler for them; their rows carry 0x00 for both bounds.
const row_case board_rows[] = {
    {0x0000, 0x06AB, 0x40, 0x40, board_kind::mirror},
    {0xFFFF, 0xF863, 0x40, 0x40, board_kind::mirror},
    {0xFFFF, 0x44FB, 0x40, 0x40, board_kind::mirror},
    {0x0000, 0xC0CD, 0x40, 0x40, board_kind::mirror},
    {0x0000, 0x2326, 0x00, 0x00, board_kind::rotate_reset},
    {0x24F4, 0xFC84, 0x00, 0x00, board_kind::rotate},
    {0x104F, 0x32E9, 0x00, 0x00, board_kind::rotate},
    {0x9490, 0x8180, 0x40, 0x6F, board_kind::bank1m},
    {0x4EB9, 0x5D8B, 0x60, 0x7F, board_kind::transform},
    {0x00FF, 0x5D34, 0x60, 0x7F, board_kind::transform},
    {0x0404, 0x1B40, 0x60, 0x7F, board_kind::transform},
    {0x47F9, 0x17E5, 0x60, 0x7F, board_kind::transform},
    {0x0000, 0x507C, 0x60, 0x7F, board_kind::transform},
    {0x0000, 0x7D6E, 0x60, 0x7F, board_kind::transform},
    {0x0000, 0x6FF8, 0x60, 0x7F, board_kind::transform},
    {0x0000, 0x843C, 0x70, 0x7F, board_kind::transform},
    {0x0000, 0xF9D1, 0x00, 0x00, board_kind::protect},
    {0xFFFF, 0x3632, 0x20, 0x20, board_kind::sram2000},
};

// Gives the handler that a board puts on its register banks. Null stands for the kinds that work
// through the 0xA130xx area, which the test checks through time_read and time_write.
cart_write_handler regs_write_of(board_kind k)
{
    switch (k) {
    case board_kind::mirror: return cart_mirror_bank_write;
    case board_kind::bank1m: return cart_bank1m_write;
    case board_kind::transform: return cart_bank_transform_write;
    case board_kind::sram2000: return cart_sram2000_write;
    default: return nullptr;
    }
}

} // namespace

TEST_F(Cartridge, EveryBoardRowInstallsItsHandlersOnItsBanks)
{
    for (const row_case &r : board_rows) {
        // GoogleTest runs SetUp once for a test, so it is called again for each row. Otherwise
        // handlers of the previous board could still be in place and satisfy the checks.
        SetUp();
        load(make_md_image(0x400000), r.header_checksum, r.computed_checksum);
        SCOPED_TRACE(testing::Message() << std::hex << r.header_checksum << "/" << r.computed_checksum);
        const cartridge_board &board = cartridge.board;
        cart_write_handler w = regs_write_of(r.kind);
        for (unsigned b = 0; b < 0x80; ++b) {
            // Comparing with on_row tests both directions: the handler must be present on the
            // banks of the row and absent from the other banks up to 0x7F. The Z80 window has to
            // follow the same range.
            bool on_row = b >= r.first && b <= r.last;
            if (w) {
                EXPECT_EQ(main_cpu.memory_map[b].write_byte == w, on_row) << b;
                EXPECT_EQ(main_cpu.memory_map[b].write_word == w, on_row) << b;
                EXPECT_EQ(z80_window_map[b].write != z80_window_ignore_write, on_row) << b;
            }
        }
        bool rotates = r.kind == board_kind::rotate || r.kind == board_kind::rotate_reset;
        EXPECT_EQ(board.time_read == cart_bank_rotate_read, rotates);
        EXPECT_EQ(board.time_write, r.kind == board_kind::protect ? cart_ram_protect_write
                                                                  : cart_time_write);
        // The three kinds named here switch banks and need the layout restored at reset. The plain
        // rotate rows must leave the flag clear, which is what separates them from rotate_reset.
        EXPECT_EQ(board.bank_reset != 0, r.kind == board_kind::rotate_reset ||
                                              r.kind == board_kind::bank1m ||
                                              r.kind == board_kind::transform);
        EXPECT_EQ(board.mirror_last_8k != 0, r.kind == board_kind::mirror);
        if (r.kind == board_kind::sram2000) {
            EXPECT_EQ(main_cpu.memory_map[0x20].read_byte, cart_sram2000_read);
            EXPECT_NE(z80_window_map[0x20].read, nullptr);
        }
        expect_console_banks_untouched();
    }
}

TEST_F(Cartridge, MirrorBoardRepeatsTheLastEightKilobytesAndSwitchesGroups)
{
    bytes img = make_md_image(0x400000);
    // 0x7E000 is the last 8 KB of the first 512 KB. It gets its own pattern so that its copies can
    // be told from the normal page contents.
    for (std::size_t i = 0; i < 0x2000; ++i)
        img[0x7E000 + i] = static_cast<std::uint8_t>(i ^ 0x5A);
    load(img, 0x0000, 0x06AB);
    // Before a register is written, the same 8 KB repeats across the cartridge area: offset 0x123
    // reads 0x23 ^ 0x5A = 0x79 at each of these places.
    for (std::uint32_t a : {0x000000u, 0x002000u, 0x00E000u, 0x3F2000u})
        EXPECT_EQ(map_read_byte(a + 0x123), static_cast<std::uint8_t>(0x123 ^ 0x5A)) << a;

    map_write_byte(0x402000, 4);  // regs[2] = 8 banks per group
    map_write_byte(0x404000, 1);  // regs[0] = 1
    window_write(0x400000, 2);    // through the Z80 window as well
    EXPECT_EQ(cartridge.board.regs[2], 8);
    EXPECT_EQ(cartridge.board.regs[0], 1);
    EXPECT_EQ(cartridge.board.regs[1], 2);
    for (unsigned b = 0; b < 0x40; ++b)
        ASSERT_EQ(page_of(b), b % 8 + ((2 << 3) | 2)) << b;
    map_write_byte(0x401000, 7); // not a register
    // Bank 1 still shows 18 + 1 = 19, so the write to 0x401000 left the registers alone.
    EXPECT_EQ(page_of(1), 19u);

    // The largest register values still land inside the storage.
    map_write_byte(0x402000, 0x7F);
    map_write_byte(0x404000, 7);
    map_write_byte(0x400000, 6);
    for (unsigned b = 0; b < 0x40; ++b)
        ASSERT_LE(cart_bank_offset(b) + 0x10000, cart_storage_size);
}

TEST_F(Cartridge, RotateBoardTurnsTheBanksOnTimeAreaReads)
{
    load(make_md_image(0x400000), 0x0000, 0x2326);
    // The read itself turns the banks, and the value it returns is 0xFFFF. A read here is
    // therefore not free of side effects.
    EXPECT_EQ(cartridge.board.time_read(0xA13002), 0xFFFFu);
    // The address is halved first: 0xA13002 >> 1 is 0x509801, whose low six bits are 1. Bank 0
    // shows page 1, and bank 0x3F wraps round to page 0.
    std::uint32_t shift = 0xA13002 >> 1;
    for (unsigned b = 0; b < 0x40; ++b)
        ASSERT_EQ(page_of(b), (shift + b) & 0x3F) << b;
    // This row belongs to the rotate_reset kind, so a reset brings back the plain order.
    cart_reset(1);
    EXPECT_EQ(page_of(5), 5u);
}

TEST_F(Cartridge, OneMegabyteBankBoard)
{
    load(make_md_image(0x400000), 0x9490, 0x8180);
    map_write_byte(0x500000, 3); // below 0x600000: nothing
    EXPECT_EQ(page_of(0), 0u);
    // 0x15 selects page 5, so bit 4 of the value is dropped. The sixteen banks 0 to 0x0F then show
    // that one page, while bank 0x10 above them keeps its own.
    map_write_word(0x600000, 0x15);
    for (unsigned b = 0; b < 0x10; ++b)
        EXPECT_EQ(page_of(b), 5u);
    EXPECT_EQ(page_of(0x10), 0x10u);
    // Value 0 does not repeat page 0; it restores the plain order. The byte write at an odd
    // address in the last register bank reaches the same handler as the word write.
    map_write_byte(0x6F0001, 0);
    for (unsigned b = 0; b < 0x10; ++b)
        EXPECT_EQ(page_of(b), b);
}

TEST_F(Cartridge, TransformBoardBuildsAViewOfThirtyTwoKilobyteHalves)
{
    bytes img = make_md_image(0x400000);
    load(img, 0x4EB9, 0x5D8B);
    map_write_byte(0x600000, 3); // not above 0x6FFFFF
    EXPECT_EQ(page_of(0), 0u);
    // Bit 0 of the value chooses the 32 KB half and the bits above it the page. 0x0B gives 0x58000
    // for the first half of bank 0 and (5 << 16) + 0x8000 = 0x58000 for the second, so with bit 0
    // set both halves show the same data.
    const std::uint32_t value = 0x0B;
    map_write_byte(0x700001, value);
    for (unsigned i = 0; i < 0x10; ++i) {
        // The bank number is combined with OR and not added: bank 2 gives 0x58000 | 0x20000 =
        // 0x78000, while bank 1 gives 0x58000 again because that bit is already set.
        std::size_t first = ((value << 15) & 0x1F8000) | (i << 16);
        std::size_t second = ((i | ((value >> 1) & 0x1F)) << 16) + 0x8000;
        std::uint32_t a = i << 16;
        ASSERT_EQ(map_read_byte(a + 0x10), img[first + 0x10]) << i;
        ASSERT_EQ(map_read_byte(a + 0x8011), img[second + 0x11]) << i;
    }
    // Value 0 leaves the built view and shows the image in its plain order again.
    map_write_byte(0x7FFFFF, 0);
    for (unsigned b = 0; b < 0x10; ++b)
        EXPECT_EQ(page_of(b), b);
}

TEST_F(Cartridge, RamProtectBoardMakesTheCartridgeAreaWritable)
{
    load(make_md_image(0x100000), 0x0000, 0xF9D1);
    // On this board 0 at 0xA130F1 opens the cartridge area for writing and 1 closes it.
    cartridge.board.time_write(0xA130F1, 0);
    map_write_word(0x010000, 0xBEEF);
    EXPECT_EQ(map_read_word(0x010000), 0xBEEFu);
    // The window write goes to the word after 0xBEEF, so the later checks of that word still hold.
    // It shows that the Z80 side is opened together with the 68000 side.
    window_write(0x010003, 0x42);
    EXPECT_EQ(map_read_byte(0x010003), 0x42u);
    cartridge.board.time_write(0xA130F1, 1);
    map_write_word(0x010000, 0x1111);
    EXPECT_EQ(map_read_word(0x010000), 0xBEEFu);
    cartridge.board.time_write(0xA130F3, 0); // other addresses change nothing
    map_write_word(0x010000, 0x2222);
    EXPECT_EQ(map_read_word(0x010000), 0xBEEFu);
}

TEST_F(Cartridge, Sram2000BoardReadsPadBytesBelowAndRamAbove)
{
    load(make_md_image(0x400000), 0xFFFF, 0x3632);
    struct pad_case {
        std::uint16_t buttons;
        std::uint32_t address, expected;
    };
    // A pressed button clears bits in a byte that reads 0xFF at rest. At 0x200043 button bit 0x40
    // clears 0x80, 0x10 clears 0x10 and 0x80 clears 0x20, so the three together give 0x4F. Where
    // two buttons share bits, as 0x24 at 0x200049, the cleared bits are merged.
    const pad_case cases[] = {
        {0x0000, 0x200043, 0xFF}, {0x0040, 0x200043, 0x7F}, {0x0010, 0x200043, 0xEF},
        {0x0080, 0x200043, 0xDF}, {0x00D0, 0x200043, 0x4F}, {0x0003, 0x200045, 0xE7},
        {0x0001, 0x200045, 0xF7}, {0x0008, 0x200047, 0xFC}, {0x0000, 0x200047, 0xFF},
        {0x0004, 0x200049, 0xFC}, {0x0020, 0x200049, 0xFE}, {0x0024, 0x200049, 0xFC},
        {0x0000, 0x200049, 0xFF}, {0x0000, 0x200051, 0xA5},
    };
    for (const pad_case &c : cases) {
        // The handler takes the buttons at the moment of the read, so they are set before it and
        // no further step is needed.
        input_state.pad_buttons[0] = c.buttons;
        EXPECT_EQ(map_read_byte(c.address), c.expected) << std::hex << c.buttons << " " << c.address;
    }
    main_cpu.pc = 0x008000;
    // An address in the pad area without a pad byte behaves like an unmapped one. The expected
    // value is asked from the bus function with the same program counter and not written as a
    // constant.
    EXPECT_EQ(map_read_byte(0x200061), bus_unmapped_read_byte(0x200061));
    map_write_byte(0x202001, 0x9A);
    // The RAM on this board is stored with bit 0 of the address flipped: 0x202001 lands in
    // data[0x2000].
    EXPECT_EQ(backup_ram.data[0x2000], 0x9A);
    EXPECT_EQ(map_read_byte(0x202001), 0x9Au);
    map_write_byte(0x201001, 0x11); // below 0x202000: nothing
    EXPECT_EQ(backup_ram.data[0x1000], 0xFF);
}

TEST_F(Cartridge, TimeWriteSwitchesBanksAndBatteryRam)
{
    bytes img = make_md_image(0x400000);
    declare_backup_ram(img, 0x200001, 0x20FFFF);
    load(img);
    EXPECT_EQ(page_of(0x20), 0x20u); // battery RAM inside the image: not mapped yet

    // Bit 0 of the register maps the RAM and bit 1 protects it, so 3 shows the RAM but drops
    // writes and 1 allows them.
    cart_time_write(0xA130F1, 3);
    EXPECT_EQ(main_cpu.memory_map[0x20].base, backup_ram.data);
    map_write_byte(0x200001, 0x12);
    EXPECT_EQ(backup_ram.data[1], 0xFF); // protected
    EXPECT_EQ(map_read_byte(0x200001), 0xFFu);
    cart_time_write(0xA130F1, 1);
    map_write_byte(0x200001, 0x12);
    EXPECT_EQ(backup_ram.data[1], 0x12);
    window_write(0x200003, 0x34);
    // Here the RAM is indexed by the plain address, 0x200003 in data[3], unlike the board at
    // 0x202000 above, which flips bit 0.
    EXPECT_EQ(backup_ram.data[3], 0x34);
    cart_time_write(0xA130F1, 0);
    EXPECT_EQ(page_of(0x20), 0x20u);
    EXPECT_EQ(main_cpu.memory_map[0x20].write_byte, bus_ignore_write_byte);

    // The odd registers from 0xA130F1 each stand for a region of 8 banks: 0xF5 is region 2, banks
    // 0x10 to 0x17, and value 5 starts them at page 5 * 8 = 0x28.
    cart_time_write(0xA130F5, 5); // region 2 shows the 512 KB at 0x280000
    for (unsigned b = 0x10; b < 0x18; ++b)
        EXPECT_EQ(page_of(b), 0x28 + (b - 0x10));
    // A 4 MB image has 8 blocks of 512 KB, so 0xFF is masked to 7 and region 7 shows page 7 * 8 =
    // 0x38.
    cart_time_write(0xA130FF, 0xFF); // masked to the image
    EXPECT_EQ(page_of(0x38), 0x38u);

    // The address is used as it stands, not halved as in the rotate board's read: the low six bits
    // of 0xA13005 are 5, and the written value plays no part.
    cart_time_write(0xA13005, 0); // rotation by the low address bits
    for (unsigned b = 0; b < 0x40; ++b)
        ASSERT_EQ(page_of(b), (5 + b) & 0x3F);
    expect_console_banks_untouched();
}

TEST_F(Cartridge, SsfBoardsSwitchRegions)
{
    bytes img = make_md_image(0x400000);
    set_text(img, 0x100, 16, "SEGA SSF");
    load(img);
    EXPECT_EQ(cartridge.board.time_write, cart_ssf_bank_write);
    // This board can switch region 0 too: value 3 puts page 3 * 8 = 0x18 into bank 0. Register
    // 0xA1300F belongs to region 7, which starts at bank 0x38.
    cart_ssf_bank_write(0xA13001, 3);
    EXPECT_EQ(page_of(0), 0x18u);
    cart_ssf_bank_write(0xA1300F, 1);
    EXPECT_EQ(page_of(0x38), 0x08u);

    bytes img2 = make_md_image(0x400000, "SUPER STREET FIGHTER2");
    load(img2);
    EXPECT_EQ(cartridge.board.time_write, cart_ssf2_bank_write);
    // Region 0 stays fixed on this board, so the write is ignored; the next register moves region
    // 1, whose first bank is 8.
    cart_ssf2_bank_write(0xA13001, 3);
    EXPECT_EQ(page_of(0), 0x00u);
    cart_ssf2_bank_write(0xA13003, 3);
    EXPECT_EQ(page_of(8), 0x18u);
}

// The SSF board's byte at 0xA130F1 is the battery-RAM register, as on the plain boards: it must
// never switch region 0, where the program runs. Here the RAM is declared above a 3.5 MB image,
// where a tracker program keeps its songs.
TEST_F(Cartridge, SsfBatteryRamRegisterSwitchesTheRamAndLeavesRegionZero)
{
    bytes img = make_md_image(0x380000);
    set_text(img, 0x100, 16, "SEGA SSF");
    declare_backup_ram(img, 0x380000, 0x3FFFFF);
    load(img);
    ASSERT_EQ(backup_ram.enabled, 1);
    ASSERT_EQ(backup_ram.start, 0x380000u);
    // Writes a word and reads it back, which works in RAM and fails where the ROM is shown, as
    // writes are dropped there. It leaves 0x1234 behind, and the protected read near the end of
    // the test relies on that.
    const auto ram_bank_is_ram = [] {
        map_write_word(0x380010, 0x1234);
        return map_read_word(0x380010) == 0x1234;
    };
    EXPECT_TRUE(ram_bank_is_ram()); // mapped at set-up: it lies past the image

    // The steps run in order and build on each other's state. The block number 0x12 is written
    // while the RAM covers region 7, so it has to be remembered until the RAM is switched off
    // after the loop.
    struct step {
        std::uint32_t address, value;
        bool ram_after;
        const char *why;
    } steps[] = {
        {0xA130F1, 0, false, "bit 0 clear shows the ROM"},
        {0xA130FE, 7, false, "region 7 switched while the RAM is off"},
        {0xA130F1, 1, true, "bit 0 set shows the RAM again"},
        {0xA130FE, 0x12, true, "a region switch leaves the RAM bank"},
        {0xA130F0, 0xA000, true, "control bits above the bank number"},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.why);
        cart_ssf_bank_write(s.address, s.value);
        // Checked after each step, because the low address bits of 0xA130F0 and 0xA130F1 would
        // otherwise select region 0.
        EXPECT_EQ(page_of(0), 0u);
        EXPECT_EQ(page_of(7), 7u);
        EXPECT_EQ(ram_bank_is_ram(), s.ram_after);
    }
    EXPECT_EQ(page_of(0x37), 0x37u);

    cart_ssf_bank_write(0xA130F1, 3); // protected: reads the RAM, ignores writes
    map_write_word(0x380010, 0x5678);
    EXPECT_EQ(map_read_word(0x380010), 0x1234u);
    cart_ssf_bank_write(0xA130F1, 0); // the ROM of the page region 7 shows
    // The 3.5 MB image is treated as 8 blocks, so 0x12 & 7 = 2, and block 2 begins at page 2 * 8 =
    // 0x10.
    EXPECT_EQ(page_of(0x38), 0x10u);
    EXPECT_EQ(page_of(0x39), 0x11u); // region 7 at 512 KB block 0x12, masked to block 2

    // Without battery RAM the register changes nothing.
    bytes plain = make_md_image(0x400000);
    set_text(plain, 0x100, 16, "SEGA SSF");
    load(plain);
    ASSERT_EQ(backup_ram.enabled, 0);
    cart_ssf_bank_write(0xA130F1, 1);
    for (unsigned b = 0; b < 0x40; ++b)
        ASSERT_EQ(page_of(b), b);
    expect_console_banks_untouched();
}

TEST_F(Cartridge, T5740BoardSwitchesTheUpperBanksAndHasAnSpiEeprom)
{
    load(make_md_image(0x400000, "X", "GM T-5740 -00"));
    EXPECT_EQ(cartridge.board.time_write, cart_t5740_bank_write);
    EXPECT_NE(cartridge.board.time_read, nullptr);
    EXPECT_EQ(backup_ram.kind, 2);
    EXPECT_EQ(backup_ram.enabled, 1);
    // Three registers move the 512 KB regions from bank 0x28 up: 0xA13003 sets banks 0x28 to 0x2F,
    // 0xA13005 the region at 0x30 and 0xA13007 the one at 0x38. Value 1 gives pages 8 to 0x0F.
    cart_t5740_bank_write(0xA13003, 1);
    EXPECT_EQ(page_of(0x28), 0x08u);
    EXPECT_EQ(page_of(0x2F), 0x0Fu);
    cart_t5740_bank_write(0xA13005, 2);
    EXPECT_EQ(page_of(0x30), 0x10u);
    cart_t5740_bank_write(0xA13007, 7);
    EXPECT_EQ(page_of(0x38), 0x38u);
    // Block 0x1F would begin at 15.5 MB, far past the storage, so the offset has to be bounded
    // before it is used.
    cart_t5740_bank_write(0xA13007, 0x1F); // bound to 8 MB of storage
    EXPECT_LE(cart_bank_offset(0x3F) + 0x10000, cart_storage_size);
    // 0xA13001 switches nothing on this board; bank 0 keeps its page.
    cart_t5740_bank_write(0xA13001, 3);
    EXPECT_EQ(page_of(0), 0u);
}

TEST_F(Cartridge, Sf001BoardModes)
{
    bytes img = make_md_image(0x400000, "X", "SF 00000001-00");
    set_text(img, 0x180, 2, "SF");
    load(img, 0x3E08);
    EXPECT_EQ(main_cpu.memory_map[0].write_byte, cart_sf001_write);
    EXPECT_EQ(backup_ram.start, 0x3C0001u);
    map_write_byte(0x000D01, 0x80); // (address >> 8) & 0x0F must be 0x0E
    EXPECT_EQ(page_of(0), 0u);

    // Mode 0x80 shows pages 0x38 to 0x3B in the first four banks and puts the battery RAM at banks
    // 0x3C to 0x3F. The banks between keep their own pages.
    map_write_byte(0x000E01, 0x80);
    EXPECT_EQ(page_of(0), 0x38u);
    EXPECT_EQ(page_of(3), 0x3Bu);
    EXPECT_EQ(page_of(4), 0x04u);
    EXPECT_EQ(page_of(0x3B), 0x3Bu);
    EXPECT_EQ(main_cpu.memory_map[0x3C].base, backup_ram.data);
    EXPECT_EQ(main_cpu.memory_map[0x3F].read_byte, backup_ram_read_byte);

    // Mode 0x40 takes the ROM off the bus for both processors, but bank 0 keeps its write handler,
    // so the program can still choose another mode.
    map_write_byte(0x000E01, 0x40);
    main_cpu.pc = 0xFF0000;
    EXPECT_EQ(main_cpu.memory_map[5].read_word, bus_unmapped_read_word);
    EXPECT_EQ(window_read(0x050000), 0xFFu);
    EXPECT_EQ(main_cpu.memory_map[0].write_byte, cart_sf001_write);

    map_write_byte(0x000E01, 0x20); // linear, then the register locks
    EXPECT_EQ(page_of(0x3C), 0x3Cu);
    EXPECT_EQ(main_cpu.memory_map[0].write_byte, bus_ignore_write_byte);
    // After the lock this write is dropped. Bank 0 stays on page 0, where the same write showed
    // page 0x38 before.
    map_write_byte(0x000E01, 0x80);
    EXPECT_EQ(page_of(0), 0u);
}

TEST_F(Cartridge, Sf002BoardRepeatsTheFirstTwoMegabytes)
{
    bytes img = make_md_image(0x400000, "X", "SF 00000002-00");
    set_text(img, 0x180, 2, "SF");
    load(img);
    // Value 0x80 shows pages 0 to 0x1B again in banks 0x20 to 0x3B, while the last four banks from
    // 0x3C keep their own pages. The word write of 0 below undoes it.
    map_write_byte(0x000001, 0x80);
    EXPECT_EQ(page_of(0x20), 0x00u);
    EXPECT_EQ(page_of(0x3B), 0x1Bu);
    EXPECT_EQ(page_of(0x3C), 0x3Cu);
    map_write_word(0x001000, 0x0000);
    EXPECT_EQ(page_of(0x20), 0x20u);
    EXPECT_EQ(page_of(0x3B), 0x3Bu);
}

TEST_F(Cartridge, Sf004BoardPageGroupsAndBatteryRam)
{
    bytes img = make_md_image(0x200000, "X", "SF 00000004-00");
    set_text(img, 0x180, 2, "SF");
    load(img);
    // At the start the page is the bank number modulo 4, so bank 0x1F shows page 3.
    EXPECT_EQ(page_of(0x04), 0u); // the first 256 KB repeated
    EXPECT_EQ(page_of(0x1F), 3u);
    EXPECT_EQ(main_cpu.memory_map[0x20].base, backup_ram.data);
    // The RAM already lies behind bank 0x20, but reads go to the unmapped handler until bit 7 is
    // written to the register at 0x000D01. Clearing that bit closes the RAM again.
    EXPECT_EQ(main_cpu.memory_map[0x20].read_byte, bus_unmapped_read_byte);

    map_write_byte(0x000D01, 0x80);
    map_write_byte(0x200001, 0x5E);
    EXPECT_EQ(backup_ram.data[1], 0x5E);
    map_write_byte(0x000D01, 0x00);
    EXPECT_EQ(main_cpu.memory_map[0x2F].read_byte, bus_unmapped_read_byte);

    // The value 0x10 selects the group that starts at page 4, so banks 0 to 0x1F repeat pages 4 to
    // 7. A read of the 0xA130xx area gives 0x10 back, so a program can find out the group.
    map_write_byte(0x000F01, 0x10); // group 4, repeat mode
    for (unsigned b = 0; b < 0x20; ++b)
        ASSERT_EQ(page_of(b), 4 + (b & 3));
    EXPECT_EQ(cartridge.board.time_read(0xA13000), 0x10u);

    // In this mode the pages run on from the group's start: bank 0 shows page 4 and bank 0x13 page
    // 0x17. Banks from 0x14 are unmapped. The kept write handler lets the next write move the
    // start to page 8 without leaving the mode.
    map_write_byte(0x000E01, 0xC0); // linear from bank 0's page, writes kept
    for (unsigned b = 0; b < 0x14; ++b)
        ASSERT_EQ(page_of(b), (4 + b) & 0x1F);
    EXPECT_EQ(main_cpu.memory_map[0x14].read_word, bus_unmapped_read_word);
    map_write_byte(0x000F01, 0x20); // linear mode: group 8
    EXPECT_EQ(page_of(0), 8u);
    EXPECT_EQ(page_of(0x13), (8 + 0x13) & 0x1F);

    map_write_byte(0x000E01, 0x20); // unmapped, and bank 0's writes end here
    EXPECT_EQ(main_cpu.memory_map[0].read_byte, bus_unmapped_read_byte);
    EXPECT_EQ(main_cpu.memory_map[0].write_byte, bus_ignore_write_byte);
    // The window has its own write handler, so closing the register must clear it there as well,
    // or the Z80 could still change the mode.
    EXPECT_EQ(z80_window_map[0].write, z80_window_ignore_write);
}

TEST_F(Cartridge, FourMegabitBoardSplitsItsTwoHalves)
{
    // The 512 KB image has 8 pages. Bit 4 of the bank number picks the half and the low two bits
    // the page in it: bank 0x23 has bit 4 clear and shows page 3, and bank 0x3D has it set and
    // shows 4 + 1 = 5.
    load(make_md_image(0x80000, "X", "GM 00004054-01"));
    EXPECT_EQ(page_of(0x00), 0u);
    EXPECT_EQ(page_of(0x0F), 3u);
    EXPECT_EQ(page_of(0x10), 4u);
    EXPECT_EQ(page_of(0x23), 3u);
    EXPECT_EQ(page_of(0x3D), 5u);
}
