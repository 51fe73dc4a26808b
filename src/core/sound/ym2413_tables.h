// YM2413 tables: the instrument ROM and the fixed envelope, key-scale and LFO tables, plus the
// two lookup tables built at set-up (log-sine and the exponential total-level table).
#pragma once

#include <array>
#include <cstdint>

inline constexpr int ym2413_tl_entries = 5632; // 11 octaves x 256 steps x 2 signs
// 176 x 32 = 5,632, the length of ym2413_tl_table, so a change to one of the two constants calls
// for a look at the other.
inline constexpr int ym2413_silent_envelope = 176;

extern std::int32_t ym2413_tl_table[ym2413_tl_entries];
extern std::uint32_t ym2413_sin_table[2048]; // full sine, then half sine

// Fills the two extern tables above and has to run before anything reads them. The constexpr
// tables below are complete at compile time and need no set-up.
void ym2413_build_lookup_tables();

inline constexpr std::uint8_t ym2413_instrument_rom[19][8] = {
    {0x49, 0x4C, 0x4C, 0x12, 0x00, 0x00, 0x00, 0x00}, {0x61, 0x61, 0x1E, 0x17, 0xF0, 0x78, 0x00, 0x17},
    {0x13, 0x41, 0x1E, 0x0D, 0xD7, 0xF7, 0x13, 0x13}, {0x13, 0x01, 0x99, 0x04, 0xF2, 0xF4, 0x11, 0x23},
    {0x21, 0x61, 0x1B, 0x07, 0xAF, 0x64, 0x40, 0x27}, {0x22, 0x21, 0x1E, 0x06, 0xF0, 0x75, 0x08, 0x18},
    {0x31, 0x22, 0x16, 0x05, 0x90, 0x71, 0x00, 0x13}, {0x21, 0x61, 0x1D, 0x07, 0x82, 0x80, 0x10, 0x17},
    {0x23, 0x21, 0x2D, 0x16, 0xC0, 0x70, 0x07, 0x07}, {0x61, 0x61, 0x1B, 0x06, 0x64, 0x65, 0x10, 0x17},
    {0x61, 0x61, 0x0C, 0x18, 0x85, 0xF0, 0x70, 0x07}, {0x23, 0x01, 0x07, 0x11, 0xF0, 0xA4, 0x00, 0x22},
    {0x97, 0xC1, 0x24, 0x07, 0xFF, 0xF8, 0x22, 0x12}, {0x61, 0x10, 0x0C, 0x05, 0xF2, 0xF4, 0x40, 0x44},
    {0x01, 0x01, 0x55, 0x03, 0xF3, 0x92, 0xF3, 0xF3}, {0x61, 0x41, 0x89, 0x03, 0xF1, 0xF4, 0xF0, 0x13},
    {0x01, 0x01, 0x16, 0x00, 0xFD, 0xF8, 0x2F, 0x6D}, {0x01, 0x01, 0x00, 0x00, 0xD8, 0xD8, 0xF9, 0xF8},
    {0x05, 0x01, 0x00, 0x00, 0xF8, 0xBA, 0x49, 0x55},
};

// Entries are twice the frequency multiplier, so the half of index 0 can be stored as the integer
// 1. The values repeat at 10-11, 12-13 and 14-15; the largest, 30, is also the limit load_slot
// puts on mul.
inline constexpr std::array<std::uint8_t, 16> ym2413_mul_table{1,  2,  4,  6,  8,  10, 12, 14,
                                                               16, 18, 20, 20, 24, 24, 30, 30};

// Sustain levels rise in steps of 8 up to 15 x 8 = 120, the limit load_slot uses for
// sustain_level.
inline constexpr std::array<std::uint32_t, 16> ym2413_sl_table = [] {
    std::array<std::uint32_t, 16> t{};
    for (std::uint32_t k = 0; k < 16; ++k)
        t[k] = k * 8;
    return t;
}();

// Key-scale level by block (row) and F-number bits 5-8, indexed by block_fnum >> 5.
inline constexpr std::array<std::uint32_t, 128> ym2413_ksl_table{
    0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,
    0, 0, 0, 0,  0,  0,  0,  0,  0,  4,  6,  8,   10,  12,  14,  16,
    0, 0, 0, 0,  0,  6,  10, 14, 16, 20, 22, 24,  26,  28,  30,  32,
    0, 0, 0, 10, 16, 22, 26, 30, 32, 36, 38, 40,  42,  44,  46,  48,
    0, 0, 16, 26, 32, 38, 42, 46, 48, 52, 54, 56,  58,  60,  62,  64,
    0, 16, 32, 42, 48, 54, 58, 62, 64, 68, 70, 72,  74,  76,  78,  80,
    0, 32, 48, 58, 64, 70, 74, 78, 80, 84, 86, 88,  90,  92,  94,  96,
    0, 48, 64, 74, 80, 86, 90, 94, 96, 100, 102, 104, 106, 108, 110, 112,
};

// Envelope rate pairs by rate (0 or 16 + 4 x R) plus ksr: the tick shift and the first index of
// an increment row (row x 8).
inline constexpr std::array<std::uint8_t, 96> ym2413_eg_rate_shift = [] {
    // Zero-filled first, so rates below 16 and from 68 up have a shift of 0 without being set in
    // the loop.
    std::array<std::uint8_t, 96> t{};
    // Four neighbouring rates share a shift, and each further group of four halves the tick
    // interval: rates 16-19 give 13, 20-23 give 12 and 64-67 give 1.
    for (int i = 16; i < 68; ++i)
        t[i] = static_cast<std::uint8_t>(13 - (i - 16) / 4);
    return t;
}();

inline constexpr std::array<std::uint8_t, 96> ym2413_eg_rate_select = [] {
    std::array<std::uint8_t, 96> t{};
    for (int i = 0; i < 96; ++i) {
        // Rates below 16 take row 14, which is all zeros, so the envelope stands still. Rates
        // 16-67 cycle through rows 0-3, whose increments add up to 4, 5, 6 and 7. Rate 20 goes
        // back to row 0 but with half the interval of rate 19, so the speed climbs evenly from 7
        // to 8. From 68 on the shift stays 0 and larger increments carry the climb: rate 70
        // selects 48, row 6. Rates from 76 up all use row 12, a steady 4.
        if (i < 16)
            t[i] = 112;
        else if (i < 68)
            t[i] = static_cast<std::uint8_t>(((i - 16) % 4) * 8);
        else if (i < 72)
            t[i] = static_cast<std::uint8_t>(32 + (i - 68) * 8);
        else if (i < 76)
            t[i] = static_cast<std::uint8_t>(64 + (i - 72) * 8);
        else
            t[i] = 96;
    }
    return t;
}();

inline constexpr std::array<std::uint8_t, 15 * 8> ym2413_eg_increment{
    0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1,
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2,
    1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 4, 2, 2, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 4, 4, 2, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0,
};

inline constexpr std::array<std::uint8_t, 210> ym2413_lfo_am_table = [] {
    std::array<std::uint8_t, 210> t{};
    // The first seven entries stay 0. The rise fills 7-106, the peak 107-109 and the fall 110-209,
    // which is exactly 210 entries; a change to any run length would leave a gap or write past the
    // end.
    int i = 7;
    for (int v = 1; v <= 25; ++v)
        for (int k = 0; k < 4; ++k)
            t[i++] = static_cast<std::uint8_t>(v);
    for (int k = 0; k < 3; ++k)
        t[i++] = 26;
    for (int v = 25; v >= 1; --v)
        for (int k = 0; k < 4; ++k)
            t[i++] = static_cast<std::uint8_t>(v);
    return t;
}();

inline constexpr std::array<std::int8_t, 64> ym2413_lfo_pm_table = [] {
    std::array<std::int8_t, 64> t{};
    for (int r = 0; r < 8; ++r) {
        // One cycle of eight steps for depth r. The halves are integer divisions, so r = 7 gives
        // 7, 3, 0, -3, -7, -3, 0, 3 and r = 1 gives only 1 and -1 among zeros. Each row sums to 0,
        // so the vibrato does not shift the average pitch.
        const int steps[8] = {r, r / 2, 0, -(r / 2), -r, -(r / 2), 0, r / 2};
        for (int k = 0; k < 8; ++k)
            t[r * 8 + k] = static_cast<std::int8_t>(steps[k]);
    }
    return t;
}();

// Pins the corners of the triangle, where a wrong run length would show.
static_assert(ym2413_lfo_am_table[6] == 0 && ym2413_lfo_am_table[7] == 1 &&
              ym2413_lfo_am_table[107] == 26 && ym2413_lfo_am_table[109] == 26 &&
              ym2413_lfo_am_table[110] == 25 && ym2413_lfo_am_table[209] == 1);
static_assert(ym2413_eg_rate_shift[16] == 13 && ym2413_eg_rate_shift[67] == 1 &&
              ym2413_eg_rate_select[71] == 56 && ym2413_eg_rate_select[95] == 96);
// Every select value leaves room for its eight increments.
static_assert([] {
    // The highest select, 112, just passes: 112 + 8 = 120, the size of the increment table.
    for (auto s : ym2413_eg_rate_select)
        if (s % 8 != 0 || s + 8 > static_cast<int>(ym2413_eg_increment.size()))
            return false;
    // Row 13, the eights at 104, is not among the select values, so the loop above does not cover
    // it.
    return 104 + 8 <= static_cast<int>(ym2413_eg_increment.size());
}());
