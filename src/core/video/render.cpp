// Renderer frame: the merge and colour tables, the palette and pattern caches, the per-line
// driver with its four stages and the output of a line into frame_bitmap.
// The output clips every row and span to the store's real width and height, so borders and
// interlaced rows never write past a smaller store.
#include "core/video/render.h"

#include <algorithm>
#include <cstring>

#include "core/core_settings.h"
#include "core/system.h"
#include "core/video/render_local.h"

// Pixel positions run from -render_line_margin to render_line_length - 1. The margin lets a left
// border be drawn in the same row as the picture, at negative positions.
alignas(8) std::uint8_t render_line_storage[2][render_line_margin + render_line_length];
std::uint32_t render_palette[256];
// One byte per pixel, 64 per pattern, in four flip variants. The variant stride is 0x20000 in mode
// 5 and 0x8000 in mode 4, so rows decoded for one mode are misplaced for the other and must be
// decoded again after a switch.
alignas(8) std::uint8_t render_pattern_cache[render_pattern_cache_size];

render_sprite_entry render_sprite_list[2][render_sprite_list_length];
std::uint8_t render_sprite_count[2];
std::uint8_t render_sprite_overflow;
std::uint16_t render_collision_pos;

std::uint8_t render_merge_planes[0x10000];
std::uint8_t render_merge_sprite[0x10000];
std::uint8_t render_merge_planes_sh[0x10000];
std::uint8_t render_merge_sprite_sh[0x10000];
std::uint8_t render_merge_final_sh[0x10000];
std::uint8_t render_merge_sprite_mode4[0x10000];
std::uint32_t render_colors_shadow[512];
std::uint32_t render_colors_normal[512];
std::uint32_t render_colors_highlight[512];
std::uint32_t render_colors_mode4[64];
std::uint8_t render_sprite_cells[1024];
std::uint32_t render_bitplanes[65536];

const std::uint32_t render_tms_palette[16] = {
    0xFF000000, 0xFF000000, 0xFF21C842, 0xFF5EDC78, 0xFF5455ED, 0xFF7D76FC, 0xFFD4524D, 0xFF42EBF5,
    0xFFFC5554, 0xFFFF7978, 0xFFD4C154, 0xFFE6CE80, 0xFF21B03B, 0xFFC95BB4, 0xFFCCCCCC, 0xFFFFFFFF,
};

// render_line calls whatever these point to. They have to be changed as a set when the video mode
// changes, since the stages share the pattern cache's layout and the sprite lists.
render_stage_fn render_stage_patterns = render_update_patterns_mode4;
render_stage_fn render_stage_background = render_background_tms_graphics1;
render_stage_fn render_stage_sprites = render_sprites_tms;
render_stage_fn render_stage_parse_sprites = render_parse_sprites_tms;

namespace {

constexpr bool opaque(unsigned pixel) { return (pixel & render_pixel_pen) != 0; }

// A wins unless it is transparent, or lacks priority where an opaque B pixel has it. Two
// transparent pixels give 0 whatever their palette bits, so the backdrop shows.
std::uint8_t merge_planes(unsigned b, unsigned a)
{
    if (opaque(a) && ((a & render_pixel_priority) || !(b & render_pixel_priority) || !opaque(b)))
        return a & render_pixel_layer;
    return opaque(b) ? b & render_pixel_layer : 0;
}

// The first opaque sprite pixel claims the position. When a priority plane hides that sprite, the
// plane's colour is kept but the sprite mark is still set, so a later sprite stays masked even if
// it has priority itself.
std::uint8_t merge_sprite(unsigned line, unsigned sprite)
{
    if ((line & render_pixel_sprite) || !opaque(sprite))
        return line;
    if (opaque(line) && (line & render_pixel_priority) && !(sprite & render_pixel_priority))
        return (line & render_pixel_colour) | render_pixel_sprite;
    return (sprite & render_pixel_colour) | render_pixel_sprite;
}

// Sprites are merged among themselves here, the first opaque one winning. The priority bit is kept
// because merge_final_sh still has to weigh the sprite against the planes.
std::uint8_t merge_sprite_sh(unsigned layer, unsigned sprite)
{
    if (((layer & render_pixel_sprite) && opaque(layer)) || !opaque(sprite))
        return layer;
    return (sprite & render_pixel_layer) | render_pixel_sprite;
}

// Background G: bit 7 = a plane has priority, bit 6 = the winner has priority.
std::uint8_t merge_final_sh(unsigned g, unsigned sprite)
{
    const bool p = g & render_pixel_plane_priority;
    const unsigned bg = opaque(g) ? g & render_pixel_colour : 0;
    // A hidden sprite loses its operator effect too: a shadow or highlight operator behind a
    // priority plane changes nothing.
    const bool behind = (g & render_pixel_priority) && opaque(g) && !(sprite & render_pixel_priority);
    // With no visible sprite, priority on either plane gives normal brightness, even if that
    // plane's pixel is transparent. Without it the background is shadowed.
    if (!opaque(sprite) || behind)
        return bg | (p ? render_pixel_normal : render_pixel_shadow);
    const unsigned s = sprite & render_pixel_colour;
    // The operator lifts the background by one step, from shadow to normal or from normal to
    // highlight, and its own colour is never shown.
    if (s == render_pixel_highlight_operator)
        return bg | (p ? render_pixel_highlight : render_pixel_normal);
    // Unlike highlight, this ignores plane priority: the result is shadow either way.
    if (s == render_pixel_shadow_operator)
        return bg | render_pixel_shadow;
    if ((s & render_pixel_pen) == render_pixel_unshaded_pen) // pen 14 of lines 0-2
        return s | render_pixel_normal;
    return s | ((p || (sprite & render_pixel_priority)) ? render_pixel_normal : render_pixel_shadow);
}

// Works like merge_sprite, with the sprite mark also set under a priority background. The sprite
// arrives as a bare colour, 0 being transparent, and the palette bit added at the end selects the
// second palette.
std::uint8_t merge_sprite_mode4(unsigned line, unsigned colour)
{
    if ((line & render_pixel_sprite) || colour == 0)
        return line;
    if (opaque(line) && (line & render_pixel_mode4_priority))
        return (line & render_pixel_colour) | render_pixel_sprite;
    return colour | render_pixel_sprite | render_pixel_mode4_sprite_palette;
}

// Opaque pixels as 0xAARRGGBB, each component already scaled to 0-255: rgb(0x22, 0, 0) is
// 0xFF220000.
constexpr std::uint32_t rgb(unsigned r, unsigned g, unsigned b)
{
    return 0xFF000000u | r << 16 | g << 8 | b;
}

void build_tables()
{
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            // The pixel underneath is the high byte and the one laid over it the low byte. Lookups
            // must keep this order, because the merges are not symmetric.
            const unsigned i = first << 8 | second;
            render_merge_planes[i] = merge_planes(first, second);
            // The losing plane's priority would vanish in the merge, but merge_final_sh needs it
            // for the brightness, so priority from either plane is folded into a bit of its own.
            render_merge_planes_sh[i] =
                render_merge_planes[i] | static_cast<std::uint8_t>((first | second) & render_pixel_priority
                                                                       ? render_pixel_plane_priority
                                                                       : 0);
            render_merge_sprite[i] = merge_sprite(first, second);
            render_merge_sprite_sh[i] = merge_sprite_sh(first, second);
            render_merge_final_sh[i] = merge_final_sh(first, second);
            render_merge_sprite_mode4[i] = merge_sprite_mode4(first, second);
        }
    }
    for (unsigned c = 0; c < 512; ++c) {
        // Three bits per component, red lowest. Shadow spans 0x00-0x77, normal 0x00-0xEE and
        // highlight 0x77-0xEE, so the brightest shadow equals the darkest highlight.
        const unsigned r = c & 7, g = (c >> 3) & 7, b = (c >> 6) & 7;
        render_colors_shadow[c] = rgb(r * 0x11, g * 0x11, b * 0x11);
        render_colors_normal[c] = rgb(r * 0x22, g * 0x22, b * 0x22);
        render_colors_highlight[c] = rgb(0x77 + r * 0x11, 0x77 + g * 0x11, 0x77 + b * 0x11);
    }
    for (unsigned c = 0; c < 64; ++c)
        render_colors_mode4[c] = rgb((c & 3) * 0x55, ((c >> 2) & 3) * 0x55, ((c >> 4) & 3) * 0x55);
    for (unsigned i = 0; i < 1024; ++i) {
        // Cells are numbered down each column. For a sprite 2 wide and 3 high (hs 1, vs 2), column
        // 1, row 0 is cell 3; flipped horizontally it is cell 0. Positions outside the sprite give
        // 255.
        const unsigned col = i & 3, row = (i >> 2) & 3, vs = (i >> 4) & 3, hs = (i >> 6) & 3;
        const bool hf = i & 0x100, vf = i & 0x200;
        render_sprite_cells[i] = (col <= hs && row <= vs)
            ? static_cast<std::uint8_t>((vf ? vs - row : row) + (vs + 1) * (hf ? hs - col : col))
            : 255;
    }
    for (unsigned i = 0; i < 65536; ++i) {
        // Spreads two bitplane bytes over eight nibbles, leftmost pixel in the lowest nibble. The
        // low byte lands in bit 2 and the high byte in bit 3: 0x0080 gives 4, 0x8000 gives 8.
        const unsigned l = i & 0xFF, m = i >> 8;
        std::uint32_t v = 0;
        for (unsigned k = 0; k < 8; ++k)
            v |= (((l >> (7 - k)) & 1) << 2 | ((m >> (7 - k)) & 1) << 3) << (4 * k);
        render_bitplanes[i] = v;
    }
}

// Stores a decoded row in the four flip variants at `base` (pattern x 64), variant stride `flip`.
void store_pattern_row(std::uint32_t base, std::uint32_t flip, unsigned row, const std::uint8_t (&px)[8])
{
    std::uint8_t *p = render_pattern_cache + base;
    // Variants in order: plain, horizontal flip, vertical flip, both. The pixel at row 0, x 0 goes
    // to offsets 0, flip + 7, 2 * flip + 56 and 3 * flip + 63.
    for (unsigned x = 0; x < 8; ++x) {
        p[row * 8 + x] = px[x];
        p[flip + row * 8 + 7 - x] = px[x];
        p[2 * flip + (7 - row) * 8 + x] = px[x];
        p[3 * flip + (7 - row) * 8 + 7 - x] = px[x];
    }
}

// The pitch counts bytes, not pixels. The row is not checked here; callers keep it within the
// store's height.
std::uint32_t *frame_row(int row)
{
    return reinterpret_cast<std::uint32_t *>(reinterpret_cast<std::uint8_t *>(frame_bitmap.pixels) +
                                             static_cast<std::ptrdiff_t>(row) * frame_bitmap.pitch);
}

// The output span of a line: buffer pixels [source, source + count) to row pixels [0, count),
// clipped to the line buffer and to the store's width.
bool output_span(int &source, int &count)
{
    // A positive view_x adds borders: 14 with a width of 320 gives source -14, count 348. A
    // negative one crops: -48 with 256 gives source 48, count 160.
    source = -frame_bitmap.view_x;
    count = frame_bitmap.view_w + 2 * frame_bitmap.view_x;
    if (source < -render_line_margin)
        return false;
    count = std::min({count, frame_bitmap.width, render_line_length - source});
    return count > 0;
}

} // namespace

// The palette and pattern updates read these tables, so they must be built first. They do not
// depend on the console type, and render_reset leaves them alone.
void render_init() { build_tables(); }

void render_reset()
{
    // Row by row: the bytes between rows (pitch beyond the width) may not belong to the store.
    if (frame_bitmap.pixels && frame_bitmap.width > 0)
        for (int row = 0; row < frame_bitmap.height; ++row)
            std::memset(frame_row(row), 0, static_cast<std::size_t>(frame_bitmap.width) * 4);
    std::memset(render_line_storage, 0, sizeof render_line_storage);
    std::memset(render_palette, 0, sizeof render_palette);
    std::memset(render_pattern_cache, 0, sizeof render_pattern_cache);
    render_sprite_overflow = 0;
    render_sprite_count[0] = render_sprite_count[1] = 0;
    render_collision_pos = 0;
}

void render_line(int line)
{
    if (vdp_display_enabled()) {
        // Changed patterns must be decoded before the background and sprite stages read the cache.
        // With the display off the list is left to grow until a displayed line.
        if (vdp_dirty_count != 0) {
            render_stage_patterns(vdp_dirty_count);
            vdp_dirty_count = 0;
        }
        render_stage_background(line);
        render_stage_sprites(line & 1);
        if (line < frame_bitmap.view_h - 1)
            render_stage_parse_sprites(line);
    } else {
        // The 8-bit VDPs scan sprites with the display off, so the overflow flag still works.
        if (!system_is_md_hardware(system_type)) {
            // The pending overflow moves into the status before the parse, so an overflow set by
            // this parse is reported on a later line.
            vdp_status |= render_sprite_overflow;
            render_sprite_overflow = 0;
            render_stage_parse_sprites(line);
        }
        int source, count;
        if (output_span(source, count))
            std::memset(render_line_buffer + source, render_border_index, static_cast<std::size_t>(count));
    }
    render_remap_line(line);
}

void render_blank_line(int line, int first, int count)
{
    // The start is clipped first because the limit on the count depends on it. Pixels outside the
    // given span keep their old contents and are still output by the remap.
    first = std::max(first, -render_line_margin);
    count = std::min(count, render_line_length - first);
    if (count > 0)
        std::memset(render_line_buffer + first, render_border_index, static_cast<std::size_t>(count));
    render_remap_line(line);
}

void render_remap_line(int line)
{
    if (!frame_bitmap.pixels)
        return;
    int row = line + frame_bitmap.view_y;
    if (vdp_lines_per_frame != 0)
        row %= vdp_lines_per_frame;
    if (row < 0) // the Game Gear crop's lines above its window
        return;
    // Each field fills every other row: row 10 becomes 20 or 21 by vdp_odd_frame. The height check
    // has to follow the doubling.
    if (vdp_interlace && core_settings.interlace_render)
        row = 2 * row + vdp_odd_frame;
    if (row >= frame_bitmap.height)
        return;
    int source, count;
    if (!output_span(source, count))
        return;
    std::uint32_t *dst = frame_row(row);
    const std::uint8_t *src = render_line_buffer + source;
    const unsigned g = core_settings.lcd;
    if (g == 0) {
#pragma GCC unroll 8
        for (int x = 0; x < count; ++x)
            dst[x] = render_palette[src[x]];
        return;
    }
    // Darker new pixels fade toward the previous frame's brighter ones; brighter ones replace them.
    for (int x = 0; x < count; ++x) {
        // The previous frame is read back from the store, so its pixels must survive between
        // frames. With g 128, a component going from 200 to 100 is shown as 150, then 125 on the
        // next frame.
        const std::uint32_t n = render_palette[src[x]], p = dst[x];
        std::uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            unsigned nc = (n >> shift) & 0xFF;
            const unsigned pc = (p >> shift) & 0xFF;
            if (nc < pc)
                nc += (g * (pc - nc)) >> 8;
            out |= nc << shift;
        }
        dst[x] = out;
    }
}

// With M4 clear, the mask 0x49 keeps bits 0, 3 and 6, the lowest of each three-bit component.
// Entries depend on the registers as well as the colour, so a change of M4 or of shadow/highlight
// needs them all written again.
void render_update_palette_mode5(int index, int colour9)
{
    // With M4 clear, only the top bit of each colour component reaches the output.
    const int c = (vdp_registers[0] & vdp_r0_m4) ? (colour9 & 0x1FF) : (colour9 & 0x49);
    index &= render_pixel_colour;
    if (vdp_shadow_highlight()) {
        render_palette[index | render_pixel_shadow] = render_colors_shadow[c];
        render_palette[index | render_pixel_normal] = render_colors_normal[c];
        render_palette[index | render_pixel_highlight] = render_colors_highlight[c];
    } else {
        // All three brightness entries get the same colour, so the marks a merge leaves in a pixel
        // do not alter it.
        render_palette[index | render_pixel_shadow] = render_palette[index | render_pixel_normal] =
            render_palette[index | render_pixel_highlight] = render_colors_normal[c];
    }
}

void render_update_palette_mode4(int index, int colour)
{
    index &= 0xFF;
    const bool tms_mode = !(vdp_registers[0] & vdp_r0_m4);
    // Pen 0 is transparent and takes the backdrop pen from register 7, so a write to that register
    // makes the entries built from it stale.
    const int pen = (index & 15) ? (index & 15) : (vdp_registers[7] & vdp_r7_backdrop_pen);
    std::uint32_t pixel;
    // The order matters. A TMS9918 ignores the colour passed in, and the Game Gear uses its 12
    // bits whatever M4 says. With M4 clear the 68000 family shows black, while the remaining types
    // map the fixed pens to mode-4 colours.
    if (system_has_tms_vdp(system_type))
        pixel = render_tms_palette[pen];
    else if (system_type == system_gg)
        pixel = rgb((colour & 15) * 0x11, ((colour >> 4) & 15) * 0x11, ((colour >> 8) & 15) * 0x11);
    else if (!tms_mode || system_type == system_gg_sms)
        pixel = render_colors_mode4[colour & 0x3F];
    else if (system_is_68k_family(system_type))
        pixel = render_colors_mode4[0];
    else
        pixel = render_colors_mode4[vdp_tms_to_mode4_colors[pen] & 0x3F];

    if (tms_mode && (index == render_border_index || index == ((vdp_registers[7] & vdp_r7_backdrop_pen) | 0x10))) {
        // The transparent pens show the backdrop.
        constexpr int second = render_pixel_mode4_sprite_palette, high = render_pixel_mode4_priority;
        for (int e : {second, second | high, int{render_border_index}, second | render_pixel_sprite,
                      second | high | render_pixel_sprite})
            render_palette[e] = pixel;
        // A non-zero backdrop pen is also a colour in its own right, so it goes on to fill its own
        // entries; pen 0 is finished here.
        if ((index & 15) == 0)
            return;
    }
    // The merges leave the priority and sprite bits in the pixel, so every combination of them
    // must lead to the same colour.
    for (int e : {index, index | render_pixel_mode4_priority, index | render_pixel_sprite,
                  index | render_pixel_mode4_priority | render_pixel_sprite})
        render_palette[e & 0xFF] = pixel;
}

void render_update_patterns_mode5(int count)
{
    count = std::min(count, static_cast<int>(vdp_pattern_count));
    for (int i = 0; i < count; ++i) {
        const unsigned p = vdp_dirty_list[i] & 2047;
        const unsigned rows = vdp_dirty_rows[p];
        for (unsigned r = 0; r < 8; ++r) {
            if (!(rows & (1u << r)))
                continue;
            // The high nibble of each byte is the left pixel; bytes are in host word order.
            const std::uint32_t w = render_vram_u32(p * 32 + r * 4);
            std::uint8_t px[8];
            // The first two bytes in VRAM are the low half of the word: 0x56781234 decodes to
            // pixels 1 to 8 from left to right.
            for (unsigned x = 0; x < 4; ++x) {
                px[x] = (w >> (12 - 4 * x)) & 15;
                px[x + 4] = (w >> (28 - 4 * x)) & 15;
            }
            // The stride 0x20000 is 2,048 patterns of 64 bytes.
            store_pattern_row(p * 64, 0x20000, r, px);
        }
        vdp_dirty_rows[p] = 0;
    }
}

void render_update_patterns_mode4(int count)
{
    count = std::min(count, static_cast<int>(vdp_pattern_count));
    for (int i = 0; i < count; ++i) {
        const unsigned p = vdp_dirty_list[i] & 2047;
        const unsigned rows = vdp_dirty_rows[p];
        // Cleared before the range check, so skipped patterns lose their marks as well. A switch
        // to mode 5 therefore has to mark them again.
        vdp_dirty_rows[p] = 0;
        // Mode 4 has 512 patterns. Pattern 512 would start at 0x8000 and overwrite the flipped
        // copy of pattern 0.
        if (p >= 512)
            continue;
        for (unsigned r = 0; r < 8; ++r) {
            if (!(rows & (1u << r)))
                continue;
            // The first word holds planes 0 and 1, the second planes 2 and 3. Table nibbles use
            // only bits 2 and 3, so the shift by 2 cannot spill into a neighbouring pixel.
            const std::uint32_t v = (render_bitplanes[render_vram_u16(p * 32 + r * 4)] >> 2) |
                                    render_bitplanes[render_vram_u16(p * 32 + r * 4 + 2)];
            std::uint8_t px[8];
            for (unsigned x = 0; x < 8; ++x)
                px[x] = (v >> (4 * x)) & 15;
            store_pattern_row(p * 64, 0x8000, r, px);
        }
    }
}
