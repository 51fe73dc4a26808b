// Three-band output equalizer: each output side is split into a low band (four cascaded
// one-pole low-passes), a high band (the input of three samples ago minus a second such
// cascade) and the rest as the middle band, then mixed back with three gains.
#pragma once

#include <cstdint>

struct three_band_eq {
    double low_coeff; // 2 sin(pi x low edge / rate)
    double low_poles[4];
    double high_coeff;
    double high_poles[4];
    double history[3]; // last three inputs, newest first
    double low_gain, mid_gain, high_gain;
};

// Band edges outside (0, rate / 2) are brought inside it: a one-pole stage is only stable for
// coefficients between 0 and 2.
void eq_configure(three_band_eq *eq, std::int32_t low_hz, std::int32_t high_hz,
                  std::int32_t sample_rate);
// The filtered sample truncated toward zero (and limited to the 32-bit range; the caller limits
// it to 16 bits).
std::int32_t eq_filter_sample(three_band_eq *eq, std::int32_t sample);
