// The 68000's handlers for the console's non-memory areas.
// Bank stores hold host-order words, so the word at an even address A is the 16-bit value at
// offset A & 0xFFFE of its bank's base.
#include "core/bus_m68k.h"

#include "core/cart/cartridge.h"
#include "core/cart/svp.h"
#include "core/cd/cd_registers.h"
#include "core/console.h"
#include "core/core_settings.h"
#include "core/cpu68000/m68000.h"
#include "core/host_words.h"
#include "core/input/input.h"
#include "core/io.h"
#include "core/sound/psg.h"
#include "core/sound/sound.h"
#include "core/system.h"
#include "core/video/vdp.h"
#include "core/z80_area.h"

#include <array>
#include <cstring>

namespace {

// Handlers that pass a time on take it from here, at the moment of the access. The Z80 area
// helpers get this function itself as their clock instead of a number.
std::uint32_t now()
{
    return main_cpu.cycles;
}

// The word comes from the bank the program counter points into, not from the address being read:
// pc 0x012346 reads offset 0x2346 of bank 0x01. The mask makes an odd pc read its even word. A
// bank without a base pointer has no memory to fetch from here, so it gives 0xFFFF.
std::uint32_t open_bus_word()
{
    const std::uint32_t pc = main_cpu.pc;
    const std::uint8_t *base = main_cpu.memory_map[(pc >> 16) & 0xFF].base;
    if (!base)
        return 0xFFFF;
    return host_word_read(base, pc & 0xFFFE);
}

// Only bit 0 of the address matters. With 0x4E71 on the open bus, an even address reads 0x4E and
// an odd one 0x71.
std::uint32_t open_bus_byte(std::uint32_t address)
{
    const std::uint32_t word = open_bus_word();
    return address & 1 ? word & 0xFF : word >> 8;
}

// The multiplication copies the byte into both halves, so 0x5A becomes 0x5A5A. The mask comes
// first because higher bits of the argument would otherwise spill into the upper half.
std::uint32_t both_halves(std::uint32_t byte)
{
    return (byte & 0xFF) * 0x0101u;
}

// An access nothing answers: the 68000 waits forever for its acknowledge and ends its slice.
void lock_up()
{
    // With force_dtack set the access simply completes: callers go on to return open bus, and
    // writes are dropped.
    if (core_settings.force_dtack)
        return;
    m68000_halt();
    main_cpu.cycles = main_cpu.cycle_target;
}

// ---- I/O and control area (bank 0xA1), decoded by bits 15-8 ----
enum class control_page : std::uint8_t {
    lockup,
    io,
    open,
    bus_request,
    z80_reset,
    cd,
    time,
    boot_rom,
    svp,
};

constexpr std::array<control_page, 256> control_pages = [] {
    std::array<control_page, 256> pages{};
    // Pages not assigned below keep this value, so a page left out of the table stops the 68000
    // instead of reading as open bus.
    pages.fill(control_page::lockup);
    pages[0x00] = control_page::io;
    for (unsigned p : {0x10u, 0x13u, 0x40u, 0x44u})
        pages[p] = control_page::open;
    pages[0x11] = control_page::bus_request;
    pages[0x12] = control_page::z80_reset;
    pages[0x20] = control_page::cd;
    pages[0x30] = control_page::time;
    pages[0x41] = control_page::boot_rom;
    pages[0x50] = control_page::svp;
    return pages;
}();
static_assert(control_pages[0x14] == control_page::lockup);
static_assert(control_pages[0x11] == control_page::bus_request);

// 0xA11100 gives page 0x11. The bank byte is ignored, so a handler must already be mapped to the
// right bank.
control_page page_of(std::uint32_t address)
{
    return control_pages[(address >> 8) & 0xFF];
}
// Sixteen registers of two bytes each fill the first 0x20 bytes of the page; the rest of it holds
// no register.
bool io_offset(std::uint32_t address)
{
    return (address & 0xFF) < 0x20;
}
// Both bytes of a pair name the same register: 0xA10002 and 0xA10003 both give 1. Check io_offset
// first, because the mask would fold higher offsets back onto these registers.
unsigned io_index(std::uint32_t address)
{
    return (address >> 1) & 15;
}
bool boot_rom_switch_present()
{
    return core_settings.boot_rom_mode & 1;
}
// The SVP answers offsets 0-5 of its page (XST and its status word) only when it is present.
bool svp_exchange_offset(std::uint32_t address)
{
    return svp_state && (address & 0xFF) < 6;
}
// The CD register page answers only while the console is a CD unit.
bool cd_page_present()
{
    return system_type == system_mcd;
}
// Reads 0 only when both flags are set and no other, which is when the 68000 may use the Z80's
// bus. Any other state reads 1, so a program waiting for the bus polls until the bit clears.
std::uint32_t z80_bus_status_bit()
{
    return z80_bus_state == (z80_bus_running | z80_bus_requested) ? 0 : 1;
}

// ---- VDP area, decoded by the low 8 bits ----
enum class vdp_port : std::uint8_t { data, control, hv, psg, open, lockup };

// Bits 8 and up are ignored, so the ports repeat every 0x100 bytes: 0xC00104 is the control port
// just as 0xC00004 is. Within each such block, offsets from 0x20 up lock up.
constexpr vdp_port vdp_port_of(std::uint32_t address)
{
    const std::uint32_t o = address & 0xFF;
    if (o < 0x04)
        return vdp_port::data;
    if (o < 0x08)
        return vdp_port::control;
    if (o < 0x10)
        return vdp_port::hv;
    if (o < 0x18)
        return vdp_port::psg;
    return o < 0x20 ? vdp_port::open : vdp_port::lockup;
}
static_assert(vdp_port_of(0xC00011) == vdp_port::psg && vdp_port_of(0xC0001C) == vdp_port::open);
static_assert(vdp_port_of(0xC00120) == vdp_port::lockup && vdp_port_of(0xC00100) == vdp_port::data);

// Byte and word writes both end here, with a byte already doubled into a word. The flag affects
// the PSG range alone; a PSG write that is refused is dropped without a lock-up.
void vdp_area_write(std::uint32_t address, std::uint32_t word, bool psg_takes_it)
{
    switch (vdp_port_of(address)) {
    case vdp_port::data:
        vdp_m68k_data_write(static_cast<std::uint16_t>(word));
        break;
    case vdp_port::control:
        vdp_m68k_write_control(static_cast<std::uint16_t>(word));
        break;
    case vdp_port::psg:
        // The PSG is eight bits wide and takes the low half, so the word 0x129F sends 0x9F.
        if (psg_takes_it)
            psg_write_port(now(), static_cast<std::uint8_t>(word));
        break;
    case vdp_port::open:
        break;
    // The HV counter can't be written, so offsets 0x08-0x0F lock up here along with those from
    // 0x20 up.
    default:
        lock_up();
        break;
    }
}

// ---- Pico I/O page ----
std::uint32_t pico_byte(std::uint32_t address)
{
    // The cast to 16 unsigned bits lets each coordinate be split by plain shifts into a high byte
    // at one odd offset and a low byte at the next.
    const std::uint16_t x = static_cast<std::uint16_t>(input_state.pad_analog[0][0]);
    const std::uint16_t y = static_cast<std::uint16_t>(input_state.pad_analog[0][1]);
    switch (address & 0xFF) {
    case 0x01:
        return console_region >> 1;
    case 0x03:
        // Buttons are active low: a pressed button, held as a set bit, reads as 0. Pad bits 0x01
        // read as 0xFE.
        return ~input_state.pad_buttons[0] & 0xFF;
    case 0x05:
        return x >> 8;
    case 0x07:
        return x & 0xFF;
    case 0x09:
        return y >> 8;
    case 0x0B:
        return y & 0xFF;
    case 0x0D:
        // One bit is set for each page turned, from the bottom up: page 0 reads 0, page 3 reads
        // 0x07, and page 8 or above reads 0xFF.
        return pico_page < 8 ? (1u << pico_page) - 1 : 0xFF;
    case 0x10:
    case 0x11:
        return 0xFF;
    case 0x12:
        return 0x80;
    default:
        return open_bus_byte(address);
    }
}

} // namespace

// ---- open bus ----

std::uint32_t bus_unmapped_read_word(std::uint32_t)
{
    return open_bus_word();
}

std::uint32_t bus_unmapped_read_byte(std::uint32_t address)
{
    return open_bus_byte(address);
}

void bus_ignore_write_byte(std::uint32_t, std::uint32_t) {}

void bus_ignore_write_word(std::uint32_t, std::uint32_t) {}

// ---- lock-up ----

std::uint32_t bus_lockup_read_byte(std::uint32_t address)
{
    lock_up();
    return open_bus_byte(address);
}

std::uint32_t bus_lockup_read_word(std::uint32_t)
{
    lock_up();
    return open_bus_word();
}

void bus_lockup_write_byte(std::uint32_t, std::uint32_t)
{
    lock_up();
}

void bus_lockup_write_word(std::uint32_t, std::uint32_t)
{
    lock_up();
}

// ---- Z80 area (see z80_area.h); the 68000's own VDP page there locks it up ----

std::uint32_t bus_z80_area_read_byte(std::uint32_t address)
{
    // The callback runs for the VDP page and stops the 68000, not the Z80. It ignores its own
    // argument and uses the captured address for the open-bus half.
    return z80_area_read(address & 0xFFFF, now, [address](std::uint32_t) {
        lock_up();
        return open_bus_byte(address);
    });
}

// The area is reached through a byte-wide bus, so one byte read fills both halves. Reading twice
// would repeat any side effect of the register behind the address.
std::uint32_t bus_z80_area_read_word(std::uint32_t address)
{
    return both_halves(bus_z80_area_read_byte(address));
}

void bus_z80_area_write_byte(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0xFFFF;
    z80_area_write(a, value, now, [](std::uint32_t, std::uint32_t) { lock_up(); });
    const z80_area_page page = z80_area_page_of(a);
    // The delay is added after the write, so the write itself is handled at the earlier time.
    // Reads add nothing here, and a word write pays once because it passes through this method
    // once.
    if (page == z80_area_page::ram || page == z80_area_page::ram_mirror)
        main_cpu.cycles += 14; // the Z80 RAM answers late
}

void bus_z80_area_write_word(std::uint32_t address, std::uint32_t value)
{
    // Only the high byte arrives: writing 0x1234 stores 0x12 at the address and drops 0x34.
    bus_z80_area_write_byte(address, (value >> 8) & 0xFF);
}

// ---- I/O and control area ----

std::uint32_t bus_control_read_byte(std::uint32_t address)
{
    switch (page_of(address)) {
    case control_page::io:
        return io_offset(address) ? io_md_register_read(io_index(address)) & 0xFF
                                  : open_bus_byte(address);
    case control_page::bus_request:
        if (address & 1)
            return open_bus_byte(address);
        // Bit 0 alone is driven and the other seven bits float. With 0x4E on the open bus this
        // reads 0x4E while the 68000 holds the Z80's bus and 0x4F otherwise.
        return (open_bus_byte(address) & 0xFE) | z80_bus_status_bit();
    case control_page::cd:
        return cd_page_present() ? cd_main_register_read8(address) : open_bus_byte(address);
    case control_page::time:
        if (!cartridge.board.time_read)
            return open_bus_byte(address);
        // The cartridge's hook answers with a word even for a byte read, and gets the address with
        // bit 0 intact; the half is chosen here.
        return address & 1 ? cartridge.board.time_read(address) & 0xFF
                           : (cartridge.board.time_read(address) >> 8) & 0xFF;
    case control_page::boot_rom:
        if (!(address & 1) || !boot_rom_switch_present())
            return open_bus_byte(address);
        return ((open_bus_word() >> 8) & 0xFE) | (console_boot_rom_switch_read() & 1);
    case control_page::svp:
        if (!svp_exchange_offset(address))
            return open_bus_byte(address);
        return address & 1 ? svp_exchange_read(address) & 0xFF : svp_exchange_read(address) >> 8;
    case control_page::lockup:
        lock_up();
        return open_bus_byte(address);
    // The Z80 reset page comes here with the open pages: it can be written, but reading it gives
    // open bus without a lock-up.
    default:
        return open_bus_byte(address);
    }
}

std::uint32_t bus_control_read_word(std::uint32_t address)
{
    switch (page_of(address)) {
    case control_page::io:
        return io_offset(address) ? both_halves(io_md_register_read(io_index(address)))
                                  : open_bus_word();
    case control_page::bus_request:
        // The status bit sits in bit 8, which is bit 0 of the even byte, so byte and word reads
        // agree. Open bus 0x4E71 reads 0x4F71 while the bus is not held.
        return (open_bus_word() & ~0x100u) | z80_bus_status_bit() << 8;
    case control_page::cd:
        return cd_page_present() ? cd_main_register_read16(address) : open_bus_word();
    case control_page::time:
        return cartridge.board.time_read ? cartridge.board.time_read(address) & 0xFFFF
                                         : open_bus_word();
    case control_page::svp:
        return svp_exchange_offset(address) ? svp_exchange_read(address) : open_bus_word();
    case control_page::lockup:
        lock_up();
        return open_bus_word();
    // The boot-ROM switch has no word form: a word read of its page is open bus, and a word write
    // is dropped.
    default:
        return open_bus_word();
    }
}

void bus_control_write_byte(std::uint32_t address, std::uint32_t value)
{
    switch (page_of(address)) {
    case control_page::io:
        // A byte reaches a register only through its odd address. Reads differ, giving the
        // register at either address.
        if ((address & 1) && io_offset(address))
            io_md_register_write(io_index(address), value & 0xFF);
        break;
    case control_page::bus_request:
        // The request line hangs on the upper data half, so only the even byte carries it. The
        // reset line below follows the same rule.
        if (!(address & 1))
            console_z80_bus_request(value & 1, now());
        break;
    case control_page::z80_reset:
        if (!(address & 1))
            console_z80_reset_line(value & 1, now());
        break;
    case control_page::cd:
        if (cd_page_present())
            cd_main_register_write8(address, value & 0xFF);
        break;
    case control_page::time:
        if (cartridge.board.time_write)
            cartridge.board.time_write(address, value & 0xFF);
        break;
    case control_page::boot_rom:
        if ((address & 1) && boot_rom_switch_present())
            console_boot_rom_switch_write(value & 1);
        break;
    case control_page::lockup:
        lock_up();
        break;
    // Byte writes to the SVP page are dropped here; its exchange takes whole words only.
    default:
        break;
    }
}

void bus_control_write_word(std::uint32_t address, std::uint32_t value)
{
    switch (page_of(address)) {
    case control_page::io:
        if (io_offset(address))
            io_md_register_write(io_index(address), value & 0xFF);
        break;
    case control_page::bus_request:
        // Bit 8 is the line, matching the even byte of a byte write: 0x0100 requests the bus, and
        // 0x0001 releases it.
        console_z80_bus_request((value >> 8) & 1, now());
        break;
    case control_page::z80_reset:
        console_z80_reset_line((value >> 8) & 1, now());
        break;
    case control_page::cd:
        if (cd_page_present())
            cd_main_register_write16(address, value & 0xFFFF);
        break;
    case control_page::time:
        if (cartridge.board.time_write)
            cartridge.board.time_write(address, value & 0xFFFF);
        break;
    case control_page::svp:
        // The mask ignores bit 1, so offsets 0 and 2 both write the exchange register. Offset 4
        // can be read but not written.
        if (svp_state && (address & 0xFD) == 0)
            svp_exchange_write(static_cast<std::uint16_t>(value));
        break;
    case control_page::lockup:
        lock_up();
        break;
    default:
        break;
    }
}

// ---- VDP area ----

std::uint32_t bus_vdp_read_byte(std::uint32_t address)
{
    const bool odd = address & 1;
    switch (vdp_port_of(address)) {
    case vdp_port::data: {
        // Each byte read performs a whole data port read and keeps one half, so fetching a word as
        // two bytes reads the port twice.
        const std::uint32_t word = vdp_m68k_data_read();
        return odd ? word & 0xFF : (word >> 8) & 0xFF;
    }
    case vdp_port::control: {
        const std::uint32_t status = vdp_m68k_read_status(now());
        // The VDP drives only bits 0 and 1 of the upper status byte; the six above them come from
        // the open bus.
        return odd ? status & 0xFF : (open_bus_byte(address) & 0xFC) | ((status >> 8) & 3);
    }
    case vdp_port::hv: {
        const std::uint32_t hv = vdp_read_hv_counter(now());
        return odd ? hv & 0xFF : (hv >> 8) & 0xFF;
    }
    case vdp_port::open:
        return open_bus_byte(address);
    // The PSG can't be read, so its offsets lock up here together with those from 0x20 up.
    default:
        lock_up();
        return open_bus_byte(address);
    }
}

std::uint32_t bus_vdp_read_word(std::uint32_t address)
{
    switch (vdp_port_of(address)) {
    case vdp_port::data:
        return vdp_m68k_data_read() & 0xFFFF;
    case vdp_port::control:
        // Ten bits come from the VDP and six from the open bus: status 0x0288 over open bus 0x4E71
        // reads 0x4E88.
        return (open_bus_word() & 0xFC00) | (vdp_m68k_read_status(now()) & 0x3FF);
    case vdp_port::hv:
        return vdp_read_hv_counter(now()) & 0xFFFF;
    case vdp_port::open:
        return open_bus_word();
    default:
        lock_up();
        return open_bus_word();
    }
}

std::uint32_t bus_m68k_poll_steady_until(std::uint32_t address, std::uint32_t mask, std::uint32_t value,
                                         std::uint32_t time)
{
    // Comparing the bank's handler recognises the VDP in whichever banks it is mapped. Returning
    // time unchanged promises nothing, so it is the answer for every case not known to be steady.
    if (main_cpu.memory_map[(address >> 16) & 0xFF].read_word != bus_vdp_read_word ||
        vdp_port_of(address) != vdp_port::control || (mask & ~0x3FFu))
        return time; // bits 10-15 of the status word are open bus
    return vdp_m68k_status_steady_until(static_cast<std::uint16_t>(mask), static_cast<std::uint16_t>(value), time);
}

void bus_vdp_write_byte(std::uint32_t address, std::uint32_t value)
{
    // A byte reaches both halves of the port; only the odd PSG address takes a byte.
    vdp_area_write(address, both_halves(value), address & 1);
}

void bus_vdp_write_word(std::uint32_t address, std::uint32_t value)
{
    vdp_area_write(address, value & 0xFFFF, true);
}

// ---- Pico I/O ----

std::uint32_t bus_pico_io_read_byte(std::uint32_t address)
{
    return pico_byte(address);
}

std::uint32_t bus_pico_io_read_word(std::uint32_t address)
{
    // An even address joins two byte registers. The word at offset 0x02 has open bus above and the
    // inverted buttons below, because the buttons answer at 0x03.
    if (address & 1)
        return both_halves(pico_byte(address));
    return (pico_byte(address) << 8) | pico_byte(address + 1);
}
