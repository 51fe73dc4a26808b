// Lock step of the two 68000s: the per-line run, the end-of-frame rebase, catch-up, poll sleep
// and wake. The CPUs run a whole line each and are pulled forward only when a register access
// needs the other side's effects; a sleeping CPU consumes its slices at no host cost.
#include "core/cd/cd_sync.h"

#include "core/cd/cd_data.h"
#include "core/cd/cd_graphics.h"
#include "core/cd/cd_interrupt.h"
#include "core/cd/cd_registers.h"
#include "core/cd/cd_unit.h"
#include "core/cpu68000/m68000.h"

namespace {

constexpr std::uint32_t drive_tick_period = 2000000; // 3 x 50 MHz / 75 Hz

template <void (*Run)(std::uint32_t)> void catch_up(m68000_cpu &c, std::uint32_t t)
{
    if (c.stopped)
        return;
    const std::uint32_t outer_target = c.cycle_target;
    Run(t);
    c.cycle_target = outer_target;
}

// The wake ends the poll wait only: a sub CPU whose bus the main CPU took while it slept
// stays held (bit 1), as it would after an interrupt.
void end_sleep(m68000_cpu &c, std::uint32_t mask, std::uint32_t t)
{
    if (c.stopped & mask) {
        c.cycles = t;
        c.stopped &= 2;
    }
    main_cpu.poll_flags &= ~mask;
    sub_cpu.poll_flags &= ~mask;
}

void poll(m68000_cpu &c, std::uint32_t mask, std::uint32_t window)
{
    const std::uint32_t now = c.cycles;
    if (!(c.poll_flags & mask)) {
        c.poll_flags = mask;
        c.poll_pc = c.pc;
        c.poll_cycle_limit = now + window;
    } else if (c.poll_cycle_limit < now) {
        c.poll_pc = c.pc;
        c.poll_cycle_limit = now + window;
    } else if (c.poll_pc == c.pc) {
        if (c.poll_flags & 1) {
            c.stopped = mask;
            c.cycles = c.cycle_target; // ends the current run
        } else {
            c.poll_flags |= 1;
            c.poll_cycle_limit = now + window;
        }
    }
}

void drive_tick()
{
    const std::uint32_t acc = cd_drive.tick_accumulator + 3 * cd_unit.cycles_per_line;
    if (acc < drive_tick_period) {
        cd_drive.tick_accumulator = acc;
        return;
    }
    cd_drive.tick_accumulator = acc - drive_tick_period;
    cd_drive_tick();
    std::uint8_t &done = cd_register_byte(cd_reg_command_done);
    if (!(done & 0xF0)) { // a command answer is waiting
        done = 0xF0;
        cd_raise_interrupt(4);
    }
}

void timer_line()
{
    if (!cd_unit.timer_countdown)
        return;
    cd_unit.timer_countdown -= static_cast<std::int32_t>(cd_unit.cycles_per_line);
    if (cd_unit.timer_countdown > 0)
        return;
    // The remainder carries over, so expiries stay an interval apart whatever the line length.
    cd_unit.timer_countdown +=
        static_cast<std::int32_t>(cd_register_byte(cd_reg_timer) * cd_timer_step);
    if (cd_register_byte(cd_reg_interrupt_mask) & cd_level_bit(3))
        cd_raise_interrupt(3);
}

} // namespace

std::uint32_t cd_to_sub_time(std::uint32_t t) { return t * cd_unit.cycles_per_line / 3420; }

std::uint32_t cd_to_main_time(std::uint32_t t)
{
    return cd_unit.cycles_per_line ? t * 3420 / cd_unit.cycles_per_line : 0;
}

void cd_catch_up_main(std::uint32_t t) { catch_up<m68000_run_until>(main_cpu, t); }
void cd_catch_up_sub(std::uint32_t t) { catch_up<m68000_sub_run_until>(sub_cpu, t); }

void cd_wake_main(std::uint32_t mask, std::uint32_t t)
{
    cd_catch_up_main(t);
    end_sleep(main_cpu, mask, t);
}

void cd_wake_sub(std::uint32_t mask, std::uint32_t t)
{
    cd_catch_up_sub(t);
    end_sleep(sub_cpu, mask, t);
}

void cd_poll_main(std::uint32_t mask) { poll(main_cpu, mask, cd_main_poll_window); }
void cd_poll_sub(std::uint32_t mask) { poll(sub_cpu, mask, cd_sub_poll_window); }

void cd_run_line(std::uint32_t line_end)
{
    if (cd_data_controller_state.dma_target)
        cd_data_run_dma();
    // A CPU woken by the other during a pass resumes from the wake time in the next one.
    const std::uint32_t sub_end = cd_unit.line_start + cd_unit.cycles_per_line;
    do {
        m68000_run_until(line_end);
        m68000_sub_run_until(sub_end);
    } while (main_cpu.cycles < line_end || sub_cpu.cycles < sub_end);
    cd_unit.line_start = sub_end;
    drive_tick();
    timer_line();
    if (cd_register_word(cd_reg_stamp_size) & cd_stamp_busy)
        cd_graphics_run(cd_unit.line_start);
}

void cd_rebase_cycles(std::uint32_t n)
{
    sub_cpu.cycles -= n;
    cd_graphics_state.due_time -= n;
    main_cpu.poll_cycle_limit = 0;
    sub_cpu.poll_cycle_limit = 0;
    // Fold the frame's whole steps into the register and keep the phase for the next frame.
    const std::uint32_t steps = (n - cd_unit.stopwatch_base) / cd_timer_step;
    std::uint16_t &stopwatch = cd_register_word(cd_reg_stopwatch);
    stopwatch = static_cast<std::uint16_t>((stopwatch + steps) & 0xFFF);
    cd_unit.stopwatch_base = cd_unit.stopwatch_base + steps * cd_timer_step - n;
}
