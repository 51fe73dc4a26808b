// 68000 system instructions: SR and CCR moves and immediates, MOVE USP, STOP, RESET, RTE, TRAP,
// TRAPV, and the illegal, line-A and line-F entries. Privileged forms test the mode before
// anything else, so a violation fetches no extension word and steps no register.
#pragma once

#include "core/cpu68000/m68000_core.h"

namespace m68k {

template <class T> void op_illegal() { enter_instruction_exception<T>(4); }
template <class T> void op_line_a() { enter_instruction_exception<T>(10); }
template <class T> void op_line_f() { enter_instruction_exception<T>(11); }

template <class T, unsigned M> void op_move_to_sr()
{
    if (!T::cpu->supervisor)
        return privilege_violation<T>();
    set_status_register<T>(read_operand<T, M, 2, false>(reg_y<T>()));
}

template <class T, unsigned M> void op_move_from_sr()
{
    std::uint32_t sr = compose_sr<T>();
    if constexpr (M == ea_dn)
        set_dreg<T, 2>(reg_y<T>(), sr);
    else
        write_word<T>(ea_address<T, M, 2, false>(reg_y<T>()), sr);
}

template <class T, unsigned M> void op_move_to_ccr()
{
    set_ccr<T>(read_operand<T, M, 2, false>(reg_y<T>()));
}

// K: 0 AND, 1 OR, 2 EOR
template <unsigned K> inline std::uint32_t combine(std::uint32_t a, std::uint32_t b)
{
    return K == 0 ? a & b : K == 1 ? a | b : a ^ b;
}

template <class T, unsigned K> void op_logic_ccr()
{
    std::uint32_t imm = fetch_word<T>();
    set_ccr<T>(combine<K>(compose_sr<T>() & 0x1F, imm));
}

template <class T, unsigned K> void op_logic_sr()
{
    if (!T::cpu->supervisor)
        return privilege_violation<T>();
    std::uint32_t imm = fetch_word<T>();
    set_status_register<T>(combine<K>(compose_sr<T>(), imm) & 0xFFFF);
}

template <class T> void op_move_to_usp()
{
    if (!T::cpu->supervisor)
        return privilege_violation<T>();
    T::cpu->saved_stack_pointers[0] = areg<T>(reg_y<T>());
}

template <class T> void op_move_from_usp()
{
    if (!T::cpu->supervisor)
        return privilege_violation<T>();
    areg<T>(reg_y<T>()) = T::cpu->saved_stack_pointers[0];
}

// A STOP that stays stopped consumes the slice: cycles lands on cycle_target once the loop has
// charged STOP's own entry, at any cycle ratio.
template <class T> void op_stop()
{
    auto &c = *T::cpu;
    if (!c.supervisor)
        return privilege_violation<T>();
    std::uint32_t imm = fetch_word<T>();
    c.stopped |= 1;
    set_status_register<T>(imm);
    if (c.stopped)
        c.cycles = c.cycle_target - scaled<T>(T::cycle_table[c.opcode]);
}

template <class T> void op_reset()
{
    if (!T::cpu->supervisor)
        return privilege_violation<T>();
    charge<T>(132 * T::unit);
}

template <class T> void op_rte()
{
    auto &c = *T::cpu;
    if (!c.supervisor)
        return privilege_violation<T>();
    std::uint32_t a = c.registers[15];
    c.registers[15] = a + 2;
    std::uint32_t sr = read_word<T>(a);
    a = c.registers[15];
    c.registers[15] = a + 4;
    c.pc = read_long<T>(a);
    set_status_register<T>(sr);
    if constexpr (T::is_main) {
        c.exception_processing = 0;
        c.fault_pending = 0;
    }
}

template <class T> void op_trap()
{
    unsigned vector = 32 + (T::cpu->opcode & 15);
    enter_exception<T>(vector, T::cpu->pc, T::exception_cycle_table[vector]);
}

template <class T> void op_trapv()
{
    if (T::cpu->flag_v & 0x80)
        enter_exception<T>(7, T::cpu->pc, T::exception_cycle_table[7]);
}

} // namespace m68k
