// 68000 dispatch, tables, run loop and the operations offered to the rest of the system, as
// templates over an instance's traits. Interrupts are looked at when a run starts and when SR
// is written, never between two instructions of a run. The main instance arms its address-error
// recovery in every entry point that can make a guest access, and a nested run never disturbs
// the outer run's recovery point or cycle_target.
#pragma once

#include <utility>

#include "core/cpu68000/m68000_ops_bits.h"
#include "core/cpu68000/m68000_ops_flow.h"
#include "core/cpu68000/m68000_ops_logic.h"
#include "core/cpu68000/m68000_ops_move.h"
#include "core/cpu68000/m68000_ops_muldiv.h"
#include "core/state_io.h"

namespace m68k {

// One handler per form; the key carries everything the form fixes.
template <class T, std::uint32_t Key> void op()
{
    // Key is a template argument, so the whole chain is settled at compile time: each instance of
    // op keeps the one branch that matches its kind and discards the rest. A branch need only
    // compile for the forms that select it. A new kind needs its own branch here, or the
    // static_assert at the end stops the build.
    constexpr form f = form::from_key(Key);
    constexpr unsigned S = f.size, M1 = f.m1, M2 = f.m2, A7 = f.a7, C = f.cond, X = f.x;
    constexpr auto k = f.kind;
    if constexpr (k == k_illegal) op_illegal<T>();
    else if constexpr (k == k_line_a) op_line_a<T>();
    else if constexpr (k == k_line_f) op_line_f<T>();
    else if constexpr (k == k_move) op_move<T, S, M1, M2, A7>();
    else if constexpr (k == k_movea) op_movea<T, S, M1>();
    else if constexpr (k == k_moveq) op_moveq<T>();
    else if constexpr (k == k_movem_store) op_movem_store<T, S, M1>();
    else if constexpr (k == k_movem_load) op_movem_load<T, S, M1>();
    else if constexpr (k == k_movep_load) op_movep_load<T, S>();
    else if constexpr (k == k_movep_store) op_movep_store<T, S>();
    else if constexpr (k == k_lea) op_lea<T, M1>();
    else if constexpr (k == k_pea) op_pea<T, M1>();
    else if constexpr (k == k_exg) op_exg<T, X>();
    else if constexpr (k == k_swap) op_swap<T>();
    else if constexpr (k == k_ext) op_ext<T, S>();
    else if constexpr (k == k_clr) op_clr<T, S, M1, A7>();
    else if constexpr (k == k_move_to_sr) op_move_to_sr<T, M1>();
    else if constexpr (k == k_move_from_sr) op_move_from_sr<T, M1>();
    else if constexpr (k == k_move_to_ccr) op_move_to_ccr<T, M1>();
    else if constexpr (k == k_andi_ccr) op_logic_ccr<T, 0>();
    else if constexpr (k == k_ori_ccr) op_logic_ccr<T, 1>();
    else if constexpr (k == k_eori_ccr) op_logic_ccr<T, 2>();
    else if constexpr (k == k_andi_sr) op_logic_sr<T, 0>();
    else if constexpr (k == k_ori_sr) op_logic_sr<T, 1>();
    else if constexpr (k == k_eori_sr) op_logic_sr<T, 2>();
    else if constexpr (k == k_move_to_usp) op_move_to_usp<T>();
    else if constexpr (k == k_move_from_usp) op_move_from_usp<T>();
    else if constexpr (k == k_stop) op_stop<T>();
    else if constexpr (k == k_reset) op_reset<T>();
    else if constexpr (k == k_rte) op_rte<T>();
    else if constexpr (k == k_trap) op_trap<T>();
    else if constexpr (k == k_trapv) op_trapv<T>();
    else if constexpr (k == k_bcc) op_bcc<T, C, X>();
    else if constexpr (k == k_bra) op_bra<T, X>();
    else if constexpr (k == k_bsr) op_bsr<T, X>();
    else if constexpr (k == k_dbcc) op_dbcc<T, C>();
    else if constexpr (k == k_scc) op_scc<T, C, M1, A7>();
    else if constexpr (k == k_jmp) op_jmp<T, M1>();
    else if constexpr (k == k_jsr) op_jsr<T, M1>();
    else if constexpr (k == k_rts) op_rts<T>();
    else if constexpr (k == k_rtr) op_rtr<T>();
    else if constexpr (k == k_nop) op_nop<T>();
    else if constexpr (k == k_link) op_link<T>();
    else if constexpr (k == k_unlk) op_unlk<T>();
    else if constexpr (k == k_add_to_reg) op_addsub_to_reg<T, false, S, M1, A7>();
    else if constexpr (k == k_sub_to_reg) op_addsub_to_reg<T, true, S, M1, A7>();
    else if constexpr (k == k_add_to_mem) op_addsub_to_mem<T, false, S, M1, A7>();
    else if constexpr (k == k_sub_to_mem) op_addsub_to_mem<T, true, S, M1, A7>();
    else if constexpr (k == k_cmp) op_cmp<T, S, M1, A7>();
    else if constexpr (k == k_adda) op_addsuba<T, false, S, M1>();
    else if constexpr (k == k_suba) op_addsuba<T, true, S, M1>();
    else if constexpr (k == k_cmpa) op_cmpa<T, S, M1>();
    else if constexpr (k == k_addi) op_addsubi<T, false, S, M1, A7>();
    else if constexpr (k == k_subi) op_addsubi<T, true, S, M1, A7>();
    else if constexpr (k == k_cmpi) op_cmpi<T, S, M1, A7>();
    else if constexpr (k == k_addq) op_addsubq<T, false, S, M1, A7>();
    else if constexpr (k == k_subq) op_addsubq<T, true, S, M1, A7>();
    else if constexpr (k == k_addx) op_addsubx<T, false, S, X, A7>();
    else if constexpr (k == k_subx) op_addsubx<T, true, S, X, A7>();
    else if constexpr (k == k_cmpm) op_cmpm<T, S, A7>();
    else if constexpr (k == k_neg) op_neg<T, false, S, M1, A7>();
    else if constexpr (k == k_negx) op_neg<T, true, S, M1, A7>();
    else if constexpr (k == k_tst) op_tst<T, S, M1, A7>();
    else if constexpr (k == k_and_to_reg) op_logic_to_reg<T, 0, S, M1, A7>();
    else if constexpr (k == k_or_to_reg) op_logic_to_reg<T, 1, S, M1, A7>();
    else if constexpr (k == k_and_to_mem) op_logic_to_mem<T, 0, S, M1, A7>();
    else if constexpr (k == k_or_to_mem) op_logic_to_mem<T, 1, S, M1, A7>();
    else if constexpr (k == k_eor) op_logic_to_mem<T, 2, S, M1, A7>();
    else if constexpr (k == k_andi) op_logic_immediate<T, 0, S, M1, A7>();
    else if constexpr (k == k_ori) op_logic_immediate<T, 1, S, M1, A7>();
    else if constexpr (k == k_eori) op_logic_immediate<T, 2, S, M1, A7>();
    else if constexpr (k == k_not) op_not<T, S, M1, A7>();
    else if constexpr (k == k_mulu) op_mul<T, false, M1>();
    else if constexpr (k == k_muls) op_mul<T, true, M1>();
    else if constexpr (k == k_divu) op_divu<T, M1>();
    else if constexpr (k == k_divs) op_divs<T, M1>();
    else if constexpr (k == k_chk) op_chk<T, M1>();
    else if constexpr (k == k_abcd) op_bcd<T, false, X, A7>();
    else if constexpr (k == k_sbcd) op_bcd<T, true, X, A7>();
    else if constexpr (k == k_nbcd) op_nbcd<T, M1, A7>();
    else if constexpr (k == k_shift_reg) op_shift_reg<T, S, X>();
    else if constexpr (k == k_shift_mem) op_shift_mem<T, M1, X>();
    else if constexpr (k == k_bit_dynamic) op_bit_dynamic<T, X, M1, A7>();
    else if constexpr (k == k_bit_static) op_bit_static<T, X, M1, A7>();
    else if constexpr (k == k_tas) op_tas<T, M1, A7>();
    else static_assert(k == k_illegal, "form without a handler");
}

template <class T, std::size_t... I>
constexpr std::array<handler, sizeof...(I)> make_form_handlers(std::index_sequence<I...>)
{
    return {{&op<T, forms.keys[I]>...}};
}

// The flat dispatch table: opcode word -> handler of its form.
template <class T> constexpr std::array<handler, 65536> make_opcode_table()
{
    // 1701 is the number of handlers instantiated and must cover every form number in
    // opcode_forms. A larger form number would index past the array, which a constant evaluation
    // of this function refuses to compile.
    constexpr auto handlers = make_form_handlers<T>(std::make_index_sequence<1701>{});
    std::array<handler, 65536> table{};
    // Many opcode words share a form, so many entries hold the same handler; the handler reads
    // what the form leaves open, such as a register number, from the stored opcode.
    for (unsigned op = 0; op < 65536; op++)
        table[op] = handlers[opcode_forms.form[op]];
    return table;
}

template <unsigned Unit> constexpr std::array<std::uint8_t, 65536> make_cycle_table()
{
    // Costs are worked out once for each form and then spread over the opcode words. The array has
    // to hold forms.count entries.
    std::uint8_t per_form[2048]{};
    for (unsigned i = 0; i < forms.count; i++)
        per_form[i] = std::uint8_t(form_cycles(form::from_key(forms.keys[i])) * Unit);
    std::array<std::uint8_t, 65536> table{};
    for (unsigned op = 0; op < 65536; op++)
        table[op] = per_form[opcode_forms.form[op]];
    table[0x4AFC] = std::uint8_t(4 * Unit); // ILLEGAL shares the illegal form but holds 4
    return table;
}

template <unsigned Unit> constexpr std::array<std::uint16_t, 256> make_exception_cycle_table()
{
    std::array<std::uint16_t, 256> t{};
    for (unsigned v = 0; v < 256; v++) {
        // Vectors that no branch below names keep 4 cycles, among them 10 and 11, the line-A and
        // line-F entries.
        unsigned c = 4;
        if (v == 0 || v == 6) c = 40;
        else if (v == 2 || v == 3) c = 50;
        else if (v == 4 || (v >= 7 && v <= 9) || (v >= 32 && v <= 47)) c = 34;
        else if (v == 5) c = 38;
        else if (v == 15 || v == 24) c = 44;
        else if (v >= 25 && v <= 31) c = 54;
        // Vector 25 at Unit 4 gives 54 x 4 = 216.
        t[v] = std::uint16_t(c * Unit);
    }
    return t;
}

template <class T> inline void execute_instruction()
{
    auto &c = *T::cpu;
    // The opcode is stored before the handler runs because handlers decode from it: op_trap takes
    // its vector from the low four bits, and op_stop looks up its own cost with it.
    c.opcode = fetch_word<T>();
    T::opcode_table()[c.opcode]();
    // c.opcode is read again after the handler, on purpose. If a bus write of the handler ran one
    // more instruction through set_interrupt_level_delayed, the opcode is now that instruction's,
    // and this line charges it; the writing instruction was charged there.
    charge<T>(T::cycle_table[c.opcode]);
}

// Steps 2 and 3 of a run: a pending interrupt above the mask, then the stopped states.
// Returns false when the slice is consumed without executing.
template <class T> inline bool start_run(std::uint32_t target)
{
    auto &c = *T::cpu;
    // Level and mask both sit in bits 8 to 10, so they compare directly. The level must be
    // strictly higher: 0x600 passes a mask of 0x500 but waits under 0x600.
    if (c.interrupt_level > c.interrupt_mask)
        take_interrupt<T>();
    // Read after the interrupt has been taken, so the test sees the state that left. Any set bit
    // counts, whether it came from STOP or from an outside halt.
    if (c.stopped) {
        c.cycles = target;
        return false;
    }
    // Published for op_stop, which moves cycles to this target from inside a handler.
    c.cycle_target = target;
    return true;
}

template <class T> void run_until(std::uint32_t target)
{
    auto &c = *T::cpu;
    // Besides saving work, this keeps time from running backwards: start_run sets cycles to target
    // for a stopped CPU, which would lower a count already past it.
    if (c.cycles >= target)
        return;
    if constexpr (!T::is_main) {
        if (!start_run<T>(target))
            return;
        // The last instruction may overshoot, and the excess stays in cycles. From 100 with target
        // 102, an instruction costing 16 ends at 116, and a following run to 110 returns at once.
        while (c.cycles < target)
            execute_instruction<T>();
    } else {
        // An outer run's recovery point stays as it is: a nested run (a bus handler catching
        // another processor up) arms a local one and gives back the outer cycle_target.
        std::jmp_buf local;
        // Null when no run is active, which is how an outermost run is told from a nested one.
        std::jmp_buf *const outer = c.fault_recovery;
        // Only a nested run uses the buffer on its own stack frame; the outer run's buffer must
        // stay intact, since a later fault there still jumps to it.
        std::jmp_buf *const point = outer ? &local : &c.fault_jump_buffer;
        const std::uint32_t outer_target = c.cycle_target;
        c.fault_recovery = point;
        bool run = true;
        // A fault jumps back here with a nonzero result, and the rest of the slice then runs from
        // the loop below.
        if (setjmp(*point) != 0) {
            // The jump may come out of start_run's interrupt entry, before it has stored
            // cycle_target, so the target is stored here as well.
            c.cycle_target = target;
            address_error_entry<T>();
            // run may have changed since setjmp, so its value is indeterminate after the jump and
            // has to be assigned again. target, outer, point and outer_target do not change after
            // setjmp and keep their values.
            run = true;
        } else {
            run = start_run<T>(target);
        }
        if (run)
            while (c.cycles < target)
                execute_instruction<T>();
        // Needed on every way out, a consumed slice included: a pointer left at local would name a
        // buffer whose frame is gone. For an outermost run this puts back null.
        c.fault_recovery = outer;
        if (outer)
            c.cycle_target = outer_target;
    }
}

template <class T> void reset()
{
    auto &c = *T::cpu;
    c.stopped = 0;
    // Mask 7, in the same bits 8 to 10 as the level.
    c.interrupt_mask = 0x700;
    c.interrupt_level = 0;
    if constexpr (T::is_main)
        c.fault_pending = 1;
    // supervisor is 0 or 4 and doubles as the index of the saved stack pointers. The active
    // pointer must be filed under the old mode before the mode changes; otherwise a reset from
    // user mode would lose the user pointer.
    c.saved_stack_pointers[c.supervisor] = c.registers[15];
    c.trace_flag = 0;
    c.supervisor = 4;
    if constexpr (T::is_main)
        c.delayed_interrupt_busy = 0;
    c.registers[15] = c.saved_stack_pointers[4];
    // Both fetches step pc, so the long at address 0 becomes the stack pointer and the long at 4
    // the new pc. The second fetch must finish before its result replaces pc, which the assignment
    // ensures.
    c.pc = 0;
    c.registers[15] = fetch_long<T>();
    c.pc = fetch_long<T>();
    if constexpr (T::is_main)
        c.fault_pending = 0;
    charge<T>(T::exception_cycle_table[0]);
}

template <class T> std::uint32_t get_register(std::uint32_t id)
{
    auto &c = *T::cpu;
    if (id < 16)
        return c.registers[id];
    switch (id) {
    case 16: return c.pc;
    case 17: return compose_sr<T>();
    case 18: return c.registers[15];
    // Registers[15] holds the stack pointer of the current mode and the other one waits in its
    // saved slot, so 19 (user) and 20 (supervisor) choose the place by mode.
    case 19: return c.supervisor ? c.saved_stack_pointers[0] : c.registers[15];
    case 20: return c.supervisor ? c.registers[15] : c.saved_stack_pointers[4];
    case 21: return c.opcode;
    default: return 0;
    }
}

template <class T> void set_register(std::uint32_t id, std::uint32_t value)
{
    auto &c = *T::cpu;
    if (id < 16) {
        c.registers[id] = value;
        return;
    }
    switch (id) {
    case 16: c.pc = value; break;
    // Writing SR can take an interrupt and so touch guest memory, hence the guard. It can also
    // change the mode, which swaps registers[15].
    case 17: guarded<T>([value] { set_status_register<T>(value & 0xFFFF); }); break;
    case 18: c.registers[15] = value; break;
    case 19: (c.supervisor ? c.saved_stack_pointers[0] : c.registers[15]) = value; break;
    case 20: (c.supervisor ? c.registers[15] : c.saved_stack_pointers[4]) = value; break;
    // Cut to 16 bits because the opcode indexes tables of 65536 entries.
    case 21: c.opcode = value & 0xFFFF; break;
    default: break;
    }
}

// 17 longs (68), SR (2), the two stack pointers (8), then cycles, level and stopped (12): 68 + 2 +
// 8 + 12 = 90. It must change together with the save and load functions.
inline constexpr std::size_t register_block_size = 90;

template <class T> std::size_t save_register_block(std::uint8_t *out)
{
    auto &c = *T::cpu;
    state_writer w{out};
    for (std::uint32_t id = 0; id <= 16; id++)
        w.u32(get_register<T>(id));
    w.u16(static_cast<std::uint16_t>(get_register<T>(17)));
    w.u32(get_register<T>(19));
    w.u32(get_register<T>(20));
    w.u32(c.cycles);
    w.u32(c.interrupt_level);
    w.u32(c.stopped);
    return w.size;
}

// A short block changes nothing. The stored level is masked: it indexes the vector tables.
template <class T> std::size_t load_register_block(const std::uint8_t *data, std::size_t length)
{
    auto &c = *T::cpu;
    state_reader r{data, length};
    std::uint32_t regs[17];
    for (auto &v : regs)
        v = r.u32();
    std::uint32_t sr = r.u16();
    std::uint32_t usp = r.u32(), ssp = r.u32();
    std::uint32_t cycles = r.u32(), level = r.u32(), stopped = r.u32();
    // Everything is read into locals first, so a short block is refused here before the CPU has
    // been touched.
    if (!r.ok)
        return 0;
    for (std::uint32_t id = 0; id <= 16; id++)
        set_register<T>(id, regs[id]);
    // SR has to come before the two stack pointers: it settles the mode, and the mode decides
    // which pointer belongs in registers[15]. Loading a user-mode block into a CPU in supervisor
    // mode swaps the stacks here, and the next two lines then put both pointers right.
    set_register<T>(17, sr);
    set_register<T>(19, usp);
    set_register<T>(20, ssp);
    c.cycles = cycles;
    c.interrupt_level = level & 0x700;
    c.stopped = stopped;
    return r.size;
}

// The extra instruction runs inside the bus write that caused the call; a fault in it is
// handled here so that it never unwinds through the caller's handler.
template <class T> void set_interrupt_level_delayed(unsigned level)
{
    auto &c = *T::cpu;
    // A bus write of the extra instruction can call this function again. The flag then skips the
    // whole block, so neither another instruction is run nor the level changed, and only the
    // comparison at the end is made.
    if (!c.delayed_interrupt_busy) {
        // Opcodes 0x2000 to 0x2FFF, the long MOVEs, get no extra instruction: their level is set
        // at once.
        if ((c.opcode & 0xF000) != 0x2000) {
            // The writing instruction is charged now because its opcode is about to be
            // overwritten; execute_instruction later charges the extra one. With costs of 16 and
            // 4, 16 is added here and 4 there.
            charge<T>(T::cycle_table[c.opcode]);
            c.delayed_interrupt_busy = 1;
            guarded<T>([] {
                auto &cpu = *T::cpu;
                cpu.opcode = fetch_word<T>();
                T::opcode_table()[cpu.opcode]();
            });
            c.delayed_interrupt_busy = 0;
        }
        // Set only after the extra instruction, so that an SR write in it does not yet see the new
        // level. Level 6 becomes 0x600.
        c.interrupt_level = (level & 7) << 8;
    }
    if (c.interrupt_level > c.interrupt_mask)
        guarded<T>([] { take_interrupt<T>(); });
}

} // namespace m68k
