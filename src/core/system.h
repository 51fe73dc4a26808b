// System-wide state of the emulated console: which console runs, its region and clocks, the
// time of the current line, and the system driver that sets the console up, resets it and runs
// one video frame per call.
// Every time in the console is in master clocks: 3,420 per line, 7 per 68000 cycle, 15 per Z80
// T-state.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// The core's memories hold 16-bit words in host order and flip bit 0 of byte addresses.
static_assert(std::endian::native == std::endian::little, "the core assumes a little-endian host");

inline constexpr std::uint32_t master_clocks_per_line = 3420;
inline constexpr std::uint32_t master_clocks_per_m68k_cycle = 7;
inline constexpr std::uint32_t master_clocks_per_z80_tstate = 15;
inline constexpr std::uint32_t master_clock_rate_ntsc = 53693175;
inline constexpr std::uint32_t master_clock_rate_pal = 53203424;

// System types: the console system_type names. The 8-bit consoles have bit 7 clear; the
// Mega Drive's hardware (its own console, its Master System mode, the Pico and the CD unit built
// on it) has it set.
enum : std::uint8_t {
    system_sg1000 = 0x10,  // SG-1000: TMS9918 VDP, 1 KB of work RAM
    system_sc3000 = 0x11,  // SC-3000: the SG-1000 with 2 KB of work RAM
    system_mark3 = 0x12,   // Mark III: the first mode-4 VDP, FM unit ports (the sg_mode4 hooks)
    system_sms = 0x20,     // Master System: the first mode-4 VDP
    system_sms2 = 0x21,    // Master System II: the revised VDP (taller screens, fixed masks)
    system_gg = 0x40,      // Game Gear: the revised VDP, 12-bit palette, a 160 x 144 window
    system_gg_sms = 0x41,  // Game Gear in Master System mode
    system_md = 0x80,      // Mega Drive
    // Mega Drive in Master System mode: its VDP in mode 4, the Z80 alone; its port hooks are
    // the compat pair.
    system_pbc = 0x81,
    system_pico = 0x82,    // Pico
    system_mcd = 0x84,     // CD unit on a Mega Drive
};

inline constexpr std::array<std::uint8_t, 11> system_types{
    system_sg1000, system_sc3000, system_mark3, system_sms, system_sms2, system_gg,
    system_gg_sms, system_md,     system_pbc,   system_pico, system_mcd};

// What the console types differ in. Several test bits or a range of the code; the
// static_asserts below pin what each means for every type.
inline constexpr bool system_is_known(std::uint8_t type)
{
    for (std::uint8_t t : system_types)
        if (t == type)
            return true;
    return false;
}
// The main 68000 runs: the Mega Drive, the Pico and the CD unit.
inline constexpr bool system_is_68k_family(std::uint8_t type) { return (type & 0x81) == 0x80; }
// The Mega Drive's chips, also in its Master System mode: its VDP, its header format.
inline constexpr bool system_is_md_hardware(std::uint8_t type) { return (type & 0x80) != 0; }
// The SG-1000 family (the Mark III included): its I/O chip and its region rule.
inline constexpr bool system_is_sg(std::uint8_t type) { return type < system_sms; }
// The TMS9918 VDP: no mode 4, no colour RAM.
inline constexpr bool system_has_tms_vdp(std::uint8_t type)
{
    return type == system_sg1000 || type == system_sc3000;
}
inline constexpr bool system_is_sms(std::uint8_t type)
{
    return type == system_sms || type == system_sms2;
}
// The consoles with the Master System's BIOS slot and stack preset.
inline constexpr bool system_is_sms_or_gg(std::uint8_t type)
{
    return system_is_sms(type) || type == system_gg || type == system_gg_sms;
}
// A VDP after the first mode-4 one: the Master System II's, the Game Gear's and the Mega
// Drive's decode the table registers without the first one's mirroring masks and zoom every
// sprite of a line, not the first four.
inline constexpr bool system_has_revised_vdp(std::uint8_t type) { return type > system_sms; }
// The 224- and 240-line mode-4 screens. The Mega Drive's VDP has the revised VDP's decoding
// (above) but not these modes: in mode 4 it draws 192 lines, so system_pbc, which the test
// above lets in, is shut out here.
inline constexpr bool system_has_tall_mode4(std::uint8_t type)
{
    return system_has_revised_vdp(type) && !system_is_md_hardware(type);
}
// START on pad 1 is the pause button wired to the Z80's NMI; the Game Gear's START is a button
// of its own, read through a port.
inline constexpr bool system_has_pause_button(std::uint8_t type) { return type != system_gg; }

// Each predicate's types, as bits by their place in system_types.
consteval unsigned system_types_where(bool (*holds)(std::uint8_t))
{
    unsigned bits = 0;
    for (std::size_t i = 0; i < system_types.size(); ++i)
        if (holds(system_types[i]))
            bits |= 1u << i;
    return bits;
}
consteval unsigned system_type_bits(std::initializer_list<std::uint8_t> types)
{
    unsigned bits = 0;
    for (std::uint8_t type : types)
        for (std::size_t i = 0; i < system_types.size(); ++i)
            if (system_types[i] == type)
                bits |= 1u << i;
    return bits;
}
inline constexpr unsigned system_type_bits_all = (1u << system_types.size()) - 1;
static_assert(system_types_where(system_is_known) == system_type_bits_all);
static_assert(!system_is_known(0x00) && !system_is_known(0x13) && !system_is_known(0x83));
static_assert(system_types_where(system_is_68k_family) ==
              system_type_bits({system_md, system_pico, system_mcd}));
static_assert(system_types_where(system_is_md_hardware) ==
              system_type_bits({system_md, system_pbc, system_pico, system_mcd}));
static_assert(system_types_where(system_is_sg) ==
              system_type_bits({system_sg1000, system_sc3000, system_mark3}));
static_assert(system_types_where(system_has_tms_vdp) ==
              system_type_bits({system_sg1000, system_sc3000}));
static_assert(system_types_where(system_is_sms) == system_type_bits({system_sms, system_sms2}));
static_assert(system_types_where(system_is_sms_or_gg) ==
              system_type_bits({system_sms, system_sms2, system_gg, system_gg_sms}));
static_assert(system_types_where(system_has_revised_vdp) ==
              system_type_bits({system_sms2, system_gg, system_gg_sms, system_md, system_pbc,
                                system_pico, system_mcd}));
static_assert(system_types_where(system_has_tall_mode4) ==
              system_type_bits({system_sms2, system_gg, system_gg_sms}));
static_assert(system_types_where(system_has_pause_button) ==
              (system_type_bits_all & ~system_type_bits({system_gg})));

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
void system_run_z80_frame(int skip_render); // SG-1000, Master System, Game Gear, system_pbc
