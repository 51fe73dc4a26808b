// The Z80 bank window's handler table and its plain handlers.
#include "core/bus_z80.h"

z80_window_entry z80_window_map[256];

std::uint8_t z80_window_unused_read(std::uint32_t) { return 0xFF; }

void z80_window_ignore_write(std::uint32_t, std::uint8_t) {}
