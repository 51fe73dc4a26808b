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

// Eight merge-table lookups, table[first << 8 | second] per byte, gathered into one word.
inline std::uint64_t render_merge8(std::uint64_t first, std::uint64_t second, const std::uint8_t *table)
{
    std::uint8_t a[8], b[8], out[8];
    std::memcpy(a, &first, 8);
    std::memcpy(b, &second, 8);
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k)
        out[k] = table[a[k] << 8 | b[k]];
    std::uint64_t v;
    std::memcpy(&v, out, 8);
    return v;
}

// line[x] = table[line[x] << 8 | layer[x]] for x in [0, width), eight at a time (the buffers
// hold whole words past any line width).
inline void render_merge_line(std::uint8_t *line, const std::uint8_t *layer, const std::uint8_t *table, int width)
{
    for (int x = 0; x < width; x += 8)
        render_store8(line + x, render_merge8(render_load8(line + x), render_load8(layer + x), table));
}

// The widened sprite origin and the matching +40 plane shift apply only to a 400-pixel line: at
// 256 or 320 pixels (H32 set in blanking, the CD frame) they would cut the game's right edge.
inline bool render_line_is_wide() { return frame_bitmap.view_w >= render_wide_width; }

// Pixels of the line the stages fill; never more than the line buffer holds.
inline int render_line_width()
{
    int w = frame_bitmap.view_w;
    return w < 0 ? 0 : (w > render_line_length - 64 ? render_line_length - 64 : w);
}
