// Rate control of the console's sound. The device drains the queue on its own clock and the
// main loop fills it on the loop's, and two clocks never agree (a sound card some hundred ppm
// off, a display whose true refresh is not the integer it reports). So each frame the number of
// samples the core's audio stage makes for the next frame follows the level the device's mixes
// leave in the queue: a ratio to the nominal count within 0.5% (a pitch change far below what a
// listener hears), moved by at most 20 millionths a frame. A shortfall too large for that (the
// start, a stall the pacing could not make up, a window brought back from the task bar) is
// filled by frames run ahead of the pacing, and a surplus (a device that took nothing for a
// while) drained by frames held back.
// The target level follows the machine: it is as deep as the deepest dip the device met in the
// last 45 s asks for (deep enough for a stall of a slow disk until the loop has shown it keeps
// time), rising at once and sinking slowly, down to its floor, so the sound lags the picture no
// more than the machine needs.
#pragma once

#include <cstdint>

struct audio_queue_report;

inline constexpr double audio_rate_limit = 0.005;         // the ratio stays within 1 +- this
inline constexpr double audio_rate_slew = 0.00002;        // largest change from frame to frame
inline constexpr int audio_rate_floor = 1764;             // target while nothing stalls: 40 ms
inline constexpr int audio_rate_margin = 441;             // kept above the lowest dip: 10 ms
// Until the loop shows it keeps time: room for a stall of 150 ms, a frame and the margin, and
// (as for every stall) one device buffer more, since the same stall may span one more mix.
inline constexpr int audio_rate_start_need = 6615 + 735 + audio_rate_margin;
inline constexpr int audio_rate_ceiling = 8820;           // deepest need: 200 ms, then the buffer
inline constexpr int audio_rate_need_spans = 3;           // dips are remembered in spans
inline constexpr double audio_rate_span_seconds = 15.0;   // of this length: 45 s in all
inline constexpr double audio_rate_sink_per_second = 88.2; // a target sinks 2 ms a second
inline constexpr double audio_rate_grace_seconds = 2.0;   // silence of the start is not counted
inline constexpr int audio_rate_most_ahead = 12;          // frames run ahead or held at one time

struct audio_rate_state {
    double ratio = 1.0;      // samples per frame against the nominal count, for the next frame
    double level = -1.0;     // the level the device's mixes leave, smoothed; -1 before any mix
    double integral = 0.0;   // of the level's error over the device's time (seconds squared)
    double target = audio_rate_start_need; // stereo frames, set by audio_rate_start
    // The deepest dip (with the margin) in each span, the current span first, whether it was a
    // stall's, and the device seconds left of the current span.
    double needs[audio_rate_need_spans] = {audio_rate_start_need, audio_rate_start_need,
                                           audio_rate_start_need};
    bool stalled[audio_rate_need_spans] = {true, true, true};
    double span_left = audio_rate_span_seconds;
    int mix_frames = 0;      // what the device takes at a time, as its mixes show
    bool settled = false;    // the queue has reached its target since the start or an idle spell
    int asked = 0;           // frames asked to run ahead that have not run yet
    bool reseed = false;     // the level moved on purpose: the filter starts again from it
    double ratio_low = 1.0, ratio_high = 1.0; // range of the ratios used
    // Totals for the report at exit, on the device's clock.
    std::int64_t mixed = 0;   // frames the queue voice played or filled
    std::int64_t filled = 0;  // frames of silence it filled for want of a block, after the grace
    std::int64_t dropped = 0; // blocks the queue limit dropped
};

extern audio_rate_state audio_rate;

// Starts the control anew (the ratio back at 1) for a device that takes device_frames at a
// time (0: not known, 1,024 assumed), and primes the queue with the first target: the sound
// starts once that much of it waits.
void audio_rate_start(audio_rate_state &s, int device_frames);

// One frame's step, after its samples were queued: takes the queue's report, sets s.ratio for
// the next frame and returns how many frames the loop should run ahead of its pacing at once to
// fill a shortfall, or (negative) hold back to drain a surplus; 0 nearly always. frame_samples
// is the frame's count, the size of one step. Frames ahead are asked once: the next that many
// steps (the frames run ahead, or frames the loop ran anyway) ask for nothing.
int audio_rate_step(audio_rate_state &s, const audio_queue_report &report, int frame_samples);

// The player's step after a frame: queues the frame's frames stereo frames from
// audio_frame_samples, takes the queue's report, sets the core's rate ratio for the next frame
// and returns what audio_rate_step returns.
int audio_rate_queue_frame(int frames);

// The queue was left to run dry on purpose (the console stood still): the report of that time
// is not the pacing's fault, and the next fill runs ahead without raising the target.
void audio_rate_idle(audio_rate_state &s, const audio_queue_report &report);

// The frame rate the core's sound is made for changed: the ratio moves so that a frame keeps
// its count of samples, and the control carries on from there without a step in the pitch.
void audio_rate_frame_rate_changed(audio_rate_state &s, double old_rate, double new_rate);
