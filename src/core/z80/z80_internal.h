// Shared inner workings of the Z80 core: instruction-stream fetches through the read map, data
// and port access through the hooks, register halves, the stack, and the prefixed handler tables.
// Included only by the core's own files. Addresses are masked to 16 bits before every hook call.
#pragma once

#include "core/z80/z80.h"
#include "core/z80/z80_tables.h"

#include <array>
#include <cstdint>

using z80_handler = void (*)();

extern const std::array<z80_handler, 256> z80_cb_handlers;
extern const std::array<z80_handler, 256> z80_ed_handlers;
extern const std::array<z80_handler, 256> z80_dd_handlers;
extern const std::array<z80_handler, 256> z80_fd_handlers;
extern const std::array<z80_handler, 256> z80_xycb_handlers;

// Effective address of the current indexed instruction, handed from the DD CB / FD CB entry to
// the shared bit-instruction handlers. Scratch only: not part of the saved state.
extern std::uint32_t z80_effective_address;
// Target of the z80_run call in progress; an endless DD/FD chain ends once it has passed.
extern std::uint32_t z80_run_target;

// After an instruction that leaves the Z80 where it was (a JP to itself, HALT): the rounds it
// would repeat to the run's target, charged at once when no interrupt can end them.
void z80_skip_idle_rounds(std::uint32_t round);

namespace z80 {

#define Z80_INLINE [[gnu::always_inline]] inline

Z80_INLINE unsigned hi(std::uint32_t pair) { return (pair >> 8) & 0xFF; }
Z80_INLINE unsigned lo(std::uint32_t pair) { return pair & 0xFF; }
Z80_INLINE void set_hi(std::uint32_t &pair, unsigned v) { pair = (pair & 0x00FF) | (v & 0xFF) << 8; }
Z80_INLINE void set_lo(std::uint32_t &pair, unsigned v) { pair = (pair & 0xFF00) | (v & 0xFF); }

Z80_INLINE unsigned reg_a() { return hi(z80_cpu.af); }
Z80_INLINE unsigned reg_f() { return lo(z80_cpu.af); }
Z80_INLINE void set_a(unsigned v) { set_hi(z80_cpu.af, v); }
Z80_INLINE void set_f(unsigned v) { set_lo(z80_cpu.af, v); }
Z80_INLINE unsigned carry() { return z80_cpu.af & z80_flag_c; }

// A hook may have set the lock-up value; time added after it must not wrap to a small count.
Z80_INLINE void add_cycles(std::uint32_t n)
{
    std::uint32_t sum = z80_cpu.cycles + n;
    z80_cpu.cycles = sum < n ? 0xFFFFFFFFu : sum;
}

Z80_INLINE unsigned peek8() { return z80_read_map[z80_cpu.pc >> 10][z80_cpu.pc & 0x3FF]; }
Z80_INLINE unsigned fetch8()
{
    unsigned v = peek8();
    z80_cpu.pc = (z80_cpu.pc + 1) & 0xFFFF;
    return v;
}
Z80_INLINE unsigned fetch16()
{
    unsigned low = fetch8();
    return low | fetch8() << 8;
}
Z80_INLINE unsigned fetch_disp() { return static_cast<unsigned>(static_cast<std::int8_t>(fetch8())); }

Z80_INLINE unsigned rd(unsigned address) { return z80_memory_read(address & 0xFFFF) & 0xFF; }
Z80_INLINE void wr(unsigned address, unsigned v) { z80_memory_write(address & 0xFFFF, v & 0xFF); }
Z80_INLINE unsigned port_in(unsigned port) { return z80_port_read(port & 0xFFFF) & 0xFF; }
Z80_INLINE void port_out(unsigned port, unsigned v) { z80_port_write(port & 0xFFFF, v & 0xFF); }
Z80_INLINE unsigned rd16(unsigned address) { return rd(address) | rd(address + 1) << 8; }
Z80_INLINE void wr16(unsigned address, unsigned v)
{
    wr(address, v);
    wr(address + 1, v >> 8);
}

Z80_INLINE void push(unsigned v)
{
    z80_cpu.sp = (z80_cpu.sp - 2) & 0xFFFF;
    wr(z80_cpu.sp, v);
    wr(z80_cpu.sp + 1, v >> 8);
}
Z80_INLINE unsigned pop()
{
    unsigned v = rd(z80_cpu.sp);
    v |= rd(z80_cpu.sp + 1) << 8;
    z80_cpu.sp = (z80_cpu.sp + 2) & 0xFFFF;
    return v;
}

// Register traits: what "HL", "H", "L" and "(HL)" mean for the unprefixed opcodes (hl_regs) and
// under DD (ix_regs) or FD (iy_regs). The indexed memory operand reads its displacement from the
// instruction stream and leaves the address in wz.
struct hl_regs {
    static constexpr bool indexed = false;
    Z80_INLINE static std::uint32_t &pair() { return z80_cpu.hl; }
    Z80_INLINE static unsigned memory_address() { return z80_cpu.hl; }
};

template <std::uint32_t z80_state::*Reg>
struct index_regs {
    static constexpr bool indexed = true;
    Z80_INLINE static std::uint32_t &pair() { return z80_cpu.*Reg; }
    Z80_INLINE static unsigned memory_address()
    {
        unsigned ea = (z80_cpu.*Reg + fetch_disp()) & 0xFFFF;
        z80_cpu.wz = ea;
        z80_effective_address = ea;
        return ea;
    }
};
using ix_regs = index_regs<&z80_state::ix>;
using iy_regs = index_regs<&z80_state::iy>;

// 8-bit register by its opcode field: 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A (6 is memory).
template <class X, unsigned N>
Z80_INLINE unsigned get_r8()
{
    static_assert(N != 6 && N < 8);
    if constexpr (N == 0) return hi(z80_cpu.bc);
    else if constexpr (N == 1) return lo(z80_cpu.bc);
    else if constexpr (N == 2) return hi(z80_cpu.de);
    else if constexpr (N == 3) return lo(z80_cpu.de);
    else if constexpr (N == 4) return hi(X::pair());
    else if constexpr (N == 5) return lo(X::pair());
    else return reg_a();
}
template <class X, unsigned N>
Z80_INLINE void set_r8(unsigned v)
{
    static_assert(N != 6 && N < 8);
    if constexpr (N == 0) set_hi(z80_cpu.bc, v);
    else if constexpr (N == 1) set_lo(z80_cpu.bc, v);
    else if constexpr (N == 2) set_hi(z80_cpu.de, v);
    else if constexpr (N == 3) set_lo(z80_cpu.de, v);
    else if constexpr (N == 4) set_hi(X::pair(), v);
    else if constexpr (N == 5) set_lo(X::pair(), v);
    else set_a(v);
}

// Condition codes: NZ Z NC C PO PE P M.
template <unsigned Cc>
Z80_INLINE bool condition()
{
    constexpr unsigned masks[4] = {z80_flag_z, z80_flag_c, z80_flag_pv, z80_flag_s};
    bool set = (z80_cpu.af & masks[Cc >> 1]) != 0;
    return (Cc & 1) ? set : !set;
}

// ADD ADC SUB SBC AND XOR OR CP on A.
template <unsigned Op>
Z80_INLINE void alu(unsigned v)
{
    unsigned a = reg_a();
    unsigned r, f;
    if constexpr (Op == 0) {
        r = (a + v) & 0xFF;
        f = z80_flags_add[z80_flags_index(0, a, r)];
    } else if constexpr (Op == 1) {
        unsigned c = carry();
        r = (a + v + c) & 0xFF;
        f = z80_flags_add[z80_flags_index(c, a, r)];
    } else if constexpr (Op == 2 || Op == 7) {
        r = (a - v) & 0xFF;
        f = z80_flags_sub[z80_flags_index(0, a, r)];
        if constexpr (Op == 7) {
            set_f((f & 0xD7) | (v & 0x28)); // CP: bits 5 and 3 come from the operand
            return;
        }
    } else if constexpr (Op == 3) {
        unsigned c = carry();
        r = (a - v - c) & 0xFF;
        f = z80_flags_sub[z80_flags_index(c, a, r)];
    } else if constexpr (Op == 4) {
        r = a & v;
        f = z80_flags_szp[r] | z80_flag_h;
    } else if constexpr (Op == 5) {
        r = a ^ v;
        f = z80_flags_szp[r];
    } else {
        r = a | v;
        f = z80_flags_szp[r];
    }
    z80_cpu.af = r << 8 | f;
}

// CB rotates and shifts: RLC RRC RL RR SLA SRA SLL SRL. Sets F, returns the result.
template <unsigned Op>
Z80_INLINE unsigned rotate_shift(unsigned v)
{
    unsigned r, c;
    if constexpr (Op == 0) { r = (v << 1 | v >> 7) & 0xFF; c = v >> 7; }
    else if constexpr (Op == 1) { r = (v >> 1 | v << 7) & 0xFF; c = v & 1; }
    else if constexpr (Op == 2) { r = (v << 1 | carry()) & 0xFF; c = v >> 7; }
    else if constexpr (Op == 3) { r = v >> 1 | carry() << 7; c = v & 1; }
    else if constexpr (Op == 4) { r = (v << 1) & 0xFF; c = v >> 7; }
    else if constexpr (Op == 5) { r = v >> 1 | (v & 0x80); c = v & 1; }
    else if constexpr (Op == 6) { r = (v << 1 | 1) & 0xFF; c = v >> 7; }
    else { r = v >> 1; c = v & 1; }
    set_f(c | z80_flags_szp[r]);
    return r;
}

// BIT: Z and P/V from the tested bit, S only for bit 7, bits 5 and 3 from `source`.
Z80_INLINE void bit_test(unsigned v, unsigned mask, unsigned source)
{
    set_f(carry() | z80_flag_h | (z80_flags_szbit[v & mask] & 0xD7) | (source & 0x28));
}

} // namespace z80
