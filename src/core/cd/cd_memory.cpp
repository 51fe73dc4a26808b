// The CD unit's memory maps, the word-RAM layouts and the main CPU's program-RAM window.
// Main bank numbers count from cd_unit.boot_bank (k below); the sub map repeats its 1 MB layout
// every 16 banks. Odd word offsets round down to the word, as in a direct 68000 access.
#include "core/cd/cd_memory.h"

#include "core/bus_m68k.h"
#include "core/bus_z80.h"
#include "core/cd/cd_graphics.h"
#include "core/cd/cd_unit.h"
#include "core/cpu68000/m68000.h"
#include "core/host_words.h"

#include <cstring>

namespace {

constexpr std::uint32_t bank_size = 0x10000;

// Rounds the offset down to an even byte and drops the bank bits, so callers can pass a full CPU
// address.
std::uint32_t word_of(const std::uint8_t *base, std::uint32_t a)
{
    return host_word_read(base, a & 0xFFFE);
}

void set_word_of(std::uint8_t *base, std::uint32_t a, std::uint32_t v)
{
    host_word_write(base, a & 0xFFFE, static_cast<std::uint16_t>(v));
}

// The sum wraps at 256 entries, so the result stays inside the map for any boot_bank. The same
// boot_bank must stay in force between setup and later layout changes, or they would rewrite other
// entries.
m68000_memory_bank &main_bank(unsigned k) { return main_cpu.memory_map[(cd_unit.boot_bank + k) & 0xFF]; }
z80_window_entry &window_entry(unsigned k) { return z80_window_map[(cd_unit.boot_bank + k) & 0xFF]; }

// Leaves the base alone, so a layout change can swap handlers and keep the store. A null handler
// means direct access through the base.
void set_handlers(m68000_memory_bank &b, m68000_read8_handler rb, m68000_read16_handler rw,
                  m68000_write8_handler wb, m68000_write16_handler ww)
{
    b.read_byte = rb;
    b.read_word = rw;
    b.write_byte = wb;
    b.write_word = ww;
}

// ---- forwarding to a primary bank, looked up at access time ----

std::uint32_t forward_read8(const m68000_memory_bank &t, std::uint32_t a)
{
    // A handler wins over the base and gets the full, untranslated address. On the direct path,
    // bytes sit swapped within each host word, so 68000 byte 0 (the high byte) is at index 1.
    return t.read_byte ? t.read_byte(a) : t.base[(a & 0xFFFF) ^ 1];
}
std::uint32_t forward_read16(const m68000_memory_bank &t, std::uint32_t a)
{
    return t.read_word ? t.read_word(a) : word_of(t.base, a);
}
void forward_write8(const m68000_memory_bank &t, std::uint32_t a, std::uint32_t v)
{
    if (t.write_byte)
        t.write_byte(a, v);
    else
        t.base[(a & 0xFFFF) ^ 1] = static_cast<std::uint8_t>(v);
}
void forward_write16(const m68000_memory_bank &t, std::uint32_t a, std::uint32_t v)
{
    if (t.write_word)
        t.write_word(a, v);
    else
        set_word_of(t.base, a, v);
}
std::uint8_t forward_window_read(unsigned bank, std::uint32_t a)
{
    // A null window handler falls back to the main CPU bank's base without consulting that bank's
    // own handlers. Any change of access must therefore update the window entry as well as the
    // 68000 bank.
    const z80_window_entry &e = z80_window_map[bank];
    if (e.read)
        return e.read(a);
    return main_cpu.memory_map[bank].base[(a & 0xFFFF) ^ 1];
}
void forward_window_write(unsigned bank, std::uint32_t a, std::uint8_t v)
{
    const z80_window_entry &e = z80_window_map[bank];
    if (e.write)
        e.write(a, v);
    else
        main_cpu.memory_map[bank].base[(a & 0xFFFF) ^ 1] = v;
}

// Takes the low two bits of the address's bank number, which match k & 3 only while boot_bank is a
// multiple of four. With boot_bank 0, address 0x060000 is bank 6 and resolves to bank 2. Mirrors
// using this have bit 1 of k set, so they land on k = 2 or 3 and cannot forward to themselves.
unsigned boot_primary(std::uint32_t a) { return (cd_unit.boot_bank + ((a >> 16) & 3)) & 0xFF; }
// Same reduction, offset to the word-RAM banks: with boot_bank 0, address 0x250000 is bank 0x25
// and resolves to 0x21.
unsigned word_ram_primary(std::uint32_t a) { return (cd_unit.boot_bank + 0x20 + ((a >> 16) & 3)) & 0xFF; }
// Keeps only the low four bank bits, so 0x18 becomes 8. Entries below 0x10 hold no mirror
// handlers, so forwarding ends after one step.
const m68000_memory_bank &sub_primary(std::uint32_t a) { return sub_cpu.memory_map[(a >> 16) & 0xF]; }

std::uint32_t write_protect_limit()
{
    // The largest value is 255 * 512 = 0x1FE00, which is below 0x20000. That is why only sub banks
    // 0 and 1 need checking write handlers. The register is read at each write, so a new boundary
    // applies without remapping.
    return std::uint32_t{cd_register_byte(cd_reg_write_protect)} * 512;
}

// The instruction word at the sub CPU's pc, through its bank's base: what the data bus holds
// when nothing drives it.
std::uint32_t sub_pc_word()
{
    // Reads through the base even when the bank has handlers, which is why every sub bank must
    // have a non-null base.
    const std::uint32_t pc = sub_cpu.pc;
    return word_of(sub_cpu.memory_map[(pc >> 16) & 0xFF].base, pc);
}

// Packs the odd bytes together and wraps at the RAM size, which must be a power of two for this
// mask. With 8 KB, address 0x4001 gives 0x2000, which wraps to index 0, so the contents repeat
// every 16 KB.
std::uint32_t backup_index(std::uint32_t a) { return (a >> 1) & (cd_backup_ram_size - 1); }

void map_main_unit()
{
    for (unsigned k = 0; k < 64; ++k) {
        m68000_memory_bank &b = main_bank(k);
        z80_window_entry &w = window_entry(k);
        // Below k = 32, banks come in groups of four: bit 1 clear selects boot ROM, bit 1 set
        // selects the program-RAM window. So k = 4 and 5 are ROM again, while 6 and 7 mirror banks
        // 2 and 3.
        if (k < 2 || (k < 32 && !(k & 2))) {
            // Boot ROM and its mirrors: writes go nowhere.
            b = {cd_unit.bios_rom + (k & 1) * bank_size, nullptr, nullptr, bus_ignore_write_byte,
                 bus_ignore_write_word};
            // The null read handler lets Z80 reads fall through to the ROM base, while writes need
            // an explicit handler to be dropped.
            w = {nullptr, z80_window_ignore_write};
        } else if (k < 4) {
            b = {cd_unit.program_ram + (k - 2) * bank_size, nullptr, nullptr, nullptr, nullptr};
            w = {nullptr, nullptr};
        } else if (k < 32) {
            // The base here is a fixed store for the bank. Handler accesses ignore it and follow
            // whatever banks 2 and 3 currently select.
            b = {cd_unit.program_ram + (k & 1) * bank_size, cd_main_boot_mirror_read8,
                 cd_main_boot_mirror_read16, cd_main_boot_mirror_write8, cd_main_boot_mirror_write16};
            w = {cd_z80_window_boot_mirror_read, cd_z80_window_boot_mirror_write};
        } else if (k < 36) {
            b = {cd_unit.word_ram_2m + (k & 3) * bank_size, nullptr, nullptr, nullptr, nullptr};
            w = {nullptr, nullptr};
        } else {
            b = {cd_unit.word_ram_2m + (k & 3) * bank_size, cd_main_word_ram_mirror_read8,
                 cd_main_word_ram_mirror_read16, cd_main_word_ram_mirror_write8,
                 cd_main_word_ram_mirror_write16};
            w = {cd_z80_window_word_ram_mirror_read, cd_z80_window_word_ram_mirror_write};
        }
    }
}

void map_sub()
{
    for (unsigned m = 0; m < 256; ++m) {
        m68000_memory_bank &b = sub_cpu.memory_map[m];
        const unsigned n = m & 0xF;
        // The layout functions rewrite only the first 16 entries. Word-RAM repeats must therefore
        // forward, whereas program RAM keeps its place and its repeats can point straight at it.
        const bool primary = m < 0x10;
        if (n < 2) {
            // Only writes go through handlers, since protection does not affect reads. The
            // handlers mask the address themselves, so repeated banks can share them.
            b = {cd_unit.program_ram + n * bank_size, nullptr, nullptr, cd_sub_program_ram_write8,
                 cd_sub_program_ram_write16};
        } else if (n < 8) {
            b = {cd_unit.program_ram + n * bank_size, nullptr, nullptr, nullptr, nullptr};
        } else if (n < 14) {
            // Banks 8-11 cover the four 64 KB pieces in order, and 12-13 start again at pieces 0
            // and 1.
            b.base = cd_unit.word_ram_2m + (n & 3) * bank_size;
            if (!primary)
                set_handlers(b, cd_sub_mirror_read8, cd_sub_mirror_read16, cd_sub_mirror_write8,
                             cd_sub_mirror_write16);
            else if (n < 12)
                set_handlers(b, nullptr, nullptr, nullptr, nullptr);
            else
                set_handlers(b, cd_sub_word_ram_unowned_read8, cd_sub_word_ram_unowned_read16,
                             cd_sub_word_ram_unowned_write8, cd_sub_word_ram_unowned_write16);
        } else if (n == 14) {
            // All-handler banks still get a store: fetches and open-bus reads use the base.
            b = {m68000_dummy_page, cd_backup_ram_read8, cd_backup_ram_read16, cd_backup_ram_write8,
                 cd_backup_ram_write16};
        } else {
            b = {m68000_dummy_page, cd_sub_register_read8, cd_sub_register_read16,
                 cd_sub_register_write8, cd_sub_register_write16};
        }
    }
}

} // namespace

void cd_memory_map_setup()
{
    // boot_bank must already be set, because it decides which main entries get filled. Both maps
    // start in the 2M layout.
    map_main_unit();
    map_sub();
}

// ---- word-RAM layouts ----

void cd_word_ram_map_2m()
{
    // Only banks 32-33 need their base put back: the 1M layout leaves the bases of main banks
    // 34-35 and sub banks 8-11 unchanged and replaces just their handlers. Only the maps change
    // here; no word-RAM contents are moved.
    for (unsigned k = 32; k < 34; ++k)
        main_bank(k).base = cd_unit.word_ram_2m + (k & 3) * bank_size;
    for (unsigned k = 34; k < 36; ++k) {
        set_handlers(main_bank(k), nullptr, nullptr, nullptr, nullptr);
        window_entry(k) = {nullptr, nullptr};
    }
    for (unsigned m = 8; m < 12; ++m)
        set_handlers(sub_cpu.memory_map[m], nullptr, nullptr, nullptr, nullptr);
    for (unsigned m = 12; m < 14; ++m)
        set_handlers(sub_cpu.memory_map[m], cd_sub_word_ram_unowned_read8,
                     cd_sub_word_ram_unowned_read16, cd_sub_word_ram_unowned_write8,
                     cd_sub_word_ram_unowned_write16);
}

void cd_word_ram_map_1m(unsigned ret)
{
    // The main CPU gets bank r and the sub CPU the other one. With ret = 1, the main CPU sees bank
    // 1 directly and as cells, while the sub CPU sees bank 0 as pixels and directly.
    const unsigned r = ret & 1;
    std::uint8_t *main_store = cd_unit.word_ram_banks[r];
    std::uint8_t *sub_store = cd_unit.word_ram_banks[1 - r];
    for (unsigned k = 32; k < 34; ++k)
        main_bank(k).base = main_store + (k & 1) * bank_size;
    // The handlers are tied to a bank number, so each value of r needs its own set. The Z80 window
    // entry is switched together with the 68000 handlers so that both show the same bank.
    for (unsigned k = 34; k < 36; ++k) {
        if (r == 0) {
            set_handlers(main_bank(k), cd_graphics_cell_read8_bank0, cd_graphics_cell_read16_bank0,
                         cd_graphics_cell_write8_bank0, cd_graphics_cell_write16_bank0);
            window_entry(k) = {cd_graphics_cell_window_read_bank0, cd_graphics_cell_window_write_bank0};
        } else {
            set_handlers(main_bank(k), cd_graphics_cell_read8_bank1, cd_graphics_cell_read16_bank1,
                         cd_graphics_cell_write8_bank1, cd_graphics_cell_write16_bank1);
            window_entry(k) = {cd_graphics_cell_window_read_bank1, cd_graphics_cell_window_write_bank1};
        }
    }
    // The pixel view takes one address per 4-bit pixel, so a 128 KB bank spreads over four 64 KB
    // map entries.
    for (unsigned m = 8; m < 12; ++m) {
        if (r == 0)
            set_handlers(sub_cpu.memory_map[m], cd_graphics_pixel_read8_bank1,
                         cd_graphics_pixel_read16_bank1, cd_graphics_pixel_write8_bank1,
                         cd_graphics_pixel_write16_bank1);
        else
            set_handlers(sub_cpu.memory_map[m], cd_graphics_pixel_read8_bank0,
                         cd_graphics_pixel_read16_bank0, cd_graphics_pixel_write8_bank0,
                         cd_graphics_pixel_write16_bank0);
    }
    // Replaces the whole entry, because both the base and the unowned-access handlers of the 2M
    // layout have to go.
    for (unsigned m = 12; m < 14; ++m)
        sub_cpu.memory_map[m] = {sub_store + (m & 1) * bank_size, nullptr, nullptr, nullptr, nullptr};
}

void cd_word_ram_split()
{
    // Deals out alternate words: 2M words 0, 1, 2, 3 become words 0 and 1 of bank 0 (from 0 and 2)
    // and of bank 1 (from 1 and 3). At i = 2 the sources are byte offsets 4 and 6. Copying two
    // bytes at a time keeps the byte order within each host word.
    for (std::uint32_t i = 0; i < cd_word_ram_bank_size; i += 2) {
        std::memcpy(cd_unit.word_ram_banks[0] + i, cd_unit.word_ram_2m + 2 * i, 2);
        std::memcpy(cd_unit.word_ram_banks[1] + i, cd_unit.word_ram_2m + 2 * i + 2, 2);
    }
}

void cd_word_ram_join()
{
    // Exact inverse of the split: bank 0 supplies the even words and bank 1 the odd ones,
    // overwriting the whole 2M image.
    for (std::uint32_t i = 0; i < cd_word_ram_bank_size; i += 2) {
        std::memcpy(cd_unit.word_ram_2m + 2 * i, cd_unit.word_ram_banks[0] + i, 2);
        std::memcpy(cd_unit.word_ram_2m + 2 * i + 2, cd_unit.word_ram_banks[1] + i, 2);
    }
}

// ---- the main CPU's program-RAM window (banks k = 2, 3) ----

void cd_program_ram_window_select(unsigned bank)
{
    // Each selection covers 128 KB, so bank 3 starts at 0x60000. Only bases change, so this works
    // whether or not access is currently open, and the mirrors and Z80 window follow because they
    // look the base up on each access.
    std::uint8_t *quarter = cd_unit.program_ram + (bank & 3) * 2 * bank_size;
    main_bank(2).base = quarter;
    main_bank(3).base = quarter + bank_size;
}

void cd_program_ram_window_access(int sub_runs)
{
    // Handlers change but the bases stay, so the selected quarter is still in place when access
    // opens again. Mirrors of these banks are blocked too, since they forward to these handlers.
    for (unsigned k = 2; k < 4; ++k) {
        if (sub_runs) {
            set_handlers(main_bank(k), bus_unmapped_read_byte, bus_unmapped_read_word,
                         bus_ignore_write_byte, bus_ignore_write_word);
            window_entry(k) = {z80_window_unused_read, z80_window_ignore_write};
        } else {
            set_handlers(main_bank(k), nullptr, nullptr, nullptr, nullptr);
            window_entry(k) = {nullptr, nullptr};
        }
    }
}

// ---- sub-side handlers ----

void cd_sub_program_ram_write8(std::uint32_t a, std::uint32_t v)
{
    // The mask removes the repeat of the 1 MB layout: 0x110010 becomes 0x10010.
    const std::uint32_t o = a & 0x7FFFF;
    // With the register at 0x10 the limit is 0x2000, so a write to 0x1FFF is dropped and one to
    // 0x2000 is stored. A register value of 0 protects nothing.
    if (o >= write_protect_limit())
        cd_unit.program_ram[o ^ 1] = static_cast<std::uint8_t>(v);
}

void cd_sub_program_ram_write16(std::uint32_t a, std::uint32_t v)
{
    // The limit is a multiple of 512 and the offset is even, so a word cannot straddle the
    // boundary and one comparison covers both bytes.
    const std::uint32_t o = a & 0x7FFFE;
    if (o >= write_protect_limit()) {
        host_word_write(cd_unit.program_ram, o, static_cast<std::uint16_t>(v));
    }
}

std::uint32_t cd_sub_word_ram_unowned_read8(std::uint32_t a)
{
    // Even addresses take the high byte of the word, as on the 68000's big-endian bus.
    const std::uint32_t w = sub_pc_word();
    return a & 1 ? w & 0xFF : w >> 8;
}
std::uint32_t cd_sub_word_ram_unowned_read16(std::uint32_t) { return sub_pc_word(); }
void cd_sub_word_ram_unowned_write8(std::uint32_t, std::uint32_t) {}
void cd_sub_word_ram_unowned_write16(std::uint32_t, std::uint32_t) {}

std::uint32_t cd_backup_ram_read8(std::uint32_t a) { return a & 1 ? cd_unit.backup_ram[backup_index(a)] : 0xFF; }
// The even address of a word gives the same index as its odd byte: a word read at 0x10 and a byte
// read at 0x11 both use index 8.
std::uint32_t cd_backup_ram_read16(std::uint32_t a) { return 0xFF00u | cd_unit.backup_ram[backup_index(a)]; }
void cd_backup_ram_write8(std::uint32_t a, std::uint32_t v)
{
    if (a & 1)
        cd_unit.backup_ram[backup_index(a)] = static_cast<std::uint8_t>(v);
}
void cd_backup_ram_write16(std::uint32_t a, std::uint32_t v)
{
    // Only the low byte is stored; the high byte falls on the even address, where there is no RAM.
    cd_unit.backup_ram[backup_index(a)] = static_cast<std::uint8_t>(v);
}

std::uint32_t cd_sub_mirror_read8(std::uint32_t a) { return forward_read8(sub_primary(a), a); }
// The address goes on with its mirror bank bits intact, so the primary's handlers have to reduce
// it themselves.
std::uint32_t cd_sub_mirror_read16(std::uint32_t a) { return forward_read16(sub_primary(a), a); }
void cd_sub_mirror_write8(std::uint32_t a, std::uint32_t v) { forward_write8(sub_primary(a), a, v); }
void cd_sub_mirror_write16(std::uint32_t a, std::uint32_t v) { forward_write16(sub_primary(a), a, v); }

// ---- main-side mirrors ----

std::uint32_t cd_main_boot_mirror_read8(std::uint32_t a) { return forward_read8(main_cpu.memory_map[boot_primary(a)], a); }
std::uint32_t cd_main_boot_mirror_read16(std::uint32_t a) { return forward_read16(main_cpu.memory_map[boot_primary(a)], a); }
void cd_main_boot_mirror_write8(std::uint32_t a, std::uint32_t v) { forward_write8(main_cpu.memory_map[boot_primary(a)], a, v); }
void cd_main_boot_mirror_write16(std::uint32_t a, std::uint32_t v) { forward_write16(main_cpu.memory_map[boot_primary(a)], a, v); }
// Z80 accesses resolve through the window table instead of the 68000 handlers, so a closed
// program-RAM window is closed here as well.
std::uint8_t cd_z80_window_boot_mirror_read(std::uint32_t a) { return forward_window_read(boot_primary(a), a); }
void cd_z80_window_boot_mirror_write(std::uint32_t a, std::uint8_t v) { forward_window_write(boot_primary(a), a, v); }

// Because the lookup happens on each access, this mirror follows layout switches: in the 1M layout
// k = 38 reduces to 34 and shows the cell view.
std::uint32_t cd_main_word_ram_mirror_read8(std::uint32_t a) { return forward_read8(main_cpu.memory_map[word_ram_primary(a)], a); }
std::uint32_t cd_main_word_ram_mirror_read16(std::uint32_t a) { return forward_read16(main_cpu.memory_map[word_ram_primary(a)], a); }
void cd_main_word_ram_mirror_write8(std::uint32_t a, std::uint32_t v) { forward_write8(main_cpu.memory_map[word_ram_primary(a)], a, v); }
void cd_main_word_ram_mirror_write16(std::uint32_t a, std::uint32_t v) { forward_write16(main_cpu.memory_map[word_ram_primary(a)], a, v); }
std::uint8_t cd_z80_window_word_ram_mirror_read(std::uint32_t a) { return forward_window_read(word_ram_primary(a), a); }
void cd_z80_window_word_ram_mirror_write(std::uint32_t a, std::uint8_t v) { forward_window_write(word_ram_primary(a), a, v); }
