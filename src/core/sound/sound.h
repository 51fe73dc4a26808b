// Sound chip manager: chooses the FM chip for the running console, owns the four FM hooks the
// buses call, brings the FM chip up to the current time on demand (one sample per 1,008 master
// clocks for the YM2612, 1,080 for the YM2413), keeps the YM2612 busy flag, and at the frame's
// end turns the frame's FM samples into steps of step buffer 0. Times count from the frame start.
#pragma once

#include "core/sound/psg.h"
#include "core/sound/ym2413.h"
#include "core/sound/ym2612.h"

#include <cstddef>
#include <cstdint>

// Times handed to the chips are clamped to the longest frame (313 lines) plus four lines: a CPU
// that overshoots the frame end still renders, while the Z80's lock-up time (0xFFFFFFFF) or a
// corrupt state cannot start an endless render or edge loop.
inline constexpr std::uint32_t sound_time_limit = 313 * 3420 + 4 * 3420;

inline constexpr int sound_fm_store_samples = 1080;

using sound_fm_status_fn = std::int32_t (*)(std::int32_t time, std::int32_t port);
using sound_fm_write_fn = void (*)(std::int32_t time, std::int32_t port, std::int32_t data);
using sound_fm_reset_fn = void (*)(std::int32_t time);
using sound_fm_render_fn = void (*)(std::int32_t (*destination)[2], std::int32_t count);

// The FM chip's side of the manager: the hooks the buses call and the samples made so far.
// Nothing is mixed here; the PSG and the FM chip each add their own steps to step buffer 0.
struct sound_fm_manager {
    sound_fm_status_fn fm_status_hook;
    sound_fm_write_fn fm_write_hook;
    sound_fm_reset_fn fm_reset_hook;
    sound_fm_render_fn fm_render_hook; // null: the FM chip is not rendered
    std::uint32_t fm_busy_until;       // YM2612 status reads busy before this clock
    std::int32_t fm_clock;             // FM samples exist up to this clock
    std::uint32_t fm_phase;            // clock of the frame's first FM sample
    std::int32_t fm_sample_period;
    std::int32_t (*fm_cursor)[2];      // next free pair of fm_samples
    std::int32_t fm_prev_out[2];       // last level handed to the step buffer, after preamp
    std::int32_t fm_samples[sound_fm_store_samples][2];
};

// Known to the buses by this name: sound_mixer.fm_write_hook and the other hooks.
extern sound_fm_manager sound_mixer;

// The sound block: the console's FM chip, the PSG, then the clock of the frame's first FM sample.
inline constexpr int sound_fm_phase_size = 4;
inline constexpr int sound_save_size_68k = ym2612_save_size + psg_save_size + sound_fm_phase_size;
inline constexpr int sound_save_size_z80 = ym2413_save_size + psg_save_size + sound_fm_phase_size;
static_assert(sound_save_size_68k == 3512 && sound_save_size_z80 == 6112);

void sound_setup_chips();
void sound_reset_chips();
std::int32_t sound_finish_frame(std::uint32_t frame_clocks);
int sound_save_state(std::uint8_t *buffer);
// Returns the bytes read, or 0 (changing nothing) when the buffer is shorter than the block.
int sound_load_state(const std::uint8_t *buffer, std::size_t length);

std::int32_t sound_ym2612_status_at(std::int32_t time, std::int32_t port);
void sound_ym2612_write_at(std::int32_t time, std::int32_t port, std::int32_t data);
void sound_ym2612_reset_at(std::int32_t time);
std::int32_t sound_ym2413_status(std::int32_t time, std::int32_t port);
void sound_ym2413_write_at(std::int32_t time, std::int32_t port, std::int32_t data);
void sound_ym2413_reset_at(std::int32_t time);
