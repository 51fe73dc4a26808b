// The CD unit's memory maps as both 68000s and the Z80 window reach them: the main CPU's boot
// ROM, program-RAM window and word RAM with their mirrors under both boot banks, the sub CPU's
// program RAM with write protection, unowned word RAM, backup RAM and mirrors, the 2M and 1M
// word-RAM layouts, the DMA into program RAM, and the console's set-up and reset of the unit.
#include "core/cd/cd_memory.h"

#include "core/bus_z80.h"
#include "core/cd/cd_data.h"
#include "core/cd/cd_interrupt.h"
#include "core/cd/cd_unit.h"
#include "core/console.h"
#include "core/cpu68000/m68000.h"
#include "core/host_words.h"
#include "core/system.h"
#include "core/video/vdp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Accesses as the 68000 core makes them: the bank's handler, else its base.
std::uint32_t read8(m68000_cpu &c, std::uint32_t a)
{
    // The bank index is address bits 16 to 23, giving 256 banks of 64 KB. A store keeps its words
    // in host order, so the byte at an even 68000 address sits at offset ^ 1; a handler instead
    // gets the whole 24-bit address.
    const m68000_memory_bank &b = c.memory_map[(a >> 16) & 0xFF];
    return b.read_byte ? b.read_byte(a & 0xFFFFFF) : b.base[(a & 0xFFFF) ^ 1];
}
std::uint32_t read16(m68000_cpu &c, std::uint32_t a)
{
    const m68000_memory_bank &b = c.memory_map[(a >> 16) & 0xFF];
    if (b.read_word)
        return b.read_word(a & 0xFFFFFF);
    // Bit 0 is dropped, so an odd address reads the word that contains it and raises no address
    // error here.
    return host_word_read(b.base, a & 0xFFFE);
}
// Handler and base are chosen separately for each kind of access, so a bank may take writes
// through a handler while its reads come straight from the base.
void write8(m68000_cpu &c, std::uint32_t a, std::uint32_t v)
{
    const m68000_memory_bank &b = c.memory_map[(a >> 16) & 0xFF];
    if (b.write_byte)
        b.write_byte(a & 0xFFFFFF, v);
    else
        b.base[(a & 0xFFFF) ^ 1] = static_cast<std::uint8_t>(v);
}
void write16(m68000_cpu &c, std::uint32_t a, std::uint32_t v)
{
    const m68000_memory_bank &b = c.memory_map[(a >> 16) & 0xFF];
    if (b.write_word) {
        b.write_word(a & 0xFFFFFF, v);
        return;
    }
    // The value is narrowed first, then copied in host order, which matches the byte order that
    // the ^ 1 in the byte accesses expects.
    const auto w = static_cast<std::uint16_t>(v);
    std::memcpy(b.base + (a & 0xFFFE), &w, 2);
}
// The Z80 window's access to a 68000 address.
std::uint8_t window_read(std::uint32_t a)
{
    // The window has its own handler table, separate from the main CPU's. Without an entry here
    // the access goes straight to the main map's base and bypasses that map's byte handlers, so a
    // bank that must not be touched directly needs a handler in both tables.
    const z80_window_entry &e = z80_window_map[(a >> 16) & 0xFF];
    return e.read ? e.read(a) : main_cpu.memory_map[(a >> 16) & 0xFF].base[(a & 0xFFFF) ^ 1];
}
void window_write(std::uint32_t a, std::uint8_t v)
{
    const z80_window_entry &e = z80_window_map[(a >> 16) & 0xFF];
    if (e.write)
        e.write(a, v);
    else
        main_cpu.memory_map[(a >> 16) & 0xFF].base[(a & 0xFFFF) ^ 1] = v;
}

// A CD console through the console's own set-up and hard reset.
void start_console(std::uint8_t boot_bank)
{
    // The system type, video standard, clock rate and boot bank are globals that outlive a test,
    // so they are set before the set-up and reset run.
    system_type = system_mcd;
    vdp_pal = 0;
    master_clock_rate = master_clock_rate_ntsc;
    cd_unit.boot_bank = boot_bank;
    // Clears what an earlier test or boot-bank pass wrote. Tests therefore put their own ROM words
    // in after this helper, not before it.
    std::memset(cd_unit.bios_rom, 0, cd_bios_rom_size);
    console_setup();
    console_reset(1);
}

TEST(CdMemory, MainMapShowsRomWindowAndWordRamWithTheirMirrorsUnderBothBootBanks)
{
    // The first 2 MB repeat every four 64 KB banks: two of ROM, then two of the window. Bank 29 is
    // 4 * 7 + 1 and shows the second ROM bank; bank 31 is 4 * 7 + 3 and shows the second window
    // bank. Word RAM repeats every four banks above that, so bank 63 shows its last one.
    const struct {
        std::uint32_t offset; // from the unit's first address
        std::uint16_t word;
        const char *why;
    } cases[] = {
        {0x000100, 0x1234, "boot ROM"},
        {0x010100, 0x2345, "boot ROM, second bank"},
        {0x040100, 0x1234, "boot ROM mirror (k = 4)"},
        {0x1D0100, 0x2345, "boot ROM mirror (k = 29)"},
        {0x020100, 0x3456, "program-RAM window"},
        {0x060100, 0x3456, "window mirror (k = 6)"},
        {0x1F0100, 0x4567, "window mirror (k = 31)"},
        {0x200100, 0x5678, "word RAM"},
        {0x230100, 0x6789, "word RAM, last bank"},
        {0x240100, 0x5678, "word RAM mirror (k = 36)"},
        {0x3F0100, 0x6789, "word RAM mirror (k = 63)"},
    };
    for (std::uint8_t boot_bank : {0, 64}) {
        start_console(boot_bank);
        // Each store gets a different word in each bank under test, so a mirror that lands in the
        // wrong store or the wrong 64 KB reads a wrong value.
        host_word_write(cd_unit.bios_rom, 0x00100, 0x1234);
        host_word_write(cd_unit.bios_rom, 0x10100, 0x2345);
        host_word_write(cd_unit.program_ram, 0x00100, 0x3456);
        host_word_write(cd_unit.program_ram, 0x10100, 0x4567);
        host_word_write(cd_unit.word_ram_2m, 0x00100, 0x5678);
        host_word_write(cd_unit.word_ram_2m, 0x30100, 0x6789);
        // Boot bank 0 puts the unit at 0x000000 and word RAM at 0x200000; boot bank 64 puts them
        // at 0x400000 and 0x600000.
        const std::uint32_t unit = std::uint32_t{boot_bank} << 16;
        for (const auto &c : cases) {
            const std::uint32_t a = unit + c.offset;
            SCOPED_TRACE(testing::Message() << c.why << " at 0x" << std::hex << a);
            EXPECT_EQ(read16(main_cpu, a), c.word);
            EXPECT_EQ(read8(main_cpu, a), c.word >> 8u);
            EXPECT_EQ(read8(main_cpu, a + 1), c.word & 0xFFu);
            // The Z80 path must agree with the 68000 path byte for byte, high byte at the even
            // address.
            EXPECT_EQ(window_read(a), c.word >> 8u);
            EXPECT_EQ(window_read(a + 1), c.word & 0xFFu);
        }
    }
}

TEST(CdMemory, MainWritesLandOnlyWhereTheyMay)
{
    enum kind { w8, w16, z80 };
    // The rows run in order and share their stores. The two byte writes to 0x260100 build on each
    // other: 0x1234 becomes 0x12AB, then 0xCDAB. The rows expecting 0x0099 and 0x0077 write only
    // the low byte, so the high byte must be zero beforehand.
    const struct {
        kind k;
        std::uint32_t offset, value;
        const std::uint8_t *store; // where the word is checked
        std::uint32_t store_offset;
        std::uint16_t after;
        const char *why;
    } cases[] = {
        {w16, 0x000100, 0xBEEF, cd_unit.bios_rom, 0x100, 0x1234, "the boot ROM ignores writes"},
        {w8, 0x040101, 0xEF, cd_unit.bios_rom, 0x100, 0x1234, "so do its mirrors"},
        {z80, 0x000101, 0xEF, cd_unit.bios_rom, 0x100, 0x1234, "and the Z80"},
        {w16, 0x060200, 0xBEEF, cd_unit.program_ram, 0x200, 0xBEEF, "window mirror"},
        {z80, 0x070201, 0x99, cd_unit.program_ram, 0x10200, 0x0099, "Z80 through a window mirror"},
        {w8, 0x260101, 0xAB, cd_unit.word_ram_2m, 0x20100, 0x12AB, "mirror byte keeps the other byte"},
        {w8, 0x260100, 0xCD, cd_unit.word_ram_2m, 0x20100, 0xCDAB, ""},
        {z80, 0x350103, 0x77, cd_unit.word_ram_2m, 0x10102, 0x0077, "Z80 through a word-RAM mirror"},
    };
    for (std::uint8_t boot_bank : {0, 64}) {
        start_console(boot_bank);
        // The ROM word is set directly in its store, since the map refuses writes to it, and must
        // still read 0x1234 after the three attempts.
        host_word_write(cd_unit.bios_rom, 0x100, 0x1234);
        host_word_write(cd_unit.word_ram_2m, 0x20100, 0x1234);
        const std::uint32_t unit = std::uint32_t{boot_bank} << 16;
        for (const auto &c : cases) {
            const std::uint32_t a = unit + c.offset;
            SCOPED_TRACE(testing::Message() << c.why << " at 0x" << std::hex << a);
            switch (c.k) {
            case w8: write8(main_cpu, a, c.value); break;
            case w16: write16(main_cpu, a, c.value); break;
            case z80: window_write(a, static_cast<std::uint8_t>(c.value)); break;
            }
            // Checks the whole word in the store itself, not through the map, so a byte written to
            // the wrong half shows up as well as a lost write.
            EXPECT_EQ(host_word_read(c.store, c.store_offset), c.after);
        }
    }
}

TEST(CdMemory, ProgramRamWindowFollowsItsBankAndClosesWhileTheSubCpuRuns)
{
    start_console(64);
    // The window shows 128 KB at a time, so bank 2 starts at 2 * 0x20000 = 0x40000. The further
    // 0x10010 falls in the window's second 64 KB, seen at 0x430010.
    host_word_write(cd_unit.program_ram, 0x40000 + 0x10010, 0x4242);
    cd_program_ram_window_select(2);
    EXPECT_EQ(read16(main_cpu, 0x430010), 0x4242u);
    EXPECT_EQ(read16(main_cpu, 0x470010), 0x4242u) << "the mirrors follow the window";

    // The sub CPU owns it: open bus (the word at the main pc) and ignored writes.
    main_cpu.pc = 0x400100;
    // The main pc was set to ROM offset 0x100, so this word is what an open-bus read must return.
    host_word_write(cd_unit.bios_rom, 0x100, 0x4E71);
    cd_program_ram_window_access(1);
    EXPECT_EQ(read16(main_cpu, 0x430010), 0x4E71u);
    EXPECT_EQ(read16(main_cpu, 0x470010), 0x4E71u);
    // Neither write may reach program RAM. The final read after reopening proves it: the old
    // 0x4242 would otherwise have become 0x1111 or had its low byte changed to 0x11.
    write16(main_cpu, 0x430010, 0x1111);
    window_write(0x430011, 0x11);
    // The Z80 gets 0xFF from the closed window, not a byte of the word at the main pc.
    EXPECT_EQ(window_read(0x430011), 0xFFu);
    cd_program_ram_window_access(0);
    EXPECT_EQ(read16(main_cpu, 0x430010), 0x4242u);
}

TEST(CdMemory, SubMapProtectsProgramRamAndServesBackupRamAndMirrors)
{
    enum kind { w8, w16, r8, r16 };
    // The steps form one sequence: a read checks what earlier writes left, so reordering them
    // changes the expected values. The 0x2244 read, for example, needs both the byte stored at
    // 0x000400 and the one stored through bank 0x10 at 0x100401.
    const struct {
        kind k;
        std::uint32_t address, value; // value written, or the value a read must return
        const char *why;
    } steps[] = {
        {w8, 0x0003FF, 0x11, "below the boundary: dropped"},
        {r8, 0x0003FF, 0x00, ""},
        {w8, 0x000400, 0x22, "at the boundary: stored"},
        {r8, 0x000400, 0x22, ""},
        {w8, 0x1003FF, 0x33, "bank 0x10 is protected the same"},
        {r8, 0x1003FF, 0x00, ""},
        {w8, 0x100401, 0x44, ""},
        {r16, 0x000400, 0x2244, ""},
        {w16, 0x0003FE, 0x5555, "a word below the boundary"},
        {r16, 0x0003FE, 0x0000, ""},
        {w16, 0x020000, 0x6666, "banks 2-7 are not protected"},
        {r16, 0x120000, 0x6666, ""},
        {w16, 0x180010, 0x7777, "word RAM mirror"},
        {r16, 0x080010, 0x7777, ""},
        {r8, 0xF80011, 0x77, ""},
        {w8, 0x0E0003, 0x88, "backup RAM on odd bytes"},
        {r8, 0x1E0003, 0x88, "and its mirrors"},
        {r8, 0x0E0002, 0xFF, "even bytes read 0xFF"},
        {w8, 0x0E0002, 0x99, "and drop writes"},
        {r16, 0x0E0002, 0xFF88, ""},
        {w16, 0x2E0002, 0xAAAA, "a word stores its low byte"},
        {r8, 0x0E0003, 0xAA, ""},
    };
    start_console(0);
    // The boundary is the register value times 0x200, so 2 protects 0x000 to 0x3FF.
    cd_register_byte(0x02) = 2; // write protection up to 0x400
    for (const auto &s : steps) {
        SCOPED_TRACE(testing::Message() << s.why << " at 0x" << std::hex << s.address);
        switch (s.k) {
        case w8: write8(sub_cpu, s.address, s.value); break;
        case w16: write16(sub_cpu, s.address, s.value); break;
        case r8: EXPECT_EQ(read8(sub_cpu, s.address), s.value); break;
        case r16: EXPECT_EQ(read16(sub_cpu, s.address), s.value); break;
        }
    }
    // Backup RAM stores one byte per odd address, so 0x0E0003 is index 1. The value is the low
    // byte of the word written through the mirror at 0x2E0002.
    EXPECT_EQ(cd_unit.backup_ram[1], 0xAA);
}

TEST(CdMemory, EveryBankOfBothMapsHasAStore)
{
    for (std::uint8_t boot_bank : {0, 64}) {
        start_console(boot_bank);
        for (unsigned b = 0; b < 256; ++b) {
            EXPECT_NE(main_cpu.memory_map[b].base, nullptr) << "main bank " << b;
            EXPECT_NE(sub_cpu.memory_map[b].base, nullptr) << "sub bank " << b;
        }
        // A fetch from the register bank reads its store rather than a null pointer.
        sub_cpu.pc = 0xFF8000;
        // The sub CPU does not own this word RAM, so the read returns the word at its pc. That
        // word is taken from the base of bank 0xFF, which is why even a bank served by handlers
        // needs a base.
        EXPECT_EQ(read16(sub_cpu, 0x0C0000), 0u);
    }
}

// MOVE.W $0C0000,D0; MOVE.B $0C0001,D1; NOP; BRA.S *: in the 2M layout the sub CPU does not
// own 0x0C0000, whose reads give the next instruction word the CPU would fetch.
TEST(CdMemory, UnownedWordRamReadsTheWordAtTheSubPc)
{
    start_console(0);
    // Each MOVE is three words long. When the first one reads, the pc is already at 0x1006, where
    // 0x1239 stands; when the second one reads, it is at 0x100C, on the NOP.
    const std::uint16_t program[] = {0x3039, 0x000C, 0x0000, 0x1239, 0x000C, 0x0001, 0x4E71, 0x60FE};
    host_word_write(cd_unit.program_ram, 0, 0x0000);
    host_word_write(cd_unit.program_ram, 2, 0x8000); // stack
    host_word_write(cd_unit.program_ram, 4, 0x0000);
    host_word_write(cd_unit.program_ram, 6, 0x1000); // start
    for (unsigned i = 0; i < std::size(program); ++i)
        host_word_write(cd_unit.program_ram, 0x1000 + 2 * i, program[i]);
    // The reset loads the stack pointer and pc from program RAM, so the vectors must be in place
    // before it.
    m68000_sub_reset();
    // All ones make a read that never reached the register differ from both expected values.
    sub_cpu.registers[0] = sub_cpu.registers[1] = 0xFFFFFFFF;
    // A target one unit ahead is passed by a single instruction, so each call runs one MOVE.
    m68000_sub_run_until(sub_cpu.cycles + 1);
    m68000_sub_run_until(sub_cpu.cycles + 1);
    EXPECT_EQ(sub_cpu.registers[0] & 0xFFFF, 0x1239u);
    EXPECT_EQ(sub_cpu.registers[1] & 0xFF, 0x71u) << "an odd byte is the low byte of the NOP";
    write16(sub_cpu, 0x0C0000, 0x1234);
    EXPECT_EQ(host_word_read(cd_unit.word_ram_2m, 0), 0u) << "writes are dropped";
}

TEST(CdMemory, LayoutSwapsKeepTheContentsAndAHardResetRebuilds2MFromTheBanks)
{
    start_console(64);
    // The pattern gives different values to all words within one 64 KB bank, so a swapped or
    // shifted word is noticed.
    for (std::uint32_t i = 0; i < cd_word_ram_size; i += 2)
        host_word_write(cd_unit.word_ram_2m, i, static_cast<std::uint16_t>(i * 5 + 1));
    std::vector<std::uint8_t> before(cd_unit.word_ram_2m, cd_unit.word_ram_2m + cd_word_ram_size);

    // The contents are split into the banks before the 1M map goes in. Even 2M words go to bank 0
    // and odd ones to bank 1, so bank byte offset b comes from 2M offset 2b or 2b + 2.
    cd_word_ram_split();
    cd_word_ram_map_1m(0);
    // Main owns bank 0 (even 2M words) at 0x600000, the sub CPU bank 1 (odd words) at 0x0C0000.
    EXPECT_EQ(read16(main_cpu, 0x610000), host_word_read(before.data(), 0x20000));
    // Bank 1 offset 0x10002 comes from 2M offset 2 * 0x10002 + 2 = 0x20006.
    EXPECT_EQ(read16(sub_cpu, 0x0D0002), host_word_read(before.data(), 0x20006));
    EXPECT_EQ(read16(sub_cpu, 0x1C0000), host_word_read(before.data(), 2)) << "sub mirror follows";
    EXPECT_NE(main_cpu.memory_map[0x62].read_word, nullptr) << "cell view";
    EXPECT_NE(sub_cpu.memory_map[0x08].read_word, nullptr) << "pixel view";
    // Only the owners change, not the contents: main now sees bank 1, where offset 2 comes from 2
    // * 2 + 2 = 6, and the sub CPU sees bank 0, where offset 2 comes from 4.
    cd_word_ram_map_1m(1);
    EXPECT_EQ(read16(main_cpu, 0x600002), host_word_read(before.data(), 6));
    EXPECT_EQ(read16(sub_cpu, 0x0C0002), host_word_read(before.data(), 4));

    // The join mirrors the split: the words are interleaved back into the 2M store first, then
    // both CPUs are mapped to it.
    cd_word_ram_join();
    cd_word_ram_map_2m();
    EXPECT_EQ(std::memcmp(cd_unit.word_ram_2m, before.data(), cd_word_ram_size), 0);
    EXPECT_EQ(read16(main_cpu, 0x630000), host_word_read(before.data(), 0x30000));
    EXPECT_EQ(read16(sub_cpu, 0x0B0000), host_word_read(before.data(), 0x30000));

    // The reset joins whatever the layout: the banks win over a live 2M copy.
    host_word_write(cd_unit.word_ram_banks[1], 0, 0xABCD);
    console_reset(1);
    // The first word of bank 1 is the second 2M word, at byte offset 2.
    EXPECT_EQ(host_word_read(cd_unit.word_ram_2m, 2), 0xABCDu);
    EXPECT_EQ(read16(main_cpu, 0x600002), 0xABCDu);
}

TEST(CdMemory, CyclesPerLineFollowTheMasterClock)
{
    const struct {
        std::uint32_t rate, cycles_per_line;
    } cases[] = {{master_clock_rate_ntsc, 3184}, {master_clock_rate_pal, 3214}};
    for (const auto &c : cases) {
        master_clock_rate = c.rate;
        cd_setup();
        EXPECT_EQ(cd_unit.cycles_per_line, c.cycles_per_line) << c.rate;
    }
    // The rate is global and the reset test below calls the console set-up without choosing one,
    // so the NTSC rate is put back.
    master_clock_rate = master_clock_rate_ntsc;
}

TEST(CdMemory, ProgramRamDmaWrapsAndAProtectedChunkOnlyAdvances)
{
    start_console(0);
    cd_data_controller &dc = cd_data_controller_state;
    for (unsigned i = 0; i < 512; ++i)
        dc.sector_buffer[i] = static_cast<std::uint8_t>(i);
    dc.transfer_address = 0;
    // The destination register counts units of 8 bytes: 0xFFFF * 8 = 0x7FFF8, the last 8 bytes of
    // the 512 KB program RAM.
    cd_unit.registers[0x0A >> 1] = 0xFFFF;
    // The length is in words, so this moves 512 bytes. Four words fit before the end and the last
    // one lands at 0x1F6.
    cd_program_ram_dma_write(256);
    EXPECT_EQ(host_word_read(cd_unit.program_ram, 0x7FFF8), 0x0001u);
    EXPECT_EQ(host_word_read(cd_unit.program_ram, 0x7FFFE), 0x0607u);
    EXPECT_EQ(host_word_read(cd_unit.program_ram, 0), 0x0809u) << "wraps after four words";
    EXPECT_EQ(host_word_read(cd_unit.program_ram, 0x1F6), 0xFEFFu);
    // 512 bytes are 64 units, and 0xFFFF + 64 wraps in 16 bits to 0x003F.
    EXPECT_EQ(cd_unit.registers[0x0A >> 1], 0x003Fu);
    EXPECT_EQ(dc.transfer_address, 512u);

    cd_register_byte(0x02) = 1; // protects 0x000-0x1FF
    cd_unit.registers[0x0A >> 1] = 0x003F; // 0x1F8: starts below the boundary
    std::memset(cd_unit.program_ram, 0, 0x400);
    // Sixteen bytes from 0x1F8 would reach 0x207, across the boundary at 0x200. The start decides
    // for the whole chunk, yet the destination advances by 2 units and the source by 16 bytes, as
    // if it had been stored.
    cd_program_ram_dma_write(8);
    for (std::uint32_t o = 0; o < 0x400; o += 2)
        ASSERT_EQ(host_word_read(cd_unit.program_ram, o), 0u) << "dropped whole, also past 0x200";
    EXPECT_EQ(cd_unit.registers[0x0A >> 1], 0x0041u);
    EXPECT_EQ(dc.transfer_address, 528u);
}

TEST(CdMemory, ConsoleResetStartsBothCpusWithTheSubHeldIn2M)
{
    for (std::uint8_t boot_bank : {0, 64}) {
        system_type = system_mcd;
        vdp_pal = 0;
        cd_unit.boot_bank = boot_bank;
        console_setup();
        // The main CPU's vectors come from whatever sits at 0: the boot ROM booting from disc.
        std::uint8_t *bank0 = main_cpu.memory_map[0].base;
        host_word_write(bank0, 0, 0x00FF);
        host_word_write(bank0, 2, 0xFE00);
        host_word_write(bank0, 4, 0x0000);
        host_word_write(bank0, 6, 0x0200);
        // The 1M map, the changed register and the held main CPU are left dirty on purpose, so the
        // checks below show that the hard reset itself undoes them.
        cd_word_ram_map_1m(1);
        cd_register_byte(0x03) = 0x05;
        main_cpu.stopped = 2;
        console_reset(1);
        SCOPED_TRACE(int{boot_bank});
        EXPECT_EQ(main_cpu.pc, 0x200u);
        EXPECT_EQ(main_cpu.registers[15], 0x00FFFE00u);
        EXPECT_EQ(main_cpu.stopped, 0u);
        EXPECT_EQ(main_cpu.cycles, console_m68k_start_clock(262, 0));
        EXPECT_EQ(sub_cpu.stopped, 2u) << "held";
        // Sub CPU time runs at four units per CPU cycle: 40 * 4 = 160.
        EXPECT_EQ(sub_cpu.cycles, 160u) << "its reset's 40 cycles from 0";
        EXPECT_EQ(cd_register_byte(0x01), 0x02);
        EXPECT_EQ(cd_register_byte(0x03), 0x01);
        EXPECT_EQ(cd_register_byte(0x07), 0x01);
        EXPECT_EQ(cd_unit.registers[0x36 >> 1], 0x0100u);
        // In the 1M layout this bank is the cell view and has a read handler; plain 2M word RAM
        // has none.
        EXPECT_EQ(main_cpu.memory_map[boot_bank + 0x22].read_word, nullptr) << "2M again";
        const std::uint8_t *rom = main_cpu.memory_map[boot_bank].base;
        // The reset leaves the long word 0x00FFFFFF at 0x70, the 68000's level 4 autovector, in
        // the boot ROM store.
        EXPECT_EQ(host_word_read(rom, 0x70), 0x00FFu);
        EXPECT_EQ(host_word_read(rom, 0x72), 0xFFFFu);
    }
}

TEST(CdMemory, SoftResetClearsTheRegistersAboveTheControlWordsAndLeavesCpusAndWordRam)
{
    start_console(0);
    cd_word_ram_map_1m(0);
    // The state is filled with values that differ from what a reset leaves, so that each field
    // shows whether the soft reset clears, presets or keeps it.
    cd_unit.registers[0x00 >> 1] = 0x0101;
    cd_unit.registers[0x02 >> 1] = 0x0205;
    cd_unit.registers[0x10 >> 1] = 0x1234;
    cd_unit.registers[0x1FE >> 1] = 0x5678;
    cd_unit.word_ram_swap_request = 1;
    cd_unit.pending_interrupts = 0x10;
    cd_unit.timer_countdown = 99;
    cd_unit.line_start = 4000;
    sub_cpu.cycles = 5000;
    sub_cpu.stopped = 0;
    sub_cpu.pc = 0x1234;
    sub_cpu.poll_flags = main_cpu.poll_flags = 0x8001;
    cd_reset(0);
    EXPECT_EQ(cd_unit.registers[0x00 >> 1], 0x0101u);
    EXPECT_EQ(cd_unit.registers[0x02 >> 1], 0x0205u);
    EXPECT_EQ(cd_unit.registers[0x10 >> 1], 0u);
    EXPECT_EQ(cd_unit.registers[0x1FE >> 1], 0u);
    EXPECT_EQ(cd_unit.registers[0x0A >> 1], 0xFFFFu);
    EXPECT_EQ(cd_unit.registers[0x4A >> 1], 0xFFFFu);
    EXPECT_EQ(cd_unit.registers[0x40 >> 1], 0x000Fu);
    EXPECT_EQ(cd_unit.word_ram_swap_request, 1);
    EXPECT_EQ(cd_unit.pending_interrupts, 0);
    EXPECT_EQ(cd_unit.timer_countdown, 0);
    EXPECT_EQ(sub_cpu.cycles, 5000u);
    EXPECT_EQ(sub_cpu.pc, 0x1234u);
    EXPECT_EQ(sub_cpu.stopped, 0u);
    EXPECT_EQ(sub_cpu.poll_flags | main_cpu.poll_flags, 0u);
    // The stopwatch restarts from the sub CPU's current time, because the soft reset does not set
    // that clock back.
    EXPECT_EQ(cd_unit.stopwatch_base, 5000u);
    // The sub CPU is 1,000 units past the line start, so the accumulator becomes 3 * -1,000 =
    // -3,000, held as a wrapped unsigned value.
    EXPECT_EQ(cd_drive.tick_accumulator, std::uint32_t(3 * (4000u - 5000u)));
    EXPECT_NE(main_cpu.memory_map[0x22].read_word, nullptr) << "still 1M";
}

// The sub CPU on the unit's own map: held from the reset, TAS writing back through the backup
// RAM's handler, STOP ending its slice exactly, and a level-3 line taken through the unit's
// acknowledge.
TEST(CdMemory, SubCpuStartsHeldThenRunsFromProgramRamAndTakesItsLines)
{
    start_console(0);
    const std::uint16_t program[] = {0x4AD0, 0x4E72, 0x2000, 0x60FE}; // TAS (A0); STOP #$2000
    const std::uint16_t vectors[] = {0x0000, 0x8000, 0x0000, 0x1000};
    for (unsigned i = 0; i < 4; ++i) {
        host_word_write(cd_unit.program_ram, 2 * i, vectors[i]);
        host_word_write(cd_unit.program_ram, 0x1000 + 2 * i, program[i]);
    }
    // Autovector n sits at 4 * (24 + n), so level 3 is at 0x6C. Its handler at 0x2000 is a branch
    // to itself, which keeps the pc there.
    host_word_write(cd_unit.program_ram, 0x6C, 0x0000);
    host_word_write(cd_unit.program_ram, 0x6E, 0x2000); // level 3
    host_word_write(cd_unit.program_ram, 0x2000, 0x60FE);
    cd_unit.backup_ram[0] = 0x05;
    console_reset(1); // reads the vectors from program RAM, keeps its contents

    m68000_sub_run_until(1000);
    EXPECT_EQ(sub_cpu.cycles, 1000u) << "held: the slice passes";
    EXPECT_EQ(sub_cpu.pc, 0x1000u);

    m68000_sub_resume();
    // Register 8 is A0. The odd address 0x0E0001 selects backup RAM byte 0.
    sub_cpu.registers[8] = 0x0E0001;
    // The clock stands at 1,000, so one more unit runs just the TAS. It sets bit 7 of the byte it
    // read, 0x05, giving 0x85, while the flags reflect the value before the change.
    m68000_sub_run_until(1001);
    EXPECT_EQ(cd_unit.backup_ram[0], 0x85);
    EXPECT_EQ(m68000_sub_get_register(17) & 0x0C, 0u) << "N and Z from 0x05";

    m68000_sub_run_until(sub_cpu.cycles + 1000);
    const std::uint32_t stopped_at = sub_cpu.cycles;
    // Value 1 is the CPU's own STOP, which an interrupt ends; value 2, seen after the reset, is
    // the hold that needs a resume.
    EXPECT_EQ(sub_cpu.stopped, 1u);
    EXPECT_EQ(stopped_at, sub_cpu.cycle_target) << "STOP ends the slice exactly";
    m68000_sub_run_until(stopped_at + 500);
    EXPECT_EQ(sub_cpu.cycles, stopped_at + 500);
    // The pc rests after the two-byte TAS and the four-byte STOP: 0x1000 + 6.
    EXPECT_EQ(sub_cpu.pc, 0x1006u);

    // Bit n of the mask enables level n. The STOP loaded 0x2000 into the status register, which
    // leaves the CPU's own mask at 0, so level 3 can get through.
    cd_register_byte(0x33) = 0x08; // level 3 enabled
    cd_raise_interrupt(3);
    m68000_sub_run_until(sub_cpu.cycles + 1);
    EXPECT_EQ(sub_cpu.stopped, 0u);
    EXPECT_EQ(sub_cpu.pc, 0x2000u);
    EXPECT_EQ(sub_cpu.interrupt_mask, 0x300u);
    EXPECT_EQ(cd_unit.pending_interrupts & 0x08, 0) << "the acknowledge drops the line";
    EXPECT_EQ(sub_cpu.interrupt_level, 0u);
    // The exception frame takes 6 bytes below 0x8000: the status register at 0x7FFA, then the
    // return address at 0x7FFC with its low word at 0x7FFE.
    EXPECT_EQ(sub_cpu.registers[15], 0x7FFAu);
    EXPECT_EQ(read16(sub_cpu, 0x7FFA), 0x2000u) << "SR pushed";
    EXPECT_EQ(read16(sub_cpu, 0x7FFE), 0x1006u) << "PC after the STOP";
}

} // namespace
