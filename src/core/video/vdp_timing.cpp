// VDP timing: the write FIFO and its access slots, the status word, the HV counter and the
// interrupt acknowledge. Times are master clocks from the frame start.
#include "core/cpu68000/m68000.h"
#include "core/frame_bitmap.h"
#include "core/system.h"
#include "core/video/render.h"
#include "core/video/vdp.h"
#include "core/video/vdp_internal.h"
#include "core/z80/z80.h"

#include <algorithm>

namespace {

// Both slot tables end with the next line's first four slots.
std::int32_t slot_table_length(std::uint32_t slots_per_line)
{
    return static_cast<std::int32_t>(slots_per_line + 4);
}
static_assert(vdp_slots_h40.size() == vdp_dma_rates[1] + 4u);
static_assert(vdp_slots_h32.size() == vdp_dma_rates[0] + 4u);

} // namespace

void vdp_update_fifo(std::uint32_t time)
{
    const std::int32_t c = vdp_clock_in_line(time);
    const std::uint32_t spl = vdp_dma_rates[vdp_h40_bit()];
    const std::int32_t length = slot_table_length(spl);
    const std::int32_t base =
        static_cast<std::int32_t>(((vdp_line + 1u) % vdp_lines_per_frame) * spl);

    // Slots already passed; the scan stops at the table's end however late the caller is.
    std::int32_t k = 0;
    if (c >= static_cast<std::int32_t>(vdp_slot_table[0])) {
        k = 1;
        while (k < length && static_cast<std::int32_t>(vdp_slot_table[k]) <= c)
            ++k;
    }
    const std::int32_t slots = base + k;
    const std::int32_t n = (slots - vdp_fifo_slot) >> vdp_fifo_slot_cost;
    if (n > 0) {
        vdp_fifo_count -= n;
        vdp_status &= ~vdp_status_fifo_full;
        if (vdp_fifo_count <= 0) {
            vdp_fifo_count = 0;
            vdp_status |= vdp_status_fifo_empty;
            vdp_fifo_slot = slots;
        } else {
            vdp_fifo_slot += n << vdp_fifo_slot_cost;
        }
    }
    const std::int32_t next =
        std::clamp(vdp_fifo_slot - base + static_cast<std::int32_t>(vdp_fifo_slot_cost), 0,
                   length - 1);
    vdp_fifo_next_clock = frame_clock + vdp_slot_table[next];
}

std::uint16_t vdp_m68k_read_status(std::uint32_t time)
{
    // The flags are sampled when the reading instruction ends.
    const std::uint32_t t = time + m68000_current_instruction_cycles();
    if (vdp_fifo_count != 0)
        vdp_update_fifo(t);
    std::uint16_t s = vdp_status;
    if ((s & vdp_status_dma_busy) && vdp_dma_length == 0 && vdp_dma_end_clock <= t)
        s &= ~vdp_status_dma_busy;
    vdp_pending = 0;
    vdp_status = s & ~(vdp_status_collision | vdp_status_overflow);
    if (!vdp_display_enabled())
        s |= vdp_status_vblank;
    // The vertical interrupt flag shows from clock 788 of the first line below the picture,
    // before the frame loop has raised the interrupt.
    if (vdp_line == frame_bitmap.view_h && t >= frame_clock + vdp_vint_clock && !z80_cpu.irq_line)
        s |= vdp_status_vint;
    if (t % vdp_line_clocks < 588)
        s |= vdp_status_hblank;
    return s;
}

std::uint32_t vdp_m68k_status_steady_until(std::uint16_t mask, std::uint16_t value, std::uint32_t time)
{
    // The FIFO drains with time and every read updates it.
    if (vdp_fifo_count != 0 || (mask & ~(vdp_status_dma_busy | vdp_status_vblank)))
        return time;
    std::uint16_t s = vdp_status;
    std::uint32_t until = 0xFFFFFFFF;
    if ((s & vdp_status_dma_busy) && vdp_dma_length == 0) {
        if (vdp_dma_end_clock <= time)
            s &= ~vdp_status_dma_busy;
        else
            until = vdp_dma_end_clock;
    }
    if (!vdp_display_enabled())
        s |= vdp_status_vblank;
    return (s & mask) == value ? until : time;
}

std::uint16_t vdp_z80_read_status(std::uint32_t time)
{
    std::uint16_t s = vdp_status;
    if ((s & vdp_status_dma_busy) && vdp_dma_length == 0 && vdp_dma_end_clock <= time) {
        s &= ~vdp_status_dma_busy;
        vdp_status = s;
    }
    if (vdp_clock_in_line(time) > 3419) {
        if (vdp_line == frame_bitmap.view_h) {
            vdp_line += 1;
            s |= vdp_status_vint;
        } else {
            vdp_render_next_line(time);
            s = vdp_status;
        }
    }
    vdp_pending = 0;
    vdp_status = s & ~(vdp_status_vint | vdp_status_overflow | vdp_status_collision);

    std::uint16_t result = s;
    if (system_type == system_pbc) {
        if (!vdp_display_enabled())
            result |= vdp_status_vblank;
        if (time % vdp_line_clocks < 588)
            result |= vdp_status_hblank;
    } else if (vdp_registers[0] & vdp_r0_m4) {
        result |= vdp_status_fifth_sprite;
    }
    // A collision found by the line's sprite pass is not visible before its pixel is reached.
    if ((result & vdp_status_collision) && (render_collision_pos >> 8) == vdp_line) {
        bool not_yet;
        if (system_is_md_hardware(system_type)) {
            not_yet = time % vdp_line_clocks <= 104;
        } else {
            const std::uint8_t h = vdp_hcounter_table[(time + 545) % vdp_line_clocks];
            not_yet = h < (render_collision_pos & 0xFF) || h > 243;
        }
        if (not_yet) {
            result &= ~vdp_status_collision;
            vdp_status |= vdp_status_collision;
        }
    }
    vdp_vint_pending = 0;
    vdp_hint_pending = 0;
    z80_cpu.irq_line = 0;
    return result;
}

std::uint16_t vdp_read_hv_counter(std::uint32_t time)
{
    std::uint32_t h;
    if (vdp_hv_latch != 0) {
        if (vdp_mode5())
            return static_cast<std::uint16_t>(vdp_hv_latch & 0xFFFF);
        h = vdp_hv_latch & 0xFF;
    } else {
        h = vdp_hcounter_table[time % vdp_line_clocks];
    }
    std::int32_t v = vdp_line;
    if (vdp_clock_in_line(time) > 3419)
        v = (v + 1) % vdp_lines_per_frame;
    if (v > vdp_jump_line)
        v -= vdp_lines_per_frame;
    if (vdp_interlace) {
        v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << vdp_interlace_double);
        v = (v & ~1) | ((v >> 8) & 1);
    }
    return static_cast<std::uint16_t>(((v << 8) & 0xFF00) | h);
}

int vdp_m68k_acknowledge_interrupt()
{
    if (vdp_registers[1] & vdp_vint_pending) {
        vdp_vint_pending = 0;
        vdp_status &= ~vdp_status_vint;
        m68000_set_interrupt_level((vdp_registers[0] & vdp_hint_pending) ? 4 : 0);
    } else {
        vdp_hint_pending = 0;
        m68000_set_interrupt_level(0);
    }
    return -1;
}
