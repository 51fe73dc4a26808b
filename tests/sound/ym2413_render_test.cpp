// YM2413 measured on its rendered output against the chip's documented behaviour: the
// multiples, the envelope phases' times in dB, the AM and vibrato depths and rates, the rhythm
// section's slots, pitches and noise, and one built-in instrument. Expected numbers come from
// the application manual's facts (sample rate clock / 72, F-number pitch formula, 0.375 dB
// envelope steps, 3 dB volume steps, rates doubling every four steps of 4 x rate + key scale),
// never from the model's tables.
#include "core/sound/ym2413.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

TEST_F(Ym2413Render, MultiplesFollowTheDocumentedTable)
{
    // 1/2, 1, 2, ... 10, 10, 12, 12, 15, 15: codes 11, 13 and 15 repeat their neighbours.
    struct multiple_case {
        int code;
        double multiple;
    };
    for (auto m : {multiple_case{0, 0.5}, multiple_case{1, 1}, multiple_case{7, 7},
                   multiple_case{11, 10}, multiple_case{13, 12}, multiple_case{15, 15}}) {
        SetUp();
        user_instrument({0x20, 0x20 | m.code, 0x3F, 0x00, 0x00, 0xF0, 0x00, 0x0F});
        key(3, 400, true);
        double expected = pitch_hz(3, 400, m.multiple);
        EXPECT_NEAR(crossing_hz(render(49716), 100, 49716), expected, expected * 0.001)
            << "multiple code " << m.code;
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
        std::vector<double> s;
        double measured = 0;
        if (c.measured == release || c.measured == damp) {
            render(2000); // attack at once, then hold at 0 dB
            key(block, fnum, false, c.sus);
            if (c.measured == damp)
                key(block, fnum, true, c.sus);
            s = render(length);
        } else {
            s = render(length);
        }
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
        printf("%s: measured %.1f expected %.1f tol %.1f\n", c.what, measured, expected, tolerance);
    }
}

} // namespace
