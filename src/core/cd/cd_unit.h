// CD unit: the state record of the second computer beside the console (sub 68000, its
// memories, the register file both CPUs share) and the set-up, reset and memory-map operations.
// Its memories hold 16-bit words in host order, like the 68000's work RAM: the byte at address
// A lies at offset (A & 0xFFFF) ^ 1 of its 64 KB bank.
// Time on the unit's side counts CD units: 50,000,000 per second, 4 per sub 68000 cycle.
#pragma once

#include "core/cart/cartridge.h"
#include "core/cd/cd_data.h"
#include "core/cd/cd_drive.h"
#include "core/cd/cd_register_map.h"
#include "core/sound/audio_output.h"

#include <cstdint>

// CD units per second of emulated time.
inline constexpr double cd_unit_clock_rate = 50000000.0;

inline constexpr std::uint32_t cd_bios_rom_size = 128 * 1024;
inline constexpr std::uint32_t cd_program_ram_size = 512 * 1024;
inline constexpr std::uint32_t cd_word_ram_bank_size = 128 * 1024;
inline constexpr std::uint32_t cd_word_ram_size = 2 * cd_word_ram_bank_size;
inline constexpr std::uint32_t cd_backup_ram_size = 8 * 1024;
inline constexpr std::uint32_t cd_register_words = 256;

struct cd_unit_record {
    // Cartridge-port storage: the console's cartridge store (the RAM cartridge's bytes lie at
    // its start).
    std::uint8_t *storage = cartridge.rom;
    // 0: boot from disc (unit at 0x000000); 64: cartridge in the slot (unit at 0x400000).
    std::uint8_t boot_bank = 0;
    std::uint8_t size_code = 0;    // RAM-cartridge size code
    std::uint8_t write_enable = 0; // RAM-cartridge write enable
    std::uint32_t address_mask = 0; // RAM-cartridge address mask
    alignas(4) std::uint8_t bios_rom[cd_bios_rom_size]; // CD boot ROM
    alignas(4) std::uint8_t program_ram[cd_program_ram_size];
    // 1M layout: bank 0 then bank 1. Live only while memory mode bit 2 is set.
    alignas(4) std::uint8_t word_ram_banks[2][cd_word_ram_bank_size];
    // 2M layout: word i of bank 0 at word 2i, of bank 1 at word 2i + 1.
    alignas(4) std::uint8_t word_ram_2m[cd_word_ram_size];
    std::uint8_t backup_ram[cd_backup_ram_size]; // plain bytes, "./scd.brm"
    // Register file: the byte at register address A (0x000-0x1FF) is byte A ^ 1.
    std::uint16_t registers[cd_register_words];
    std::uint32_t line_start = 0;      // sub time at the start of the current main line
    std::uint32_t cycles_per_line = 0; // CD units per main line of 3,420 master clocks
    std::uint32_t stopwatch_base = 0;  // sub time the stopwatch counts from
    std::int32_t timer_countdown = 0;  // remaining interval-timer time, 0 = stopped
    std::uint8_t pending_interrupts = 0; // bit n = sub level n pending (n = 1-6)
    std::uint8_t word_ram_swap_request = 0; // the main CPU asked for word RAM
};

extern cd_unit_record cd_unit;

// The register byte at register address A and the word at A & ~1 (A 0x000-0x1FF, see
// cd_register_map.h).
inline std::uint8_t &cd_register_byte(std::uint32_t a)
{
    return reinterpret_cast<std::uint8_t *>(cd_unit.registers)[(a & 0x1FF) ^ 1];
}
inline std::uint16_t &cd_register_word(std::uint32_t a)
{
    return cd_unit.registers[(a & 0x1FF) >> 1];
}
static_assert(2 * cd_register_words == cd_reg_subcode_mirror + 0x80, "addresses 0x000-0x1FF");

// The unit's two sound sources for the audio output stage, in the order they finish a frame:
// the PCM chip, then the CD audio.
extern const system_audio_source cd_unit_audio_sources[2];

// Set-up once for a CD console (returns 0); reset from every console reset (hard 1) and from
// the sub CPU's reset-bit writes (hard 0).
int cd_setup();
void cd_reset(int hard);

// The data controller's DMA into program RAM: count 16-bit words from the sector buffer.
void cd_program_ram_dma_write(std::uint32_t count);

// Word-RAM layouts: 2M (both CPUs reach all 256 KB) or 1M (the main CPU owns bank ret, the sub
// CPU the other); join and split copy between the two live copies.
void cd_word_ram_map_2m();
void cd_word_ram_map_1m(unsigned ret);
void cd_word_ram_join();
void cd_word_ram_split();

// The main CPU's 128 KB window on program RAM: which quarter it shows, and whether the main
// CPU reaches it (only while the sub CPU is held or its bus requested).
void cd_program_ram_window_select(unsigned bank);
void cd_program_ram_window_access(int sub_runs);

// Sub-side register handlers (sub banks whose low nibble is 0xF).
std::uint32_t cd_sub_register_read8(std::uint32_t address);
std::uint32_t cd_sub_register_read16(std::uint32_t address);
void cd_sub_register_write8(std::uint32_t address, std::uint32_t value);
void cd_sub_register_write16(std::uint32_t address, std::uint32_t value);

// One main line in lock step: the main CPU to line_end (master clocks), the sub CPU by
// cycles_per_line, then the drive tick, the timer and the graphics ASIC.
void cd_run_line(std::uint32_t line_end);
// End of frame: n = cd_unit.line_start, the frame's sub time.
void cd_rebase_cycles(std::uint32_t n);

// The data controller's sector ring serves the loader as scratch for the header of the disc
// that a cartridge-with-disc title opens.
static_assert(sizeof(cd_data_controller::sector_buffer) >= cd_disc_header_size,
              "the sector ring takes a disc header");
