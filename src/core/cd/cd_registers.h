// The main CPU's side of the CD register file: the page 0xA12000-0xA120FF of the I/O area
// while the console is a CD unit (its 64 bytes repeat four times there).
#pragma once

#include <cstdint>

std::uint32_t cd_main_register_read8(std::uint32_t address);
std::uint32_t cd_main_register_read16(std::uint32_t address);
void cd_main_register_write8(std::uint32_t address, std::uint32_t value);
void cd_main_register_write16(std::uint32_t address, std::uint32_t value);

// Time conversions between the CPUs, rounding down in 32-bit arithmetic.
std::uint32_t cd_to_sub_time(std::uint32_t master_clocks);
std::uint32_t cd_to_main_time(std::uint32_t cd_units);
