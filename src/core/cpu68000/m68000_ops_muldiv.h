// 68000 multiply, divide, CHK and packed decimal: MULU, MULS, DIVU, DIVS, CHK, ABCD, SBCD, NBCD.
// Multiply and divide times depend on the data: the table holds the source's address time only
// and the handler charges the operation (bit counts for multiply, the restoring-division steps
// for DIVU, the magnitude quotient's zero bits for DIVS) as soon as it knows it.
#pragma once

#include <bit>

#include "core/cpu68000/m68000_core.h"

namespace m68k {

// Takes time in 68000 cycles; T::unit scales it to what charge expects.
template <class T> inline void charge_cycles(unsigned cycles) { charge<T>(std::int32_t(cycles * T::unit)); }

template <class T, bool Signed, unsigned M> void op_mul()
{
    std::uint32_t s = read_operand<T, M, 2, false>(reg_y<T>());
    unsigned dn = reg_x<T>();
    std::uint32_t product;
    unsigned bits;
    if constexpr (Signed) {
        product = static_cast<std::uint32_t>(std::int32_t(std::int16_t(dreg<T>(dn))) * std::int32_t(std::int16_t(s)));
        // MULS time counts the places where neighbouring bits of the source differ, with a 0
        // appended below bit 0. For 0xFFFF that is one place, so 38 + 2 = 40 cycles, whereas MULU
        // counts the set bits and takes 38 + 32 = 70.
        bits = std::popcount((s ^ (s << 1)) & 0xFFFF);
    } else {
        product = (dreg<T>(dn) & 0xFFFF) * s;
        bits = std::popcount(s);
    }
    dreg<T>(dn) = product;
    auto &c = *T::cpu;
    c.flag_not_z = product;
    // Bit 31 lands in bit 7, where N is kept. V and C are always 0 because a 16 by 16 bit product
    // fits in 32 bits.
    c.flag_n = product >> 24;
    c.flag_v = 0;
    c.flag_c = 0;
    charge_cycles<T>(38 + 2 * bits);
}

template <class T> void divu_cycles(std::uint32_t dividend, std::uint32_t divisor)
{
    // Replays the division only to count time, with the divisor lined up with the dividend's upper
    // half; the quotient bits are not kept. The quotient must fit 16 bits, which op_divu checks
    // before calling.
    std::uint32_t h = divisor << 16, r = dividend;
    unsigned t;
    // If the top bit is set, the shift carries out of 32 bits and the divisor surely fits, so it
    // is subtracted at once; the wrapped difference is still right. This is the cheapest path.
    if (r & 0x80000000) {
        t = 38;
        r = (r << 1) - h;
    } else {
        r <<= 1;
        if (r >= h) {
            r -= h;
            t = 39;
        } else {
            t = 40;
        }
    }
    // Each of the 14 further steps adds 0 on a carry out, 1 if the compare succeeds and 2 if it
    // fails. A dividend of 0 takes the slow path throughout: 40 + 28 = 68, doubled to 136 cycles.
    for (int i = 0; i < 14; i++) {
        if (r & 0x80000000) {
            r = (r << 1) - h;
        } else {
            r <<= 1;
            if (r >= h) {
                r -= h;
                t += 1;
            } else {
                t += 2;
            }
        }
    }
    charge_cycles<T>(2 * t);
}

template <class T> void divs_cycles(std::int32_t dividend, std::int16_t divisor)
{
    // Negating in unsigned arithmetic keeps 0x80000000 valid, where a signed negation would
    // overflow.
    std::uint32_t a = dividend < 0 ? 0u - static_cast<std::uint32_t>(dividend) : static_cast<std::uint32_t>(dividend);
    std::uint32_t b = divisor < 0 ? 0u - static_cast<std::uint32_t>(std::int32_t(divisor)) : std::uint32_t(divisor);
    // The magnitude quotient needs more than 16 bits, so the division stops early. Magnitudes from
    // 0x8000 to 0xFFFF pass this test and are charged in full, even when op_divs then reports
    // overflow.
    if ((a >> 16) >= b) {
        charge_cycles<T>(dividend < 0 ? 18 : 16);
        return;
    }
    std::uint32_t q = a / b;
    unsigned base = dividend >= 0 ? (divisor >= 0 ? 60 : 61) : (divisor < 0 ? 62 : 63);
    // Zeros are counted in bits 15 to 1 of the quotient; bit 0 does not affect the time. 100 / 7
    // gives 14, three ones and so 12 zeros: 2 * (60 + 12) = 144 cycles.
    unsigned zeros = 15 - std::popcount(q & 0xFFFE);
    charge_cycles<T>(2 * (base + zeros));
}

template <class T> inline void zero_divide()
{
    T::cpu->flag_c = 0;
    // By now the operand has been read, so the PC handed over is past its extension words.
    enter_exception<T>(5, T::cpu->pc, T::exception_cycle_table[5]);
}

template <class T, unsigned M> void op_divu()
{
    auto &c = *T::cpu;
    std::uint32_t divisor = read_operand<T, M, 2, false>(reg_y<T>());
    if (!divisor)
        return zero_divide<T>();
    std::uint32_t &dn = dreg<T>(reg_x<T>());
    std::uint32_t quotient = dn / divisor;
    // On overflow Dn keeps the dividend and flag_not_z is not written; only N, V and C are set
    // here.
    if (quotient > 0xFFFF) {
        c.flag_n = 0x80;
        c.flag_v = 0x80;
        c.flag_c = 0;
        charge_cycles<T>(10);
        return;
    }
    // Must run before Dn is overwritten, as it needs the original dividend.
    divu_cycles<T>(dn, divisor);
    // The remainder goes in the high word and the quotient in the low. 100000 / 7 gives 14285
    // remainder 5, so Dn = 0x000537CD.
    dn = (dn % divisor) << 16 | quotient;
    c.flag_not_z = quotient;
    c.flag_n = quotient >> 8;
    c.flag_v = 0;
    c.flag_c = 0;
}

template <class T, unsigned M> void op_divs()
{
    auto &c = *T::cpu;
    std::int16_t divisor = static_cast<std::int16_t>(read_operand<T, M, 2, false>(reg_y<T>()));
    if (!divisor)
        return zero_divide<T>();
    std::uint32_t &dn = dreg<T>(reg_x<T>());
    std::int32_t dividend = static_cast<std::int32_t>(dn);
    // Charged ahead of the range test, because divs_cycles covers the overflowing cases too.
    divs_cycles<T>(dividend, divisor);
    // 64-bit so that 0x80000000 / -1 does not trap on the host.
    std::int64_t quotient = std::int64_t(dividend) / divisor;
    // C++ division truncates toward zero, so the remainder takes the dividend's sign: -7 / 2 gives
    // -3 and -1, stored as 0xFFFFFFFD.
    std::int64_t remainder = std::int64_t(dividend) % divisor;
    if (quotient < -32768 || quotient > 32767) {
        c.flag_n = 0x80;
        c.flag_v = 0x80;
        c.flag_c = 0;
        return;
    }
    std::uint32_t q = static_cast<std::uint32_t>(quotient) & 0xFFFF;
    dn = (static_cast<std::uint32_t>(remainder) & 0xFFFF) << 16 | q;
    c.flag_not_z = q;
    c.flag_n = q >> 8;
    c.flag_v = 0;
    c.flag_c = 0;
}

template <class T, unsigned M> void op_chk()
{
    auto &c = *T::cpu;
    std::int16_t bound = static_cast<std::int16_t>(read_operand<T, M, 2, false>(reg_y<T>()));
    std::int16_t value = static_cast<std::int16_t>(dreg<T>(reg_x<T>()));
    c.flag_v = 0;
    c.flag_c = 0;
    c.flag_not_z = static_cast<std::uint16_t>(value);
    // Both sides are signed words. With a bound of 10, the value 10 passes and 11 traps with N
    // clear; a negative value traps with N set. N is left alone when nothing traps.
    if (value < 0 || value > bound) {
        c.flag_n = value < 0 ? 0x80 : 0;
        enter_exception<T>(6, c.pc, T::exception_cycle_table[6]);
    }
}

template <class T> inline std::uint32_t abcd(std::uint32_t s, std::uint32_t d)
{
    auto &c = *T::cpu;
    std::uint32_t x = c.flag_x >> 8 & 1;
    std::uint32_t low = (s & 0xF) + (d & 0xF) + x;
    std::uint32_t sum = s + d + x;
    // A low digit sum above 9 is pushed into the next digit by adding 6: 0x27 + 0x35 = 0x5C
    // becomes 0x62.
    std::uint32_t r = sum + (low > 9 ? 6 : 0);
    std::uint32_t carry = 0;
    // Tested after the low correction, which can itself carry upward. 0x75 + 0x48 gives 0xBD, then
    // 0xC3, and minus 0xA0 leaves 0x23 with carry.
    if (r > 0x9F) {
        r -= 0xA0;
        carry = 0x100;
    }
    c.flag_c = c.flag_x = carry;
    // V is set when the decimal correction turns bit 7 on: 0x45 + 0x35 is 0x7A before it and 0x80
    // after.
    c.flag_v = ~sum & r;
    r &= 0xFF;
    c.flag_n = r;
    // A nonzero result clears Z and a zero one leaves it, so a chain of bytes ends with Z telling
    // whether the whole number is zero.
    c.flag_not_z |= r;
    return r;
}

template <class T> inline std::uint32_t sbcd(std::uint32_t s, std::uint32_t d)
{
    auto &c = *T::cpu;
    std::int32_t x = c.flag_x >> 8 & 1;
    std::int32_t low = std::int32_t(d & 0xF) - std::int32_t(s & 0xF) - x;
    std::int32_t diff = std::int32_t(d) - std::int32_t(s) - x;
    std::uint32_t r;
    std::uint32_t carry;
    // A borrow from the low digit takes off 6 and one from the whole byte adds 0xA0; both together
    // add 0x9A. 0x42 - 0x17 is 0x2B, then 0x25; 0x12 - 0x35 is -35, then 0x77 with borrow.
    if (low >= 0) {
        if (diff < 0) {
            r = std::uint32_t(diff + 0xA0) & 0xFF;
            carry = 0x100;
        } else {
            r = std::uint32_t(diff);
            carry = 0;
        }
    } else if (diff < 0) {
        r = std::uint32_t(diff + 0x9A) & 0xFF;
        carry = 0x100;
    } else {
        r = std::uint32_t(diff - 6) & 0xFF;
        // With decimal digits diff is at least 6 here, so this borrow arises only from digits
        // above 9.
        carry = diff < 6 ? 0x100 : 0;
    }
    c.flag_c = c.flag_x = carry;
    c.flag_v = std::uint32_t(diff) & ~r;
    c.flag_n = r;
    c.flag_not_z |= r;
    return r;
}

// X: 0 registers, 1 -(Ay),-(Ax). A7 bit 0: Ay is A7, bit 1: Ax is A7.
template <class T, bool Sub, unsigned X, unsigned A7> void op_bcd()
{
    unsigned rx = reg_x<T>(), ry = reg_y<T>();
    if constexpr (X == 0) {
        std::uint32_t s = dreg<T>(ry) & 0xFF, d = dreg<T>(rx) & 0xFF;
        set_dreg<T, 1>(rx, Sub ? sbcd<T>(s, d) : abcd<T>(s, d));
    } else {
        // The source register steps and is read before the destination's, so with Ax equal to Ay
        // the two operands are successive bytes downward.
        std::uint32_t s = read_byte<T>(ea_address<T, ea_predec, 1, (A7 & 1) != 0>(ry));
        std::uint32_t a = ea_address<T, ea_predec, 1, (A7 & 2) != 0>(rx);
        std::uint32_t d = read_byte<T>(a);
        write_byte<T>(a, Sub ? sbcd<T>(s, d) : abcd<T>(s, d));
    }
}

template <class T, unsigned M, unsigned A7> void op_nbcd()
{
    auto &c = *T::cpu;
    unsigned reg = reg_y<T>();
    std::uint32_t a = 0, s;
    if constexpr (M == ea_dn) {
        s = dreg<T>(reg) & 0xFF;
    } else {
        a = ea_address<T, M, 1, A7 != 0>(reg);
        s = read_byte<T>(a);
    }
    std::uint32_t m = 0u - s - (c.flag_x >> 8 & 1);
    // Zero only when both the operand and X are 0. The operand is already right, so nothing is
    // stored, and Z keeps its value for a chain.
    if (m == 0) {
        c.flag_v = c.flag_c = c.flag_x = c.flag_n = 0;
        return;
    }
    // When the low digit is 0 and X is clear, only the high digit is complemented: 0x30 gives
    // 0x70. Otherwise both are: 0x27 gives 0xD9 + 0x9A, cut to 0x73.
    std::uint32_t r = ((s | m) & 0xF) ? (m + 0x9A) & 0xFF : ((m & 0xF0) + 0xA0) & 0xFF;
    // Subtracting anything but zero from zero borrows, so C and X are set without a test.
    c.flag_c = c.flag_x = 0x100;
    c.flag_n = r;
    c.flag_not_z |= r;
    c.flag_v = m & ~r;
    if constexpr (M == ea_dn)
        set_dreg<T, 1>(reg, r);
    else
        write_byte<T>(a, r);
}

} // namespace m68k
