// YM2612 tables. Attenuations in the sine and power tables are 1/256 octave with the sign in the
// low bit; envelope attenuations are 1/64 octave, 8 power-table steps each. The three large
// tables are computed at set-up with double maths; the rest are fixed data.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int ym2612_power_entries = 6656; // 13 octaves x 256 steps x 2 signs
inline constexpr int ym2612_silent_attenuation = 832;

extern std::int32_t ym2612_power_table[ym2612_power_entries];
extern std::uint32_t ym2612_log_sine_table[1024];
// [F-number bits 4-10][PMS depth][LFO PM step], flat: f x 256 + depth x 32 + step.
extern std::int32_t ym2612_pm_offset_table[128 * 8 * 32];

void ym2612_build_computed_tables();

inline constexpr std::array<std::uint8_t, 16> ym2612_key_code_table{0, 0, 0, 0, 0, 0, 0, 1,
                                                                    2, 3, 3, 3, 3, 3, 3, 3};

inline constexpr std::uint8_t ym2612_detune_base_table[4][32] = {
    {0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5,
     5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7,
     8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// Envelope rate index = rate base + rate scale (below 126). Shift: the rate steps every
// 2^shift envelope ticks.
inline constexpr std::array<std::uint8_t, 128> ym2612_rate_shift_table = [] {
    std::array<std::uint8_t, 128> t{};
    for (int i = 0; i < 128; ++i)
        t[i] = static_cast<std::uint8_t>(i < 36 ? 11 : i < 76 ? 11 - ((i - 32) >> 2) : 0);
    return t;
}();

inline constexpr int ym2612_zero_row = 18 * 8; // the row of rates that never move the level

// First index of the rate's row of ym2612_env_increment_table (row x 8).
inline constexpr std::array<std::uint8_t, 128> ym2612_rate_row_table = [] {
    std::array<std::uint8_t, 128> t{};
    for (int i = 0; i < 128; ++i) {
        int row = i < 34 ? 18 : i < 80 ? (i & 3) : i < 92 ? i - 76 : 16;
        t[i] = static_cast<std::uint8_t>(row * 8);
    }
    return t;
}();

inline constexpr std::array<std::uint8_t, 19 * 8> ym2612_env_increment_table{
    0, 1, 0, 1, 0, 1, 0, 1,  0, 1, 0, 1, 1, 1, 0, 1,  0, 1, 1, 1, 0, 1, 1, 1,
    0, 1, 1, 1, 1, 1, 1, 1,  1, 1, 1, 1, 1, 1, 1, 1,  1, 1, 1, 2, 1, 1, 1, 2,
    1, 2, 1, 2, 1, 2, 1, 2,  1, 2, 2, 2, 1, 2, 2, 2,  2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 4, 2, 2, 2, 4,  2, 4, 2, 4, 2, 4, 2, 4,  2, 4, 4, 4, 2, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4,  4, 4, 4, 8, 4, 4, 4, 8,  4, 8, 4, 8, 4, 8, 4, 8,
    4, 8, 8, 8, 4, 8, 8, 8,  8, 8, 8, 8, 8, 8, 8, 8,  16, 16, 16, 16, 16, 16, 16, 16,
    0, 0, 0, 0, 0, 0, 0, 0,
};

inline constexpr std::array<std::int32_t, 16> ym2612_sustain_level_table{
    0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 992};

inline constexpr std::array<std::uint8_t, 4> ym2612_am_shift_table{8, 3, 1, 0};

inline constexpr std::array<std::uint32_t, 8> ym2612_lfo_rate_table{108, 77, 71, 67,
                                                                    62,  44, 8,  5};

// Pitch-modulation steps by F-number bit (4 + b), PMS depth and step 0-7; half F-number units.
inline constexpr std::uint8_t ym2612_pm_step_table[7][8][8] = {
    {{0}, {0}, {0}, {0}, {0}, {0}, {0}, {0, 0, 0, 0, 1, 1, 1, 1}},
    {{0}, {0}, {0}, {0}, {0}, {0}, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 2, 2, 2, 3}},
    {{0},
     {0},
     {0},
     {0},
     {0, 0, 0, 0, 0, 0, 0, 1},
     {0, 0, 0, 0, 1, 1, 1, 1},
     {0, 0, 1, 1, 2, 2, 2, 3},
     {0, 0, 2, 3, 4, 4, 5, 6}},
    {{0},
     {0},
     {0, 0, 0, 0, 0, 0, 1, 1},
     {0, 0, 0, 0, 1, 1, 1, 1},
     {0, 0, 0, 1, 1, 1, 1, 2},
     {0, 0, 1, 1, 2, 2, 2, 3},
     {0, 0, 2, 3, 4, 4, 5, 6},
     {0, 0, 4, 6, 8, 8, 10, 12}},
    {{0},
     {0, 0, 0, 0, 1, 1, 1, 1},
     {0, 0, 0, 1, 1, 1, 2, 2},
     {0, 0, 1, 1, 2, 2, 3, 3},
     {0, 0, 1, 2, 2, 2, 3, 4},
     {0, 0, 2, 3, 4, 4, 5, 6},
     {0, 0, 4, 6, 8, 8, 10, 12},
     {0, 0, 8, 12, 16, 16, 20, 24}},
    {{0},
     {0, 0, 0, 0, 2, 2, 2, 2},
     {0, 0, 0, 2, 2, 2, 4, 4},
     {0, 0, 2, 2, 4, 4, 6, 6},
     {0, 0, 2, 4, 4, 4, 6, 8},
     {0, 0, 4, 6, 8, 8, 10, 12},
     {0, 0, 8, 12, 16, 16, 20, 24},
     {0, 0, 16, 24, 32, 32, 40, 48}},
    {{0},
     {0, 0, 0, 0, 4, 4, 4, 4},
     {0, 0, 0, 4, 4, 4, 8, 8},
     {0, 0, 4, 4, 8, 8, 12, 12},
     {0, 0, 4, 8, 8, 8, 12, 16},
     {0, 0, 8, 12, 16, 16, 20, 24},
     {0, 0, 16, 24, 32, 32, 40, 48},
     {0, 0, 32, 48, 64, 64, 80, 96}},
};

static_assert(ym2612_rate_shift_table[35] == 11 && ym2612_rate_shift_table[36] == 10 &&
              ym2612_rate_shift_table[75] == 1 && ym2612_rate_shift_table[76] == 0);
static_assert(ym2612_rate_row_table[33] == 18 * 8 && ym2612_rate_row_table[34] == 2 * 8 &&
              ym2612_rate_row_table[80] == 4 * 8 && ym2612_rate_row_table[93] == 16 * 8);
// No rate index reaches row 17, and every row start leaves room for its eight entries.
static_assert([] {
    for (auto r : ym2612_rate_row_table)
        if (r == 17 * 8 || r + 8 > static_cast<int>(ym2612_env_increment_table.size()))
            return false;
    return true;
}());
static_assert(ym2612_pm_step_table[6][7][7] == 96 && ym2612_pm_step_table[0][7][7] == 1);
