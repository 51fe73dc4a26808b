// The Z80 processor: register record, memory and port hooks, page maps and the operations the
// console calls. Time is counted in master clocks (15 per T-state) from the start of the frame.
// Opcode and operand bytes are read straight from z80_read_map; every data access and every port
// access goes through the four hooks, which may change z80_cpu.cycles (wait states, lock-up).
#pragma once

#include <cstddef>
#include <cstdint>

// Hooks get the 16-bit address or port in a 32-bit word; only the low byte of a read is used.
using z80_read_hook = std::uint32_t (*)(std::uint32_t address);
using z80_write_hook = void (*)(std::uint32_t address, std::uint32_t value);
// Interrupt acknowledge: bits 0-7 the mode-2 vector low byte; in mode 0 bits 16-23 the opcode on
// the bus (0xC3 JP, 0xCD CALL, anything else RST), bits 0-15 the JP/CALL target, bits 3-5 the RST.
using z80_irq_callback = std::uint32_t (*)(int line);

struct z80_state {
    // 16-bit registers in 32-bit slots whose upper half is always zero; low byte is F, C, E, L.
    std::uint32_t pc, sp, af, bc, de, hl, ix, iy, wz;
    std::uint32_t af_alt, bc_alt, de_alt, hl_alt;
    std::uint8_t r;  // refresh counter, all eight bits count opcode fetches
    std::uint8_t r7; // bit 7 of R as last loaded by LD R,A (0x00 or 0x80)
    std::uint8_t iff1, iff2;
    std::uint8_t halted;
    std::uint8_t interrupt_mode;
    std::uint8_t i;
    std::uint8_t nmi_line; // last level given to z80_set_nmi_line
    std::uint8_t irq_line; // nonzero: maskable interrupt asserted (level-sensitive)
    std::uint8_t ei_delay; // 1 from an EI until the next opcode fetch
    std::uint32_t cycles;  // master clocks since the frame start; 0xFFFFFFFF is the lock-up value
    z80_irq_callback irq_callback;
};

extern z80_state z80_cpu;

// 64 pages of 1 KB each: the byte at address a is map[a >> 10][a & 0x3FF]. The read map serves
// every opcode and operand fetch; the write map belongs to the console's mappers.
extern std::uint8_t *z80_read_map[64];
extern std::uint8_t *z80_write_map[64];

extern z80_read_hook z80_memory_read;
extern z80_write_hook z80_memory_write;
extern z80_read_hook z80_port_read;
extern z80_write_hook z80_port_write;

// The save-state form of z80_cpu: 19 little-endian 32-bit words, bytes 52-63 the 8-bit fields.
// Bytes 68-71 are a spare word and bytes 72-75 the acknowledge-callback slot, both always
// written as 0 and ignored on load, so a block never carries a host pointer and equal states
// give equal files.
inline constexpr std::size_t z80_register_block_size = 76;

// On: a JP to itself or a HALT that only an interrupt could end runs on to the run's target in
// one step, with the time and refresh count of every round. Tests turn it off to compare.
extern bool z80_skip_idle;

void z80_init(z80_irq_callback irq_callback);
void z80_reset();
// Runs whole instructions while cycles is below target (unsigned, master clocks).
void z80_run(std::uint32_t target);
void z80_set_irq_line(unsigned state);
// A rising edge takes the NMI at once, whatever IFF1 says.
void z80_set_nmi_line(unsigned state);
// Writes the 76-byte block; returns buffer (null does nothing).
std::uint8_t *z80_get_registers(std::uint8_t *buffer);
// Loads a 76-byte block, masked to what the hardware can hold; the callback stays installed.
void z80_set_registers(const std::uint8_t *buffer);
// The 16-bit operand fetch of the unprefixed instructions (instruction stream, wraps at 16 bits).
std::uint32_t z80_fetch_word();
