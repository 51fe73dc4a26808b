// System driver: set-up, hard reset and the frame loops.
#include "core/system.h"

#include "core/console.h"
#include "core/cpu68000/m68000.h"
#include "core/sound/sound.h"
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

// The Mega Drive and the Pico run; the CD unit and the Z80-based consoles come later.
bool system_runs() { return system_is_68k_family(system_type) && system_type != system_mcd; }

void report_unsupported(const char *what)
{
    std::printf("%s: console type 0x%02X is not supported\n", what, system_type);
}

void run_line()
{
    m68000_run_until(frame_clock + master_clocks_per_line);
    if (z80_bus_state == z80_bus_running)
        z80_run(frame_clock + master_clocks_per_line);
}

} // namespace

void system_setup()
{
    if (!system_runs()) {
        report_unsupported("system_setup");
        return;
    }
    console_setup();
    sound_setup_chips();
}

void system_hard_reset()
{
    if (!system_runs())
        return;
    console_reset(1);
    sound_reset_chips();
}

void system_run_md_frame(int)
{
    if (!system_runs())
        return;
    const std::uint32_t lines = vdp_pal ? 313 : 262;
    frame_clock = 0;
    for (std::uint32_t line = 0; line < lines; ++line) {
        run_line();
        frame_clock += master_clocks_per_line;
    }
    main_cpu.cycles -= frame_clock;
    z80_cpu.cycles -= frame_clock;
}

void system_run_cd_frame(int)
{
    static bool reported = false;
    if (!reported)
        report_unsupported("system_run_cd_frame");
    reported = true;
}

void system_run_z80_frame(int)
{
    static bool reported = false;
    if (!reported)
        report_unsupported("system_run_z80_frame");
    reported = true;
}
