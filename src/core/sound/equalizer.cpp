// Three-band equalizer. A tiny fixed offset enters the first stage of each band at every sample
// so that the stages never decay into denormal numbers, which would make silence slow.
#include "core/sound/equalizer.h"

#include <cmath>

namespace {

constexpr double denormal_offset = 1.0 / 4294967295.0;
constexpr double pi = 3.14159265358979323846;

double band_coefficient(std::int32_t edge_hz, std::int32_t rate)
{
    // Keep the edge strictly inside (0, rate / 2); at or beyond it, or below zero, the
    // cascade rings or grows without bound.
    double edge = edge_hz;
    double nyquist = rate / 2.0;
    if (edge < 1.0)
        edge = 1.0;
    if (edge > nyquist - 1.0)
        edge = nyquist - 1.0;
    return 2.0 * std::sin(pi * (edge / rate));
}

} // namespace

void eq_configure(three_band_eq *eq, std::int32_t low_hz, std::int32_t high_hz,
                  std::int32_t sample_rate)
{
    *eq = three_band_eq{};
    eq->low_gain = eq->mid_gain = eq->high_gain = 1.0;
    if (sample_rate < 4) {
        // No usable rate: both bands stay still, everything passes as the middle band.
        eq->low_coeff = eq->high_coeff = 0.0;
        return;
    }
    eq->low_coeff = band_coefficient(low_hz, sample_rate);
    eq->high_coeff = band_coefficient(high_hz, sample_rate);
}

std::int32_t eq_filter_sample(three_band_eq *eq, std::int32_t sample)
{
    double x = sample;
    double a = eq->low_coeff;
    double *p = eq->low_poles;
    p[0] += a * (x - p[0]) + denormal_offset;
    p[1] += a * (p[0] - p[1]);
    p[2] += a * (p[1] - p[2]);
    p[3] += a * (p[2] - p[3]);
    double low = p[3];

    double b = eq->high_coeff;
    double *q = eq->high_poles;
    q[0] += b * (x - q[0]) + denormal_offset;
    q[1] += b * (q[0] - q[1]);
    q[2] += b * (q[1] - q[2]);
    q[3] += b * (q[2] - q[3]);
    double high = eq->history[2] - q[3];

    double mid = x - (low + high);
    eq->history[2] = eq->history[1];
    eq->history[1] = eq->history[0];
    eq->history[0] = x;

    double y = (low * eq->low_gain + mid * eq->mid_gain) + high * eq->high_gain;
    // Converting an out-of-range double to an integer is undefined; gains of up to 327x can
    // take a full-scale sample there.
    if (!(y > -2147483648.0))
        return y != y ? 0 : INT32_MIN;
    if (y >= 2147483647.0)
        return INT32_MAX;
    return static_cast<std::int32_t>(y);
}
