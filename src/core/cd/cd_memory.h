// The CD unit's memory maps: the main CPU's 64 banks of the unit (from bank cd_unit.boot_bank)
// with their Z80 window entries, and the sub CPU's 256 banks, whose 1 MB layout repeats 16 times.
// Mirror banks forward each access to their primary bank's entry at the time of the access, so
// a layout change rewrites only the primary banks.
#pragma once

#include <cstdint>

// Fills the unit's main banks and Z80 window entries (2M layout, program-RAM window on bank 0,
// direct access) and all 256 sub banks. Every bank gets a non-null base.
void cd_memory_map_setup();

// Sub banks 0-1: program RAM below the write-protect boundary (register byte 0x02 x 512
// bytes) drops writes.
void cd_sub_program_ram_write8(std::uint32_t address, std::uint32_t value);
void cd_sub_program_ram_write16(std::uint32_t address, std::uint32_t value);

// Sub banks 12-13 in the 2M layout: word RAM the sub CPU does not own reads as the instruction
// word at its pc and drops writes.
std::uint32_t cd_sub_word_ram_unowned_read8(std::uint32_t address);
std::uint32_t cd_sub_word_ram_unowned_read16(std::uint32_t address);
void cd_sub_word_ram_unowned_write8(std::uint32_t address, std::uint32_t value);
void cd_sub_word_ram_unowned_write16(std::uint32_t address, std::uint32_t value);

// Sub bank 14: the 8 KB backup RAM on the odd bytes; even bytes read 0xFF.
std::uint32_t cd_backup_ram_read8(std::uint32_t address);
std::uint32_t cd_backup_ram_read16(std::uint32_t address);
void cd_backup_ram_write8(std::uint32_t address, std::uint32_t value);
void cd_backup_ram_write16(std::uint32_t address, std::uint32_t value);

// Main banks 4-31 with bit 1 of k set: the program-RAM window (banks k = 2, 3) repeated.
std::uint32_t cd_main_boot_mirror_read8(std::uint32_t address);
std::uint32_t cd_main_boot_mirror_read16(std::uint32_t address);
void cd_main_boot_mirror_write8(std::uint32_t address, std::uint32_t value);
void cd_main_boot_mirror_write16(std::uint32_t address, std::uint32_t value);
std::uint8_t cd_z80_window_boot_mirror_read(std::uint32_t address);
void cd_z80_window_boot_mirror_write(std::uint32_t address, std::uint8_t value);

// Main banks 36-63: word RAM (banks k = 32-35) repeated.
std::uint32_t cd_main_word_ram_mirror_read8(std::uint32_t address);
std::uint32_t cd_main_word_ram_mirror_read16(std::uint32_t address);
void cd_main_word_ram_mirror_write8(std::uint32_t address, std::uint32_t value);
void cd_main_word_ram_mirror_write16(std::uint32_t address, std::uint32_t value);
std::uint8_t cd_z80_window_word_ram_mirror_read(std::uint32_t address);
void cd_z80_window_word_ram_mirror_write(std::uint32_t address, std::uint8_t value);

// Sub banks 0x18-0x1D, 0x28-0x2D, ...: word RAM at banks 8-13 repeated.
std::uint32_t cd_sub_mirror_read8(std::uint32_t address);
std::uint32_t cd_sub_mirror_read16(std::uint32_t address);
void cd_sub_mirror_write8(std::uint32_t address, std::uint32_t value);
void cd_sub_mirror_write16(std::uint32_t address, std::uint32_t value);
