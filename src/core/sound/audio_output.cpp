// Audio output stage: buffer 0 and the console's added sources, the frame's read, the optional
// low-pass or equalizer, and the mono mix.
#include "core/sound/audio_output.h"

#include "core/core_settings.h"
#include "core/sound/sound.h"
#include "core/system.h"
#include "core/video/vdp.h"

#include <algorithm>

system_audio_state system_audio{};
std::int16_t low_pass_history[2];
three_band_eq system_audio_equalizers[2];

namespace {

constexpr double clocks_per_frame_ntsc = 262.0 * master_clocks_per_line;
constexpr double clocks_per_frame_pal = 313.0 * master_clocks_per_line;

// Master clocks per second at the frontend's frame rate: every frame yields rate / f samples,
// also with PAL timing at a frame rate of about 60.
double clock_rate_for(double frame_rate)
{
    if (frame_rate == 0)
        return master_clock_rate;
    return frame_rate * (vdp_pal ? clocks_per_frame_pal : clocks_per_frame_ntsc);
}

void free_buffers()
{
    for (step_buffer *&b : system_audio.buffers) {
        stepbuf_free(b);
        b = nullptr;
    }
}

std::int16_t clamp16(std::int64_t v)
{
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

void low_pass(std::int16_t *out, std::int32_t n)
{
    // The factor comes from the configuration: keep it a fraction of one.
    std::int64_t k = std::clamp<std::int64_t>(core_settings.lp_range, 0, system_audio_lp_range_max);
    std::int64_t prev_l = low_pass_history[0], prev_r = low_pass_history[1];
    for (std::int32_t j = 0; j < n; ++j) {
        // 64-bit products: a full-scale sample times 0x10000 does not fit 32 bits.
        prev_l = (out[2 * j] * (0x10000 - k) + k * prev_l) >> 16;
        prev_r = (out[2 * j + 1] * (0x10000 - k) + k * prev_r) >> 16;
        out[2 * j] = static_cast<std::int16_t>(prev_l);
        out[2 * j + 1] = static_cast<std::int16_t>(prev_r);
    }
    low_pass_history[0] = static_cast<std::int16_t>(prev_l);
    low_pass_history[1] = static_cast<std::int16_t>(prev_r);
}

void equalize(std::int16_t *out, std::int32_t n)
{
    for (std::int32_t j = 0; j < n; ++j) {
        out[2 * j] = clamp16(eq_filter_sample(&system_audio_equalizers[0], out[2 * j]));
        out[2 * j + 1] = clamp16(eq_filter_sample(&system_audio_equalizers[1], out[2 * j + 1]));
    }
}

void mix_mono(std::int16_t *out, std::int32_t n)
{
    for (std::int32_t j = 0; j < n; ++j) {
        auto m = static_cast<std::int16_t>((out[2 * j] + out[2 * j + 1]) / 2);
        out[2 * j] = out[2 * j + 1] = m;
    }
}

// Buffer 0 alone, or all three slots mixed where the console's sources fill the other two.
std::int32_t read_samples(std::int16_t *out, std::int32_t n)
{
    static_assert(audio_slot_count == 3);
    step_buffer **b = system_audio.buffers;
    if (b[1] && b[2])
        return stepbuf_read_mixed3(b[0], b[1], b[2], out, n);
    return stepbuf_read_stereo(b[0], out, n);
}

} // namespace

void system_audio_set_clock(std::int32_t sample_rate, double frame_rate)
{
    // At a ratio of 1 the product is the nominal rate exactly, so the samples are the same.
    const double output_rate = sample_rate * system_audio.rate_ratio;
    const double clock_rate = clock_rate_for(frame_rate);
    if (step_buffer *b = system_audio.buffers[audio_slot_fm_psg])
        stepbuf_configure_rates(b, clock_rate, output_rate);
    for (const system_audio_source &source : system_audio_sources())
        source.set_rate(clock_rate, output_rate);
    system_audio.sample_rate = sample_rate;
    system_audio.frame_rate = frame_rate;
}

void system_audio_set_rate_ratio(double ratio)
{
    // The ratio comes from a control loop: refuse what no step buffer could take.
    if (!(ratio > 0.5 && ratio < 2.0))
        return;
    system_audio.rate_ratio = ratio;
    system_audio_set_clock(system_audio.sample_rate, system_audio.frame_rate);
}

void system_audio_clear()
{
    for (step_buffer *b : system_audio.buffers)
        if (b)
            stepbuf_reset(b);
    low_pass_history[0] = low_pass_history[1] = 0;
    system_audio_setup_equalizer();
}

int system_audio_open(std::int32_t sample_rate, double frame_rate)
{
    free_buffers();
    system_audio = {};
    if (sample_rate <= 0)
        return -1;
    // A tenth of a second of samples in each.
    auto create = [sample_rate](system_audio_slot slot) {
        system_audio.buffers[slot] = stepbuf_create(sample_rate / 10);
        return system_audio.buffers[slot] != nullptr;
    };
    bool created = create(audio_slot_fm_psg);
    for (const system_audio_source &source : system_audio_sources())
        created = created && create(source.slot);
    if (!created) {
        free_buffers();
        return -1;
    }
    system_audio_set_clock(sample_rate, frame_rate);
    system_audio.enabled = 1;
    system_audio_clear();
    return 0;
}

void system_audio_close() { free_buffers(); }

void system_audio_setup_equalizer()
{
    for (three_band_eq &eq : system_audio_equalizers) {
        eq_configure(&eq, core_settings.low_freq, core_settings.high_freq, system_audio.sample_rate);
        eq.low_gain = core_settings.lg / 100.0;
        eq.mid_gain = core_settings.mg / 100.0;
        eq.high_gain = core_settings.hg / 100.0;
    }
}

std::int32_t system_audio_render_frame(std::int16_t *out, std::int32_t capacity)
{
    std::int32_t ready = sound_finish_frame(frame_clock);
    // The added sources follow buffer 0's count. They finish even with no output open, so that
    // their clocks restart with every frame.
    for (const system_audio_source &source : system_audio_sources())
        source.finish_frame(std::max(ready, 0));
    if (!system_audio.buffers[audio_slot_fm_psg] || !out || capacity <= 0 || ready <= 0)
        return 0;
    std::int32_t n = read_samples(out, std::min(ready, capacity));
    // Samples beyond the caller's room are dropped, so the buffers never fill up.
    std::int16_t scratch[2 * 256];
    while (stepbuf_samples_ready(system_audio.buffers[audio_slot_fm_psg]) > 0 &&
           read_samples(scratch, 256) > 0) {
    }
    if (core_settings.filter & filter_low_pass)
        low_pass(out, n);
    else if (core_settings.filter & filter_equalizer)
        equalize(out, n);
    if (core_settings.mono)
        mix_mono(out, n);
    return n;
}
