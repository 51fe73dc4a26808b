// Open-bus reads and ignored writes of the 68000 map.
// Bank stores hold host-order words, so the word at an even address A is the 16-bit value at
// offset A & 0xFFFF of its bank's base.
#include "core/bus_m68k.h"

#include "core/cpu68000/m68000.h"

#include <cstring>

std::uint32_t bus_unmapped_read_word(std::uint32_t)
{
    std::uint32_t pc = main_cpu.pc & 0xFFFFFE;
    const std::uint8_t *base = main_cpu.memory_map[pc >> 16].base;
    if (!base)
        return 0xFFFF;
    std::uint16_t word;
    std::memcpy(&word, base + (pc & 0xFFFF), 2);
    return word;
}

std::uint32_t bus_unmapped_read_byte(std::uint32_t address)
{
    std::uint32_t word = bus_unmapped_read_word(address);
    return address & 1 ? word & 0xFF : word >> 8;
}

void bus_ignore_write_byte(std::uint32_t, std::uint32_t) {}

void bus_ignore_write_word(std::uint32_t, std::uint32_t) {}
