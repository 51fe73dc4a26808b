// The Mega Drive Z80's memory hooks, its unused ports, and the bank window's handlers.
#include "core/bus_z80.h"

#include "core/cart/cartridge.h"
#include "core/console.h"
#include "core/core_settings.h"
#include "core/cpu68000/m68000.h"
#include "core/io.h"
#include "core/sound/psg.h"
#include "core/sound/sound.h"
#include "core/system.h"
#include "core/video/vdp.h"
#include "core/z80/z80.h"
#include "core/z80_area.h"

// Carries the Z80's memory accesses either to its own area or, with address bit 15 set, through a
// window into the 68000's address space. The window's bank comes from z80_bank_base, and this
// table, indexed by 68000 address bits 16-23, holds that bank's handlers. An entry with a null
// handler falls back to the memory in main_cpu.memory_map, so that bank must have a base there.
// Window accesses first charge the wait to the Z80's clock, and the handlers then read the time
// from that same clock. An access nothing answers stops the Z80, not the 68000.
z80_window_entry z80_window_map[256];

namespace {

std::uint32_t now()
{
    return z80_cpu.cycles;
}

// The Z80 waits forever for an answer: it stops until the 68000 next releases its reset.
void lock_up()
{
    if (core_settings.force_dtack)
        return;
    // The highest cycle count puts the Z80 past any time it could be run to, and the cleared state
    // drops both its running and its bus-requested flags.
    z80_cpu.cycles = 0xFFFFFFFFu;
    z80_bus_state = 0;
}

// Every access through the window, the VDP page included, waits for the arbiter to hand the
// Z80 the 68000's bus: 3 T-states on top of the instruction's own time, for reads and writes
// alike. The 68000 keeps its own time. Added before the access, so the handler sees the time
// the access lands; a Z80 that locked up stays stopped.
constexpr std::uint32_t window_wait = 3 * master_clocks_per_z80_tstate;

void wait_for_68000_bus()
{
    const std::uint32_t t = z80_cpu.cycles + window_wait;
    // The unsigned sum wraps for a stopped Z80: 0xFFFFFFFF plus the wait gives a small number.
    // Storing it would set the Z80 running again, so a sum that is not larger is discarded.
    if (t > z80_cpu.cycles)
        z80_cpu.cycles = t;
}

std::uint8_t window_read(unsigned entry, std::uint32_t address)
{
    wait_for_68000_bus();
    const z80_window_entry &e = z80_window_map[entry & 0xFF];
    if (e.read)
        return e.read(address);
    // Memory holds 16-bit words in host order, so the two bytes of each word are swapped for byte
    // access: address 0x1234 is found at offset 0x1235.
    return main_cpu.memory_map[entry & 0xFF].base[(address & 0xFFFF) ^ 1];
}

void window_write(unsigned entry, std::uint32_t address, std::uint8_t value)
{
    wait_for_68000_bus();
    // Without a write handler the byte goes straight into the bank's memory, so a bank that must
    // not change needs a handler, even one that does nothing.
    const z80_window_entry &e = z80_window_map[entry & 0xFF];
    if (e.write)
        e.write(address, value);
    else
        main_cpu.memory_map[entry & 0xFF].base[(address & 0xFFFF) ^ 1] = value;
}

// The 68000's VDP bank, which the Z80 reaches at 0x7F00 without the bank register.
constexpr unsigned vdp_bank = 0xC0;

// The low 15 bits choose the place within a 32 KB window and the bank base supplies the rest. With
// base 0x018000, Z80 address 0x8123 becomes 0x018123, which is bank 0x01.
std::uint32_t window_address(std::uint32_t a)
{
    return (a & 0x7FFF) | z80_bank_base;
}

} // namespace

std::uint32_t z80_bus_md_memory_read(std::uint32_t address)
{
    const std::uint32_t a = address & 0xFFFF;
    if (a & 0x8000) {
        const std::uint32_t target = window_address(a);
        return window_read(target >> 16, target);
    }
    // The VDP page goes through window_read as well, so it pays the same wait, but with its bank
    // fixed whatever the bank register holds.
    return z80_area_read(a, now, [](std::uint32_t at) { return window_read(vdp_bank, at); });
}

void z80_bus_md_memory_write(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0xFFFF;
    const auto byte = static_cast<std::uint8_t>(value);
    if (a & 0x8000) {
        const std::uint32_t target = window_address(a);
        window_write(target >> 16, target, byte);
        return;
    }
    z80_area_write(a, byte, now, [](std::uint32_t at, std::uint32_t v) {
        window_write(vdp_bank, at, static_cast<std::uint8_t>(v));
    });
}

std::uint32_t z80_bus_port_unused_read(std::uint32_t)
{
    return 0xFF;
}

void z80_bus_port_unused_write(std::uint32_t, std::uint32_t) {}

std::uint8_t z80_window_unused_read(std::uint32_t)
{
    return 0xFF;
}

void z80_window_ignore_write(std::uint32_t, std::uint8_t) {}

std::uint8_t z80_window_lockup_read(std::uint32_t)
{
    // The instruction in progress still needs a value, so the read returns 0xFF after the stop.
    lock_up();
    return 0xFF;
}

void z80_window_lockup_write(std::uint32_t, std::uint8_t)
{
    lock_up();
}

// Undriven bits read as 1 here instead of following the 68000's open bus. The bus request page
// also reads 0xFF, so the Z80 can't see that state.
std::uint8_t z80_window_control_read(std::uint32_t address)
{
    const bool odd = address & 1;
    switch ((address >> 8) & 0xFF) {
    case 0x00:
        return (address & 0xFF) < 0x20 ? io_md_register_read((address >> 1) & 15) : 0xFF;
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x20:
    case 0x40:
    case 0x44:
    case 0x50:
        return 0xFF;
    case 0x30: {
        if (!cartridge.board.time_read)
            return 0xFF;
        const std::uint32_t v = cartridge.board.time_read(address);
        return static_cast<std::uint8_t>(odd ? v : v >> 8);
    }
    case 0x41:
        // Only bit 0 carries the switch; the seven bits above it read as 1.
        return odd ? console_boot_rom_switch_read() | 0xFE : 0xFF;
    default:
        lock_up();
        return 0xFF;
    }
}

void z80_window_control_write(std::uint32_t address, std::uint8_t value)
{
    const bool odd = address & 1;
    switch ((address >> 8) & 0xFF) {
    case 0x00:
        if (odd && (address & 0xFF) < 0x20)
            io_md_register_write((address >> 1) & 15, value);
        break;
    case 0x11:
        // As for the 68000, the request and reset lines answer at even addresses only, but the
        // change is stamped with the Z80's time.
        if (!odd)
            console_z80_bus_request(value & 1, now());
        break;
    case 0x12:
        if (!odd)
            console_z80_reset_line(value & 1, now());
        break;
    case 0x30:
        if (cartridge.board.time_write)
            cartridge.board.time_write(address, value);
        break;
    case 0x41:
        if (odd && (core_settings.boot_rom_mode & 1))
            console_boot_rom_switch_write(value & 1);
        break;
    case 0x10:
    case 0x20:
    case 0x40:
    case 0x44:
    case 0x50:
        break;
    default:
        lock_up();
        break;
    }
}

std::uint8_t z80_window_vdp_read(std::uint32_t address)
{
    const std::uint32_t o = address & 0xFF;
    // Dropping bit 1 folds each port's mirror onto it while keeping the odd and even bytes apart:
    // 0x06 becomes 0x04 and 0x07 becomes 0x05. The PSG offsets 0x10-0x17 match no case, so reading
    // them locks up.
    switch (o & 0xFD) {
    case 0x00:
        return static_cast<std::uint8_t>(vdp_m68k_data_read() >> 8);
    case 0x01:
        return static_cast<std::uint8_t>(vdp_m68k_data_read());
    case 0x04:
        // The upper six bits of this byte are undriven and read as 1, leaving the VDP's bits 8 and
        // 9 of the status.
        return static_cast<std::uint8_t>((vdp_m68k_read_status(now()) >> 8) | 0xFC);
    case 0x05:
        return static_cast<std::uint8_t>(vdp_m68k_read_status(now()));
    case 0x08:
    case 0x0C:
        return static_cast<std::uint8_t>(vdp_read_hv_counter(now()) >> 8);
    case 0x09:
    case 0x0D:
        return static_cast<std::uint8_t>(vdp_read_hv_counter(now()));
    case 0x18:
    case 0x19:
    case 0x1C:
    case 0x1D:
        return 0xFF;
    default:
        lock_up();
        return 0xFF;
    }
}

void z80_window_vdp_write(std::uint32_t address, std::uint8_t value)
{
    const std::uint32_t o = address & 0xFF;
    // The VDP takes 16 bits, so the byte appears on both halves: 0x8F is written as 0x8F8F.
    const std::uint32_t doubled = value * 0x0101u;
    // Bits 0 and 1 don't matter to the VDP ports, so any of a port's four offsets writes it.
    // Offsets 0x08-0x0F, the HV counter when read, lock up on a write.
    switch (o & 0xFC) {
    case 0x00:
        vdp_m68k_data_write(static_cast<std::uint16_t>(doubled));
        break;
    case 0x04:
        vdp_m68k_write_control(static_cast<std::uint16_t>(doubled));
        break;
    case 0x10:
    case 0x14:
        // The PSG listens at odd addresses only; a byte sent to an even one is dropped.
        if (o & 1)
            psg_write_port(now(), value);
        break;
    case 0x18:
    case 0x1C:
        break;
    default:
        lock_up();
        break;
    }
}
