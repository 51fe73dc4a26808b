// The player's audio mixer: a queue of the console's sample blocks, one bus of replacement
// voices (effect clips and a streamed music source) with an optional resonant low-pass, and
// voice handles that go invalid when their voice ends. Output is 44,100 Hz interleaved stereo
// float. mix() is a pure function of the mixer's state: the SDL device callback calls it under
// `lock`, tests call it offline. Every other member expects `lock` held by the caller; none of
// them allocates, and mix never touches a file (music arrives through mixer_stream's ring).
// Units: in the sound modules (audio_*) a "frame" is a stereo frame, one left and one right
// sample, 1/44,100 s; a video frame, the main loop's unit (frame_pacing.h), is named so.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// The player's one sample rate: the core's output stage is opened at it, the mixer mixes at it
// and the device plays it.
inline constexpr int mixer_rate = 44100;
// Whole stereo frames of sound in ms milliseconds.
constexpr int ms_to_stereo_frames(int ms) { return mixer_rate * ms / 1000; }
static_assert(ms_to_stereo_frames(10) == 441);

// Bits 0-7 voice slot + 1, bits 8-31 the slot's generation; 0 is never a valid handle.
using mixer_handle = std::uint32_t;

// One video frame's worth of the console's sound, planar: `frames` (stereo frames) left
// samples, then as many right.
struct mixer_block {
    static constexpr int capacity = 1024;
    float store[2 * capacity];
    int frames = 0;
};

// A decoded effect, interleaved stereo at mixer_rate.
struct mixer_clip {
    std::vector<float> samples;
    std::size_t frames() const { return samples.size() / 2; }
};

// A music source decoded ahead of the mixer into a ring of stereo frames at the source's own
// rate. One producer (the decoder, ogg_music_fill on the audio engine's feeder thread) and one
// consumer (mix) meet only in the two counters, so decoding never holds the mixer's lock.
struct mixer_stream {
    static constexpr std::uint32_t ring_frames = 32768; // about 0.7 s at 44.1 kHz
    static_assert((ring_frames & (ring_frames - 1)) == 0, "ring index wraps by mask");

    float ring[2 * ring_frames];
    std::atomic<std::uint64_t> written{0}; // frames the producer has stored
    std::atomic<std::uint64_t> read{0};    // frames the consumer has taken
    std::atomic<bool> finished{false};     // producer reached the end and will store no more
    std::uint32_t rate = mixer_rate;       // source frames per second

    // Producer side: room, and storing one frame.
    std::uint32_t room() const;
    void put(float left, float right);
    // Consumer side: takes one frame; false when the ring is empty.
    bool take(float &left, float &right);
    // Empties the ring; only while no voice plays the stream.
    void clear();
};

// Resonant biquad low-pass (cookbook form), one history per channel.
struct mixer_biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};

    void set_lowpass(float cutoff_hz, float resonance, float sample_rate);
    void clear_history();
    void run(float *interleaved, int frames);
};

enum class mixer_voice_kind : std::uint8_t { none, queue, bus, clip, stream };

struct mixer_voice {
    mixer_voice_kind kind = mixer_voice_kind::none;
    bool paused = false;
    std::uint32_t generation = 0;
    const mixer_clip *clip = nullptr;
    mixer_stream *stream = nullptr;
    std::size_t position = 0;    // clip frame
    float volume = 1.0f;
    float fade_step = 0.0f;      // volume change per output frame while fade_left > 0
    std::int64_t fade_left = 0;  // output frames of fade to go
    std::int64_t stop_left = -1; // output frames until a scheduled stop, -1 none
    float speed = 1.0f;          // relative play speed (streams)
    // Stream resampling: frames a and b around the read position, and its fraction.
    float a[2] = {}, b[2] = {};
    double frac = 0.0;
    int primed = 0; // frames of a, b taken so far (0 to 2)
};

struct audio_mixer {
    static constexpr int voice_count = 32;
    static constexpr int queue_capacity = 32;

    std::mutex lock;

    mixer_voice voices[voice_count];
    // Queue of blocks played in order by the queue voice.
    const mixer_block *queue[queue_capacity] = {};
    int queue_head = 0;
    int queue_size = 0;
    int queue_position = 0; // stereo frame within the head block
    int queue_frames = 0;   // stereo frames waiting: the blocks' less what the head has played
    // The queue voice's clock: frames it has mixed, and those of them it filled with silence
    // because no block was waiting.
    std::int64_t queue_mixed = 0;
    std::int64_t queue_silent = 0;
    // A primed queue plays nothing, and its voice's clock stands, until it holds
    // queue_start_frames; it then starts with the newest blocks that hold them.
    bool queue_started = true;
    int queue_start_frames = 0;
    bool bus_filter_on = false;
    mixer_biquad bus_filter;

    audio_mixer();

    // Voices. Clips and streams play on the bus, and get no handle while no bus voice lives.
    mixer_handle play_queue();
    mixer_handle play_bus();
    mixer_handle play_clip(const mixer_clip &clip, float volume);
    mixer_handle play_stream(mixer_stream &stream, float volume);
    bool valid(mixer_handle handle) const;
    void stop(mixer_handle handle);
    void stop_clip(const mixer_clip &clip);     // every voice of the clip
    void stop_stream(const mixer_stream &stream); // every voice of the stream
    void set_pause(mixer_handle handle, bool paused);
    void set_pause_all(bool paused);
    void set_speed(mixer_handle handle, float speed);
    void fade_volume(mixer_handle handle, float to, float seconds);
    void schedule_stop(mixer_handle handle, float seconds);
    void set_bus_filter(bool on);

    // Queue of the console's blocks: blocks waiting or playing, and adding one (false when
    // full). A queued block must not change until it has played.
    int queue_count() const;
    bool queue_block(const mixer_block &block);
    // The queue's sound starts once it holds frames stereo frames (0: with the first block),
    // from the newest blocks that hold them: what piled up before is left out.
    void prime_queue(int frames);

    // Renders `frames` stereo frames into out (interleaved) and advances every voice.
    void mix(float *out, int frames);

private:
    mixer_voice *voice_of(mixer_handle handle);
    mixer_handle start(mixer_voice_kind kind);
    void end(mixer_voice &voice);
    void mix_queue(mixer_voice &voice, float *out, int frames);
    void mix_bus(float *out, int frames);
};

// Rounds the mixed signal off towards +-1 instead of clipping it hard.
float mixer_roundoff(float x);
