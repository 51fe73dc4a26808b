// 68000 data movement: MOVE, MOVEA, MOVEQ, MOVEM, MOVEP, LEA, PEA, EXG, SWAP, EXT, CLR.
// The source is finished (extension words, register step, read) before the destination starts;
// flags are set before a MOVE's write, so a write fault leaves them set. MOVE.L and MOVEM.L
// to -(An) write the low word first; CLR never reads; MOVEM never reads past its last register.
#pragma once

#include <bit>

#include "core/cpu68000/m68000_core.h"

namespace m68k {

template <class T, unsigned S, unsigned M1, unsigned M2, unsigned A7> void op_move()
{
    // A7 bit 0 marks A7 as the source register, bit 1 as the destination.
    std::uint32_t v = read_operand<T, M1, S, (A7 & 1) != 0>(reg_y<T>());
    set_move_flags<T, S>(v);
    unsigned rd = reg_x<T>();
    if constexpr (M2 == ea_dn) {
        set_dreg<T, S>(rd, v);
    } else if constexpr (S == 4 && M2 == ea_predec) {
        // The value was read before this step, so MOVE.L A0,-(A0) stores the old A0. With A0 =
        // 0x1008 the register becomes 0x1004, the low word goes to 0x1006 and the high word to
        // 0x1004.
        std::uint32_t a = areg<T>(rd) -= 4;
        write_word<T>(a + 2, v & 0xFFFF);
        write_word<T>(a, v >> 16);
    } else {
        write_sized<T, S>(ea_address<T, M2, S, (A7 & 2) != 0>(rd), v);
    }
}

template <class T, unsigned S, unsigned M> void op_movea()
{
    std::uint32_t v = read_operand<T, M, S, false>(reg_y<T>());
    // A word fills the whole address register by sign extension: 0x8000 becomes 0xFFFF8000. No
    // flags change.
    if constexpr (S == 2)
        v = static_cast<std::uint32_t>(static_cast<std::int16_t>(v));
    // The write comes after the operand's own register step, so MOVEA.L (A0)+,A0 ends with the
    // loaded value.
    areg<T>(reg_x<T>()) = v;
}

template <class T> void op_moveq()
{
    // The immediate is the low opcode byte, sign-extended to 32 bits: 0xFF loads 0xFFFFFFFF.
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::int8_t>(T::cpu->opcode));
    dreg<T>(reg_x<T>()) = v;
    set_move_flags<T, 4>(v);
}

// The store of a MOVEM block [low, high) when it lies in one bank of plain memory at an even
// address: its words then cannot fault or reach a handler, so they are moved directly. Null
// otherwise, and for an empty block.
template <class T> inline std::uint8_t *plain_block(std::uint32_t low, std::uint32_t high, bool read)
{
    // high is exclusive, so the bank test uses high - 1; a block that ends exactly on a 64 KB edge
    // still counts as one bank.
    if (low == high || (low & 1) || ((low ^ (high - 1)) >> 16) != 0)
        return nullptr;
    const m68000_memory_bank &b = bank_of<T>(low);
    // A null handler marks plain memory. Only the direction asked for is tested, since the two
    // directions have separate handlers.
    return (read ? b.read_word == nullptr : b.write_word == nullptr) ? b.base : nullptr;
}

template <class T, unsigned S> inline void charge_movem(unsigned count)
{
    // Each word costs 4 cycles and each long 8, so three longs add 24. This covers the registers
    // only.
    charge<T>(std::int32_t(count * (S == 2 ? 4 : 8) * T::unit));
}

template <class T, unsigned S, unsigned M> void op_movem_store()
{
    auto &c = *T::cpu;
    // The register mask comes before any extension words of the address, so it is fetched first.
    std::uint32_t mask = fetch_word<T>();
    unsigned count = 0;
    if constexpr (M == ea_predec) {
        unsigned an = reg_y<T>();
        std::uint32_t a = areg<T>(an);
        // The block ends at An and reaches down by the number of set mask bits times the size, so
        // its full range is known before the first store.
        std::uint8_t *const plain = plain_block<T>(a - std::popcount(mask) * S, a, false);
        for (unsigned bit = 0; bit < 16; bit++) {
            if (!(mask >> bit & 1))
                continue;
            // In this mode the mask is reversed: bit 0 is A7 and bit 15 is D0. As the address
            // falls, D0 still ends up lowest in memory, the same layout the ascending form makes.
            std::uint32_t v = c.registers[15 - bit];
            a -= S;
            if (plain) {
                if constexpr (S == 4)
                    store_word_write(plain, a + 2, v & 0xFFFF);
                store_word_write(plain, a, S == 2 ? v : v >> 16);
            } else if constexpr (S == 2) {
                write_word<T>(a, v);
            } else {
                write_word<T>(a + 2, v & 0xFFFF);
                // The high word follows the low one, at an address of the same parity as the one
                // write_word has just handled.
                write_word_unchecked<T>(a, v >> 16);
            }
            count++;
        }
        // An is updated only after the loop, so if An is itself in the list, its starting value is
        // what gets stored.
        areg<T>(an) = a;
    } else {
        std::uint32_t a = ea_address<T, M, S, false>(reg_y<T>());
        // Here bit 0 is D0 and bit 15 is A7, stored at rising addresses.
        for (unsigned bit = 0; bit < 16; bit++) {
            if (!(mask >> bit & 1))
                continue;
            if constexpr (S == 2)
                write_word<T>(a, c.registers[bit]);
            else
                write_long<T>(a, c.registers[bit]);
            a += S;
            count++;
        }
    }
    charge_movem<T, S>(count);
}

template <class T, unsigned S, unsigned M> void op_movem_load()
{
    auto &c = *T::cpu;
    std::uint32_t mask = fetch_word<T>();
    unsigned an = reg_y<T>();
    std::uint32_t a;
    // An is taken without a step, because it moves once, past the whole block, after the loop.
    if constexpr (M == ea_postinc)
        a = areg<T>(an);
    else
        a = ea_address<T, M, S, false>(an);
    constexpr bool pc_relative = M == ea_pc_disp || M == ea_pc_index;
    std::uint8_t *plain = nullptr;
    if constexpr (M == ea_postinc)
        plain = plain_block<T>(a, a + std::popcount(mask) * S, true);
    unsigned count = 0;
    for (unsigned bit = 0; bit < 16; bit++) {
        if (!(mask >> bit & 1))
            continue;
        std::uint32_t v;
        if constexpr (pc_relative)
            v = read_pc_relative<T, S>(a);
        else if (plain)
            v = S == 2 ? store_word(plain, a) : store_word(plain, a) << 16 | store_word(plain, a + 2);
        else
            v = read_sized<T, S>(a);
        // Loaded words are sign-extended into the full register, data registers included.
        if constexpr (S == 2)
            v = static_cast<std::uint32_t>(static_cast<std::int16_t>(v));
        c.registers[bit] = v;
        a += S;
        count++;
    }
    // This overrides a value just loaded into An. MOVEM.L (A0)+,D0/A0 from A0 = 0x1000 leaves A0 =
    // 0x1008, not the loaded long.
    if constexpr (M == ea_postinc)
        if (count)
            areg<T>(an) = a;
    charge_movem<T, S>(count);
}

template <class T, unsigned S> void op_movep_load()
{
    // MOVEP transfers every second byte, high byte first, from An plus a signed displacement. Byte
    // accesses let the address be odd.
    std::uint32_t a = areg<T>(reg_y<T>()) + static_cast<std::uint32_t>(static_cast<std::int16_t>(fetch_word<T>()));
    unsigned dx = reg_x<T>();
    if constexpr (S == 2) {
        std::uint32_t hi = read_byte<T>(a);
        std::uint32_t lo = read_byte<T>(a + 2);
        // The word form replaces only the low half of Dx. Neither size touches the flags.
        set_dreg<T, 2>(dx, hi << 8 | lo);
    } else {
        std::uint32_t v = read_byte<T>(a) << 24;
        v |= read_byte<T>(a + 2) << 16;
        v |= read_byte<T>(a + 4) << 8;
        v |= read_byte<T>(a + 6);
        dreg<T>(dx) = v;
    }
}

template <class T, unsigned S> void op_movep_store()
{
    std::uint32_t a = areg<T>(reg_y<T>()) + static_cast<std::uint32_t>(static_cast<std::int16_t>(fetch_word<T>()));
    std::uint32_t v = dreg<T>(reg_x<T>());
    if constexpr (S == 2) {
        // Storing mirrors the load: the highest byte goes to the lowest address and the bytes
        // between are skipped.
        write_byte<T>(a, v >> 8);
        write_byte<T>(a + 2, v);
    } else {
        write_byte<T>(a, v >> 24);
        write_byte<T>(a + 2, v >> 16);
        write_byte<T>(a + 4, v >> 8);
        write_byte<T>(a + 6, v);
    }
}

template <class T, unsigned M> void op_lea()
{
    // Only the address is computed; its memory is not read and the flags stay.
    areg<T>(reg_x<T>()) = ea_address<T, M, 4, false>(reg_y<T>());
}

template <class T, unsigned M> void op_pea()
{
    // The address is taken before the push moves A7, so PEA (A7) pushes the old A7.
    std::uint32_t a = ea_address<T, M, 4, false>(reg_y<T>());
    push_long<T>(a);
}

template <class T, unsigned X> void op_exg()
{
    auto &c = *T::cpu;
    unsigned rx = reg_x<T>(), ry = reg_y<T>();
    // registers holds D0-D7 at 0-7 and A0-A7 at 8-15. X = 0 swaps two data registers, 1 two
    // address registers, and otherwise Dx swaps with Ay.
    unsigned i = X == 1 ? rx + 8 : rx;
    unsigned j = X == 0 ? ry : ry + 8;
    std::uint32_t t = c.registers[i];
    c.registers[i] = c.registers[j];
    c.registers[j] = t;
}

template <class T> void op_swap()
{
    std::uint32_t &r = dreg<T>(reg_y<T>());
    r = r << 16 | r >> 16;
    set_move_flags<T, 4>(r);
}

template <class T, unsigned S> void op_ext()
{
    std::uint32_t &r = dreg<T>(reg_y<T>());
    if constexpr (S == 2) {
        // The byte's sign fills bits 8-15 and the upper half stays: 0x12340080 becomes 0x1234FF80.
        // The long form extends the low word instead.
        std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::int8_t>(r)) & 0xFFFF;
        r = (r & 0xFFFF0000) | v;
        set_move_flags<T, 2>(v);
    } else {
        r = static_cast<std::uint32_t>(static_cast<std::int16_t>(r));
        set_move_flags<T, 4>(r);
    }
}

template <class T, unsigned S, unsigned M, unsigned A7> void op_clr()
{
    if constexpr (M == ea_dn)
        set_dreg<T, S>(reg_y<T>(), 0);
    else
        write_sized<T, S>(ea_address<T, M, S, A7 != 0>(reg_y<T>()), 0);
    set_move_flags<T, S>(0);
}

} // namespace m68k
