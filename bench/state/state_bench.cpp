// Cost of a save state against the frame it would sit between: writing one, reading one back
// (a reset and every block restored), and one console frame, on a homebrew program after a
// few hundred frames. Compare them as ratios taken in one run.
#include "core/save_state.h"
#include "headless.h"
#include "testdata.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

enum class measured { frame, write, read };

void state_cost(benchmark::State &state, measured what)
{
    const char *program = "roms/2048.bin";
    if (!testdata_exists(program)) {
        state.SkipWithError(testdata_missing(program).c_str());
        return;
    }
    std::string error;
    if (!headless_start(testdata_path(program).c_str(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int i = 0; i < 300; ++i)
        headless_run_frame();
    std::vector<std::uint8_t> buffer(save_state_size());
    const std::size_t length = save_state_write(buffer.data());
    for (auto _ : state) {
        switch (what) {
        case measured::frame: benchmark::DoNotOptimize(headless_run_frame()); break;
        case measured::write: benchmark::DoNotOptimize(save_state_write(buffer.data())); break;
        case measured::read: benchmark::DoNotOptimize(save_state_read(buffer.data(), length)); break;
        }
    }
    headless_stop();
}

BENCHMARK_CAPTURE(state_cost, frame, measured::frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(state_cost, write, measured::write)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(state_cost, read, measured::read)->Unit(benchmark::kMicrosecond);

} // namespace
