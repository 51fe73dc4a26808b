// Z80 timing and flag tables. Every cycle entry is master clocks (T-states x 15); a conditional
// instruction's entry is its not-taken time and z80_cycles_extra holds what a taken branch, a
// block repeat, INI/IND and an interrupt acceptance add. The 8-bit add and subtract flags are
// indexed by [carry-in][old A][result], which determine the operand.
#pragma once

#include <array>
#include <cstdint>

using z80_cycle_table = std::array<std::uint16_t, 256>;

extern const z80_cycle_table z80_cycles_op;    // unprefixed opcode
extern const z80_cycle_table z80_cycles_cb;    // byte after CB
extern const z80_cycle_table z80_cycles_ed;    // byte after ED
extern const z80_cycle_table z80_cycles_xy;    // byte after DD or FD
extern const z80_cycle_table z80_cycles_xycb;  // fourth byte of DD CB d op / FD CB d op
extern const z80_cycle_table z80_cycles_extra; // conditional extras by opcode (or ED byte)
extern const z80_cycle_table *const z80_cycle_tables[6];

enum : std::uint8_t {
    z80_flag_c = 0x01,
    z80_flag_n = 0x02,
    z80_flag_pv = 0x04,
    z80_flag_3 = 0x08,
    z80_flag_h = 0x10,
    z80_flag_5 = 0x20,
    z80_flag_z = 0x40,
    z80_flag_s = 0x80,
};

// [carry][a][result] flattened: carry << 16 | a << 8 | result.
// Built by z80_init (z80_build_flag_tables); the others are compile-time constants.
extern std::array<std::uint8_t, 2 * 256 * 256> z80_flags_add;
extern std::array<std::uint8_t, 2 * 256 * 256> z80_flags_sub;
void z80_build_flag_tables();
extern const std::array<std::uint8_t, 256> z80_flags_inc;
extern const std::array<std::uint8_t, 256> z80_flags_dec;
extern const std::array<std::uint8_t, 256> z80_flags_szp;
extern const std::array<std::uint8_t, 256> z80_flags_szbit;
extern const std::array<std::uint8_t, 256> z80_flags_sz;

inline constexpr unsigned z80_flags_index(unsigned carry, unsigned a, unsigned result)
{
    return carry << 16 | a << 8 | result;
}
