// The CD unit's frame at full load: the project's boot program in its busy mode keeps both
// 68000s running, the graphics ASIC drawing 256 x 224 pictures one after another, eight PCM
// channels sounding and the drive playing CD audio, with the audio output stage on. Compare
// with the Mega Drive frame of the system benchmark; the target is 1,000 frames a second.
#include "cd_boot_fixture.h"
#include "headless.h"
#include "temp_folder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

void cd_frames(benchmark::State &state, cd_boot_mode mode)
{
    // A minute of CD audio outlasts every run.
    cd_boot_disc disc;
    disc.audio_seconds = 60;
    std::string error;
    const temp_folder folder("cd-bench");
    if (!cd_boot_make_folder(folder.path(), disc, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    if (!headless_start("disc.cue", error)) {
        std::filesystem::current_path(saved);
        state.SkipWithError(error.c_str());
        return;
    }
    headless_set_buttons(1, cd_boot_mode_buttons(mode));
    for (int i = 0; i < 120; ++i) // past the start-up and the drive's first latency
        headless_run_frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(headless_run_frame());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
    headless_stop();
    std::filesystem::current_path(saved);
}

BENCHMARK_CAPTURE(cd_frames, busy, cd_boot_mode::busy)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cd_frames, idle_after_handshake, cd_boot_mode::handshake)
    ->Unit(benchmark::kMicrosecond);

} // namespace
