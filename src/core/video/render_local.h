// Helpers shared by the renderer's stages: VRAM reads that stay inside the 64 KB, eight-pixel
// moves and the widening rule.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/frame_bitmap.h"
#include "core/video/render.h"
#include "core/video/vdp.h"

// VRAM addresses are 16 bits: every read wraps at 64 KB and stays inside the array.
inline std::uint16_t render_vram_u16(std::uint32_t address)
{
    std::uint16_t w;
    std::memcpy(&w, &vdp_vram[address & 0xFFFE], 2);
    return w;
}

inline std::uint32_t render_vram_u32(std::uint32_t address)
{
    std::uint32_t w;
    std::memcpy(&w, &vdp_vram[address & 0xFFFC], 4);
    return w;
}

inline std::uint64_t render_load8(const std::uint8_t *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void render_store8(std::uint8_t *p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// The widened sprite origin and the matching +40 plane shift apply only to a 400-pixel line: at
// 256 or 320 pixels (H32 set in blanking, the CD frame) they would cut the game's right edge.
inline bool render_line_is_wide() { return frame_bitmap.view_w >= render_wide_width; }

// Pixels of the line the stages fill; never more than the line buffer holds.
inline int render_line_width()
{
    int w = frame_bitmap.view_w;
    return w < 0 ? 0 : (w > render_line_length - 64 ? render_line_length - 64 : w);
}
