// What every host of the core does around the console's frames: the frame store's set-up, the
// frame run chosen by the system type, and the one-time lowering of the main 68000's cycle ratio
// a hundred frames after start-up. The player and the headless runner share it.
#pragma once

#include <cstdint>

inline constexpr int frame_loop_overclock_frames = 100;

// Empties frame_bitmap and gives it a store of frame_store_width x frame_store_height pixels,
// rows pitch bytes apart (pixels may be set later, by whoever owns the store). The host's layout
// and the core's viewport are both due (frame_changed_layout | frame_changed_viewport).
void frame_loop_start_store(std::uint32_t *pixels, std::int32_t pitch);

// Runs one frame of the loaded console: the CD unit, the 68000 family or a Z80 console.
void frame_loop_run_console(int skip_render);

// Counts one frame off frames_left; when it reaches 0, the main 68000's cycle ratio becomes 0.5
// on the 68000 family (each instruction costs half its cycles), 1.0 on the Z80 consoles.
// Nothing happens at 0.
void frame_loop_count_overclock(std::int32_t &frames_left);
