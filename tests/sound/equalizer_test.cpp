// Three-band equalizer: unity gains pass the input, zero gains silence it, a constant input
// settles into the low band, and no band setting can make it produce infinities or NaN.
#include "core/sound/equalizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Three sines at 0.05, 1.3 and 2.9 radians per sample, about 351, 9,124 and 20,354 Hz at 44,100
// Hz, so with edges at 200 and 8,000 Hz the signal lies on both sides of the upper one. The
// amplitudes add up to 18,000 at most, inside 16 bits.
std::int32_t test_signal(int i)
{
    return static_cast<std::int32_t>(9000 * std::sin(i * 0.05) + 6000 * std::sin(i * 1.3) +
                                     3000 * std::sin(i * 2.9));
}

TEST(Equalizer, DefaultsGiveTheReferenceCoefficients)
{
    three_band_eq eq;
    eq_configure(&eq, 200, 8000, 44100);
    // Both values equal 2 * sin(pi * frequency / rate): 200 / 44,100 gives 0.028494 and 8,000 /
    // 44,100 gives 1.079101.
    EXPECT_NEAR(eq.low_coeff, 0.028494, 1e-6);
    EXPECT_NEAR(eq.high_coeff, 1.079101, 1e-6);
    EXPECT_EQ(eq.low_gain, 1.0);
}

TEST(Equalizer, UnityGainsPassTheInputDelayedByNothing)
{
    three_band_eq eq;
    eq_configure(&eq, 200, 8000, 44100);
    for (int i = 0; i < 5000; ++i) {
        std::int32_t x = test_signal(i);
        // Comparing with the same sample's input is what rules out a delay; the 1 allows for
        // rounding back to an integer.
        ASSERT_LE(std::abs(eq_filter_sample(&eq, x) - x), 1) << i;
    }
}

TEST(Equalizer, ZeroGainsSilenceAndAConstantSettlesIntoTheLowBand)
{
    three_band_eq eq;
    eq_configure(&eq, 200, 8000, 44100);
    eq.low_gain = eq.mid_gain = eq.high_gain = 0.0;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(eq_filter_sample(&eq, test_signal(i)), 0);

    eq_configure(&eq, 200, 8000, 44100);
    // For a constant input the other bands fade to nothing, so only this gain shows: 10,000 * 0.5
    // = 5,000.
    eq.low_gain = 0.5;
    std::int32_t y = 0;
    for (int i = 0; i < 20000; ++i)
        y = eq_filter_sample(&eq, 10000);
    EXPECT_NEAR(y, 5000, 1);
}

TEST(Equalizer, BadBandSettingsStayFinite)
{
    // Each row is low edge, high edge, rate: negative, zero and swapped edges, edges at or above
    // half the rate, and rates that are zero or negative.
    const std::int32_t settings[][3] = {
        {-500, 8000, 44100}, {0, 0, 44100},      {200, 22050, 44100}, {200, 40000, 44100},
        {30000, -3, 44100},  {200, 8000, 0},     {200, 8000, -44100}, {32767, 32767, 1},
    };
    for (auto &s : settings) {
        three_band_eq eq;
        eq_configure(&eq, s[0], s[1], s[2]);
        eq.low_gain = eq.mid_gain = eq.high_gain = 327.67;
        for (int i = 0; i < 100000; ++i) {
            // A full-scale square wave that flips every 64 samples; 100,000 of them give an
            // unstable pole time to run away.
            std::int32_t x = (i & 64) ? 32767 : -32768;
            eq_filter_sample(&eq, x);
        }
        // The poles are checked because the integer result could not show a NaN or an infinity.
        for (double p : eq.low_poles)
            ASSERT_TRUE(std::isfinite(p)) << s[0] << " " << s[1] << " " << s[2];
        for (double p : eq.high_poles)
            ASSERT_TRUE(std::isfinite(p)) << s[0] << " " << s[1] << " " << s[2];
    }
}

TEST(Equalizer, LoudGainsLimitTheResultInsteadOfOverflowing)
{
    three_band_eq eq;
    eq_configure(&eq, 200, 8000, 44100);
    // 32,767 * 1e6 is about 15 times INT32_MAX.
    eq.low_gain = eq.mid_gain = eq.high_gain = 1e6;
    std::int32_t y = 0;
    for (int i = 0; i < 100; ++i)
        y = eq_filter_sample(&eq, 32767);
    EXPECT_EQ(y, INT32_MAX);
}

} // namespace
