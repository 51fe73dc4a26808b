// The VDP's line events as the frame loops call them: the display change at a frame's start,
// the start and end of vertical blanking, the vertical interrupt, the H-interrupt counter, the
// 8-bit VDPs' sprite fetch in the border lines, and the second field of an interlaced line.
// The events change the VDP's own state and report an interrupt they raise; the frame loop
// runs the processors and hands the interrupt to the one it goes to. The events of every line
// (entering it, counting the H-interrupt counter) are inline in vdp.h.
#include "core/cart/cartridge.h"
#include "core/console.h"
#include "core/core_settings.h"
#include "core/frame_bitmap.h"
#include "core/system.h"
#include "core/video/render.h"
#include "core/video/vdp.h"
#include "core/video/vdp_internal.h"

namespace {

void note_height()
{
    if (frame_bitmap.prev_view_h != frame_bitmap.view_h) {
        frame_bitmap.changed |= frame_changed_layout;
        frame_bitmap.prev_view_h = frame_bitmap.view_h;
    }
}

// The Mega Drive's VDP: interlace, picture height and top border, and the width (400 on the
// widened picture).
void apply_display_change(bool widened)
{
    const std::uint8_t r1 = vdp_registers[1];
    const std::uint8_t r12 = vdp_registers[12];
    const bool mode5 = r1 & vdp_r1_m5;
    const std::uint8_t interlace = (r12 & vdp_r12_lsm0) ? 1 : 0;
    if (interlace == vdp_interlace) {
        frame_bitmap.changed &= ~frame_changed_viewport;
    } else {
        vdp_interlace = interlace;
        vdp_odd_frame = interlace;
        frame_bitmap.changed = frame_changed_layout | frame_changed_interlace;
        vdp_interlace_double = (r12 & vdp_r12_lsm) == vdp_r12_lsm;
        if (mode5) {
            vdp_select_background_mode5();
            vdp_select_sprites_mode5();
        }
    }

    const int borders = (core_settings.border_mode & border_mode_vertical) ? 1 : 0;
    const int pal = vdp_pal ? 1 : 0;
    if (!mode5) {
        frame_bitmap.view_h = 192;
        frame_bitmap.view_y = borders * (pal + 1) * 24;
    } else if (r1 & vdp_r1_v30) {
        frame_bitmap.view_h = 240;
        frame_bitmap.view_y = borders * pal * 24;
    } else {
        frame_bitmap.view_h = 224;
        frame_bitmap.view_y = borders * (pal * 24 + 8);
    }
    frame_bitmap.view_w = widened ? render_wide_width : 256 + 64 * (r12 & vdp_r12_rs1);
    note_height();
}

// The 8-bit VDPs: height by the mode-4 taller screens, the Game Gear's window of a 192-line
// picture unless the whole picture is asked for. They have no interlace.
void apply_display_change_8bit()
{
    frame_bitmap.changed &= ~frame_changed_viewport;
    const unsigned mode = vdp_mode();
    int height = 192, crop = -24;
    if (mode == vdp_mode_240_lines)
        height = 240, crop = -48;
    else if (mode == vdp_mode_224_lines)
        height = 224, crop = -40;
    const int pal = vdp_pal ? 1 : 0;
    int top = 0;
    if (core_settings.border_mode & border_mode_vertical)
        top = (pal * 48 + 240 - height) >> 1;
    else if (system_type == system_gg && !core_settings.gg_full_view)
        top = crop;
    frame_bitmap.view_h = height;
    frame_bitmap.view_y = top;
    frame_bitmap.view_w = 256 + 64 * static_cast<int>(vdp_h40_bit());
    note_height();
}

} // namespace

void vdp_start_frame(bool widened)
{
    vdp_fifo_count = 0;
    vdp_fifo_slot = 0;
    if (!(frame_bitmap.changed & frame_changed_viewport))
        return;
    if (widened || system_is_md_hardware(system_type))
        apply_display_change(widened);
    else
        apply_display_change_8bit();
}

void vdp_start_vblank()
{
    if (system_is_68k_family(system_type)) {
        vdp_status = static_cast<std::uint16_t>(
            (vdp_status & ~(vdp_status_fifo_full | vdp_status_odd_field | vdp_status_dma_busy)) |
            vdp_status_vblank | vdp_status_fifo_empty);
    } else if (system_is_md_hardware(system_type)) {
        // The Z80 reads the low byte: the 68000's FIFO flags are not kept in this mode.
        vdp_status = static_cast<std::uint16_t>(
            (vdp_status & 0xFF & ~(vdp_status_odd_field | vdp_status_dma_busy)) | vdp_status_vblank);
    } else {
        return; // the 8-bit VDPs have no blanking flag
    }
    // Interlaced frames alternate their field.
    if (vdp_interlace) {
        vdp_odd_frame ^= 1;
        vdp_status |= static_cast<std::uint16_t>(vdp_odd_frame ? vdp_status_odd_field : 0);
    }
    vdp_continue_dma(frame_clock);
}

bool vdp_hint_first_blank_line()
{
    if (vdp_hint_counter != 0)
        return false;
    return vdp_raise_hint();
}

void vdp_reload_hint_counter() { vdp_hint_counter = vdp_registers[10]; }

bool vdp_raise_vint()
{
    vdp_status |= vdp_status_vint;
    vdp_vint_pending = vdp_r1_ie0;
    return (vdp_registers[1] & vdp_r1_ie0) != 0;
}

bool vdp_raise_vint_after_line(int line) { return vdp_line == line && vdp_raise_vint(); }

void vdp_border_line_sprites(int line, bool scan)
{
    const int from_end = line - vdp_lines_per_frame;
    if (system_is_md_hardware(system_type) || from_end < -15)
        return;
    if (vdp_display_enabled())
        render_stage_sprites(from_end & 1);
    if (scan)
        render_stage_parse_sprites(from_end);
}

void vdp_end_vblank()
{
    if (!system_is_md_hardware(system_type)) {
        render_stage_parse_sprites(-1); // line 0's sprites
        return;
    }
    vdp_status &= static_cast<std::uint16_t>(~vdp_status_vblank);
    vdp_continue_dma(frame_clock);
    if (vdp_display_enabled())
        render_stage_parse_sprites(-1);
}

void vdp_render_in_other_field(int line)
{
    vdp_odd_frame ^= 1;
    render_line(line);
    vdp_odd_frame ^= 1;
}

void vdp_latch_vscroll() { vdp_mode4_vscroll = vdp_registers[9]; }

bool vdp_render_guard()
{
    // Titles flagged in the game table set this work-RAM bit while the picture must hold still.
    return (cartridge.board_flags & cart_board_render_guard) && (main_ram[0x1FFB] & 1);
}
