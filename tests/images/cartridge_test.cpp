// Cartridge set-up: sizing and mirroring, the default banks, battery RAM detection and
// placement, the lock-on check, reset and the save-state section.
#include "cart_fixture.h"

#include <zlib.h>

// The mask covers the next power of two, 2 MB for a 1.5 MB image, so addresses repeat every
// 0x200000. The half megabyte between the end of the image and that boundary has to read as 0xFF
// rather than as a second copy of ROM.
TEST_F(Cartridge, ImageOfOneAndAHalfMegabytesMirrorsAtTwo)
{
    load(make_md_image(0x180000));
    EXPECT_EQ(cartridge.rom_mask, 0x1FFFFFu);
    // 0x180000 is the first address past the image. load() clears the storage to 0x00 before
    // copying, so 0xFF here cannot be leftover content.
    EXPECT_EQ(map_read_word(0x180000), 0xFFFFu);
    EXPECT_EQ(map_read_byte(0x1FFFFF), 0xFFu);
    // Bank 0x20 holds the battery RAM that every image of at most 2 MB gets.
    EXPECT_EQ(main_cpu.memory_map[0x20].base, backup_ram.data);
    // Starts at 1 because bank 0x20, the mirror of bank 0, shows battery RAM instead; bank 0x21
    // must share its base with bank 0x01, and so on.
    for (unsigned b = 1; b < 0x20; ++b) {
        EXPECT_EQ(main_cpu.memory_map[0x20 + b].base, main_cpu.memory_map[b].base);
        // Banks 0x18-0x1F lie past the image (0x180000 >> 16 is 0x18), so they hold 0xFF fill and
        // no page number.
        if (b < 0x18) {
            EXPECT_EQ(page_of(b), b);
        }
    }
    expect_console_banks_untouched();
}

// A 48 KB image rounds up to one 64 KB page, so each bank points at the very start of the storage
// instead of at an offset into it.
TEST_F(Cartridge, SmallImageRepeatsInEveryBank)
{
    load(make_md_image(0xC000));
    EXPECT_EQ(cartridge.rom_mask, 0xFFFFu);
    for (unsigned b = 0; b < 0x40; ++b)
        if (b != 0x20) { // battery RAM
            ASSERT_EQ(main_cpu.memory_map[b].base, cartridge.rom) << b;
        }
    // 0x30C000 & 0xFFFF is 0xC000, the first byte after the image; the fill has to repeat along
    // with the ROM.
    EXPECT_EQ(map_read_word(0x30C000), 0xFFFFu); // past the 48 KB
}

// load() stores file byte i at rom[i ^ 1], so the last byte, 0x10000, lands at rom[0x10001], which
// equals rom[rom_size]. A fill that simply began at rom_size would overwrite it and leave its
// neighbour rom[0x10000], the byte read at address 0x10001, at 0x00.
TEST_F(Cartridge, OddLengthKeepsItsLastByte)
{
    bytes img = make_md_image(0x10001);
    img[0x10000] = 0x5C;
    load(img);
    EXPECT_EQ(map_read_byte(0x10000), 0x5Cu);
    EXPECT_EQ(map_read_byte(0x10001), 0xFFu);
}

TEST_F(Cartridge, DefaultBanksReadDirectAndIgnoreWrites)
{
    load(make_md_image(0x400000));
    EXPECT_EQ(page_of(0x3F), 0x3Fu);
    map_write_word(0x100000, 0x1234);
    map_write_byte(0x100001, 0x55);
    // Page 0x10 with a zero low byte gives 0x1000, so neither the word write nor the byte write
    // got through. The window write below is checked the same way, through the low byte at
    // 0x100001.
    EXPECT_EQ(map_read_word(0x100000), 0x1000u);
    window_write(0x100001, 0x66);
    EXPECT_EQ(window_read(0x100001), 0x00u);
    EXPECT_EQ(window_read(0x108000), 0x10u);
    // Banks 0x40-0x7F are open bus: the word at the program counter.
    main_cpu.pc = 0x008000;
    // The word at 0x008000 belongs to page 0 and reads 0x0000. Moving the program counter to
    // 0x018000 turns the result into page 1's 0x0100, which shows that the value follows the
    // program counter and is not a constant.
    EXPECT_EQ(map_read_word(0x400000), 0x0000u);
    main_cpu.pc = 0x018000;
    EXPECT_EQ(map_read_word(0x7F0000), 0x0100u);
    EXPECT_EQ(map_read_byte(0x7F0000), 0x01u);
    EXPECT_EQ(window_read(0x400000), 0xFFu);
    expect_console_banks_untouched();
}

TEST_F(Cartridge, ImageBeyondFourMegabytesIsMappedOnlyWhereItIs)
{
    load(make_md_image(0x480000));
    // 4.5 MB rounds up to an 8 MB mask, yet the banks do not mirror here: 0x47 is the last one
    // with image data and 0x48 gets the unmapped handler.
    EXPECT_EQ(cartridge.rom_mask, 0x7FFFFFu);
    EXPECT_EQ(page_of(0x47), 0x47u);
    EXPECT_EQ(main_cpu.memory_map[0x48].read_word, bus_unmapped_read_word);
    expect_console_banks_untouched();

    // Loaded without SetUp() in between, so set-up has to replace the unmapped handlers left in
    // banks 0x48-0x7F by the smaller image.
    load(make_md_image(0x800000));
    EXPECT_EQ(page_of(0x7F), 0x7Fu);
    expect_console_banks_untouched();
}

TEST_F(Cartridge, BatteryRamPlacement)
{
    // One header declaration and the single bank expected to show the RAM. The bank is the start
    // address >> 16 after the upper address byte is dropped: 0xFF200001 becomes 0x200001, hence
    // bank 0x20.
    struct placement_case {
        std::size_t size;
        std::uint32_t start, end;
        int bank; // the bank that shows the RAM at set-up, -1 none
        const char *why;
    };
    const placement_case cases[] = {
        {0x400000, 0x200001, 0x20FFFF, -1, "inside the image: the time register maps it"},
        {0x100000, 0x200001, 0x203FFF, 0x20, "past the image"},
        {0x100000, 0xFF200001, 0xFF203FFF, 0x20, "upper address byte ignored"},
        {0x100000, 0x7F0001, 0x7F3FFF, 0x7F, "last cartridge bank"},
        {0x100000, 0xA10001, 0xA13FFF, -1, "an I/O bank is never taken"},
        {0x100000, 0xE00001, 0xE0FFFF, -1, "neither is work RAM"},
        {0x100000, 0x800001, 0x80FFFF, -1, "first console bank"},
    };
    for (const placement_case &c : cases) {
        // load() does not clear the memory map, so each row needs a fresh SetUp(); otherwise a RAM
        // bank mapped by the previous row could still be there.
        SetUp();
        bytes img = make_md_image(c.size);
        declare_backup_ram(img, c.start, c.end);
        load(img);
        EXPECT_EQ(backup_ram.start, c.start & 0xFFFFFF) << c.why;
        // Compares two truth values per bank, so a row fails both when the expected bank lacks the
        // RAM and when another bank shows it. With -1 no bank number matches, and the RAM must
        // appear nowhere.
        for (unsigned b = 0; b < 0x80; ++b)
            EXPECT_EQ(main_cpu.memory_map[b].base == backup_ram.data, static_cast<int>(b) == c.bank)
                << c.why << " bank " << b;
        expect_console_banks_untouched();
    }
}

// Battery RAM keeps its bytes in address order, unlike the ROM storage, which holds host-order
// words. It therefore needs handlers of its own: a direct word read through the base would swap
// the two bytes on a little-endian host.
TEST_F(Cartridge, BackupRamHandlersUseBigEndianPairs)
{
    load(make_md_image(0x80000));
    // With no declaration in the header the RAM is enabled by default but not marked as detected;
    // its range is then the whole bank 0x20.
    EXPECT_EQ(backup_ram.detected, 0);
    EXPECT_EQ(backup_ram.enabled, 1);
    EXPECT_EQ(backup_ram.start, 0x200000u);
    EXPECT_EQ(backup_ram.end, 0x20FFFFu);
    // The checksum is the CRC of the fresh 64 KB image, which is filled with 0xFF.
    EXPECT_EQ(backup_ram.checksum, static_cast<std::uint32_t>(crc32(0, bytes(0x10000, 0xFF).data(), 0x10000)));
    map_write_word(0x200010, 0x1234);
    EXPECT_EQ(backup_ram.data[0x10], 0x12);
    EXPECT_EQ(backup_ram.data[0x11], 0x34);
    map_write_byte(0x2000FF, 0xAB);
    EXPECT_EQ(backup_ram.data[0xFF], 0xAB);
    EXPECT_EQ(map_read_word(0x200010), 0x1234u);
    EXPECT_EQ(map_read_byte(0x200011), 0x34u);
    EXPECT_EQ(map_read_word(0x200011), 0x1234u); // word address bit 0 ignored
    window_write(0x200020, 0x77);
    EXPECT_EQ(backup_ram.data[0x20], 0x77);
    // Reads through the Z80 window what the 68000 side wrote at 0x2000FF, so both paths have to
    // index the same bytes.
    EXPECT_EQ(window_read(0x2000FF), 0xAB);
}

TEST_F(Cartridge, BatteryRamDetection)
{
    // A row combines the inputs detection looks at (size, header text, checksums, declared range)
    // with the expected outcome. A checksum of -1 keeps the image's own value.
    struct detect_case {
        std::size_t size;
        const char *product, *name, *rom_type;
        int header_checksum, computed_checksum;
        bool declared;
        std::uint32_t start, end; // declared range
        std::uint8_t detected, enabled;
        std::uint32_t expect_start, expect_end;
    };
    // Derived ends: a 512 KB cut gives 0x200001 + 0x7FFFF = 0x280000, and an end below the start
    // becomes the end of the start's bank, 0x210000 to 0x21FFFF. A start of 0xFF0000 is detected
    // but not enabled. Some product codes, titles and checksums set the range themselves; the
    // T-26013 row even overrides its declaration. In the last two rows, 2 MB exactly still gets
    // the default RAM, and two bytes more gets none.
    const detect_case cases[] = {
        {0x80000, "GM 00000000-00", "X", "GM", -1, -1, true, 0x200001, 0x203FFF, 1, 1, 0x200001, 0x203FFF},
        // Longer than 512 KB: cut to 512 KB (it was cut to 64 KB, losing what programs keep
        // past it).
        {0x80000, "GM 00000000-00", "X", "GM", -1, -1, true, 0x200001, 0x300000, 1, 1, 0x200001, 0x280000},
        {0x80000, "GM 00000000-00", "X", "GM", -1, -1, true, 0x380000, 0x3FFFFF, 1, 1, 0x380000, 0x3FFFFF},
        {0x80000, "GM 00000000-00", "X", "GM", -1, -1, true, 0x210000, 0x200000, 1, 1, 0x210000, 0x21FFFF},
        {0x80000, "GM 00000000-00", "X", "GM", -1, -1, true, 0xFF0000, 0xFFFFFF, 1, 0, 0xFF0000, 0xFFFFFF},
        {0x80000, "GM T-26013 -00", "X", "GM", -1, -1, true, 0x300001, 0x30FFFF, 1, 1, 0x200001, 0x203FFF},
        {0x400000, "GM T-50086 -00", "X", "GM", -1, -1, false, 0, 0, 0, 1, 0x200001, 0x203FFF},
        {0x400000, "GM ACLD007-00", "X", "GM", -1, -1, false, 0, 0, 0, 1, 0x200001, 0x200FFF},
        {0x400000, "GM T-50286 -00", "X", "GM", -1, -1, false, 0, 0, 0, 1, 0x200001, 0x203FFF},
        {0x400000, "GM 00000000-00", "X", "GM", 0x8104, 0xAEAA, false, 0, 0, 0, 1, 0x400001, 0x40FFFF},
        {0x400000, "GM 00000000-00", "X", "GM", 0x8104, 0x8DBA, false, 0, 0, 0, 1, 0x400001, 0x40FFFF},
        {0x400000, "SF 00000001-00", "X", "SF", 0x3E08, -1, false, 0, 0, 0, 1, 0x3C0001, 0x3CFFFF},
        {0x400000, "SF 00000001-00", "X", "SF", 0x1111, -1, false, 0, 0, 0, 1, 0x400001, 0x40FFFF},
        {0x400000, "SF 00000004-00", "X", "SF", -1, -1, false, 0, 0, 0, 1, 0x200001, 0x203FFF},
        {0x400000, "GM 00000000-00", "VELOX & BRAMBLES", "GM", -1, -1, false, 0, 0, 0, 1, 0x200001, 0x203FFF},
        {0x200000, "GM 00000000-00", "VELOX & BRAMBLES", "GM", -1, -1, false, 0, 0, 0, 0, 0, 0},
        {0x100000, "GM T-113016-00", "X", "GM", -1, -1, false, 0, 0, 0, 0, 0, 0},
        {0x100000, "GM 00000000-00", "VELOX THE PANGOLIN 2", "GM", -1, -1, false, 0, 0, 0, 0, 0, 0},
        {0x200000, "GM 00000000-00", "X", "GM", -1, -1, false, 0, 0, 0, 1, 0x200000, 0x20FFFF},
        {0x200002, "GM 00000000-00", "X", "GM", -1, -1, false, 0, 0, 0, 0, 0, 0},
    };
    for (const detect_case &c : cases) {
        SetUp();
        bytes img = make_md_image(c.size, c.name, c.product);
        set_text(img, 0x180, 2, c.rom_type);
        if (c.declared)
            declare_backup_ram(img, c.start, c.end);
        // The forced checksums replace the parsed ones before cart_setup() runs, so detection sees
        // them although the image data does not match.
        load(img, c.header_checksum, c.computed_checksum);
        SCOPED_TRACE(std::string(c.product) + " / " + c.name);
        EXPECT_EQ(backup_ram.detected, c.detected);
        EXPECT_EQ(backup_ram.enabled, c.enabled);
        // The range is not checked when the RAM is neither detected nor enabled; the zeros in
        // those rows are fillers.
        if (c.enabled || c.detected) {
            EXPECT_EQ(backup_ram.start, c.expect_start);
            EXPECT_EQ(backup_ram.end, c.expect_end);
        }
        expect_console_banks_untouched();
    }
}

// A header may declare more than 64 KB (a tracker declares 512 KB at 0x380000, clears all of it
// and reads its songs back from the top banks): every bank of the range keeps its own 64 KB,
// through the 68000 and the Z80 window, whichever register switches the RAM in.
TEST_F(Cartridge, BatteryRamLongerThan64KbGivesEveryBankOfItsRangeItsOwnPage)
{
    // Each row gives a declared range, the board's register handler if it should be exercised, and
    // the size expected after rounding to whole banks and cutting at 512 KB.
    struct ram_case {
        const char *why;
        const char *console; // null: the image's own
        std::size_t size;
        std::uint32_t start, end;
        cart_write_handler time_write; // switches the RAM off and on first; null: left as set up
        std::uint32_t expect_size;
    };
    const ram_case cases[] = {
        {"past a 3.5 MB SSF image: mapped at set-up", "SEGA SSF", 0x380000, 0x380000, 0x3FFFFF,
         nullptr, 0x80000},
        {"the SSF board's register", "SEGA SSF", 0x380000, 0x380000, 0x3FFFFF,
         cart_ssf_bank_write, 0x80000},
        {"inside a 4 MB image: the plain board's register", nullptr, 0x400000, 0x200000, 0x27FFFF,
         cart_time_write, 0x80000},
        {"odd bytes only, 256 KB", nullptr, 0x100000, 0x200001, 0x23FFFF, nullptr, 0x40000},
        {"a longer declaration is cut at 512 KB", nullptr, 0x100000, 0x200000, 0x2FFFFF, nullptr,
         0x80000},
    };
    for (const ram_case &c : cases) {
        SetUp();
        SCOPED_TRACE(c.why);
        bytes img = make_md_image(c.size);
        if (c.console)
            set_text(img, 0x100, 16, c.console);
        declare_backup_ram(img, c.start, c.end);
        load(img);
        // 0x200001-0x23FFFF counts as the full 0x40000 bytes although the range starts at an odd
        // address; 0x200000-0x2FFFFF is 1 MB and is cut to 0x80000.
        ASSERT_EQ(backup_ram.size, c.expect_size);
        EXPECT_EQ(backup_ram_image_size(), c.expect_size);
        EXPECT_EQ(backup_ram.checksum,
                  static_cast<std::uint32_t>(crc32(0, bytes(c.expect_size, 0x00).data(),
                                                   static_cast<uInt>(c.expect_size))))
            << "starts cleared";
        // Writing 0 first drops a mapping made at set-up, so the pages checked below must come
        // from the register. In the 4 MB row, set-up leaves ROM in these banks and the write of 1
        // is what brings the RAM in.
        if (c.time_write) {
            c.time_write(0xA130F1, 0);
            c.time_write(0xA130F1, 1);
        }
        // For 0x200001 with 0x40000 bytes this gives first = 0x20 and pages = 4, so banks
        // 0x20-0x23.
        const unsigned first = c.start >> 16, pages = c.expect_size >> 16;
        // Every bank first, then every read: a bank that aliases another reads its bytes.
        for (unsigned k = 0; k < pages; ++k) {
            const std::uint32_t bank = (first + k) << 16;
            // The word's low byte, k, lands at offset 0x1235 of the page, and the window write
            // marks the page's last byte with 0x50 + k. If two banks shared a page, the later k
            // would show up in the earlier one.
            map_write_word(bank | 0x1234, 0xA500 | k);
            window_write(bank | 0xFFFF, static_cast<std::uint8_t>(0x50 + k));
        }
        for (unsigned k = 0; k < pages; ++k) {
            const std::uint32_t bank = (first + k) << 16;
            EXPECT_EQ(main_cpu.memory_map[first + k].base, backup_ram.data + (k << 16)) << k;
            EXPECT_EQ(backup_ram.data[(k << 16) | 0x1235], k) << k;
            EXPECT_EQ(backup_ram.data[(k << 16) | 0xFFFF], 0x50 + k) << k;
            EXPECT_EQ(map_read_word(bank | 0x1234) & 0xFF, k) << k;
            EXPECT_EQ(window_read(bank | 0xFFFF), 0x50 + k) << k;
        }
        // The bank just after the range must not show RAM, which matters most in the row that was
        // cut: there bank 0x28 was declared but has no storage.
        EXPECT_FALSE(cart_shows_backup_ram(first + pages));
        expect_console_banks_untouched();
    }
}

// The state's bank code 0xFF names the battery RAM: a load gives each bank its own page back.
TEST_F(Cartridge, SaveSectionGivesEveryRamBankItsOwnPageBack)
{
    bytes img = make_md_image(0x380000);
    set_text(img, 0x100, 16, "SEGA SSF");
    declare_backup_ram(img, 0x380000, 0x3FFFFF);
    load(img);
    std::uint8_t state[cart_state_size];
    // 68 bytes: 64 bank codes, one for each bank 0x00-0x3F, followed by four bytes of board state.
    ASSERT_EQ(cart_save_state(state), 68u);
    // All eight banks carry the same code, so the state does not say which page each one shows;
    // loading has to work it out from the bank's distance to the start of the RAM.
    for (unsigned b = 0x38; b < 0x40; ++b)
        EXPECT_EQ(state[b], 0xFF) << b;
    // Takes the RAM out of the map first, so that the load has something to restore.
    cart_ssf_bank_write(0xA130F1, 0);
    ASSERT_FALSE(cart_shows_backup_ram(0x3B));
    ASSERT_EQ(cart_load_state(state), 68u);
    for (unsigned b = 0x38; b < 0x40; ++b) {
        EXPECT_EQ(main_cpu.memory_map[b].base, backup_ram.data + ((b - 0x38) << 16)) << b;
        EXPECT_EQ(main_cpu.memory_map[b].read_word, backup_ram_read_word) << b;
    }
    map_write_word(0x3B0010, 0x1234);
    // Bank 0x3B is the fourth from 0x38, page 3, so offset 0x10 lands at 0x30010.
    EXPECT_EQ(backup_ram.data[0x30010], 0x12);
}

// A RAM of at most 64 KB keeps one 64 KB image; the state section names the bank that shows it
// 0xFF and every other bank by its own number.
TEST_F(Cartridge, BatteryRamOfAtMost64KbKeepsItsImageAndStateSection)
{
    struct small_case {
        bool declared;
        std::uint32_t start, end;
        unsigned bank; // the bank that shows it
    };
    // Covers the default RAM, ranges shorter than a bank and a range whose end lies before its
    // start (0x310000 to 0x300000), which still gets bank 0x31.
    const small_case cases[] = {
        {false, 0, 0, 0x20}, {true, 0x200001, 0x20FFFF, 0x20}, {true, 0x200001, 0x203FFF, 0x20},
        {true, 0x300000, 0x30FFFF, 0x30}, {true, 0x310000, 0x300000, 0x31}};
    for (const small_case &c : cases) {
        SetUp();
        bytes img = make_md_image(0x100000);
        if (c.declared)
            declare_backup_ram(img, c.start, c.end);
        load(img);
        SCOPED_TRACE(c.start);
        // Even the 16 KB declaration, 0x200001-0x203FFF, keeps a full 64 KB image.
        EXPECT_EQ(backup_ram.size, 0x10000u);
        EXPECT_EQ(backup_ram_image_size(), 0x10000u);
        map_write_byte((c.bank << 16) | 0x1001, 0x5A);
        EXPECT_EQ(backup_ram.data[0x1001], 0x5A);
        std::uint8_t expected[cart_state_size] = {};
        // A 1 MB image has 16 pages, so a mirrored bank is saved as the page it shows: bank 0x31
        // becomes 0x01 unless it holds the RAM. The four bytes after the bank codes stay zero.
        for (unsigned b = 0; b < 0x40; ++b)
            expected[b] = static_cast<std::uint8_t>(b == c.bank ? 0xFF : b & 0x0F);
        std::uint8_t state[cart_state_size];
        ASSERT_EQ(cart_save_state(state), 68u);
        EXPECT_EQ(std::memcmp(state, expected, sizeof state), 0);
    }
}

TEST_F(Cartridge, FreshImageFillDependsOnTheTitle)
{
    load(make_md_image(0x80000, "Velox 1 Remastered"));
    EXPECT_EQ(backup_ram.data[0], 0x00);
    EXPECT_EQ(backup_ram.data[0xFFFF], 0x00);
    // The second load follows without SetUp(), so the 0xFF must come from a new fill that replaces
    // the zeros of the first image.
    load(make_md_image(0x80000));
    EXPECT_EQ(backup_ram.data[0x1234], 0xFF);
}

TEST_F(Cartridge, BatteryRamBanksForTheTwoProductCodes)
{
    bytes img = make_md_image(0x400000, "X", "GM T-172026-00");
    declare_backup_ram(img, 0x200001, 0x20FFFF);
    load(img);
    // All sixteen banks 0x20-0x2F show the same 64 KB, even though the 4 MB image has ROM pages
    // there; from bank 0x30 on the ROM is visible again.
    for (unsigned b = 0x20; b < 0x30; ++b)
        EXPECT_EQ(main_cpu.memory_map[b].base, backup_ram.data) << b;
    EXPECT_NE(main_cpu.memory_map[0x30].base, backup_ram.data);
}

TEST_F(Cartridge, SaveSectionRoundTripsAndRejectsForeignCodes)
{
    load(make_md_image(0x100000)); // battery RAM at bank 0x20
    std::uint8_t state[cart_state_size];
    // Board register 1 is saved at state[0x41], right after the 64 bank codes and register 0.
    cartridge.board.regs[1] = 0x42;
    ASSERT_EQ(cart_save_state(state), 68u);
    EXPECT_EQ(state[0x20], 0xFF);
    EXPECT_EQ(state[0x11], 0x01); // 1 MB mirrors: bank 0x11 shows page 1
    EXPECT_EQ(state[0x41], 0x42);

    // Change the map, then restore it.
    cart_map_direct(0x20);
    // Bank 0x20 now shows page 0, and the loop below points banks 0x00-0x0F at page 5, so a load
    // that restored nothing would fail the checks on banks 0x20 and 3.
    cart_map_rom(0x20, 0);
    for (unsigned b = 0; b < 0x10; ++b)
        cart_map_rom(b, 0x50000);
    cartridge.board.regs[1] = 0;
    ASSERT_EQ(cart_load_state(state), 68u);
    EXPECT_EQ(main_cpu.memory_map[0x20].base, backup_ram.data);
    // Restoring the base alone is not enough: the RAM's byte order needs its handlers back on both
    // the 68000 and the window side.
    EXPECT_EQ(main_cpu.memory_map[0x20].read_word, backup_ram_read_word);
    EXPECT_EQ(z80_window_map[0x20].read, backup_ram_window_read);
    EXPECT_EQ(page_of(3), 3u);
    EXPECT_EQ(cartridge.board.regs[1], 0x42);

    // A bank that was battery RAM and now is ROM loses the RAM handlers.
    std::uint8_t other[cart_state_size];
    std::memcpy(other, state, sizeof other);
    other[0x20] = 0x05;
    ASSERT_EQ(cart_load_state(other), 68u);
    // A null read handler means a direct read through the base, which is how ROM is read; the
    // write handler must drop writes so that the ROM storage stays intact.
    EXPECT_EQ(main_cpu.memory_map[0x20].read_word, nullptr);
    EXPECT_EQ(main_cpu.memory_map[0x20].write_word, bus_ignore_write_word);
    EXPECT_EQ(page_of(0x20), 5u);

    // Codes past the storage are refused and change nothing.
    for (std::uint8_t bad : {std::uint8_t{0x94}, std::uint8_t{0xC0}, std::uint8_t{0xFD}}) {
        // The copy also differs from the current map in bank 0x20 (0xFF against page 5) and in
        // register 1. Seeing both unchanged afterwards shows that the codes are checked before
        // anything is applied.
        std::uint8_t hostile[cart_state_size];
        std::memcpy(hostile, state, sizeof hostile);
        hostile[0x07] = bad;
        hostile[0x41] = 0x99;
        EXPECT_EQ(cart_load_state(hostile), 0u) << int(bad);
        EXPECT_EQ(page_of(0x20), 5u);
        EXPECT_EQ(cartridge.board.regs[1], 0x42);
    }
    std::uint8_t last[cart_state_size];
    std::memcpy(last, state, sizeof last);
    // A code is a 64 KB page number, so 0x93 covers 0x930000-0x93FFFF; 0x94, refused above, would
    // start just past it.
    last[0x07] = 0x93; // the last 64 KB of the storage
    EXPECT_EQ(cart_load_state(last), 68u);
}

TEST_F(Cartridge, BootRomBankCodeMapsABankSizedRepeat)
{
    load(make_md_image(0x100000));
    // Filled after load(), so a repeat built during set-up would not contain these bytes.
    for (std::size_t i = 0; i < boot_rom_size; ++i)
        boot_rom_image[i] = static_cast<std::uint8_t>(i * 3);
    std::uint8_t state[cart_state_size];
    cart_save_state(state);
    state[0] = 0xFE;
    ASSERT_EQ(cart_load_state(state), 68u);
    EXPECT_EQ(main_cpu.memory_map[0].base, boot_rom_bank);
    // 0xFFFF falls on offset 0x7FF of the 2 KB image, and the host-order word storage puts that
    // byte at index 0x7FE.
    EXPECT_EQ(map_read_byte(0xFFFF), boot_rom_image[0x7FE]); // repeats every 2 KB
    EXPECT_EQ(map_read_word(0x0800), map_read_word(0x0000));
    std::uint8_t again[cart_state_size];
    cart_save_state(again);
    // Saving has to recognise the boot ROM bank by itself and write its code back, or a second
    // round trip would lose the mapping.
    EXPECT_EQ(again[0], 0xFE);
}

TEST_F(Cartridge, ResetRestoresBanksOnlyForBoardsThatAskForIt)
{
    bytes img = make_md_image(0x400000);
    set_text(img, 0x100, 16, "SEGA SSF");
    load(img);
    // The register switches a 512 KB region: value 2 selects 2 * 0x80000 = 0x100000, so bank 0x08
    // shows page 0x10.
    cart_ssf_bank_write(0xA130F3, 2);
    EXPECT_EQ(page_of(0x08), 0x10u);
    cart_reset(1);
    EXPECT_EQ(page_of(0x08), 0x08u);

    // The same switch on the plain board survives the reset, so a program there keeps the pages it
    // selected.
    load(make_md_image(0x400000));
    cart_time_write(0xA130F3, 2);
    EXPECT_EQ(page_of(0x08), 0x10u);
    cart_reset(1);
    EXPECT_EQ(page_of(0x08), 0x10u);
}

TEST_F(Cartridge, LockOnNeedsBothFilesAndTheSignature)
{
    scratch_dir dir;
    // Must be set before load(), because the lock-on check runs as part of set-up; load() itself
    // leaves the settings alone.
    core_settings.adapter_type = 3;
    bytes lockon(2 << 20, 0);
    std::memcpy(lockon.data() + 0x120, "VELOX & BRAMBLES", 16);
    // A marker that a generated image cannot show at this address, since page 0 has 0x00 there;
    // reading 0xA5 later proves that the lock-on image has replaced the loaded one.
    lockon[0x8000] = 0xA5;
    write_file("vb.bin", lockon);
    load(make_md_image(0x200000));
    EXPECT_EQ(cartridge.board_flags & 0x08, 0); // second chip missing
    EXPECT_EQ(page_of(1), 1u);

    write_file("vb2chip.bin", bytes(256 << 10, 0x3C));
    load(make_md_image(0x200000));
    EXPECT_EQ(cartridge.board_flags & 0x08, 0x08);
    EXPECT_EQ(map_read_byte(0x008000), 0xA5u);
    // The neighbouring byte is 0x00, so this also checks that the lock-on file was stored in the
    // right byte order.
    EXPECT_EQ(map_read_byte(0x008001), 0x00u);
    // The battery-RAM register also brings in the second chip at 0x300000.
    cart_time_write(0xA130F1, 1);
    EXPECT_EQ(map_read_byte(0x300000), 0x3Cu);
    cart_reset(1);
    // The reset removes the second chip again and returns bank 0x30 to the ROM mirror chosen by
    // the mask.
    EXPECT_EQ(main_cpu.memory_map[0x30].base, cartridge.rom + (0x300000 & cartridge.rom_mask));

    // Both files are still present; changing one letter of the signature is enough to turn the
    // lock-on down.
    lockon[0x120] = 'X';
    write_file("vb.bin", lockon);
    load(make_md_image(0x200000));
    EXPECT_EQ(cartridge.board_flags & 0x08, 0);
}
