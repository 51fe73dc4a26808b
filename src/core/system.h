// System-wide state of the emulated console: which console runs, its region and clocks, and the
// master-clock time of the current line.
// Every time in the console is in master clocks: 3,420 per line, 7 per 68000 cycle, 15 per Z80
// T-state.
#pragma once

#include <bit>
#include <cstdint>

// The core's memories hold 16-bit words in host order and flip bit 0 of byte addresses.
static_assert(std::endian::native == std::endian::little, "the core assumes a little-endian host");

inline constexpr std::uint32_t master_clocks_per_line = 3420;
inline constexpr std::uint32_t master_clocks_per_m68k_cycle = 7;
inline constexpr std::uint32_t master_clocks_per_z80_tstate = 15;
inline constexpr std::uint32_t master_clock_rate_ntsc = 53693175;
inline constexpr std::uint32_t master_clock_rate_pal = 53203424;

// System types: 0x10-0x12 SG-1000, 0x20/0x21 Master System, 0x40 Game Gear, 0x41 Game Gear in
// Master System mode, 0x80 Mega Drive, 0x81 Mega Drive in Master System mode, 0x82 Pico,
// 0x84 CD unit. (type & 0x81) == 0x80 selects the 68000 family.
enum : std::uint8_t {
    system_sg1000 = 0x10,
    system_sms = 0x20,
    system_gg = 0x40,
    system_gg_sms = 0x41,
    system_md = 0x80,
    system_pbc = 0x81,
    system_pico = 0x82,
    system_mcd = 0x84,
};

inline constexpr bool system_is_68k_family(std::uint8_t type) { return (type & 0x81) == 0x80; }

extern std::uint8_t system_type;
extern std::uint8_t console_region;       // 0x00 Japan NTSC, 0x40 Japan PAL, 0x80 USA, 0xC0 Europe
extern std::uint32_t master_clock_rate;   // Hz
extern std::uint32_t frame_clock;         // master clock at the start of the current line
