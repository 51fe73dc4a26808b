// The Mega Drive Z80's memory map and ports, and its 32 KB window into the 68000 address space:
// one handler pair per 64 KB bank of the 68000 map. A null read takes the byte from the bank's
// base directly (offset (address & 0xFFFF) ^ 1, the 68000 side's host-order words); a null
// write stores it there. Every window access (the VDP page at 0x7F00 too) first charges the Z80
// its wait for the 68000's bus. Times passed on are the Z80's cycle count.
#pragma once

#include <cstdint>

using z80_window_read_handler = std::uint8_t (*)(std::uint32_t address);
using z80_window_write_handler = void (*)(std::uint32_t address, std::uint8_t value);

struct z80_window_entry {
    z80_window_read_handler read;
    z80_window_write_handler write;
};

extern z80_window_entry z80_window_map[256];

// The Mega Drive Z80's memory and port hooks.
std::uint32_t z80_bus_md_memory_read(std::uint32_t address);
void z80_bus_md_memory_write(std::uint32_t address, std::uint32_t value);
std::uint32_t z80_bus_port_unused_read(std::uint32_t port); // 0xFF
void z80_bus_port_unused_write(std::uint32_t port, std::uint32_t value);

// Window handlers. A lock-up stops the Z80 until its reset line is next released, unless
// force_dtack is set.
std::uint8_t z80_window_unused_read(std::uint32_t address);
void z80_window_ignore_write(std::uint32_t address, std::uint8_t value);
std::uint8_t z80_window_lockup_read(std::uint32_t address);
void z80_window_lockup_write(std::uint32_t address, std::uint8_t value);
std::uint8_t z80_window_control_read(std::uint32_t address);
void z80_window_control_write(std::uint32_t address, std::uint8_t value);
std::uint8_t z80_window_vdp_read(std::uint32_t address);
void z80_window_vdp_write(std::uint32_t address, std::uint8_t value);

// Port hooks of the Z80-based consoles (their memory hooks belong to the cartridge slot).
// system_sg1000, system_sc3000
void z80_bus_sg_port_write(std::uint32_t port, std::uint32_t value);
std::uint32_t z80_bus_sg_port_read(std::uint32_t port);
// system_mark3
void z80_bus_sg_mode4_port_write(std::uint32_t port, std::uint32_t value);
std::uint32_t z80_bus_sg_mode4_port_read(std::uint32_t port);
// system_sms, system_sms2
void z80_bus_sms_port_write(std::uint32_t port, std::uint32_t value);
std::uint32_t z80_bus_sms_port_read(std::uint32_t port);
// system_gg, system_gg_sms
void z80_bus_gg_port_write(std::uint32_t port, std::uint32_t value);
std::uint32_t z80_bus_gg_port_read(std::uint32_t port);
// system_pbc
void z80_bus_compat_port_write(std::uint32_t port, std::uint32_t value);
std::uint32_t z80_bus_compat_port_read(std::uint32_t port);
