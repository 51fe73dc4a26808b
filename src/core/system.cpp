// System driver: set-up, hard reset and the frame loops. A frame is a loop over lines of 3,420
// master clocks; it begins on the first line below the active picture, so the vertical
// interrupt comes early in the frame and the active lines close it. The loops order the
// processors' runs and call the VDP's line events (vdp_frame.cpp) between them; the VDP keeps
// its own state, and an interrupt it raises reaches the 68000 or the Z80 from here.
#include "core/system.h"

#include "core/sound/audio_output.h"
#include "core/cart/svp.h"
#include "core/cd/cd_unit.h"
#include "core/console.h"
#include "core/cpu68000/m68000.h"
#include "core/frame_bitmap.h"
#include "core/host_services.h"
#include "core/input/input.h"
#include "core/io.h"
#include "core/sound/sound.h"
#include "core/video/render.h"
#include "core/video/vdp.h"
#include "core/z80/z80.h"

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

void border_line(int line)
{
    render_blank_line(line, -frame_bitmap.view_x, frame_bitmap.view_w + 2 * frame_bitmap.view_x);
}

// A Z80 that stopped exactly on a line boundary first runs one more instruction, as it would
// before the VDP's line starts to pull the interrupt.
void raise_z80_interrupt()
{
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

std::span<const system_audio_source> system_audio_sources()
{
    if (system_type == system_mcd)
        return cd_unit_audio_sources;
    return {};
}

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
    system_audio_clear();
}

namespace {

// The Mega Drive frame; the CD unit's differs in its line run, its narrower picture, one
// render per line, and the sub side's rebase at the end.
template <bool Cd> void run_68k_frame(int skip_render)
{
    const int lines = vdp_lines_per_frame;
    frame_clock = 0;
    if constexpr (Cd)
        cd_unit.line_start = 0;
    vdp_start_frame(!Cd);
    const int height = frame_bitmap.view_h;
    const int top = frame_bitmap.view_y;

    // First line below the picture: vertical blanking starts, the frame's interrupt at 788.
    if (top != 0)
        border_line(height);
    vdp_start_vblank();
    input_scanline_update();
    if (vdp_hint_first_blank_line())
        m68000_merge_interrupt_level(4);
    host_input_poll_analog();
    if (vdp_enter_line(height)) {
        run_md_processors(vdp_vint_clock); // on the CD unit without the sub CPU
        if (vdp_raise_vint())
            m68000_set_interrupt_level(6);
        z80_set_irq_line(1); // whatever register 1 says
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
        vdp_enter_line(line);
        if (line < height + top || line >= lines - top)
            border_line(line);
        input_scanline_update();
        run_68k_line<Cd>();
    }

    // Last line: the counter reloads, blanking ends, sprites for line 0 are parsed.
    vdp_enter_line(lines - 1);
    if (top != 0)
        border_line(lines - 1);
    vdp_reload_hint_counter();
    vdp_end_vblank();
    input_scanline_update();
    run_68k_line<Cd>();

    for (int line = 0; line < height; ++line) {
        vdp_enter_line(line);
        vdp_continue_dma(frame_clock);
        if (!skip_render) {
            render_line(line);
            if constexpr (!Cd)
                vdp_render_other_field(line);
        }
        input_scanline_update();
        if (vdp_count_hint_line())
            m68000_merge_interrupt_level(4);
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
    const int lines = vdp_lines_per_frame;
    frame_clock = 0;
    vdp_start_frame(false);
    const int height = frame_bitmap.view_h;
    const int top = frame_bitmap.view_y;

    // First line below the picture. The vertical interrupt comes at its end, after the Z80
    // ran through it.
    vdp_enter_line(height);
    if (top > 0)
        border_line(height);
    vdp_start_vblank();
    input_scanline_update();
    if (vdp_hint_first_blank_line())
        raise_z80_interrupt();
    host_input_poll_analog();
    z80_run(master_clocks_per_line);
    if (vdp_raise_vint_after_line(height))
        z80_set_irq_line(1);
    frame_clock = master_clocks_per_line;

    for (int line = height + 1; line < lines - 1; ++line) {
        vdp_enter_line(line);
        if (line < height + top || line >= lines - top) {
            vdp_border_line_sprites(line, true);
            border_line(line);
        }
        run_z80_line();
    }

    // Last line: the counter reloads, the pause button, the frame's render skip.
    vdp_enter_line(lines - 1);
    if (top > 0) {
        vdp_border_line_sprites(lines - 1, false);
        border_line(lines - 1);
    }
    vdp_reload_hint_counter();
    if (system_has_pause_button(system_type))
        pause_button();
    vdp_end_vblank();
    const bool skip = skip_render || vdp_render_guard();
    run_z80_line();
    vdp_latch_vscroll();

    for (int line = 0; line < height; ++line) {
        vdp_continue_dma(frame_clock);
        // A status read that found the line over has rendered it already.
        if (vdp_enter_line(line) && !skip)
            render_line(line);
        input_scanline_update();
        if (vdp_count_hint_line())
            raise_z80_interrupt();
        z80_run(frame_clock + master_clocks_per_line);
        frame_clock += master_clocks_per_line;
    }
    end_frame(false);
}
