// Whole-system frame rate: the real frame loop (68000, Z80, VDP, renderer, sound chips and the
// audio output stage) on the shared homebrew programs. Each program is measured just after
// start and again after 10,000 frames, so a cost that grows with the run length shows.
#include "headless.h"
#include "testdata.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void system_frames(benchmark::State &state, const char *rom, int frames_before)
{
    std::string relative = std::string("roms/") + rom + ".bin";
    if (!testdata_exists(relative)) {
        state.SkipWithError(testdata_missing(relative).c_str());
        return;
    }
    std::string error;
    if (!headless_start(testdata_path(relative).c_str(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int i = 0; i < frames_before; ++i)
        headless_run_frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(headless_run_frame());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
    headless_stop();
}

#define SYSTEM_BENCH(name, rom)                                                                \
    BENCHMARK_CAPTURE(system_frames, name##_early, rom, 0)->Unit(benchmark::kMicrosecond);    \
    BENCHMARK_CAPTURE(system_frames, name##_late, rom, 10000)->Unit(benchmark::kMicrosecond)

SYSTEM_BENCH(game_2048, "2048");
SYSTEM_BENCH(console, "console");
SYSTEM_BENCH(fading_test, "fading-test");
SYSTEM_BENCH(scaling, "scaling");
SYSTEM_BENCH(sega_logo, "sega-logo");

} // namespace
