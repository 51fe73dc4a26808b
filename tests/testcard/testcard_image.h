// The test card image the build assembled (null without the m68k binutils), loaded the way
// the player loads a game.
#pragma once

#include "core/core_settings.h"
#include "core/input/input.h"
#include "core/rom_loader.h"

#include <cstdint>

#ifdef KRVX_TESTCARD
inline const char *const testcard_path = KRVX_TESTCARD;
#else
inline const char *const testcard_path = nullptr;
#endif

// Default settings with the given kind of pad on port 1; 1 when the image loaded.
inline int testcard_load(std::uint8_t pad_kind = 1)
{
    core_settings = {};
    core_settings.pad_kind[0] = pad_kind;
    input_state = {};
    saved_port_system[0] = saved_port_system[1] = -1;
    boot_rom_flags = 0;
    return rom_load_image(testcard_path, nullptr);
}
