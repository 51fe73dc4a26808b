// System-wide state of the emulated console.
#include "core/system.h"

std::uint8_t system_type = system_md;
std::uint8_t console_region = 0x80;
std::uint32_t master_clock_rate = master_clock_rate_ntsc;
std::uint32_t frame_clock = 0;
