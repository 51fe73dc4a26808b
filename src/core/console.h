// The console's buses: the work RAM and the Z80 RAM, the set-up that builds the 68000 map, the
// Z80 hooks and the bank window for the loaded image, the hard reset, and the three lines
// between the 68000 and the Mega Drive's Z80 (bus request, reset, bank register) plus the
// boot-ROM switch at address 0.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t main_ram_size = 0x10000;
inline constexpr std::uint32_t z80_ram_size = 0x2000;

// 68000 work RAM at 0xE00000-0xFFFFFF (mirrored every 64 KB), host-order words: the byte at
// address A is main_ram[(A & 0xFFFF) ^ 1]. The Z80 consoles keep their 8 KB RAM here as bytes.
extern std::uint8_t main_ram[main_ram_size];
extern std::uint8_t z80_ram[z80_ram_size]; // plain bytes

// Bit 0: the Z80's reset line is released; bit 1: the 68000 holds the bus request. The Z80
// runs only in state 1; the 68000 reaches the Z80 area only in state 3.
enum : std::uint8_t {
    z80_bus_running = 0x01,
    z80_bus_requested = 0x02,
};
extern std::uint8_t z80_bus_state;
extern std::uint32_t z80_bank_base; // 68000 address of the window at Z80 0x8000 (bits 15-23)
extern std::uint8_t pico_page;      // page number the Pico I/O reports

// The 68000's and the Z80's clocks after a hard reset: the last lines of the first frame.
// The 68000 value is the clock after the reset sequence itself (its 40 cycles included), on a
// 68000 cycle: 111,856 master clocks (32.7 lines) before the end of an NTSC frame, and 27 lines
// earlier than that before the end of a PAL frame (24 lines later from the frame's start).
inline constexpr std::uint32_t console_start_lead = 111856;
inline constexpr std::uint32_t console_start_lead_pal = 27 * 3420;
inline constexpr std::uint32_t console_m68k_start_clock(std::uint32_t lines, std::uint32_t pal)
{
    return (lines * 3420 - pal * console_start_lead_pal - console_start_lead) / 7 * 7;
}
inline constexpr std::uint32_t console_z80_start_clock(std::uint32_t lines, std::uint32_t pal)
{
    return console_m68k_start_clock(lines, pal) / 15 * 15;
}
static_assert(console_m68k_start_clock(262, 0) == 784182);
static_assert(console_z80_start_clock(262, 0) == 784170);
static_assert(console_m68k_start_clock(313, 1) == 866264);
static_assert(console_z80_start_clock(313, 1) == 866250);

// Builds the maps and hooks for system_type. Once per loaded image.
void console_setup();
// Clears the RAMs, places the clocks, resets the cartridge and both processors (hard = 1).
void console_reset(int hard);

// request non-zero asserts the Z80 bus request at the given master-clock time, 0 releases it.
void console_z80_bus_request(int request, std::uint32_t time);
// run non-zero releases the Z80's reset line, 0 asserts it.
void console_z80_reset_line(int run, std::uint32_t time);
// Shifts bit 0 of value into the top of z80_bank_base.
void console_z80_bank_shift(std::uint32_t value);

// The Mega Drive boot ROM that the switch maps at address 0 (host-order words, 0xFF without
// one; rom_load_md_boot_rom fills it before the game's image is loaded), and the 64 KB bank
// store that repeats it: a bank base always spans 64 KB.
inline constexpr std::size_t boot_rom_size = 2048;
extern std::uint8_t boot_rom_image[boot_rom_size];
extern std::uint8_t boot_rom_bank[0x10000];
void boot_rom_fill_bank(); // copies boot_rom_image over boot_rom_bank

// The boot-ROM switch: 1 maps the cartridge at address 0, 0 the boot ROM.
void console_boot_rom_switch_write(std::uint32_t value);
// 0xFF without a boot ROM, else 1 while the cartridge is mapped at 0 and 0 otherwise.
std::uint8_t console_boot_rom_switch_read();

// The Z80's interrupt acknowledge: the bus floats high (RST 38h in mode 0, vector low byte
// 0xFF in mode 2).
std::uint32_t console_z80_interrupt_ack(int line);
