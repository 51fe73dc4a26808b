// Sound benchmarks: a frame of YM2612 samples rendered in one call against one call per sample
// (sample-streaming drivers render on every write and status read), a frame of such a driver
// through the manager's hooks, and the PSG's worst frame (tone value 1 everywhere, band-limited
// steps).
#include "core/sound/audio_output.h"
#include "core/core_settings.h"
#include "core/sound/psg.h"
#include "core/sound/sound.h"
#include "core/sound/step_buffer.h"
#include "core/sound/ym2612.h"
#include "core/system.h"
#include "host_fakes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr std::uint32_t frame_clocks = 262 * 3420;
constexpr int frame_samples = 889;

void fm_write(std::int32_t time, std::uint32_t reg, std::uint32_t data)
{
    int part = (reg & 0x100) ? 2 : 0;
    sound_mixer.fm_write_hook(time, part, static_cast<std::int32_t>(reg & 0xFF));
    sound_mixer.fm_write_hook(time, part + 1, static_cast<std::int32_t>(data));
}

// Mega Drive set-up with step buffer 0, as the console opens it.
void open_console()
{
    core_settings = core_settings_record{};
    system_type = system_md;
    if (!system_audio.buffers[0])
        system_audio.buffers[0] = stepbuf_create(4410);
    stepbuf_configure_rates(system_audio.buffers[0], 59.92 * frame_clocks, 44100);
    stepbuf_reset(system_audio.buffers[0]);
    sound_setup_chips();
    sound_reset_chips();
    host_fake_stop_music_calls = 0; // also links the fake music stop the reset calls
}

// Six channels playing, with the LFO, vibrato and tremolo on: every operator sounds.
void play_six_channels()
{
    fm_write(0, 0x22, 0x0B);
    const std::uint32_t fnums[6] = {644, 723, 811, 859, 965, 1083};
    for (std::uint32_t c = 0; c < 6; ++c) {
        std::uint32_t base = (c < 3 ? c : 0x100 + c - 3);
        fm_write(0, 0xB0 + base, 0x30 | (c + 1) % 8);
        fm_write(0, 0xB4 + base, 0xF2);
        for (std::uint32_t op = 0; op < 16; op += 4) {
            fm_write(0, 0x30 + base + op, 0x12);
            fm_write(0, 0x40 + base + op, 0x10);
            fm_write(0, 0x50 + base + op, 0x1F);
            fm_write(0, 0x60 + base + op, 0x80);
            fm_write(0, 0x80 + base + op, 0x0F);
        }
        fm_write(0, 0xA4 + base, 0x20 | (fnums[c] >> 8));
        fm_write(0, 0xA0 + base, fnums[c] & 0xFF);
        fm_write(0, 0x28, 0xF0 | (c < 3 ? c : c + 1));
    }
}

void BM_FmFrameOneCall(benchmark::State &state)
{
    open_console();
    play_six_channels();
    std::vector<std::int32_t> out(2 * frame_samples);
    auto *pairs = reinterpret_cast<std::int32_t(*)[2]>(out.data());
    for (auto _ : state) {
        ym2612_render(pairs, frame_samples);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * frame_samples);
}
BENCHMARK(BM_FmFrameOneCall);

void BM_FmFrameOneCallPerSample(benchmark::State &state)
{
    open_console();
    play_six_channels();
    std::vector<std::int32_t> out(2 * frame_samples);
    auto *pairs = reinterpret_cast<std::int32_t(*)[2]>(out.data());
    for (auto _ : state) {
        for (int i = 0; i < frame_samples; ++i)
            ym2612_render(pairs + i, 1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * frame_samples);
}
BENCHMARK(BM_FmFrameOneCallPerSample);

// A DAC-streaming driver: about 16 kHz of sample writes, each after a few status polls, with
// the music on the other channels; then the frame end and the 44,100 Hz read.
void BM_StreamingDriverFrame(benchmark::State &state)
{
    open_console();
    play_six_channels();
    fm_write(0, 0x2B, 0x80);
    std::vector<std::int16_t> out(2 * 4410);
    const int writes = 16000 / 60;
    const std::int32_t spacing = static_cast<std::int32_t>(frame_clocks) / writes;
    std::uint8_t sample = 0;
    for (auto _ : state) {
        sound_mixer.fm_write_hook(0, 0, 0x2A);
        for (int w = 0; w < writes; ++w) {
            std::int32_t t = w * spacing;
            for (int poll = 0; poll < 4; ++poll)
                benchmark::DoNotOptimize(sound_mixer.fm_status_hook(t + poll * 60, 0));
            sound_mixer.fm_write_hook(t + 300, 1, sample += 37);
        }
        int n = sound_finish_frame(frame_clocks);
        benchmark::DoNotOptimize(stepbuf_read_stereo(system_audio.buffers[0], out.data(), n));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StreamingDriverFrame);

void BM_PsgWorstCaseFrame(benchmark::State &state)
{
    open_console();
    core_settings.hq_psg = 1;
    for (std::uint8_t latch : {0x80, 0xA0, 0xC0}) {
        psg_write_port(0, static_cast<std::uint8_t>(latch | 1)); // tone value 1
        psg_write_port(0, 0);
        psg_write_port(0, static_cast<std::uint8_t>(latch | 0x10)); // loudest
    }
    psg_write_port(0, 0xE4); // white noise, fastest
    psg_write_port(0, 0xF0);
    std::vector<std::int16_t> out(2 * 4410);
    step_buffer *b = system_audio.buffers[0];
    for (auto _ : state) {
        psg_finish_frame(frame_clocks);
        stepbuf_advance_frame(b, frame_clocks);
        benchmark::DoNotOptimize(stepbuf_read_stereo(b, out.data(), stepbuf_samples_ready(b)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PsgWorstCaseFrame);

} // namespace
