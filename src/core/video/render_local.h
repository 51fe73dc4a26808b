// Helpers shared by the renderer's stages: VRAM reads that stay inside the 64 KB, eight-pixel
// moves and the widening rule.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// line[x] = table[line[x] << 8 | layer[x]] for x in [0, width), rounded up to 16 pixels (the
// buffers have room past any line width).
inline void render_merge_line(std::uint8_t *__restrict line, const std::uint8_t *__restrict layer,
                              const std::uint8_t *__restrict table, int width)
{
#if defined(__SSE2__)
    // Interleaving the two bytes gives the sixteen table indices without a shift per pixel.
    for (int x = 0; x < width; x += 16) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + x));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(layer + x));
        alignas(16) std::uint16_t index[16];
        _mm_store_si128(reinterpret_cast<__m128i *>(index), _mm_unpacklo_epi8(y, l));
        _mm_store_si128(reinterpret_cast<__m128i *>(index + 8), _mm_unpackhi_epi8(y, l));
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k)
            line[x + k] = table[index[k]];
    }
#else
#pragma GCC unroll 8
    for (int x = 0; x < width; ++x)
        line[x] = table[line[x] << 8 | layer[x]];
#endif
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
