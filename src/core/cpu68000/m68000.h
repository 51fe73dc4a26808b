// The 68000 processor: state record, memory map of 64 KB banks and the operations the rest of the
// system calls. One record layout serves both instances: main_cpu (the console's CPU, time in
// master clocks, 7 per cycle) and sub_cpu (the CD unit's CPU, 4 CD-unit units per cycle).
// Bank stores hold 16-bit words in host order: the byte at address A is at offset
// (A & 0xFFFF) ^ 1 of its bank's base.
#pragma once

#include <array>
#include <csetjmp>
#include <cstddef>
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
    std::uint32_t exception_processing; // 8 from an interrupt, illegal or privilege entry to RTE
    std::uint32_t fault_pending;        // 1 from an address error to RTE, and during reset
    std::uint32_t address_error_enabled;
    std::jmp_buf fault_jump_buffer; // recovery point of the outermost run
    std::uint32_t fault_address;
    std::uint32_t fault_access_read;   // 0x10 read, 0 write
    std::uint32_t fault_function_code; // 1 user data, 5 supervisor data
    // Both instances.
    std::uint32_t cycle_ratio; // 12.20 fixed point, 0x100000 = 1.0
    std::uint32_t delayed_interrupt_busy; // main only
    // Main only: the armed recovery point (fault_jump_buffer, or a nested entry's own), null
    // outside every entry point that makes guest accesses. Not part of any saved state.
    std::jmp_buf *fault_recovery;
};

extern m68000_cpu main_cpu;
extern m68000_cpu sub_cpu;

// Shared zeroed 64 KB store: every bank of both maps points at it until its owner installs one,
// so no fetch, PC-relative read or reset vector read ever meets a null base.
extern std::uint8_t m68000_dummy_page[65536];

using m68000_handler = void (*)();
inline constexpr std::size_t m68000_register_block_size = 90;

// ---- main instance (main_cpu) ----
extern const std::array<m68000_handler, 65536> m68000_opcode_table;
extern const std::array<std::uint8_t, 65536> m68000_cycle_table; // master clocks
extern const std::array<std::uint16_t, 256> m68000_exception_cycle_table;

// On: a loop that waits on a bit of a device register charges its rounds at once while the
// device says the bit holds (the bus's bus_m68k_poll_steady_until), and so does a BRA.S to
// itself up to the run's target. Tests turn it off to compare.
extern bool m68000_skip_polls;

void m68000_run_until(std::uint32_t target);
void m68000_reset();
void m68000_halt();
void m68000_resume();
std::uint32_t m68000_get_register(std::uint32_t id);
void m68000_set_register(std::uint32_t id, std::uint32_t value);
std::uint32_t m68000_current_instruction_cycles();
void m68000_reset_cycle_ratio();
void m68000_set_interrupt_level(unsigned level);
void m68000_merge_interrupt_level(unsigned level);
void m68000_set_interrupt_level_delayed(unsigned level);
void m68000_set_status_register(std::uint32_t value);
std::uint32_t m68000_begin_exception();
// The 90-byte little-endian register block of a save state. Load returns 0 for a short block
// and then changes nothing.
std::size_t m68000_save_register_block(std::uint8_t *out);
std::size_t m68000_load_register_block(const std::uint8_t *data, std::size_t length);

// ---- sub instance (sub_cpu): the same operations, time in CD-unit units ----
extern const std::array<m68000_handler, 65536> m68000_sub_opcode_table;
extern const std::array<std::uint8_t, 65536> m68000_sub_cycle_table;
extern const std::array<std::uint16_t, 256> m68000_sub_exception_cycle_table;

void m68000_sub_run_until(std::uint32_t target);
void m68000_sub_reset();
void m68000_sub_halt();
void m68000_sub_resume();
std::uint32_t m68000_sub_get_register(std::uint32_t id);
void m68000_sub_set_register(std::uint32_t id, std::uint32_t value);
std::uint32_t m68000_sub_current_instruction_cycles();
void m68000_sub_reset_cycle_ratio();
void m68000_sub_set_status_register(std::uint32_t value);
std::size_t m68000_sub_save_register_block(std::uint8_t *out);
std::size_t m68000_sub_load_register_block(const std::uint8_t *data, std::size_t length);
// The sub instance's interrupt input: a 6-bit mask of pending levels 1-6, highest wins.
void m68000_set_pending_interrupts(unsigned mask);
