// Helpers shared by the renderer's stages: VRAM reads that stay inside the 64 KB, eight-pixel
// moves and the widening rule.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/frame_bitmap.h"
#include "core/host_words.h"
#include "core/video/render.h"
#include "core/video/vdp.h"

// VRAM addresses are 16 bits: every read wraps at 64 KB and stays inside the array.
inline std::uint16_t render_vram_u16(std::uint32_t address)
{
    return host_word_read(vdp_vram, address & 0xFFFE);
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

// Sixteen and eight layer pixels side by side. The merges below compute the merge tables' rules
// with byte masks (SSE2 on x86-64); the tables stay the readable definition and a test holds the
// two equal for every pair of pixels.
using render_px16 = std::uint8_t __attribute__((vector_size(16)));
using render_px8 = std::uint8_t __attribute__((vector_size(8)));

template <class V> inline V render_load_px(const std::uint8_t *p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V> inline void render_store_px(std::uint8_t *p, V v) { std::memcpy(p, &v, sizeof v); }

// All ones in the bytes that are zero. The rules are written with these masks (x86 has AND NOT,
// so a clear bit costs one compare).
template <class V> inline V render_px_zero(V x) { return reinterpret_cast<V>(x == 0); }
template <class V> inline V render_px_clear(V x) { return render_px_zero<V>(x & render_pixel_pen); } // transparent
template <class V> inline V render_px_select(V mask, V yes, V no) { return (yes & mask) | (no & ~mask); }

// render_merge_planes: the high plane wins, otherwise A over B; transparent lets the other through.
template <class V> inline V render_px_merge_planes(V b, V a)
{
    const V clear_b = render_px_clear(b);
    const V b_over = render_px_zero<V>(a & render_pixel_priority) &
                     ~(clear_b | render_px_zero<V>(b & render_pixel_priority));
    return render_px_select(render_px_clear(a) | b_over, b & ~clear_b, a) & render_pixel_layer;
}

// render_merge_planes_sh: as above, bit 7 set when either plane has priority.
template <class V> inline V render_px_merge_planes_sh(V b, V a)
{
    const V either = (a | b) & render_pixel_priority;
    return render_px_merge_planes(b, a) | (either + either); // to render_pixel_plane_priority
}

// render_merge_sprite: an earlier sprite's pixel stays; a low sprite goes behind a high plane.
template <class V> inline V render_px_merge_sprite(V line, V sprite)
{
    const V draw = render_px_zero<V>(line & render_pixel_sprite) & ~render_px_clear(sprite);
    const V behind = render_px_zero<V>(sprite & render_pixel_priority) &
                     ~(render_px_clear(line) | render_px_zero<V>(line & render_pixel_priority));
    return render_px_select(draw, (render_px_select(behind, line, sprite) & render_pixel_colour) | render_pixel_sprite,
                            line);
}

// render_merge_sprite_sh: the sprite layer of a shadow/highlight line.
template <class V> inline V render_px_merge_sprite_sh(V layer, V sprite)
{
    const V draw = ~render_px_clear(sprite) & (render_px_zero<V>(layer & render_pixel_sprite) | render_px_clear(layer));
    return render_px_select(draw, sprite | render_pixel_sprite, layer);
}

// render_merge_final_sh: background G (bit 7 a plane has priority, bit 6 the winner has) under
// the sprite layer, giving the intensity in bits 6-7.
template <class V> inline V render_px_merge_final_sh(V g, V sprite)
{
    const V clear_g = render_px_clear(g);
    const V low = render_px_zero<V>(g & render_pixel_plane_priority); // no plane has priority
    const V low_sprite = render_px_zero<V>(sprite & render_pixel_priority);
    const V bg = g & render_pixel_colour & ~clear_g;
    const V s = sprite & render_pixel_colour;
    const V none = render_px_clear(sprite) | (low_sprite & ~(clear_g | render_px_zero<V>(g & render_pixel_priority)));
    const V highlight = reinterpret_cast<V>(s == render_pixel_highlight_operator);
    const V shadow = reinterpret_cast<V>(s == render_pixel_shadow_operator);
    const V pen14 = reinterpret_cast<V>((s & render_pixel_pen) == render_pixel_unshaded_pen);
    // Intensity: render_pixel_shadow is 0, so a cleared bit 6 leaves the pixel shadowed.
    V out = s | (~(low & low_sprite) & render_pixel_normal);
    out = render_px_select(pen14, s | render_pixel_normal, out);
    out = render_px_select(shadow, bg, out);
    out = render_px_select(highlight, bg | render_px_select(low, V{} + render_pixel_normal, V{} + render_pixel_highlight),
                           out);
    return render_px_select(none, bg | (~low & render_pixel_normal), out);
}

// line[x] = merge(line[x], layer[x]) for x in [0, width) rounded up to 16 pixels, as
// render_merge_line does with the matching table.
template <render_px16 (*Merge)(render_px16, render_px16)>
inline void render_merge_line_px(std::uint8_t *__restrict line, const std::uint8_t *__restrict layer, int width)
{
    for (int x = 0; x < width; x += 16)
        render_store_px(line + x, Merge(render_load_px<render_px16>(line + x), render_load_px<render_px16>(layer + x)));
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
