// A cartridge set up from a generated image without going through files: the image is
// parsed in file order, stored as host-order words and handed to cart_setup.
#pragma once

#include "image_files.h"

#include "core/bus_m68k.h"
#include "core/bus_z80.h"
#include "core/cart/backup_ram.h"
#include "core/cart/cartridge.h"
#include "core/console.h"
#include "core/core_settings.h"
#include "core/cpu68000/m68000.h"
#include "core/input/input.h"
#include "core/rom_loader.h"
#include "core/system.h"

#include <gtest/gtest.h>

#include <cstring>

class Cartridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        core_settings = {};
        input_state = {};
        std::memset(main_cpu.memory_map, 0, sizeof main_cpu.memory_map);
        std::memset(z80_window_map, 0, sizeof z80_window_map);
        // Stand-ins for the console's own banks, which the cartridge must never touch.
        for (unsigned b = 0x80; b < 0x100; ++b)
            main_cpu.memory_map[b] = {console_bank, nullptr, nullptr, nullptr, nullptr};
        main_cpu.pc = 0xFF0000;
    }

    // header and computed checksums other than the image's own may be forced for board rows.
    void load(const bytes &file_image, int header_checksum = -1, int computed_checksum = -1)
    {
        std::memset(cartridge.rom, 0, cart_max_image_size);
        system_type = system_md;
        cartridge.rom_size = static_cast<std::uint32_t>(file_image.size());
        rom_parse_header(file_image.data(), file_image.size());
        if (header_checksum >= 0)
            rom_info.header_checksum = static_cast<std::uint16_t>(header_checksum);
        if (computed_checksum >= 0)
            rom_info.computed_checksum = static_cast<std::uint16_t>(computed_checksum);
        for (std::size_t i = 0; i < file_image.size(); ++i)
            cartridge.rom[i ^ 1] = file_image[i];
        cart_setup();
    }

    // The image page a bank shows, read through the map: the generated images carry their
    // page number in the high byte of every word (0xFF past the image).
    static unsigned page_of(unsigned bank) { return map_read_word((bank << 16) | 0x8000) >> 8; }

    static void expect_console_banks_untouched()
    {
        for (unsigned b = 0x80; b < 0x100; ++b)
            ASSERT_EQ(main_cpu.memory_map[b].base, console_bank) << b;
    }

    static inline std::uint8_t console_bank[0x10000];
};

// Puts a battery RAM declaration into a file-order image.
inline void declare_backup_ram(bytes &img, std::uint32_t start, std::uint32_t end)
{
    const std::uint8_t decl[12] = {'R', 'A', 0xF8, 0x20,
                                   std::uint8_t(start >> 24), std::uint8_t(start >> 16),
                                   std::uint8_t(start >> 8), std::uint8_t(start),
                                   std::uint8_t(end >> 24), std::uint8_t(end >> 16),
                                   std::uint8_t(end >> 8), std::uint8_t(end)};
    std::memcpy(img.data() + 0x1B0, decl, sizeof decl);
}

inline void set_text(bytes &img, std::size_t offset, std::size_t width, const char *text)
{
    std::size_t n = std::strlen(text);
    for (std::size_t i = 0; i < width; ++i)
        img[offset + i] = i < n ? static_cast<std::uint8_t>(text[i]) : ' ';
}
