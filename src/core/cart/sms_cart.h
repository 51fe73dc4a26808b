// Master System and Game Gear cartridge slot: what the Z80 sees at 0x0000-0xBFFF (and the
// system RAM at 0xC000-0xFFFF), chosen per image from a table of known images keyed by CRC-32.
// A slot's pages count banks of its mapper's unit (1, 8, 16 or 32 KB) and are never 0 for a
// loaded image; 0 means the slot is empty. Bank numbers wrap modulo the page count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A cartridge or BIOS slot: the mapper's bank registers, its type and its page count.
struct sms_cart_slot {
    std::uint8_t registers[4];
    std::uint8_t mapper;
    std::uint16_t pages; // banks of the mapper's unit; 0 = empty slot
};

// The slot the Z80 sees now.
struct sms_cart_view {
    const std::uint8_t *rom;  // cartridge image or BIOS image
    std::uint8_t *registers;  // the registers of the slot shown
    std::uint8_t mapper;
    std::uint16_t pages;
};

extern sms_cart_slot sms_cart_main_slot; // the cartridge
extern sms_cart_slot sms_cart_bios_slot;
extern sms_cart_view sms_cart_current;
extern std::uint8_t *sms_cart_scratch; // 2 KB: writes to ROM, then 1 KB of 0xFF for empty pages

// One known image: board flags bit 0 is the frame's render-skip guard, bit 1 a tablet; the FM
// bits are ORed into the automatic YM2413 mode; a non-zero port-1 code replaces port 1's
// device; region is a console_region value.
struct sms_game_row {
    std::uint32_t crc;
    std::uint8_t board_flags;
    std::uint8_t fm_bits;
    std::uint8_t port1;
    std::uint8_t mapper;
    std::uint8_t system;
    std::uint8_t region;
};
inline constexpr std::size_t sms_game_count = 230;
extern const std::array<sms_game_row, sms_game_count> sms_game_table;
// The row of an image's CRC-32, or null.
const sms_game_row *sms_game_find(std::uint32_t crc);

// Called by console_setup for every Z80-based type, and by console_reset.
void sms_cart_setup();
void sms_cart_reset_slots();
// value = NOT memory control: bit 6 cartridge enabled, bit 3 BIOS enabled.
void sms_cart_select_slot(std::uint8_t value);
// Rebuilds the pages and hooks of the current slot.
void sms_cart_install_mapper();
// One write of a 16 KB mapper's register (0-3).
void sms_cart_bank_switch(unsigned reg, std::uint8_t value);
// Region of the loaded 8-bit image (console_region code).
std::uint8_t sms_cart_find_region();

// The slot section of a save state: the shown slot's four registers, then the cartridge RAM
// of mappers 2 (2 KB) and 3 or 4 (8 KB). Returns 4, 2,052 or 8,196.
std::size_t sms_cart_state_size();
std::size_t sms_cart_save_state(std::uint8_t *buffer);
// Reads the section written for the loaded image. Returns its size, or 0 with nothing
// changed when the buffer is shorter or a register names a bank the image does not have.
// The caller then calls sms_cart_select_slot.
std::size_t sms_cart_load_state(const std::uint8_t *buffer, std::size_t length);

// Memory hooks of the mapper types; plain accesses go through the Z80's page maps.
std::uint32_t sms_cart_read_plain(std::uint32_t address);
void sms_cart_write_plain(std::uint32_t address, std::uint32_t value);
std::uint32_t sms_cart_read_tablet(std::uint32_t address);
void sms_cart_write_tablet(std::uint32_t address, std::uint32_t value);
std::uint32_t sms_cart_read_eeprom(std::uint32_t address);
void sms_cart_write_eeprom(std::uint32_t address, std::uint32_t value);
std::uint32_t sms_cart_read_bit_reversed(std::uint32_t address);
void sms_cart_write_sega(std::uint32_t address, std::uint32_t value);
void sms_cart_write_sega_ext(std::uint32_t address, std::uint32_t value);
void sms_cart_write_a000(std::uint32_t address, std::uint32_t value);
void sms_cart_write_0000_4000_8000(std::uint32_t address, std::uint32_t value);
void sms_cart_write_3ffe_7fff_bfff(std::uint32_t address, std::uint32_t value);
void sms_cart_write_8k_banks(std::uint32_t address, std::uint32_t value);
void sms_cart_write_low_registers(std::uint32_t address, std::uint32_t value);
void sms_cart_write_32k_bank(std::uint32_t address, std::uint32_t value);
