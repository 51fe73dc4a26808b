// The console's audio output stage: the step buffers the sound sources write into, and the
// per-frame read that turns them into 16-bit stereo samples with the optional one-pole
// low-pass or three-band equalizer and mono mix. Buffer 0 takes the FM and PSG steps; the
// other slots belong to the sources a console adds (the CD unit's PCM chip and CD audio), whose
// buffers exist only on that console.
// Each frame yields sample_rate / frame_rate stereo frames (735 or 736 at 44,100 Hz and 59.92),
// times the rate ratio the frontend sets to follow its sound device's clock.
// The frontend and the system driver know the stage by its system_audio_* names. It lives with
// the sound chips because it reads their step buffers. Of the rest of the core it reads the
// frame's length and the master clock rate, the VDP's PAL flag, and from the system driver the
// sources the running console adds; it names no console and no source itself.
#pragma once

#include "core/sound/equalizer.h"
#include "core/sound/step_buffer.h"

#include <cstdint>
#include <span>

// The step buffers' slots in system_audio.buffers.
enum system_audio_slot : int {
    audio_slot_fm_psg = 0,   // the FM chip and the PSG, on every console
    audio_slot_cd_pcm = 1,   // the CD unit's PCM chip
    audio_slot_cd_audio = 2, // the CD unit's audio tracks
    audio_slot_count = 3,
};

struct system_audio_state {
    std::int32_t sample_rate;
    double frame_rate; // frames per second, as the frontend paces them
    double rate_ratio = 1.0; // output samples per frame against the nominal count
    std::int32_t enabled;
    step_buffer *buffers[audio_slot_count];
};

extern system_audio_state system_audio;
extern std::int16_t low_pass_history[2]; // last low-pass output, left, right
extern three_band_eq system_audio_equalizers[2]; // left, right

// The low-pass factor's bound (core_settings.lp_range, a 0.16 fraction): one, past which the
// filter feeds back more than its input and diverges. The stage holds the factor to it, and so
// does the configuration's reader.
inline constexpr std::int32_t system_audio_lp_range_max = 0x10000;

// A sound source beside the FM chip and the PSG with a buffer of its own. The stage creates the
// buffer in its slot when it opens, hands the source every new rate, and after each frame has it
// render the frame and close its buffer.
struct system_audio_source {
    system_audio_slot slot;
    // clock_rate: master clocks per second at the frontend's frame rate; output_rate: samples
    // per second. Also called while no buffer is open.
    void (*set_rate)(double clock_rate, double output_rate);
    // samples: the output samples buffer 0 holds ready for the frame (0 or more).
    void (*finish_frame)(std::int32_t samples);
};

// The running console's added sources, in the order they finish a frame; empty on a console
// with the FM chip and the PSG alone. The system driver defines it: it knows the console.
std::span<const system_audio_source> system_audio_sources();

// Creates the buffers for the running console type and sets their rates. 0, or -1 when a
// buffer cannot be created (nothing is left allocated then).
int system_audio_open(std::int32_t sample_rate, double frame_rate);
void system_audio_close();
// Reads the frame's samples into out (interleaved left, right), at most capacity stereo frames;
// returns the stereo frames written. 0 while no buffer is open.
std::int32_t system_audio_render_frame(std::int16_t *out, std::int32_t capacity);
// Band edges and gains of both equalizers from core_settings.
void system_audio_setup_equalizer();
// A new rate without new buffers, and the buffer clear, as separate steps. A new rate takes
// effect from the next frame on, with no step in the sound: what the buffers hold carries over.
void system_audio_set_clock(std::int32_t sample_rate, double frame_rate);
void system_audio_clear();
// Makes each frame yield ratio times its nominal samples from the next frame on (the step
// buffers resample the frame's steps at the new rate). The sound's pitch moves by the same
// share, so the frontend keeps the ratio close to 1; 1.0 gives exactly the nominal samples.
// Calls between frames only: a frame's steps and its close must use one rate.
void system_audio_set_rate_ratio(double ratio);
