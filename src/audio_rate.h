// Rate control of the console's sound. The device drains the queue on its own clock and the
// main loop fills it on the loop's, and two clocks never agree (a sound card some hundred ppm
// off, a display whose true refresh is not the integer it reports). So each frame the number of
// samples the core's audio stage makes for the next frame follows the level the device's mixes
// leave in the queue: a ratio to the nominal count within 0.5% (a pitch change far below what a
// listener hears), moved by at most 20 millionths a frame. A shortfall too large for that (the
// start, a stall the pacing could not make up, a window brought back from the task bar) is
// filled by frames run ahead of the pacing, and a surplus (a device that took nothing for a
// while) drained by frames held back.
// Every sample that waits in the queue is heard that much later, so the target level is the
// least the device needs: when it comes for its buffer the queue still holds a frame and a
// margin (a buffer more for a device that takes two at a time). Only a dip that comes near the
// empty edge, after a quiet spell, raises it, by what that dip needed, and a few seconds later
// it sinks back, mostly by single frames held back, so the pitch hardly moves.
// "Frames" alone are stereo frames here; the loop's frames are video frames.
#pragma once

#include "audio_mixer.h"

#include <cstdint>

struct audio_queue_report;

// A video frame's sound at 60 frames per second, in stereo frames: 735 (at 59.92 a frame holds
// 735 or 736).
inline constexpr int audio_rate_frame_stereo_frames = mixer_rate / 60;

inline constexpr double audio_rate_limit = 0.005;         // the ratio stays within 1 +- this
inline constexpr double audio_rate_slew = 0.00002;        // largest change from frame to frame
inline constexpr int audio_rate_margin = ms_to_stereo_frames(10); // kept above the empty edge
// The level a mix leaves while nothing dips: a frame (the next block may be due just after the
// mix) and the margin. Before the mix the queue held the device's buffer more.
inline constexpr int audio_rate_base = audio_rate_frame_stereo_frames + audio_rate_margin;
inline constexpr int audio_rate_ceiling = ms_to_stereo_frames(200); // deepest target
inline constexpr double audio_rate_hold_seconds = 5.0;    // a raised target holds this long
// A dip raises the target only after this long without one: a machine that makes the loop late
// every few seconds would otherwise keep the sound that much later for good. Its later dips
// are refilled by frames run ahead, the target sinking on from the first.
inline constexpr double audio_rate_dip_rest_seconds = 10.0;
// Then it sinks four frames (67 ms) a second,
inline constexpr double audio_rate_sink_per_second = 4.0 * audio_rate_frame_stereo_frames;
inline constexpr double audio_rate_hold_spacing_seconds = 0.25; // by one frame held this often
inline constexpr double audio_rate_sink_lead = 0.0008;   // and a ratio lead below this
inline constexpr double audio_rate_grace_seconds = 2.0;   // silence of the start is not counted
// The device's cadence, judged over windows of this many of its callbacks: when at least a
// quarter of them came quick (audio_callback_is_quick) it takes its buffers in pairs, and the
// base holds a device buffer more, so the second of a pair still leaves a frame and the margin;
// under a tenth, one at a time again.
inline constexpr int audio_rate_cadence_window = 128;
inline constexpr int audio_rate_paired_percent = 25;
inline constexpr int audio_rate_single_percent = 10;

struct audio_rate_state {
    double ratio = 1.0;      // samples per frame against the nominal count, for the next frame
    double level = -1.0;     // the level the device's mixes leave, smoothed; -1 before any mix
    double integral = 0.0;   // of the level's error over the device's time (seconds squared)
    double target = audio_rate_base; // stereo frames a mix should leave
    double base = audio_rate_base;   // the least target: audio_rate_base, a buffer more if paired
    double dip_base = 0.0;   // the target when the current dip began, 0 while none runs
    double hold_left = 0.0;  // device seconds before a raised target starts to sink
    double since_hold = 0.0; // device seconds since a frame was last held back for the sink
    double since_dip = audio_rate_dip_rest_seconds; // device seconds since the last dip
    int mix_frames = 0;      // stereo frames the device takes at a time, as its mixes show
    bool settled = false;    // the queue has reached its target since the start or an idle spell
    int asked = 0;           // frames asked to run ahead that have not run yet
    bool reseed = false;     // the level moved on purpose: the filter starts again from it
    double ratio_low = 1.0, ratio_high = 1.0; // range of the ratios used
    // Totals for the report at exit, on the device's clock.
    std::int64_t mixed = 0;   // stereo frames the queue voice played or filled
    std::int64_t filled = 0;  // of those, silence for want of a block, after the grace
    std::int64_t dropped = 0; // blocks the queue limit dropped
    // After the grace: the levels the device's mixes found, their count and the highest, and
    // the callbacks that came more than a device period late.
    std::int64_t found_sum = 0;
    std::int64_t found_count = 0;
    int found_high = 0;
    std::int64_t late_mixes = 0;
    // The cadence: callbacks counted in the current window and the quick ones among them, and
    // whether the device takes its buffers in pairs.
    int cadence_mixes = 0;
    int cadence_quick = 0;
    bool paired = false;
};

extern audio_rate_state audio_rate;

// Starts the control anew (the ratio back at 1) for a device that takes device_frames stereo
// frames at a time (0: not known, 1,024 assumed), and primes the queue: the sound starts once
// it holds the device's buffer and the target.
void audio_rate_start(audio_rate_state &s, int device_frames);

// One video frame's step, after its samples were queued: takes the queue's report, sets s.ratio
// for the next frame and returns how many video frames the loop should run ahead of its pacing to
// fill a shortfall, or (negative) hold back to drain a surplus; 0 nearly always. stereo_frames
// is the frame's sound, the size of one step. Frames ahead are asked once: the next that many
// steps (the frames run ahead, or frames the loop ran anyway) ask for nothing.
int audio_rate_step(audio_rate_state &s, const audio_queue_report &report, int stereo_frames);

// The player's step after a frame: queues the frame's stereo_frames from audio_frame_samples,
// takes the queue's report, sets the core's rate ratio for the next frame and returns what
// audio_rate_step returns.
int audio_rate_queue_frame(int stereo_frames);

// The queue was left to run dry on purpose (the console stood still): the report of that time
// is not the pacing's fault, and the next fill runs ahead without raising the target.
void audio_rate_idle(audio_rate_state &s, const audio_queue_report &report);

// The frame rate the core's sound is made for changed: the ratio moves so that a frame keeps
// its count of samples, and the control carries on from there without a step in the pitch.
void audio_rate_frame_rate_changed(audio_rate_state &s, double old_rate, double new_rate);
// Makes the core's sound for another frame rate (the pacing left vsync), in one step: the
// core's audio stage takes the new rate and, through audio_rate_frame_rate_changed, the ratio
// that keeps a frame's count of samples.
void audio_rate_set_frame_rate(audio_rate_state &s, double new_rate);

// The queue's mean and highest level in ms as the device's mixes found it, after the grace.
double audio_rate_mean_ms(const audio_rate_state &s);
double audio_rate_high_ms(const audio_rate_state &s);
