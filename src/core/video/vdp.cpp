// VDP state, the register file with the side effects of every write, the mode and width
// switches, set-up and reset per console type, and the VDP's block of the save state.
#include "core/video/vdp.h"

#include "core/core_settings.h"
#include "core/cpu68000/m68000.h"
#include "core/frame_bitmap.h"
#include "core/rom_loader.h"
#include "core/state_io.h"
#include "core/system.h"
#include "core/video/render.h"
#include "core/video/vdp_internal.h"
#include "core/z80/z80.h"

#include <algorithm>
#include <cstring>

// The four port handlers change with the mode: switch_to_mode5 installs the mode-5 set,
// install_mode4_ports the mode-4 set, and vdp_reset picks vdp_z80_data_write by console. They must
// match the render stages, so change them together.
vdp_data_read_handler vdp_z80_data_read = vdp_z80_read_data_mode4;
vdp_data_read_handler vdp_m68k_data_read = vdp_m68k_read_data_mode4;
vdp_data_write_handler vdp_z80_data_write = vdp_z80_write_data_mode4;
vdp_data_write_handler vdp_m68k_data_write = vdp_m68k_write_data_mode4;

const std::uint8_t *vdp_hcounter_table = vdp_hcounter_h32.data();
// 0 means the counter runs free. A held count carries bit 16, so a latched count of 0 is 0x10000
// and still reads as held.
std::uint32_t vdp_hv_latch = 0;
std::int32_t vdp_fifo_slot = 0;
std::int32_t vdp_fifo_count = 0;
// Follows a width switch at once, while frame_bitmap.view_w may wait for the next frame. The
// mode-5 sprite renderer also takes it as its pixel budget, which is why write_register1 can
// change it for a single line.
std::uint16_t vdp_active_width = 256;
std::uint16_t vdp_lines_per_frame = 262;
std::uint16_t vdp_jump_line = vdp_jump_lines[0];
std::uint16_t vdp_line = 0;
std::uint8_t vdp_hint_counter = 0;
std::uint8_t vdp_pal = 0;
std::uint8_t vdp_interlace = 0;
std::uint8_t vdp_interlace_double = 0;
std::uint8_t vdp_odd_frame = 0;
std::uint16_t vdp_mode4_vscroll = 0;
std::uint16_t vdp_plane_row_mask = 255;
std::uint8_t vdp_plane_column_mask = 15;
std::uint8_t vdp_plane_row_shift = 6;
std::uint8_t vdp_hscroll_mask = 0;
// Number of valid entries in vdp_dirty_list. A pattern is listed once, and its byte in
// vdp_dirty_rows has a bit set for each of its eight rows that must be decoded again.
std::uint16_t vdp_dirty_count = 0;
std::uint16_t vdp_dirty_list[vdp_pattern_count];
std::uint8_t vdp_dirty_rows[vdp_pattern_count];
std::uint16_t vdp_hscroll_base = 0;
std::uint16_t vdp_sprite_table_base = 0;
std::uint16_t vdp_window_base = 0;
std::uint16_t vdp_plane_b_base = 0;
std::uint16_t vdp_plane_a_base = 0;
std::uint32_t vdp_dma_length = 0;
std::uint16_t vdp_status = 0;
// This flag and vdp_hint_pending sit at the bit positions of their enable bits, IE0 in register 1
// and IE1 in register 0. ANDing flag and register therefore tells whether an interrupt is both
// pending and enabled.
std::uint8_t vdp_vint_pending = 0;
std::uint8_t vdp_hint_pending = 0;
// Raw values as written. Bases, masks, table pointers and stages are derived from them by
// vdp_write_register, so storing here directly leaves those stale unless the caller sets them too.
std::uint8_t vdp_registers[32];
alignas(16) std::uint16_t vdp_vsram[64];
alignas(16) std::uint16_t vdp_cram[64];
alignas(16) std::uint8_t vdp_vram[0x10000];
// Room for 128 entries of 8 bytes, the full table of the wide mode; vdp_sprite_index_mask is 1023
// there and 511, or 64 entries, in the narrow one.
alignas(16) std::uint8_t vdp_sprite_cache[1024];
vdp_irq_output_handler vdp_irq_output_delayed = m68000_set_interrupt_level_delayed;
vdp_irq_output_handler vdp_irq_output = m68000_set_interrupt_level;
const std::uint32_t *vdp_slot_table = vdp_slots_h32.data();
std::uint32_t vdp_fifo_next_clock = 0;
std::uint32_t vdp_fifo_slot_cost = 1;
std::uint32_t vdp_fifo_index = 0;
std::uint16_t vdp_fifo[4];
// -1 when no control word is waiting, otherwise a 16-bit word. The type is signed and wider than
// 16 bits so that -1 can't be mistaken for a word.
std::int32_t vdp_deferred_control = -1;
std::uint32_t vdp_fill_pending = 0;
std::uint32_t vdp_dma_end_clock = 0;
std::uint16_t vdp_dma_source = 0;
std::uint8_t vdp_dma_type = 0;
std::uint16_t vdp_sprite_index_mask = 511;
std::uint16_t vdp_sprite_table_mask = 0xFE00;
std::uint16_t vdp_address_high = 0;
std::uint16_t vdp_address = 0;
std::uint8_t vdp_code = 0;
std::uint8_t vdp_pending = 0;
std::uint8_t vdp_border = 0;


namespace {

// The table holds PAL/NTSC pairs, stepped by mode 5 and then V30: mode 5 without V30 on PAL gives
// 1 * 2 + 0 * 4 + 1 = 3. Register 1 must already hold its new value when this is called.
std::uint16_t jump_line_now()
{
    const unsigned m5 = vdp_mode5() ? 1 : 0;
    const unsigned v30 = (vdp_registers[1] & vdp_r1_v30) ? 1 : 0;
    return vdp_jump_lines[m5 * 2 + v30 * 4 + (vdp_pal & 1)];
}

// Mode-5 stages by interlace mode 2, then column scroll or shadow/highlight.
constexpr render_stage_fn backgrounds_mode5[2][2] = {
    {render_background_mode5, render_background_mode5_column},
    {render_background_mode5_interlace, render_background_mode5_column_interlace}};
constexpr render_stage_fn sprites_mode5[2][2] = {
    {render_sprites_mode5, render_sprites_mode5_shadow},
    {render_sprites_mode5_interlace, render_sprites_mode5_shadow_interlace}};

void install_mode4_stages()
{
    render_stage_parse_sprites = render_parse_sprites_mode4;
    render_stage_patterns = render_update_patterns_mode4;
    render_stage_background = render_background_mode4;
    render_stage_sprites = render_sprites_mode4;
}

// Kept apart from the stages because vdp_reset installs mode-4 stages on 8-bit consoles whose Z80
// write handler, chosen per console, must stay in place.
void install_mode4_ports()
{
    vdp_m68k_data_read = vdp_m68k_read_data_mode4;
    vdp_m68k_data_write = vdp_m68k_write_data_mode4;
    vdp_z80_data_read = vdp_z80_read_data_mode4;
    vdp_z80_data_write = vdp_z80_write_data_mode4;
}

// Holds the HV counter at `clock`. The counter answers from a held latch, so the latch is let go
// first: the new one takes the live count.
void latch_hv_counter(std::uint32_t clock)
{
    vdp_hv_latch = 0;
    // Bit 16 marks the latch as held, even when the captured count is 0.
    vdp_hv_latch = vdp_read_hv_counter(clock) | 0x10000;
}

// Runs after register 1 is stored, since the jump line and the stage choice read the current
// registers. VRAM and CRAM keep their contents, but what was decoded from them belongs to the
// other mode, so the palette is rebuilt and every pattern is marked for decoding.
void switch_to_mode5(std::uint32_t clock)
{
    render_stage_parse_sprites = render_parse_sprites_mode5;
    render_stage_patterns = render_update_patterns_mode5;
    vdp_select_background_mode5();
    vdp_select_sprites_mode5();
    vdp_rebuild_palette_mode5();
    vdp_m68k_data_read = vdp_m68k_read_data_mode5;
    vdp_m68k_data_write = vdp_m68k_write_data_mode5;
    vdp_z80_data_read = vdp_z80_read_data_mode5;
    vdp_z80_data_write = vdp_z80_write_data_mode5;
    // In mode 5 the counter is held only while M3 is set, whereas switch_to_mode4 holds it
    // whatever M3 says.
    if (vdp_registers[0] & vdp_r0_m3)
        latch_hv_counter(clock);
    else
        vdp_hv_latch = 0;
    vdp_mark_all_dirty(vdp_pattern_count);
    vdp_jump_line = jump_line_now();
    frame_bitmap.changed |= frame_changed_viewport;
}

void switch_to_mode4(std::uint32_t clock)
{
    install_mode4_stages();
    vdp_rebuild_palette_mode4();
    install_mode4_ports();
    latch_hv_counter(clock);
    // Mode 4 reaches 16 KB of VRAM, which is 512 patterns of 32 bytes.
    vdp_mark_all_dirty(512);
    vdp_jump_line = jump_line_now();
    frame_bitmap.changed |= frame_changed_viewport;
}

// A table base written early enough in a visible line still affects that line, so it is drawn
// again in full. Callers update the base first, or the redraw would use the old one.
void rerender_if_early(std::uint32_t clock)
{
    if (vdp_line_is_active() && vdp_display_enabled() && vdp_early_in_line(clock))
        render_line(vdp_line);
}

// The SG-1000's 4 KB/16 KB switch changes how the VDP spreads addresses over its RAM chips.
void rearrange_tms_vram(bool now_16k)
{
    // The copy is needed because source and target ranges overlap. Bits 0-5 and 13 of an address
    // stay put, so bytes can move in pairs. Going to 16 KB, bit 6 moves to bit 12 and bits 7-12
    // drop by one: 0x1040 goes to 0x1800. The other direction is the exact inverse and takes
    // 0x1800 back to 0x1040.
    static std::uint8_t scratch[0x4000];
    std::memcpy(scratch, vdp_vram, sizeof scratch);
    for (std::uint32_t d = 0; d < 0x4000; d += 2) {
        const std::uint32_t to = now_16k ? (d & 0x203F) | ((d >> 1) & 0xFC0) | ((d << 6) & 0x1000)
                                         : (d & 0x203F) | ((d >> 6) & 0x40) | ((d << 1) & 0x1F80);
        std::memcpy(vdp_vram + to, scratch + d, 2);
    }
}

// A line's pixels, which are also its sprite budget: 256 in H32, the widened line in H40.
std::uint16_t line_width(bool h40) { return h40 ? render_wide_width : 256; }

// The pixel going out at clock c of the line, c past the early clock.
std::int32_t pixel_going_out(std::int32_t c)
{
    return vdp_early_clock_pixel +
           (c - vdp_early_clock) / (vdp_h40() ? vdp_pixel_clocks_h40 : vdp_pixel_clocks_h32);
}

// Called with vdp_registers[1] already holding the new value, so render_line sees the new display
// bit; `old` serves to find what changed.
void write_register1(std::uint8_t old, std::uint8_t value, std::uint32_t clock)
{
    const std::uint8_t changed = old ^ value;
    if (system_type == system_sg1000 && (changed & vdp_r1_16k))
        rearrange_tms_vram(value & vdp_r1_16k);

    if ((changed & vdp_r1_disp) && vdp_line_is_active()) {
        const std::int32_t c = vdp_clock_in_line(clock);
        // Up to the early clock the whole line takes the new display state. If the display comes
        // on late within that span, a substitute active width applies to this one line and with it
        // the sprite budget; the real width is put back right after.
        if (c <= vdp_early_clock) {
            if ((value & vdp_r1_disp) && c > vdp_late_enable_clock)
                vdp_active_width = vdp_late_enable_width;
            render_line(vdp_line);
            vdp_active_width = line_width(vdp_h40());
        } else if (system_is_68k_family(system_type)) {
            // Past the early clock the line is split at pixel n. Switching on draws the full line
            // and blanks pixels 0 to n - 1; switching off leaves those and blanks from n to the
            // right edge. At or beyond view_w nothing visible is left to change.
            const std::int32_t n = pixel_going_out(c);
            if (n < frame_bitmap.view_w) {
                if (value & vdp_r1_disp) {
                    render_line(vdp_line);
                    render_blank_line(vdp_line, 0, n);
                } else {
                    render_blank_line(vdp_line, n, frame_bitmap.view_w - n);
                }
            }
        }
    }

    // With a vertical interrupt pending, enabling it raises level 6 after the delay. Disabling it
    // must fall back to level 4 if a horizontal interrupt is pending and enabled, or that one
    // would be lost; otherwise the line drops to 0.
    if (vdp_vint_pending && (changed & vdp_r1_ie0)) {
        if (value & vdp_r1_ie0)
            vdp_irq_output_delayed(6);
        else if (vdp_registers[0] & vdp_hint_pending)
            vdp_irq_output(4);
        else
            vdp_irq_output(0);
    }

    if (!system_is_68k_family(system_type)) {
        if (changed & vdp_r1_m5)
            vdp_registers[1] &= ~vdp_r1_m5; // the 8-bit consoles have no mode 5
        return;
    }
    // V30 alters the picture height in mode 5 only, so with M5 clear the write is just stored. If
    // M5 changes in the same write, the switch below works out the jump line again.
    if ((changed & vdp_r1_v30) && (value & vdp_r1_m5)) {
        frame_bitmap.changed |= frame_changed_viewport;
        vdp_jump_line = jump_line_now();
    }
    if (changed & vdp_r1_m5) {
        if (value & vdp_r1_m5)
            switch_to_mode5(clock);
        else
            switch_to_mode4(clock);
    }
}

// The wide mode ignores one more low bit of the window and sprite table bases, so both are derived
// again from the stored registers. Register 3 at 0x3E gives window base 0xF800 in H32 but 0xF000
// in H40; register 5 at 0x7F gives 0xFE00 or 0xFC00.
void set_width(bool h40)
{
    const std::int32_t width = line_width(h40);
    if (h40) {
        vdp_window_base = static_cast<std::uint16_t>((vdp_registers[3] << 10) & 0xF000);
        vdp_sprite_table_base = static_cast<std::uint16_t>((vdp_registers[5] << 9) & 0xFC00);
        vdp_sprite_table_mask = 0xFC00;
        vdp_sprite_index_mask = 1023;
        vdp_hcounter_table = vdp_hcounter_h40.data();
        vdp_slot_table = vdp_slots_h40.data();
    } else {
        vdp_window_base = static_cast<std::uint16_t>((vdp_registers[3] << 10) & 0xF800);
        vdp_sprite_table_base = static_cast<std::uint16_t>((vdp_registers[5] << 9) & 0xFE00);
        vdp_sprite_table_mask = 0xFE00;
        vdp_sprite_index_mask = 511;
        vdp_hcounter_table = vdp_hcounter_h32.data();
        vdp_slot_table = vdp_slots_h32.data();
    }
    render_clip_window(vdp_registers[17]);
    vdp_active_width = static_cast<std::uint16_t>(width);
    if (vdp_line >= frame_bitmap.view_h || vdp_line <= 1) {
        frame_bitmap.view_w = width;
        if (vdp_line <= 1 && vdp_line < frame_bitmap.view_h) {
            const std::uint16_t line = vdp_line;
            for (std::uint16_t l = 0; l <= line; ++l)
                render_line(l);
            vdp_line = line;
        }
    } else {
        frame_bitmap.changed |= frame_changed_viewport; // applied at the next frame start
    }
}

void write_register12(std::uint8_t old, std::uint8_t value, std::uint32_t clock)
{
    const std::uint8_t changed = old ^ value;
    if (changed & vdp_r12_ste) {
        vdp_rebuild_palette_mode5();
        vdp_select_sprites_mode5();
    }
    // Only the viewport is flagged. vdp_interlace_double is not touched here, so the selected
    // stages keep the current interlace state.
    if (changed & vdp_r12_lsm)
        frame_bitmap.changed |= frame_changed_viewport;
    if (changed & vdp_r12_rs1) {
        // Queued writes must be timed with the slots that applied when they were made, so this has
        // to come before set_width swaps vdp_slot_table.
        if (vdp_fifo_slot != 0) {
            // The FIFO drains at the old width's slots up to now.
            vdp_registers[12] = old;
            vdp_update_fifo(clock);
            vdp_registers[12] = value;
        }
        set_width(value & vdp_r12_rs1);
    }
}

} // namespace

// Must be called again whenever column scroll or vdp_interlace_double changes, as the stage
// pointer is not looked up per line. The & 1 keeps the first index inside the table.
void vdp_select_background_mode5()
{
    render_stage_background = backgrounds_mode5[vdp_interlace_double & 1][vdp_column_vscroll() ? 1 : 0];
}

void vdp_select_sprites_mode5()
{
    render_stage_sprites = sprites_mode5[vdp_interlace_double & 1][vdp_shadow_highlight() ? 1 : 0];
}

// `count` must not exceed vdp_pattern_count: it bounds the writes to both arrays, and the length
// cleared below is the difference.
void vdp_mark_all_dirty(std::uint32_t count)
{
    for (std::uint32_t p = 0; p < count; ++p) {
        vdp_dirty_list[p] = static_cast<std::uint16_t>(p);
        vdp_dirty_rows[p] = 0xFF;
    }
    // Patterns beyond the mode's range are left clean, so every row byte set is listed once.
    std::memset(vdp_dirty_rows + count, 0, vdp_pattern_count - count);
    vdp_dirty_count = static_cast<std::uint16_t>(count);
}

// Palette entry 0 is the backdrop and takes its colour from the CRAM entry register 7 names, not
// from CRAM entry 0, so the loop starts at 1.
void vdp_rebuild_palette_mode5()
{
    render_update_palette_mode5(0, vdp_cram[vdp_border & vdp_r7_backdrop]);
    for (int i = 1; i < 64; ++i)
        render_update_palette_mode5(i, vdp_cram[i]);
}

// The border colour comes from the second half of the 32 CRAM entries, hence the 16 added to the
// pen.
void vdp_rebuild_palette_mode4()
{
    for (int i = 0; i < 32; ++i)
        render_update_palette_mode4(i, vdp_cram[i]);
    render_update_palette_mode4(render_border_index, vdp_cram[16 + (vdp_border & vdp_r7_backdrop_pen)]);
}

// The first colour of each group of 16 is transparent and needs no update of its own, but any
// entry may be the backdrop. With the border at 0x20, a write to 0x20 updates only palette entry
// 0; with it at 0x25, a write to 0x25 updates both 0x25 and 0.
void vdp_cram_changed_mode5(std::uint32_t index, std::uint16_t colour)
{
    if (index & 15)
        render_update_palette_mode5(static_cast<int>(index), colour);
    if (index == vdp_border)
        render_update_palette_mode5(0, colour);
}

void vdp_render_next_line(std::uint32_t time)
{
    if (vdp_clock_in_line(time) <= 3419)
        return;
    const std::uint16_t next = static_cast<std::uint16_t>((vdp_line + 1) % vdp_lines_per_frame);
    if (next < frame_bitmap.view_h && !vdp_render_guard()) {
        vdp_line = next;
        render_line(next);
    }
}

// Depends on vdp_pal and system_type being set beforehand. The interrupt outputs go to the 68000
// or the Z80, and the register code calls them the same way for both.
void vdp_init()
{
    vdp_lines_per_frame = vdp_pal ? 313 : 262;
    if (system_is_68k_family(system_type)) {
        vdp_irq_output_delayed = m68000_set_interrupt_level_delayed;
        vdp_irq_output = m68000_set_interrupt_level;
    } else {
        vdp_irq_output_delayed = z80_set_irq_line;
        vdp_irq_output = z80_set_irq_line;
    }
}

// Clears memory and derived state first, then picks stages and ports, and only then issues the
// start-up register writes, because those compare against the old values and act on the state set
// here.
void vdp_reset()
{
    std::memset(vdp_sprite_cache, 0, sizeof vdp_sprite_cache);
    std::memset(vdp_vram, 0, sizeof vdp_vram);
    std::memset(vdp_cram, 0, sizeof vdp_cram);
    std::memset(vdp_vsram, 0, sizeof vdp_vsram);
    std::memset(vdp_registers, 0, sizeof vdp_registers);
    vdp_hscroll_base = vdp_sprite_table_base = vdp_window_base = 0;
    vdp_plane_a_base = vdp_plane_b_base = 0;
    vdp_address = vdp_address_high = vdp_dma_source = vdp_mode4_vscroll = 0;
    vdp_code = vdp_pending = vdp_border = 0;
    vdp_vint_pending = vdp_hint_pending = 0;
    vdp_fill_pending = 0;
    vdp_dma_type = 0;
    vdp_dma_length = 0;
    vdp_dma_end_clock = 0;
    vdp_interlace = vdp_interlace_double = vdp_odd_frame = 0;
    vdp_fifo_count = vdp_fifo_slot = 0;
    vdp_fifo_index = 0;
    vdp_fifo_next_clock = 0;
    std::memset(vdp_fifo, 0, sizeof vdp_fifo);
    std::memset(vdp_dirty_list, 0, sizeof vdp_dirty_list);
    std::memset(vdp_dirty_rows, 0, sizeof vdp_dirty_rows);
    vdp_dirty_count = 0;
    vdp_plane_row_mask = 255;
    vdp_deferred_control = -1;
    vdp_fifo_slot_cost = 1;
    vdp_hscroll_mask = 0;
    vdp_plane_row_shift = 6;
    vdp_plane_column_mask = 15;
    vdp_sprite_table_mask = 0xFE00;
    vdp_sprite_index_mask = 511;
    render_clip_window(0);

    const std::uint8_t pal = vdp_pal & 1;
    // The first line below the 192 visible ones, so the register writes further down draw nothing.
    // It also lets a width switch take effect at once: 192 >= view_h makes set_width update view_w
    // directly.
    vdp_line = 192;
    vdp_hint_counter = 255;
    vdp_hv_latch = 0x10000;
    // Mode 4 without V30, so the table index is just the PAL bit.
    vdp_jump_line = vdp_jump_lines[pal];
    vdp_active_width = 256;
    vdp_hcounter_table = vdp_hcounter_h32.data();
    vdp_slot_table = vdp_slots_h32.data();
    frame_bitmap.view_w = frame_bitmap.prev_view_w = 256;
    frame_bitmap.view_h = frame_bitmap.prev_view_h = 192;
    vdp_registers[10] = 0xFF;
    const bool side_borders = core_settings.border_mode & border_mode_sides;
    const bool vertical_borders = core_settings.border_mode & border_mode_vertical;
    frame_bitmap.view_x = side_borders ? 14 : 0;
    frame_bitmap.view_y = vertical_borders ? (pal + 1) * 24 : 0;

    if (system_is_68k_family(system_type)) {
        vdp_status = static_cast<std::uint16_t>(pal | vdp_status_fifo_empty);
        install_mode4_stages();
        install_mode4_ports();
        const bool cartridge_console = system_type == system_md || system_type == system_mcd;
        if (cartridge_console && (core_settings.boot_rom_mode & boot_rom_mode_start) &&
            !(boot_rom_flags & boot_rom_md)) {
            // No boot ROM to set the VDP up: start in mode 5, 40 columns, as it would leave it.
            vdp_write_register(0, 0x04, 0);
            // Has to come before registers 12 and 15, which vdp_write_register drops until mode 5
            // is on.
            vdp_write_register(1, 0x04, 0);
            vdp_write_register(12, 0x81, 0);
            vdp_write_register(15, 0x02, 0);
        }
    } else {
        vdp_status = 0;
        render_stage_patterns = render_update_patterns_mode4;
        render_stage_background = render_background_tms_graphics1;
        render_stage_sprites = render_sprites_tms;
        render_stage_parse_sprites = render_parse_sprites_tms;
        vdp_m68k_data_read = vdp_m68k_read_data_mode4;
        vdp_m68k_data_write = vdp_m68k_write_data_mode4;
        vdp_z80_data_read = vdp_z80_read_data_mode4;
        switch (system_type) {
        case system_sg1000:
        case system_sc3000: vdp_z80_data_write = vdp_z80_write_data_tms; break;
        case system_mark3:
        case system_sms:
        case system_sms2:
        case system_gg_sms: vdp_z80_data_write = vdp_z80_write_data_sms; break;
        case system_gg: vdp_z80_data_write = vdp_z80_write_data_gg; break;
        default: vdp_z80_data_write = vdp_z80_write_data_mode4; break;
        }
        if (system_type == system_gg && !core_settings.gg_full_view) {
            // Without borders the negative offsets crop the 256x192 picture to the 160x144 screen:
            // 256 - 2 * 48 and 192 - 2 * 24.
            frame_bitmap.view_x = side_borders ? 14 : -48;
            frame_bitmap.view_y = vertical_borders ? (pal + 1) * 24 : -24;
        }
        if (system_is_sms(system_type) && !((core_settings.boot_rom_mode & boot_rom_mode_start) &&
                                             (boot_rom_flags & boot_rom_sms_bios))) {
            // The values the Master System BIOS leaves behind.
            vdp_write_register(0, 0x36, 0);
            vdp_write_register(1, 0x80, 0);
            // Written through vdp_write_register so the derived bases follow; register 5, for
            // instance, sets vdp_sprite_table_base to 0xFE00.
            for (unsigned r = 2; r <= 6; ++r)
                vdp_write_register(r, 0xFF, 0);
            // On the 8-bit consoles a register write does not change the stages, so the mode 4
            // chosen by register 0 needs this call as well.
            install_mode4_stages();
        }
        // The Mega Drive's VDP has no TMS9918 modes, and its 8-bit control port never swaps
        // stages: in Master System mode it draws mode 4 from reset on.
        if (system_type == system_pbc)
            install_mode4_stages();
    }
    for (int i = 0; i < 32; ++i)
        render_update_palette_mode4(i, 0);
    render_update_palette_mode4(render_border_index, 0);
}

// Stores the value before acting on it, since the handlers below read the register file for the
// mode, width and display state. A register from 11 up is dropped outside mode 5 without being
// stored.
void vdp_write_register(unsigned index, std::uint8_t value, std::uint32_t clock)
{
    index &= 0x1F;
    if (!vdp_mode5() && index > 10)
        return; // mode 4 has eleven registers
    const std::uint8_t old = vdp_registers[index];
    // The next line, if the access has already run into it, must be drawn with the old value, so
    // this precedes the store.
    if (index == 8) {
        vdp_render_next_line(system_is_68k_family(system_type) ? clock : clock + 15);
    }
    vdp_registers[index] = value;

    switch (index) {
    case 0:
        // Mirrors the IE0 case in write_register1: a vertical interrupt that is pending and
        // enabled keeps level 6 whatever happens to IE1. Failing that, enabling raises level 4
        // after a delay and disabling clears the line.
        if (vdp_hint_pending && ((old ^ value) & vdp_r0_ie1)) {
            if (vdp_registers[1] & vdp_vint_pending)
                vdp_irq_output(6);
            else if (value & vdp_r0_ie1)
                vdp_irq_output_delayed(4);
            else
                vdp_irq_output(0);
        }
        if (system_is_68k_family(system_type)) {
            if ((old ^ value) & vdp_r0_m4) {
                if (vdp_mode5())
                    vdp_rebuild_palette_mode5();
                else
                    vdp_rebuild_palette_mode4();
            }
            // Setting M3 in mode 5 freezes the counter at this clock and clearing it lets the
            // counter run. In mode 4 the latch is left as switch_to_mode4 set it.
            if (vdp_mode5() && ((old ^ value) & vdp_r0_m3)) {
                if (value & vdp_r0_m3)
                    latch_hv_counter(clock);
                else
                    vdp_hv_latch = 0;
            }
        }
        break;
    case 1: write_register1(old, value, clock); break;
    case 2:
        vdp_plane_a_base = static_cast<std::uint16_t>((value << 10) & 0xE000);
        rerender_if_early(clock);
        break;
    case 3:
        vdp_window_base =
            static_cast<std::uint16_t>((value << 10) & (vdp_h40() ? 0xF000 : 0xF800));
        rerender_if_early(clock);
        break;
    case 4:
        vdp_plane_b_base = static_cast<std::uint16_t>((value << 13) & 0xE000);
        rerender_if_early(clock);
        break;
    case 5:
        // The mask is kept by set_width, so the base follows the current width without a test
        // here.
        vdp_sprite_table_base = static_cast<std::uint16_t>((value << 9) & vdp_sprite_table_mask);
        break;
    case 7: {
        const std::uint8_t border = value & vdp_r7_backdrop;
        if (border != vdp_border) {
            vdp_border = border;
            if (vdp_mode5())
                render_update_palette_mode5(0, vdp_cram[border]);
            else
                render_update_palette_mode4(render_border_index, vdp_cram[16 + (border & vdp_r7_backdrop_pen)]);
            // Only a colour changed, not the pixels, so the line is mapped again without being
            // rendered. Display enable is not tested because a blanked line shows the backdrop
            // too.
            if (vdp_line_is_active() && vdp_early_in_line(clock))
                render_remap_line(vdp_line);
        }
        break;
    }
    case 11: {
        static constexpr std::uint8_t hscroll_masks[4] = {0, 7, 0xF8, 0xFF};
        vdp_hscroll_mask = hscroll_masks[value & vdp_r11_hs];
        // Column scroll is set in this same register, so the background stage may have to change.
        vdp_select_background_mode5();
        break;
    }
    case 12: write_register12(old, value, clock); break;
    // The cast keeps 16 bits, so only the low six bits of the value count: 0x3F gives 0xFC00 and
    // 0x40 gives 0.
    case 13: vdp_hscroll_base = static_cast<std::uint16_t>(value << 10); break;
    case 16: {
        // Columns are counted in pairs of cells, so 15, 31 and 63 stand for planes 32, 64 and 128
        // cells wide. The shift is the size of a row in bytes at two per cell: 64 cells take 128
        // bytes, shift 7. Shift 0 for size 2 leaves rows without a stride of their own.
        static constexpr std::uint8_t column_masks[4] = {15, 31, 15, 63};
        static constexpr std::uint8_t row_shifts[4] = {6, 7, 0, 8};
        vdp_plane_column_mask = column_masks[value & vdp_r16_hsz];
        vdp_plane_row_shift = row_shifts[value & vdp_r16_hsz];
        // Plane height in pixels less one: vertical size 0 gives 255, 1 gives 511 and 3 gives
        // 1023. The horizontal-size mask is reused because both fields are two bits wide.
        vdp_plane_row_mask =
            static_cast<std::uint16_t>(((value >> vdp_r16_vsz_shift) & vdp_r16_hsz) * 256 + 255);
        break;
    }
    case 17: render_clip_window(value); break;
    default: break; // stored only
    }
}

// Order and width of the fields must match vdp_load_state exactly. Bases, masks and handler
// pointers are left out because loading derives them again from the registers. The caller's buffer
// must hold the whole block; the return value is the number of bytes written.
std::size_t vdp_save_state(std::uint8_t *buffer)
{
    state_writer w{buffer};
    w.bytes(vdp_sprite_cache, sizeof vdp_sprite_cache);
    w.bytes(vdp_vram, sizeof vdp_vram);
    for (std::uint16_t c : vdp_cram)
        w.u16(c);
    for (std::uint16_t v : vdp_vsram)
        w.u16(v);
    w.bytes(vdp_registers, sizeof vdp_registers);
    w.u16(vdp_address);
    w.u16(vdp_address_high);
    w.u8(vdp_code);
    w.u8(vdp_pending);
    w.u16(vdp_status);
    w.u32(vdp_fill_pending);
    w.u32(vdp_fifo_index);
    for (std::uint16_t f : vdp_fifo)
        w.u16(f);
    w.u8(vdp_hint_counter);
    w.u8(vdp_hint_pending);
    w.u8(vdp_vint_pending);
    w.u32(vdp_dma_length);
    w.u8(vdp_dma_type);
    w.u16(vdp_dma_source);
    w.u32(static_cast<std::uint32_t>(vdp_deferred_control));
    return w.size;
}

std::size_t vdp_load_state(const std::uint8_t *buffer, std::size_t length)
{
    // A short block is refused before anything changes.
    if (!buffer || length < vdp_state_size)
        return 0;
    state_reader r{buffer, length};
    r.bytes(vdp_sprite_cache, sizeof vdp_sprite_cache);
    r.bytes(vdp_vram, sizeof vdp_vram);
    for (std::uint16_t &c : vdp_cram)
        c = r.u16();
    for (std::uint16_t &v : vdp_vsram)
        v = r.u16();
    // Read into a local copy, because vdp_write_register compares each new value with the one in
    // the register file; filling that first would hide every change and skip its side effects.
    std::uint8_t registers[32];
    r.bytes(registers, sizeof registers);

    if (system_is_68k_family(system_type)) {
        // Mode 4 ignores writes to registers 11-31, so a block saved in mode 4 is applied in
        // mode 5 first (every register with its side effects), then with its own register 1.
        for (unsigned i = 0; i < 32; ++i)
            vdp_write_register(i, static_cast<std::uint8_t>(i == 1 ? registers[1] | vdp_r1_m5 : registers[i]), 0);
        if (!(registers[1] & vdp_r1_m5))
            vdp_write_register(1, registers[1], 0);
    } else if (!system_has_tms_vdp(system_type)) {
        // Replays each register as the second byte of a control-port write: the pending flag says
        // a first byte has arrived and vdp_address_high holds it. Register 5 goes out as 0x85.
        for (unsigned i = 0; i < 16; ++i) {
            vdp_pending = 1;
            vdp_address_high = registers[i];
            vdp_z80_write_control_mode4(static_cast<std::uint8_t>(0x80 | i));
        }
    } else {
        // Registers 0-7 are copied straight in, so the background stage has to be chosen here from
        // the resulting mode.
        std::memcpy(vdp_registers, registers, 8);
        render_stage_background = render_tms_background(vdp_tms_mode());
    }

    // Restored after the registers, since replaying them overwrites the pending flag and the
    // address latch.
    vdp_address = r.u16();
    vdp_address_high = r.u16();
    vdp_code = r.u8() & 0x3F;
    vdp_pending = r.u8();
    const std::uint16_t status = r.u16();
    // From here on saved values are cut to the range the rest of the code expects. The FIFO index,
    // for one, must stay within the four entries of vdp_fifo: a saved 7 becomes 3.
    vdp_fill_pending = r.u32() & 1;
    vdp_fifo_index = r.u32() & 3;
    for (std::uint16_t &f : vdp_fifo)
        f = r.u16();
    vdp_hint_counter = r.u8();
    vdp_hint_pending = r.u8() & vdp_r0_ie1;
    vdp_vint_pending = r.u8() & vdp_r1_ie0;
    // No DMA is longer than the length registers can hold: a larger saved count would stall
    // the 68000 for thousands of frames.
    vdp_dma_length = std::min<std::uint32_t>(r.u32(), 0x10000);
    vdp_dma_type = r.u8() & 3;
    vdp_dma_source = r.u16();
    const std::int32_t deferred = static_cast<std::int32_t>(r.u32());
    // Any negative value means nothing is waiting and becomes -1; others keep their low 16 bits.
    vdp_deferred_control = deferred < 0 ? -1 : deferred & 0xFFFF;

    // Not in the block, but it follows from the access code, so it is set once vdp_code is back.
    vdp_fifo_slot_cost = vdp_code_is_vram(vdp_code) ? 1 : 0;
    // On the 68000 consoles the PAL bit comes from the running machine, so a state saved on the
    // other standard does not change what a program reads.
    vdp_status = system_is_68k_family(system_type)
                     ? static_cast<std::uint16_t>((vdp_pal & 1) | (status & ~vdp_status_pal))
                     : status;
    // VRAM and CRAM were replaced without passing through the write handlers, so nothing marked
    // the changes; every pattern and colour is therefore refreshed for the mode now in force.
    if (vdp_mode5()) {
        vdp_mark_all_dirty(vdp_pattern_count);
        vdp_rebuild_palette_mode5();
    } else {
        vdp_mark_all_dirty(512);
        vdp_rebuild_palette_mode4();
    }
    return r.size;
}
