// System-wide state of the emulated console: which console runs, its region and clocks, the
// time of the current line, and the system driver that sets the console up, resets it and runs
// one video frame per call.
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
// Clock of the first line's vertical interrupt in the 68000 family's frame.
inline constexpr std::uint32_t system_vint_clock = 788;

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
extern std::uint32_t frame_clock;         // master clock at the start of the current line;
                                          // after a frame, the frame's length
extern std::uint8_t system_pause_latch;   // Z80 frame: the pause NMI of this START press given
extern std::int16_t svp_cycles_per_line;  // SSP1601 budget per line while an SVP is present

// Once after the image is loaded and the audio output is open.
void system_setup();
// After set-up (and after the backup RAM is loaded), on the reset command, and by a state load.
void system_hard_reset();
// One frame each; skip_render non-zero suppresses the active lines' rendering (borders stay).
void system_run_md_frame(int skip_render); // Mega Drive and Pico
void system_run_cd_frame(int skip_render); // CD unit
void system_run_z80_frame(int skip_render); // SG-1000, Master System, Game Gear, type 0x81
