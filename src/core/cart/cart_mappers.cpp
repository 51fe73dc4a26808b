// Cartridge board handlers: bank switches of the 0xA130xx time area and of the boards' own
// register banks. Bank b is the 64 KB at 68000 address b << 16; "page p" is the storage block
// at p << 16. Every page a handler computes stays inside the storage block (the masks below
// bound them), so a game's register writes can never move a bank outside it.
#include "core/bus_m68k.h"
#include "core/bus_z80.h"
#include "core/cart/backup_ram.h"
#include "core/cart/cartridge.h"
#include "core/cart/eeprom.h"
#include "core/core_settings.h"
#include "core/cpu68000/m68000.h"
#include "core/input/input.h"

#include <cstring>

namespace {

void show_pages(unsigned first_bank, unsigned count, std::size_t offset)
{
    for (unsigned k = 0; k < count; ++k)
        cart_map_rom(first_bank + k, offset + (std::size_t{k} << 16));
}

void restore_cartridge_bank(unsigned b)
{
    cart_map_rom(b, (std::size_t{b} << 16) & cartridge.rom_mask);
    cart_map_direct(b);
}

void set_reads(unsigned b, m68000_read8_handler byte, m68000_read16_handler word,
               z80_window_read_handler window)
{
    main_cpu.memory_map[b].read_byte = byte;
    main_cpu.memory_map[b].read_word = word;
    z80_window_map[b].read = window;
}

void set_writes(unsigned b, m68000_write8_handler byte, m68000_write16_handler word,
                z80_window_write_handler window)
{
    main_cpu.memory_map[b].write_byte = byte;
    main_cpu.memory_map[b].write_word = word;
    z80_window_map[b].write = window;
}

void ignore_writes(unsigned b)
{
    set_writes(b, bus_ignore_write_byte, bus_ignore_write_word, z80_window_ignore_write);
}

// Region r (banks 8r to 8r + 7) shows the 512 KB at offset.
void show_region(unsigned region, std::size_t offset) { show_pages(region * 8, 8, offset); }

void bank0_writes_ignored() { ignore_writes(0); }

bool shows_backup_ram(unsigned bank) { return cart_shows_backup_ram(bank); }

// Puts the ROM back on a bank of a 512 KB region, in line with the page of a bank of the
// region that shows ROM: its neighbour first. With none, the bank's own page.
void show_region_page(unsigned bank)
{
    unsigned other = bank ^ 1;
    for (unsigned k = 0; k < 8 && shows_backup_ram(other); ++k)
        other = (bank & ~7u) | k;
    std::size_t offset = (std::size_t{bank} << 16) & cartridge.rom_mask;
    const std::uint8_t hidden = cartridge.board.regs[0];
    if (other == bank || shows_backup_ram(other)) {
        // A RAM over the whole region: the page its register was last given behind the RAM.
        if (hidden & 0x80)
            offset = ((std::size_t{hidden & 0x0Fu} << 19) & cartridge.rom_mask) +
                     (std::size_t{bank & 7} << 16);
    } else {
        const std::size_t other_offset = cart_bank_offset(other);
        const std::size_t below = std::size_t{other - bank} << 16;
        const std::size_t above = std::size_t{bank - other} << 16;
        // A loaded state may have put any page on that bank: then the bank's own page.
        if (bank > other && other_offset + above + 0x10000 <= cartridge.rom_mask + 1u)
            offset = other_offset + above;
        else if (bank < other && other_offset >= below &&
                 other_offset - below + 0x10000 <= cartridge.rom_mask + 1u)
            offset = other_offset - below;
    }
    cart_map_rom(bank, offset);
    cart_map_direct(bank);
}

} // namespace

void cart_ignore_time_write(std::uint32_t, std::uint32_t) {}

void cart_time_write(std::uint32_t address, std::uint32_t value)
{
    if (address < 0xA13040) {
        for (unsigned b = 0; b < 0x40; ++b)
            cart_map_rom(b, std::size_t{((address & 0x3F) + b) & 0x3F} << 16);
        return;
    }
    if (address >= 0xA130F2) {
        show_region((address >> 1) & 7, (std::size_t{value} << 19) & cartridge.rom_mask);
        return;
    }
    // The battery-RAM register: bit 0 maps the RAM, bit 1 protects it.
    if (value & 1) {
        // A RAM longer than 64 KB shows over its own banks; a smaller one over bank 0x20.
        if (backup_ram.enabled && backup_ram.size > backup_ram_size)
            cart_map_backup_ram_range(0x20, 0x3F, !(value & 2));
        else if (backup_ram.enabled)
            cart_map_backup_ram(0x20, !(value & 2));
        if ((cartridge.board_flags & cart_board_lockon_chip2) && core_settings.adapter_type == 3)
            for (unsigned k = 0; k < 0x10; ++k)
                cart_map_rom(0x30 + k, cart_lockon_chip2_offset + (std::size_t{k & 3} << 16));
    } else {
        for (unsigned b = 0x20; b < 0x40; ++b)
            restore_cartridge_bank(b);
    }
}

void cart_ssf_bank_write(std::uint32_t address, std::uint32_t value)
{
    // The byte at 0xA130F1 is the board's battery-RAM register (region 0's bank register is
    // the word at 0xA130F0): bit 0 shows the RAM over the banks it is declared at, bit 1
    // protects it.
    if (address == 0xA130F1) {
        if (!backup_ram.enabled || backup_ram.kind != 0 || backup_ram.start >= 0x400000)
            return;
        const unsigned first = backup_ram.start >> 16;
        if (value & 1) {
            if ((first & 7) == 0 && backup_ram.size == 0x80000 && !shows_backup_ram(first))
                cartridge.board.regs[0] =
                    static_cast<std::uint8_t>(0x80 | ((cart_bank_offset(first) >> 19) & 0x0F));
            cart_map_backup_ram_range(0, 0x3F, !(value & 2));
            return;
        }
        for (unsigned b = first; b < first + (backup_ram.size >> 16) && b < 0x40; ++b)
            if (shows_backup_ram(b))
                show_region_page(b);
        return;
    }
    // A bank the RAM is switched over stays RAM: its chip select wins over the ROM's. A RAM
    // over the whole region keeps the region's page in regs[0] (bit 7: written) for later.
    unsigned region = (address >> 1) & 7;
    std::size_t offset = (std::size_t{value} << 19) & cartridge.rom_mask;
    unsigned ram_banks = 0;
    for (unsigned k = 0; k < 8; ++k) {
        if (shows_backup_ram(region * 8 + k))
            ++ram_banks;
        else
            cart_map_rom(region * 8 + k, offset + (std::size_t{k} << 16));
    }
    if (ram_banks == 8)
        cartridge.board.regs[0] = static_cast<std::uint8_t>(0x80 | (value & 0x0F));
}

void cart_ssf2_bank_write(std::uint32_t address, std::uint32_t value)
{
    if ((address & 0x0E) == 0)
        return; // region 0 is fixed on this board
    cart_ssf_bank_write(address, value);
}

void cart_t5740_bank_write(std::uint32_t address, std::uint32_t value)
{
    std::size_t offset = (std::size_t{value} << 19) & 0x780000;
    switch (address & 0xFF) {
    case 0x03: show_pages(0x28, 8, offset); break;
    case 0x05: show_pages(0x30, 8, offset); break;
    case 0x07: show_pages(0x38, 8, offset); break;
    case 0x09: spi_eeprom_write(value); break;
    default: break;
    }
}

std::uint32_t cart_bank_rotate_read(std::uint32_t address)
{
    for (unsigned b = 0; b < 0x40; ++b)
        cart_map_rom(b, std::size_t{((address >> 1) + b) & 0x3F} << 16);
    return 0xFFFF;
}

void cart_mirror_bank_write(std::uint32_t address, std::uint32_t value)
{
    std::uint8_t *regs = cartridge.board.regs;
    switch (address) {
    case 0x402000: regs[2] = static_cast<std::uint8_t>(value << 1); break;
    case 0x404000: regs[0] = static_cast<std::uint8_t>(value & 7); break;
    case 0x400000:
        regs[1] = static_cast<std::uint8_t>(value & 6);
        if (regs[2]) {
            // At most page 63 + 62: inside the storage.
            unsigned group = ((value & 6) << 3) | regs[0] * 2u;
            for (unsigned b = 0; b < 0x40; ++b)
                cart_map_rom(b, std::size_t{b % regs[2] + group} << 16);
        }
        break;
    default: break;
    }
}

void cart_bank1m_write(std::uint32_t address, std::uint32_t value)
{
    if (address < 0x600000)
        return;
    for (unsigned b = 0; b < 0x10; ++b)
        cart_map_rom(b, std::size_t{value ? value & 0x0F : b} << 16);
}

void cart_bank_transform_write(std::uint32_t address, std::uint32_t value)
{
    if (address <= 0x6FFFFF)
        return;
    if (!value) {
        for (unsigned b = 0; b < 0x10; ++b)
            cart_map_rom(b, std::size_t{b} << 16);
        return;
    }
    // A 1 MB view assembled from 32 KB halves in the scratch area at 4 MB.
    std::uint8_t *view = cartridge.rom + cart_sms_bios_offset;
    for (unsigned i = 0; i < 0x10; ++i) {
        std::size_t first = ((std::size_t{value} << 15) & 0x1F8000) | (std::size_t{i} << 16);
        std::size_t second = (std::size_t{i | ((value >> 1) & 0x1F)} << 16) + 0x8000;
        std::memcpy(view + (std::size_t{i} << 16), cartridge.rom + first, 0x8000);
        std::memcpy(view + (std::size_t{i} << 16) + 0x8000, cartridge.rom + second, 0x8000);
        cart_map_rom(i, cart_sms_bios_offset + (std::size_t{i} << 16));
    }
}

void cart_sf001_write(std::uint32_t address, std::uint32_t value)
{
    if (((address >> 8) & 0x0F) != 0x0E)
        return;
    if (value & 0x40) {
        for (unsigned b = 0; b < 0x40; ++b) {
            cart_map_rom(b, std::size_t{b} << 16);
            set_reads(b, bus_unmapped_read_byte, bus_unmapped_read_word, z80_window_unused_read);
            if (b)
                ignore_writes(b);
        }
    } else if (value & 0x80) {
        show_pages(0, 4, 0x380000);
        for (unsigned b = 0; b < 4; ++b)
            set_reads(b, nullptr, nullptr, nullptr);
        unsigned m = backup_ram.start >> 16;
        if (m < 5)
            m = 4;
        if (m > 0x40)
            m = 0x40;
        for (unsigned b = 4; b < m; ++b) {
            cart_map_rom(b, std::size_t{b} << 16);
            set_reads(b, nullptr, nullptr, nullptr);
            ignore_writes(b);
        }
        for (unsigned b = m; b < 0x40; ++b)
            cart_map_backup_ram(b, true);
    } else {
        for (unsigned b = 0; b < 0x40; ++b) {
            cart_map_rom(b, std::size_t{b} << 16);
            set_reads(b, nullptr, nullptr, nullptr);
            if (b)
                ignore_writes(b);
        }
    }
    if (value & 0x20)
        bank0_writes_ignored(); // the board locks its register
}

void cart_sf002_write(std::uint32_t, std::uint32_t value)
{
    for (unsigned k = 0; k < 0x1C; ++k)
        cart_map_rom(0x20 + k, std::size_t{value & 0x80 ? k & 0x1F : 0x20 + k} << 16);
}

namespace {

std::size_t bank0_page_offset() { return cart_bank_offset(0) & 0x7F0000; }

} // namespace

void cart_sf004_write(std::uint32_t address, std::uint32_t value)
{
    switch ((address >> 8) & 0x0F) {
    case 0x0D:
        for (unsigned b = 0x20; b < 0x30; ++b) {
            if (value & 0x80) {
                cart_map_backup_ram(b, true);
            } else {
                set_reads(b, bus_unmapped_read_byte, bus_unmapped_read_word,
                          z80_window_unused_read);
                ignore_writes(b);
            }
        }
        break;
    case 0x0E: {
        std::size_t page0 = bank0_page_offset();
        if (value & 0x20) {
            for (unsigned b = 0; b < 0x20; ++b)
                set_reads(b, bus_unmapped_read_byte, bus_unmapped_read_word,
                          z80_window_unused_read);
        } else if (!(value & 0x40)) {
            for (unsigned b = 0; b < 0x20; ++b) {
                cart_map_rom(b, (page0 + (std::size_t{b & 3} << 16)) & 0x7F0000);
                set_reads(b, nullptr, nullptr, nullptr);
            }
        } else {
            for (unsigned b = 0; b < 0x14; ++b) {
                cart_map_rom(b, (page0 + (std::size_t{b} << 16)) & 0x1F0000);
                set_reads(b, nullptr, nullptr, nullptr);
            }
            for (unsigned b = 0x14; b < 0x20; ++b)
                set_reads(b, bus_unmapped_read_byte, bus_unmapped_read_word,
                          z80_window_unused_read);
        }
        if (!(value & 0x80))
            bank0_writes_ignored();
        break;
    }
    case 0x0F: {
        std::size_t group = std::size_t{(value >> 2) & 0x1C} << 16;
        if (main_cpu.memory_map[0].base == main_cpu.memory_map[4].base) {
            for (unsigned b = 0; b < 0x20; ++b)
                cart_map_rom(b, group + (std::size_t{b & 3} << 16));
        } else {
            for (unsigned b = 0; b < 0x14; ++b)
                cart_map_rom(b, (group + (std::size_t{b} << 16)) & 0x1F0000);
        }
        break;
    }
    default: break;
    }
}

std::uint32_t cart_sf004_bank_read(std::uint32_t)
{
    return static_cast<std::uint32_t>(cart_bank_offset(0) >> 18) << 4;
}

void cart_ram_protect_write(std::uint32_t address, std::uint32_t value)
{
    if ((address & 0xFF) != 0xF1)
        return;
    for (unsigned b = 0; b < 0x40; ++b) {
        if (value & 1)
            ignore_writes(b);
        else
            set_writes(b, nullptr, nullptr, nullptr); // the cartridge area acts as RAM
    }
}

std::uint32_t cart_sram2000_read(std::uint32_t address)
{
    if (address >= 0x202000)
        return backup_ram.data[(address & 0xFFFF) ^ 1];
    unsigned buttons = input_state.pad_buttons[0];
    switch (address & 0xFF) {
    case 0x43: {
        int v = static_cast<int>((buttons >> 6) & 1) * 128 - static_cast<int>((buttons >> 4) & 1) * 16 - 1;
        return static_cast<std::uint32_t>(v) & (buttons & 0x80 ? 0xDF : 0xFF);
    }
    case 0x45: return 255 - (buttons & 3) * 8;
    case 0x47: return buttons & 0x08 ? 0xFC : 0xFF;
    case 0x49: return buttons & 0x04 ? 0xFC : buttons & 0x20 ? 0xFE : 0xFF;
    case 0x51: return 0xA5;
    default: return bus_unmapped_read_byte(address);
    }
}

void cart_sram2000_write(std::uint32_t address, std::uint32_t value)
{
    if (address >= 0x202000)
        backup_ram.data[(address & 0xFFFF) ^ 1] = static_cast<std::uint8_t>(value);
}
