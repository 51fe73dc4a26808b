// Serial EEPROMs of the cartridges: the 24Cxx family on a two-wire (I2C) bus, the 25xxx family
// on SPI and the 93C46 on microwire. Each is a bit-level state machine driven by the line levels
// the game writes; all keep their cells in the 64 KB backup RAM image from byte 0 on, so the
// frontend saves them in "./game.srm" like battery RAM.
#pragma once

#include <array>
#include <cstdint>

struct eeprom_type {
    std::uint8_t address_bits; // 7: address and R/W in one byte (X24C01); 8 or 16 word bits
    std::uint16_t size_mask;
    std::uint16_t page_mask;
};

// 24C01 (7-bit) ... 24C256. The device-select block bits sit above the word address.
inline constexpr std::array<eeprom_type, 12> eeprom_types{{
    {7, 0x007F, 0x03},
    {8, 0x00FF, 0x03},
    {8, 0x007F, 0x07},
    {8, 0x00FF, 0x07},
    {8, 0x01FF, 0x0F},
    {8, 0x03FF, 0x0F},
    {8, 0x07FF, 0x0F},
    {16, 0x0FFF, 0x1F},
    {16, 0x1FFF, 0x1F},
    {16, 0x1FFF, 0x3F},
    {16, 0x3FFF, 0x3F},
    {16, 0x7FFF, 0x3F},
}};
static_assert([] {
    for (const eeprom_type &t : eeprom_types)
        if ((t.page_mask & ~t.size_mask) != 0 || (t.address_bits == 16) != (t.size_mask > 0x7FF))
            return false;
    return true;
}(), "pages lie inside the chip, and only chips past 2 KB take two address bytes");

// I2C bus states.
enum : std::int32_t {
    i2c_standby = 0,
    i2c_wait_stop = 1,
    i2c_device_select = 2,
    i2c_word_address_7 = 3,
    i2c_word_address_high = 4,
    i2c_word_address_low = 5,
    i2c_write_data = 6,
    i2c_read_data = 7,
};

struct i2c_eeprom_state {
    std::uint8_t sda, scl;         // line levels of the last write
    std::uint8_t old_sda, old_scl; // the levels before it
    std::uint8_t cycles;           // SCL falling edges since START, 1-9 within a byte
    std::uint8_t rw;               // last R/W or control bit
    std::uint16_t slave_address;   // device-select block bits, moved above the word address
    std::uint16_t word_address;
    std::uint8_t buffer; // byte being written
    std::int32_t state;
    std::uint8_t address_bits;
    std::uint16_t size_mask;
    std::uint16_t page_mask;
    std::uint8_t scl_bit, sda_in_bit, sda_out_bit; // wiring: bit positions in the 68000 data
};

struct spi_eeprom_state {
    std::uint8_t cs, clk, out;
    std::uint8_t status; // bit 1 write enable, bits 2-3 block protection
    std::uint8_t opcode;
    std::uint8_t buffer;
    std::uint16_t address;
    std::int32_t cycles;
    std::int32_t state;
};

struct microwire_eeprom_state {
    std::uint8_t cs, clk, out;
    std::uint8_t cycles;
    std::uint8_t write_enable;
    std::uint8_t opcode; // two command bits and six address bits
    std::uint16_t data;
    std::uint32_t state;
};

extern i2c_eeprom_state i2c_eeprom;
extern spi_eeprom_state spi_eeprom;
extern microwire_eeprom_state microwire_eeprom;

// Product database search and board wiring; called by cart_setup after backup_ram_setup.
void i2c_eeprom_setup();
// Takes the line levels in sda and scl (the previous ones in old_sda and old_scl).
void i2c_eeprom_step();

// Bus handlers installed by the wirings.
std::uint32_t i2c_read_byte(std::uint32_t address);
std::uint32_t i2c_read_word(std::uint32_t address);
void i2c_write_byte(std::uint32_t address, std::uint32_t value);
void i2c_write_word(std::uint32_t address, std::uint32_t value);
void i2c_line_write(std::uint32_t address, std::uint32_t value);
void i2c_rom_switch_write_word(std::uint32_t address, std::uint32_t value);
std::uint32_t i2c_pad_read_byte(std::uint32_t address);
std::uint32_t i2c_pad_read_word(std::uint32_t address);

// SPI lines: bit 0 SI, bit 1 SCK, bit 2 must be set for anything to happen, bit 3 deselect.
void spi_eeprom_setup();
void spi_eeprom_write(std::uint32_t lines);
std::uint32_t spi_eeprom_read(); // SO

// Microwire lines: bit 0 DI, bit 1 CLK, bit 2 CS. The 64 16-bit cells are little-endian
// words at image bytes 0-127.
void microwire_eeprom_setup();
void microwire_eeprom_write(std::uint32_t lines);
std::uint32_t microwire_eeprom_read(); // CS << 2 | 2 | DO
