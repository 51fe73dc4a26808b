// Audio output stage: samples per frame, the caller's capacity, a stage that is not open, the
// low-pass and equalizer numerics, and the mono mix. The input is a square wave written as
// steps straight into buffer 0, so each run can be repeated exactly with other options.
#include "core/sound/audio_output.h"
#include "core/core_settings.h"
#include "core/sound/sound.h"
#include "core/system.h"
#include "core/video/vdp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr std::uint32_t ntsc_frame = 262 * 3420;
constexpr std::uint32_t pal_frame = 313 * 3420;

// At 896,040 clocks and about 736 samples per frame, a half period of 61000 lasts about 50
// samples, a full cycle about 100. Opposite signs in left and right make the two sides move
// against each other, so swapped channels would show.
struct square_wave {
    std::uint32_t half_period; // master clocks
    std::int32_t left, right;  // amplitudes
};

class AudioOutput : public ::testing::Test {
protected:
    // Puts back every global that the tests change, frame_clock and system_type included, since
    // TearDown leaves those two alone. The stage is not opened here: each test opens it itself,
    // mostly through run.
    void SetUp() override
    {
        core_settings = core_settings_record{};
        system_type = system_md;
        vdp_pal = 0;
        frame_clock = ntsc_frame;
        sound_setup_chips();
        sound_reset_chips();
    }
    void TearDown() override
    {
        system_audio_close();
        core_settings = core_settings_record{};
        vdp_pal = 0;
    }

    // Opens the stage, then runs frames of a square wave; returns the samples of all frames.
    std::vector<std::int16_t> run(square_wave w, int frames, std::vector<int> *counts = nullptr,
                                  std::int32_t capacity = 1024)
    {
        // Opening anew makes each run start from empty buffers and cleared filter history, which
        // is what lets two runs be compared sample by sample. The check is an EXPECT because
        // gtest's ASSERT macros only work in functions that return void.
        EXPECT_EQ(system_audio_open(44100, 59.92), 0);
        sound_setup_chips();
        sound_reset_chips();
        std::vector<std::int16_t> all;
        std::vector<std::int16_t> out(2 * 1024);
        // t and level live outside the frame loop, so the wave goes on across frame borders
        // instead of starting over in each frame.
        std::uint64_t t = 0;
        int level = 0;
        for (int f = 0; f < frames; ++f) {
            std::uint64_t start = static_cast<std::uint64_t>(f) * frame_clock;
            for (; t < start + frame_clock; t += w.half_period) {
                int next = level > 0 ? -1 : 1;
                // The buffer takes changes of level, not levels. From silence the first step is +1
                // times the amplitude and the later ones alternate between -2 and +2: with left at
                // 3000 that is +3000, -6000, +6000.
                int d = next - level;
                // Step times count from the start of the current frame; the loop condition keeps
                // them below frame_clock.
                stepbuf_add_step(system_audio.buffers[audio_slot_fm_psg],
                                 static_cast<std::uint32_t>(t - start), d * w.left, d * w.right);
                level = next;
            }
            std::int32_t n = system_audio_render_frame(out.data(), capacity);
            if (counts)
                counts->push_back(n);
            // n counts stereo pairs, so 2 * n values are taken. The buffer holds 1024 pairs, so
            // capacity must not be larger than that.
            all.insert(all.end(), out.begin(), out.begin() + 2 * n);
        }
        return all;
    }
};

TEST_F(AudioOutput, NtscFramesYield735Or736StereoFrames)
{
    std::vector<int> counts;
    run({61000, 3000, -2000}, 600, &counts);
    long total = 0;
    for (int n : counts) {
        EXPECT_TRUE(n == 735 || n == 736) << n;
        total += n;
    }
    // 44100 / 59.92 is about 735.98, so 600 frames give about 441,589 samples. Rounding each frame
    // to 736 on its own would give 441,600 and fail here: the fraction has to carry over from
    // frame to frame.
    EXPECT_NEAR(total, 600 * 44100.0 / 59.92, 1.0);
}

TEST_F(AudioOutput, PalTimingKeepsTheFrontendsFrameRate)
{
    // 313-line frames at the frontend's 59.92 still give 44,100 / 59.92 samples each.
    vdp_pal = 1;
    // run reads frame_clock, so the steps now spread over 1,070,460 clocks. A length derived from
    // the master clock alone would be about 879 samples per frame.
    frame_clock = pal_frame;
    std::vector<int> counts;
    run({61000, 3000, -2000}, 60, &counts);
    for (int n : counts)
        EXPECT_TRUE(n == 735 || n == 736) << n;
}

TEST_F(AudioOutput, RenderKeepsToTheCallersCapacity)
{
    std::vector<int> counts;
    run({61000, 3000, -2000}, 10, &counts, 100);
    for (int n : counts)
        EXPECT_EQ(n, 100); // the rest of each frame is dropped, never carried over
    counts.clear();
    run({61000, 3000, -2000}, 3, &counts, 0);
    for (int n : counts)
        EXPECT_EQ(n, 0);
}

TEST_F(AudioOutput, ClosedOrFailedStageRendersNothing)
{
    // The fill value shows whether a render that returns 0 has still written to the caller's
    // memory.
    std::vector<std::int16_t> out(2 * 1024, 0x5555);
    system_audio_close();
    EXPECT_EQ(system_audio_render_frame(out.data(), 1024), 0);
    EXPECT_EQ(system_audio_open(0, 59.92), -1);
    EXPECT_EQ(system_audio.buffers[audio_slot_fm_psg], nullptr);
    EXPECT_EQ(system_audio_render_frame(out.data(), 1024), 0);
    for (std::int16_t s : out)
        ASSERT_EQ(s, 0x5555);
}

TEST_F(AudioOutput, CdUnitOpensThreeBuffersAndMixesThem)
{
    system_type = system_mcd;
    ASSERT_EQ(system_audio_open(44100, 59.92), 0);
    for (step_buffer *b : system_audio.buffers)
        EXPECT_NE(b, nullptr);
    // Only buffer 1 gets a step, so any sound in the output must have come through the mix.
    stepbuf_add_step(system_audio.buffers[audio_slot_cd_pcm], 0, 4000, 4000);
    // The test sets the rates and ends the frame for both CD buffers itself. The FM/PSG buffer
    // needs neither, as run shows: it only adds steps and then renders.
    stepbuf_configure_rates(system_audio.buffers[audio_slot_cd_pcm], 59.92 * ntsc_frame, 44100);
    stepbuf_advance_frame(system_audio.buffers[audio_slot_cd_pcm], ntsc_frame);
    stepbuf_configure_rates(system_audio.buffers[audio_slot_cd_audio], 59.92 * ntsc_frame, 44100);
    stepbuf_advance_frame(system_audio.buffers[audio_slot_cd_audio], ntsc_frame);
    std::vector<std::int16_t> out(2 * 1024);
    std::int32_t n = system_audio_render_frame(out.data(), 1024);
    ASSERT_GT(n, 100);
    // Index 2 * 50 is the left sample of pair 50, well after the step at clock 0.
    EXPECT_GT(out[2 * 50], 3000); // buffer 1's step reaches the output
    system_type = system_md;
}

TEST_F(AudioOutput, LowPassFollowsItsFormulaAcrossFrames)
{
    const square_wave w{30500, 9000, -12000};
    const std::vector<std::int16_t> dry = run(w, 4);
    for (std::int32_t k : {0x0, 0x4000, 0x7FFF, 0xC000, 0x10000}) {
        core_settings.filter = 1;
        core_settings.lp_range = k;
        const std::vector<std::int16_t> wet = run(w, 4);
        ASSERT_EQ(wet.size(), dry.size());
        // One history value per side, zero at the start of each run and kept across all four
        // frames, so a stage that cleared its history at a frame border would fail.
        double y[2] = {0, 0};
        for (std::size_t i = 0; i < dry.size(); ++i) {
            double &prev = y[i & 1];
            // The formula rounds toward minus infinity. With k 0x4000 and a steady input of 9000,
            // the first output is 6750 and the second is 8437.5, floored to 8437. Doubles hold
            // these products exactly, and dividing by a power of two adds no error.
            prev = std::floor((dry[i] * (65536.0 - k) + k * prev) / 65536.0);
            ASSERT_EQ(wet[i], prev) << "k " << k << " sample " << i;
        }
    }
}

TEST_F(AudioOutput, LowPassFactorOutsideOneIsClamped)
{
    const square_wave w{30500, 9000, -12000};
    core_settings.filter = 1;
    core_settings.lp_range = 0x10000;
    const std::vector<std::int16_t> still = run(w, 2);
    // At 0x10000 the input has weight zero, so the output stays at its initial zero.
    for (std::int16_t s : still)
        ASSERT_EQ(s, 0); // the output keeps its history
    core_settings.lp_range = 0x7FFFFFFF;
    EXPECT_EQ(run(w, 2), still);
    core_settings.lp_range = 0;
    const std::vector<std::int16_t> pass = run(w, 2);
    core_settings.lp_range = -0x7FFFFFFF;
    EXPECT_EQ(run(w, 2), pass);
    core_settings.filter = 0;
    EXPECT_EQ(run(w, 2), pass);
}

TEST_F(AudioOutput, FilterBit0TakesPrecedenceOverTheEqualizer)
{
    const square_wave w{30500, 9000, -12000};
    core_settings.lp_range = 0x9000;
    // Removing the low band makes the equalizer's output clearly differ from the low-pass, so the
    // last check proves that the equality before it means something.
    core_settings.lg = 0;
    core_settings.filter = 1;
    const std::vector<std::int16_t> low_pass = run(w, 2);
    core_settings.filter = 3;
    EXPECT_EQ(run(w, 2), low_pass);
    core_settings.filter = 2;
    EXPECT_NE(run(w, 2), low_pass);
}

TEST_F(AudioOutput, EqualizerRunsEachSideThroughItsBandsWithClamping)
{
    const square_wave w{61000, 9000, -4000};
    const std::vector<std::int16_t> dry = run(w, 3);
    core_settings.filter = 2;
    const std::vector<std::int16_t> flat = run(w, 3);
    ASSERT_EQ(flat.size(), dry.size());
    for (std::size_t i = 0; i < dry.size(); ++i)
        ASSERT_LE(std::abs(flat[i] - dry[i]), 1) << i; // unit gains: the bands add back up
    const struct {
        std::int16_t low_freq, high_freq, lg, mg, hg;
    } settings[] = {{200, 8000, 50, 100, 100}, {400, 3000, 0, 300, 20}, {200, 8000, 900, 900, 900}};
    for (const auto &c : settings) {
        core_settings.low_freq = c.low_freq;
        core_settings.high_freq = c.high_freq;
        core_settings.lg = c.lg;
        core_settings.mg = c.mg;
        core_settings.hg = c.hg;
        const std::vector<std::int16_t> wet = run(w, 3);
        // The reference keeps one filter per side and feeds it the dry samples of all frames in
        // order, so the stage must keep its filter state between frames too.
        three_band_eq eq[2];
        for (three_band_eq &e : eq) {
            eq_configure(&e, c.low_freq, c.high_freq, 44100);
            // The settings are percentages: 50 becomes a gain of 0.5 and 900 a gain of 9.
            e.low_gain = c.lg / 100.0;
            e.mid_gain = c.mg / 100.0;
            e.high_gain = c.hg / 100.0;
        }
        int clamped = 0;
        for (std::size_t i = 0; i < dry.size(); ++i) {
            std::int32_t y = eq_filter_sample(&eq[i & 1], dry[i]);
            clamped += y > 32767 || y < -32768;
            ASSERT_EQ(wet[i], std::clamp(y, -32768, 32767)) << "low gain " << c.lg << " at " << i;
        }
        // Nine times an amplitude of 9000 is 81,000, far beyond 16 bits. The count makes sure that
        // the clamp was really exercised.
        if (c.lg == 900) {
            EXPECT_GT(clamped, 100);
        }
    }
}

// A 110 Hz sine of amplitude 8,000 written as small steps every 1/256 of its period: a sample
// moves by at most about 130 from the one before, so a reset or a jump stands out.
struct sine_run {
    std::vector<std::int16_t> samples;
    std::vector<int> counts;
};

// Calls before_frame ahead of each frame's steps, so a change of rate made there falls exactly
// between two frames.
sine_run run_sine(int frames, const std::function<void(int)> &before_frame)
{
    EXPECT_EQ(system_audio_open(44100, 59.92), 0);
    sound_setup_chips();
    sound_reset_chips();
    sine_run r;
    std::vector<std::int16_t> out(2 * 1024);
    constexpr double clocks_per_step = 53693175.0 / 110.0 / 256.0;
    long step = 0;
    int level = 0;
    for (int f = 0; f < frames; ++f) {
        before_frame(f);
        const double start = static_cast<double>(f) * ntsc_frame;
        // The time is computed from the step number rather than summed up, so no rounding error
        // builds up over hundreds of frames.
        for (double t = step * clocks_per_step; t < start + ntsc_frame; t = ++step * clocks_per_step) {
            const int next = static_cast<int>(std::lround(8000 * std::sin(2 * M_PI * step / 256.0)));
            // Writing the difference from the last rounded level keeps the sum of all steps equal
            // to the current level.
            stepbuf_add_step(system_audio.buffers[audio_slot_fm_psg],
                             static_cast<std::uint32_t>(t - start), next - level, next - level);
            level = next;
        }
        const std::int32_t n = system_audio_render_frame(out.data(), 1024);
        r.counts.push_back(n);
        r.samples.insert(r.samples.end(), out.begin(), out.begin() + 2 * n);
    }
    return r;
}

int largest_jump(const std::vector<std::int16_t> &s)
{
    int jump = 0;
    // Samples are interleaved, so the one before on the same side is two places back.
    for (std::size_t i = 2; i < s.size(); ++i)
        jump = std::max(jump, std::abs(s[i] - s[i - 2]));
    return jump;
}

TEST_F(AudioOutput, RateRatioScalesTheFrameAndOneLeavesEverySampleAsItWas)
{
    const sine_run plain = run_sine(300, [](int) {});
    // Setting 1.0 before every frame, not just once, shows that setting it again disturbs nothing
    // either.
    const sine_run at_one = run_sine(300, [](int) { system_audio_set_rate_ratio(1.0); });
    EXPECT_EQ(at_one.samples, plain.samples);
    for (const double ratio : {0.995, 1.001, 1.005}) {
        const sine_run r = run_sine(300, [ratio](int) { system_audio_set_rate_ratio(ratio); });
        long total = 0;
        for (int n : r.counts)
            total += n;
        // At 1.005, 300 frames give about 221,898 samples instead of 220,794.
        EXPECT_NEAR(total, 300 * 44100.0 / 59.92 * ratio, 1.0) << ratio;
    }
    // Out of reason: refused, the ratio stays.
    system_audio_set_rate_ratio(0.0);
    system_audio_set_rate_ratio(std::nan(""));
    // 1.005 is the last ratio that the loop above set.
    EXPECT_EQ(system_audio.rate_ratio, 1.005);
}

TEST_F(AudioOutput, ARateOrFrameRateChangeBetweenFramesPutsNoStepIntoTheSound)
{
    const int smooth = largest_jump(run_sine(200, [](int) {}).samples);
    // The ratio swinging from one limit of the rate control to the other every frame, far more
    // than it ever does, and the pacing's change of frame rate halfway through.
    const sine_run swung = run_sine(200, [](int f) {
        system_audio_set_rate_ratio(f % 2 ? 1.005 : 0.995);
        if (f == 100)
            system_audio_set_clock(44100, 60.0);
    });
    // One percent of slack over the undisturbed run. Multiplying before dividing keeps integer
    // division from discarding it.
    EXPECT_LE(largest_jump(swung.samples), smooth * 101 / 100);
    // Opening the output anew instead drops what the buffers hold: a click.
    const sine_run reopened = run_sine(200, [](int f) {
        if (f == 100)
            system_audio_open(44100, 60.0);
    });
    EXPECT_GT(largest_jump(reopened.samples), 4 * smooth);
}

TEST_F(AudioOutput, MonoAveragesTruncatingTowardZero)
{
    // The amplitudes add up to an odd number, -2001 in one half of the wave: truncation gives
    // -1000 where floor would give -1001.
    const square_wave w{61000, 7001, -9002};
    const std::vector<std::int16_t> dry = run(w, 2);
    core_settings.mono = 1;
    const std::vector<std::int16_t> mono = run(w, 2);
    ASSERT_EQ(mono.size(), dry.size());
    int odd_negative = 0;
    for (std::size_t i = 0; i < dry.size(); i += 2) {
        int sum = dry[i] + dry[i + 1];
        int expected = static_cast<int>(std::trunc(sum / 2.0));
        odd_negative += sum < 0 && (sum & 1);
        ASSERT_EQ(mono[i], expected) << i;
        ASSERT_EQ(mono[i + 1], expected) << i;
    }
    EXPECT_GT(odd_negative, 10); // the cases where floor and truncation differ did occur
}

} // namespace
