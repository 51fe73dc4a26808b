// Frame-loop steps shared by the hosts (see frame_loop.h).
#include "core/frame_loop.h"

#include "core/cpu68000/m68000.h"
#include "core/frame_bitmap.h"
#include "core/system.h"

void frame_loop_start_store(std::uint32_t *pixels, std::int32_t pitch)
{
    // Clears the viewport fields and the previous sizes too, so nothing of an earlier picture
    // survives.
    frame_bitmap = frame_bitmap_record{};
    frame_bitmap.pixels = pixels;
    frame_bitmap.width = frame_store_width;
    frame_bitmap.height = frame_store_height;
    frame_bitmap.pitch = pitch;
    frame_bitmap.changed = frame_changed_layout | frame_changed_viewport;
}

void frame_loop_run_console(int skip_render)
{
    // Tested first, so the CD unit gets its own frame whatever the family test says of it.
    if (system_type == system_mcd)
        system_run_cd_frame(skip_render);
    else if (system_is_68k_family(system_type))
        system_run_md_frame(skip_render);
    else
        system_run_z80_frame(skip_render);
}

void frame_loop_count_overclock(std::int32_t &frames_left)
{
    // The first test keeps a finished count at 0, so the ratio is written once: from 100, on the
    // hundredth call.
    if (frames_left && --frames_left == 0)
        main_cpu.cycle_ratio = system_is_68k_family(system_type) ? 0x80000 : 0x100000;
}
