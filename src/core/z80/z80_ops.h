// The unprefixed Z80 instruction set as one template over the register traits: hl_regs gives the
// plain opcodes (inlined into the run loop), ix_regs and iy_regs the DD and FD forms, where HL
// becomes IX, H and L the halves, and (HL) becomes (IX+d) with H and L kept as they are.
// Time has been charged at the fetch; only taken branches add their extra here, after the access.
#pragma once

#include "core/z80/z80_internal.h"

namespace z80 {

// rp table: BC DE HL SP (with HL replaced by the index register).
template <class X, unsigned P>
Z80_INLINE std::uint32_t &pair16()
{
    // Only slot 2 depends on X, which is how DD 29 becomes ADD IX,IX while BC, DE and SP keep
    // their meaning. Writers must keep the value within 16 bits themselves.
    if constexpr (P == 0) return z80_cpu.bc;
    else if constexpr (P == 1) return z80_cpu.de;
    else if constexpr (P == 2) return X::pair();
    else return z80_cpu.sp;
}
// rp2 table for PUSH and POP: BC DE HL AF.
template <class X, unsigned P>
Z80_INLINE std::uint32_t &pair16_af()
{
    // Slot 3 is AF instead of SP, so POP AF replaces all eight bits of F.
    if constexpr (P == 3) return z80_cpu.af;
    else return pair16<X, P>();
}

// Expects pc already past the displacement and e sign-extended to 32 bits, as fetch_disp returns
// it. The unsigned sum then wraps correctly: 0x8002 + 0xFFFFFFFE masks to 0x8000.
Z80_INLINE void jump_relative(unsigned e)
{
    z80_cpu.pc = (z80_cpu.pc + e) & 0xFFFF;
    z80_cpu.wz = z80_cpu.pc;
}

// Op is split at compile time, so each instantiation keeps just its own branch. On entry pc is one
// past the opcode; operand bytes are fetched in stream order, and whatever pushes pc must do so
// after those fetches.
template <class X, unsigned Op>
Z80_INLINE void exec()
{
    static_assert(Op != 0xCB && Op != 0xDD && Op != 0xED && Op != 0xFD,
                  "prefixes are dispatched by the run loop and the prefix tables");
    constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;

    if constexpr (x == 1) {
        if constexpr (Op == 0x76) {
            // HALT: stay on the opcode so that every pass of the loop runs it again.
            z80_cpu.halted = 1;
            // Under DD or FD this lands on the 76 byte and not on the prefix, so the next pass
            // runs the plain HALT, which then makes the idle call itself.
            z80_cpu.pc = (z80_cpu.pc - 1) & 0xFFFF;
            if constexpr (!X::indexed)
                z80_skip_idle_rounds(z80_cycles_op[Op]);
        } else if constexpr (z == 6) {
            set_r8<hl_regs, y>(rd(X::memory_address())); // LD r,(IX+d) loads H/L, not a half
        } else if constexpr (y == 6) {
            // Reads the displacement, so it must run once and before the store. The source uses
            // hl_regs: DD 74 stores H, not the high half of IX.
            unsigned ea = X::memory_address();
            wr(ea, get_r8<hl_regs, z>());
        } else if constexpr (y != z) {
            // LD r,r with equal fields generates no code; the fetch was the whole instruction.
            set_r8<X, y>(get_r8<X, z>());
        }
    } else if constexpr (x == 2) {
        if constexpr (z == 6)
            alu<y>(rd(X::memory_address()));
        else
            alu<y>(get_r8<X, z>());
    } else if constexpr (x == 0) {
        if constexpr (z == 0) {
            if constexpr (y == 1) {
                std::uint32_t t = z80_cpu.af;
                z80_cpu.af = z80_cpu.af_alt;
                z80_cpu.af_alt = t;
            } else if constexpr (y == 2) {
                // Fetched before the test so that pc passes the displacement even when the loop
                // ends.
                unsigned e = fetch_disp();
                // DJNZ leaves F alone. B = 0 wraps to 0xFF and is taken, giving 256 rounds.
                unsigned b = (hi(z80_cpu.bc) - 1) & 0xFF;
                set_hi(z80_cpu.bc, b);
                if (b) {
                    jump_relative(e);
                    add_cycles(z80_cycles_extra[0x10]);
                }
            } else if constexpr (y == 3) {
                // No extra time: the base entry for 0x18 already includes the jump.
                jump_relative(fetch_disp());
            } else if constexpr (y >= 4) {
                // Fields 4 to 7 map to conditions 0 to 3, so only NZ, Z, NC and C exist for JR.
                unsigned e = fetch_disp();
                if (condition<y - 4>()) {
                    jump_relative(e);
                    add_cycles(z80_cycles_extra[Op]);
                }
            }
        } else if constexpr (z == 1) {
            if constexpr (q == 0) {
                pair16<X, p>() = fetch16();
            } else {
                std::uint32_t &hl = X::pair();
                // Both operands are copied first because ADD HL,HL names the same register twice
                // and hl is written before the flags are computed.
                unsigned old = hl, v = pair16<X, p>();
                unsigned res = old + v;
                z80_cpu.wz = (old + 1) & 0xFFFF;
                hl = res & 0xFFFF;
                // S, Z and P/V survive. C is bit 16 of the sum and H the carry into bit 12: 0x0FFF
                // + 1 = 0x1000 sets H and leaves C clear.
                set_f((reg_f() & 0xC4) | ((res >> 16) & 1) | ((res >> 8) & 0x28) |
                      (((old ^ v ^ res) >> 8) & 0x10));
            }
        } else if constexpr (z == 2) {
            if constexpr (p <= 1) {
                unsigned address = pair16<X, p>();
                if constexpr (q == 0) {
                    wr(address, reg_a());
                    // A store leaves A in the high half of wz, and the low half wraps on its own:
                    // A = 0x12 at address 0x40FF gives 0x1200. The load below gives the full
                    // address plus one, 0x4100.
                    z80_cpu.wz = ((address + 1) & 0xFF) | reg_a() << 8;
                } else {
                    set_a(rd(address));
                    z80_cpu.wz = (address + 1) & 0xFFFF;
                }
            } else if constexpr (p == 2) {
                unsigned nn = fetch16();
                if constexpr (q == 0)
                    wr16(nn, X::pair());
                else
                    X::pair() = rd16(nn);
                z80_cpu.wz = (nn + 1) & 0xFFFF;
            } else {
                unsigned nn = fetch16();
                if constexpr (q == 0) {
                    wr(nn, reg_a());
                    // Same wz rule as the stores through BC and DE: A above, the low byte of nn +
                    // 1 below.
                    z80_cpu.wz = ((nn + 1) & 0xFF) | reg_a() << 8;
                } else {
                    set_a(rd(nn));
                    z80_cpu.wz = (nn + 1) & 0xFFFF;
                }
            }
        } else if constexpr (z == 3) {
            std::uint32_t &rr = pair16<X, p>();
            // 16-bit INC and DEC touch no flags; adding 0xFFFF and masking is the decrement.
            rr = (rr + (q ? 0xFFFF : 1)) & 0xFFFF;
        } else if constexpr (z == 4 || z == 5) {
            constexpr bool inc = z == 4;
            // The result alone picks the flags, since the operand is one away from it: 0x7F to
            // 0x80 looks up 0x94, with S, H and P/V set. Carry is merged in from the old F.
            auto step = [](unsigned v) {
                unsigned r = (v + (inc ? 1 : 0xFF)) & 0xFF;
                set_f(carry() | (inc ? z80_flags_inc[r] : z80_flags_dec[r]));
                return r;
            };
            if constexpr (y == 6) {
                // The address is kept for both accesses; asking for it again would consume another
                // byte of the instruction stream as a displacement.
                unsigned ea = X::memory_address();
                wr(ea, step(rd(ea)));
            } else {
                set_r8<X, y>(step(get_r8<X, y>()));
            }
        } else if constexpr (z == 6) {
            if constexpr (y == 6) {
                unsigned ea = X::memory_address(); // the displacement precedes the immediate
                wr(ea, fetch8());
            } else {
                set_r8<X, y>(fetch8());
            }
        } else {
            // The four rotates below keep S, Z and P/V through the 0xC4 mask, unlike the CB forms,
            // which recompute them.
            unsigned a = reg_a(), f = reg_f();
            if constexpr (y == 0) { // RLCA
                a = (a << 1 | a >> 7) & 0xFF;
                // Bit 0 of the rotated A is the old bit 7, so mask 0x29 picks up the carry along
                // with bits 5 and 3: A = 0x81 becomes 0x03 with C set.
                z80_cpu.af = a << 8 | (f & 0xC4) | (a & 0x29);
            } else if constexpr (y == 1) { // RRCA
                unsigned c = a & 1;
                a = (a >> 1 | a << 7) & 0xFF;
                z80_cpu.af = a << 8 | (f & 0xC4) | c | (a & 0x28);
            } else if constexpr (y == 2) { // RLA
                // The outgoing bit is saved before A changes, and the old carry enters at the
                // other end.
                unsigned c = a >> 7;
                a = (a << 1 | (f & 1)) & 0xFF;
                z80_cpu.af = a << 8 | (f & 0xC4) | c | (a & 0x28);
            } else if constexpr (y == 3) { // RRA
                unsigned c = a & 1;
                a = a >> 1 | (f & 1) << 7;
                z80_cpu.af = a << 8 | (f & 0xC4) | c | (a & 0x28);
            } else if constexpr (y == 4) { // DAA
                // Both tests use A before any correction. After 0x15 + 0x27 = 0x3C the low digit
                // exceeds 9, so 6 is added to give 0x42; 0x9A needs 0x66 and wraps to 0 with C
                // set.
                bool low = (a & 0x0F) > 9 || (f & z80_flag_h);
                bool high = (f & z80_flag_c) || a > 0x99;
                unsigned adjust = (low ? 0x06 : 0) | (high ? 0x60 : 0);
                unsigned t = (f & z80_flag_n) ? a - adjust : a + adjust;
                // N and an existing carry are kept, so DAA can set C but not clear it. H is the
                // change in bit 4 caused by the correction.
                unsigned nf = (f & 0x03) | (a > 0x99 ? z80_flag_c : 0) | ((a ^ t) & z80_flag_h) |
                              z80_flags_szp[t & 0xFF];
                z80_cpu.af = (t & 0xFF) << 8 | nf;
            } else if constexpr (y == 5) { // CPL
                a ^= 0xFF;
                z80_cpu.af = a << 8 | (f & 0xC5) | (a & 0x28) | z80_flag_h | z80_flag_n;
            } else if constexpr (y == 6) { // SCF
                // H and N are cleared; bits 5 and 3 of A are ORed onto those already in F.
                set_f((f & 0xEC) | (a & 0x28) | z80_flag_c);
            } else { // CCF
                // The old carry is copied to H before the XOR flips C: with C set, the result has
                // H set and C clear.
                set_f(((f & 0xED) | (a & 0x28) | (f & 1) << 4) ^ z80_flag_c);
            }
        }
    } else { // x == 3
        if constexpr (z == 0) {
            // When not taken, neither the stack nor wz is touched.
            if (condition<y>()) {
                z80_cpu.pc = z80_cpu.wz = pop();
                add_cycles(z80_cycles_extra[Op]);
            }
        } else if constexpr (z == 1) {
            if constexpr (q == 0) {
                pair16_af<X, p>() = pop();
            } else if constexpr (p == 0) {
                z80_cpu.pc = z80_cpu.wz = pop();
            } else if constexpr (p == 1) {
                std::uint32_t t;
                // EXX names HL directly instead of X::pair(), so IX and IY stay out of the
                // exchange under a prefix.
                t = z80_cpu.bc, z80_cpu.bc = z80_cpu.bc_alt, z80_cpu.bc_alt = t;
                t = z80_cpu.de, z80_cpu.de = z80_cpu.de_alt, z80_cpu.de_alt = t;
                t = z80_cpu.hl, z80_cpu.hl = z80_cpu.hl_alt, z80_cpu.hl_alt = t;
            } else if constexpr (p == 2) {
                // The register value itself is the target: no memory is read, and wz keeps its
                // value.
                z80_cpu.pc = X::pair();
            } else {
                z80_cpu.sp = X::pair();
            }
        } else if constexpr (z == 2) {
            // The target is fetched and left in wz whether or not the jump is taken. Both outcomes
            // take the same time, so nothing is added.
            unsigned nn = fetch16();
            z80_cpu.wz = nn;
            if (condition<y>())
                z80_cpu.pc = nn;
        } else if constexpr (z == 3) {
            if constexpr (y == 0) {
                // pc - 1 is the opcode's address only without a prefix, hence the exclusion of the
                // indexed forms below. JP 0x8000 located at 0x8000 matches.
                const unsigned at = (z80_cpu.pc - 1) & 0xFFFF;
                z80_cpu.pc = z80_cpu.wz = fetch16();
                if constexpr (!X::indexed)
                    if (z80_cpu.pc == at)
                        z80_skip_idle_rounds(z80_cycles_op[Op]);
            } else if constexpr (y == 2) {
                unsigned n = fetch8(), a = reg_a();
                port_out(a << 8 | n, a);
                // The low half wraps without a carry: n = 0xFF with A = 0x12 leaves 0x1200, while
                // IN A,(n) below leaves 0x1300.
                z80_cpu.wz = ((n + 1) & 0xFF) | a << 8;
            } else if constexpr (y == 3) {
                // The port is formed from the old A, which the input then overwrites, so wz must
                // come from this copy.
                unsigned port = reg_a() << 8 | fetch8();
                set_a(port_in(port));
                z80_cpu.wz = (port + 1) & 0xFFFF;
            } else if constexpr (y == 4) {
                unsigned sp = z80_cpu.sp;
                // Both stack bytes are read before either is written, and the register is replaced
                // last because the stores need its old value. SP does not move.
                unsigned v = rd(sp);
                v |= rd(sp + 1) << 8;
                std::uint32_t &hl = X::pair();
                wr(sp, hl);
                wr(sp + 1, hl >> 8);
                hl = z80_cpu.wz = v;
            } else if constexpr (y == 5) {
                std::uint32_t t = z80_cpu.de; // EX DE,HL never involves IX or IY
                z80_cpu.de = z80_cpu.hl;
                z80_cpu.hl = t;
            } else if constexpr (y == 6) {
                z80_cpu.iff1 = z80_cpu.iff2 = 0;
            } else if constexpr (y == 7) {
                z80_cpu.iff1 = z80_cpu.iff2 = 1;
                // Nothing in this template clears ei_delay; it is left for the caller to act on
                // and reset.
                z80_cpu.ei_delay = 1;
            }
        } else if constexpr (z == 4) {
            // The operand is fetched before the push so that the return address lies beyond it: a
            // CALL at 0x8000 pushes 0x8003. An untaken call still sets wz.
            unsigned nn = fetch16();
            z80_cpu.wz = nn;
            if (condition<y>()) {
                push(z80_cpu.pc);
                z80_cpu.pc = nn;
                add_cycles(z80_cycles_extra[Op]);
            }
        } else if constexpr (z == 5) {
            if constexpr (q == 0) {
                push(pair16_af<X, p>());
            } else {
                // With q = 1 the other values of p are the DD, ED and FD prefixes, which do not
                // reach this template.
                static_assert(p == 0);
                unsigned nn = fetch16();
                push(z80_cpu.pc);
                z80_cpu.pc = z80_cpu.wz = nn;
            }
        } else if constexpr (z == 6) {
            alu<y>(fetch8());
        } else {
            push(z80_cpu.pc);
            // The target comes from the opcode field: 0xFF has y = 7 and goes to 0x38. The pushed
            // address is that of the byte after the opcode.
            z80_cpu.pc = z80_cpu.wz = y * 8;
        }
    }
}

} // namespace z80

// Expands M(n) for every opcode 0x00-0xFF.
#define Z80_OPCODES_16(M, h)                                                                   \
    M(h##0) M(h##1) M(h##2) M(h##3) M(h##4) M(h##5) M(h##6) M(h##7) M(h##8) M(h##9) M(h##A)    \
        M(h##B) M(h##C) M(h##D) M(h##E) M(h##F)
// M receives pasted literals such as 0x3A, usable as case labels or template arguments. The four
// prefix bytes are included, so M must treat them separately: exec refuses to compile for them.
#define Z80_OPCODES_256(M)                                                                     \
    Z80_OPCODES_16(M, 0x0) Z80_OPCODES_16(M, 0x1) Z80_OPCODES_16(M, 0x2)                       \
    Z80_OPCODES_16(M, 0x3) Z80_OPCODES_16(M, 0x4) Z80_OPCODES_16(M, 0x5)                       \
    Z80_OPCODES_16(M, 0x6) Z80_OPCODES_16(M, 0x7) Z80_OPCODES_16(M, 0x8)                       \
    Z80_OPCODES_16(M, 0x9) Z80_OPCODES_16(M, 0xA) Z80_OPCODES_16(M, 0xB)                       \
    Z80_OPCODES_16(M, 0xC) Z80_OPCODES_16(M, 0xD) Z80_OPCODES_16(M, 0xE)                       \
    Z80_OPCODES_16(M, 0xF)
