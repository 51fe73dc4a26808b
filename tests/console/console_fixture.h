// A Mega Drive set up and reset through the system driver from a generated cartridge image:
// by default a program at 0x200 that branches to itself. Accesses go through the 68000 map and
// the Z80's hooks as the processors make them.
#pragma once

#include "core/sound/audio_output.h"
#include "core/bus_m68k.h"
#include "core/bus_z80.h"
#include "core/cart/cartridge.h"
#include "core/console.h"
#include "core/core_settings.h"
#include "core/cpu68000/m68000.h"
#include "core/frame_bitmap.h"
#include "core/input/input.h"
#include "core/rom_loader.h"
#include "core/system.h"
#include "core/video/render.h"
#include "core/video/vdp.h"
#include "core/z80/z80.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using bytes = std::vector<std::uint8_t>;

inline std::uint32_t read8(std::uint32_t a)
{
    const m68000_memory_bank &b = main_cpu.memory_map[(a >> 16) & 0xFF];
    return b.read_byte ? b.read_byte(a & 0xFFFFFF) : b.base[(a & 0xFFFF) ^ 1];
}
inline std::uint32_t read16(std::uint32_t a)
{
    const m68000_memory_bank &b = main_cpu.memory_map[(a >> 16) & 0xFF];
    if (b.read_word)
        return b.read_word(a & 0xFFFFFF);
    return b.base[a & 0xFFFE] | b.base[(a & 0xFFFE) + 1] << 8;
}
inline void write8(std::uint32_t a, std::uint32_t v)
{
    const m68000_memory_bank &b = main_cpu.memory_map[(a >> 16) & 0xFF];
    if (b.write_byte)
        b.write_byte(a & 0xFFFFFF, v);
    else
        b.base[(a & 0xFFFF) ^ 1] = static_cast<std::uint8_t>(v);
}
inline void write16(std::uint32_t a, std::uint32_t v)
{
    const m68000_memory_bank &b = main_cpu.memory_map[(a >> 16) & 0xFF];
    if (b.write_word) {
        b.write_word(a & 0xFFFFFF, v);
    } else {
        b.base[a & 0xFFFE] = static_cast<std::uint8_t>(v);
        b.base[(a & 0xFFFE) + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

// A file-order image of 64 KB: stack 0xFFFE00, entry 0x200, the program there.
inline bytes program_image(const bytes &program = {0x60, 0xFE})
{
    bytes img(0x10000, 0);
    const std::uint8_t vectors[8] = {0x00, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x02, 0x00};
    std::memcpy(img.data(), vectors, sizeof vectors);
    std::memcpy(img.data() + 0x200, program.data(), program.size());
    return img;
}

// An assembled fixture (fixtures/*.bin, file order), padded to 64 KB; empty when missing.
inline bytes fixture_image(const char *name)
{
    const std::string path = std::string(KRVX_CONSOLE_FIXTURES) + "/" + name;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    bytes img(0x10000, 0);
    const std::size_t n = std::fread(img.data(), 1, img.size(), f);
    std::fclose(f);
    return n ? img : bytes{};
}

class Console : public ::testing::Test {
  protected:
    void SetUp() override { boot(program_image()); }

    // Loads the image as the loader leaves it (host-order words) and starts the console.
    void boot(const bytes &file_image, std::uint8_t type = system_md, std::uint8_t pal = 0)
    {
        settings_before_boot();
        system_type = type;
        vdp_pal = pal;
        console_region = pal ? 0xC0 : 0x80;
        std::memset(cartridge.rom, 0, 0x10000);
        cartridge.rom_size = static_cast<std::uint32_t>(file_image.size());
        rom_parse_header(file_image.data(), file_image.size());
        for (std::size_t i = 0; i < file_image.size(); ++i)
            cartridge.rom[i ^ 1] = file_image[i];
        frame_bitmap = {};
        frame_bitmap.pixels = pixels.data();
        frame_bitmap.width = frame_store_width;
        frame_bitmap.height = frame_store_height;
        frame_bitmap.pitch = frame_store_width * 4;
        frame_bitmap.view_w = 400;
        frame_bitmap.view_h = 224;
        frame_bitmap.changed = 3;
        system_audio_open(44100, 59.92);
        system_setup();
        system_hard_reset();
    }

    // Settings a test may change before boot() starts the console again.
    virtual void settings_before_boot()
    {
        core_settings = {};
        input_state = {};
        boot_rom_flags = 0;
    }

    void run_frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            system_run_md_frame(0);
            system_audio_render_frame(samples.data(), 1024);
        }
    }

    std::vector<std::uint32_t> pixels =
        std::vector<std::uint32_t>(frame_store_width * frame_store_height);
    std::vector<std::int16_t> samples = std::vector<std::int16_t>(2048);
};
