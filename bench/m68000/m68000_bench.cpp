// Throughput of the main 68000 on a realistic instruction mix (mix.s: MOVEM, arithmetic, shifts,
// MULU, branches, memory traffic through a direct RAM bank and through bank handlers), run one
// 3,420-clock line at a time like the frame loop. Reports emulated 68000 cycles per host second
// and the multiple of real time (7.67 MHz NTSC).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "core/cpu68000/m68000.h"

namespace {

std::uint16_t port_latch;
std::uint32_t port_read_word(std::uint32_t) { return port_latch; }
void port_write_word(std::uint32_t, std::uint32_t v) { port_latch = static_cast<std::uint16_t>(v); }
std::uint32_t port_read_byte(std::uint32_t a) { return a & 1 ? port_latch & 0xFF : port_latch >> 8; }
void port_write_byte(std::uint32_t, std::uint32_t v) { port_latch = static_cast<std::uint16_t>(v); }

bool setup(std::unique_ptr<std::uint8_t[]> &ram)
{
    ram.reset(new std::uint8_t[2 * 65536]());
    std::FILE *f = std::fopen(KRVX_M68000_BENCH_PROGRAM, "rb");
    if (!f)
        return false;
    std::uint8_t buffer[65536];
    std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    for (std::size_t i = 0; i < n; i++)
        ram[i ^ 1] = buffer[i];
    for (unsigned b = 0; b < 256; b++)
        main_cpu.memory_map[b] = m68000_memory_bank{m68000_dummy_page, nullptr, nullptr, nullptr, nullptr};
    main_cpu.memory_map[0].base = ram.get();
    main_cpu.memory_map[1].base = ram.get() + 65536;
    main_cpu.memory_map[0x20] = m68000_memory_bank{m68000_dummy_page, port_read_byte, port_read_word,
                                                   port_write_byte, port_write_word};
    main_cpu.address_error_enabled = 1;
    m68000_reset_cycle_ratio();
    m68000_reset();
    main_cpu.cycles = 0;
    return n > 0;
}

void BM_M68000InstructionMix(benchmark::State &state)
{
    std::unique_ptr<std::uint8_t[]> ram;
    if (!setup(ram)) {
        state.SkipWithError("cannot read " KRVX_M68000_BENCH_PROGRAM);
        return;
    }
    constexpr std::uint32_t frame = 262 * 3420;
    double clocks = 0;
    for (auto _ : state) {
        main_cpu.cycles = 0;
        for (std::uint32_t line_end = 3420; line_end <= frame; line_end += 3420)
            m68000_run_until(line_end);
        clocks += main_cpu.cycles;
    }
    double cycles = clocks / 7;
    state.counters["m68k_cycles_per_s"] = benchmark::Counter(cycles, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(cycles / 7670453.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_M68000InstructionMix)->Unit(benchmark::kMillisecond);

} // namespace
