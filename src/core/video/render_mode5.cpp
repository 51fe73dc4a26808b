// Mode-5 planes and window: plane B into the line buffer, plane A and the window into the layer,
// then one merge-table lookup per pixel. A line is drawn as view_w / 16 column pairs plus a
// partial pair for the fine scroll. When a sprite stage with the widened origin is installed on
// a 400-pixel line, both planes scroll 40 pixels further right so they keep their place under
// the sprites; the window and the vertical scroll are not shifted.
#include <cstring>

#include "core/video/render_local.h"

render_clip_entry render_clip[2];

namespace {

// The name word's priority and palette line (vdp_name_* in vdp_register_map.h) on all eight
// pixels of a cell: bits 13-15 as a number, times 0x10 in each byte, land on bits 4-6.
inline std::uint64_t cell_attribute(std::uint32_t name)
{
    constexpr unsigned shift = vdp_name_layer_shift;
    return ((name >> shift) & (vdp_name_layer_bits >> shift)) * 0x1010101010101010ull;
}

// The decoded row of one cell: 8 rows per cell, or 16 in interlace mode 2 (two patterns, the
// row counted in frame lines; a vertical flip swaps the two halves).
template <bool Interlace>
inline std::uint32_t cell_offset(std::uint32_t name, unsigned row)
{
    if constexpr (Interlace) {
        std::uint32_t offset =
            (name & vdp_name_pattern_pair) << 7 | (name & vdp_name_flips) << 6 | row << 3;
        return (name & vdp_name_vflip) ? offset ^ 0x40 : offset;
    } else {
        return ((name & (vdp_name_flips | vdp_name_pattern)) << 6) + row * 8;
    }
}

template <bool Interlace>
inline void draw_pair(std::uint8_t *dst, std::uint32_t names, unsigned row)
{
    const std::uint32_t left = names & 0xFFFF, right = names >> 16;
    render_store8(dst, render_load8(render_pattern_cache + cell_offset<Interlace>(left, row)) |
                           cell_attribute(left));
    render_store8(dst + 8, render_load8(render_pattern_cache + cell_offset<Interlace>(right, row)) |
                               cell_attribute(right));
}

template <bool Interlace>
inline unsigned vscroll_word(unsigned index)
{
    const unsigned v = vdp_vsram[index & 63];
    return Interlace ? v >> 1 : v;
}

// Vertical scroll of pair k of a plane (0 = A, 1 = B); k = -1 is the partial leftmost pair.
template <bool Column, bool Interlace>
inline unsigned vscroll(int k, unsigned plane)
{
    if constexpr (!Column)
        return vscroll_word<Interlace>(plane);
    if (k < 0) // H40 scrolls the partial pair by the AND of the last two entries, H32 not at all
        return vdp_h40() ? (vscroll_word<Interlace>(38) & vscroll_word<Interlace>(39)) : 0;
    return vscroll_word<Interlace>(2 * static_cast<unsigned>(k) + plane);
}

struct plane_row {
    std::uint32_t address; // name row in VRAM
    unsigned row;          // pattern row, 0-7 (0-15 in interlace mode 2)
};

template <bool Interlace>
inline plane_row plane_row_at(std::uint32_t base, int line, unsigned scroll)
{
    const unsigned y = (static_cast<unsigned>(line) + scroll) & vdp_plane_row_mask;
    const unsigned row = Interlace ? (y & 7) * 2 + vdp_odd_frame : (y & 7);
    return {base + (((y >> 3) << vdp_plane_row_shift) & 0x1FC0), row};
}

template <bool Column, bool Interlace>
void draw_plane_b(int line, unsigned h, int pairs)
{
    const unsigned mask = vdp_plane_column_mask;
    const int fine = h & 15;
    const unsigned first = (0u - (h >> 4) - 1) & mask;
    plane_row r = plane_row_at<Interlace>(vdp_plane_b_base, line, vscroll<Column, Interlace>(-1, 1));
    if (!Column || fine != 0)
        draw_pair<Interlace>(render_line_buffer + fine - 16, render_vram_u32(r.address + first * 4), r.row);
    for (int j = 0; j < pairs; ++j) {
        if constexpr (Column)
            r = plane_row_at<Interlace>(vdp_plane_b_base, line, vscroll<Column, Interlace>(j, 1));
        draw_pair<Interlace>(render_line_buffer + fine + 16 * j,
                             render_vram_u32(r.address + ((first + 1 + j) & mask) * 4), r.row);
    }
}

template <bool Column, bool Interlace>
void draw_plane_a(int line, unsigned h, int left, int right)
{
    const unsigned mask = vdp_plane_column_mask;
    const int fine = h & 15;
    const unsigned first = left + mask - ((h >> 4) & mask);
    if (fine != 0) {
        // Right of a left window the partial pair repeats the next pair's entry.
        const unsigned entry = left == 0 ? first : first + 1;
        const plane_row r = plane_row_at<Interlace>(vdp_plane_a_base, line, vscroll<Column, Interlace>(left - 1, 0));
        draw_pair<Interlace>(render_line_layer + (left - 1) * 16 + fine,
                             render_vram_u32(r.address + (entry & mask) * 4), r.row);
    }
    plane_row r = plane_row_at<Interlace>(vdp_plane_a_base, line, vscroll<Column, Interlace>(left, 0));
    for (int j = 0; j < right - left; ++j) {
        if constexpr (Column)
            r = plane_row_at<Interlace>(vdp_plane_a_base, line, vscroll<Column, Interlace>(left + j, 0));
        draw_pair<Interlace>(render_line_layer + left * 16 + fine + 16 * j,
                             render_vram_u32(r.address + ((first + 1 + j) & mask) * 4), r.row);
    }
}

// The window does not scroll or wrap; its rows are 64 bytes in H32 and 128 in H40, and pairs
// past the end of an H32 row read on into the next row.
template <bool Interlace>
void draw_window(int line, int left, int right)
{
    const std::uint32_t row_address =
        vdp_window_base | ((static_cast<unsigned>(line) >> 3) << (6 + vdp_h40_bit()));
    const unsigned row = Interlace ? (line & 7) * 2 + vdp_odd_frame : (line & 7);
    for (int p = left; p < right; ++p)
        draw_pair<Interlace>(render_line_layer + 16 * p, render_vram_u32(row_address + p * 4), row);
}

bool widened_sprite_stage()
{
    return render_stage_sprites == render_sprites_mode5 ||
           render_stage_sprites == render_sprites_mode5_interlace ||
           render_stage_sprites == render_sprites_mode5_shadow_interlace;
}

template <bool Column, bool Interlace>
void draw_background(int line)
{
    std::uint32_t hs = render_vram_u32(vdp_hscroll_base + (static_cast<unsigned>(line) & vdp_hscroll_mask) * 4);
    if (widened_sprite_stage() && render_line_is_wide()) // per plane, no carry from A into B
        hs = ((hs + 0x00280000u) & 0xFFFF0000u) | ((hs + 40) & 0xFFFFu);
    const int width = render_line_width();
    const int pairs = width >> 4;

    draw_plane_b<Column, Interlace>(line, hs >> 16, pairs);

    const unsigned band = vdp_registers[18];
    const bool in_band =
        (line >= static_cast<int>((band & vdp_r18_wvp) * 8)) == static_cast<bool>(band & vdp_r18_down);
    if (in_band) {
        draw_window<Interlace>(line, 0, pairs);
    } else {
        if (render_clip[0].enabled)
            draw_plane_a<Column, Interlace>(line, hs & 0xFFFF, render_clip[0].left, render_clip[0].right);
        if (render_clip[1].enabled) {
            if (render_clip[0].enabled)
                draw_window<Interlace>(line, render_clip[1].left, render_clip[1].right);
            else
                draw_window<Interlace>(line, 0, pairs);
        }
    }

    if (vdp_shadow_highlight())
        render_merge_line_px<render_px_merge_planes_sh<render_px16>>(render_line_buffer, render_line_layer, width);
    else
        render_merge_line_px<render_px_merge_planes<render_px16>>(render_line_buffer, render_line_layer, width);
}

} // namespace

void render_clip_window(int value)
{
    const int side = (value & vdp_r17_rigt) ? 1 : 0; // the entry the window's side stands for
    const int n = value & vdp_r17_whp;
    render_clip_entry &own = render_clip[side], &other = render_clip[side ^ 1];
    if (n == 0) {
        own = {0, 25, 1};
        other.enabled = 0;
    } else if (n > 25) {
        other = {0, 25, 1};
        own.enabled = 0;
    } else {
        own = {static_cast<std::uint8_t>(n), 25, 1};
        other = {0, static_cast<std::uint8_t>(n), 1};
    }
}

void render_background_mode5(int line) { draw_background<false, false>(line); }
void render_background_mode5_column(int line) { draw_background<true, false>(line); }
void render_background_mode5_interlace(int line) { draw_background<false, true>(line); }
void render_background_mode5_column_interlace(int line) { draw_background<true, true>(line); }
