// Battery-backed cartridge RAM: where it sits in the 68000 map (from the header's "RA"
// declaration or from product codes) and its 64 KB image, which the EEPROMs also use.
// Image byte i holds the RAM byte of the address whose low 16 bits are i, so a RAM on odd
// addresses fills the odd bytes; the frontend keeps the image in "./game.srm".
#pragma once

#include <cstdint>

struct backup_ram_info {
    std::uint8_t detected; // the header declares battery RAM
    std::uint8_t enabled;  // battery RAM or an EEPROM is present: the image is loaded and saved
    std::uint8_t kind;     // 0 battery RAM, 1 I2C, 2 SPI, 3 microwire EEPROM
    std::uint32_t start;   // first and last 68000 address (24 bits)
    std::uint32_t end;
    std::uint32_t checksum; // CRC-32 of the fresh image
    std::uint8_t *data;     // 64 KB image in the cartridge storage
};

inline constexpr std::uint32_t backup_ram_size = 0x10000;

extern backup_ram_info backup_ram;

void backup_ram_setup();
std::uint32_t backup_ram_read_byte(std::uint32_t address);
std::uint32_t backup_ram_read_word(std::uint32_t address);
void backup_ram_write_byte(std::uint32_t address, std::uint32_t value);
void backup_ram_write_word(std::uint32_t address, std::uint32_t value);
// The same accesses in the Z80 window's handler shapes.
std::uint8_t backup_ram_window_read(std::uint32_t address);
void backup_ram_window_write(std::uint32_t address, std::uint8_t value);
