// The player process: start-up in a fixed order (options, configuration, boot ROM, game image,
// window, input, audio, console, backup files), one console frame per main-loop iteration
// paced to 59.92 frames per second, and the shutdown that saves the backup files once.
#pragma once

#include "audio_mixer.h"
#include "core/frame_loop.h"

#include <atomic>
#include <cstdint>
#include <string>

// Cleared by quit events, the quit action, SIGINT, SIGTERM and SIGHUP. The signal handler
// writes it and the loop reads it: a lock-free atomic is safe in a handler, on whichever thread
// the signal lands, and the loop sees the store.
extern std::atomic<std::int32_t> app_running;
static_assert(std::atomic<std::int32_t>::is_always_lock_free, "a signal handler stores it");
// app_use_vsync, 1 while the presentation paces the loop, is the pacing's (frame_pacing.h).
extern std::int32_t app_overclock_delay;
extern std::int32_t app_frames_since_save;
extern std::int64_t app_frames_run; // frames the console ran, reported at exit

// Wall time of the frames run (monotonic clock), split at the core: the console frame with its
// audio stage, and the frontend's work beside them (input, game hacks, picture, sound queue,
// backup files).
// While vsync paces, the present's wait for the retrace is idle time and counts in neither.
struct app_frame_time_record {
    std::int64_t core_ns = 0;
    std::int64_t outside_ns = 0;
};
extern app_frame_time_record app_frame_time;

inline constexpr int app_sample_rate = mixer_rate; // the core's sound is made for the mixer
inline constexpr int app_overclock_frames = frame_loop_overclock_frames;
inline constexpr int app_save_interval = 1800;

int app_main(int argc, char **argv);
// One iteration of the main loop: events, then one console frame (none while minimised),
// shown in the window or, for a late loop, rendered into the store only. Returns the frames
// the sound's queue wants run ahead of the pacing.
int app_run_frame(bool shown = true);

// The main loop's step after a frame that ended at now_ns, with the frames the sound's queue
// wants run ahead (app_run_frame's result): the pacing's step and, when it left vsync, the
// sound and the renderer made for the fallback rate. Returns how long to wait before the next
// frame; frame_pacing.show says whether that one is presented. The tests' simulations run it
// as the loop does.
std::int64_t app_pace_frame(std::int64_t now_ns, int ahead_frames);
// The change from vsync to sleep pacing, after the pacing's step made it: said on standard
// error, the core's sound made for frame_pacing.frame_rate without a step in its pitch, the
// renderer's vsync off.
void app_follow_sleep_pacing();

// The window's title for the loaded game: the header's international name on the 68000
// family, or the file's name (the path's last component) for an 8-bit game, whose header has
// no name, and for a name left blank.
std::string app_window_title(const char *rom_path);

