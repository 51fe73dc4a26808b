// Master System and Game Gear cartridge slot. For now only the region choice that the image
// loader asks for; the slot, its mappers and the table of known images come with the 8-bit
// consoles.
#pragma once

#include <cstdint>

// Region of the loaded 8-bit image.
std::uint8_t sms_cart_find_region();
