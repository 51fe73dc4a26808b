// Battery-backed cartridge RAM: where it sits in the 68000 map (from the header's "RA"
// declaration or from product codes) and its image, which the EEPROMs also use (their 64 KB).
// The image is 64 KB, or as long as the header declares up to 512 KB: each 64 KB bank of the
// declared range has its own 64 KB page, and image byte i of a page holds the RAM byte of the
// address whose low 16 bits are i, so a RAM on odd addresses fills the odd bytes. A bank
// outside the range sees page 0. The frontend keeps the image in "./game.srm".
#pragma once

#include <cstdint>

struct backup_ram_info {
    std::uint8_t detected; // the header declares battery RAM
    std::uint8_t enabled;  // battery RAM or an EEPROM is present: the image is loaded and saved
    std::uint8_t kind;     // 0 battery RAM, 1 I2C, 2 SPI, 3 microwire EEPROM
    std::uint32_t start;   // first and last 68000 address (24 bits)
    std::uint32_t end;
    std::uint32_t checksum; // CRC-32 of the fresh image
    std::uint8_t *data;     // image in the cartridge storage
    std::uint32_t size;     // battery RAM bytes: 64 KB, or the declared length up to 512 KB
};

inline constexpr std::uint32_t backup_ram_size = 0x10000;     // the image of most cartridges
inline constexpr std::uint32_t backup_ram_max_size = 0x80000; // the storage's room for it

extern backup_ram_info backup_ram;

void backup_ram_setup();
// After the board's set-up, when the EEPROMs have claimed the image or not: a battery RAM
// longer than 64 KB starts cleared, an EEPROM keeps 64 KB.
void backup_ram_setup_done();
// Bytes of the image the frontend loads and saves: the battery RAM's size, 64 KB for EEPROMs.
std::uint32_t backup_ram_image_size();
// Image offset of a 68000 address: its bank's page, then its low 16 bits.
inline std::uint32_t backup_ram_offset(std::uint32_t address)
{
    const std::uint32_t page = ((address >> 16) - (backup_ram.start >> 16)) & 0xFF;
    return (page < backup_ram.size >> 16 ? page << 16 : 0) | (address & 0xFFFF);
}
std::uint32_t backup_ram_read_byte(std::uint32_t address);
std::uint32_t backup_ram_read_word(std::uint32_t address);
void backup_ram_write_byte(std::uint32_t address, std::uint32_t value);
void backup_ram_write_word(std::uint32_t address, std::uint32_t value);
// The same accesses in the Z80 window's handler shapes.
std::uint8_t backup_ram_window_read(std::uint32_t address);
void backup_ram_window_write(std::uint32_t address, std::uint8_t value);
