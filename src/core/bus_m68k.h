// 68000 address-space handlers of the console: the open-bus reads and ignored writes that
// fill the map wherever nothing answers. The open-bus value is the word at the 68000's
// program counter (the next word it would fetch); a byte read takes its half by address bit 0.
#pragma once

#include <cstdint>

std::uint32_t bus_unmapped_read_byte(std::uint32_t address);
std::uint32_t bus_unmapped_read_word(std::uint32_t address);
void bus_ignore_write_byte(std::uint32_t address, std::uint32_t value);
void bus_ignore_write_word(std::uint32_t address, std::uint32_t value);
