// The 68000 processor: state record, memory map of 64 KB banks and the operations the rest of the
// system calls. One record layout serves both instances: main_cpu (the console's CPU, time in
// master clocks, 7 per cycle) and sub_cpu (the CD unit's CPU, 4 CD-unit units per cycle).
// Bank stores hold 16-bit words in host order: the byte at address A is at offset
// (A & 0xFFFF) ^ 1 of its bank's base.
#pragma once

#include <csetjmp>
#include <cstdint>

// Handlers get the address masked to 24 bits; read handlers return the value zero-extended.
using m68000_read8_handler = std::uint32_t (*)(std::uint32_t address);
using m68000_read16_handler = std::uint32_t (*)(std::uint32_t address);
using m68000_write8_handler = void (*)(std::uint32_t address, std::uint32_t value);
using m68000_write16_handler = void (*)(std::uint32_t address, std::uint32_t value);

struct m68000_memory_bank {
    std::uint8_t *base; // 64 KB store; fetches and PC-relative reads always read it directly
    m68000_read8_handler read_byte;   // null: direct access to base
    m68000_read16_handler read_word;
    m68000_write8_handler write_byte;
    m68000_write16_handler write_word;
};

struct m68000_cpu {
    m68000_memory_bank memory_map[256]; // indexed by address bits 23-16
    std::uint32_t poll_pc;
    std::uint32_t poll_cycle_limit;
    std::uint32_t poll_flags;
    std::uint32_t cycles;       // time since the frame start, in the instance's units
    std::uint32_t cycle_target; // target of the current run
    std::uint32_t registers[16]; // D0-D7, A0-A7 (A7 the active stack pointer)
    std::uint32_t pc;            // next word to fetch
    std::uint32_t saved_stack_pointers[5]; // [0] USP in supervisor mode, [4] SSP in user mode
    std::uint32_t opcode;
    std::uint32_t trace_flag; // SR & 0x8000, never acted on
    std::uint32_t supervisor; // 4 supervisor, 0 user
    std::uint32_t flag_x;     // bit 8
    std::uint32_t flag_n;     // bit 7
    std::uint32_t flag_not_z; // 0 means Z set
    std::uint32_t flag_v;     // bit 7
    std::uint32_t flag_c;     // bit 8
    std::uint32_t interrupt_mask;  // SR mask << 8
    std::uint32_t interrupt_level; // pending level << 8
    std::uint32_t stopped; // bit 0 STOP, bit 1 halted, higher bits polled-register sleep
    // Main instance only.
    std::uint32_t exception_processing;
    std::uint32_t fault_pending;
    std::uint32_t address_error_enabled;
    std::jmp_buf fault_jump_buffer;
    std::uint32_t fault_address;
    std::uint32_t fault_access_read;
    std::uint32_t fault_function_code;
    // Both instances.
    std::uint32_t cycle_ratio; // 12.20 fixed point, 0x100000 = 1.0
    std::uint32_t delayed_interrupt_busy; // main only
};

extern m68000_cpu main_cpu;
extern m68000_cpu sub_cpu;
