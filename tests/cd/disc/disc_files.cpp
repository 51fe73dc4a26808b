// Disc files for the disc and drive tests, written at run time.
#include "disc_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Appends the lowest byte first, as RIFF sizes need: 16 becomes 10 00 00 00 in hex.
void put32(disc_bytes &b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Overwrites the first 0x210 bytes at user, which must exist. The region byte goes in last, and
// the product code has to end before 0x20B to stay whole.
void put_header_text(std::uint8_t *user, const char *product_code, std::uint8_t region)
{
    std::memset(user, ' ', 0x210);
    std::memcpy(user, "SEGADISCSYSTEM  ", 16);
    std::memcpy(user + 0x100, "SEGA MEGA DRIVE ", 16);
    std::memcpy(user + 0x180, product_code, std::strlen(product_code));
    user[0x180 + std::strlen(product_code)] = 0;
    user[0x20B] = region;
}

// Valid for 0 to 99, one decimal digit per half byte: 74 gives 0x74.
std::uint8_t bcd(int v) { return static_cast<std::uint8_t>(v / 10 * 16 + v % 10); }

} // namespace

// The middle term tells blocks of 256 bytes apart, since offset * 7 alone repeats after 256.
// Sector 1, offset 256 gives 1792 + 13 + 101 + 1 = 1907, cut to 0x73.
std::uint8_t disc_data_byte(int sector, int offset)
{
    return static_cast<std::uint8_t>(offset * 7 + (offset >> 8) * 13 + sector * 101 + 1);
}

disc_bytes disc_iso(int sectors, const char *product_code, std::uint8_t region)
{
    disc_bytes b(static_cast<std::size_t>(sectors) * 2048);
    for (int s = 0; s < sectors; ++s)
        for (int i = 0; i < 2048; ++i)
            b[static_cast<std::size_t>(s) * 2048 + i] = disc_data_byte(s, i);
    // Written after the pattern, which it replaces at the start of sector 0, so at least one
    // sector is needed.
    put_header_text(b.data(), product_code, region);
    return b;
}

disc_bytes disc_raw(int sectors, int mode, const char *product_code)
{
    disc_bytes b(static_cast<std::size_t>(sectors) * 2352);
    for (int s = 0; s < sectors; ++s) {
        std::uint8_t *p = b.data() + static_cast<std::size_t>(s) * 2352;
        p[0] = 0;
        std::memset(p + 1, 0xFF, 10);
        p[11] = 0;
        // Sector times start two seconds in, at 150 frames. Sector 100 becomes 250, which is
        // 00:03:25.
        int t = s + 150;
        p[12] = bcd(t / 4500);
        p[13] = bcd(t / 75 % 60);
        p[14] = bcd(t % 75);
        p[15] = static_cast<std::uint8_t>(mode);
        std::uint8_t *user = p + (mode == 1 ? 16 : 24);
        if (mode == 2)
            for (int i = 0; i < 8; ++i)
                p[16 + i] = static_cast<std::uint8_t>(0x10 + i % 4);
        // Mode 2 fills the sector to its end, 24 + 2328 = 2352. Mode 1 stops at 2064 and leaves
        // the last 288 bytes zero.
        int size = mode == 1 ? 2048 : 2328;
        for (int i = 0; i < size; ++i)
            user[i] = disc_data_byte(s, i);
        if (s == 0)
            put_header_text(user, product_code, 0x20);
    }
    return b;
}

// Values run from -10000 to 9999, so the negated right channel fits 16 bits too. Steps of 7 repeat
// a value only after 20,000 frames.
std::int16_t disc_audio_sample(std::int64_t frame, int track)
{
    return static_cast<std::int16_t>((frame * 7 + track * 1000) % 20000 - 10000);
}

disc_bytes disc_audio(std::int64_t frames, int track)
{
    disc_bytes b;
    b.reserve(static_cast<std::size_t>(frames) * 4);
    for (std::int64_t i = 0; i < frames; ++i) {
        // Unsigned values make the shifts below yield the two's complement bytes: frame 0 of track
        // 2 is -8000, stored as C0 E0.
        auto l = static_cast<std::uint16_t>(disc_audio_sample(i, track));
        auto r = static_cast<std::uint16_t>(-disc_audio_sample(i, track));
        b.insert(b.end(), {static_cast<std::uint8_t>(l), static_cast<std::uint8_t>(l >> 8),
                           static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r >> 8)});
    }
    return b;
}

disc_bytes disc_wave(const disc_bytes &audio, int extra_size)
{
    disc_bytes b;
    auto tag = [&](const char *t) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(t[i]));
    };
    tag("RIFF");
    put32(b, 0); // the size is never looked at
    tag("WAVE");
    tag("fmt ");
    put32(b, 16);
    const std::uint8_t fmt[16] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
    b.insert(b.end(), fmt, fmt + 16);
    if (extra_size >= 0) {
        tag("LIST");
        put32(b, static_cast<std::uint32_t>(extra_size));
        // No padding follows an odd size; disc_wave_data_position counts on that.
        b.insert(b.end(), static_cast<std::size_t>(extra_size), 'x');
    }
    tag("data");
    put32(b, static_cast<std::uint32_t>(audio.size()));
    b.insert(b.end(), audio.begin(), audio.end());
    return b;
}

// Must follow the layout of disc_wave: 44 bytes without the extra chunk, 55 with one of size 3.
std::int64_t disc_wave_data_position(int extra_size)
{
    return 44 + (extra_size >= 0 ? 8 + extra_size : 0);
}

// Deletes whatever the folder held, so a test should keep the returned path instead of calling
// again. It needs a running test for the name.
std::string disc_test_folder()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char &c : name)
        if (c == '/')
            c = '-';
    std::string folder = std::string(KRVX_CD_DISC_OUTPUT) + "/" + name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

void disc_write(const std::string &path, const disc_bytes &bytes)
{
    // The stream closes on return, so the file is complete before a disc is opened from it.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void disc_write_text(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}
