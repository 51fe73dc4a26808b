// 68000 core internals shared by the two instances: memory access through the bank map,
// effective addresses, status register, exception entries and the address-error raise.
// Everything is a template over an instance's traits (record, time unit, tables, acknowledge,
// main-only behaviour). Included only by the instance files and the handler families.
#pragma once

#include <cassert>
#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "core/cpu68000/m68000.h"
#include "core/cpu68000/m68000_decode.h"
#include "core/host_words.h"

namespace m68k {

using handler = void (*)();

template <unsigned S> inline constexpr std::uint32_t size_mask = S == 1 ? 0xFF : S == 2 ? 0xFFFF : 0xFFFFFFFF;
// Shift that brings the sign bit of a size to bit 7 (the N flag's bit).
template <unsigned S> inline constexpr unsigned n_shift = S == 1 ? 0 : S == 2 ? 8 : 24;

// Host 16-bit word of a bank store. Odd offsets round down to the word, so an odd access with
// address errors off never loads misaligned or past the 64 KB store.
inline std::uint32_t store_word(const std::uint8_t *base, std::uint32_t address)
{
    return host_word_read(base, address & 0xFFFE);
}

inline void store_word_write(std::uint8_t *base, std::uint32_t address, std::uint32_t value)
{
    host_word_write(base, address & 0xFFFE, static_cast<std::uint16_t>(value));
}

template <class T> inline m68000_memory_bank &bank_of(std::uint32_t address)
{
    return T::cpu->memory_map[address >> 16 & 0xFF];
}

// Every addition to cycles: (units x ratio) >> 20 as a signed 32-bit product, each rounded alone.
template <class T> inline void charge(std::int32_t units)
{
    auto &c = *T::cpu;
    std::int32_t product = static_cast<std::int32_t>(static_cast<std::uint32_t>(units) * c.cycle_ratio);
    c.cycles += static_cast<std::uint32_t>(product >> 20);
}

template <class T> inline std::uint32_t scaled(std::uint32_t units)
{
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(units * T::cpu->cycle_ratio) >> 20);
}

// ---- fetches and program-relative reads: always the bank base, never checked ----

template <class T> inline std::uint32_t fetch_word()
{
    auto &c = *T::cpu;
    std::uint32_t w = store_word(bank_of<T>(c.pc).base, c.pc);
    c.pc += 2;
    return w;
}

template <class T> inline std::uint32_t fetch_long()
{
    std::uint32_t hi = fetch_word<T>();
    return hi << 16 | fetch_word<T>();
}

template <class T, unsigned S> inline std::uint32_t read_pc_relative(std::uint32_t a)
{
    if constexpr (S == 1)
        return bank_of<T>(a).base[(a & 0xFFFF) ^ 1];
    else if constexpr (S == 2)
        return store_word(bank_of<T>(a).base, a);
    else
        return store_word(bank_of<T>(a).base, a) << 16 | store_word(bank_of<T>(a + 2).base, a + 2);
}

// ---- address errors (main instance) ----

// Records the fault and jumps back to the armed recovery point; the access is not made.
template <class T> void raise_address_error(std::uint32_t address, std::uint32_t read)
{
    auto &c = *T::cpu;
    c.fault_address = address;
    c.fault_access_read = read;
    c.fault_function_code = c.supervisor | 1;
    assert(c.fault_recovery && "guest access outside an armed entry point");
    if (c.fault_recovery)
        std::longjmp(*c.fault_recovery, 1);
}

template <class T> inline void check_address(std::uint32_t address, std::uint32_t read)
{
    if constexpr (T::is_main)
        if ((address & 1) && T::cpu->address_error_enabled)
            raise_address_error<T>(address, read);
}

// ---- data accesses through the map ----

template <class T> inline std::uint32_t read_byte(std::uint32_t a)
{
    auto &b = bank_of<T>(a);
    if (b.read_byte)
        return b.read_byte(a & 0xFFFFFF);
    return b.base[(a & 0xFFFF) ^ 1];
}

template <class T> inline void write_byte(std::uint32_t a, std::uint32_t v)
{
    auto &b = bank_of<T>(a);
    if (b.write_byte)
        b.write_byte(a & 0xFFFFFF, v & 0xFF);
    else
        b.base[(a & 0xFFFF) ^ 1] = static_cast<std::uint8_t>(v);
}

template <class T> inline std::uint32_t read_word_unchecked(std::uint32_t a)
{
    auto &b = bank_of<T>(a);
    if (b.read_word)
        return b.read_word(a & 0xFFFFFF);
    return store_word(b.base, a);
}

template <class T> inline void write_word_unchecked(std::uint32_t a, std::uint32_t v)
{
    auto &b = bank_of<T>(a);
    if (b.write_word)
        b.write_word(a & 0xFFFFFF, v & 0xFFFF);
    else
        store_word_write(b.base, a, v);
}

template <class T> inline std::uint32_t read_word(std::uint32_t a)
{
    check_address<T>(a, 0x10);
    return read_word_unchecked<T>(a);
}

template <class T> inline void write_word(std::uint32_t a, std::uint32_t v)
{
    check_address<T>(a, 0);
    write_word_unchecked<T>(a, v);
}

// A read_word handler of the first word's bank serves both halves, also across a bank edge.
template <class T> inline std::uint32_t read_long_unchecked(std::uint32_t a)
{
    auto &b = bank_of<T>(a);
    if (b.read_word) {
        std::uint32_t hi = b.read_word(a & 0xFFFFFF);
        return hi << 16 | b.read_word((a + 2) & 0xFFFFFF);
    }
    return store_word(b.base, a) << 16 | store_word(bank_of<T>(a + 2).base, a + 2);
}

template <class T> inline std::uint32_t read_long(std::uint32_t a)
{
    check_address<T>(a, 0x10);
    return read_long_unchecked<T>(a);
}

template <class T> inline void write_long(std::uint32_t a, std::uint32_t v)
{
    check_address<T>(a, 0);
    write_word_unchecked<T>(a, v >> 16);
    write_word_unchecked<T>(a + 2, v & 0xFFFF);
}

template <class T, unsigned S> inline std::uint32_t read_sized(std::uint32_t a)
{
    if constexpr (S == 1)
        return read_byte<T>(a);
    else if constexpr (S == 2)
        return read_word<T>(a);
    else
        return read_long<T>(a);
}

template <class T, unsigned S> inline void write_sized(std::uint32_t a, std::uint32_t v)
{
    if constexpr (S == 1)
        write_byte<T>(a, v);
    else if constexpr (S == 2)
        write_word<T>(a, v);
    else
        write_long<T>(a, v);
}

// ---- registers and effective addresses ----

template <class T> inline std::uint32_t &dreg(unsigned n) { return T::cpu->registers[n]; }
template <class T> inline std::uint32_t &areg(unsigned n) { return T::cpu->registers[8 + n]; }
template <class T> inline unsigned reg_y() { return T::cpu->opcode & 7; }
template <class T> inline unsigned reg_x() { return T::cpu->opcode >> 9 & 7; }

// A byte or word result replaces only the low bits of a data register.
template <class T, unsigned S> inline void set_dreg(unsigned n, std::uint32_t v)
{
    std::uint32_t &r = dreg<T>(n);
    r = (r & ~size_mask<S>) | (v & size_mask<S>);
}

// d8(base,Xn): the brief extension word at pc.
template <class T> inline std::uint32_t indexed_address(std::uint32_t base)
{
    std::uint32_t ext = fetch_word<T>();
    std::uint32_t index = T::cpu->registers[ext >> 12];
    if (!(ext & 0x800))
        index = static_cast<std::uint32_t>(static_cast<std::int16_t>(index));
    return base + static_cast<std::uint32_t>(static_cast<std::int8_t>(ext)) + index;
}

// Address of a memory operand; (An)+ and -(An) store the stepped register before the access.
template <class T, unsigned M, unsigned S, bool A7> inline std::uint32_t ea_address(unsigned reg)
{
    constexpr std::uint32_t step = S == 1 && A7 ? 2 : S;
    if constexpr (M == ea_ind)
        return areg<T>(reg);
    else if constexpr (M == ea_postinc) {
        std::uint32_t a = areg<T>(reg);
        areg<T>(reg) = a + step;
        return a;
    } else if constexpr (M == ea_predec)
        return areg<T>(reg) -= step;
    else if constexpr (M == ea_disp) {
        std::uint32_t base = areg<T>(reg);
        return base + static_cast<std::uint32_t>(static_cast<std::int16_t>(fetch_word<T>()));
    } else if constexpr (M == ea_index)
        return indexed_address<T>(areg<T>(reg));
    else if constexpr (M == ea_abs_w)
        return static_cast<std::uint32_t>(static_cast<std::int16_t>(fetch_word<T>()));
    else if constexpr (M == ea_abs_l)
        return fetch_long<T>();
    else if constexpr (M == ea_pc_disp) {
        std::uint32_t base = T::cpu->pc;
        return base + static_cast<std::uint32_t>(static_cast<std::int16_t>(fetch_word<T>()));
    } else if constexpr (M == ea_pc_index)
        return indexed_address<T>(T::cpu->pc);
    else
        static_assert(M == ea_ind, "not a memory mode");
}

template <class T, unsigned S> inline std::uint32_t fetch_immediate()
{
    if constexpr (S == 1)
        return fetch_word<T>() & 0xFF;
    else if constexpr (S == 2)
        return fetch_word<T>();
    else
        return fetch_long<T>();
}

// Source operand of any mode, zero-extended from its size.
template <class T, unsigned M, unsigned S, bool A7> inline std::uint32_t read_operand(unsigned reg)
{
    if constexpr (M == ea_dn)
        return dreg<T>(reg) & size_mask<S>;
    else if constexpr (M == ea_an)
        return areg<T>(reg) & size_mask<S>;
    else if constexpr (M == ea_imm)
        return fetch_immediate<T, S>();
    else if constexpr (M == ea_pc_disp || M == ea_pc_index)
        return read_pc_relative<T, S>(ea_address<T, M, S, A7>(reg));
    else
        return read_sized<T, S>(ea_address<T, M, S, A7>(reg));
}

// ---- status register ----

template <class T> inline std::uint32_t compose_sr()
{
    auto &c = *T::cpu;
    return (c.trace_flag & 0x8000) | (c.supervisor == 4 ? 0x2000 : 0) | (c.interrupt_mask & 0x700) |
           (c.flag_x >> 4 & 0x10) | (c.flag_n >> 4 & 8) | (c.flag_not_z ? 0 : 4) |
           (c.flag_v >> 6 & 2) | (c.flag_c >> 8 & 1);
}

template <class T> inline void set_ccr(std::uint32_t v)
{
    auto &c = *T::cpu;
    c.flag_x = (v & 0x10) << 4;
    c.flag_n = (v & 8) << 4;
    c.flag_not_z = !(v & 4);
    c.flag_v = (v & 2) << 6;
    c.flag_c = (v & 1) << 8;
}

template <class T> void take_interrupt();

// Unpacks SR, switches stacks and takes a pending interrupt above the new mask at once.
template <class T> void set_status_register(std::uint32_t v)
{
    auto &c = *T::cpu;
    c.trace_flag = v & 0x8000;
    c.interrupt_mask = v & 0x700;
    set_ccr<T>(v);
    c.saved_stack_pointers[c.supervisor] = c.registers[15];
    c.supervisor = v & 0x2000 ? 4 : 0;
    c.registers[15] = c.saved_stack_pointers[c.supervisor];
    if (c.interrupt_level > c.interrupt_mask)
        take_interrupt<T>();
}

template <class T> inline std::uint32_t begin_exception()
{
    auto &c = *T::cpu;
    std::uint32_t sr = compose_sr<T>();
    c.saved_stack_pointers[c.supervisor] = c.registers[15];
    c.supervisor = 4;
    c.trace_flag = 0;
    c.registers[15] = c.saved_stack_pointers[4];
    return sr;
}

template <class T> inline void push_long(std::uint32_t v)
{
    auto &c = *T::cpu;
    c.registers[15] -= 4;
    write_long<T>(c.registers[15], v);
}

template <class T> inline void push_word(std::uint32_t v)
{
    auto &c = *T::cpu;
    c.registers[15] -= 2;
    write_word<T>(c.registers[15], v);
}

// Exception raised by an instruction: frame first, then the vector; units charged on top of
// whatever the instruction has charged (callers pass net times already reduced).
template <class T> void enter_exception(unsigned vector, std::uint32_t pushed_pc, std::int32_t units)
{
    auto &c = *T::cpu;
    std::uint32_t sr = begin_exception<T>();
    push_long<T>(pushed_pc);
    push_word<T>(sr);
    c.pc = read_long_unchecked<T>(vector * 4);
    charge<T>(units);
}

// Illegal, privilege violation, line A and line F: the instruction word is the only one fetched,
// and the time is net of the opcode's own table entry.
template <class T> void enter_instruction_exception(unsigned vector)
{
    auto &c = *T::cpu;
    if constexpr (T::is_main)
        if (vector == 4 || vector == 8)
            c.exception_processing = 8;
    std::int32_t net = std::int32_t(T::exception_cycle_table[vector]) - std::int32_t(T::cycle_table[c.opcode]);
    enter_exception<T>(vector, c.pc - 2, net);
}

template <class T> inline void privilege_violation() { enter_instruction_exception<T>(8); }

template <class T> void take_interrupt()
{
    auto &c = *T::cpu;
    unsigned level = c.interrupt_level >> 8 & 7;
    if constexpr (T::is_main)
        c.exception_processing = 8;
    c.stopped &= 2;
    if (c.stopped)
        return;
    std::uint32_t sr = begin_exception<T>();
    c.interrupt_mask = level << 8;
    T::acknowledge(level);
    std::uint32_t target = read_long_unchecked<T>((24 + level) * 4);
    if (!target)
        target = read_long_unchecked<T>(0x3C);
    push_long<T>(c.pc);
    push_word<T>(sr);
    charge<T>(T::exception_cycle_table[24 + level]);
    c.pc = target;
}

// After an address error has jumped back: the 14-byte frame, or a halt on a double fault.
template <class T> void address_error_entry()
{
    auto &c = *T::cpu;
    std::uint32_t sr = begin_exception<T>();
    if (c.fault_pending) {
        c.stopped = 2;
        c.cycles = c.cycle_target;
        return;
    }
    c.fault_pending = 1;
    push_long<T>(c.pc);
    push_word<T>(sr);
    push_word<T>(c.opcode);
    push_long<T>(c.fault_address);
    push_word<T>(c.fault_access_read | c.exception_processing | c.fault_function_code);
    c.pc = read_long<T>(0x0C);
    charge<T>(T::exception_cycle_table[3]);
}

// Runs fn with a recovery point of its own, so that an address error raised inside never
// unwinds past the caller (a bus handler of another component, or code outside any run).
template <class T, class F> void guarded(F fn)
{
    auto &c = *T::cpu;
    if constexpr (!T::is_main) {
        fn();
    } else {
        std::jmp_buf local;
        std::jmp_buf *outer = c.fault_recovery;
        c.fault_recovery = &local;
        if (setjmp(local) == 0) {
            fn();
        } else {
            c.delayed_interrupt_busy = 0;
            address_error_entry<T>(); // a fault inside jumps back here and halts
        }
        c.fault_recovery = outer;
    }
}

// Condition field (bits 11-8) evaluated on the unpacked flags.
template <class T, unsigned C> inline bool condition()
{
    auto &c = *T::cpu;
    const bool cf = c.flag_c & 0x100, z = !c.flag_not_z, n = c.flag_n & 0x80, v = c.flag_v & 0x80;
    const bool nv = (c.flag_n ^ c.flag_v) & 0x80;
    if constexpr (C == 0) return true;
    else if constexpr (C == 1) return false;
    else if constexpr (C == 2) return !cf && !z;
    else if constexpr (C == 3) return cf || z;
    else if constexpr (C == 4) return !cf;
    else if constexpr (C == 5) return cf;
    else if constexpr (C == 6) return !z;
    else if constexpr (C == 7) return z;
    else if constexpr (C == 8) return !v;
    else if constexpr (C == 9) return v;
    else if constexpr (C == 10) return !n;
    else if constexpr (C == 11) return n;
    else if constexpr (C == 12) return !nv;
    else if constexpr (C == 13) return nv;
    else if constexpr (C == 14) return !nv && !z;
    else return nv || z;
}

// Move flags of a value already masked to its size.
template <class T, unsigned S> inline void set_move_flags(std::uint32_t v)
{
    auto &c = *T::cpu;
    c.flag_n = v >> n_shift<S>;
    c.flag_not_z = v;
    c.flag_v = 0;
    c.flag_c = 0;
}

} // namespace m68k
