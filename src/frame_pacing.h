// Frame pacing of the main loop: by the display's vertical retrace when the display runs near
// the console's 59.92 frames per second, otherwise by sleeping out each frame's period.
// A display that claims the right rate but whose presentation does not wait (a virtual
// display, vsync forced off) or waits for every second retrace is caught by measuring the
// frame period over windows of frames, one after another; the loop then falls back to sleeping
// for the rest of the run. The window's mean period must lie within 2% of the display's: a
// retrace that is not the display's (SDL's simulated one runs at 62.5 Hz) would make the sound
// for the wrong rate.
#pragma once

#include <cstdint>

inline constexpr double pacing_fallback_rate = 59.92;
inline constexpr std::int64_t pacing_frame_period_ns = 16688918; // 1e9 / 59.92, truncated
inline constexpr int pacing_window_frames = 60;

struct frame_pacing_state {
    int use_vsync = 0;       // 1 while the presentation paces the loop
    double frame_rate = pacing_fallback_rate; // frames per second the core's audio is made for
    int display_rate = 0;    // Hz, as the display reported it (0 counts as 60)
    int measuring = 0;       // 1 while vsync paces and windows are measured
    int window_frames = 0;   // frame periods counted in the window
    std::int64_t window_ns[pacing_window_frames] = {};
    std::int64_t last_frame_ns = -1; // end of the previous frame, -1 before the first
};

extern frame_pacing_state frame_pacing;

// Chooses the pacing from the display's rate: vsync within 1 Hz of 59.92, else sleep.
// Opens a measuring window when vsync is chosen.
void pacing_choose(int display_rate);

// Starts a new measuring window (after a move or resize), while vsync paces.
void pacing_measure_again();

// Called at the end of every frame with the monotonic time. Returns 1 when the measurement
// just switched the loop to sleep pacing (frame_rate is then 59.92), else 0.
int pacing_frame_done(std::int64_t now_ns);

std::int64_t pacing_now_ns();

// Sleeps ns nanoseconds; a sleep cut short by a signal sleeps again for what remained.
void pacing_sleep_ns(std::int64_t ns);

// Sleeps out the rest of the current frame period, measured from deadline to deadline so that
// late wake-ups do not slow the run; a sleep cut short by a signal sleeps again. A loop on time
// runs ahead_frames frames more at once (the sound's queue wants them), or, for a negative
// count, sleeps that many periods more (the queue holds too much), and keeps to that schedule.
void pacing_sleep_rest(int ahead_frames = 0);

// Frames a late loop makes up by running them without sleeping: as many as the sound's queue
// holds (200 ms), so a stall that the queue rode out costs the game no time. Beyond that the
// loop starts anew.
inline constexpr int pacing_catch_up_frames = 12;
// The step of pacing_sleep_rest: advances deadline_ns (0 before the first frame) by one period
// and returns the time from now_ns to it, 0 when the loop is late. When the loop is on time the
// deadline moves ahead_frames periods earlier (at most the catch-up's worth), so those frames
// run at once as a late loop's would, and the schedule keeps them; a negative count moves it
// later.
std::int64_t pacing_time_to_deadline(std::int64_t now_ns, std::int64_t &deadline_ns,
                                     int ahead_frames = 0);

// While vsync paces, a frame never starts sooner than this share of the display's period after
// the previous one: until the measurement catches a presentation that does not wait, the game
// runs a few per cent fast instead of as fast as the machine goes. A presentation that waits
// for the retrace is never held.
inline constexpr int pacing_vsync_floor_percent = 95;
// The step of pacing_hold_floor: returns how long to hold the frame that ends at now_ns, and
// moves floor_start_ns (0 before the first frame) to the moment the next frame starts.
std::int64_t pacing_time_to_floor(std::int64_t now_ns, std::int64_t &floor_start_ns);
void pacing_hold_floor();

// The display's period as the pacing takes it (its reported rate, 0 counting as 60).
std::int64_t pacing_display_period_ns();
// While vsync paces, frames the sound's queue wants run ahead are run unseen, this many at the
// most beside each shown one, so the shown one still meets its retrace.
inline constexpr int pacing_hidden_frames_per_retrace = 4;

inline constexpr std::int64_t pacing_minimised_sleep_ns = 10000000;
