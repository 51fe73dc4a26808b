// A step buffer that records what its sources give it, in place of the band-limited one: the
// drive tests read back every step and every frame advance. One input clock is one sample.
#include "recording_step_buffer.h"

// Collects the steps, frame advances and rates passed to the step buffer functions in one global
// record, whichever buffer they name. No sound is produced, so the reading functions report no
// samples. Tests clear the record, let the drive render, then look at the raw steps or have
// levels() add them up.
recorded_steps recording;

step_buffer *stepbuf_create(std::int32_t capacity)
{
    auto *b = new step_buffer{};
    b->capacity = capacity;
    return b;
}
void stepbuf_free(step_buffer *buffer) { delete buffer; }
void stepbuf_configure_rates(step_buffer *, double clock_rate, double sample_rate)
{
    recording.clock_rate = clock_rate;
    recording.sample_rate = sample_rate;
}
void stepbuf_reset(step_buffer *) {}
std::uint32_t stepbuf_clocks_for_samples(const step_buffer *, std::uint32_t samples) { return samples; }
void stepbuf_advance_frame(step_buffer *, std::uint32_t clocks) { recording.advances.push_back(clocks); }
std::int32_t stepbuf_samples_ready(const step_buffer *) { return 0; }
void stepbuf_add_step(step_buffer *, std::uint32_t time, std::int32_t l, std::int32_t r)
{
    recording.steps.push_back({time, l, r});
}
// Goes into the same list as the ordinary step, so a test sees no difference between the two.
void stepbuf_add_step_fast(step_buffer *, std::uint32_t time, std::int32_t l, std::int32_t r)
{
    recording.steps.push_back({time, l, r});
}
std::int32_t stepbuf_read_stereo(step_buffer *, std::int16_t *, std::int32_t) { return 0; }
std::int32_t stepbuf_read_mixed3(step_buffer *, step_buffer *, step_buffer *, std::int16_t *,
                                 std::int32_t)
{
    return 0;
}

// Adds up the changes in list order, taking all steps due at a clock before storing its level.
// Steps of +5 at 0 and -3 at 2 give 5, 5, 2, 2 over four frames. Steps must be in time order;
// those at or past the frame's end are left out.
std::vector<std::array<std::int32_t, 2>> recorded_steps::levels(std::uint32_t frames,
                                                               std::array<std::int32_t, 2> from) const
{
    std::vector<std::array<std::int32_t, 2>> out(frames);
    std::size_t k = 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        while (k < steps.size() && steps[k].time <= i) {
            from[0] += steps[k].left;
            from[1] += steps[k].right;
            ++k;
        }
        out[i] = from;
    }
    return out;
}
