// The player's audio mixer: voices, the console's block queue, the replacement bus and its
// low-pass. Mixing runs in chunks of stack buffers, so the audio thread never allocates.
#include "audio_mixer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace {

// mix_bus sizes its stack accumulator by this, so mix must never hand it more frames at a time.
constexpr int chunk_frames = 256;
// voice_of's 0xFF mask and start's 24-bit generation mask are written out for 8 slot bits, so a
// change here has to be carried to both.
constexpr int slot_bits = 8;
static_assert(audio_mixer::voice_count < (1 << slot_bits), "slot + 1 fits the handle's low bits");

std::int64_t seconds_to_frames(float seconds)
{
    if (!(seconds > 0.0f)) // also NaN
        return 0;
    // The cap of one day keeps an infinite or huge time convertible: 86,400 s is 3,810,240,000
    // frames, which needs the 64-bit type. The added half rounds to the nearest frame.
    return static_cast<std::int64_t>(std::min(seconds, 86400.0f) * mixer_rate + 0.5f);
}

} // namespace

// --- stream ring ---

std::uint32_t mixer_stream::room() const
{
    // The acquire pairs with take's release: a slot counts as free only once the consumer has
    // copied its samples out. With 40,000 written and 10,000 read, 30,000 are in use and 2,768 are
    // free.
    const std::uint64_t used = written.load(std::memory_order_relaxed) -
                               read.load(std::memory_order_acquire);
    return ring_frames - static_cast<std::uint32_t>(used);
}

// Does not check for space: the producer must have seen room() above 0, or the oldest unheard
// frame is overwritten.
void mixer_stream::put(float left, float right)
{
    const std::uint64_t w = written.load(std::memory_order_relaxed);
    // The counters run on without wrapping and only the index is masked (frame 32,770 lands in
    // slot 2), so a full ring and an empty one stay distinct.
    const std::uint32_t i = static_cast<std::uint32_t>(w) & (ring_frames - 1);
    ring[2 * i] = left;
    ring[2 * i + 1] = right;
    // Stored after both samples, with release, so a consumer that sees the new count also sees the
    // frame.
    written.store(w + 1, std::memory_order_release);
}

bool mixer_stream::take(float &left, float &right)
{
    const std::uint64_t r = read.load(std::memory_order_relaxed);
    if (r == written.load(std::memory_order_acquire))
        return false;
    const std::uint32_t i = static_cast<std::uint32_t>(r) & (ring_frames - 1);
    left = ring[2 * i];
    right = ring[2 * i + 1];
    read.store(r + 1, std::memory_order_release);
    return true;
}

void mixer_stream::clear()
{
    // Between these stores the counters disagree, and take would read the mismatch as waiting
    // frames; hence no voice may be playing the stream.
    written.store(0);
    read.store(0);
    finished.store(false);
}

// --- low-pass ---

void mixer_biquad::set_lowpass(float cutoff_hz, float resonance, float sample_rate)
{
    const double w0 = 2.0 * M_PI * cutoff_hz / sample_rate;
    const double alpha = std::sin(w0) / (2.0 * resonance);
    const double cosw = std::cos(w0);
    const double a0 = 1.0 + alpha;
    // Dividing by a0 here spares run a division per sample. The coefficients give a gain of 1 at 0
    // Hz, so low sounds keep their level whatever the resonance.
    b0 = static_cast<float>((1.0 - cosw) / 2.0 / a0);
    b1 = static_cast<float>((1.0 - cosw) / a0);
    b2 = b0;
    a1 = static_cast<float>(-2.0 * cosw / a0);
    a2 = static_cast<float>((1.0 - alpha) / a0);
}

void mixer_biquad::clear_history()
{
    for (int c = 0; c < 2; ++c)
        x1[c] = x2[c] = y1[c] = y2[c] = 0.0f;
}

void mixer_biquad::run(float *interleaved, int frames)
{
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < frames; ++i) {
            float &s = interleaved[2 * i + c];
            const float y = b0 * s + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
            x2[c] = x1[c];
            // s refers to the buffer and still holds the input here; it must enter the history
            // before the output overwrites it below.
            x1[c] = s;
            y2[c] = y1[c];
            y1[c] = y;
            s = y;
        }
    }
}

float mixer_roundoff(float x)
{
    // Linear up to 0.8, then a parabolic knee that meets +-1 with zero slope at 1.2.
    constexpr float knee = 0.8f, width = 0.4f;
    const float m = std::fabs(x);
    if (m <= knee)
        return x;
    // At 1.0, d is 0.2 and the result 0.8 + 0.2 - 0.05 = 0.95. Capping d at the knee's width holds
    // everything beyond 1.2 at exactly 1.
    const float d = std::min(m - knee, width);
    const float y = knee + d - d * d / (2.0f * width);
    return x < 0 ? -y : y;
}

// --- voices ---

audio_mixer::audio_mixer() { bus_filter.set_lowpass(1000.0f, 2.0f, mixer_rate); }

mixer_voice *audio_mixer::voice_of(mixer_handle handle)
{
    // Undoes start's packing: slot 3 in generation 5 has the handle 5 * 256 + 4 = 1284. Handle 0
    // gives slot -1 and is refused below.
    const int slot = static_cast<int>(handle & ((1u << slot_bits) - 1)) - 1;
    if (slot < 0 || slot >= voice_count)
        return nullptr;
    mixer_voice &v = voices[slot];
    // The generation must match too, so a handle kept after its voice ended cannot reach the sound
    // that took over the slot.
    if (v.kind == mixer_voice_kind::none || (v.generation << slot_bits) != (handle & ~0xFFu))
        return nullptr;
    return &v;
}

bool audio_mixer::valid(mixer_handle handle) const
{
    return const_cast<audio_mixer *>(this)->voice_of(handle) != nullptr;
}

mixer_handle audio_mixer::start(mixer_voice_kind kind)
{
    for (int slot = 0; slot < voice_count; ++slot) {
        mixer_voice &v = voices[slot];
        if (v.kind != mixer_voice_kind::none)
            continue;
        // Read before the reset below wipes it, and kept to 24 bits so that it survives the shift
        // into the handle.
        const std::uint32_t generation = (v.generation + 1) & 0xFFFFFFu;
        v = mixer_voice{};
        v.kind = kind;
        v.generation = generation;
        return (generation << slot_bits) | static_cast<std::uint32_t>(slot + 1);
    }
    return 0; // every slot busy: the new sound is not heard
}

// Only the kind is cleared: the generation has to stay in the slot for start to count on from.
void audio_mixer::end(mixer_voice &voice) { voice.kind = mixer_voice_kind::none; }

mixer_handle audio_mixer::play_queue() { return start(mixer_voice_kind::queue); }

mixer_handle audio_mixer::play_bus() { return start(mixer_voice_kind::bus); }

namespace {
// A paused bus counts as alive, so sounds can be started on it and wait there until it resumes.
bool bus_alive(const mixer_voice *voices, int count)
{
    for (int i = 0; i < count; ++i)
        if (voices[i].kind == mixer_voice_kind::bus)
            return true;
    return false;
}
} // namespace

mixer_handle audio_mixer::play_clip(const mixer_clip &clip, float volume)
{
    if (!bus_alive(voices, voice_count))
        return 0;
    const mixer_handle h = start(mixer_voice_kind::clip);
    // When no slot was free h is 0, voice_of finds nothing, and the caller gets the 0 back.
    if (mixer_voice *v = voice_of(h)) {
        // The voice keeps a pointer, not a copy: the clip must stay in place and unchanged until
        // the voice ends or stop_clip has run.
        v->clip = &clip;
        v->volume = volume;
    }
    return h;
}

mixer_handle audio_mixer::play_stream(mixer_stream &stream, float volume)
{
    if (!bus_alive(voices, voice_count))
        return 0;
    const mixer_handle h = start(mixer_voice_kind::stream);
    if (mixer_voice *v = voice_of(h)) {
        v->stream = &stream;
        v->volume = volume;
    }
    return h;
}

void audio_mixer::stop(mixer_handle handle)
{
    if (mixer_voice *v = voice_of(handle))
        end(*v);
}

void audio_mixer::stop_clip(const mixer_clip &clip)
{
    for (mixer_voice &v : voices)
        if (v.kind == mixer_voice_kind::clip && v.clip == &clip)
            end(v);
}

void audio_mixer::stop_stream(const mixer_stream &stream)
{
    for (mixer_voice &v : voices)
        if (v.kind == mixer_voice_kind::stream && v.stream == &stream)
            end(v);
}

void audio_mixer::set_pause(mixer_handle handle, bool paused)
{
    if (mixer_voice *v = voice_of(handle))
        v->paused = paused;
}

// Keeps no record of earlier pauses, so resuming also resumes voices that were paused one by one.
void audio_mixer::set_pause_all(bool paused)
{
    for (mixer_voice &v : voices)
        if (v.kind != mixer_voice_kind::none)
            v.paused = paused;
}

void audio_mixer::set_speed(mixer_handle handle, float speed)
{
    // Only stream voices use the speed, through the step in render_voice; clips advance one frame
    // per output frame regardless.
    if (mixer_voice *v = voice_of(handle))
        v->speed = speed;
}

// Starts from the volume of the moment, so a new fade takes over smoothly from an unfinished one.
// A fade to 0 does not end the voice, which keeps its slot until it is stopped or runs out.
void audio_mixer::fade_volume(mixer_handle handle, float to, float seconds)
{
    mixer_voice *v = voice_of(handle);
    if (!v)
        return;
    const std::int64_t frames = seconds_to_frames(seconds);
    if (frames == 0) {
        v->volume = to;
        v->fade_left = 0;
        return;
    }
    v->fade_step = (to - v->volume) / static_cast<float>(frames);
    v->fade_left = frames;
}

void audio_mixer::schedule_stop(mixer_handle handle, float seconds)
{
    // Zero, negative or NaN seconds give 0, which ends a clip or stream at its next rendering
    // before another sample is heard. The count stands still while the voice or its bus is paused.
    if (mixer_voice *v = voice_of(handle))
        v->stop_left = seconds_to_frames(seconds);
}

void audio_mixer::set_bus_filter(bool on)
{
    if (on && !bus_filter_on)
        bus_filter.clear_history(); // no click from an old history
    bus_filter_on = on;
}

// --- queue ---

int audio_mixer::queue_count() const { return queue_size; }

bool audio_mixer::queue_block(const mixer_block &block)
{
    if (queue_size == queue_capacity)
        return false;
    // The slot after the newest block, wrapped: head 30 with 5 waiting gives slot 3.
    queue[(queue_head + queue_size) % queue_capacity] = &block;
    ++queue_size;
    queue_frames += block.frames;
    return true;
}

void audio_mixer::prime_queue(int frames)
{
    queue_start_frames = frames;
    queue_started = frames <= 0;
}

void audio_mixer::mix_queue(mixer_voice &voice, float *out, int frames)
{
    if (!queue_started) {
        if (queue_frames < queue_start_frames)
            return;
        // Nothing of the queue has been heard yet: the blocks a device that came late (a sound
        // server's new stream can start a second late on a busy machine) let pile up beyond
        // the start's level go unplayed, so the sound does not start, and stay, that much late.
        while (queue_size > 1 && queue_frames - queue[queue_head]->frames >= queue_start_frames) {
            // With a start level of 1,000 and four blocks of 735, the total goes from 2,940 to
            // 1,470 and stops there, since one block less would leave only 735.
            queue_frames -= queue[queue_head]->frames;
            queue_head = (queue_head + 1) % queue_capacity;
            --queue_size;
        }
        queue_started = true;
    }
    int i = 0;
    while (i < frames && queue_size > 0) {
        const mixer_block &b = *queue[queue_head];
        // Limited by both the output and the head block: with 256 wanted at position 700 of a
        // 735-frame block, 35 come from it and 221 from the next.
        const int n = std::min(frames - i, b.frames - queue_position);
        for (int k = 0; k < n; ++k) {
            out[2 * (i + k)] += b.store[queue_position + k] * voice.volume;
            out[2 * (i + k) + 1] += b.store[b.frames + queue_position + k] * voice.volume;
        }
        i += n;
        queue_position += n;
        queue_frames -= n;
        if (queue_position >= b.frames) {
            queue_head = (queue_head + 1) % queue_capacity;
            --queue_size;
            queue_position = 0;
        }
    }
    // An empty queue plays silence and its voice keeps ticking for the next block.
    queue_mixed += frames;
    queue_silent += frames - i;
}

namespace {

// Takes the stream's next source frame into b (after moving b to a); false on an empty ring.
bool stream_step(mixer_voice &v)
{
    float l, r;
    // Taken into locals first, so an empty ring leaves a and b as they were.
    if (!v.stream->take(l, r))
        return false;
    v.a[0] = v.b[0];
    v.a[1] = v.b[1];
    v.b[0] = l;
    v.b[1] = r;
    return true;
}

// Renders one voice of the bus into acc; false when the voice has ended.
bool render_voice(mixer_voice &v, float *acc, int frames)
{
    int n = frames;
    bool ends = false;
    // A stop that falls inside this chunk shortens it: with 100 frames left of 256, 100 are
    // rendered and the voice then ends.
    if (v.stop_left >= 0 && v.stop_left <= n) {
        n = static_cast<int>(v.stop_left);
        ends = true;
    }
    // Source frames per output frame: a 22,050 Hz stream at speed 1 steps by 0.5, so each source
    // frame spans two output frames.
    const double step =
        v.stream ? static_cast<double>(v.speed) * v.stream->rate / mixer_rate : 1.0;
    for (int i = 0; i < n; ++i) {
        float l = 0, r = 0;
        if (v.kind == mixer_voice_kind::clip) {
            if (v.position >= v.clip->frames())
                return false;
            l = v.clip->samples[2 * v.position];
            r = v.clip->samples[2 * v.position + 1];
            ++v.position;
        } else {
            // Fills a and b at the start, and later takes the frame still owed after the ring ran
            // dry.
            while (v.primed < 2) {
                if (!stream_step(v)) {
                    // finished is read before the counters: once it is seen set, the frames stored
                    // ahead of it are counted too, so equal counters mean the end and not a late
                    // decoder.
                    if (v.stream->finished.load(std::memory_order_acquire) &&
                        v.stream->read.load() == v.stream->written.load())
                        return false;
                    break; // the decoder is behind: a moment of silence, no skip
                }
                ++v.primed;
            }
            if (v.primed == 2) {
                l = v.a[0] + (v.b[0] - v.a[0]) * static_cast<float>(v.frac);
                r = v.a[1] + (v.b[1] - v.a[1]) * static_cast<float>(v.frac);
                v.frac += step;
                // May step more than once: frac 0.75 plus a step of 1.5 is 2.25, which takes two
                // frames and leaves 0.25.
                while (v.frac >= 1.0 && v.primed == 2) {
                    v.frac -= 1.0;
                    if (!stream_step(v))
                        v.primed = 1; // the shift is owed until the decoder catches up
                }
            }
        }
        acc[2 * i] += l * v.volume;
        acc[2 * i + 1] += r * v.volume;
        if (v.fade_left > 0) {
            v.volume += v.fade_step;
            // Adding many small steps leaves a rounding residue; a fade to silence is snapped to
            // exactly 0, also from slightly below.
            if (--v.fade_left == 0 && v.volume < 1e-6f)
                v.volume = 0.0f;
        }
    }
    if (v.stop_left >= 0)
        v.stop_left -= n;
    return !ends;
}

} // namespace

void audio_mixer::mix_bus(float *out, int frames)
{
    // The bus is summed apart from out so that the low-pass acts on its voices alone and leaves
    // the console's queue untouched.
    float acc[2 * chunk_frames];
    std::memset(acc, 0, sizeof(float) * 2 * static_cast<std::size_t>(frames));
    for (mixer_voice &v : voices) {
        if ((v.kind != mixer_voice_kind::clip && v.kind != mixer_voice_kind::stream) || v.paused)
            continue;
        if (!render_voice(v, acc, frames))
            end(v);
    }
    // Runs even when no voice added anything, so the filter's resonance rings out naturally after
    // the last sound.
    if (bus_filter_on)
        bus_filter.run(acc, frames);
    for (int i = 0; i < 2 * frames; ++i)
        out[i] += acc[i];
}

void audio_mixer::mix(float *out, int frames)
{
    while (frames > 0) {
        const int n = std::min(frames, chunk_frames);
        std::memset(out, 0, sizeof(float) * 2 * static_cast<std::size_t>(n));
        for (mixer_voice &v : voices) {
            if (v.paused)
                continue;
            if (v.kind == mixer_voice_kind::queue)
                mix_queue(v, out, n);
        }
        // The bus's voices advance only while the bus voice itself plays.
        for (mixer_voice &v : voices) {
            if (v.kind == mixer_voice_kind::bus && !v.paused) {
                mix_bus(out, n);
                // One bus voice is enough: a second pass would advance every clip and stream twice
                // in the same chunk.
                break;
            }
        }
        // Applied once to the sum of queue and bus, because sounds within range on their own can
        // exceed it together.
        for (int i = 0; i < 2 * n; ++i)
            out[i] = mixer_roundoff(out[i]);
        out += 2 * n;
        frames -= n;
    }
}
