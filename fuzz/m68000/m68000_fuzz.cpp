// Runs both 68000 instances on arbitrary programs and register blocks: the first 90 bytes are a
// saved register block (as a save state would bring it), one byte picks address errors and
// handler banks, the rest is the program and data at address 0. Any instruction, any odd
// address, any stack must leave the core inside its stores and its recovery points.
#include <cstdint>
#include <cstring>

#include "core/cpu68000/m68000.h"

namespace {

std::uint8_t ram[4][65536];
std::uint32_t fuzz_read_byte(std::uint32_t a) { return ram[3][(a & 0xFFFF) ^ 1]; }
std::uint32_t fuzz_read_word(std::uint32_t a) { return a & 0xFFFF; }
void fuzz_write_byte(std::uint32_t a, std::uint32_t v) { ram[3][(a & 0xFFFF) ^ 1] = std::uint8_t(v); }
void fuzz_write_word(std::uint32_t, std::uint32_t v)
{
    if (v & 1) // a port write that raises the delayed interrupt, as the VDP's does
        m68000_set_interrupt_level_delayed(v >> 1 & 7);
}

void install(m68000_cpu &cpu, bool handlers)
{
    for (unsigned b = 0; b < 256; b++)
        cpu.memory_map[b] = m68000_memory_bank{m68000_dummy_page, nullptr, nullptr, nullptr, nullptr};
    for (unsigned b = 0; b < 3; b++)
        cpu.memory_map[b].base = ram[b];
    cpu.memory_map[3].base = ram[3];
    if (handlers)
        cpu.memory_map[3] = m68000_memory_bank{ram[3], fuzz_read_byte, fuzz_read_word, fuzz_write_byte,
                                               fuzz_write_word};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 91)
        return 0;
    std::uint8_t flags = data[90];
    std::memset(ram, 0, sizeof ram);
    std::size_t program = size - 91 < sizeof ram[0] ? size - 91 : sizeof ram[0];
    for (std::size_t i = 0; i < program; i++)
        ram[0][i ^ 1] = data[91 + i];

    install(main_cpu, flags & 1);
    main_cpu.address_error_enabled = flags >> 1 & 1;
    main_cpu.cycle_ratio = flags & 4 ? 0x80000 : 0x100000;
    main_cpu.exception_processing = main_cpu.fault_pending = main_cpu.delayed_interrupt_busy = 0;
    main_cpu.cycles = 0;
    m68000_load_register_block(data, 90);
    main_cpu.cycles = 0;
    for (std::uint32_t line = 1; line <= 8; line++)
        m68000_run_until(line * 3420);

    install(sub_cpu, flags & 8);
    sub_cpu.cycles = 0;
    m68000_sub_load_register_block(data, 90);
    sub_cpu.cycles = 0;
    m68000_set_pending_interrupts(flags >> 2);
    for (std::uint32_t line = 1; line <= 8; line++)
        m68000_sub_run_until(line * 3000);
    return 0;
}
