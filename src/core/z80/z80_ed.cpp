// ED-prefixed instructions: I/O through C, 16-bit ADC/SBC, 16-bit loads, NEG, RETN/RETI, IM, the
// I and R transfers, RRD/RLD and the block instructions. A repeating block instruction moves pc
// back onto itself, so each iteration is a separate pass of the run loop (fetch, R, interrupt
// test). Undefined codes are 8-T-state no-operations.
#include "core/z80/z80_internal.h"

#include <utility>

using namespace z80;

namespace {

// Returns a reference, so one accessor is both the source of ED 43 and the target of ED 4B. A
// store through it is not masked; callers must supply a value within 16 bits, as rd16 does.
template <unsigned P>
Z80_INLINE std::uint32_t &ed_pair()
{
    if constexpr (P == 0) return z80_cpu.bc;
    else if constexpr (P == 1) return z80_cpu.de;
    else if constexpr (P == 2) return z80_cpu.hl;
    else return z80_cpu.sp;
}

// By now pc is past both opcode bytes, so stepping back 2 lands on the ED prefix again: 0x8002
// becomes 0x8000. Callers that derive wz from pc must do so before this call.
Z80_INLINE void repeat_block(unsigned op)
{
    z80_cpu.pc = (z80_cpu.pc - 2) & 0xFFFF;
    add_cycles(z80_cycles_extra[op]);
}

// Flags of the block I/O instructions, from the byte moved and k (byte + C +/- 1, or + L).
Z80_INLINE void block_io_flags(unsigned v, unsigned k)
{
    // B must already hold its decremented value here, because S, Z, bits 5 and 3 and the parity
    // term all depend on it.
    unsigned b = hi(z80_cpu.bc);
    // H and C are set together when k exceeds 8 bits. With v = 0x80, k = 0x101 and B = 1, N, H and
    // C are set, and (1 ^ 1) = 0 has even parity, so F is 0x17.
    set_f(z80_flags_sz[b] | (v & 0x80 ? z80_flag_n : 0) |
          (k > 0xFF ? z80_flag_h | z80_flag_c : 0) | (z80_flags_szp[(k & 7) ^ b] & z80_flag_pv));
}

template <unsigned Op>
void ed_op()
{
    constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
    if constexpr (x == 1) {
        if constexpr (z == 0) {
            // The whole of BC is the port address. The read comes before the register is stored,
            // so IN B,(C) and IN C,(C) still address the old BC.
            unsigned v = port_in(z80_cpu.bc);
            if constexpr (y != 6)
                set_r8<hl_regs, y>(v); // ED 70 only sets the flags
            set_f(carry() | z80_flags_szp[v]);
            if constexpr (y == 7)
                z80_cpu.wz = (z80_cpu.bc + 1) & 0xFFFF;
        } else if constexpr (z == 1) {
            unsigned v = 0; // ED 71 writes 0
            if constexpr (y != 6)
                v = get_r8<hl_regs, y>();
            port_out(z80_cpu.bc, v);
            if constexpr (y == 7)
                z80_cpu.wz = (z80_cpu.bc + 1) & 0xFFFF;
        } else if constexpr (z == 2) {
            // Operands and carry are copied before HL and F are overwritten; with p = 2 the
            // operand is HL itself.
            unsigned hl = z80_cpu.hl, v = ed_pair<p>(), c = carry();
            z80_cpu.wz = (hl + 1) & 0xFFFF;
            std::uint32_t res;
            unsigned overflow;
            if constexpr (q == 0) {
                // A borrow wraps the 32-bit result and leaves bit 16 set, so the carry test below
                // serves both directions: 0 - 1 gives 0xFFFFFFFF.
                res = hl - v - c;
                // Signed overflow: the operands differ in sign and the result's sign differs from
                // HL's. Shifting bit 15 right by 13 puts it on P/V: for 0x8000 - 1, 0x8001 >> 13 =
                // 4.
                overflow = (((hl ^ v) & (hl ^ res)) >> 13) & z80_flag_pv;
            } else {
                res = hl + v + c;
                overflow = ((~(hl ^ v) & (hl ^ res)) >> 13) & z80_flag_pv;
            }
            z80_cpu.hl = res & 0xFFFF;
            // S and bits 5 and 3 come from the high byte, while Z looks at all 16 bits. H is the
            // carry or borrow into bit 12, moved down to bit 4.
            set_f(((res >> 16) & 1) | ((res >> 8) & 0xA8) | (z80_cpu.hl == 0 ? z80_flag_z : 0) |
                  overflow | (((hl ^ res ^ v) >> 8) & z80_flag_h) | (q == 0 ? z80_flag_n : 0));
        } else if constexpr (z == 3) {
            unsigned nn = fetch16();
            if constexpr (q == 0)
                wr16(nn, ed_pair<p>());
            else
                ed_pair<p>() = rd16(nn);
            z80_cpu.wz = (nn + 1) & 0xFFFF;
        } else if constexpr (z == 4) {
            // The table recovers the operand from old A = 0 and the result. A = 0x80 stays 0x80
            // with P/V and C set; A = 0 leaves C clear.
            unsigned r = (0u - reg_a()) & 0xFF;
            z80_cpu.af = r << 8 | z80_flags_sub[z80_flags_index(0, 0, r)];
        } else if constexpr (z == 5) {
            // RETN and RETI share this path, so both copy iff2 back to iff1.
            z80_cpu.pc = z80_cpu.wz = pop();
            z80_cpu.iff1 = z80_cpu.iff2;
        } else if constexpr (z == 6) {
            constexpr std::uint8_t modes[8] = {0, 0, 1, 2, 0, 0, 1, 2};
            z80_cpu.interrupt_mode = modes[y];
        } else {
            if constexpr (y == 0) {
                z80_cpu.i = static_cast<std::uint8_t>(reg_a());
            } else if constexpr (y == 1) {
                // Bit 7 is held apart in r7 because the read below takes only the low seven bits
                // of r. Counting r past 0x7F therefore cannot alter the bit a program stored.
                z80_cpu.r = static_cast<std::uint8_t>(reg_a());
                z80_cpu.r7 = static_cast<std::uint8_t>(reg_a() & 0x80);
            } else if constexpr (y == 2 || y == 3) {
                unsigned a = y == 2 ? z80_cpu.i : (z80_cpu.r & 0x7F) | z80_cpu.r7;
                // iff2 must be 0 or 1 here, since the shift places it directly on P/V. H and N end
                // up clear.
                z80_cpu.af = a << 8 | carry() | z80_flags_sz[a] | z80_cpu.iff2 << 2;
            } else if constexpr (y == 4 || y == 5) {
                // With A = 0x12 and memory 0x34, RRD stores 0x23 and leaves A = 0x14; RLD stores
                // 0x42 and leaves A = 0x13. The high digit of A stays put in both.
                unsigned hl = z80_cpu.hl, v = rd(hl), a = reg_a();
                z80_cpu.wz = (hl + 1) & 0xFFFF;
                if constexpr (y == 4) { // RRD
                    wr(hl, (a << 4 | v >> 4) & 0xFF);
                    a = (a & 0xF0) | (v & 0x0F);
                } else { // RLD
                    wr(hl, (v << 4 | (a & 0x0F)) & 0xFF);
                    a = (a & 0xF0) | v >> 4;
                }
                z80_cpu.af = a << 8 | carry() | z80_flags_szp[a];
            }
        }
    } else if constexpr (x == 2 && z <= 3 && y >= 4) {
        constexpr bool up = (y & 1) == 0, repeat = y >= 6;
        // Adding 0xFFFF and masking to 16 bits subtracts 1, so one expression steps either way.
        constexpr unsigned step = up ? 1 : 0xFFFF;
        if constexpr (z == 0) { // LDI LDD LDIR LDDR
            unsigned v = rd(z80_cpu.hl);
            wr(z80_cpu.de, v);
            // This sum feeds only bits 5 and 3 of F, with bit 5 taken from bit 1 of the sum. A
            // itself is unchanged.
            unsigned n = (v + reg_a()) & 0xFF;
            z80_cpu.hl = (z80_cpu.hl + step) & 0xFFFF;
            z80_cpu.de = (z80_cpu.de + step) & 0xFFFF;
            z80_cpu.bc = (z80_cpu.bc - 1) & 0xFFFF;
            set_f((reg_f() & 0xC1) | (n & 0x02 ? z80_flag_5 : 0) | (n & z80_flag_3) |
                  (z80_cpu.bc ? z80_flag_pv : 0));
            // BC is tested after the decrement, so starting from 0 it wraps to 0xFFFF and the
            // repeating form moves 65536 bytes.
            if (repeat && z80_cpu.bc) {
                z80_cpu.wz = (z80_cpu.pc - 1) & 0xFFFF;
                repeat_block(Op);
            }
        } else if constexpr (z == 1) { // CPI CPD CPIR CPDR
            unsigned v = rd(z80_cpu.hl), a = reg_a();
            z80_cpu.wz = (z80_cpu.wz + step) & 0xFFFF;
            z80_cpu.hl = (z80_cpu.hl + step) & 0xFFFF;
            unsigned res = (a - v) & 0xFF;
            unsigned h = (a ^ v ^ res) & z80_flag_h;
            // The half-borrow is taken off again for bits 5 and 3 only. A = 0x10 against 0x01
            // gives res = 0x0F with H set, so n = 0x0E and both bits are set.
            unsigned n = (res - (h ? 1 : 0)) & 0xFF;
            z80_cpu.bc = (z80_cpu.bc - 1) & 0xFFFF;
            unsigned f = (z80_flags_sz[res] & 0xD7) | carry() | h | z80_flag_n |
                         (n & 0x02 ? z80_flag_5 : 0) | (n & z80_flag_3) |
                         (z80_cpu.bc ? z80_flag_pv : 0);
            set_f(f);
            // The search ends on a match or when BC runs out; Z tells the two apart, as P/V only
            // reports whether BC is non-zero.
            if (repeat && z80_cpu.bc && !(f & z80_flag_z)) {
                z80_cpu.wz = (z80_cpu.pc - 1) & 0xFFFF;
                repeat_block(Op);
            }
        } else if constexpr (z == 2) { // INI IND INIR INDR
            // Input addresses the port with B before the decrement, whereas the output forms below
            // use B after it.
            unsigned old_bc = z80_cpu.bc;
            unsigned v = port_in(old_bc);
            set_hi(z80_cpu.bc, hi(old_bc) - 1);
            z80_cpu.wz = (old_bc + step) & 0xFFFF;
            // Indexed by the non-repeating opcode because the entries for 0xB2 and 0xBA hold the
            // repeat time. The time is added before the memory write, so the write hook runs with
            // the later cycle count.
            add_cycles(z80_cycles_extra[up ? 0xA2 : 0xAA]);
            wr(z80_cpu.hl, v);
            z80_cpu.hl = (z80_cpu.hl + step) & 0xFFFF;
            block_io_flags(v, v + ((lo(old_bc) + step) & 0xFF));
            // Only B counts here; a start value of 0 becomes 0xFF and gives 256 transfers.
            if (repeat && hi(z80_cpu.bc))
                repeat_block(Op);
        } else { // OUTI OUTD OTIR OTDR
            unsigned v = rd(z80_cpu.hl);
            set_hi(z80_cpu.bc, hi(z80_cpu.bc) - 1);
            z80_cpu.wz = (z80_cpu.bc + step) & 0xFFFF;
            port_out(z80_cpu.bc, v);
            z80_cpu.hl = (z80_cpu.hl + step) & 0xFFFF;
            // L is taken after HL has stepped, so this call must stay below the update of HL.
            block_io_flags(v, v + lo(z80_cpu.hl));
            if (repeat && hi(z80_cpu.bc))
                repeat_block(Op);
        }
    }
    // Everything else: an undefined code, nothing beyond the fetch.
}

template <std::size_t... N>
constexpr std::array<z80_handler, 256> make_ed(std::index_sequence<N...>)
{
    return {{&ed_op<N>...}};
}

} // namespace

// Indexed by the byte after the ED prefix: entry n is ed_op<n>, and undefined codes get an empty
// handler, so no entry is null.
const std::array<z80_handler, 256> z80_ed_handlers = make_ed(std::make_index_sequence<256>{});
