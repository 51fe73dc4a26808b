// The Mega Drive's Z80 area as both of its masters decode it: the Z80 in its lower 32 KB and the
// 68000 at 0xA00000-0xA0FFFF, which sees those 32 KB twice (the Z80's upper half is its window
// into the 68000's space). 8 KB pages by address bits 13-14: the Z80 RAM twice, the FM chip's
// four ports, then the bank register (0x60xx) and the VDP page (0x7Fxx), which each master
// reaches its own way.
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

// A byte read at a (16 bits): time() is the reader's clock for the FM chip, vdp_read(a) serves
// 0x7F00-0x7FFF (only the lower copy: the 68000's 0xA0FF00-0xA0FFFF reads 0xFF).
template <class Time, class VdpRead>
inline std::uint32_t z80_area_read(std::uint32_t a, Time time, VdpRead vdp_read)
{
    switch (z80_area_page_of(a)) {
    case z80_area_page::ram:
    case z80_area_page::ram_mirror:
        return z80_ram[a & 0x1FFF];
    case z80_area_page::fm:
        return static_cast<std::uint32_t>(sound_mixer.fm_status_hook(
                   static_cast<std::int32_t>(time()), static_cast<std::int32_t>(a & 3))) &
               0xFF;
    case z80_area_page::control:
        break;
    }
    return a >> 8 == z80_area_vdp ? vdp_read(a) : 0xFF;
}

// A byte write at a (16 bits); vdp_write(a, value) serves the VDP page in both copies.
template <class Time, class VdpWrite>
inline void z80_area_write(std::uint32_t a, std::uint32_t value, Time time, VdpWrite vdp_write)
{
    switch (z80_area_page_of(a)) {
    case z80_area_page::ram:
    case z80_area_page::ram_mirror:
        z80_ram[a & 0x1FFF] = static_cast<std::uint8_t>(value);
        return;
    case z80_area_page::fm:
        sound_mixer.fm_write_hook(static_cast<std::int32_t>(time()),
                                  static_cast<std::int32_t>(a & 3),
                                  static_cast<std::int32_t>(value & 0xFF));
        return;
    case z80_area_page::control:
        break;
    }
    const std::uint32_t unit = (a >> 8) & 0x7F;
    if (unit == z80_area_bank_register)
        console_z80_bank_shift(value & 1);
    else if (unit == z80_area_vdp)
        vdp_write(a, value);
}
