// Audio engine glue over the project's mixer and one SDL audio device. The device callback
// mixes under the mixer's lock; the main thread changes voices and fills sample blocks under
// the same lock. A feeder thread keeps the music's decode ring full, so the audio thread
// never decodes or reads a file.
#include "audio_engine.h"

#include "audio_files.h"
#include "audio_mixer.h"
#include "audio_rate.h"
#include "quit_signals.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stop_token>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

std::int16_t audio_frame_samples[2 * audio_frame_capacity];

namespace {

constexpr int block_count = audio_queue_blocks;
constexpr int queue_limit = audio_queue_limit;
static_assert(queue_limit + 1 < block_count, "a block is never refilled while it is queued");
static_assert(block_count <= audio_mixer::queue_capacity, "the queue holds every block");
static_assert(mixer_block::capacity >= audio_frame_capacity, "a block holds a whole frame");

// Under the mixer's lock: the device's mix reads them while the main thread changes them.
// The mixer is the engine: its voices, queue and lock are the engine's (audio_engine.lock).
audio_mixer audio_engine;
mixer_block audio_blocks[block_count]; // a queued block is read by the mix until it has played
// The device side adds, audio_take_queue_report empties.
audio_queue_report audio_pending_report;

// Main thread only: every call of this file's interface comes from there.
int audio_block_index = 0;
mixer_handle audio_queue_voice = 0;
mixer_handle audio_music_voice = 0;
mixer_handle audio_bus_voice = 0;
float audio_music_speed = 1.0f;
// The music's decoder is shared with the feeder under its own decode_lock, and its ring with
// the mix through the ring's two counters (mixer_stream), never through the mixer's lock.
audio_ogg_music audio_music_stream;
std::map<std::string, std::unique_ptr<mixer_clip>> audio_effect_cache;
// Files that failed to load and were reported: a game that keeps asking for a missing file
// every frame gets one message for it, not sixty a second. A name that loads is taken out, so
// it is reported again should it fail later.
std::set<std::string> audio_reported_failures;
SDL_AudioDeviceID audio_device = 0;
int audio_device_granted_frames = 0;
// A joining thread: when the process exits from inside a library (Xlib ends the program when
// the display connection drops), the static destructor stops the feeder instead of a
// still-joinable thread terminating the process. Defined after the music it fills, so it is
// destroyed, and joined, before it.
std::jthread audio_feeder;

// Callback only; the main thread writes it only while the device is paused (before it starts).
// When the device's thread last came for sound, on the monotonic clock (0 before it came).
std::int64_t audio_last_callback_ns = 0;

void audio_report_failure(const char *kind, const char *path)
{
    // A pipe or a folder in the file's place was refused, and said so, when it was opened.
    struct stat info;
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode))
        return;
    if (audio_reported_failures.insert(path).second)
        std::printf("Unable to load %s file: %s\n", kind, path);
}

// Mixes as the device does and notes the levels the mix found and left: the device callback
// and the offline render both come through here, under the mixer's lock.
void audio_mix_and_note(float *out, int frames)
{
    const std::int64_t mixed = audio_engine.queue_mixed;
    const std::int64_t silent = audio_engine.queue_silent;
    audio_queue_report &r = audio_pending_report;
    r.found_sum += audio_engine.queue_frames;
    r.found_high = std::max(r.found_high, audio_engine.queue_frames);
    audio_engine.mix(out, frames);
    const int level = audio_engine.queue_frames;
    r.level_min = r.mixes == 0 ? level : std::min(r.level_min, level);
    r.level_last = level;
    ++r.mixes;
    r.level_sum += level;
    r.mixed += audio_engine.queue_mixed - mixed;
    r.starved += audio_engine.queue_silent - silent;
}

// When the device came for sound against the time before: a late callback and a quick one.
void audio_note_callback_time(std::int64_t now_ns, int frames)
{
    if (audio_last_callback_ns != 0) {
        const std::int64_t since = now_ns - audio_last_callback_ns;
        audio_pending_report.late_mixes += audio_callback_is_late(since, frames, mixer_rate);
        audio_pending_report.quick_mixes += audio_callback_is_quick(since, frames, mixer_rate);
    }
    audio_last_callback_ns = now_ns;
}

void audio_device_callback(void *, Uint8 *stream, int length)
{
    thread_local bool eased = false;
    if (!eased) {
        eased = true;
        audio_ease_device_thread();
    }
    const int frames = length / static_cast<int>(2 * sizeof(float));
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    std::lock_guard<std::mutex> hold(audio_engine.lock);
    audio_note_callback_time(now, frames);
    audio_mix_and_note(reinterpret_cast<float *>(stream), frames);
}

void audio_feed_loop(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        ogg_music_fill(audio_music_stream);
        SDL_Delay(10);
    }
}

int audio_start_bus()
{
    std::lock_guard<std::mutex> hold(audio_engine.lock);
    if (!audio_engine.valid(audio_bus_voice)) // one bus, however often the engine starts
        audio_bus_voice = audio_engine.play_bus();
    return 1;
}

// Without a device the mixer still runs and nobody hears it; the user must hear why, in more
// than the audio library's own lines.
void report_no_sound()
{
    std::fprintf(stderr, "no audio output could be opened (%s); the player runs without sound\n",
                 SDL_GetError());
}

// Opens the device, paused; 0 when it does not open.
int audio_open_sdl_device()
{
    SDL_AudioSpec want{};
    want.freq = mixer_rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = audio_device_buffer_frames;
    want.callback = audio_device_callback;
    SDL_AudioSpec have{};
    audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    audio_device_granted_frames = audio_device != 0 ? have.samples : 0;
    return audio_device != 0;
}

// Opens the device and starts the feeder; 0 when there is no device (the player then runs
// without sound).
int audio_open_device()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        report_no_sound();
        return 0;
    }
    if (!audio_open_sdl_device()) {
        report_no_sound();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    audio_feeder = std::jthread(audio_feed_loop);
    return 1;
}

} // namespace

int audio_start_engine()
{
    audio_start_bus();
    // Every thread started here (the device's, the sound server's, the feeder) takes the
    // caller's mask when it is created: a quit signal is the main loop's to take, and a thread
    // that blocks the signals only once it runs would take one sent in between.
    sigset_t previous;
    quit_signals_block(previous);
    const int opened = audio_open_device();
    quit_signals_restore(previous);
    if (opened) {
        audio_last_callback_ns = 0;
        SDL_PauseAudioDevice(audio_device, 0);
    }
    return 1;
}

int audio_start_engine_offline()
{
    audio_last_callback_ns = 0;
    return audio_start_bus();
}

int audio_stop_engine()
{
    if (audio_feeder.joinable()) {
        audio_feeder.request_stop();
        audio_feeder.join();
    }
    if (audio_device != 0) {
        SDL_CloseAudioDevice(audio_device);
        audio_device = 0;
        audio_device_granted_frames = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return 1;
}

int audio_push_samples(int values)
{
    mixer_block &block = audio_blocks[audio_block_index];
    // values comes from the core's audio stage: never more than the hand-off array holds.
    const int frames = std::clamp(values, 0, 2 * audio_frame_capacity) / 2;
    // The block at the index is not queued (the ring is longer than the queue's limit), so it
    // is filled outside the lock: the device's mix never waits for the conversion.
    constexpr float scale = 1.0f / 32768.0f;
    block.frames = frames;
    for (int i = 0; i < frames; ++i) {
        block.store[i] = audio_frame_samples[2 * i] * scale;
        block.store[frames + i] = audio_frame_samples[2 * i + 1] * scale;
    }
    std::lock_guard<std::mutex> hold(audio_engine.lock);
    if (audio_engine.queue_count() > queue_limit) {
        ++audio_pending_report.dropped;
        return 1;
    }
    audio_engine.queue_block(block);
    audio_block_index = (audio_block_index + 1) % block_count;
    if (!audio_engine.valid(audio_queue_voice))
        audio_queue_voice = audio_engine.play_queue();
    return 1;
}

int audio_device_frames() { return audio_device_granted_frames; }

void audio_ease_device_thread()
{
    // On Linux the nice value is the calling thread's own.
    const id_t self = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && nice < audio_device_thread_nice)
        setpriority(PRIO_PROCESS, self, audio_device_thread_nice);
}

audio_queue_report audio_take_queue_report()
{
    std::lock_guard<std::mutex> hold(audio_engine.lock);
    audio_queue_report r = audio_pending_report;
    audio_pending_report = {};
    return r;
}

int audio_queue_frames()
{
    std::lock_guard<std::mutex> hold(audio_engine.lock);
    return audio_engine.queue_frames;
}

void audio_prime_queue(int stereo_frames)
{
    std::lock_guard<std::mutex> hold(audio_engine.lock);
    audio_engine.prime_queue(stereo_frames);
}

int audio_play_music_file(const char *path)
{
    {
        std::lock_guard<std::mutex> hold(audio_engine.lock);
        audio_engine.stop_stream(audio_music_stream.ring);
    }
    if (!ogg_music_open(audio_music_stream, path)) {
        audio_report_failure("Ogg", path ? path : "");
        return 0;
    }
    audio_reported_failures.erase(path);
    std::lock_guard<std::mutex> hold(audio_engine.lock);
    audio_music_voice = audio_engine.play_stream(audio_music_stream.ring, 1.0f);
    audio_engine.set_speed(audio_music_voice, audio_music_speed);
    return 1;
}

bool audio_music_playing()
{
    std::lock_guard<std::mutex> hold(audio_engine.lock);
    return audio_engine.valid(audio_music_voice);
}

int audio_halt_music()
{
    std::lock_guard<std::mutex> hold(audio_engine.lock);
    audio_engine.stop_stream(audio_music_stream.ring);
    return 1;
}

int audio_fade_out_music(int ms)
{
    const float seconds = static_cast<float>(std::max(ms, 0)) / 1000.0f;
    std::lock_guard<std::mutex> hold(audio_engine.lock);
    audio_engine.fade_volume(audio_music_voice, 0.0f, seconds);
    audio_engine.schedule_stop(audio_music_voice, seconds);
    return 1;
}

int audio_pause_replacements(int on)
{
    std::lock_guard<std::mutex> hold(audio_engine.lock);
    audio_engine.set_pause_all(on != 0);
    audio_engine.set_pause(audio_queue_voice, false);
    return 1;
}

int audio_set_music_speed(float speed)
{
    // The speed is a rate factor: keep it finite and within what the resampler handles.
    speed = std::isfinite(speed) ? std::clamp(speed, 0.125f, 8.0f) : 1.0f;
    if (speed == audio_music_speed)
        return 1;
    audio_music_speed = speed;
    std::lock_guard<std::mutex> hold(audio_engine.lock);
    audio_engine.set_speed(audio_music_voice, speed);
    return 1;
}

int audio_set_music_filter(int on)
{
    std::lock_guard<std::mutex> hold(audio_engine.lock);
    audio_engine.set_bus_filter(on != 0);
    return 1;
}

int audio_play_effect_file(const char *path)
{
    if (!path)
        return 0;
    auto found = audio_effect_cache.find(path);
    if (found == audio_effect_cache.end()) {
        auto clip = std::make_unique<mixer_clip>();
        if (!wav_load_clip(path, *clip)) {
            audio_report_failure("Wav", path);
            return 0;
        }
        audio_reported_failures.erase(path);
        found = audio_effect_cache.emplace(path, std::move(clip)).first;
    }
    std::lock_guard<std::mutex> hold(audio_engine.lock);
    audio_engine.stop_clip(*found->second);
    audio_engine.play_clip(*found->second, 1.0f);
    return 1;
}

void audio_engine_render(float *out, int frames, std::int64_t now_ns)
{
    if (!out || frames <= 0)
        return;
    std::lock_guard<std::mutex> hold(audio_engine.lock);
    if (now_ns > 0)
        audio_note_callback_time(now_ns, frames);
    audio_mix_and_note(out, frames);
}

void audio_engine_pump() { ogg_music_fill(audio_music_stream); }
