// 68000 address-space handlers of the console for everything that is not plain memory:
// open bus, lock-up space, the Z80 area 0xA00000-0xA0FFFF, the I/O and control area
// 0xA10000-0xA1FFFF, the VDP area and the Pico's I/O page. Every handler gets the 24-bit
// address; times passed on are the main 68000's cycle count.
// The open-bus value is the word at the 68000's program counter (the next word it would fetch);
// a byte read takes its half by address bit 0.
#pragma once

#include <cstdint>

std::uint32_t bus_unmapped_read_byte(std::uint32_t address);
std::uint32_t bus_unmapped_read_word(std::uint32_t address);
void bus_ignore_write_byte(std::uint32_t address, std::uint32_t value);
void bus_ignore_write_word(std::uint32_t address, std::uint32_t value);

// Banks nothing answers: the 68000 halts unless force_dtack is set.
std::uint32_t bus_lockup_read_byte(std::uint32_t address);
std::uint32_t bus_lockup_read_word(std::uint32_t address);
void bus_lockup_write_byte(std::uint32_t address, std::uint32_t value);
void bus_lockup_write_word(std::uint32_t address, std::uint32_t value);

// Bank 0xA0 while the 68000 holds the Z80's bus (z80_bus_state 3).
std::uint32_t bus_z80_area_read_byte(std::uint32_t address);
std::uint32_t bus_z80_area_read_word(std::uint32_t address);
void bus_z80_area_write_byte(std::uint32_t address, std::uint32_t value);
void bus_z80_area_write_word(std::uint32_t address, std::uint32_t value);

// Bank 0xA1: I/O registers, Z80 bus request and reset, cartridge time area, boot-ROM switch.
std::uint32_t bus_control_read_byte(std::uint32_t address);
std::uint32_t bus_control_read_word(std::uint32_t address);
void bus_control_write_byte(std::uint32_t address, std::uint32_t value);
void bus_control_write_word(std::uint32_t address, std::uint32_t value);

// Banks 0xC0, 0xC8, 0xD0, 0xD8: the VDP ports, the HV counter and the PSG.
std::uint32_t bus_vdp_read_byte(std::uint32_t address);
std::uint32_t bus_vdp_read_word(std::uint32_t address);
void bus_vdp_write_byte(std::uint32_t address, std::uint32_t value);
void bus_vdp_write_word(std::uint32_t address, std::uint32_t value);

// A 68000 loop polling the word at address: the time up to which reads sampled from time on
// see (word & mask) == value and change nothing a later read would not; time itself when the
// address is no such register or the bits may change sooner.
std::uint32_t bus_m68k_poll_steady_until(std::uint32_t address, std::uint32_t mask, std::uint32_t value,
                                         std::uint32_t time);

// Bank 0x80 of the Pico: region, buttons, pen position, page.
std::uint32_t bus_pico_io_read_byte(std::uint32_t address);
std::uint32_t bus_pico_io_read_word(std::uint32_t address);
