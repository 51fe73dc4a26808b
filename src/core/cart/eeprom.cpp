// Serial EEPROM set-ups (placeholders until the EEPROM boards are modelled).
#include "core/cart/eeprom.h"

#include "core/cart/backup_ram.h"

void i2c_eeprom_setup() {}

void spi_eeprom_setup()
{
    backup_ram.enabled = 1;
    backup_ram.kind = 2;
}

void spi_eeprom_write(std::uint32_t) {}

// The SO line idles high.
std::uint32_t spi_eeprom_read() { return 1; }
