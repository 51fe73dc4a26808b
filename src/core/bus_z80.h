// The Mega Drive Z80's 32 KB window into the 68000 address space: one handler pair per 64 KB
// bank of the 68000 map. A null read takes the byte from the bank's base directly (offset
// (address & 0xFFFF) ^ 1, the 68000 side's host-order words); a null write stores it there.
#pragma once

#include <cstdint>

using z80_window_read_handler = std::uint8_t (*)(std::uint32_t address);
using z80_window_write_handler = void (*)(std::uint32_t address, std::uint8_t value);

struct z80_window_entry {
    z80_window_read_handler read;
    z80_window_write_handler write;
};

extern z80_window_entry z80_window_map[256];

std::uint8_t z80_window_unused_read(std::uint32_t address);
void z80_window_ignore_write(std::uint32_t address, std::uint8_t value);
