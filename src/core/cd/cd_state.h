// The CD unit's section of a save state: the register file and unit fields, the peripherals'
// blocks, program RAM, word RAM in its live layout, both CPUs' poll fields, the boot ROM's
// level-4 vector word and the sub 68000's registers; with a ROM cartridge in the slot
// (boot_bank 64) the cartridge's section follows. Little-endian, no padding, no length field.
#pragma once

#include <cstddef>
#include <cstdint>

// The section without the cartridge's part.
inline constexpr std::size_t cd_state_fixed_size = 871568;

// Bytes cd_save_state writes for the unit as loaded now.
std::size_t cd_state_size();

std::size_t cd_save_state(std::uint8_t *buffer);

// Restores a section from the first length bytes of buffer and rebuilds the maps that follow
// from the loaded registers; returns the bytes consumed. Returns 0 and changes nothing when the
// buffer is short or a field names a time, track or pointer no running unit could hold.
std::size_t cd_load_state(const std::uint8_t *buffer, std::size_t length);
