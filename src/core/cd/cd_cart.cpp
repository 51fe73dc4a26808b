// Cartridge port of the CD unit: placeholder that maps a ROM cartridge and leaves the RAM
// cartridge's slot as set up (every read 0xFF, writes ignored).
#include "core/cd/cd_cart.h"

#include "core/cart/cartridge.h"
#include "core/cd/cd_unit.h"

void cd_cart_setup()
{
    if (cd_unit.boot_bank != 0)
        cart_setup();
}

std::uint32_t cd_cart_size_read8(std::uint32_t) { return 0xFF; }
std::uint32_t cd_cart_size_read16(std::uint32_t) { return 0xFFFF; }
std::uint32_t cd_cart_ram_read8(std::uint32_t) { return 0xFF; }
std::uint32_t cd_cart_ram_read16(std::uint32_t) { return 0xFFFF; }
void cd_cart_ram_write8(std::uint32_t, std::uint32_t) {}
void cd_cart_ram_write16(std::uint32_t, std::uint32_t) {}
std::uint32_t cd_cart_write_enable_read8(std::uint32_t) { return 0xFF; }
std::uint32_t cd_cart_write_enable_read16(std::uint32_t) { return 0xFFFF; }
void cd_cart_write_enable_write8(std::uint32_t, std::uint32_t) {}
void cd_cart_write_enable_write16(std::uint32_t, std::uint32_t) {}
