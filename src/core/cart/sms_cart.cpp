// Region of an 8-bit image from its header when no table row names it: SG-1000 images and
// export headers are USA, Japanese or missing headers Japan.
#include "core/cart/sms_cart.h"

#include "core/core_settings.h"
#include "core/rom_loader.h"
#include "core/system.h"

#include <cstring>

std::uint8_t sms_cart_find_region()
{
    if (core_settings.forced_system == 0x12) {
        console_region = 0;
        return 0;
    }
    if (system_type < 0x20)
        return 0x80;
    const char *country = rom_info.country;
    if (country[0] == '\0' || std::strcmp(country, "SMS Japan") == 0 ||
        std::strcmp(country, "GG Japan") == 0)
        return 0x00;
    return 0x80;
}

// The slot itself comes next; until then the Z80 consoles do not run and these do nothing.
sms_cart_slot sms_cart_main_slot;
sms_cart_slot sms_cart_bios_slot;
sms_cart_view sms_cart_current;
std::uint8_t *sms_cart_scratch = nullptr;
const std::array<sms_game_row, sms_game_count> sms_game_table{};

const sms_game_row *sms_game_find(std::uint32_t) { return nullptr; }
void sms_cart_setup() {}
void sms_cart_reset_slots() {}
void sms_cart_select_slot(std::uint8_t) {}
void sms_cart_install_mapper() {}
void sms_cart_bank_switch(unsigned, std::uint8_t) {}
std::size_t sms_cart_state_size() { return 4; }
std::size_t sms_cart_save_state(std::uint8_t *buffer)
{
    std::memset(buffer, 0, 4);
    return 4;
}
std::size_t sms_cart_load_state(const std::uint8_t *, std::size_t length)
{
    return length < 4 ? 0 : 4;
}
std::uint32_t sms_cart_read_plain(std::uint32_t) { return 0xFF; }
void sms_cart_write_plain(std::uint32_t, std::uint32_t) {}
std::uint32_t sms_cart_read_tablet(std::uint32_t) { return 0xFF; }
void sms_cart_write_tablet(std::uint32_t, std::uint32_t) {}
std::uint32_t sms_cart_read_eeprom(std::uint32_t) { return 0xFF; }
void sms_cart_write_eeprom(std::uint32_t, std::uint32_t) {}
std::uint32_t sms_cart_read_bit_reversed(std::uint32_t) { return 0xFF; }
void sms_cart_write_sega(std::uint32_t, std::uint32_t) {}
void sms_cart_write_sega_ext(std::uint32_t, std::uint32_t) {}
void sms_cart_write_a000(std::uint32_t, std::uint32_t) {}
void sms_cart_write_0000_4000_8000(std::uint32_t, std::uint32_t) {}
void sms_cart_write_3ffe_7fff_bfff(std::uint32_t, std::uint32_t) {}
void sms_cart_write_8k_banks(std::uint32_t, std::uint32_t) {}
void sms_cart_write_low_registers(std::uint32_t, std::uint32_t) {}
void sms_cart_write_32k_bank(std::uint32_t, std::uint32_t) {}
