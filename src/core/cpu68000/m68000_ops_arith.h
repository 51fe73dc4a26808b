// 68000 integer arithmetic and compare: ADD, ADDA, ADDI, ADDQ, ADDX, SUB, SUBA, SUBI, SUBQ,
// SUBX, CMP, CMPA, CMPI, CMPM, NEG, NEGX, TST. Flags are stored as raw sums and differences
// (carry in bit 8, sign in bit 7 after the size's shift); ADDX, SUBX and NEGX OR their result
// into the zero word, so a multi-precision chain keeps Z only while every part is zero.
#pragma once

#include "core/cpu68000/m68000_core.h"

namespace m68k {

// s and d are zero-extended from the size. Returns the result masked to the size.
template <class T, unsigned S, bool Extend> inline std::uint32_t add_flags(std::uint32_t s, std::uint32_t d)
{
    auto &c = *T::cpu;
    std::uint32_t x = Extend ? c.flag_x >> 8 & 1 : 0;
    std::uint32_t r = s + d + x;
    if constexpr (S == 4) {
        c.flag_c = ((s & d) | (~r & (s | d))) >> 23;
        c.flag_v = ((s ^ r) & (d ^ r)) >> 24;
    } else {
        c.flag_c = r >> n_shift<S>;
        c.flag_v = ((s ^ r) & (d ^ r)) >> n_shift<S>;
    }
    c.flag_x = c.flag_c;
    c.flag_n = r >> n_shift<S>;
    if constexpr (Extend)
        c.flag_not_z |= r & size_mask<S>;
    else
        c.flag_not_z = r & size_mask<S>;
    return r & size_mask<S>;
}

// d - s - x. Compare forms (SetX false) keep X and store no result.
template <class T, unsigned S, bool Extend, bool SetX = true>
inline std::uint32_t sub_flags(std::uint32_t s, std::uint32_t d)
{
    auto &c = *T::cpu;
    std::uint32_t x = Extend ? c.flag_x >> 8 & 1 : 0;
    std::uint32_t r = d - s - x;
    if constexpr (S == 4) {
        c.flag_c = ((s & r) | (~d & (s | r))) >> 23;
        c.flag_v = ((s ^ d) & (d ^ r)) >> 24;
    } else {
        c.flag_c = r >> n_shift<S>;
        c.flag_v = ((s ^ d) & (d ^ r)) >> n_shift<S>;
    }
    if constexpr (SetX)
        c.flag_x = c.flag_c;
    c.flag_n = r >> n_shift<S>;
    if constexpr (Extend)
        c.flag_not_z |= r & size_mask<S>;
    else
        c.flag_not_z = r & size_mask<S>;
    return r & size_mask<S>;
}

// ADD / SUB ea,Dn
template <class T, bool Sub, unsigned S, unsigned M, unsigned A7> void op_addsub_to_reg()
{
    std::uint32_t s = read_operand<T, M, S, A7 != 0>(reg_y<T>());
    unsigned dn = reg_x<T>();
    std::uint32_t d = dreg<T>(dn) & size_mask<S>;
    set_dreg<T, S>(dn, Sub ? sub_flags<T, S, false>(s, d) : add_flags<T, S, false>(s, d));
}

// Read-modify-write of a memory or data-register destination: one read, one write.
template <class T, unsigned S, unsigned M, unsigned A7, class F> inline void modify(unsigned reg, F fn)
{
    if constexpr (M == ea_dn) {
        set_dreg<T, S>(reg, fn(dreg<T>(reg) & size_mask<S>));
    } else {
        std::uint32_t a = ea_address<T, M, S, A7 != 0>(reg);
        std::uint32_t d = read_sized<T, S>(a);
        write_sized<T, S>(a, fn(d));
    }
}

// ADD / SUB Dn,ea
template <class T, bool Sub, unsigned S, unsigned M, unsigned A7> void op_addsub_to_mem()
{
    std::uint32_t s = dreg<T>(reg_x<T>()) & size_mask<S>;
    modify<T, S, M, A7>(reg_y<T>(), [s](std::uint32_t d) {
        return Sub ? sub_flags<T, S, false>(s, d) : add_flags<T, S, false>(s, d);
    });
}

template <class T, unsigned S, unsigned M, unsigned A7> void op_cmp()
{
    std::uint32_t s = read_operand<T, M, S, A7 != 0>(reg_y<T>());
    sub_flags<T, S, false, false>(s, dreg<T>(reg_x<T>()) & size_mask<S>);
}

template <class T, unsigned S, unsigned M> inline std::uint32_t address_source()
{
    std::uint32_t s = read_operand<T, M, S, false>(reg_y<T>());
    return S == 2 ? static_cast<std::uint32_t>(static_cast<std::int16_t>(s)) : s;
}

template <class T, bool Sub, unsigned S, unsigned M> void op_addsuba()
{
    std::uint32_t s = address_source<T, S, M>();
    std::uint32_t &a = areg<T>(reg_x<T>());
    a = Sub ? a - s : a + s;
}

template <class T, unsigned S, unsigned M> void op_cmpa()
{
    std::uint32_t s = address_source<T, S, M>();
    sub_flags<T, 4, false, false>(s, areg<T>(reg_x<T>()));
}

template <class T, bool Sub, unsigned S, unsigned M, unsigned A7> void op_addsubi()
{
    std::uint32_t s = fetch_immediate<T, S>();
    modify<T, S, M, A7>(reg_y<T>(), [s](std::uint32_t d) {
        return Sub ? sub_flags<T, S, false>(s, d) : add_flags<T, S, false>(s, d);
    });
}

template <class T, unsigned S, unsigned M, unsigned A7> void op_cmpi()
{
    std::uint32_t s = fetch_immediate<T, S>();
    std::uint32_t d = read_operand<T, M, S, A7 != 0>(reg_y<T>());
    sub_flags<T, S, false, false>(s, d);
}

template <class T, bool Sub, unsigned S, unsigned M, unsigned A7> void op_addsubq()
{
    std::uint32_t q = ((reg_x<T>() - 1) & 7) + 1;
    if constexpr (M == ea_an) {
        std::uint32_t &a = areg<T>(reg_y<T>());
        a = Sub ? a - q : a + q;
    } else {
        modify<T, S, M, A7>(reg_y<T>(), [q](std::uint32_t d) {
            return Sub ? sub_flags<T, S, false>(q, d) : add_flags<T, S, false>(q, d);
        });
    }
}

// X: 0 registers, 1 -(Ay),-(Ax). A7 bit 0: Ay is A7, bit 1: Ax is A7.
template <class T, bool Sub, unsigned S, unsigned X, unsigned A7> void op_addsubx()
{
    unsigned rx = reg_x<T>(), ry = reg_y<T>();
    if constexpr (X == 0) {
        std::uint32_t s = dreg<T>(ry) & size_mask<S>;
        std::uint32_t d = dreg<T>(rx) & size_mask<S>;
        set_dreg<T, S>(rx, Sub ? sub_flags<T, S, true>(s, d) : add_flags<T, S, true>(s, d));
    } else {
        std::uint32_t s = read_sized<T, S>(ea_address<T, ea_predec, S, (A7 & 1) != 0>(ry));
        std::uint32_t a = ea_address<T, ea_predec, S, (A7 & 2) != 0>(rx);
        std::uint32_t d = read_sized<T, S>(a);
        write_sized<T, S>(a, Sub ? sub_flags<T, S, true>(s, d) : add_flags<T, S, true>(s, d));
    }
}

template <class T, unsigned S, unsigned A7> void op_cmpm()
{
    std::uint32_t s = read_sized<T, S>(ea_address<T, ea_postinc, S, (A7 & 1) != 0>(reg_y<T>()));
    std::uint32_t d = read_sized<T, S>(ea_address<T, ea_postinc, S, (A7 & 2) != 0>(reg_x<T>()));
    sub_flags<T, S, false, false>(s, d);
}

template <class T, bool Extend, unsigned S, unsigned M, unsigned A7> void op_neg()
{
    modify<T, S, M, A7>(reg_y<T>(), [](std::uint32_t d) { return sub_flags<T, S, Extend>(d, 0); });
}

template <class T, unsigned S, unsigned M, unsigned A7> void op_tst()
{
    set_move_flags<T, S>(read_operand<T, M, S, A7 != 0>(reg_y<T>()));
}

} // namespace m68k
