// Cartridge port of the CD unit. With a ROM cartridge (boot_bank 64) the console's own
// cartridge hardware serves 0x000000-0x3FFFFF; booting from disc (boot_bank 0) the slot at
// 0x400000-0x7FFFFF holds a 512 KB RAM cartridge: a size register (0x40-0x5F), the data on odd
// addresses of 0x600000-0x6FFFFF and a write-enable register (0x70-0x7F). Its fields
// (size_code, write_enable, address_mask, storage) sit in cd_unit.
#pragma once

#include <cstddef>
#include <cstdint>

// The RAM cartridge's size: cd_unit.address_mask + 1 while it is in the slot.
inline constexpr std::size_t cd_cart_ram_size = 512 * 1024;

// Called first by cd_setup: maps the ROM cartridge, or clears and maps the RAM cartridge.
void cd_cart_setup();

std::uint32_t cd_cart_size_read8(std::uint32_t address);
std::uint32_t cd_cart_size_read16(std::uint32_t address);
std::uint32_t cd_cart_ram_read8(std::uint32_t address);
std::uint32_t cd_cart_ram_read16(std::uint32_t address);
void cd_cart_ram_write8(std::uint32_t address, std::uint32_t value);
void cd_cart_ram_write16(std::uint32_t address, std::uint32_t value);
std::uint32_t cd_cart_write_enable_read8(std::uint32_t address);
std::uint32_t cd_cart_write_enable_read16(std::uint32_t address);
void cd_cart_write_enable_write8(std::uint32_t address, std::uint32_t value);
void cd_cart_write_enable_write16(std::uint32_t address, std::uint32_t value);
