// Test harness for the 68000 core: main_cpu (and sub_cpu) on banks of separately allocated
// 64 KB stores, so that AddressSanitizer sees any access that leaves a bank's store.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/cpu68000/m68000.h"

struct m68000_banks {
    std::vector<std::unique_ptr<std::uint8_t[]>> stores;

    // Banks 0 to count-1 get RAM of their own; the rest stay on the dummy page.
    void install(m68000_cpu &cpu, unsigned count)
    {
        stores.clear();
        for (unsigned b = 0; b < 256; b++)
            cpu.memory_map[b] = m68000_memory_bank{m68000_dummy_page, nullptr, nullptr, nullptr, nullptr};
        for (unsigned b = 0; b < count; b++) {
            stores.emplace_back(new std::uint8_t[65536]());
            cpu.memory_map[b].base = stores.back().get();
        }
    }
};

// Big-endian 68000 view of a bank store.
inline void poke_word(m68000_cpu &cpu, std::uint32_t a, std::uint32_t v)
{
    std::uint8_t *base = cpu.memory_map[a >> 16 & 0xFF].base;
    base[(a & 0xFFFF) ^ 1] = std::uint8_t(v >> 8);
    base[((a + 1) & 0xFFFF) ^ 1] = std::uint8_t(v);
}
inline void poke_long(m68000_cpu &cpu, std::uint32_t a, std::uint32_t v)
{
    poke_word(cpu, a, v >> 16);
    poke_word(cpu, a + 2, v & 0xFFFF);
}
inline std::uint32_t peek_byte(m68000_cpu &cpu, std::uint32_t a)
{
    return cpu.memory_map[a >> 16 & 0xFF].base[(a & 0xFFFF) ^ 1];
}
inline std::uint32_t peek_word(m68000_cpu &cpu, std::uint32_t a)
{
    return peek_byte(cpu, a) << 8 | peek_byte(cpu, a + 1);
}
inline std::uint32_t peek_long(m68000_cpu &cpu, std::uint32_t a)
{
    return peek_word(cpu, a) << 16 | peek_word(cpu, a + 2);
}

// main_cpu with 1 MB of RAM at 0, supervisor mode, SSP 0x8000 (vector 0), code at 0x1000.
class MainCpu : public ::testing::Test {
protected:
    m68000_banks banks;
    static constexpr std::uint32_t code = 0x1000;

    void SetUp() override
    {
        banks.install(main_cpu, 16);
        main_cpu.address_error_enabled = 1;
        main_cpu.cycles = 0;
        main_cpu.exception_processing = 0;
        main_cpu.fault_pending = 0;
        main_cpu.fault_recovery = nullptr;
        m68000_reset_cycle_ratio();
        poke_long(main_cpu, 0, 0x8000);
        poke_long(main_cpu, 4, code);
        for (unsigned v = 2; v < 64; v++) // every exception lands on a NOP pad of its own
            poke_long(main_cpu, v * 4, 0x4000 + v * 16);
        for (std::uint32_t a = 0x4000; a < 0x4400; a += 2)
            poke_word(main_cpu, a, 0x4E71);
        m68000_reset();
        main_cpu.cycles = 0;
        // The reset leaves D0-D7 and A0-A6 as they were: start every test from zero, and with
        // the idle-loop shortcut on, whatever the test before did.
        for (unsigned r = 0; r < 15; ++r)
            main_cpu.registers[r] = 0;
        main_cpu.interrupt_level = 0;
        m68000_skip_polls = true;
    }

    void program(std::initializer_list<std::uint32_t> words, std::uint32_t at = code)
    {
        for (std::uint32_t w : words) {
            poke_word(main_cpu, at, w);
            at += 2;
        }
    }

    // Runs exactly one instruction from the current pc; returns the master clocks it took.
    std::uint32_t step()
    {
        std::uint32_t before = main_cpu.cycles;
        m68000_run_until(before + 1);
        return main_cpu.cycles - before;
    }

    std::uint32_t &d(unsigned n) { return main_cpu.registers[n]; }
    std::uint32_t &a(unsigned n) { return main_cpu.registers[8 + n]; }
    std::uint32_t sr() { return m68000_get_register(17); }
};
