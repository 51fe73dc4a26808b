// 68000 logical operations: AND, OR, EOR, NOT and the immediate forms ANDI, ORI, EORI.
// N and Z come from the result at its size, V and C clear, X kept; a memory destination is read
// once and written once at the same address.
#pragma once

#include "core/cpu68000/m68000_ops_arith.h"
#include "core/cpu68000/m68000_ops_system.h"

namespace m68k {

template <class T, unsigned S> inline std::uint32_t logic_result(std::uint32_t r)
{
    r &= size_mask<S>;
    set_move_flags<T, S>(r);
    return r;
}

// K: 0 AND, 1 OR (ea,Dn)
template <class T, unsigned K, unsigned S, unsigned M, unsigned A7> void op_logic_to_reg()
{
    std::uint32_t s = read_operand<T, M, S, A7 != 0>(reg_y<T>());
    unsigned dn = reg_x<T>();
    set_dreg<T, S>(dn, logic_result<T, S>(combine<K>(dreg<T>(dn), s)));
}

// K: 0 AND, 1 OR, 2 EOR (Dn,ea)
template <class T, unsigned K, unsigned S, unsigned M, unsigned A7> void op_logic_to_mem()
{
    std::uint32_t s = dreg<T>(reg_x<T>());
    modify<T, S, M, A7>(reg_y<T>(), [s](std::uint32_t d) { return logic_result<T, S>(combine<K>(d, s)); });
}

template <class T, unsigned K, unsigned S, unsigned M, unsigned A7> void op_logic_immediate()
{
    std::uint32_t s = fetch_immediate<T, S>();
    modify<T, S, M, A7>(reg_y<T>(), [s](std::uint32_t d) { return logic_result<T, S>(combine<K>(d, s)); });
}

template <class T, unsigned S, unsigned M, unsigned A7> void op_not()
{
    modify<T, S, M, A7>(reg_y<T>(), [](std::uint32_t d) { return logic_result<T, S>(~d); });
}

} // namespace m68k
