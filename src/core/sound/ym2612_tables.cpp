// YM2612 computed tables: the power (exponent) table, the logarithmic sine table and the
// pitch-modulation offsets. Built with double (and extended) precision at set-up; the rendering
// only reads them.
#include "core/sound/ym2612_tables.h"

#include <cmath>

std::int32_t ym2612_power_table[ym2612_power_entries];
std::uint32_t ym2612_log_sine_table[1024];
std::int32_t ym2612_pm_offset_table[128 * 8 * 32];

void ym2612_build_computed_tables()
{
    for (int x = 0; x < 256; ++x) {
        // Each entry is 2^-((x + 1) / 256), so even the loudest falls just short of full scale: x
        // = 0 gives 65358, then 2042, then 8168.
        auto m = static_cast<std::int32_t>(std::floor(65536.0 / std::pow(2.0, (x + 1) / 256.0)));
        std::int32_t b = (m >> 5) + ((m >> 4) & 1); // m / 32, halves up
        std::int32_t v = 4 * b;
        for (int o = 0; o < 13; ++o) {
            ym2612_power_table[512 * o + 2 * x] = v >> o;
            // Negating after the shift keeps both signs equal in size; shifting a negative value
            // would round it away from zero.
            ym2612_power_table[512 * o + 2 * x + 1] = -(v >> o);
        }
    }

    const long double pi = 3.141592653589793238462643383279502884L;
    for (int k = 0; k < 1024; ++k) {
        // The odd multiples sample between the zero crossings, so the logarithm stays finite.
        long double s = std::sin((2 * k + 1) * pi / 1024.0L);
        long double a = std::log(1.0L / std::fabs(s)) * 8.0L / std::log(2.0L) * 32.0L;
        auto n = static_cast<std::uint32_t>(2.0L * a);
        // The extra bit in n rounds halves up: k = 0 gives n = 4274, r = 2137.
        std::uint32_t r = (n >> 1) + (n & 1);
        ym2612_log_sine_table[k] = 2 * r + (s < 0 ? 1 : 0);
    }

    for (int f = 0; f < 128; ++f)
        for (int d = 0; d < 8; ++d)
            for (int s = 0; s < 8; ++s) {
                std::int32_t v = 0;
                for (int b = 0; b < 7; ++b)
                    if (f & (1 << b))
                        v += ym2612_pm_step_table[b][d][s];
                // Eight steps are mirrored into a full wave: 96 at step 7 also fills 8, and -96
                // fills 23 and 24.
                std::int32_t *row = ym2612_pm_offset_table + f * 256 + d * 32;
                row[s] = v;
                row[15 - s] = v;
                row[16 + s] = -v;
                row[31 - s] = -v;
            }
}
