// The frontend's per-frame work without the core, each as a share of one frame period
// (16.69 ms, the "pct_of_frame" counter, in percent): the present of the frame store through the video module,
// the push of one frame's sound through the audio engine, the event poll, the whole frontend
// frame, the mixer with eight effects and an Ogg stream playing, and the periodic backup save.
// SDL runs on its "dummy" video driver (the software renderer drawing into a window surface of
// the player's 1,200 x 672, shown nowhere) and its "dummy" audio driver, unless SDL_VIDEODRIVER
// or SDL_AUDIODRIVER name others (x11 under Xvfb, for instance).
#include "app.h"
#include "audio_engine.h"
#include "audio_fixtures.h"
#include "backup_files.h"
#include "config.h"
#include "core/cart/backup_ram.h"
#include "core/video/vdp.h"
#include "frame_pacing.h"
#include "game_hacks.h"
#include "host_input.h"
#include "video.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double frame_period_s = pacing_frame_period_ns / 1e9;
constexpr int frame_samples = 735; // one frame's stereo frames at 44,100 Hz and 59.92 Hz

// Wall time of the timed loop per iteration, in percent of one frame period. The loop's clock
// starts at the first iteration and stops after the last, as the benchmark's own does.
struct frame_share {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    void report(benchmark::State &state) const
    {
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        if (state.iterations() > 0)
            state.counters["pct_of_frame"] =
                100.0 * spent.count() / (static_cast<double>(state.iterations()) * frame_period_s);
    }
};

// Standard output off while SDL and the input module print their diagnostics.
struct quiet_stdout {
    int saved;
    quiet_stdout() : saved(dup(1))
    {
        std::fflush(stdout);
        std::FILE *null = std::fopen("/dev/null", "w");
        dup2(fileno(null), 1);
        std::fclose(null);
    }
    ~quiet_stdout()
    {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

bool video_ready()
{
    static const bool ready = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        config_load(nullptr);
        host_input_load_binds();
        return video_start() == 1;
    }();
    return ready;
}

// A picture of view_w x view_h (twice the rows when interlaced) behind view_x-wide borders.
void show_picture(int view_x, int view_w, int view_h, bool interlaced)
{
    frame_bitmap.view_x = view_x;
    frame_bitmap.view_y = 0;
    frame_bitmap.view_w = view_w;
    frame_bitmap.view_h = view_h;
    frame_bitmap.changed |= frame_changed_layout;
    vdp_interlace = interlaced ? 1 : 0;
    const int row_pixels = frame_bitmap.pitch / 4;
    for (int y = 0; y < frame_bitmap.height; ++y)
        for (int x = 0; x < frame_bitmap.width; ++x)
            frame_bitmap.pixels[y * row_pixels + x] =
                0xFF000000u | static_cast<std::uint32_t>((x * 5) << 16 | (y * 3) << 8 | (x ^ y));
}

void present_args(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"picture"})->Arg(0)->Arg(1)->UseRealTime();
}

// Argument 0: a 400 x 224 picture; 1: the whole 428 x 480 store (an interlaced 240-line
// picture with side borders).
void select_picture(const benchmark::State &state)
{
    if (state.range(0) == 0)
        show_picture(0, 400, 224, false);
    else
        show_picture(14, 400, 240, true);
}

void BM_Present(benchmark::State &state)
{
    if (!video_ready()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    select_picture(state);
    frame_share share;
    for (auto _ : state) {
        video_show_frame(0);
    }
    share.report(state);
}
BENCHMARK(BM_Present)->Apply(present_args);

void fill_frame_sound()
{
    for (int i = 0; i < frame_samples; ++i) {
        const auto v = static_cast<std::int16_t>(8000 * std::sin(i * 0.0627));
        audio_frame_samples[2 * i] = v;
        audio_frame_samples[2 * i + 1] = static_cast<std::int16_t>(-v);
    }
}

// One frame's sound queued on the engine with an open device, then mixed out of the queue
// again (as the device thread does in the player), so that the queue never fills and drops.
void BM_AudioPushFrame(benchmark::State &state)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    audio_start_engine();
    fill_frame_sound();
    static float out[2 * frame_samples];
    frame_share share;
    for (auto _ : state) {
        audio_push_samples(2 * frame_samples);
        audio_engine_render(out, frame_samples);
        benchmark::DoNotOptimize(out);
    }
    share.report(state);
    audio_stop_engine();
}
BENCHMARK(BM_AudioPushFrame)->UseRealTime();

void push_key(SDL_Keycode code, Uint32 type)
{
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = code;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}

// Argument 0: a frame without events (the usual one); 1: a bound key pressed and released.
void BM_PollEvents(benchmark::State &state)
{
    if (!video_ready()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const bool with_key = state.range(0) != 0;
    quiet_stdout quiet;
    frame_share share;
    for (auto _ : state) {
        if (with_key) {
            push_key(SDLK_RETURN, SDL_KEYDOWN);
            push_key(SDLK_RETURN, SDL_KEYUP);
        }
        host_input_poll_events();
    }
    share.report(state);
}
BENCHMARK(BM_PollEvents)->ArgNames({"key"})->Arg(0)->Arg(1)->UseRealTime();

// Everything of the player's frame but the console frame and its audio stage: poll, game hacks,
// draw, present and the sound queue (mixed out again as above).
void BM_FrontendFrame(benchmark::State &state)
{
    if (!video_ready()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    select_picture(state);
    audio_start_engine_offline();
    fill_frame_sound();
    static float out[2 * frame_samples];
    frame_share share;
    for (auto _ : state) {
        host_input_poll_events();
        gamehack_frame();
        video_show_frame(0);
        audio_push_samples(2 * frame_samples);
        audio_engine_render(out, frame_samples);
    }
    share.report(state);
}
BENCHMARK(BM_FrontendFrame)->Apply(present_args);

float tone(double hz, int frame) { return static_cast<float>(0.1 * std::sin(2 * M_PI * hz * frame / 44100.0)); }

// One frame of mixing with eight effects and the music stream playing, and the music's decoding
// for that frame (the feeder thread's share).
void BM_MixFrameWithEightEffectsAndMusic(benchmark::State &state)
{
    static test_folder folder;
    constexpr int effect_frames = 2 * 44100;
    static const bool written = [] {
        bool ok = write_test_ogg(folder.file("music.ogg"), 44100, 20 * 44100,
                                 [](int f, int c) { return tone(c ? 330.0 : 220.0, f); }, {});
        for (int e = 0; e < 8 && ok; ++e) {
            std::vector<std::int16_t> pcm(2 * effect_frames);
            for (int i = 0; i < effect_frames; ++i)
                pcm[2 * i] = pcm[2 * i + 1] =
                    static_cast<std::int16_t>(32767 * tone(300.0 + 50 * e, i));
            ok = write_test_wav(folder.file("effect" + std::to_string(e) + ".wav"), 44100, 2, pcm);
        }
        return ok;
    }();
    if (!written) {
        state.SkipWithError("cannot write the sound files");
        return;
    }
    audio_start_engine_offline();
    std::string effects[8];
    for (int e = 0; e < 8; ++e)
        effects[e] = folder.file("effect" + std::to_string(e) + ".wav");
    quiet_stdout quiet;
    if (!audio_play_music_file(folder.file("music.ogg").c_str())) {
        state.SkipWithError("the music does not load");
        return;
    }
    static float out[2 * frame_samples];
    int frame = 0;
    frame_share share;
    for (auto _ : state) {
        // Each effect lasts two seconds: start all eight again before the first ends.
        if (frame++ % 100 == 0)
            for (const std::string &e : effects)
                audio_play_effect_file(e.c_str());
        audio_engine_pump();
        audio_engine_render(out, frame_samples);
        benchmark::DoNotOptimize(out);
    }
    share.report(state);
    state.counters["music_playing"] = audio_music_playing() ? 1 : 0;
    audio_halt_music();
}
BENCHMARK(BM_MixFrameWithEightEffectsAndMusic)->UseRealTime();

// The periodic save of a 64 KB battery RAM as the frame loop sees it, on the disk of the
// temporary folder: written on the loop's own thread (worker 0; what the save at exit costs) or
// handed to the worker (worker 1; the frame pays for the copy of the memory and the thread's
// start, and the write, waited for between iterations, is not timed).
void BM_BackupSaveOnTheFrameLoop(benchmark::State &state)
{
    static test_folder folder;
    static std::vector<std::uint8_t> ram(backup_ram_size, 0x5A);
    const backup_ram_info saved_ram = backup_ram;
    backup_ram.data = ram.data();
    backup_ram.enabled = 1;
    backup_ram.size = backup_ram_size;
    backup_ram.kind = 0;
    const std::filesystem::path saved_folder = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);
    app_load_backup_files();
    std::chrono::duration<double> on_loop{0};
    for (auto _ : state) {
        ++ram[0];
        const auto start = std::chrono::steady_clock::now();
        if (state.range(0))
            app_start_backup_save();
        else
            app_save_backup_files();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        app_wait_for_backup_save();
        state.SetIterationTime(spent.count());
        on_loop += spent;
    }
    if (state.iterations() > 0)
        state.counters["pct_of_frame"] =
            100.0 * on_loop.count() / (static_cast<double>(state.iterations()) * frame_period_s);
    std::filesystem::current_path(saved_folder);
    backup_ram = saved_ram;
}
BENCHMARK(BM_BackupSaveOnTheFrameLoop)->ArgNames({"worker"})->Arg(0)->Arg(1)->UseManualTime();

} // namespace
