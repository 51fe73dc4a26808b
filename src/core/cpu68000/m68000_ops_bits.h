// 68000 shifts, rotates and bit operations: ASL ASR LSL LSR ROL ROR ROXL ROXR (register and
// memory), BTST BCHG BCLR BSET (dynamic and static bit number), TAS. A register count is Dx mod
// 64 and costs 2 cycles per position, also past the operand width. TAS on memory writes back on
// the sub instance only: the console's bus never completes the read-modify-write cycle.
#pragma once

#include "core/cpu68000/m68000_core.h"

namespace m68k {

// Entry n: the top n bits of the width set (all bits from n = width on).
template <class U, unsigned W> constexpr std::array<U, 65> make_shift_masks()
{
    // Shift counts reach this table only below the operand width, as n or n + 1, so lookups stay
    // at 32 or less.
    std::array<U, 65> t{};
    for (unsigned n = 0; n <= 64; n++) {
        std::uint64_t all = (std::uint64_t(1) << W) - 1;
        // The n >= W case must be split off, because W - n would wrap below zero and give an
        // invalid shift. For W = 8 and n = 3 the low part is 0x1F, which leaves 0xE0.
        t[n] = n >= W ? U(all) : U(all & ~((std::uint64_t(1) << (W - n)) - 1));
    }
    return t;
}
inline constexpr auto shift_mask_32 = make_shift_masks<std::uint32_t, 32>();
inline constexpr auto shift_mask_16 = make_shift_masks<std::uint16_t, 16>();
inline constexpr auto shift_mask_8 = make_shift_masks<std::uint8_t, 8>();
static_assert(shift_mask_8[1] == 0x80 && shift_mask_8[7] == 0xFE && shift_mask_8[9] == 0xFF);
static_assert(shift_mask_16[0] == 0 && shift_mask_32[32] == 0xFFFFFFFF);

template <unsigned S> inline std::uint32_t shift_mask(unsigned n)
{
    if constexpr (S == 1)
        return shift_mask_8[n];
    else if constexpr (S == 2)
        return shift_mask_16[n];
    else
        return shift_mask_32[n];
}

// Kind: 0 arithmetic, 1 logical, 2 rotate through X, 3 rotate. Returns the result; n >= 1.
template <class T, unsigned S, unsigned Kind, bool Left> inline std::uint32_t shift_value(std::uint32_t v, unsigned n)
{
    auto &c = *T::cpu;
    // The caller passes v already cut to the operand size; stray upper bits would be shifted down
    // into the result. A count of 0 is not allowed either, since w - n and n - 1 would then be
    // invalid shift distances.
    constexpr unsigned w = S * 8;
    constexpr std::uint32_t mask = size_mask<S>;
    constexpr std::uint32_t top = 1u << (w - 1);
    std::uint32_t r, carry = 0, overflow = 0;
    if constexpr (Kind == 0 || Kind == 1) {
        if constexpr (Left) {
            // Counts go up to 63, and C++ leaves a 32-bit shift by 32 or more undefined, so counts
            // from the width on are worked out separately in each direction.
            if (n < w) {
                r = (v << n) & mask;
                carry = v >> (w - n) & 1;
                if constexpr (Kind == 0) {
                    // ASL sets V if the sign changes at any step, which means the top n + 1 bits
                    // are not all equal. Byte 0x60 shifted by 1 has mask 0xC0 and v & m = 0x40,
                    // neither 0 nor the mask, so V is set.
                    std::uint32_t m = shift_mask<S>(n + 1);
                    overflow = (v & m) != 0 && (v & m) != m;
                }
            } else {
                r = 0;
                // At exactly the width the last bit pushed out is bit 0; beyond it only filled-in
                // zeros leave. Zeros follow every original bit through the sign position, so any
                // set bit means the sign changed.
                carry = n == w ? v & 1 : 0;
                if constexpr (Kind == 0)
                    overflow = v != 0;
            }
        } else if constexpr (Kind == 0) {
            bool negative = v & top;
            if (n < w) {
                r = v >> n;
                if (negative)
                    r |= shift_mask<S>(n);
                // The carry is the last bit to leave, bit n - 1. ASR of byte 0x90 by 2 gives 0x24
                // | 0xC0 = 0xE4 and a carry of 0 from bit 1.
                carry = v >> (n - 1) & 1;
            } else {
                // From the width on, only copies of the sign remain, in the result and in the
                // carry alike.
                r = negative ? mask : 0;
                carry = negative;
            }
        } else {
            if (n < w) {
                r = v >> n;
                carry = v >> (n - 1) & 1;
            } else {
                r = 0;
                carry = n == w ? v >> (w - 1) & 1 : 0;
            }
        }
        // C and X are kept in bit 8 of their fields, V in bit 7.
        c.flag_c = c.flag_x = carry << 8;
    } else if constexpr (Kind == 3) {
        // Whole turns leave the value alone, and k = 0 has to skip the rotation because w - k
        // would be a full-width shift. C still comes from the result, so a byte rotated by 8
        // updates it. X is not touched.
        unsigned k = n & (w - 1);
        r = v;
        if (k)
            r = Left ? ((v << k) | (v >> (w - k))) & mask : ((v >> k) | (v << (w - k))) & mask;
        c.flag_c = (Left ? r & 1 : r >> (w - 1) & 1) << 8;
    } else {
        // X acts as one more bit above the operand, making a ring of w + 1 bits, 33 for a long,
        // hence the 64-bit arithmetic. ROXL of byte 0x80 by 1 with X clear gives 0x100: result 0,
        // X set.
        unsigned k = n % (w + 1);
        r = v;
        if (k) {
            std::uint64_t wide = std::uint64_t(c.flag_x >> 8 & 1) << w | v;
            std::uint64_t all = (std::uint64_t(1) << (w + 1)) - 1;
            wide = Left ? ((wide << k) | (wide >> (w + 1 - k))) & all : ((wide >> k) | (wide << (w + 1 - k))) & all;
            r = std::uint32_t(wide) & mask;
            c.flag_x = std::uint32_t(wide >> w & 1) << 8;
        }
        // This also holds when the count is a whole turn, such as 9 on a byte: X stays as it was
        // and C copies it.
        c.flag_c = c.flag_x;
    }
    c.flag_v = overflow << 7;
    c.flag_n = r >> n_shift<S>;
    c.flag_not_z = r;
    return r;
}

// X: bits 2-1 kind, bit 0 left, bit 3 count in a register.
template <class T, unsigned S, unsigned X> void op_shift_reg()
{
    auto &c = *T::cpu;
    constexpr unsigned kind = X >> 1 & 3;
    constexpr bool left = X & 1;
    unsigned field = reg_x<T>();
    // An immediate field of 0 means 8: (0 - 1) & 7 is 7, plus 1. Only a register count can
    // therefore be 0.
    unsigned n = X & 8 ? dreg<T>(field) & 63 : ((field - 1) & 7) + 1;
    unsigned dy = reg_y<T>();
    std::uint32_t v = dreg<T>(dy) & size_mask<S>;
    // A zero count leaves the register and X alone and adds no time. C is cleared, except that the
    // rotate through X copies X into it. Returning here also keeps the n >= 1 rule of shift_value.
    if (n == 0) {
        c.flag_n = v >> n_shift<S>;
        c.flag_not_z = v;
        c.flag_v = 0;
        c.flag_c = kind == 2 ? c.flag_x : 0;
        return;
    }
    // cycle_ratio is a fixed-point factor with 20 fraction bits, so the shift comes after the
    // whole product.
    c.cycles += (n * 2 * T::unit * c.cycle_ratio) >> 20;
    set_dreg<T, S>(dy, shift_value<T, S, kind, left>(v, n));
}

template <class T, unsigned M, unsigned X> void op_shift_mem()
{
    // The address is formed once and serves both accesses, so a stepping address register moves
    // only once. Memory shifts are word-sized and move one position.
    std::uint32_t a = ea_address<T, M, 2, false>(reg_y<T>());
    std::uint32_t v = read_word<T>(a);
    write_word<T>(a, shift_value<T, 2, (X >> 1 & 3), (X & 1) != 0>(v, 1));
}

// Op: 0 BTST, 1 BCHG, 2 BCLR, 3 BSET. Dn destinations work on 32 bits, memory on one byte.
template <class T, unsigned Op, unsigned M, unsigned A7> inline void bit_operation(std::uint32_t number)
{
    auto &c = *T::cpu;
    if constexpr (M == ea_dn) {
        std::uint32_t &r = dreg<T>(reg_y<T>());
        std::uint32_t bit = 1u << (number & 31);
        // Z reports the bit as it was before the change, so it must be taken first. No other flag
        // is altered.
        c.flag_not_z = r & bit;
        if constexpr (Op == 1)
            r ^= bit;
        else if constexpr (Op == 2)
            r &= ~bit;
        else if constexpr (Op == 3)
            r |= bit;
    } else if constexpr (M == ea_imm) {
        // The tested byte is the low half of an extension word, which follows the bit number's own
        // word in the static form.
        c.flag_not_z = fetch_word<T>() & 0xFF & (1u << (number & 7));
    } else {
        std::uint32_t bit = 1u << (number & 7);
        if constexpr (M == ea_pc_disp || M == ea_pc_index) {
            c.flag_not_z = read_pc_relative<T, 1>(ea_address<T, M, 1, false>(reg_y<T>())) & bit;
        } else {
            std::uint32_t a = ea_address<T, M, 1, A7 != 0>(reg_y<T>());
            std::uint32_t b = read_byte<T>(a);
            c.flag_not_z = b & bit;
            if constexpr (Op == 1)
                write_byte<T>(a, b ^ bit);
            else if constexpr (Op == 2)
                write_byte<T>(a, b & ~bit);
            else if constexpr (Op == 3)
                write_byte<T>(a, b | bit);
        }
    }
}

template <class T, unsigned Op, unsigned M, unsigned A7> void op_bit_dynamic()
{
    // The register is passed whole, and bit_operation reduces it to the destination: 12 picks bit
    // 12 of a data register but bit 4 of a memory byte.
    bit_operation<T, Op, M, A7>(dreg<T>(reg_x<T>()));
}

template <class T, unsigned Op, unsigned M, unsigned A7> void op_bit_static()
{
    // The bit number's word precedes the extension words of the address, so it must be fetched
    // before bit_operation forms the address.
    std::uint32_t number = fetch_word<T>();
    bit_operation<T, Op, M, A7>(number);
}

template <class T, unsigned M, unsigned A7> void op_tas()
{
    auto &c = *T::cpu;
    std::uint32_t b;
    std::uint32_t a = 0;
    if constexpr (M == ea_dn) {
        b = dreg<T>(reg_y<T>()) & 0xFF;
        dreg<T>(reg_y<T>()) |= 0x80;
    } else {
        a = ea_address<T, M, 1, A7 != 0>(reg_y<T>());
        b = read_byte<T>(a);
    }
    // b still holds the byte from before bit 7 was set, so N and Z describe the old value.
    set_move_flags<T, 1>(b);
    if constexpr (M != ea_dn && !T::is_main)
        write_byte<T>(a, b | 0x80);
    (void)c;
}

} // namespace m68k
