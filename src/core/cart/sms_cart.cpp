// Master System and Game Gear cartridge slot: the cartridge and BIOS slots, the Z80's page maps
// for 0x0000-0xFFFF, and the memory hooks of every mapper type. The image is in file byte
// order; the BIOS lies 4 MB into the cartridge storage; on-cartridge RAM is main_ram beyond
// the console's first 8 KB, battery RAM the backup-RAM image.
#include "core/cart/sms_cart.h"

#include "core/cart/backup_ram.h"
#include "core/cart/cartridge.h"
#include "core/cart/eeprom.h"
#include "core/console.h"
#include "core/core_settings.h"
#include "core/input/devices.h"
#include "core/input/input.h"
#include "core/io.h"
#include "core/rom_loader.h"
#include "core/state_io.h"
#include "core/system.h"
#include "core/z80/z80.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

// Serves Z80 memory access by pairing 64 one-kilobyte read and write pointers with two hooks
// chosen by mapper type. Set-up picks the mapper and sizes both slots, reset or slot selection
// points sms_cart_current at one of them, and sms_cart_install_mapper then rebuilds pages and
// hooks from that view. From there a write hook that recognises a register address updates the
// slot's registers and remaps the affected pages, so later reads are plain table lookups. The view
// holds a pointer to the slot's registers but copies of its mapper and page count, so a change to
// those two in a slot shows only after the slot is selected again.
sms_cart_slot sms_cart_main_slot;
sms_cart_slot sms_cart_bios_slot;
sms_cart_view sms_cart_current;
std::uint8_t *sms_cart_scratch = nullptr;

namespace {

constexpr std::uint32_t page_size = 0x400;
constexpr std::uint32_t sms_ram_size = 0x2000;
constexpr std::uint32_t bank16 = 0x4000;

// Follows bit 3 of the last byte written to 0xFFFC under mapper 18; while set, address 0x8000
// belongs to the EEPROM instead of the ROM.
std::uint8_t eeprom_enabled = 0;
int bios_size = 0;           // bytes of the BIOS last loaded
int saved_port1 = -1;        // port 1's code before a table row replaced it
int written_port1 = -1;      // the code the row put there
std::uint8_t *bios_rom() { return cartridge.rom + cart_sms_bios_offset; }
std::uint8_t *cart_ram() { return main_ram + sms_ram_size; }
std::uint8_t *empty_page() { return sms_cart_scratch + page_size; } // reads 0xFF
// The cast only satisfies map_pages, which takes one pointer type for ROM and RAM; map_rom passes
// no write pointer, so the image is not written through it.
std::uint8_t *rom_at(std::uint32_t offset)
{
    return const_cast<std::uint8_t *>(sms_cart_current.rom) + offset;
}

// Banks of a mapper's unit, rounded up and never 0, so that bank numbers wrap without a
// division by zero even for an image smaller than one unit.
std::uint16_t pages_of(std::uint32_t bytes, std::uint32_t unit)
{
    std::uint32_t n = (bytes + unit - 1) / unit;
    return static_cast<std::uint16_t>(std::clamp<std::uint32_t>(n, 1, 0xFFFF));
}

// Types 0-15 count 1 KB pages, 16-31 16 KB banks, 32-63 8 KB banks and 64 upwards 32 KB banks. A
// slot's page count means nothing without this unit, so the mapper must be settled before pages_of
// is called.
std::uint32_t mapper_unit(std::uint8_t mapper)
{
    if (mapper <= 15)
        return page_size;
    if (mapper >= 64)
        return 0x8000;
    return mapper >= 32 ? 0x2000 : bank16;
}

// A null write pointer sends each page of the range to the same first kilobyte of the scratch. The
// second kilobyte, which empty pages read, is never a write target here and so keeps its 0xFF.
void map_pages(unsigned first, unsigned count, std::uint8_t *read, std::uint8_t *write)
{
    for (unsigned i = 0; i < count; ++i) {
        z80_read_map[first + i] = read + i * page_size;
        z80_write_map[first + i] = write ? write + i * page_size : sms_cart_scratch;
    }
}

// ROM in pages: reads from the image, writes into the scratch.
void map_rom(unsigned first, unsigned count, std::uint32_t offset)
{
    map_pages(first, count, rom_at(offset), nullptr);
}

void map_ram(unsigned first, unsigned count, std::uint8_t *ram) { map_pages(first, count, ram, ram); }

// Mirrors RAM by wrapping the page number: 1 KB repeats sixteen times on the SG-1000, 2 KB eight
// times on the SC-3000 and 8 KB twice elsewhere. With 8 KB, page 56 (0xE000) gives 56 % 8 = 0, the
// same memory as 0xC000. Mapper 5 gets the full 8 KB on every system.
void map_system_ram()
{
    const bool small = sms_cart_current.mapper != 5;
    unsigned repeat = 8;
    if (small && system_type == system_sg1000)
        repeat = 1;
    else if (small && system_type == system_sc3000)
        repeat = 2;
    for (unsigned p = 48; p < 64; ++p)
        z80_read_map[p] = z80_write_map[p] = main_ram + (p % repeat) * page_size;
}

// Wraps a register value to a bank of the image. For mapper 16 the low two bits of register 0 also
// rotate the result: with 32 pages, value 10 and shift 1, 10 + 3 * 8 = 34 wraps to bank 2. The
// page count must not be 0, which sms_cart_bank_switch checks first.
std::uint32_t bank_of(std::uint8_t value)
{
    const std::uint16_t pages = sms_cart_current.pages;
    std::uint32_t b = value % pages;
    const std::uint8_t shift = sms_cart_current.registers[0] & 3;
    if (sms_cart_current.mapper == 16 && shift)
        b = (b + (4 - shift) * 8) % pages;
    return b;
}

bool mapper19_ram_on()
{
    return sms_cart_current.mapper == 19 && (sms_cart_current.registers[2] & 0x80);
}

// 0x8000-0xBFFF: battery RAM by control bit 3, the type-19 RAM at 0xA000, or register 3's bank.
void map_slot2()
{
    const std::uint8_t *regs = sms_cart_current.registers;
    // Control bit 3 wins over register 3, and bit 2 then picks the first or second 16 KB of
    // battery RAM.
    if (regs[0] & 0x08) {
        map_ram(32, 16, backup_ram.data + bank16 * ((regs[0] >> 2) & 1));
        return;
    }
    // Leaves the pages as they stand, so that a register 3 write does not cover the RAM at 0xA000.
    // The value is already stored and takes effect when a register 2 write with bit 7 clear calls
    // this again.
    if (mapper19_ram_on())
        return;
    map_rom(32, 16, bank_of(regs[3]) * bank16);
}

void set_hooks(z80_read_hook read, z80_write_hook write)
{
    z80_memory_read = read;
    z80_memory_write = write;
}

// Mappers without a case here keep the plain hooks, because their pages never change after
// installation. 16 and 17 share a write hook and differ in bank_of, which applies the rotation
// only to 16.
void install_hooks()
{
    const std::uint8_t m = sms_cart_current.mapper;
    z80_read_hook read = sms_cart_read_plain;
    z80_write_hook write = sms_cart_write_plain;
    switch (m) {
    case 1: read = sms_cart_read_tablet; write = sms_cart_write_tablet; break;
    case 16:
    case 17: write = sms_cart_write_sega; break;
    case 18: read = sms_cart_read_eeprom; write = sms_cart_write_eeprom; break;
    case 19: write = sms_cart_write_0000_4000_8000; break;
    case 20: write = sms_cart_write_3ffe_7fff_bfff; break;
    case 21: write = sms_cart_write_a000; break;
    case 22: write = sms_cart_write_sega_ext; break;
    case 32: read = sms_cart_read_bit_reversed; write = sms_cart_write_8k_banks; break;
    case 33:
    case 34: write = sms_cart_write_low_registers; break;
    case 64: write = sms_cart_write_32k_bank; break;
    default: break;
    }
    set_hooks(read, write);
}

// 8 KB banks: register 0 at 0x8000, 1 at 0xA000, 2 at 0x4000, 3 at 0x6000.
constexpr unsigned bank8_page[4] = {32, 40, 16, 24};

void map_bank8(unsigned reg)
{
    // The register keeps the raw value and only the mapped bank is wrapped: 0x12 with 16 pages
    // shows bank 2, at image offset 0x4000.
    const std::uint32_t bank = sms_cart_current.registers[reg] % sms_cart_current.pages;
    map_rom(bank8_page[reg], 8, bank * 0x2000);
}

void map_bank32()
{
    const std::uint32_t bank = sms_cart_current.registers[0] % sms_cart_current.pages;
    map_rom(0, 32, bank * 0x8000);
    // The window is 48 KB but a bank only 32 KB, so 0x8000-0xBFFF repeats the bank's first 16 KB.
    map_rom(32, 16, bank * 0x8000);
}

// Registers 1 to 3 start at banks 0, 1 and 2 for a BIOS and for mappers 16 and 17, which makes the
// first 48 KB appear in order. Other types start with bank 0 at 0x8000, and the 8 KB types with
// bank 0 in all four windows.
std::uint8_t reset_value(const sms_cart_slot &slot, unsigned reg, bool bios)
{
    static constexpr std::uint8_t sega[4] = {0, 0, 1, 2};
    static constexpr std::uint8_t plain[4] = {0, 0, 1, 0};
    if (bios || slot.mapper == 16 || slot.mapper == 17)
        return sega[reg];
    if (slot.mapper >= 32 && slot.mapper <= 34)
        return 0;
    return plain[reg];
}

void reset_registers(sms_cart_slot &slot, bool bios)
{
    for (unsigned r = 0; r < 4; ++r)
        slot.registers[r] = reset_value(slot, r, bios);
}

// Only redirects the view; the page maps still show the old slot until sms_cart_install_mapper
// runs. Bank writes go through the register pointer into the slot itself, so its banks are still
// there when it is shown again.
void show(sms_cart_slot &slot, const std::uint8_t *rom)
{
    sms_cart_current = {rom, slot.registers, slot.mapper, slot.pages};
}

// A page count of 0 is what makes the installer map empty pages and sms_cart_bank_switch ignore
// writes. The ROM and register pointers stay valid all the same.
void show_nothing(sms_cart_slot &slot)
{
    sms_cart_current = {cartridge.rom, slot.registers, slot.mapper, 0};
}

// Page counts are rounded up, so this also holds for a BIOS shorter than 1 KB. Such a BIOS covers
// just the first page and leaves the rest of the map to the cartridge.
bool bios_is_1k() { return sms_cart_bios_slot.pages == 1 && sms_cart_bios_slot.mapper == 0; }

// Must follow sms_cart_install_mapper, which would otherwise put the shown slot's own first page
// back.
void show_bios_first_page() { z80_read_map[0] = bios_rom(); }

// Goes by the cartridge slot and not the current view, so the size of a saved section does not
// depend on whether the BIOS is showing.
std::uint32_t cart_ram_bytes()
{
    switch (sms_cart_main_slot.mapper) {
    case 2: return 0x800;
    case 3:
    case 4: return sms_ram_size;
    default: return 0;
    }
}

// Bank registers a saved section may hold for a slot: each register that a mapper uses as a
// bank number must name a bank of the image (flag bits aside).
bool registers_fit(const sms_cart_slot &slot, const std::uint8_t *regs)
{
    const std::uint8_t m = slot.mapper;
    auto fits = [&](unsigned reg, std::uint8_t flags = 0) {
        // Flag bits are masked off before the comparison: under mapper 19, register 2 holding 0x83
        // is tested as bank 3.
        return (regs[reg] & ~flags & 0xFF) < slot.pages;
    };
    // Types up to 15 have no bank registers, and an empty slot has no banks to compare with, so
    // any bytes pass.
    if (slot.pages == 0 || m <= 15)
        return true;
    switch (m) {
    case 16:
    case 17:
    case 18:
    case 20:
    case 22: return fits(1) && fits(2) && fits(3);
    case 19: return fits(1) && fits(2, 0x80) && fits(3);
    case 21: return fits(3);
    case 32: return fits(0, 0x80) && fits(1) && fits(2, 0x80) && fits(3);
    case 33:
    case 34: return fits(0) && fits(1) && fits(2) && fits(3);
    case 64: return fits(0);
    default: return true;
    }
}

} // namespace

// The top six bits of the address choose the page and the low ten the byte in it: 0x8123 is offset
// 0x123 of page 32.
std::uint32_t sms_cart_read_plain(std::uint32_t address)
{
    const std::uint32_t a = address & 0xFFFF;
    return z80_read_map[a >> 10][a & 0x3FF];
}

void sms_cart_write_plain(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0xFFFF;
    z80_write_map[a >> 10][a & 0x3FF] = static_cast<std::uint8_t>(value);
}

// Rebuilds everything from the view, so it can be called at any time after the slot or its
// registers change. System RAM is mapped first because register 0 may afterwards put battery RAM
// over it.
void sms_cart_install_mapper()
{
    map_system_ram();
    const sms_cart_view &v = sms_cart_current;
    // An empty slot reads 0xFF below 0xC000 and drops writes there. Plain hooks are needed too, or
    // the previous mapper's hook would keep reacting to its register addresses.
    if (v.pages == 0) {
        for (unsigned p = 0; p < 48; ++p) {
            z80_read_map[p] = empty_page();
            z80_write_map[p] = sms_cart_scratch;
        }
        set_hooks(sms_cart_read_plain, sms_cart_write_plain);
        return;
    }
    if (v.mapper <= 15) {
        // Small images repeat through the first 32 KB: with 8 pages, page 10 shows page 2.
        for (unsigned p = 0; p < 32; ++p)
            map_rom(p, 1, (p % v.pages) * page_size);
        // Whatever lies beyond 32 KB repeats on its own in the upper window: with 40 pages, page
        // 41 shows 32 + 9 % 8 = 33. An image of 32 KB or less leaves this window empty instead of
        // mirroring there.
        for (unsigned p = 32; p < 48; ++p) {
            if (v.pages > 32)
                map_rom(p, 1, (32 + (p - 32) % (v.pages - 32)) * page_size);
            else
                map_pages(p, 1, empty_page(), nullptr);
        }
        // Cartridge RAM goes over the ROM pages just mapped, so it has to come after them. Mapper
        // 2 repeats 2 KB eight times from 0x8000, mapper 3 repeats 8 KB twice there, and mapper 4
        // puts 8 KB at 0x2000-0x3FFF.
        if (v.mapper == 2)
            for (unsigned p = 32; p < 48; p += 2)
                map_ram(p, 2, cart_ram());
        else if (v.mapper == 3)
            for (unsigned p = 32; p < 48; p += 8)
                map_ram(p, 8, cart_ram());
        else if (v.mapper == 4)
            map_ram(8, 8, cart_ram());
        install_hooks();
        return;
    }
    // Gives a start value to pages that no register covers, such as the first kilobyte under
    // mapper 16 or the first 16 KB under the 8 KB types.
    map_rom(0, 48, 0);
    if (v.mapper >= 64) {
        map_bank32();
    } else if (v.mapper >= 32) {
        for (unsigned r = 0; r < 4; ++r)
            map_bank8(r);
        // The first 8 KB come from the last 8 KB of the image's first 128 KB; no register of this
        // mapper reaches that window.
        if (v.mapper == 34)
            map_rom(0, 8, 0x1E000);
    } else {
        // Replays the stored registers through the normal write path, so reset, slot changes and
        // loaded states follow the same mapping rules as a running game.
        for (unsigned r = 0; r < 4; ++r)
            sms_cart_bank_switch(r, v.registers[r]);
    }
    install_hooks();
}

// Stores the value in the shown slot and remaps only the windows that depend on that register.
// Register 0 is control, 1 serves 0x0000, 2 serves 0x4000 and 3 serves 0x8000.
void sms_cart_bank_switch(unsigned reg, std::uint8_t value)
{
    reg &= 3;
    if (sms_cart_current.pages == 0)
        return;
    std::uint8_t *regs = sms_cart_current.registers;
    // Stored before any mapping, because bank_of and map_slot2 read the registers back and must
    // see the new value.
    regs[reg] = value;
    const std::uint32_t bank = bank_of(value);
    const std::uint8_t m = sms_cart_current.mapper;
    switch (reg) {
    case 0:
        // Control bits decide both what 0x8000 shows and how banks rotate, so that window is
        // worked out again even though register 3 did not change.
        map_slot2();
        if (value & 0x10)
            map_ram(48, 16, backup_ram.data);
        else
            map_system_ram();
        break;
    case 1:
        // Mappers 19 and 20 switch the whole first 16 KB. For the others the first kilobyte stays
        // fixed, so the mapping starts one page in: bank 3 puts image offset 0xC400 at 0x0400.
        if (m == 19 || m == 20)
            map_rom(0, 16, bank * bank16);
        else
            map_rom(1, 15, bank * bank16 + page_size);
        break;
    case 2:
        map_rom(16, 16, bank * bank16);
        // Bit 7 of this register overlays 8 KB of battery RAM at 0xA000. Clearing it must bring
        // the ROM back, which map_slot2 does from register 3.
        if (m == 19) {
            if (value & 0x80)
                map_ram(40, 8, backup_ram.data + 0x2000);
            else
                map_slot2();
        }
        break;
    default:
        map_slot2();
        break;
    }
}

// The switch comes before the RAM write, so a write to 0xFFFC that maps battery RAM at 0xC000 also
// lands its own byte in that RAM.
void sms_cart_write_sega(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0xFFFF;
    if (a >= 0xFFFC)
        sms_cart_bank_switch(a & 3, static_cast<std::uint8_t>(value));
    sms_cart_write_plain(a, value); // the registers mirror into RAM
}

// Adds two register addresses inside the ROM area to the four at the top of RAM. Those two writes
// end here, while the rest take the ordinary path.
void sms_cart_write_sega_ext(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0xFFFF;
    if (a == 0x4000 || a == 0x8000)
        sms_cart_bank_switch(a == 0x4000 ? 2 : 3, static_cast<std::uint8_t>(value));
    else
        sms_cart_write_sega(a, value);
}

// Only register 3 can change, so 0x0000-0x7FFF keeps the banks given at reset; one write moves the
// whole window at 0x8000-0xBFFF, not just the half from 0xA000.
void sms_cart_write_a000(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0xFFFF;
    if (a == 0xA000)
        sms_cart_bank_switch(3, static_cast<std::uint8_t>(value));
    else
        sms_cart_write_plain(a, value);
}

void sms_cart_write_0000_4000_8000(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0xFFFF;
    // The top two address bits give the register: 0x0000 is 1, 0x4000 is 2 and 0x8000 is 3.
    // Register 0 is therefore out of a game's reach here.
    if (a == 0x0000 || a == 0x4000 || a == 0x8000)
        sms_cart_bank_switch(1 + (a >> 14), static_cast<std::uint8_t>(value));
    else
        sms_cart_write_plain(a, value);
}

void sms_cart_write_3ffe_7fff_bfff(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0xFFFF;
    if (a == 0x3FFE)
        sms_cart_bank_switch(1, static_cast<std::uint8_t>(value));
    else if (a == 0x7FFF)
        sms_cart_bank_switch(2, static_cast<std::uint8_t>(value));
    else if (a == 0xBFFF)
        sms_cart_bank_switch(
            3, static_cast<std::uint8_t>(value + (sms_cart_current.registers[1] & 0x30)));
    else
        sms_cart_write_plain(a, value);
}

std::uint32_t sms_cart_read_eeprom(std::uint32_t address)
{
    const std::uint32_t a = address & 0xFFFF;
    if (a == 0x8000 && eeprom_enabled)
        return microwire_eeprom_read();
    return sms_cart_read_plain(a);
}

// While the EEPROM is enabled, writes to 0x8000 go to it and nowhere else.
void sms_cart_write_eeprom(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0xFFFF;
    const auto v = static_cast<std::uint8_t>(value);
    if (a == 0x8000 && eeprom_enabled) {
        microwire_eeprom_write(v);
        return;
    }
    // The control byte is kept from sms_cart_bank_switch, where bit 3 would map battery RAM at
    // 0x8000 instead of enabling the EEPROM. Only the three bank registers above it are passed on.
    if (a == 0xFFFC) {
        eeprom_enabled = (v >> 3) & 1;
        if (v & 0x80)
            microwire_eeprom_setup();
    } else if (a > 0xFFFC) {
        sms_cart_bank_switch(a & 3, v);
    }
    sms_cart_write_plain(a, v);
}

// The tablet delivers a 16-bit word and the Z80 reads bytes, so the high half appears at 0x8000
// and the low half at 0xA000.
std::uint32_t sms_cart_read_tablet(std::uint32_t address)
{
    const std::uint32_t a = address & 0xFFFF;
    if (a == 0x8000)
        return tablet_read(a) >> 8;
    if (a == 0xA000)
        return tablet_read(a) & 0xFF;
    return sms_cart_read_plain(a);
}

// Only the fact of the write reaches the tablet; the value is not passed on.
void sms_cart_write_tablet(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0xFFFF;
    if (a == 0x6000)
        tablet_write(a);
    else
        sms_cart_write_plain(a, value);
}

// Bit 7 of a bank register doubles as a flag that mirrors each byte read: 0x16 comes back as 0x68.
// Register 2's flag governs all of 0x4000-0x7FFF and register 0's all of 0x8000-0xBFFF, including
// the halves mapped by registers 3 and 1.
std::uint32_t sms_cart_read_bit_reversed(std::uint32_t address)
{
    const std::uint32_t a = address & 0xFFFF;
    std::uint8_t v = static_cast<std::uint8_t>(sms_cart_read_plain(a));
    const std::uint8_t *regs = sms_cart_current.registers;
    const bool reversed = (a >= 0x4000 && a < 0x8000 && (regs[2] & 0x80)) ||
                          (a >= 0x8000 && a < 0xC000 && (regs[0] & 0x80));
    if (reversed) {
        std::uint8_t r = 0;
        for (int i = 0; i < 8; ++i)
            r = static_cast<std::uint8_t>(r | ((v >> i) & 1) << (7 - i));
        v = r;
    }
    return v;
}

// Accepts both 8 KB registers in the ROM area and 16 KB registers at the top of RAM, all feeding
// the same four registers, so the last write wins whichever form it used.
void sms_cart_write_8k_banks(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0xFFFF;
    const auto v = static_cast<std::uint8_t>(value);
    std::uint8_t *regs = sms_cart_current.registers;
    auto set = [&](unsigned reg, std::uint8_t bank) {
        regs[reg] = bank;
        map_bank8(reg);
    };
    switch (a) {
    case 0x4000: set(2, v); break;
    case 0x6000: set(3, v); break;
    case 0x8000: set(0, v); break;
    case 0xA000: set(1, v); break;
    // A 16 KB bank becomes two adjacent 8 KB banks: 3 gives banks 6 and 7. Doubling also moves bit
    // 6 into the flag bit, so 0x43 stores 0x86 and turns bit reversal on for this window.
    case 0xFFFE:
        set(2, static_cast<std::uint8_t>(2 * v));
        set(3, static_cast<std::uint8_t>(2 * v + 1));
        break;
    case 0xFFFF:
        set(0, static_cast<std::uint8_t>(2 * v));
        set(1, static_cast<std::uint8_t>(2 * v + 1));
        break;
    default: break;
    }
    sms_cart_write_plain(a, v);
}

// The first four addresses lie in ROM, so a register write stops here instead of going on to the
// page map.
void sms_cart_write_low_registers(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0xFFFF;
    if (a < 4) {
        // Register 0 at 0x8000, 1 at 0xA000, 2 at 0x4000, 3 at 0x6000.
        sms_cart_current.registers[a] = static_cast<std::uint8_t>(value);
        map_bank8(a);
        return;
    }
    sms_cart_write_plain(a, value);
}

void sms_cart_write_32k_bank(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0xFFFF;
    if (a == 0xFFFF) {
        sms_cart_current.registers[0] = static_cast<std::uint8_t>(value);
        map_bank32();
    }
    sms_cart_write_plain(a, value);
}

// Prepares both slots for a newly loaded image but maps nothing; sms_cart_reset_slots must follow
// before the Z80 runs. The CRC picks the table row, the row may change mapper, system, port and
// sound mode, and page counts come last because they depend on the mapper.
void sms_cart_setup()
{
    const std::uint32_t size = cartridge.rom_size;
    const auto crc = static_cast<std::uint32_t>(crc32(0L, cartridge.rom, size));
    cartridge.board_flags = 0;
    sms_cart_scratch = cartridge.rom + cart_sms_scratch_offset;
    std::memset(sms_cart_scratch, 0xFF, 2 * page_size);
    eeprom_enabled = 0;
    // The previous image's row chose port 1's device: give the user's choice back.
    if (saved_port1 >= 0 && input_state.port_system[0] == written_port1)
        input_state.port_system[0] = static_cast<std::uint8_t>(saved_port1);

    sms_cart_slot &cart = sms_cart_main_slot;
    cart = {};
    // Without a table row, size decides: up to 48 KB fits the window unbanked, anything larger
    // needs the 16 KB bank registers.
    cart.mapper = size > 0xC000 ? 16 : 0;

    // Bit 1 marks the mode as automatic and is kept in both results, so the choice is made afresh
    // for the next image.
    const bool auto_fm = core_settings.ym2413_mode & 2;
    if (auto_fm)
        core_settings.ym2413_mode = (system_is_sms(system_type) && console_region == 0) ? 3 : 2;

    if (const sms_game_row *row = sms_game_find(crc)) {
        cart.mapper = row->mapper;
        if (row->port1) {
            if (saved_port1 < 0)
                saved_port1 = input_state.port_system[0];
            input_state.port_system[0] = row->port1;
            written_port1 = row->port1;
        }
        cartridge.board_flags = row->board_flags;
        // A forced system overrides the table, with one exception: a forced Game Gear still
        // becomes system_gg_sms when the row names that type.
        if (!core_settings.forced_system)
            system_type = row->system;
        else if (core_settings.forced_system == system_gg && row->system == system_gg_sms)
            system_type = system_gg_sms;
        if (auto_fm)
            core_settings.ym2413_mode |= row->fm_bits;
        if (cart.mapper == 1)
            cartridge.board_flags |= cart_board_tablet;
    }
    cart.pages = pages_of(size, mapper_unit(cart.mapper));

    backup_ram_setup();
    backup_ram.enabled = 1;
    backup_ram.size = backup_ram_size; // the 68000 header fields mean nothing here
    // After the battery RAM's set-up, which would clear the EEPROM's kind again.
    if (cart.mapper == 18)
        microwire_eeprom_setup();
    input_state.gun_offset_x = (crc == 0x5359762D || crc == 0x5FC74D2A) ? 16 : 20;
    input_state.gun_offset_y = 0;

    sms_cart_slot &bios = sms_cart_bios_slot;
    bios = {};
    // Leaving here keeps the BIOS slot just cleared, so its page count of 0 tells reset and slot
    // selection that there is none.
    if (!(core_settings.boot_rom_mode & boot_rom_mode_start)) {
        boot_rom_flags &= static_cast<std::uint8_t>(~(boot_rom_gg_bios | boot_rom_sms_bios));
        return;
    }
    // A negative result keeps the size from the earlier load, while 0 means no BIOS.
    const int loaded = rom_load_boot_rom(system_type);
    if (loaded >= 0)
        bios_size = loaded;
    if (bios_size > 0) {
        bios.mapper = bios_size > 0xC000 ? 16 : 0;
        bios.pages = pages_of(static_cast<std::uint32_t>(bios_size), mapper_unit(bios.mapper));
        // Unless the mode keeps the cartridge, its slot is marked empty so that the BIOS runs as
        // if nothing were inserted.
        if (!(core_settings.boot_rom_mode & boot_rom_mode_keep_cartridge))
            cart.pages = 0;
    }
}

// Registers are reset first because the installer replays them into the page maps.
void sms_cart_reset_slots()
{
    reset_registers(sms_cart_bios_slot, true);
    reset_registers(sms_cart_main_slot, false);
    // A missing or one-page BIOS cannot fill the window, so the cartridge is shown and a 1 KB BIOS
    // is laid over it at the end.
    if (sms_cart_bios_slot.pages < 2) {
        show(sms_cart_main_slot, cartridge.rom);
        if (sms_cart_main_slot.pages == 0)
            show_nothing(sms_cart_main_slot);
        if (system_is_sms(system_type))
            main_ram[0] = 0xA8; // the memory-control value a BIOS leaves
    } else {
        show(sms_cart_bios_slot, bios_rom());
    }
    sms_cart_install_mapper();
    if (bios_is_1k())
        show_bios_first_page();
}

// Bit 6 takes priority over bit 3, and with neither set the window is empty. The slots keep their
// registers across the change, so returning to one restores its banks.
void sms_cart_select_slot(std::uint8_t value)
{
    sms_cart_slot &cart = sms_cart_main_slot;
    sms_cart_slot &bios = sms_cart_bios_slot;
    if (value & 0x40) {
        if (cart.pages)
            show(cart, cartridge.rom);
        else
            show_nothing(cart);
    } else {
        // Only a BIOS of two pages or more replaces the cartridge; otherwise the cartridge fills
        // the window, beneath the 1 KB BIOS if there is one.
        if ((value & 0x08) && bios.pages > 1)
            show(bios, bios_rom());
        else if (value & 0x08)
            show(cart, cartridge.rom);
        else
            show_nothing(cart);
        // A game that switches to a missing BIOS finds itself there (the image is copied in).
        if (bios.pages == 0 && cartridge.rom_size <= (1u << 20)) {
            // The image changes slots: the BIOS slot takes over its mapper, registers and page
            // count, and the cartridge slot becomes empty. The view was filled before the move and
            // keeps its own page count, so the pages installed below still show the image. Above 1
            // MB nothing is copied.
            std::memcpy(bios_rom(), cartridge.rom, cartridge.rom_size);
            bios = cart;
            cart.pages = 0;
        }
    }
    sms_cart_install_mapper();
    if ((value & 0x48) == 0x08 && bios_is_1k())
        show_bios_first_page();
}

// Tries the most specific source first: two images tied to the FM setting, then the table row, the
// forced or detected system, and last the country text.
std::uint8_t sms_cart_find_region()
{
    const auto crc = static_cast<std::uint32_t>(crc32(0L, cartridge.rom, cartridge.rom_size));
    if (core_settings.ym2413_mode && (crc == 0x22CCA9BB || crc == 0x679E1676))
        return 0x00;
    if (const sms_game_row *row = sms_game_find(crc))
        return row->region;
    // Besides returning a region, this branch also writes console_region itself, unlike the
    // others.
    if (core_settings.forced_system == system_mark3) {
        console_region = 0;
        return 0;
    }
    if (system_is_sg(system_type))
        return 0x80;
    const char *country = rom_info.country;
    // An empty country text counts as Japanese, and any text other than the two named here gives
    // 0x80.
    if (country[0] == '\0' || std::strcmp(country, "SMS Japan") == 0 ||
        std::strcmp(country, "GG Japan") == 0)
        return 0x00;
    return 0x80;
}

std::size_t sms_cart_state_size() { return 4 + cart_ram_bytes(); }

std::size_t sms_cart_save_state(std::uint8_t *buffer)
{
    // The stored memory-control byte is active low, so a set bit 6 means the cartridge is off and
    // the BIOS registers are the ones to save. Loading tests the same bit, which requires the I/O
    // registers to be restored before this section is read.
    const bool cart_disabled = io_registers[14] & 0x40;
    state_writer w{buffer};
    w.bytes(cart_disabled ? sms_cart_bios_slot.registers : sms_cart_main_slot.registers, 4);
    w.bytes(cart_ram(), cart_ram_bytes());
    return w.size;
}

// Length and bank numbers are both checked before the first byte is applied, so a refused section
// leaves slots and RAM untouched. The page maps are not rebuilt here.
std::size_t sms_cart_load_state(const std::uint8_t *buffer, std::size_t length)
{
    const std::size_t size = sms_cart_state_size();
    if (length < size)
        return 0;
    const bool cart_disabled = io_registers[14] & 0x40;
    sms_cart_slot &named = cart_disabled ? sms_cart_bios_slot : sms_cart_main_slot;
    sms_cart_slot &other = cart_disabled ? sms_cart_main_slot : sms_cart_bios_slot;
    // A state of another image could name banks beyond this one: check before applying any.
    if (!registers_fit(named.pages ? named : sms_cart_main_slot, buffer))
        return 0;
    std::memcpy(named.registers, buffer, 4);
    // The section carries the registers of one slot only, so the other goes back to its reset
    // values instead of keeping banks from before the load.
    reset_registers(other, &other == &sms_cart_bios_slot);
    std::memcpy(cart_ram(), buffer + 4, cart_ram_bytes());
    return size;
}
