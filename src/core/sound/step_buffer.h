// Band-limited step buffer: sound sources add level changes (steps) at master-clock times of the
// current frame; the frame is closed with its length and read as 16-bit stereo at the output
// rate. Positions are 64-bit fixed point with 52 fractional bits, so clock-to-sample conversion
// never drifts; a step is spread over 16 samples from a fixed table (or 2 in the fast form).
#pragma once

#include <cstdint>

struct step_buffer {
    std::uint64_t step_ratio;  // output samples per input clock, units of 2^-52 sample
    std::uint64_t time_offset; // output position of clock 0 of the current frame
    std::int32_t capacity;     // samples the buffer can hold
    // Running sums of the differences already read, in units of 2^-15 of an output step. They
    // are 64-bit (as are the differences) so that no preamp setting can overflow them.
    std::int64_t accum_l, accum_r;
    std::int64_t *deltas_l; // capacity + 18 pending differences per output sample
    std::int64_t *deltas_r;
};

// Entries behind capacity: twice the step response's half width, plus two.
inline constexpr int stepbuf_guard_entries = 18;

step_buffer *stepbuf_create(std::int32_t capacity);
void stepbuf_free(step_buffer *buffer);
void stepbuf_configure_rates(step_buffer *buffer, double clock_rate, double sample_rate);
void stepbuf_reset(step_buffer *buffer);
std::uint32_t stepbuf_clocks_for_samples(const step_buffer *buffer, std::uint32_t samples);
void stepbuf_advance_frame(step_buffer *buffer, std::uint32_t clocks);
std::int32_t stepbuf_samples_ready(const step_buffer *buffer);
void stepbuf_add_step(step_buffer *buffer, std::uint32_t time, std::int32_t delta_l,
                      std::int32_t delta_r);
void stepbuf_add_step_fast(step_buffer *buffer, std::uint32_t time, std::int32_t delta_l,
                           std::int32_t delta_r);
// Both reads take at most the samples that are ready (and never more than count), write them as
// interleaved left/right pairs and return how many they wrote.
std::int32_t stepbuf_read_stereo(step_buffer *buffer, std::int16_t *out, std::int32_t count);
std::int32_t stepbuf_read_mixed3(step_buffer *main, step_buffer *second, step_buffer *third,
                                 std::int16_t *out, std::int32_t count);
