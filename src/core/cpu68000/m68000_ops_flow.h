// 68000 program control: Bcc, BRA, BSR, DBcc, Scc, JMP, JSR, RTS, RTR, NOP, LINK, UNLK.
// Each condition is its own handler. The table holds the taken / condition-true time; handlers
// charge the difference of the other path. A taken DBcc clears poll_flags, so a counted loop
// between two reads of a watched register never looks like polling.
#pragma once

#include "core/cpu68000/m68000_core.h"

#include <algorithm>

namespace m68k {

template <class T> inline void branch_word()
{
    auto &c = *T::cpu;
    c.pc += static_cast<std::uint32_t>(static_cast<std::int16_t>(store_word(bank_of<T>(c.pc).base, c.pc)));
}

inline std::uint32_t byte_displacement(std::uint32_t opcode)
{
    return static_cast<std::uint32_t>(static_cast<std::int8_t>(opcode));
}

// A wait on one bit of a device register, the loop
//     loop: move.w (xxx).l,Dn / btst #b,Dn / bne.s or beq.s loop
// just branched back to its start (main instance). While the device answers that the bit keeps
// the value that loops, whole rounds are charged at once, as many as end before the run's target;
// the rounds after them still run, so registers, flags and the read that sees the change are
// the loop's own. Set: the branch is BNE, which loops while the bit is set.
template <class T, bool Set> void skip_bit_poll()
{
    auto &c = *T::cpu;
    if (!m68000_skip_polls || c.delayed_interrupt_busy)
        return; // a delayed-interrupt instruction must not move the interrupt's time
    const std::uint32_t start = c.pc;
    if ((start & 0xFFFF) > 0xFFF4)
        return; // the loop's words cross a bank edge
    const std::uint8_t *base = bank_of<T>(start).base;
    const std::uint32_t move = store_word(base, start), test = store_word(base, start + 6);
    const unsigned reg = move >> 9 & 7;
    if ((move & 0xF1FF) != 0x3039 || test != (0x0800 | reg))
        return;
    const std::uint32_t bit = store_word(base, start + 8) & 31;
    const std::uint32_t address = store_word(base, start + 2) << 16 | store_word(base, start + 4);
    if (bit > 15 || (address & 1))
        return;
    const std::uint32_t move_time = scaled<T>(T::cycle_table[move]);
    const std::uint32_t branch_time = scaled<T>(T::cycle_table[c.opcode]);
    const std::uint32_t round = move_time + scaled<T>(T::cycle_table[test]) + branch_time;
    const std::uint32_t loop_start = c.cycles + branch_time;
    if (round == 0 || loop_start >= c.cycle_target)
        return;
    std::uint32_t rounds = (c.cycle_target - 1 - loop_start) / round;
    // Reads sample the device when the reading instruction ends.
    const std::uint32_t first_sample = loop_start + move_time;
    const std::uint32_t mask = 1u << bit;
    const std::uint32_t until = T::poll_steady_until(address & 0xFFFFFF, mask, Set ? mask : 0, first_sample);
    if (until <= first_sample)
        return;
    if (until != 0xFFFFFFFF)
        rounds = std::min(rounds, (until - 1 - first_sample) / round + 1);
    c.cycles += rounds * round;
}

// X: 0 .B, 1 .W, 2 .B with displacement 0xFF (a branch by -1)
template <class T, unsigned C, unsigned X> void op_bcc()
{
    auto &c = *T::cpu;
    if constexpr (X == 1) {
        if (condition<T, C>()) {
            branch_word<T>();
        } else {
            c.pc += 2;
            charge<T>(2 * T::unit);
        }
    } else {
        if (condition<T, C>()) {
            c.pc += X == 2 ? 0xFFFFFFFF : byte_displacement(c.opcode);
            if constexpr (T::is_main && X == 0 && (C == 6 || C == 7))
                if ((c.opcode & 0xFF) == 0xF4)
                    skip_bit_poll<T, C == 6>();
        } else {
            charge<T>(-2 * std::int32_t(T::unit));
        }
    }
}

// BRA.S to itself (main instance): only time passes until the run ends, since interrupts are
// looked at when a run starts, so the rounds left before the target are charged at once.
template <class T> void skip_idle_branch()
{
    auto &c = *T::cpu;
    if (!m68000_skip_polls || c.delayed_interrupt_busy)
        return;
    const std::uint32_t round = scaled<T>(T::cycle_table[c.opcode]);
    const std::uint32_t next = c.cycles + round; // this round's end
    if (round == 0 || next >= c.cycle_target)
        return;
    c.cycles += (c.cycle_target - next + round - 1) / round * round;
}

template <class T, unsigned X> void op_bra()
{
    auto &c = *T::cpu;
    if constexpr (X == 1) {
        branch_word<T>();
    } else {
        c.pc += X == 2 ? 0xFFFFFFFF : byte_displacement(c.opcode);
        if constexpr (T::is_main && X == 0)
            if ((c.opcode & 0xFF) == 0xFE)
                skip_idle_branch<T>();
    }
}

template <class T, unsigned X> void op_bsr()
{
    auto &c = *T::cpu;
    if constexpr (X == 1) {
        std::uint32_t ext = c.pc;
        std::uint32_t disp = static_cast<std::uint32_t>(static_cast<std::int16_t>(fetch_word<T>()));
        push_long<T>(c.pc);
        c.pc = ext + disp;
    } else {
        push_long<T>(c.pc);
        c.pc += X == 2 ? 0xFFFFFFFF : byte_displacement(c.opcode);
    }
}

template <class T, unsigned C> void op_dbcc()
{
    auto &c = *T::cpu;
    if (condition<T, C>()) {
        c.pc += 2;
        return;
    }
    std::uint32_t &r = dreg<T>(reg_y<T>());
    std::uint32_t counter = r & 0xFFFF;
    r = (r & 0xFFFF0000) | ((counter - 1) & 0xFFFF);
    if (counter != 0) {
        branch_word<T>();
        c.poll_flags = 0;
        charge<T>(-2 * std::int32_t(T::unit));
    } else {
        c.pc += 2;
        charge<T>(2 * T::unit);
    }
}

template <class T, unsigned C, unsigned M, unsigned A7> void op_scc()
{
    bool set = condition<T, C>();
    if constexpr (M == ea_dn) {
        set_dreg<T, 1>(reg_y<T>(), set ? 0xFF : 0);
        if constexpr (C > 1)
            if (set)
                charge<T>(2 * T::unit);
    } else {
        write_byte<T>(ea_address<T, M, 1, A7 != 0>(reg_y<T>()), set ? 0xFF : 0);
    }
}

template <class T, unsigned M> void op_jmp() { T::cpu->pc = ea_address<T, M, 4, false>(reg_y<T>()); }

template <class T, unsigned M> void op_jsr()
{
    std::uint32_t target = ea_address<T, M, 4, false>(reg_y<T>());
    push_long<T>(T::cpu->pc);
    T::cpu->pc = target;
}

template <class T> void op_rts()
{
    auto &c = *T::cpu;
    std::uint32_t a = c.registers[15];
    c.registers[15] = a + 4;
    c.pc = read_long<T>(a);
}

template <class T> void op_rtr()
{
    auto &c = *T::cpu;
    std::uint32_t a = c.registers[15];
    c.registers[15] = a + 2;
    set_ccr<T>(read_word<T>(a));
    a = c.registers[15];
    c.registers[15] = a + 4;
    c.pc = read_long<T>(a);
}

template <class T> void op_nop() {}

// LINK A7 pushes the already decremented A7; the A7 forms are split like the byte steps.
template <class T> void op_link()
{
    auto &c = *T::cpu;
    unsigned n = reg_y<T>();
    c.registers[15] -= 4;
    write_long<T>(c.registers[15], areg<T>(n));
    areg<T>(n) = c.registers[15];
    c.registers[15] += static_cast<std::uint32_t>(static_cast<std::int16_t>(fetch_word<T>()));
}

template <class T> void op_unlk()
{
    auto &c = *T::cpu;
    unsigned n = reg_y<T>();
    std::uint32_t frame = areg<T>(n);
    c.registers[15] = frame + 4;
    areg<T>(n) = read_long<T>(frame);
}

} // namespace m68k
