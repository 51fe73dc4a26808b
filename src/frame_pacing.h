// Frame pacing of the main loop: by the display's vertical retrace when the display runs near
// the console's 59.92 frames per second, otherwise by sleeping out each frame's period.
// A display that claims the right rate but whose presentation does not wait (a virtual
// display, vsync forced off) or waits for every second retrace is caught by measuring the
// frame period over windows of frames, one after another; the loop then falls back to sleeping
// for the rest of the run. The window's mean period must lie within 2% of the display's: a
// retrace that is not the display's (SDL's simulated one runs at 62.5 Hz) would make the sound
// for the wrong rate.
// Units: here a "frame" is a video frame, one iteration of the main loop (about 16.7 ms); the
// sound's stereo frames (audio_mixer.h) are named so.
#pragma once

#include <cstdint>

inline constexpr double pacing_fallback_rate = 59.92;
inline constexpr std::int64_t pacing_frame_period_ns = 16688918; // 1e9 / 59.92, truncated
inline constexpr int pacing_window_frames = 60;

// 1 while the presentation paces the loop: decided at start-up from the display's rate, and
// cleared by the pacing's step when the measurement finds that the presentation does not wait.
// The pacing owns it; the loop, the video output and the frame's time split read it.
extern std::uint8_t app_use_vsync;

struct frame_pacing_state {
    double frame_rate = pacing_fallback_rate; // frames per second the core's audio is made for
    int display_rate = 0;    // Hz, as the display reported it (0 counts as 60)
    int measuring = 0;       // 1 while vsync paces and windows are measured
    int window_frames = 0;   // frame periods counted in the window
    int window_unshown = 0;  // frames of the schedule run unshown between its shown ones
    int window_held = 0;     // shown frames the floor held (pacing_floor_held_percent)
    std::int64_t window_ns[pacing_window_frames] = {};
    std::int64_t last_frame_ns = -1; // end of the previous shown frame, -1 before the first
    int frames_since_shown = 0; // frames of the schedule run unshown since that one
    // The loop's schedule: when the next frame is due (0 before the first; under vsync the
    // retrace it is due at), when a shown frame may start under vsync, the frames the sound's
    // queue wants run ahead that have not run, and the frames run in a row without being shown.
    std::int64_t deadline_ns = 0;
    std::int64_t floor_start_ns = 0;
    int owed = 0;
    int unshown_in_row = 0;
    bool running_extra = false; // the frame under way is one owed to the sound
    int show = 1;               // the frame under way is presented
};

extern frame_pacing_state frame_pacing;

// Chooses the pacing from the display's rate: vsync within 1 Hz of 59.92, else sleep, and sets
// app_use_vsync. Opens a measuring window when vsync is chosen.
void pacing_choose(int display_rate);

// Starts a new measuring window (after a move or resize), while vsync paces.
void pacing_measure_again();

// The measurement, at the end of every shown frame with the monotonic time; frames is the
// count of the schedule's frames since the shown one before, this one included (frames the
// sound's queue wanted run ahead left out): under vsync they share the retraces between the
// two presents. Returns 1 when it just found that the presentation does not pace the frames
// and changed to sleep pacing (app_use_vsync 0, frame_rate 59.92, the schedule to start anew
// from the next step), else 0.
int pacing_frame_done(std::int64_t now_ns, int frames = 1);

std::int64_t pacing_now_ns();

// Sleeps ns nanoseconds; a sleep cut short by a signal sleeps again for what remained.
void pacing_sleep_ns(std::int64_t ns);

// Frames a late loop makes up by running them without sleeping, and the most the sound's rate
// control asks to run ahead or hold back at one time: 200 ms, the deepest target the queue is
// kept at (it holds about 370 ms before it drops a frame), so a stall that the queue rode out
// costs the game no time. Beyond that the loop starts anew.
inline constexpr int pacing_catch_up_frames = 12;
// The sleep pacing's schedule: advances deadline_ns (0 before the first frame) by one period
// and returns the time from now_ns to it, 0 when the loop is late. When the loop is on time the
// deadline moves ahead_frames periods earlier (at most the catch-up's worth), so those frames
// run at once as a late loop's would, and the schedule keeps them; a negative count moves it
// later.
std::int64_t pacing_time_to_deadline(std::int64_t now_ns, std::int64_t &deadline_ns,
                                     int ahead_frames = 0);

// While vsync paces, a frame never starts sooner than this share of the display's period after
// the previous one: until the measurement catches a presentation that does not wait, the game
// runs at most 1% fast (its sound is made for the display's rate) instead of as fast as the
// machine goes. A presentation that waits for the retrace of a display at most that much faster
// than it reports is never held, so a window in which the floor held more than half of the
// shown frames by more than pacing_floor_held_percent of a period finds a presentation that
// does not pace the loop (the window's mean period alone cannot: it is the floor's).
inline constexpr int pacing_vsync_floor_percent = 99;
inline constexpr int pacing_floor_held_percent = 2;
// Returns how long to hold a shown frame that would start at now_ns, and moves floor_start_ns
// (0 before the first frame) to the moment it starts.
std::int64_t pacing_time_to_floor(std::int64_t now_ns, std::int64_t &floor_start_ns);

// The display's period as the pacing takes it (its reported rate, 0 counting as 60).
std::int64_t pacing_display_period_ns();

// A loop that is late gives way in the picture, not in the sound: a frame that finds the loop
// more than a frame behind its schedule (or one the sound's queue wants run ahead) runs and
// renders into the frame store but is not presented, this many in a row at the most, so the
// picture still changes at least 12 times a second. The frame that follows them is shown.
// Under vsync the schedule is the retraces: a shown frame whose present came back at or before
// the retrace it was due at sets the schedule to that moment, so it never runs ahead of the
// display, and one that came back later than half a period after it finds the loop behind:
// frames whose retraces have passed run unshown.
inline constexpr int pacing_most_unshown_in_row = 4;

// What the loop does after a frame: wait that long, then run the next frame, shown or not
// (frame_pacing.show holds the same). left_vsync is 1 when this step found that the
// presentation does not pace the frames and changed to sleep pacing: the sound is then to be
// made for the fallback rate.
struct pacing_plan {
    std::int64_t wait_ns = 0;
    int show = 1;
    int left_vsync = 0;
};
// The pacing's step after a frame that ended at now_ns (shown when frame_pacing.show was set),
// with the frames the sound's queue wants run ahead (negative: held back) as audio_rate_step
// gave them. A shown frame is measured first while vsync paces. Under sleep pacing the frame
// waits for its deadline (see pacing_time_to_deadline); under vsync the presentation waits for
// the retrace, frames wanted ahead run unshown beside the shown ones, and a shown frame is held
// to the floor. A change to sleep pacing starts the schedule anew from now_ns.
pacing_plan pacing_step(std::int64_t now_ns, int ahead_frames);

inline constexpr std::int64_t pacing_minimised_sleep_ns = 10000000;
