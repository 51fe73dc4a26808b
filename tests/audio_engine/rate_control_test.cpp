// The console's sound against a device that keeps its own time, on simulated time: the player's
// per-frame step (the core's audio stage at the rate ratio, the queue, the rate control, the
// pacing's deadlines or the display's retraces) and a device that takes its buffer at a time
// from the mixer. The loop's clock runs a little fast or slow against the device's, and the
// main loop stalls now and then, as a slow disk makes it.
#include "app.h"
#include "audio_engine.h"
#include "audio_rate.h"
#include "frame_pacing.h"

#include "core/sound/audio_output.h"
#include "core/core_settings.h"
#include "core/sound/sound.h"
#include "core/system.h"
#include "core/video/vdp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t second_ns = 1000000000;
constexpr std::int64_t stall_every_ns = 30 * second_ns;
constexpr std::int64_t stall_ns = 150000000;
constexpr std::int16_t sound_level = 1000; // every queued sample: a zero out of the mix is a gap

struct device_case {
    const char *name;
    bool vsync;        // frames on a display's retrace, else the loop sleeps to its deadlines
    int device_frames; // what the device takes at a time
    double speed;      // the loop's clock (or the display's refresh) against the device's
    bool stops = true; // the whole process stands still for 150 ms every 30 s
    std::int64_t present_ns = 0; // what presenting a frame costs beside its work
    std::int64_t seconds = 600;
    std::int64_t loop_stall_at_ns = 0; // one stall of the main loop alone, the device playing on
    // Under vsync the presents wait for the retrace until then and return at once after it (a
    // compositor that stops waiting for a covered window); 0: they never wait.
    std::int64_t waits_until_ns = INT64_MAX;
    // The device takes two buffers 11 ms apart, then none for the rest of two periods (a sound
    // server that keeps two buffers of its own).
    bool pairs = false;
    // The main loop alone stands still this long this often, from 10 s on (a busy machine).
    std::int64_t loop_stall_every_ns = 0;
    std::int64_t loop_stall_for_ns = 0;
    std::int64_t device_starts_ns = second_ns; // when the device first takes a buffer
};

struct run_result {
    std::int64_t silent_frames = 0; // zeros the device played after the first 2 s
    std::int64_t dropped = 0;
    double ratio_low = 1.0, ratio_high = 1.0;
    double largest_ratio_step = 0.0;
    int deepest_queue = 0;      // stereo frames, after the first 2 s
    int deepest_queue_late = 0; // and in the second half
    std::int64_t frames = 0, shown = 0;
    int longest_unshown_run = 0;
    double target_after_stall = 0; // the target 1 s after the loop's stall
    double ratio_low_after_stall = 2.0;
    double seconds_to_sink = -1;   // from the stall until the target is back at its base
    int deepest_queue_after_3_s = 0; // stereo frames, 3 s after the device began to play
    int deepest_queue_first_3_s = 0; // from 0.5 s to 3 s of the run
    bool left_vsync = false;
    std::int64_t stalls = 0;         // of the loop alone, every loop_stall_every_ns
    double target_sum = 0;           // over the frames of the run's second half
    std::int64_t target_frames = 0;
};

class RateControl : public testing::TestWithParam<device_case> {
protected:
    void SetUp() override
    {
        core_settings = core_settings_record{};
        system_type = system_md;
        vdp_pal = 0;
        frame_clock = 262 * 3420;
        sound_setup_chips();
        sound_reset_chips();
        audio_start_engine_offline();
        // Nothing of an earlier test is left in the queue or its report.
        std::vector<float> drain(2 * 4096);
        for (int i = 0; i < 64; ++i)
            audio_engine_render(drain.data(), 4096);
        audio_take_queue_report();
    }
    void TearDown() override { system_audio_close(); }
};

// The player's frame as far as the sound goes; returns the frames to run ahead.
int run_frame()
{
    const int n = system_audio_render_frame(audio_frame_samples, audio_frame_capacity);
    std::fill(audio_frame_samples, audio_frame_samples + 2 * n, sound_level);
    return audio_rate_queue_frame(n);
}

// Runs the simulation for the case's time on the device's clock, in ns: the main loop's own
// pacing step decides each frame's wait and whether the next one is shown.
run_result simulate(const device_case &c)
{
    const std::int64_t end = c.seconds * second_ns;
    audio_start_engine_offline(); // the device's callbacks are timed from this run's first
    // A display near the console's rate gets vsync, one far from it sleep pacing.
    pacing_choose(c.vsync ? 60 : 144);
    const double frame_rate = frame_pacing.frame_rate;
    EXPECT_EQ(system_audio_open(44100, frame_rate), 0);
    audio_rate_start(audio_rate, c.device_frames);
    run_result result;
    std::vector<float> out(2 * static_cast<std::size_t>(c.device_frames));
    std::int64_t pulled = 0; // device frames so far
    // A device that has just opened may take nothing for a while: this one starts after 1 s.
    // While the whole process stands still its thread takes nothing either.
    std::int64_t device_start_ns = c.device_starts_ns;
    const std::int64_t period_ns = c.device_frames * second_ns / 44100;
    const auto pull_time = [&](std::int64_t frames) {
        if (!c.pairs)
            return device_start_ns + frames * second_ns / 44100;
        // Buffer b of the run: pairs one period into each two, the second 11 ms after the first.
        const std::int64_t b = frames / c.device_frames - 1;
        return device_start_ns + (b / 2 * 2 + 1) * period_ns + (b % 2) * 11000000;
    };
    const auto device_until = [&](std::int64_t t) {
        while (pull_time(pulled + c.device_frames) <= t) {
            audio_engine_render(out.data(), c.device_frames, pull_time(pulled + c.device_frames));
            pulled += c.device_frames;
            if (pull_time(pulled) > device_start_ns + 2 * second_ns) {
                for (int i = 0; i < c.device_frames; ++i)
                    result.silent_frames += out[2 * i] == 0.0f;
            }
        }
    };
    std::int64_t t = 100000000; // the first frame comes 100 ms after the device opens
    const auto frame_at = [&](std::int64_t when) {
        device_until(when);
        const double before = audio_rate.ratio;
        const int ahead = run_frame();
        result.largest_ratio_step =
            std::max(result.largest_ratio_step, std::fabs(audio_rate.ratio - before));
        if (when > device_start_ns + 2 * second_ns)
            result.deepest_queue = std::max(result.deepest_queue, audio_queue_frames());
        if (when > device_start_ns + 3 * second_ns)
            result.deepest_queue_after_3_s =
                std::max(result.deepest_queue_after_3_s, audio_queue_frames());
        if (when > second_ns / 2 && when < 3 * second_ns)
            result.deepest_queue_first_3_s =
                std::max(result.deepest_queue_first_3_s, audio_queue_frames());
        if (when > end / 2) {
            result.deepest_queue_late = std::max(result.deepest_queue_late, audio_queue_frames());
            result.target_sum += audio_rate.target;
            ++result.target_frames;
        }
        if (c.loop_stall_at_ns) {
            if (when < c.loop_stall_at_ns + second_ns)
                result.target_after_stall = audio_rate.target;
            if (when > c.loop_stall_at_ns)
                result.ratio_low_after_stall =
                    std::min(result.ratio_low_after_stall, audio_rate.ratio);
            if (when > c.loop_stall_at_ns && result.seconds_to_sink < 0 &&
                audio_rate.target <= audio_rate_base)
                result.seconds_to_sink = static_cast<double>(when - c.loop_stall_at_ns) / second_ns;
        }
        return ahead;
    };

    // A frame's work takes 4 ms of the loop; wake-ups come up to 1 ms late (a fixed sequence).
    const std::int64_t work_ns = 4000000;
    std::uint32_t jitter_seed = 12345;
    const auto jitter = [&]() {
        jitter_seed = jitter_seed * 1664525u + 1013904223u;
        return static_cast<std::int64_t>(jitter_seed >> 12) % 1000000;
    };
    std::int64_t next_stop = c.stops ? stall_every_ns : end;
    std::int64_t loop_stall = c.loop_stall_at_ns ? c.loop_stall_at_ns : end;
    std::int64_t next_loop_stall = c.loop_stall_every_ns ? 10 * second_ns : end;
    const double display_period = 1e9 / (60.0 * c.speed);
    int show = 1, unshown_run = 0;
    while (t < end) {
        if (t >= next_stop) {
            device_until(t);
            t += stall_ns; // nothing runs, the device's thread neither
            device_start_ns += stall_ns;
            next_stop += stall_every_ns;
        }
        if (t >= loop_stall) {
            t += stall_ns; // the main loop alone stands still
            loop_stall = end;
        }
        if (t >= next_loop_stall) {
            t += c.loop_stall_for_ns;
            next_loop_stall += c.loop_stall_every_ns;
            ++result.stalls;
        }
        t += work_ns;
        if (show) {
            t += c.present_ns;
            // Under vsync the present waits for the next retrace.
            if (c.vsync && t < c.waits_until_ns)
                t = static_cast<std::int64_t>(std::ceil(t / display_period) * display_period);
        }
        const int ahead = frame_at(t);
        ++result.frames;
        result.shown += show;
        unshown_run = show ? 0 : unshown_run + 1;
        result.longest_unshown_run = std::max(result.longest_unshown_run, unshown_run);
        // The loop's clock reads speed x the device's under sleep pacing; under vsync the
        // display's refresh is off by speed instead.
        const auto loop_now = c.vsync ? t : static_cast<std::int64_t>(t * c.speed);
        const std::int64_t wait_ns = app_pace_frame(loop_now, ahead);
        show = frame_pacing.show;
        t += static_cast<std::int64_t>(wait_ns / (c.vsync ? 1.0 : c.speed)) + jitter();
    }
    device_until(end);
    result.left_vsync = c.vsync && app_use_vsync == 0;
    result.dropped = audio_rate.dropped;
    result.ratio_low = audio_rate.ratio_low;
    result.ratio_high = audio_rate.ratio_high;
    return result;
}

TEST_P(RateControl, TenMinutesWithStopsPlayWithoutAGapOrADrop)
{
    const device_case c = GetParam();
    const run_result r = simulate(c);
    EXPECT_EQ(r.silent_frames, 0) << "frames of silence after the first 2 s";
    EXPECT_EQ(r.dropped, 0) << "blocks dropped";
    EXPECT_EQ(audio_rate.filled, 0) << "the player's own count of silence";
    // The ratio keeps within 0.5% and moves at most 0.002% from one frame to the next.
    EXPECT_GE(r.ratio_low, 0.995);
    EXPECT_LE(r.ratio_high, 1.005);
    EXPECT_LE(r.largest_ratio_step, 0.00002 * 1.0001) << "a step in pitch";
    // A stop drained nothing, so nothing raised the target: the queue holds what a mix takes,
    // a frame and the 10 ms margin (50 ms with a 1,024-frame buffer) and a frame more for the
    // sawtooth, besides the catch-up after a stop, which frames held back let go again.
    EXPECT_EQ(audio_rate.target, 1176) << "the target rose";
    EXPECT_LE(r.deepest_queue, c.device_frames + 1176 + 735 + 12 * 736);
    std::printf("%s: ratio %.5f to %.5f, deepest queue %.1f ms, in the second half %.1f ms, "
                "mean level found %.1f ms\n",
                c.name, r.ratio_low, r.ratio_high, r.deepest_queue * 1000.0 / 44100,
                r.deepest_queue_late * 1000.0 / 44100, audio_rate_mean_ms(audio_rate));
}

INSTANTIATE_TEST_SUITE_P(
    DeviceClocks, RateControl,
    testing::Values(device_case{"sleep_2048_slow", false, 2048, 0.999},
                    device_case{"sleep_2048_even", false, 2048, 1.0},
                    device_case{"sleep_2048_fast", false, 2048, 1.001},
                    device_case{"sleep_1024_slow", false, 1024, 0.999},
                    device_case{"sleep_1024_even", false, 1024, 1.0},
                    device_case{"sleep_1024_fast", false, 1024, 1.001},
                    device_case{"sleep_512_even", false, 512, 1.0},
                    device_case{"vsync_1024_slow", true, 1024, 0.999},
                    device_case{"vsync_1024_fast", true, 1024, 1.001},
                    device_case{"quiet_sleep_1024_slow", false, 1024, 0.999, false},
                    device_case{"quiet_vsync_1024_fast", true, 1024, 1.001, false}),
    [](const testing::TestParamInfo<device_case> &info) { return info.param.name; });

class LateLoop : public RateControl {};

// Presenting costs 25 ms a frame, more than a frame's period, for 10 s: frames that find the
// loop behind run unshown, so the sound keeps real time and never runs dry after the first
// 2 s (the start's dips set the target), and the picture still changes at least 12 times a
// second.
TEST_F(LateLoop, PresentingThatTakes25MsAFrameSkipsPicturesAndNeverEmptiesTheQueue)
{
    for (const bool vsync : {false, true}) {
        const run_result quick = simulate({"quick_present", vsync, 1024, 1.0, false, 0, 10});
        system_audio_close();
        const run_result r = simulate({"slow_present", vsync, 1024, 1.0, false, 25000000, 10});
        EXPECT_EQ(r.silent_frames, 0) << vsync;
        EXPECT_EQ(audio_rate.filled, 0) << vsync;
        // The game keeps its time as with a present that costs nothing.
        EXPECT_GE(r.frames, quick.frames - 5) << vsync;
        EXPECT_LT(r.shown, r.frames - 100) << "the picture skips, " << vsync;
        EXPECT_GE(r.shown, 120) << "the picture changes, " << vsync;
        EXPECT_LE(r.longest_unshown_run, 4) << vsync;
    }
}

// A display that paces by vsync for 120 s and then stops waiting (a compositor that stops
// waiting for a covered window, a move to another display): the pacing changes to sleeping
// within a second or two, on a schedule that starts from then, so the loop does not stall and
// the sound plays on; with the display's clock 0.1% off the reported 60 Hz either way too.
TEST_F(LateLoop, ADisplayThatStopsWaitingAfter120SChangesToSleepWithoutASilence)
{
    for (const double speed : {1.0, 0.999, 1.001}) {
        device_case c{"vsync_then_none", true, 1024, speed, false, 0, 130};
        c.waits_until_ns = 120 * second_ns;
        const run_result r = simulate(c);
        EXPECT_TRUE(r.left_vsync) << speed;
        EXPECT_EQ(r.silent_frames, 0) << speed;
        EXPECT_EQ(audio_rate.filled, 0) << speed;
        EXPECT_EQ(audio_rate.target, 1176) << "no dip raised the target, " << speed;
        EXPECT_LE(r.largest_ratio_step, 0.00002 * 1.0001) << speed;
        system_audio_close();
    }
}

// A display that claims 60 Hz, whose presents do not wait and take 35 ms each: the measurement
// finds it (the frames that catch up between the presents count), the loop sleeps, and the
// surplus of a device that started a second late is drained: 3 s after the device began, the
// queue holds less than 100 ms (4,410 stereo frames).
TEST_F(LateLoop, PresentsOf35MsThatDoNotWaitLeaveVsyncAndTheQueueIsShallowAfter3S)
{
    device_case c{"slow_no_wait", true, 1024, 1.0, false, 35000000, 20};
    c.waits_until_ns = 0;
    const run_result r = simulate(c);
    EXPECT_TRUE(r.left_vsync);
    EXPECT_LT(audio_rate_high_ms(audio_rate), 100.0) << "the exit line's highest level";
    EXPECT_LT(r.deepest_queue_after_3_s, 4410);
    EXPECT_EQ(r.silent_frames, 0);
    EXPECT_EQ(r.dropped, 0);
}

// A stall of the main loop alone, the device playing on: a shallow queue runs dry once, the
// target rises by what the dip needed (the 150 ms less what was queued, and the margin), a
// second stall 3 s later plays through, and 5 s after the last dip the target sinks back
// within a few seconds, frames held back doing most of it.
TEST_F(LateLoop, AStallOfTheLoopRaisesTheTargetByWhatItsDipNeededAndItSinksBackInSeconds)
{
    device_case c{"loop_stall", false, 1024, 1.0, false, 0, 40, 10 * second_ns};
    const run_result r = simulate(c);
    // The dip: 150 ms (6,615 frames) against a queue whose mix left about 1,176; the margin
    // keeps 441 above the edge: the target after it is near 6,615 + 441 = 7,056 frames.
    EXPECT_GE(r.target_after_stall, 6615.0);
    EXPECT_LE(r.target_after_stall, 7056.0 + 736);
    EXPECT_GT(r.seconds_to_sink, 5.0) << "the raised target holds for 5 s";
    EXPECT_LT(r.seconds_to_sink, 9.0) << "and sinks within 3 s";
    EXPECT_LE(r.ratio_high, 1.005);
    EXPECT_GE(r.ratio_low_after_stall, 1.0 - 0.001) << "the sink leads the ratio by under 0.1%";
    EXPECT_LE(r.deepest_queue_late, 1024 + 1176 + 2 * 736) << "the queue is shallow again";
}

// The change from vsync at 60 Hz to sleeping at 59.92 frames a second: the core makes its
// sound for 59.92 from the next frame on, and a frame keeps its 735 stereo frames (735.98 at the
// ratio it had would be a step in pitch), the ratio taking 59.92 / 60 of what it was.
TEST_F(LateLoop, TheChangeToSleepPacingKeepsEachFramesSamples)
{
    ASSERT_EQ(system_audio_open(44100, 60.0), 0);
    audio_rate_start(audio_rate, 1024);
    audio_rate.ratio = 1.0;
    int before = 0;
    for (int i = 0; i < 10; ++i)
        before += system_audio_render_frame(audio_frame_samples, audio_frame_capacity);
    audio_rate_set_frame_rate(audio_rate, 59.92);
    EXPECT_DOUBLE_EQ(system_audio.frame_rate, 59.92);
    EXPECT_NEAR(audio_rate.ratio, 59.92 / 60.0, 1e-9);
    int after = 0;
    for (int i = 0; i < 10; ++i)
        after += system_audio_render_frame(audio_frame_samples, audio_frame_capacity);
    EXPECT_EQ(before, 7350);
    EXPECT_NEAR(after, 7350, 1);
}

// audio_rate_step on reports of one 1,024-frame mix each, from a queue settled at its start
// level long after the grace, so each case shows one rule alone.
struct report_run {
    int repeat;
    int level;                // what each mix left (lowest, latest and mean alike)
    std::int64_t starved = 0; // silence each had to fill
};

struct step_case {
    const char *name;
    std::vector<report_run> reports;
    double target;           // afterwards
    int held = 0;            // frames held back, one at a time, over the reports (-1: any)
    int last = 0;            // what the last step returned
    double ratio = 0;        // afterwards (0: not checked)
    double seconds = 10;     // of sound the device took before the reports
};

TEST(RateStep, EachRuleOnItsOwn)
{
    const step_case cases[] = {
        {"steady", {{200, 1176}}, 1176, 0, 0, 1.0},
        // Low, but a frame above the edge: no dip.
        {"low_but_not_near_empty", {{1, 600}}, 1176},
        // A dip to 100 needed 441 - 100 more: the target is 1,517; 1,417 are missing, about
        // two frames, run ahead at once.
        {"dip", {{1, 100}}, 1517, 0, 2},
        {"dip_into_silence", {{1, 0, 2000}}, 1176 + 441 + 2000, 0, 5},
        // The same low levels met again while the queue refills are measured against the
        // target the dip began at, not the one it raised.
        {"no_ratchet", {{1, 100}, {10, 300}, {10, 1000}}, 1517},
        // Once the queue is back up and 10 s have passed, the next dip is measured anew, from
        // the target of then (sunk back to 1,176).
        {"later_dip_anew", {{1, 100}, {440, 1517}, {1, 200}}, 1176 + 441 - 200, 0, 2},
        // A dip within 10 s of the one before raises nothing: frames run ahead refill it.
        {"dip_soon_after_another", {{1, 100}, {100, 1517}, {1, 200}}, 1517, 0, 2},
        {"deepest_is_200_ms", {{1, 0, 20000}}, 8820, 0, 12},
        // A raised target holds 5 s (215 mixes of 1,024), then sinks 2,940 frames a second.
        {"holds_5_s", {{1, 100}, {210, 1517}}, 1517},
        {"then_sinks", {{1, 100}, {225, 1517}}, 1176},
        // A dip 1 s into the sound (a stall of the start) holds its target to the end of the
        // start's 2 s grace, then sinks: gone 3.5 s after the dip (150 mixes), where the same
        // dip once the grace is over still holds; 0.7 s after it (30 mixes) it still holds.
        {"dip_of_the_start_holds_to_the_graces_end", {{1, 0, 2000}, {30, 3617}}, 3617, -1, 0, 0,
         1.0},
        {"dip_of_the_start_then_sinks", {{1, 0, 2000}, {150, 3617}}, 1176, -1, 0, 0, 1.0},
        {"dip_after_the_start_holds_5_s", {{1, 0, 2000}, {150, 3617}}, 3617, -1, 0, 0, 2.0},
        // 900 frames above the target: once the smoothed level is three quarters of a frame
        // above it (after 41 mixes), one frame held back every 0.25 s (11 mixes); below that
        // the ratio alone, leading by no more than 0.08%.
        {"surplus_held_a_frame_at_a_time", {{200, 2076}}, 1176, 15},
        {"surplus_leads_the_ratio_by_under_0_1_percent", {{2000, 1776}}, 1176, -1, 0, 0.9992},
        // A raised target (1,517) with the level 441 above it, more than half a frame and
        // less than one: frames held back all the same, four a second (13 in the 3.5 s once
        // the smoothed level is up), where the ratio's lead alone drains 0.8 ms a second.
        {"last_frame_above_a_raised_target", {{1, 100}, {150, 1958}}, 1517, 13},
        // The same raised target while the queue sinks fast: the smoothed level, still more
        // than half a frame above the target, lags behind mixes that leave 1,300, and a frame
        // held back then would leave the next mix under the margin: none is held.
        {"last_frame_kept_while_the_queue_sinks", {{1, 100}, {150, 1958}, {40, 1300}}, 1517, 13},
        // Short by 376 frames for a long time: the ratio rises to its limit of +0.5%.
        {"shortfall_rises_to_the_limit", {{3000, 800}}, 1176, 0, 0, 1.005},
    };
    for (const step_case &c : cases) {
        audio_rate_state s;
        s.settled = true;
        s.level = 1176;
        s.mix_frames = 1024;
        s.mixed = static_cast<std::int64_t>(c.seconds * 44100);
        int held = 0, last = 0;
        double largest_step = 0;
        for (const report_run &run : c.reports) {
            for (int i = 0; i < run.repeat; ++i) {
                audio_queue_report r;
                r.mixes = 1;
                r.level_sum = r.level_min = r.level_last = run.level;
                r.mixed = 1024;
                r.starved = run.starved;
                const double before = s.ratio;
                last = audio_rate_step(s, r, 735);
                held += last == -1;
                largest_step = std::max(largest_step, std::fabs(s.ratio - before));
            }
        }
        EXPECT_NEAR(s.target, c.target, 0.5) << c.name;
        if (c.held >= 0) {
            EXPECT_EQ(held, c.held) << c.name;
        }
        if (c.held <= 0) {
            EXPECT_EQ(last, c.last) << c.name;
        }
        // The integral learns a little before the level's filter shows a surplus.
        if (c.ratio != 0) {
            EXPECT_NEAR(s.ratio, c.ratio, 1e-4) << c.name;
        }
        EXPECT_LE(largest_step, 0.00002 * 1.0001) << c.name;
        EXPECT_GE(s.ratio, 0.995) << c.name;
        EXPECT_LE(s.ratio, 1.005) << c.name;
    }
}

// The start: the queue waits for the device's buffer and the start level, a frame and 10 ms
// (50 ms with a 1,024-frame buffer, 38 ms with 512), before its sound begins.
TEST(RateStep, TheQueueStartsAtTheDevicesBufferAFrameAndTenMs)
{
    audio_start_engine_offline();
    for (const int device : {1024, 512}) {
        std::vector<float> out(2 * 4096);
        for (int i = 0; i < 64; ++i)
            audio_engine_render(out.data(), 4096);
        audio_take_queue_report();
        audio_rate_start(audio_rate, device);
        EXPECT_EQ(audio_rate.target, 1176) << device;
        // Blocks of 100 frames until the sound begins.
        std::fill(audio_frame_samples, audio_frame_samples + 2 * 100, sound_level);
        int queued = 0;
        do {
            audio_push_samples(2 * 100);
            queued += 100;
            audio_engine_render(out.data(), 1);
        } while (out[0] == 0.0f && queued < 10000);
        EXPECT_EQ(queued, device == 1024 ? 2200 : 1700) << device;
    }
}

// The exit line's counts: the levels the mixes found after the grace, and the callbacks that
// came late, arrive in the state from the queue's reports.
TEST(RateStep, TheLevelsTheMixesFoundAreCountedAfterTheGrace)
{
    audio_rate_state s;
    s.settled = true;
    s.level = 1176;
    audio_queue_report early;
    early.mixes = 1;
    early.level_sum = early.level_min = early.level_last = 1176;
    early.mixed = 2 * 44100; // the first 2 s
    early.found_sum = 44100;
    early.found_high = 44100;
    early.late_mixes = 3;
    audio_rate_step(s, early, 735);
    audio_queue_report later = early;
    later.mixed = 1024;
    later.found_sum = 2 * 2205; // two mixes found 50 ms each
    later.mixes = 2;
    later.found_high = 2205;
    later.late_mixes = 1;
    audio_rate_step(s, later, 735);
    EXPECT_DOUBLE_EQ(audio_rate_mean_ms(s), 50.0);
    EXPECT_DOUBLE_EQ(audio_rate_high_ms(s), 50.0);
    EXPECT_EQ(s.late_mixes, 1);
}

// The window was minimised for a second: the queue ran dry because the console stood still.
// That silence is no gap in the sound, and once frames run again the refill runs ahead of the
// pacing (1,176 stereo frames missing, 735 a frame: 2 frames) without raising the target.
TEST(RateStep, AnIdleSpellIsNoGapAndItsRefillRunsAheadWithoutRaisingTheTarget)
{
    audio_rate_state s;
    s.settled = true;
    s.level = 1176;
    s.mix_frames = 1024;
    s.mixed = 10 * 44100;
    audio_queue_report idle;
    idle.mixes = 43;
    idle.mixed = idle.starved = 43 * 1024;
    audio_rate_idle(s, idle);
    EXPECT_EQ(s.filled, 0) << "the idle silence";

    // The first frame back finds the queue still empty.
    audio_queue_report empty;
    empty.mixes = 1;
    empty.mixed = empty.starved = 1024;
    EXPECT_EQ(audio_rate_step(s, empty, 735), 2) << "frames run ahead";
    EXPECT_EQ(s.filled, 0) << "the refill's silence";
    EXPECT_EQ(s.target, 1176) << "the target rose";
    EXPECT_EQ(s.dropped, 0);

    // The two frames run ahead ask for nothing more; then the queue is back at its level.
    audio_queue_report back;
    back.mixes = 1;
    back.level_sum = back.level_min = back.level_last = 1176;
    back.mixed = 1024;
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(audio_rate_step(s, back, 735), 0) << frame;
    EXPECT_TRUE(s.settled);
    EXPECT_EQ(s.target, 1176);
}

// The device's cadence, judged over windows of 128 callbacks: with a quarter or more of them
// quick (within two thirds of a period of the one before) it takes its buffers in pairs, and
// the base, and a target that stood there, hold a device buffer more: 1,176 + 1,024 stereo
// frames. Under a tenth quick, one at a time again, and the target sinks back to 1,176.
TEST(RateStep, ADeviceThatTakesItsBuffersInPairsKeepsABufferMoreInTheQueue)
{
    const struct {
        const char *name;
        std::vector<int> quick_in_8; // per window of 128 mixes: quick ones in every 8
        double base;
        double target; // after the windows and 10 s more of steady mixes (0: not checked)
    } cases[] = {
        {"one_at_a_time", {0, 0, 0}, 1176, 1176},
        {"jitter_now_and_then", {1, 1, 1}, 1176, 1176}, // 12.5%
        {"pairs", {4}, 2200, 0},
        {"pairs_a_quarter", {2}, 2200, 0},
        {"pairs_then_some_quick", {4, 1}, 2200, 0},     // between a tenth and a quarter: kept
        {"pairs_then_one_at_a_time", {4, 0}, 1176, 1176},
    };
    for (const auto &c : cases) {
        audio_rate_state s;
        s.settled = true;
        s.level = 1176;
        s.mix_frames = 1024;
        s.mixed = 10 * 44100;
        const auto step = [&](int quick) {
            audio_queue_report r;
            r.mixes = 1;
            r.level_sum = r.level_min = r.level_last = 2200;
            r.mixed = 1024;
            r.quick_mixes = quick;
            audio_rate_step(s, r, 735);
        };
        for (const int quick : c.quick_in_8)
            for (int i = 0; i < audio_rate_cadence_window; ++i)
                step(i % 8 < quick);
        EXPECT_EQ(s.base, c.base) << c.name;
        EXPECT_GE(s.target, c.base) << c.name;
        if (c.target != 0) {
            // The last window's verdict holds for 10 s of steady mixes that repeat it.
            const int again = c.quick_in_8.back();
            for (int i = 0; i < 431; ++i)
                step(i % 8 < again);
            EXPECT_NEAR(s.target, c.target, 0.5) << c.name;
        }
    }
}

// A device that takes two buffers 11 ms apart and then none for 35 ms, and a main loop 30 ms
// late every 3 s, as a busy machine makes it: the second of a pair finds a queue that the late
// loop could not refill unless the queue keeps a buffer more for it. No silence after the
// first 2 s, nothing dropped, and the base holds the buffer.
TEST_F(LateLoop, ADeviceThatTakesItsBuffersInPairsIsMetByTheQueue)
{
    device_case c{"pairs", false, 1024, 1.0, false, 0, 60};
    c.pairs = true;
    c.loop_stall_every_ns = 3 * second_ns;
    c.loop_stall_for_ns = 30000000;
    const run_result r = simulate(c);
    EXPECT_GT(r.stalls, 15);
    EXPECT_TRUE(audio_rate.paired);
    EXPECT_EQ(audio_rate.base, 1176 + 1024);
    EXPECT_EQ(r.silent_frames, 0);
    EXPECT_EQ(audio_rate.filled, 0);
    EXPECT_EQ(r.dropped, 0);
}

// A main loop that stands still 80 ms every 3 s (a machine busy with other work), a device that
// takes one buffer at a time: the first dip raises the target and it holds 5 s, but the dips
// that follow within 10 s raise nothing, so the target is back at the base for the rest of
// the run and the queue, the delay of the sound, stays near a quiet machine's (the mixes find
// under 65 ms on average, against about 50); each later dip is refilled by frames run ahead.
TEST_F(LateLoop, ALoopLateEveryFewSecondsDoesNotKeepTheTargetRaised)
{
    device_case c{"late_every_3_s", false, 1024, 1.0, false, 0, 60};
    c.loop_stall_every_ns = 3 * second_ns;
    c.loop_stall_for_ns = 80000000;
    const run_result r = simulate(c);
    EXPECT_GT(r.stalls, 15);
    ASSERT_GT(r.target_frames, 0);
    EXPECT_EQ(r.target_sum / r.target_frames, 1176) << "the target in the second half";
    // A quiet machine's mixes find about 50 ms (the device's buffer and the base).
    EXPECT_LT(audio_rate_mean_ms(audio_rate), 65.0) << "the queue's mean level";
    EXPECT_EQ(r.dropped, 0);
}

// A display that claims 60 Hz and whose presents never wait, the device playing from 0.1 s:
// until the first window finds it (about 1 s), the floor keeps the frames at 99% of the
// period, so the sound made for 60 frames a second piles up little beyond the start level:
// the queue stays under 90 ms (3,969 stereo frames, the device's buffer, the target, a frame
// and the mixes' sawtooth) in the first 3 s.
TEST_F(LateLoop, TheFirstWindowUnderAPresentThatDoesNotWaitQueuesLittle)
{
    device_case c{"no_wait_from_the_start", true, 1024, 1.0, false, 0, 10};
    c.waits_until_ns = 0;
    c.device_starts_ns = second_ns / 10;
    const run_result r = simulate(c);
    EXPECT_TRUE(r.left_vsync);
    EXPECT_LT(r.deepest_queue_first_3_s, 3969);
    EXPECT_EQ(r.dropped, 0);
}

// When the pacing gives up vsync at 60 Hz for sleeping to 59.92 frames per second, a frame
// keeps its count of samples (and the pitch its height): 44,100 x ratio / frame rate stays 735.
// A ratio beyond the control's 0.5% stops at the limit; an unknown rate changes nothing.
TEST(RateStep, AFrameRateChangeKeepsEachFramesSamplesWithinTheRatiosLimit)
{
    struct change_case {
        const char *name;
        double ratio_before, old_rate, new_rate;
        double ratio_after;
    };
    const change_case cases[] = {
        {"vsync_60_to_sleep", 1.0, 60.0, 59.92, 0.9986667},             // 735 before and after
        {"vsync_60_to_sleep_mid_drift", 1.002, 60.0, 59.92, 1.0006640}, // 736.47 kept
        {"sleep_back_to_60", 0.9986667, 59.92, 60.0, 1.0},
        {"vsync_59_to_sleep_stops_at_the_limit", 1.0, 59.0, 59.92, 1.005},
        {"stops_at_the_lower_limit", 0.996, 60.0, 59.92, 0.995},
        {"old_rate_unknown", 1.001, 0.0, 59.92, 1.001},
        {"new_rate_unknown", 1.001, 60.0, 0.0, 1.001},
    };
    for (const change_case &c : cases) {
        audio_rate_state s;
        s.ratio = s.ratio_low = s.ratio_high = c.ratio_before;
        audio_rate_frame_rate_changed(s, c.old_rate, c.new_rate);
        EXPECT_NEAR(s.ratio, c.ratio_after, 1e-7) << c.name;
        // The exit line's range holds the ratio the change set.
        EXPECT_LE(s.ratio_low, s.ratio) << c.name;
        EXPECT_GE(s.ratio_high, s.ratio) << c.name;
    }
}

} // namespace
