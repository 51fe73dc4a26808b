// An 8-bit console started through the real loader and the headless runner from an image the
// test builds: written to a temporary ".sms" (or ".gg", ".sg") file, optionally forged to the
// CRC-32 of a row of the known-image table so that the slot picks that row's mapper.
// Memory is reached through the Z80's hooks and page maps as the processor reaches it.
#pragma once

#include "core/cart/sms_cart.h"
#include "core/console.h"
#include "core/core_settings.h"
#include "core/input/input.h"
#include "core/rom_loader.h"
#include "core/system.h"
#include "core/z80/z80.h"
#include "headless.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using bytes = std::vector<std::uint8_t>;

// Makes the image's CRC-32 equal target by rewriting its last four bytes. Four bytes fed into
// the CRC register depend only on (register XOR bytes), so the register that ends in the
// target can be found by running the table step backwards four times.
inline void forge_crc(bytes &image, std::uint32_t target)
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    const std::size_t n = image.size() - 4;
    std::uint32_t start = ~static_cast<std::uint32_t>(crc32(0L, image.data(), static_cast<uInt>(n)));
    std::uint32_t r = ~target;
    for (int step = 0; step < 4; ++step) {
        std::uint32_t k = 0;
        while ((table[k] >> 24) != (r >> 24))
            ++k;
        r = ((r ^ table[k]) << 8) | k;
    }
    r ^= start;
    for (int i = 0; i < 4; ++i)
        image[n + i] = static_cast<std::uint8_t>(r >> (8 * i));
}

// Every 1 KB page of the image starts with its page number (little-endian), so a read of a
// page's first two bytes tells which part of the image the Z80 sees there.
inline bytes paged_image(std::size_t size)
{
    bytes image(size, 0x5A);
    for (std::size_t page = 0; page * 0x400 < size; ++page) {
        image[page * 0x400] = static_cast<std::uint8_t>(page);
        if (page * 0x400 + 1 < size)
            image[page * 0x400 + 1] = static_cast<std::uint8_t>(page >> 8);
    }
    return image;
}

inline std::uint8_t z80_read(std::uint32_t a) { return static_cast<std::uint8_t>(z80_memory_read(a)); }
inline void z80_write(std::uint32_t a, std::uint8_t v) { z80_memory_write(a, v); }
inline std::uint8_t port_read(std::uint32_t p) { return static_cast<std::uint8_t>(z80_port_read(p)); }
inline void port_write(std::uint32_t p, std::uint8_t v) { z80_port_write(p, v); }

// Image offset of what the Z80 sees at the 1 KB page holding address a.
inline std::uint32_t seen_offset(std::uint32_t a)
{
    const std::uint32_t base = a & ~0x3FFu;
    return (z80_read(base) | z80_read(base + 1) << 8) * 0x400u;
}

// An assembled fixture program (fixtures/*.bin) padded with zeros to size; empty when missing.
inline bytes fixture(const char *name, std::size_t size = 0x2000)
{
    const std::string path = std::string(KRVX_SMS_FIXTURES) + "/" + name;
    bytes image(size, 0);
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    const std::size_t n = std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    return n ? image : bytes{};
}

class EightBit : public ::testing::Test {
protected:
    void SetUp() override
    {
        core_settings = {};
        input_state = {};
    }
    void TearDown() override
    {
        if (started)
            headless_stop();
    }

    // Starts the console on the image; ending picks the console as the loader does. The file
    // name is the process's own, as CTest runs the tests side by side.
    void boot(const bytes &image, const char *ending = "sms")
    {
        if (started)
            headless_stop();
        const std::string path =
            ::testing::TempDir() + "krvx_sms_" + std::to_string(getpid()) + "_" +
            std::to_string(++serial) + "." + ending;
        std::FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
        std::string error;
        ASSERT_TRUE(headless_start(path.c_str(), error)) << error;
        std::remove(path.c_str());
        started = true;
    }

    void run(int frames)
    {
        for (int i = 0; i < frames; ++i)
            headless_run_frame();
    }

    bool started = false;
    static inline int serial = 0;
};
