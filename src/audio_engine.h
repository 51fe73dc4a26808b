// Audio engine glue: the console's own sound, queued once per frame as short sample blocks, and
// the replacement music (Ogg Vorbis, streamed) and effects (WAV) of the game hacks, which play
// on one bus with an optional low-pass. Everything mixes on the SDL audio thread through the
// project's mixer (audio_mixer.h) and a feeder thread decodes the music; every call here but
// audio_ease_device_thread comes from the main thread (docs/architecture.md, "Threads").
#pragma once

#include "core/host_services.h" // audio_stop_music, which the sound reset calls

#include <cstdint>

// One frame of the console's sound: up to 1,024 stereo frames of signed 16-bit samples, left
// then right. The core's audio stage writes it, audio_push_samples queues it.
inline constexpr int audio_frame_capacity = 1024;
extern std::int16_t audio_frame_samples[2 * audio_frame_capacity];

// The console's queue: a ring of blocks of one frame each. With more than audio_queue_limit
// blocks waiting (about 370 ms) a frame's sound is dropped; the rate control keeps the queue far
// below that, so the drop is the last resort of a loop that ran ahead of the device.
inline constexpr int audio_queue_blocks = 24;
inline constexpr int audio_queue_limit = 22;
// The device's buffer asked for, in stereo frames (23 ms): what the device takes at a time.
inline constexpr int audio_device_buffer_frames = 1024;

// Opens the output device (44,100 Hz stereo, a buffer of audio_device_buffer_frames) and starts
// the bus. A device that cannot be opened is reported on standard error and the player runs
// on: the calls below stay harmless and the mixer can still be run offline with
// audio_engine_render.
int audio_start_engine();
// Starts the mixer without a device, for tests: nothing consumes the mix but
// audio_engine_render, and the music's ring is filled only by audio_engine_pump.
int audio_start_engine_offline();
int audio_stop_engine();

// Queues one frame of the console's sound from audio_frame_samples: values 16-bit values, 2 per
// stereo frame. The frame is dropped when more than audio_queue_limit blocks wait.
int audio_push_samples(int values);

// The stereo frames the device takes at a time, as it granted them; 0 without a device.
int audio_device_frames();

// The device's thread at nice -10 at the most: SDL raises it as far as the user may (-20 as
// root, -15 through the desktop's realtime service), and where Linux weighs the player's session
// on each core by the load it carries there, a thread at -20 weighs 88,761 against the main
// thread's 1,024. Whenever it waits for a processor the session's weight gathers on its core,
// and the main thread, runnable on another beside other programs, can get none for seconds, its
// frames and their sound with it. At -10 (9,548) the device's thread still comes first on its
// core. The first device callback calls it; a thread already at -10 or above is left as it is
// (a lower nice takes a privilege).
inline constexpr int audio_device_thread_nice = -10;
void audio_ease_device_thread();

// What the console's queue did since the last report: the level each device mix left behind
// (stereo frames waiting), the queue voice's frames and the silence among them, the frames
// dropped. The rate control reads one report per frame.
struct audio_queue_report {
    int mixes = 0;              // device mixes
    std::int64_t level_sum = 0; // sum of the levels they left
    int level_min = 0;          // the lowest of them (0 without a mix)
    int level_last = 0;         // the latest of them (0 without a mix)
    std::int64_t mixed = 0;     // stereo frames the queue voice mixed
    std::int64_t starved = 0;   // of those, filled with silence for want of a block
    int dropped = 0;            // blocks (a video frame's sound each) dropped by the queue limit
    // The level each mix found before it took (the delay of the newest sound then), summed,
    // and the highest of them.
    std::int64_t found_sum = 0;
    int found_high = 0;
    // Device callbacks that came more than half a period late: the device has probably played
    // silence meanwhile, whatever the queue held (audio_callback_is_late).
    int late_mixes = 0;
    // Device callbacks that came within two thirds of a period of the one before: a device that
    // takes its buffers in pairs (audio_callback_is_quick).
    int quick_mixes = 0;
};

// A sound server keeps less than a period of its own beyond each callback: on PulseAudio the
// gaps heard with a full queue each followed a callback 34-40 ms after the one before, with a
// 23 ms period, while on-time callbacks came within 30 ms. So a callback more than one and a
// half periods after the one before most likely left the device without sound.
inline constexpr bool audio_callback_is_late(std::int64_t since_last_ns, int frames, int rate)
{
    return since_last_ns * 2 * rate > std::int64_t{3} * frames * 1000000000;
}
// A sound server that keeps two buffers of its own asks for them one right after the other:
// on PulseAudio such callbacks came about 11 ms apart, then none for 35 ms, where a device that
// takes one buffer at a time calls every 23 ms give or take a few. The second of a pair takes a
// buffer from a queue that the main loop has had no time to refill.
inline constexpr bool audio_callback_is_quick(std::int64_t since_last_ns, int frames, int rate)
{
    return since_last_ns * 3 * rate < std::int64_t{2} * frames * 1000000000;
}
audio_queue_report audio_take_queue_report();
// Stereo frames waiting in the queue now: the console's sound that is made and not yet mixed.
int audio_queue_frames();
// The console's sound starts once the queue holds stereo_frames, so it starts with its reserve
// in place (0, as before the first call: with the first block).
void audio_prime_queue(int stereo_frames);

// Replaces the music by a looping stream of the file; a LOOPSTART comment (seconds) sets the
// loop point, a negative one plays the file once. 0 when the file does not load.
int audio_play_music_file(const char *path);
// True while the music voice lives: it loops forever, or until a stop or the end of a file
// that plays once.
bool audio_music_playing();
// What audio_stop_music does (host_services.h); the host service itself lives in a file of its
// own so that test fakes of the host services can stand in for it.
int audio_halt_music();
// Fades the music to silence over ms milliseconds, then stops it.
int audio_fade_out_music(int ms);
// Pauses (on != 0) or resumes every replacement voice; the console's queue keeps running.
int audio_pause_replacements(int on);
// Relative play speed of the music (1.0 normal); later music starts at the same speed.
int audio_set_music_speed(float speed);
// Attaches (on != 0) or detaches the resonant low-pass (1,000 Hz, resonance 2) on the bus.
int audio_set_music_filter(int on);
// Plays an effect from a WAV file, restarting it when it still sounds; loaded files are kept.
// 0 when the file does not load (it is tried again on the next request).
int audio_play_effect_file(const char *path);

// Mixes the next frames stereo frames into out (interleaved float) as the device would; for
// tests and headless runs while no device is open. With now_ns (the monotonic time of this
// mix) the report counts late and quick mixes as the device's callbacks are counted.
void audio_engine_render(float *out, int frames, std::int64_t now_ns = 0);
// Refills the music's decode ring on the calling thread, as the engine's feeder thread does with
// ogg_music_fill every 10 ms while a device runs; without a device (tests, benchmarks) nothing
// else refills it.
void audio_engine_pump();
