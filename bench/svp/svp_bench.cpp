// SSP1601 interpreter speed: svp_dsp_run on busy loops with the frame's per-line budget.
// The console needs 800 x 262 x 60 = 12,576,000 DSP cycles per second; the "times_console" counter is
// the measured cycle rate divided by that (above 1 is faster than the console).
#include "core/cart/cartridge.h"
#include "core/cart/svp.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <initializer_list>

namespace {

constexpr double console_cycles_per_second = 800.0 * 262 * 60;
constexpr int line_budget = 800;

// Instruction words (top seven bits, then the fields).
constexpr std::uint16_t top(unsigned bits) { return static_cast<std::uint16_t>(bits << 9); }

void load(std::initializer_list<std::uint16_t> words)
{
    std::memset(cartridge.rom, 0, 0x20000);
    svp_setup();
    svp_restart();
    std::uint16_t address = 0x400;
    for (std::uint16_t w : words)
        svp_state->program[address++] = w;
    for (unsigned i = 0; i < 512; ++i)
        svp_state->dsp.ram[i] = static_cast<std::uint16_t>(i * 37);
}

void run_lines(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(svp_dsp_run(line_budget));
    const double cycles = static_cast<double>(state.iterations()) * line_budget;
    state.counters["dsp_cycles_per_s"] = benchmark::Counter(cycles, benchmark::Counter::kIsRate);
    state.counters["times_console"] =
        benchmark::Counter(cycles / console_cycles_per_second, benchmark::Counter::kIsRate);
}

// Multiply-accumulate through the pointer registers with modulo, an add, a branch back.
void svp_mac_loop(benchmark::State &state)
{
    load({top(0x04) | 0x40, 0x0003,              // ld ST, 3 (modulo 8)
          top(0x4B) | 0x0005 | 0x0050,           // mpya (r1)+, (r5)+
          top(0x41) | 0x010E,                    // add A, (r6) mode 3
          top(0x02) | 0x0010 | 0x0006,           // ld (r2) mode 1, X
          top(0x1C) | 0x0001,                    // sub A, 1
          top(0x26), 0x0402});                   // bra 0x402
    run_lines(state);
}

// DRAM streamed through the programmable-memory ports: read PM1, write PM2.
void svp_pm_stream_loop(benchmark::State &state)
{
    load({top(0x04) | 0x40, 0x0060,              // ld ST, 0x60 (programmable access on)
          top(0x04) | 0xE0, 0x0000, top(0x04) | 0xE0, 0x0818, 0x0009, // PM1 reads, step 1
          top(0x04) | 0xE0, 0x8000, top(0x04) | 0xE0, 0x0818, 0x00A0, // PM2 writes, step 1
          0x0019,                                // ld X, PM1
          0x00A1,                                // ld PM2, X
          top(0x40) | 0x0001,                    // add A, X
          top(0x26), 0x040C});                   // bra 0x40C
    run_lines(state);
}

BENCHMARK(svp_mac_loop);
BENCHMARK(svp_pm_stream_loop);

} // namespace
