// The player process: start-up in a fixed order (options, configuration, boot ROM, game image,
// window, input, audio, console, backup files), one console frame per main-loop iteration
// paced to 59.92 frames per second, and the shutdown that saves the backup files once.
#pragma once

#include "audio_mixer.h"
#include "core/frame_loop.h"

#include <atomic>
#include <cstdint>

// Cleared by quit events, the quit action, SIGINT, SIGTERM and SIGHUP. The signal handler
// writes it and the loop reads it: a lock-free atomic is safe in a handler, on whichever thread
// the signal lands, and the loop sees the store.
extern std::atomic<std::int32_t> app_running;
static_assert(std::atomic<std::int32_t>::is_always_lock_free, "a signal handler stores it");
extern std::uint8_t app_use_vsync;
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

// Fills the boot ROM image from path (0xFF where the file ends), flags a "GENESIS OS" image and
// swaps it into host-order words. A missing file leaves 0xFF, unswapped.
void app_load_boot_rom(const char *path);
