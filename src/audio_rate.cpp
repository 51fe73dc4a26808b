// Rate control of the console's sound (see audio_rate.h).
// The loop is a proportional-integral control of the smoothed level, on the device's clock (the
// frames its mixes took), so it runs the same under sleep and vsync pacing and stands still
// while no device plays. With the level's error e in seconds of sound and the ratio's excess u,
// the level moves as de/dt = u + drift; the gains put both poles at 0.1 per second, critically
// damped: a drift of 0.2% moves the level by at most 8 ms while the integral learns it.
#include "audio_rate.h"

#include "audio_engine.h"
#include "core/audio_output.h"

#include <algorithm>
#include <cmath>

audio_rate_state audio_rate;

namespace {

constexpr double proportional_gain = 0.2; // per second
constexpr double integral_gain = 0.01;    // per second squared
constexpr double smoothing_seconds = 1.0; // the level's filter: the mixes leave a sawtooth
static_assert(audio_rate_floor - audio_rate_margin > 735,
              "the floor leaves more than a frame of sound above the margin");
static_assert(audio_rate_start_target <= audio_rate_ceiling);
static_assert(audio_rate_ceiling + audio_device_buffer_frames + 2 * audio_frame_capacity <=
                  audio_queue_limit * 735,
              "the queue takes the deepest target, a device buffer and two frames");

void note_totals(audio_rate_state &s, const audio_queue_report &r)
{
    // Before the queue first reached its target the silence is the start's, not a gap.
    if (s.settled && s.mixed >= audio_rate_grace_seconds * audio_rate_sample_rate)
        s.filled += r.starved;
    s.mixed += r.mixed;
    s.dropped += r.dropped;
}

} // namespace

void audio_rate_start(audio_rate_state &s) { s = audio_rate_state{}; }

int audio_rate_step(audio_rate_state &s, const audio_queue_report &r, int frame_samples)
{
    note_totals(s, r);
    const double dt = static_cast<double>(r.mixed) / audio_rate_sample_rate;
    if (r.mixes > 0) {
        const double mean = static_cast<double>(r.level_sum) / r.mixes;
        // While the queue fills the filter would only lag behind it: it starts from the level
        // the queue settles at.
        if (!s.settled) {
            s.level = mean;
            s.integral = 0.0; // the fill's error is not a drift to learn
            s.settled = r.level_min >= s.target - frame_samples;
        } else {
            s.level += (mean - s.level) * (1.0 - std::exp(-dt / smoothing_seconds));
        }
        // The lowest level a mix left, less any silence it had to fill, shows how far a stall
        // drew the queue below its target. A dip the floor could not ride out keeps the target
        // deep enough for it, with the margin, for the hold time.
        const double need = s.target - static_cast<double>(r.level_min) +
                            static_cast<double>(r.starved) + audio_rate_margin;
        if (s.settled && need > audio_rate_floor) {
            s.target = std::min<double>(std::max(s.target, need), audio_rate_ceiling);
            s.hold = audio_rate_hold_seconds;
        }
    }
    if (s.level < 0)
        return 0; // nothing has mixed yet: no level to follow

    // A target that has held long enough sinks, and the ratio leads it down.
    double lead = 0.0;
    s.hold -= dt;
    if (s.hold <= 0 && s.target > audio_rate_floor && dt > 0) {
        s.target = std::max<double>(s.target - audio_rate_sink_per_second * dt, audio_rate_floor);
        lead = -audio_rate_sink_per_second / audio_rate_sample_rate;
    }

    const double error = (s.level - s.target) / audio_rate_sample_rate;
    const double wanted = 1.0 + lead - proportional_gain * error - integral_gain * s.integral;
    // The integral stops while the ratio is held at a limit it pushes against.
    const bool pinned = (wanted >= 1.0 + audio_rate_limit && error < 0) ||
                        (wanted <= 1.0 - audio_rate_limit && error > 0);
    if (!pinned)
        s.integral += error * dt;
    const double bounded = std::clamp(wanted, 1.0 - audio_rate_limit, 1.0 + audio_rate_limit);
    s.ratio += std::clamp(bounded - s.ratio, -audio_rate_slew, audio_rate_slew);
    s.ratio_low = std::min(s.ratio_low, s.ratio);
    s.ratio_high = std::max(s.ratio_high, s.ratio);

    // A shortfall of more than a frame and a half is filled by frames run ahead; the ratio
    // alone would take seconds for each frame's worth. It is judged on fresh news from the
    // device, once the frames asked for before have run. The next mix leaves what the latest
    // one left, or what waits now less a mix if more than a mix came in since.
    if (s.asked > 0) {
        --s.asked;
        return 0;
    }
    if (r.mixes == 0 || frame_samples <= 0)
        return 0;
    const double coming = std::max<double>(r.level_last, r.level - r.mixed / r.mixes);
    const double missing = s.target - coming;
    if (missing <= 1.5 * frame_samples)
        return 0;
    s.asked = std::min(static_cast<int>(missing / frame_samples + 0.5), audio_rate_most_ahead);
    return s.asked;
}

int audio_rate_queue_frame(int frames)
{
    audio_push_samples(2 * frames);
    const int ahead = audio_rate_step(audio_rate, audio_take_queue_report(), frames);
    system_audio_set_rate_ratio(audio_rate.ratio);
    return ahead;
}

void audio_rate_idle(audio_rate_state &s, const audio_queue_report &r)
{
    s.mixed += r.mixed; // its silence is the console standing still, not a want of blocks
    s.dropped += r.dropped;
    s.settled = false;
}

void audio_rate_frame_rate_changed(audio_rate_state &s, double old_rate, double new_rate)
{
    if (!(old_rate > 0 && new_rate > 0))
        return;
    // Samples per frame are sample rate x ratio / frame rate: keep them, and let the control
    // move the ratio from there at its own pace.
    s.ratio = std::clamp(s.ratio * new_rate / old_rate, 1.0 - audio_rate_limit,
                         1.0 + audio_rate_limit);
    s.ratio_low = std::min(s.ratio_low, s.ratio);
    s.ratio_high = std::max(s.ratio_high, s.ratio);
}
