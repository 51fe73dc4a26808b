// Z80 interpreter speed on zexdoc's inner loops (a dense mix of ALU, load, rotate, block and
// indexed forms), run frame by frame as the console does: once with one run per frame and once
// in line-sized slices of 228 T-states (3,420 master clocks), which shows the per-slice cost.
// Counters: emulated T-states per host second, and that rate over the real 3.58 MHz.
#include "cpm_shim.h"
#include "z80_harness.h"

#include "testdata.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double z80_real_hz = 3579545.0;
constexpr std::uint32_t frame_clocks = 262 * 3420;

void run_zexdoc(benchmark::State &state, std::uint32_t slice)
{
    const char *program = "z80/exerciser/zexdoc.com";
    if (!testdata_exists(program)) {
        state.SkipWithError(testdata_missing(program).c_str());
        return;
    }
    if (!cpm_load(testdata_path(program))) {
        state.SkipWithError(("cannot load " + testdata_path(program)).c_str());
        return;
    }
    std::uint64_t clocks = 0;
    for (auto _ : state) {
        for (std::uint32_t end = slice; end <= frame_clocks; end += slice)
            z80_run(end);
        clocks += frame_clocks;
        z80_cpu.cycles -= frame_clocks;
    }
    double tstates = static_cast<double>(clocks) / 15.0;
    state.counters["tstates_per_s"] = benchmark::Counter(tstates, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(tstates / z80_real_hz, benchmark::Counter::kIsRate);
}

void BM_Z80ZexdocWholeFrame(benchmark::State &state)
{
    run_zexdoc(state, frame_clocks);
}

void BM_Z80ZexdocLineSlices(benchmark::State &state)
{
    run_zexdoc(state, 3420);
}

BENCHMARK(BM_Z80ZexdocWholeFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_Z80ZexdocLineSlices)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
