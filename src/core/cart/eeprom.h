// Serial EEPROMs of the cartridges (I2C, SPI). Their cells live in the backup RAM image.
// The bit-level state machines come with the EEPROM boards; until then the set-ups only
// record the kind, and the SPI lines read idle.
#pragma once

#include <cstdint>

void i2c_eeprom_setup();
void spi_eeprom_setup();
void spi_eeprom_write(std::uint32_t lines);
std::uint32_t spi_eeprom_read();
