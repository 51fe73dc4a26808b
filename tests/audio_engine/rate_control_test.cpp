// The console's sound against a device that keeps its own time, on simulated time: the player's
// per-frame step (the core's audio stage at the rate ratio, the queue, the rate control, the
// pacing's deadlines or the display's retraces) and a device that takes its buffer at a time
// from the mixer. The loop's clock runs a little fast or slow against the device's, and the
// main loop stalls now and then, as a slow disk makes it.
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
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t second_ns = 1000000000;
constexpr std::int64_t minutes = 10;
constexpr std::int64_t stall_every_ns = 30 * second_ns;
constexpr std::int64_t stall_ns = 150000000;
constexpr std::int16_t sound_level = 1000; // every queued sample: a zero out of the mix is a gap

struct device_case {
    const char *name;
    bool vsync;        // frames on a display's retrace, else the loop sleeps to its deadlines
    int device_frames; // what the device takes at a time
    double speed;      // the loop's clock (or the display's refresh) against the device's
    bool stalls = true; // one 150 ms stall every 30 s
};

struct run_result {
    std::int64_t silent_frames = 0; // zeros the device played after the first 2 s
    std::int64_t dropped = 0;
    double ratio_low = 1.0, ratio_high = 1.0;
    double largest_ratio_step = 0.0;
    int deepest_queue = 0;      // stereo frames, after the first 2 s
    int deepest_queue_late = 0; // and in the second half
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

// Runs the simulation for ten minutes of the device's time. Times are the device's, in ns.
run_result simulate(const device_case &c)
{
    const std::int64_t end = minutes * 60 * second_ns;
    const double frame_rate = c.vsync ? 60.0 : pacing_fallback_rate;
    EXPECT_EQ(system_audio_open(44100, frame_rate), 0);
    audio_rate_start(audio_rate, c.device_frames);
    run_result result;
    std::vector<float> out(2 * static_cast<std::size_t>(c.device_frames));
    std::int64_t pulled = 0; // device frames so far
    // A device that has just opened may take nothing for a while: this one starts after 1 s.
    constexpr std::int64_t device_start_ns = second_ns;
    const auto pull_time = [&](std::int64_t frames) {
        return device_start_ns + frames * second_ns / 44100;
    };
    const auto device_until = [&](std::int64_t t) {
        while (pull_time(pulled + c.device_frames) <= t) {
            audio_engine_render(out.data(), c.device_frames);
            pulled += c.device_frames;
            if (pull_time(pulled) > device_start_ns + 2 * second_ns) {
                for (int i = 0; i < c.device_frames; ++i)
                    result.silent_frames += out[2 * i] == 0.0f;
            }
        }
    };
    const auto frame_at = [&](std::int64_t t) {
        device_until(t);
        const double before = audio_rate.ratio;
        const int ahead = run_frame();
        result.largest_ratio_step =
            std::max(result.largest_ratio_step, std::fabs(audio_rate.ratio - before));
        if (t > device_start_ns + 2 * second_ns)
            result.deepest_queue = std::max(result.deepest_queue, audio_queue_frames());
        if (t > end / 2)
            result.deepest_queue_late = std::max(result.deepest_queue_late, audio_queue_frames());
        return ahead;
    };

    // A frame's work takes 4 ms of the loop; wake-ups come up to 1 ms late (a fixed sequence).
    const std::int64_t work_ns = 4000000;
    std::uint32_t jitter_seed = 12345;
    const auto jitter = [&]() {
        jitter_seed = jitter_seed * 1664525u + 1013904223u;
        return static_cast<std::int64_t>(jitter_seed >> 12) % 1000000;
    };
    std::int64_t t = 100000000; // the first frame comes 100 ms after the device opens
    std::int64_t next_stall = c.stalls ? stall_every_ns : end;
    std::int64_t deadline = 0;
    int owed = 0; // hidden frames still to run
    const double display_period = 1e9 / (60.0 * c.speed);
    while (t < end) {
        if (t >= next_stall) {
            t += stall_ns; // the main loop does not run
            next_stall += stall_every_ns;
        }
        if (c.vsync) {
            // The present waits for the next retrace; hidden frames follow it at once.
            t += work_ns;
            t = static_cast<std::int64_t>(std::ceil(t / display_period) * display_period);
            const int ahead = frame_at(t);
            owed = std::max(owed, ahead);
            for (int hidden = 0; owed > 0 && hidden < pacing_hidden_frames_per_retrace;
                 ++hidden, --owed) {
                t += work_ns / 2;
                frame_at(t);
            }
            if (ahead < 0)
                t += static_cast<std::int64_t>(-ahead * display_period);
        } else {
            // The loop's clock reads speed x the device's.
            t += work_ns;
            const int ahead = frame_at(t);
            const auto loop_now = static_cast<std::int64_t>(t * c.speed);
            const std::int64_t sleep = pacing_time_to_deadline(loop_now, deadline, ahead);
            t += static_cast<std::int64_t>(sleep / c.speed) + jitter();
        }
    }
    device_until(end);
    result.dropped = audio_rate.dropped;
    result.ratio_low = audio_rate.ratio_low;
    result.ratio_high = audio_rate.ratio_high;
    return result;
}

TEST_P(RateControl, TenMinutesWithStallsPlayWithoutAGapOrADrop)
{
    const device_case c = GetParam();
    const run_result r = simulate(c);
    EXPECT_EQ(r.silent_frames, 0) << "frames of silence after the first 2 s";
    EXPECT_EQ(r.dropped, 0) << "blocks dropped";
    EXPECT_EQ(audio_rate.filled, 0) << "the player's own count of silence";
    EXPECT_GE(r.ratio_low, 1.0 - audio_rate_limit);
    EXPECT_LE(r.ratio_high, 1.0 + audio_rate_limit);
    EXPECT_LE(r.largest_ratio_step, audio_rate_slew * 1.0001) << "a step in pitch";
    // The sound waiting in the queue (what it adds to the latency) stays below the deepest
    // target, with the device's buffer for the stall and for its mixes, and a frame.
    EXPECT_LE(r.deepest_queue, audio_rate_ceiling + 2 * c.device_frames + audio_frame_capacity);
    // Without stalls the target sinks to its floor within the first minutes.
    if (!c.stalls) {
        EXPECT_LE(r.deepest_queue_late, audio_rate_floor + c.device_frames + audio_frame_capacity);
    }
    std::printf("%s: ratio %.5f to %.5f, deepest queue %.1f ms, in the second half %.1f ms\n",
                c.name, r.ratio_low, r.ratio_high, r.deepest_queue * 1000.0 / 44100,
                r.deepest_queue_late * 1000.0 / 44100);
}

INSTANTIATE_TEST_SUITE_P(
    DeviceClocks, RateControl,
    testing::Values(device_case{"sleep_2048_slow", false, 2048, 0.999},
                    device_case{"sleep_2048_even", false, 2048, 1.0},
                    device_case{"sleep_2048_fast", false, 2048, 1.001},
                    device_case{"sleep_1024_slow", false, 1024, 0.999},
                    device_case{"sleep_1024_even", false, 1024, 1.0},
                    device_case{"sleep_1024_fast", false, 1024, 1.001},
                    device_case{"vsync_1024_slow", true, 1024, 0.999},
                    device_case{"vsync_1024_fast", true, 1024, 1.001},
                    device_case{"quiet_sleep_1024_slow", false, 1024, 0.999, false},
                    device_case{"quiet_vsync_1024_fast", true, 1024, 1.001, false}),
    [](const testing::TestParamInfo<device_case> &info) { return info.param.name; });

} // namespace
