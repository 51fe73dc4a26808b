// Rate control of the console's sound (see audio_rate.h).
// The loop is a proportional-integral control of the smoothed level, on the device's clock (the
// stereo frames its mixes took), so it runs the same under sleep and vsync pacing and stands still
// while no device plays. With the level's error e in seconds of sound and the ratio's excess u,
// the level moves as de/dt = u + drift; the gains put both poles at 0.1 per second, critically
// damped: a drift of 0.2% moves the level by at most 8 ms while the integral learns it.
#include "audio_rate.h"

#include "audio_engine.h"
#include "audio_mixer.h"
#include "core/sound/audio_output.h"
#include "frame_pacing.h"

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
static_assert(audio_rate_base - audio_rate_margin >= audio_rate_frame_stereo_frames,
              "a mix leaves a whole frame above the margin");
// A target holds two device buffers above the deepest need (a dip's and the mixes' sawtooth),
// for devices that take up to 2,048 stereo frames at a time.
static_assert(audio_rate_ceiling + 2 * 2048 + 2 * audio_frame_capacity <=
                  audio_queue_limit * audio_rate_frame_stereo_frames,
              "the queue takes the deepest target with its device buffers and two frames");
static_assert(pacing_catch_up_frames * audio_rate_frame_stereo_frames >= audio_rate_ceiling,
              "the frames asked at one time fill the deepest target from empty");
static_assert(audio_rate_sink_per_second <=
                  audio_rate_frame_stereo_frames / audio_rate_hold_spacing_seconds +
                      audio_rate_sink_lead * mixer_rate,
              "the frames held back and the ratio's lead keep up with the sink");

void note_totals(audio_rate_state &s, const audio_queue_report &r)
{
    // The start's silence and drops (before the queue first reached its target, while a device
    // that has just opened may not yet take anything) are not gaps in the sound.
    if (s.settled && s.mixed >= audio_rate_grace_seconds * mixer_rate) {
        s.filled += r.starved;
        s.dropped += r.dropped;
    }
    if (s.mixed >= audio_rate_grace_seconds * mixer_rate) {
        s.found_sum += r.found_sum;
        s.found_count += r.mixes;
        s.found_high = std::max(s.found_high, r.found_high);
        s.late_mixes += r.late_mixes;
    }
    s.mixed += r.mixed;
}

// The device's cadence, window by window: a device that takes two buffers one right after the
// other leaves the queue a buffer lower after the second than after the first, so its base is
// a buffer deeper. A target that stood at the old base moves with it.
void note_cadence(audio_rate_state &s, const audio_queue_report &r)
{
    s.cadence_mixes += r.mixes;
    s.cadence_quick += r.quick_mixes;
    if (s.cadence_mixes < audio_rate_cadence_window)
        return;
    const int percent = 100 * s.cadence_quick / s.cadence_mixes;
    s.cadence_mixes = s.cadence_quick = 0;
    if (percent >= audio_rate_paired_percent)
        s.paired = true;
    else if (percent < audio_rate_single_percent)
        s.paired = false;
    const double base = audio_rate_base + (s.paired ? s.mix_frames : 0);
    if (base > s.base)
        s.target = std::max(s.target, base);
    s.base = base; // a lower base: the target sinks to it as after a dip
}

// A dip is the queue coming near its empty edge: a mix left less than the margin, or had to
// fill silence. Riding it out would have taken the target as it was when the dip began, deeper
// by what the dip went below the margin; the dip is measured against that target for as long
// as it lasts, so the same low level, met again while the queue refills, raises nothing more.
// A dip that comes less than audio_rate_dip_rest_seconds after the one before raises nothing:
// the catch-up refills it. A dip in the start's grace holds its target only to the grace's
// end: a loop late from the start has its target ready, and a one-off stall of the start (the
// renderer's first picture, libraries paged in) is not heard as delay for seconds after. A
// stall that drains nothing (the whole process stopped, the device's thread too) leaves the
// queue where it was and raises nothing.
void note_dip(audio_rate_state &s, const audio_queue_report &r, int stereo_frames)
{
    if (s.dip_base > 0 && r.level_min >= s.target - stereo_frames)
        s.dip_base = 0; // the queue is back up: the next dip is measured anew
    const double low = static_cast<double>(r.level_min) - static_cast<double>(r.starved);
    if (low >= audio_rate_margin)
        return;
    // The queue is short, whatever the smoothed level still says.
    s.level = std::min(s.level, static_cast<double>(r.level_last));
    const bool rested = s.since_dip >= audio_rate_dip_rest_seconds;
    s.since_dip = 0;
    if (s.dip_base == 0) {
        if (!rested)
            return;
        s.dip_base = s.target;
    }
    const double need = std::min(s.dip_base + audio_rate_margin - low,
                                 static_cast<double>(audio_rate_ceiling));
    s.target = std::max(s.target, need);
    const double grace_left = audio_rate_grace_seconds - static_cast<double>(s.mixed) / mixer_rate;
    s.hold_left = grace_left > 0 ? grace_left : audio_rate_hold_seconds;
}

// A shortfall of more than a frame and a half is filled by frames run ahead. A surplus of more
// than a frame (the target sinking, the catch-up after the whole process stood still) is
// drained by one frame held back now and then; a surplus of more than six frames (three at
// the start, before the queue first settled: a device that took nothing for a while) by frames
// held back at once. Both are judged on fresh news from the device, once the frames
// asked for before have run: the level the latest mix left.
int fill_or_hold(audio_rate_state &s, const audio_queue_report &r, int stereo_frames)
{
    if (s.asked > 0) {
        --s.asked;
        return 0;
    }
    if (r.mixes == 0 || stereo_frames <= 0)
        return 0;
    const double missing = s.target - r.level_last;
    const double surplus = -missing;
    int video_frames = 0;
    // A queue still filling for its start is not short (its voice has not begun to take).
    if (missing > 1.5 * stereo_frames && r.mixed > 0) {
        video_frames = static_cast<int>(missing / stereo_frames + 0.5);
    } else if (!s.settled && surplus > 3.0 * stereo_frames) {
        video_frames = -static_cast<int>(surplus / stereo_frames + 0.5);
    } else if (surplus > 6.0 * stereo_frames) {
        // A frame short of the whole surplus, so the mixes' sawtooth stays off the edge.
        video_frames = 1 - static_cast<int>(surplus / stereo_frames);
    } else if (s.settled && s.since_hold >= audio_rate_hold_spacing_seconds &&
               (s.level - s.target > stereo_frames ||
                (s.level - s.target > 0.5 * stereo_frames &&
                 s.level - stereo_frames >= s.base - 0.25 * stereo_frames)) &&
               r.level_last - stereo_frames >= s.base - 0.25 * stereo_frames) {
        // A whole frame above the target, on the smoothed level: the frame held back leaves
        // the queue at the target or above it. The last frame above a raised target is let
        // go too, once it is half a frame: the queue is left at most half a frame below that
        // target and a quarter frame below the base, where the mixes' sawtooth (about half a
        // frame either way) still keeps off the margin. The ratio's lead alone would take
        // ten seconds for it. The smoothed level lags a queue that is sinking: the latest mix
        // must have left that much too.
        video_frames = -1;
        s.since_hold = 0;
    }
    if (video_frames == 0)
        return 0;
    video_frames = std::clamp(video_frames, -pacing_catch_up_frames, pacing_catch_up_frames);
    s.asked = std::max(video_frames, 0); // frames held back have passed by the next step
    s.reseed = true;
    return video_frames;
}

} // namespace

void audio_rate_start(audio_rate_state &s, int device_frames)
{
    s = audio_rate_state{};
    s.mix_frames = device_frames > 0 ? device_frames : audio_device_buffer_frames;
    s.target = s.base = audio_rate_base;
    // The first mix takes its buffer and leaves the target.
    audio_prime_queue(static_cast<int>(s.target) + s.mix_frames);
}

int audio_rate_step(audio_rate_state &s, const audio_queue_report &r, int stereo_frames)
{
    note_totals(s, r);
    const double dt = static_cast<double>(r.mixed) / mixer_rate;
    s.since_hold += dt;
    s.since_dip += dt;
    if (r.mixes > 0) {
        const double mean = static_cast<double>(r.level_sum) / r.mixes;
        // While the queue fills the filter would only lag behind it: it starts from the level
        // the queue settles at.
        if (!s.settled) {
            s.level = mean;
            s.integral = 0.0; // the fill's error is not a drift to learn
            s.settled = r.level_min >= s.target - stereo_frames;
        } else if (s.reseed && s.asked == 0) {
            s.level = r.level_last; // frames run ahead or held moved the level on purpose
            s.reseed = false;
        } else {
            s.level += (mean - s.level) * (1.0 - std::exp(-dt / smoothing_seconds));
        }
        if (r.mixed > 0)
            s.mix_frames = static_cast<int>(r.mixed / r.mixes);
        note_cadence(s, r);
        if (s.settled)
            note_dip(s, r, stereo_frames);
    }
    if (!s.settled)
        return fill_or_hold(s, r, stereo_frames); // no level to follow yet

    // A raised target holds a while after its last dip, then sinks back to the base.
    if (s.hold_left > 0)
        s.hold_left -= dt;
    else if (s.dip_base == 0 && s.target > s.base)
        s.target = std::max(s.target - audio_rate_sink_per_second * dt, s.base);

    // Sound above the target is let go mostly by frames held back: the ratio's share of that
    // stays small, and the integral, which learns the clocks' drift, leaves it alone.
    const double error = (s.level - s.target) / mixer_rate;
    const bool draining = s.level - s.target > 0.5 * stereo_frames;
    double push = -proportional_gain * error;
    if (draining)
        push = std::max(push, -audio_rate_sink_lead);
    const double wanted = 1.0 + push - integral_gain * s.integral;
    // The integral stops while the ratio is held at a limit it pushes against.
    const bool pinned = (wanted >= 1.0 + audio_rate_limit && error < 0) ||
                        (wanted <= 1.0 - audio_rate_limit && error > 0);
    if (!pinned && !draining)
        s.integral += error * dt;
    const double bounded = std::clamp(wanted, 1.0 - audio_rate_limit, 1.0 + audio_rate_limit);
    set_ratio(s, s.ratio + std::clamp(bounded - s.ratio, -audio_rate_slew, audio_rate_slew));

    return fill_or_hold(s, r, stereo_frames);
}

int audio_rate_queue_frame(int stereo_frames)
{
    audio_push_samples(2 * stereo_frames);
    const int ahead = audio_rate_step(audio_rate, audio_take_queue_report(), stereo_frames);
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

void audio_rate_set_frame_rate(audio_rate_state &s, double new_rate)
{
    const double old_rate = system_audio.frame_rate;
    system_audio_set_clock(mixer_rate, new_rate);
    audio_rate_frame_rate_changed(s, old_rate, new_rate);
    system_audio_set_rate_ratio(s.ratio);
}

double audio_rate_mean_ms(const audio_rate_state &s)
{
    return s.found_count > 0 ? 1000.0 * s.found_sum / s.found_count / mixer_rate : 0.0;
}

double audio_rate_high_ms(const audio_rate_state &s) { return 1000.0 * s.found_high / mixer_rate; }
