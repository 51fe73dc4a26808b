// Rate control of the console's sound (see audio_rate.h).
// The loop is a proportional-integral control of the smoothed level, on the device's clock (the
// frames its mixes took), so it runs the same under sleep and vsync pacing and stands still
// while no device plays. With the level's error e in seconds of sound and the ratio's excess u,
// the level moves as de/dt = u + drift; the gains put both poles at 0.1 per second, critically
// damped: a drift of 0.2% moves the level by at most 8 ms while the integral learns it.
#include "audio_rate.h"

#include "audio_engine.h"
#include "audio_mixer.h"
#include "core/sound/audio_output.h"

#include <algorithm>
#include <cmath>

audio_rate_state audio_rate;

namespace {

// Every ratio used goes through here, so the range at exit holds them all.
void set_ratio(audio_rate_state &s, double ratio)
{
    s.ratio = ratio;
    s.ratio_low = std::min(s.ratio_low, ratio);
    s.ratio_high = std::max(s.ratio_high, ratio);
}

constexpr double proportional_gain = 0.2; // per second
constexpr double integral_gain = 0.01;    // per second squared
constexpr double smoothing_seconds = 1.0; // the level's filter: the mixes leave a sawtooth
static_assert(audio_rate_floor - audio_rate_margin > 735,
              "the floor leaves more than a frame of sound above the margin");
static_assert(audio_rate_start_need <= audio_rate_ceiling);
// A target holds up to two device buffers above the deepest need (the stall's and the mixes'
// sawtooth), for devices that take up to 2,048 frames at a time.
static_assert(audio_rate_ceiling + 2 * 2048 + 2 * audio_frame_capacity <= audio_queue_limit * 735,
              "the queue takes the deepest target with its device buffers and two frames");

void note_totals(audio_rate_state &s, const audio_queue_report &r)
{
    // The start's silence and drops (before the queue first reached its target, while a device
    // that has just opened may not yet take anything) are not gaps in the sound.
    if (s.settled && s.mixed >= audio_rate_grace_seconds * mixer_rate) {
        s.filled += r.starved;
        s.dropped += r.dropped;
    }
    s.mixed += r.mixed;
}

// A shortfall of more than a frame and a half is filled by frames run ahead, and a surplus of
// more than three frames (a device that took nothing for a while) drained by frames held back:
// the ratio alone would take seconds for each frame's worth. Both are judged on fresh news from
// the device, once the frames asked for before have run: the level the latest mix left.
int fill_or_hold(audio_rate_state &s, const audio_queue_report &r, int frame_samples)
{
    if (s.asked > 0) {
        --s.asked;
        return 0;
    }
    if (r.mixes == 0 || frame_samples <= 0)
        return 0;
    const double missing = s.target - r.level_last;
    const double surplus = -missing;
    int frames = 0;
    // A queue still filling for its start is not short (its voice has not begun to take).
    if (missing > 1.5 * frame_samples && r.mixed > 0)
        frames = static_cast<int>(missing / frame_samples + 0.5);
    else if (surplus > 3.0 * frame_samples)
        frames = -static_cast<int>(surplus / frame_samples + 0.5);
    if (frames == 0)
        return 0;
    frames = std::clamp(frames, -audio_rate_most_ahead, audio_rate_most_ahead);
    s.asked = std::max(frames, 0); // frames held back have passed by the next step
    s.reseed = true;
    return frames;
}

} // namespace

void audio_rate_start(audio_rate_state &s, int device_frames)
{
    s = audio_rate_state{};
    s.mix_frames = device_frames > 0 ? device_frames : audio_device_buffer_frames;
    s.target = audio_rate_start_need + s.mix_frames;
    audio_prime_queue(static_cast<int>(s.target));
}

int audio_rate_step(audio_rate_state &s, const audio_queue_report &r, int frame_samples)
{
    note_totals(s, r);
    const double dt = static_cast<double>(r.mixed) / mixer_rate;
    if (r.mixes > 0) {
        const double mean = static_cast<double>(r.level_sum) / r.mixes;
        // While the queue fills the filter would only lag behind it: it starts from the level
        // the queue settles at.
        if (!s.settled) {
            s.level = mean;
            s.integral = 0.0; // the fill's error is not a drift to learn
            s.settled = r.level_min >= s.target - frame_samples;
        } else if (s.reseed && s.asked == 0) {
            s.level = r.level_last; // frames run ahead or held moved the level on purpose
            s.reseed = false;
        } else {
            s.level += (mean - s.level) * (1.0 - std::exp(-dt / smoothing_seconds));
        }
        if (r.mixed > 0)
            s.mix_frames = static_cast<int>(r.mixed / r.mixes);
        // The lowest level a mix left, less any silence it had to fill, shows how far the
        // queue fell below its target: riding out such a dip takes a target that deep, with
        // the margin. A dip of more than two frames is a stall's.
        const double dip = s.target - static_cast<double>(r.level_min) +
                           static_cast<double>(r.starved);
        if (s.settled && dip + audio_rate_margin > s.needs[0]) {
            s.needs[0] = dip + audio_rate_margin;
            s.stalled[0] = dip > 2 * frame_samples;
        }
    }
    s.span_left -= dt;
    if (s.span_left <= 0) {
        for (int i = audio_rate_need_spans - 1; i > 0; --i) {
            s.needs[i] = s.needs[i - 1];
            s.stalled[i] = s.stalled[i - 1];
        }
        s.needs[0] = 0;
        s.stalled[0] = false;
        s.span_left += audio_rate_span_seconds;
    }
    if (!s.settled)
        return fill_or_hold(s, r, frame_samples); // no level to follow yet

    // The target rises at once to what the recent dips ask for, and sinks slowly, the ratio
    // leading the level down with it.
    double keep = audio_rate_floor;
    for (int i = 0; i < audio_rate_need_spans; ++i)
        keep = std::max(keep, std::min<double>(s.needs[i], audio_rate_ceiling) +
                                  (s.stalled[i] ? s.mix_frames : 0));
    double lead = 0.0;
    if (keep >= s.target) {
        s.target = keep;
    } else if (dt > 0) {
        s.target = std::max(s.target - audio_rate_sink_per_second * dt, keep);
        lead = -audio_rate_sink_per_second / mixer_rate;
    }

    const double error = (s.level - s.target) / mixer_rate;
    const double wanted = 1.0 + lead - proportional_gain * error - integral_gain * s.integral;
    // The integral stops while the ratio is held at a limit it pushes against.
    const bool pinned = (wanted >= 1.0 + audio_rate_limit && error < 0) ||
                        (wanted <= 1.0 - audio_rate_limit && error > 0);
    if (!pinned)
        s.integral += error * dt;
    const double bounded = std::clamp(wanted, 1.0 - audio_rate_limit, 1.0 + audio_rate_limit);
    set_ratio(s, s.ratio + std::clamp(bounded - s.ratio, -audio_rate_slew, audio_rate_slew));

    return fill_or_hold(s, r, frame_samples);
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
    s.settled = false;
}

void audio_rate_frame_rate_changed(audio_rate_state &s, double old_rate, double new_rate)
{
    if (!(old_rate > 0 && new_rate > 0))
        return;
    // Samples per frame are sample rate x ratio / frame rate: keep them, and let the control
    // move the ratio from there at its own pace.
    set_ratio(s, std::clamp(s.ratio * new_rate / old_rate, 1.0 - audio_rate_limit,
                            1.0 + audio_rate_limit));
}
