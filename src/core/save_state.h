// Save states: the whole console in one flat little-endian buffer behind a 16-byte version tag
// and the console it was written on: system_type (u8), the cartridge board (u32) and the
// battery RAM's size (u32). 68000 family: header, work RAM, Z80 RAM, Z80 bus lines, I/O
// registers, then the VDP, sound, 68000, Z80 and cartridge blocks (on the CD unit "SCD!" and
// the CD block in place of the cartridge's). Z80 consoles: header, RAM, I/O registers, VDP,
// sound, Z80 and cartridge-slot blocks.
// Nothing in the player calls these: they are the core's interface for a host that does.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char save_state_tag[] = "KORVAXCORE 1.8.5";
inline constexpr std::size_t save_state_tag_size = sizeof save_state_tag - 1;
static_assert(save_state_tag_size == 16);
// The tag and the console's identity.
inline constexpr std::size_t save_state_header_size = save_state_tag_size + 1 + 4 + 4;

// Room enough for the largest state of any console this core runs.
inline constexpr std::size_t save_state_capacity = 2u << 20;

// Writes the running console's state; buffer needs save_state_size() bytes (at most
// save_state_capacity). Returns the length written.
std::size_t save_state_write(std::uint8_t *buffer);
// Length of the state save_state_write would write now.
std::size_t save_state_size();

// Resets the console and restores the state held in the first length bytes of buffer; returns
// the bytes consumed. Returns 0 for a foreign tag, a state of another console (type, board or
// battery RAM size), a short buffer or a section that does not fit the running console: a
// buffer refused before the reset changes nothing, and one refused by a section's own loader
// puts the console back as it was before the call.
std::size_t save_state_read(const std::uint8_t *buffer, std::size_t length);
