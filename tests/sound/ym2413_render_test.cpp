// YM2413 measured on its rendered output: pitches and multiples, key-scale level, the envelope
// phases' times in dB, the AM and vibrato depths and rates, the rhythm drums' slots, pitches and
// noise, and one built-in instrument. The expected numbers come from the chip's documented facts
// (sample rate clock / 72, the F-number pitch formula, 0.375 dB envelope steps, 3 dB volume and
// sustain steps, the multiple and KSL tables) and from rate formulas written out here, never
// from the model's own tables.
#include "core/sound/ym2413.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double sample_rate = 3579545.0 / 72.0;
constexpr double full_scale = 2 * 2042.0; // one operator at full level, doubled at the output
constexpr double db_per_step = 0.375;     // envelope step; TL is 2 steps, volume and SL 8

double pitch_hz(int block, int fnum, double multiple)
{
    return fnum * sample_rate / std::ldexp(1.0, 19 - block) * multiple;
}

double amplitude(double db) { return full_scale * std::pow(10.0, db / 20.0); }

// Key scale of a rate: block x 2 + F-number bit 8 with the KSR bit, else block / 2.
int key_scale(int block, int fnum, bool ksr) { return ksr ? 2 * block + (fnum >> 8) : block / 2; }

// Envelope steps per sample at rate 1-15 with key scale rks. The effective rate 4R + rks
// doubles the speed every four steps and adds a quarter on each step between; below rate 13
// rate R makes half a step every 2^(13 - R) samples, rates 13-15 make 1, 2 and 4 a sample.
double steps_per_sample(int rate, int rks)
{
    int q = std::min(4 * rate + rks, 60);
    double quarter = 1.0 + (q % 4) / 4.0;
    if (q < 52)
        return quarter / 2 / std::ldexp(1.0, 13 - q / 4);
    return quarter * std::ldexp(1.0, q / 4 - 13);
}

// Steps of the attack between the first levels at or above two dB marks, from silence.
int attack_steps(double from_db, double to_db)
{
    int steps = 0, at_from = -1;
    for (int e = 255; e * db_per_step > -to_db; e -= (e + 4) / 4) {
        if (at_from < 0 && e * db_per_step <= -from_db)
            at_from = steps;
        ++steps;
    }
    return steps - at_from;
}

class Ym2413Render : public ::testing::Test {
protected:
    void SetUp() override
    {
        ym2413_build_tables();
        ym2413_clear_chip();
        ym2413_write_port(2, 1);
    }
    static void write(int reg, int data)
    {
        ym2413_write_port(0, reg);
        ym2413_write_port(1, data);
    }
    static std::vector<double> render(int count)
    {
        std::vector<std::int32_t> pairs(2 * static_cast<std::size_t>(count));
        ym2413_render(reinterpret_cast<std::int32_t(*)[2]>(pairs.data()), count);
        std::vector<double> left(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            left[i] = pairs[2 * i];
        return left;
    }
    static void user_instrument(const int (&bytes)[8])
    {
        for (int r = 0; r < 8; ++r)
            write(r, bytes[r]);
    }
    // Channel 0 on the user instrument at volume 0: key register bits, block and F-number.
    static void key(int block, int fnum, bool on, bool sus = false)
    {
        write(0x10, fnum & 0xFF);
        write(0x20, (on ? 0x10 : 0) | (sus ? 0x20 : 0) | (block << 1) | (fnum >> 8));
    }
};

// Sample index of the first (or last) |s| at or above a level, searched in [from, to).
int first_at_or_above(const std::vector<double> &s, double level, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (std::fabs(s[i]) >= level)
            return i;
    return -1;
}

int last_at_or_above(const std::vector<double> &s, double level, int from, int to)
{
    for (int i = to - 1; i >= from; --i)
        if (std::fabs(s[i]) >= level)
            return i;
    return -1;
}

// Rising zero crossings, interpolated between samples.
std::vector<double> crossings(const std::vector<double> &s, int from, int to)
{
    std::vector<double> t;
    for (int i = std::max(from, 1); i < to; ++i)
        if (s[i - 1] < 0 && s[i] >= 0)
            t.push_back(i - 1 + s[i - 1] / (s[i - 1] - s[i]));
    return t;
}

double crossing_hz(const std::vector<double> &s, int from, int to)
{
    auto t = crossings(s, from, to);
    return t.size() < 2 ? 0.0 : (t.size() - 1) * sample_rate / (t.back() - t.front());
}

// Power at one frequency (Goertzel), per sample.
double power_at(const std::vector<double> &s, int from, int to, double hz)
{
    double w = 2 * std::cos(2 * 3.14159265358979 * hz / sample_rate), a = 0, b = 0;
    for (int i = from; i < to; ++i) {
        double c = s[i] + w * a - b;
        b = a;
        a = c;
    }
    return (a * a + b * b - w * a * b) / (to - from) / (to - from);
}

// The strongest frequency between lo and hi, in steps of a thousandth.
double strongest_hz(const std::vector<double> &s, int from, int to, double lo, double hi)
{
    double best = lo, best_power = -1;
    for (double f = lo; f <= hi; f *= 1.001) {
        double p = power_at(s, from, to, f);
        if (p > best_power) {
            best_power = p;
            best = f;
        }
    }
    return best;
}

TEST_F(Ym2413Render, PitchFollowsTheFNumberBlockAndMultiple)
{
    // Multiples 1/2, 1, 2, ... 10, 10, 12, 12, 15, 15: codes 11, 13 and 15 repeat their
    // neighbours.
    struct pitch_case {
        int block, fnum, code;
        double multiple;
    };
    for (auto m : {pitch_case{3, 400, 0, 0.5}, pitch_case{0, 500, 1, 1}, pitch_case{7, 300, 1, 1},
                   pitch_case{3, 400, 7, 7}, pitch_case{3, 400, 11, 10},
                   pitch_case{3, 400, 13, 12}, pitch_case{2, 400, 15, 15}}) {
        SetUp();
        user_instrument({0x20, 0x20 | m.code, 0x3F, 0x00, 0x00, 0xF0, 0x00, 0x0F});
        key(m.block, m.fnum, true);
        double expected = pitch_hz(m.block, m.fnum, m.multiple);
        EXPECT_NEAR(crossing_hz(render(49716), 100, 49716), expected, expected * 0.001)
            << "block " << m.block << " multiple code " << m.code;
    }
}

TEST_F(Ym2413Render, KeyScaleLevelFallsByItsDbPerOctave)
{
    // KSL 1, 2, 3: 1.5, 3 and 6 dB an octave; the carrier's from bits 6-7 of byte 3.
    struct ksl_case {
        int code;
        double db_per_octave;
    };
    for (auto k : {ksl_case{0, 0}, ksl_case{1, 1.5}, ksl_case{2, 3}, ksl_case{3, 6}}) {
        double db[2];
        for (int octave = 0; octave < 2; ++octave) {
            SetUp();
            user_instrument({0x20, 0x21, 0x3F, k.code << 6, 0x00, 0xF0, 0x00, 0x0F});
            key(3 + 2 * octave, 511, true);
            auto s = render(4096);
            db[octave] = 20 * std::log10(*std::max_element(s.begin(), s.end()) / full_scale);
        }
        EXPECT_NEAR(db[0] - db[1], 2 * k.db_per_octave, 0.3) << "KSL " << k.code;
    }
}

TEST_F(Ym2413Render, EnvelopePhasesFallAndRiseAtTheirRates)
{
    // A plain carrier (silent modulator) at block 7, F-number 300: 3.6 kHz, key scale 3, or 15
    // with KSR. Each case times the level's passage between two dB marks.
    constexpr int block = 7, fnum = 300;
    enum phase { decay, sustain, release, attack, damp };
    struct envelope_case {
        const char *what;
        phase measured;
        int carrier_multiple, carrier_rates, carrier_sl_rr; // instrument bytes 1, 5, 7
        bool sus;
        int rate; // the rate the phase runs at
        bool ksr;
        double from_db, to_db;
    };
    const envelope_case cases[] = {
        {"decay DR 4", decay, 0x21, 0xF4, 0xF0, false, 4, false, -3, -27},
        {"decay DR 4 with KSR", decay, 0x31, 0xF4, 0xF0, false, 4, true, -3, -27},
        {"decay DR 10", decay, 0x21, 0xFA, 0xF0, false, 10, false, -3, -39},
        {"percussive sustain falls at RR 6", sustain, 0x01, 0xFF, 0x26, false, 6, false, -9, -33},
        {"release RR 8", release, 0x21, 0xF0, 0x08, false, 8, false, -3, -39},
        {"percussive release at rate 7", release, 0x01, 0xF0, 0xFF, false, 7, false, -3, -27},
        {"release with SUS at rate 5", release, 0x21, 0xF0, 0x0F, true, 5, false, -3, -27},
        {"attack AR 4", attack, 0x21, 0x40, 0x00, false, 4, false, -60, -1.5},
        {"attack AR 8", attack, 0x21, 0x80, 0x00, false, 8, false, -60, -1.5},
        {"attack AR 8 with KSR", attack, 0x31, 0x80, 0x00, false, 8, true, -60, -1.5},
        // A re-key falls to silence at rate 13 before the (instant) attack starts again.
        {"damp before a new attack", damp, 0x21, 0xF0, 0x00, false, 13, false, 0, -96},
    };
    for (const auto &c : cases) {
        SetUp();
        user_instrument({0x20, c.carrier_multiple, 0x3F, 0x00, 0x00, c.carrier_rates, 0x00,
                         c.carrier_sl_rr});
        key(block, fnum, true, c.sus);
        double speed = steps_per_sample(c.rate, key_scale(block, fnum, c.ksr));
        // Attack closes a quarter of the attenuation (+1, rounded up) per step, so its time is
        // logarithmic in the attenuation; the other phases fall linearly in dB.
        double steps = c.measured == attack ? attack_steps(c.from_db, c.to_db)
                                            : (c.from_db - c.to_db) / db_per_step;
        double expected = steps / speed;
        int length = static_cast<int>(expected * 1.5) + 20000;
        if (c.measured == release || c.measured == damp) {
            render(2000); // attack at once, then hold at 0 dB
            key(block, fnum, false, c.sus);
            if (c.measured == damp)
                key(block, fnum, true, c.sus);
        }
        auto s = render(length);
        double measured = 0;
        int n = static_cast<int>(s.size());
        if (c.measured == damp) {
            int dip = 0;
            while (last_at_or_above(s, amplitude(-45), dip, dip + 14) >= 0)
                ++dip;
            measured = first_at_or_above(s, amplitude(-1.5), dip, n);
        } else if (c.measured == attack)
            measured = first_at_or_above(s, amplitude(c.to_db), 0, n) -
                       first_at_or_above(s, amplitude(c.from_db), 0, n);
        else
            measured = last_at_or_above(s, amplitude(c.to_db), 0, n) -
                       last_at_or_above(s, amplitude(c.from_db), 0, n);
        // One step's time and one period of the tone either way.
        double tolerance = expected * 0.02 + 1 / speed + 14;
        EXPECT_NEAR(measured, expected, tolerance) << c.what;
    }
}

// Mean period, in samples, of a series crossing its midpoint upwards (series sampled every
// `spacing` samples).
double period_of(const std::vector<double> &series, int spacing)
{
    auto [lo, hi] = std::minmax_element(series.begin(), series.end());
    double mid = (*lo + *hi) / 2;
    int first = -1, last = -1, count = 0;
    for (std::size_t i = 1; i < series.size(); ++i)
        if (series[i - 1] < mid && series[i] >= mid) {
            if (first < 0)
                first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++count;
        }
    return count < 2 ? 0.0 : static_cast<double>(last - first) * spacing / (count - 1);
}

TEST_F(Ym2413Render, AmplitudeModulationIs4Point8DbAt3Point7Hz)
{
    user_instrument({0x20, 0xA1, 0x3F, 0x00, 0x00, 0xF0, 0x00, 0x00}); // carrier AM on
    key(7, 300, true);
    auto s = render(4 * 49716);
    std::vector<double> level; // dB of the peak in each 128-sample window
    for (std::size_t i = 0; i + 128 <= s.size(); i += 128) {
        double peak = 0;
        for (std::size_t k = i; k < i + 128; ++k)
            peak = std::max(peak, std::fabs(s[k]));
        level.push_back(20 * std::log10(peak / full_scale));
    }
    auto [lo, hi] = std::minmax_element(level.begin(), level.end());
    EXPECT_NEAR(*hi - *lo, 4.8, 0.15);
    EXPECT_NEAR(*hi, 0.0, 0.05);
    EXPECT_NEAR(sample_rate / period_of(level, 128), 3.7, 0.02);
}

TEST_F(Ym2413Render, VibratoIs14CentsAtTheLfoRate)
{
    user_instrument({0x20, 0x61, 0x3F, 0x00, 0x00, 0xF0, 0x00, 0x00}); // carrier vibrato on
    const int fnum = 256;
    key(7, fnum, true);
    auto s = render(4 * 49716);
    std::vector<double> cents; // pitch in each 256-sample window against the F-number's pitch
    for (int i = 0; i + 256 <= static_cast<int>(s.size()); i += 256)
        cents.push_back(1200 * std::log2(crossing_hz(s, i, i + 256) / pitch_hz(7, fnum, 1)));
    auto [lo, hi] = std::minmax_element(cents.begin(), cents.end());
    EXPECT_NEAR(*hi, 14, 1);
    EXPECT_NEAR(*lo, -14, 1);
    // The manual rounds the rate to 6.4 Hz; the LFO moves one of its 8 steps every 1,024
    // samples, 6.07 Hz.
    EXPECT_NEAR(sample_rate / period_of(cents, 256), sample_rate / 8192, 0.05);
}

double rms(const std::vector<double> &s, int from, int to)
{
    double sum = 0;
    for (int i = from; i < to; ++i)
        sum += s[i] * s[i];
    return std::sqrt(sum / (to - from));
}

TEST_F(Ym2413Render, RhythmDrumsSoundFromTheirSlotsAtTheirPitches)
{
    // The manual's rhythm frequencies: channel 6 block 2 F-number 0x120, channel 7 block 2
    // 0x150, channel 8 block 0 0x1C0. Volumes: 0x36 bits 0-3 bass drum, 0x37 bits 4-7 hi-hat
    // and 0-3 snare, 0x38 bits 4-7 tom and 0-3 cymbal.
    const double f6 = pitch_hz(2, 0x120, 1), f7 = pitch_hz(2, 0x150, 1), f8 = pitch_hz(0, 0x1C0, 1);
    struct drum_case {
        const char *what;
        int bit, volume_reg, volume_shift;
        double pitch; // 0: no single pitch
        bool noise;
    };
    const drum_case drums[] = {
        {"bass drum", 0x10, 0x36, 0, f6, false},      // channel 6, carrier multiple 1
        {"snare", 0x08, 0x37, 0, 2 * f7, true},       // twice the hi-hat operator's pitch
        {"tom", 0x04, 0x38, 4, 5 * f8, false},        // channel 8 modulator, multiple 5
        {"top cymbal", 0x02, 0x38, 0, 0, false},
        {"hi-hat", 0x01, 0x37, 4, 0, true},
    };
    constexpr int length = 16384;
    // Renders one drum with the given volume registers; the noise register may be reseeded.
    auto play = [&](const drum_case &d, int v36, int v37, int v38, std::uint32_t seed) {
        SetUp();
        const int regs[] = {0x16, 0x20, 0x17, 0x50, 0x18, 0xC0, 0x26, 0x05, 0x27, 0x05,
                            0x28, 0x01, 0x36, v36, 0x37, v37, 0x38, v38, 0x0E, 0x20};
        for (int i = 0; i < 20; i += 2)
            write(regs[i], regs[i + 1]);
        if (seed)
            ym2413.noise_lfsr = seed;
        write(0x0E, 0x20 | d.bit);
        return render(length);
    };
    for (const auto &d : drums) {
        auto loud = play(d, 0, 0, 0, 0);
        ASSERT_GT(rms(loud, 0, 512), 100) << d.what;
        // Its own volume nibble at 15 takes 45 dB off; the other nibbles change nothing.
        int own[3] = {0, 0, 0}, others[3] = {0xFF, 0xFF, 0xFF};
        own[d.volume_reg - 0x36] = 15 << d.volume_shift;
        others[d.volume_reg - 0x36] ^= 15 << d.volume_shift;
        auto quiet = play(d, own[0], own[1], own[2], 0);
        EXPECT_NEAR(20 * std::log10(rms(loud, 0, 512) / rms(quiet, 0, 512)), 45, 1) << d.what;
        EXPECT_EQ(play(d, others[0], others[1], others[2], 0), loud) << d.what;
        // Only the snare and the hi-hat take the noise.
        EXPECT_EQ(play(d, 0, 0, 0, 0x2A5A5) != loud, d.noise) << d.what;
        if (d.pitch > 0 && !d.noise) {
            // Tonal drums: one upward zero crossing a period while they sound.
            EXPECT_NEAR(crossing_hz(loud, 0, 2048), d.pitch, d.pitch * 0.005) << d.what;
        } else if (d.pitch > 0) {
            // The snare's tone stands out of its noise.
            double f = strongest_hz(loud, 0, length, d.pitch * 0.75, d.pitch * 1.33);
            EXPECT_NEAR(f, d.pitch, d.pitch * 0.01) << d.what;
            EXPECT_GT(power_at(loud, 0, length, f), 10 * power_at(loud, 0, length, d.pitch * 0.8))
                << d.what;
        }
    }
}

TEST_F(Ym2413Render, ViolinSoundsItsRomParameters)
{
    // Instrument 1, carrier 61 .. 78 .. 17: sustained, multiple 1, attack 7, decay 8 to
    // sustain level 1 (-3 dB), release 7; key scale block / 2 = 2 at block 4.
    constexpr int block = 4, fnum = 289;
    const int rks = key_scale(block, fnum, false);
    write(0x30, 0x10);
    key(block, fnum, true);
    auto s = render(3 * 49716);
    const int n = static_cast<int>(s.size());
    double attack = first_at_or_above(s, amplitude(-1.5), 0, n) -
                    first_at_or_above(s, amplitude(-60), 0, n);
    EXPECT_NEAR(attack, attack_steps(-60, -1.5) / steps_per_sample(7, rks),
                0.06 * attack + 1 / steps_per_sample(7, rks));
    // It holds at -3 dB: the peak over the last second.
    double peak = 0;
    for (int i = n - 49716; i < n; ++i)
        peak = std::max(peak, std::fabs(s[i]));
    EXPECT_NEAR(20 * std::log10(peak / full_scale), -3, 0.2);
    // Partials at multiples of the F-number's pitch.
    double f = pitch_hz(block, fnum, 1);
    EXPECT_NEAR(strongest_hz(s, n - 49716, n, f * 0.75, f * 1.33), f, f * 0.005);
    key(block, fnum, false);
    auto r = render(49716);
    double fall = last_at_or_above(r, amplitude(-30), 0, 49716) -
                  last_at_or_above(r, amplitude(-6), 0, 49716);
    double expected = 24 / db_per_step / steps_per_sample(7, rks);
    EXPECT_NEAR(fall, expected, 0.03 * expected + 1 / steps_per_sample(7, rks));
}

} // namespace
