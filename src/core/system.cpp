// System driver: set-up, hard reset and the frame loops. A frame is a loop over lines of 3,420
// master clocks; it begins on the first line below the active picture, so the vertical
// interrupt comes early in the frame and the active lines close it.
#include "core/system.h"

#include "core/audio_output.h"
#include "core/cart/cartridge.h"
#include "core/cart/svp.h"
#include "core/cd/cd_unit.h"
#include "core/console.h"
#include "core/core_settings.h"
#include "core/cpu68000/m68000.h"
#include "core/frame_bitmap.h"
#include "core/host_services.h"
#include "core/input/input.h"
#include "core/io.h"
#include "core/sound/sound.h"
#include "core/sound/step_buffer.h"
#include "core/video/render.h"
#include "core/video/vdp.h"
#include "core/z80/z80.h"

#include <array>
#include <cstdio>

std::uint8_t system_type = system_md;
std::uint8_t console_region = 0x80;
std::uint32_t master_clock_rate = master_clock_rate_ntsc;
std::uint32_t frame_clock = 0;
std::uint8_t system_pause_latch = 0;
std::int16_t svp_cycles_per_line = 800;

namespace {

// No other type can run (the loader never sets one).
bool system_runs() { return system_is_known(system_type); }

void report_unsupported(const char *what)
{
    std::printf("%s: console type 0x%02X is not supported\n", what, system_type);
}

// Mode-5 stages by interlace mode 2, then column scroll (register 11 bit 2) or shadow and
// highlight (register 12 bit 3).
constexpr std::array<std::array<render_stage_fn, 2>, 2> mode5_backgrounds{{
    {render_background_mode5, render_background_mode5_column},
    {render_background_mode5_interlace, render_background_mode5_column_interlace},
}};
constexpr std::array<std::array<render_stage_fn, 2>, 2> mode5_sprites{{
    {render_sprites_mode5, render_sprites_mode5_shadow},
    {render_sprites_mode5_interlace, render_sprites_mode5_shadow_interlace},
}};

// Acts on a display change written during the last frame: interlace, picture height and top
// border, and the width (400 on the widened Mega Drive picture).
void update_viewport(bool widened)
{
    const std::uint8_t r1 = vdp_registers[1];
    const std::uint8_t r12 = vdp_registers[12];
    const bool mode5 = r1 & 0x04;
    const std::uint8_t interlace = (r12 >> 1) & 1;
    if (interlace == vdp_interlace) {
        frame_bitmap.changed &= ~frame_changed_viewport;
    } else {
        vdp_interlace = interlace;
        vdp_odd_frame = interlace;
        frame_bitmap.changed = frame_changed_layout | frame_changed_interlace;
        vdp_interlace_double = (r12 & 6) == 6;
        if (mode5) {
            render_stage_background =
                mode5_backgrounds[vdp_interlace_double][(vdp_registers[11] >> 2) & 1];
            render_stage_sprites = mode5_sprites[vdp_interlace_double][(r12 >> 3) & 1];
        }
    }

    const int borders = (core_settings.border_mode & border_mode_vertical) ? 1 : 0;
    const int pal = vdp_pal ? 1 : 0;
    if (!mode5) {
        frame_bitmap.view_h = 192;
        frame_bitmap.view_y = borders * (pal + 1) * 24;
    } else if (r1 & 0x08) {
        frame_bitmap.view_h = 240;
        frame_bitmap.view_y = borders * pal * 24;
    } else {
        frame_bitmap.view_h = 224;
        frame_bitmap.view_y = borders * (pal * 24 + 8);
    }
    frame_bitmap.view_w = widened ? render_wide_width : 256 + 64 * (r12 & 1);
    if (frame_bitmap.prev_view_h != frame_bitmap.view_h) {
        frame_bitmap.changed |= frame_changed_layout;
        frame_bitmap.prev_view_h = frame_bitmap.view_h;
    }
}

// The 8-bit consoles' picture: height by the mode-4 extended heights, the Game Gear's window
// of a 192-line picture unless the whole picture is asked for.
void update_z80_viewport()
{
    if (system_type == system_pbc) {
        update_viewport(false);
        return;
    }
    frame_bitmap.changed &= ~frame_changed_viewport;
    const int mode = (vdp_registers[0] & 6) | (vdp_registers[1] & 0x18);
    int height = 192, crop = -24;
    if (mode == 0x0E)
        height = 240, crop = -48;
    else if (mode == 0x16)
        height = 224, crop = -40;
    const int pal = vdp_pal ? 1 : 0;
    int top = 0;
    if (core_settings.border_mode & border_mode_vertical)
        top = (pal * 48 + 240 - height) >> 1;
    else if (system_type == system_gg && !core_settings.gg_full_view)
        top = crop;
    frame_bitmap.view_h = height;
    frame_bitmap.view_y = top;
    frame_bitmap.view_w = 256 + 64 * (vdp_registers[12] & 1);
    if (frame_bitmap.prev_view_h != frame_bitmap.view_h) {
        frame_bitmap.changed |= frame_changed_layout;
        frame_bitmap.prev_view_h = frame_bitmap.view_h;
    }
}

// Interlaced frames alternate their field; status bit 4 shows the odd one.
void toggle_field()
{
    if (vdp_interlace) {
        vdp_odd_frame ^= 1;
        vdp_status |= static_cast<std::uint16_t>(vdp_odd_frame ? vdp_status_odd_field : 0);
    }
}

void border_line(int line)
{
    render_blank_line(line, -frame_bitmap.view_x, frame_bitmap.view_w + 2 * frame_bitmap.view_x);
}

void raise_hint()
{
    vdp_hint_pending = 0x10;
    if (vdp_registers[0] & 0x10)
        m68000_merge_interrupt_level(4);
}

// A Z80 that stopped exactly on a line boundary first runs one more instruction, as it would
// before the VDP's line starts to pull the interrupt.
void raise_z80_hint()
{
    vdp_hint_pending = 0x10;
    if (!(vdp_registers[0] & 0x10))
        return;
    if (z80_cpu.cycles % master_clocks_per_line == 0)
        z80_run(z80_cpu.cycles + 1);
    z80_set_irq_line(1);
}

void run_z80_line()
{
    input_scanline_update();
    z80_run(frame_clock + master_clocks_per_line);
    frame_clock += master_clocks_per_line;
}

// START on pad 1 is the Master System's pause button: one NMI edge per press.
void pause_button()
{
    if (input_state.pad_buttons[0] & pad_start) {
        if (!system_pause_latch) {
            system_pause_latch = 1;
            z80_set_nmi_line(1);
            z80_set_nmi_line(0);
        }
    } else {
        system_pause_latch = 0;
    }
}

void run_md_processors(std::uint32_t target)
{
    m68000_run_until(target);
    if (z80_bus_state == z80_bus_running)
        z80_run(target);
}

// The SVP's DSP takes a fixed budget per line, after the CPUs have run to the line's end.
void run_svp_line()
{
    if (svp_state)
        svp_dsp_run(svp_cycles_per_line);
}

// One line of the 68000 family. On the CD unit the two 68000s run in lock step; the Z80 follows.
template <bool Cd> void run_68k_line()
{
    const std::uint32_t end = frame_clock + master_clocks_per_line;
    if constexpr (Cd) {
        cd_run_line(end);
        if (z80_bus_state == z80_bus_running)
            z80_run(end);
    } else {
        run_md_processors(end);
        run_svp_line();
    }
    frame_clock += master_clocks_per_line;
}

void end_frame(bool m68k)
{
    if (frame_bitmap.view_w != frame_bitmap.prev_view_w) {
        frame_bitmap.changed |= frame_changed_layout;
        frame_bitmap.prev_view_w = frame_bitmap.view_w;
    }
    input_rebase_timers(frame_clock);
    if (m68k)
        main_cpu.cycles -= frame_clock;
    z80_cpu.cycles -= frame_clock;
}

// A console that cannot run yet still yields a silent frame of the right length.
void idle_frame()
{
    frame_clock = (vdp_pal ? 313u : 262u) * master_clocks_per_line;
}

} // namespace

void system_setup()
{
    if (!system_runs()) {
        report_unsupported("system_setup");
        sound_setup_chips();
        return;
    }
    console_setup();
    io_setup();
    vdp_init();
    render_init();
    sound_setup_chips();
}

void system_hard_reset()
{
    if (system_runs()) {
        console_reset(1);
        io_reset_registers();
        render_reset();
        vdp_reset();
    }
    sound_reset_chips();
    for (step_buffer *buffer : system_audio.buffers)
        if (buffer)
            stepbuf_reset(buffer);
    low_pass_history[0] = low_pass_history[1] = 0;
    system_audio_setup_equalizer();
}

namespace {

// The Mega Drive frame; the CD unit's differs in its line run, its narrower picture, one
// render per line, and the sub side's rebase at the end.
template <bool Cd> void run_68k_frame(int skip_render)
{
    const int lines = vdp_lines_per_frame;
    frame_clock = 0;
    vdp_fifo_count = 0;
    vdp_fifo_slot = 0;
    if constexpr (Cd)
        cd_unit.line_start = 0;
    if (frame_bitmap.changed & frame_changed_viewport)
        update_viewport(!Cd);
    const int height = frame_bitmap.view_h;
    const int top = frame_bitmap.view_y;

    // First line below the picture: vertical blanking starts, the frame's interrupt at 788.
    if (top != 0)
        border_line(height);
    vdp_status = static_cast<std::uint16_t>(
        (vdp_status & ~(vdp_status_fifo_full | vdp_status_odd_field | vdp_status_dma_busy)) |
        vdp_status_vblank | vdp_status_fifo_empty);
    toggle_field();
    if (vdp_dma_length)
        vdp_update_dma(0);
    input_scanline_update();
    if (vdp_hint_counter == 0)
        raise_hint();
    host_input_poll_analog();
    if (vdp_line != height) {
        vdp_line = static_cast<std::uint16_t>(height);
        run_md_processors(vdp_vint_clock); // on the CD unit without the sub CPU
        vdp_status |= vdp_status_vint;
        vdp_vint_pending = 0x20;
        if (vdp_registers[1] & 0x20)
            m68000_set_interrupt_level(6);
        z80_set_irq_line(1);
    }
    if constexpr (Cd)
        cd_run_line(master_clocks_per_line);
    else
        m68000_run_until(master_clocks_per_line);
    if (z80_bus_state == z80_bus_running)
        z80_run(master_clocks_per_line);
    z80_set_irq_line(0); // the Z80's interrupt is held to the end of this one line
    if constexpr (!Cd)
        run_svp_line();
    frame_clock = master_clocks_per_line;

    for (int line = height + 1; line < lines - 1; ++line) {
        vdp_line = static_cast<std::uint16_t>(line);
        if (line < height + top || line >= lines - top)
            border_line(line);
        input_scanline_update();
        run_68k_line<Cd>();
    }

    // Last line: the counter reloads, blanking ends, sprites for line 0 are parsed.
    vdp_line = static_cast<std::uint16_t>(lines - 1);
    if (top != 0)
        border_line(lines - 1);
    vdp_hint_counter = vdp_registers[10];
    vdp_status &= static_cast<std::uint16_t>(~vdp_status_vblank);
    if (vdp_dma_length)
        vdp_update_dma(frame_clock);
    if (vdp_registers[1] & 0x40)
        render_stage_parse_sprites(-1);
    input_scanline_update();
    run_68k_line<Cd>();

    for (int line = 0; line < height; ++line) {
        vdp_line = static_cast<std::uint16_t>(line);
        if (vdp_dma_length)
            vdp_update_dma(frame_clock);
        if (!skip_render) {
            render_line(line);
            if (!Cd && vdp_interlace) { // both fields are drawn every frame
                vdp_odd_frame ^= 1;
                render_line(line);
                vdp_odd_frame ^= 1;
            }
        }
        input_scanline_update();
        if (vdp_hint_counter)
            --vdp_hint_counter;
        else {
            vdp_hint_counter = vdp_registers[10];
            raise_hint();
        }
        run_68k_line<Cd>();
    }
    if constexpr (Cd)
        cd_rebase_cycles(cd_unit.line_start);
    end_frame(true);
}

} // namespace

void system_run_md_frame(int skip_render)
{
    if (!system_runs()) {
        idle_frame();
        return;
    }
    run_68k_frame<false>(skip_render);
}

void system_run_cd_frame(int skip_render)
{
    if (!system_runs()) {
        idle_frame();
        return;
    }
    run_68k_frame<true>(skip_render);
}

void system_run_z80_frame(int skip_render)
{
    if (!system_runs()) {
        idle_frame();
        return;
    }
    const bool compat = system_type == system_pbc;
    const int lines = vdp_lines_per_frame;
    frame_clock = 0;
    vdp_fifo_count = 0;
    vdp_fifo_slot = 0;
    if (frame_bitmap.changed & frame_changed_viewport)
        update_z80_viewport();
    const int height = frame_bitmap.view_h;
    const int top = frame_bitmap.view_y;

    // First line below the picture. The vertical interrupt comes at its end, after the Z80
    // ran through it.
    vdp_line = static_cast<std::uint16_t>(height);
    if (top > 0)
        border_line(height);
    if (compat) {
        // The Z80 reads the low byte: the 68000's FIFO flags are not kept in this mode.
        vdp_status = static_cast<std::uint16_t>(
            (vdp_status & 0xFF & ~(vdp_status_odd_field | vdp_status_dma_busy)) | vdp_status_vblank);
        toggle_field();
        if (vdp_dma_length)
            vdp_update_dma(0);
    }
    input_scanline_update();
    if (vdp_hint_counter == 0)
        raise_z80_hint();
    host_input_poll_analog();
    z80_run(master_clocks_per_line);
    if (vdp_line == height) {
        vdp_status |= vdp_status_vint;
        vdp_vint_pending = 0x20;
        if (vdp_registers[1] & 0x20)
            z80_set_irq_line(1);
    }
    frame_clock = master_clocks_per_line;

    // Blank lines; the 8-bit VDP fetches the first line's sprites during the last 15.
    for (int line = height + 1; line < lines - 1; ++line) {
        vdp_line = static_cast<std::uint16_t>(line);
        if (line < height + top || line >= lines - top) {
            if (!compat && line >= lines - 15) {
                if (vdp_registers[1] & 0x40)
                    render_stage_sprites((line - lines) & 1);
                render_stage_parse_sprites(line - lines);
            }
            border_line(line);
        }
        run_z80_line();
    }

    // Last line: the counter reloads, the pause button, the frame's render skip.
    vdp_line = static_cast<std::uint16_t>(lines - 1);
    if (top > 0) {
        if (!compat && (vdp_registers[1] & 0x40))
            render_stage_sprites(1);
        border_line(lines - 1);
    }
    vdp_hint_counter = vdp_registers[10];
    if (system_type == system_gg) {
        render_stage_parse_sprites(-1);
    } else {
        pause_button();
        if (compat) {
            vdp_status &= static_cast<std::uint16_t>(~vdp_status_vblank);
            if (vdp_dma_length)
                vdp_update_dma(frame_clock);
            if (vdp_registers[1] & 0x40)
                render_stage_parse_sprites(-1);
        } else {
            render_stage_parse_sprites(-1);
        }
    }
    // Games of the table's guard flag set a RAM flag on frames they do not want shown.
    const bool skip = skip_render || (main_ram[0x1FFB] & cartridge.board_flags & cart_board_render_guard);
    run_z80_line();
    vdp_mode4_vscroll = vdp_registers[9];

    for (int line = 0; line < height; ++line) {
        if (vdp_dma_length)
            vdp_update_dma(frame_clock);
        // A status read that found the line over has rendered it already.
        if (vdp_line != line) {
            vdp_line = static_cast<std::uint16_t>(line);
            if (!skip)
                render_line(line);
        }
        input_scanline_update();
        if (vdp_hint_counter)
            --vdp_hint_counter;
        else {
            vdp_hint_counter = vdp_registers[10];
            raise_z80_hint();
        }
        z80_run(frame_clock + master_clocks_per_line);
        frame_clock += master_clocks_per_line;
    }
    end_frame(false);
}
