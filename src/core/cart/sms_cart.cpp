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
