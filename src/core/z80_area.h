// The Mega Drive's Z80 area as both of its masters decode it: the Z80 in its lower 32 KB and the
// 68000 at 0xA00000-0xA0FFFF, which sees those 32 KB twice (the Z80's upper half is its window
// into the 68000's space). 8 KB pages by address bits 13-14: the Z80 RAM twice, the FM chip's
// four ports, then the bank register (0x60xx) and the VDP page (0x7Fxx).
#pragma once

#include "core/console.h"
#include "core/sound/sound.h"

#include <cstdint>

enum class z80_area_page : std::uint8_t { ram, ram_mirror, fm, control };

inline z80_area_page z80_area_page_of(std::uint32_t address)
{
    return static_cast<z80_area_page>((address >> 13) & 3);
}

// The control page's 256-byte units, by address bits 8-14.
inline constexpr std::uint32_t z80_area_bank_register = 0x60;
inline constexpr std::uint32_t z80_area_vdp = 0x7F;
inline std::uint32_t z80_area_control_unit(std::uint32_t address) { return (address >> 8) & 0x7F; }

inline std::uint8_t &z80_area_ram(std::uint32_t address) { return z80_ram[address & 0x1FFF]; }

// The FM chip at time (master clocks) through the sound manager's hooks.
inline std::uint32_t z80_area_fm_read(std::uint32_t time, std::uint32_t address)
{
    return static_cast<std::uint32_t>(sound_mixer.fm_status_hook(
               static_cast<std::int32_t>(time), static_cast<std::int32_t>(address & 3))) &
           0xFF;
}

inline void z80_area_fm_write(std::uint32_t time, std::uint32_t address, std::uint32_t value)
{
    sound_mixer.fm_write_hook(static_cast<std::int32_t>(time), static_cast<std::int32_t>(address & 3),
                              static_cast<std::int32_t>(value & 0xFF));
}
