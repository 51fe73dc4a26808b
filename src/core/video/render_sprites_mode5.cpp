// Mode-5 sprites: the scan that lists the next line's sprites while this line is drawn, and the
// four renderers (plain, shadow/highlight, and both in interlace mode 2).
// On a 400-pixel line three renderers put sprite X 88 at pixel 0 instead of X 128, so a 320-pixel
// layout lands at 40-359; the count per line scales with the width, the pixel budget is
// vdp_active_width. The shadow/highlight renderer keeps origin 128.
#include "core/core_settings.h"
#include "core/host_words.h"
#include "core/video/render_local.h"

namespace {

inline std::uint16_t sprite_cache_word(unsigned offset)
{
    return host_word_read(vdp_sprite_cache, offset & 0x3FE);
}

enum class sprite_kind { plain, shadow, interlace, shadow_interlace };

constexpr bool is_interlace(sprite_kind k)
{
    return k == sprite_kind::interlace || k == sprite_kind::shadow_interlace;
}
constexpr bool is_shadow(sprite_kind k)
{
    return k == sprite_kind::shadow || k == sprite_kind::shadow_interlace;
}

// Offset in the pattern cache of the row of cell c (from the sprite's first pattern).
template <bool Interlace>
inline std::uint32_t sprite_cell_offset(unsigned attribute, unsigned c, unsigned row)
{
    if constexpr (Interlace) {
        // The pattern pair number wraps inside its 10 bits so it never reaches the flip bits.
        const std::uint32_t pattern = ((attribute + c) & vdp_name_pattern_pair) * 2;
        std::uint32_t offset =
            (pattern | (attribute & vdp_name_flips)) << 6 | ((row & 7) * 2 + vdp_odd_frame) << 3;
        return (attribute & vdp_name_vflip) ? offset ^ 0x40 : offset;
    } else {
        const std::uint32_t pattern = (attribute + c) & vdp_name_pattern;
        return ((pattern | (attribute & vdp_name_flips)) << 6) + (row & 7) * 8;
    }
}

template <sprite_kind Kind>
void draw_sprites(int parity)
{
    constexpr bool interlace = is_interlace(Kind), shadow = is_shadow(Kind);
    const int origin = (Kind == sprite_kind::shadow || !render_line_is_wide()) ? 128 : 88;
    const int width_limit = render_line_width();
    const bool budgeted = Kind == sprite_kind::plain;
    const int budget = core_settings.no_sprite_limit ? 2560 : vdp_active_width;
    std::uint8_t *const out = shadow ? render_line_layer : render_line_buffer;

    if constexpr (shadow)
        std::memset(render_line_layer - render_line_margin, 0,
                    static_cast<std::size_t>(width_limit + 2 * render_line_margin));

    int used = 0;
    bool seen = render_sprite_overflow != 0, masked = false, drawn = false;
    std::uint16_t status = vdp_status;
    render_px8 hit{}; // 0x80 in a byte: a sprite pixel over an earlier sprite's
    const int count = render_sprite_count[parity & 1];
    for (int n = 0; n < count; ++n) {
        const render_sprite_entry &e = render_sprite_list[parity & 1][n];
        const int width = ((e.size >> 2) & 3) * 8 + 8;
        used += width; // sprites that are not drawn still take their pixels
        const int x = e.x & 0x1FF;
        if (x == 0) { // hides the rest of the line once a sprite was met
            masked = masked || seen;
            continue;
        }
        const int px = x - origin;
        if (px + width <= 0) {
            seen = true;
            continue;
        }
        seen = true;
        if (px >= width_limit || masked)
            continue;
        int cells = width / 8;
        if (budgeted && used > budget) // only the whole cells that still fit
            cells = (width - (used - budget)) / 8;
        const unsigned attr = (e.attribute & vdp_name_layer_bits) >> vdp_name_to_pixel_shift;
        // The cell order by flips, size and the row's cell.
        const unsigned lookup =
            (e.attribute & vdp_name_flips) >> 3 | (e.size & 15) << 4 | ((e.row >> 3) & 3) << 2;
        for (int i = 0; i < cells; ++i) {
            const unsigned c = render_sprite_cells[lookup | static_cast<unsigned>(i)];
            const std::uint8_t *src =
                render_pattern_cache + sprite_cell_offset<interlace>(e.attribute, c, e.row);
            if (render_load8(src) == 0)
                continue;
            // A transparent pixel keeps the line pixel itself, so the eight run without branches.
            drawn = true;
            std::uint8_t *dst = out + px + 8 * i;
            const render_px8 under = render_load_px<render_px8>(dst);
            const render_px8 pixels = render_load_px<render_px8>(src) | static_cast<std::uint8_t>(attr);
            if constexpr (shadow)
                render_store_px(dst, render_px_merge_sprite_sh(under, pixels));
            else
                render_store_px(dst, render_px_merge_sprite(under, pixels));
            hit |= under & ~render_px_clear(pixels);
        }
    }
    std::uint64_t hit_bits;
    std::memcpy(&hit_bits, &hit, 8);
    if (hit_bits & (render_pixel_sprite * 0x0101010101010101ull))
        status |= vdp_status_collision;
    if (drawn)
        vdp_status = status;
    render_sprite_overflow = 0;

    if constexpr (shadow)
        render_merge_line_px<render_px_merge_final_sh<render_px16>>(render_line_buffer, render_line_layer, width_limit);
}

} // namespace

namespace {

// The link chain through the sprite cache in scan order, with each entry's Y and height decoded.
// The table seldom changes within a frame while the scan runs every line, so the chain is
// rebuilt only when the cache or the scan's limits differ from the last build. Entries past the
// end have height 0, so eight can be tested at a time.
using sprite_lanes = std::int16_t __attribute__((vector_size(16)));
constexpr int chain_capacity = 128;

struct sprite_chain {
    std::uint8_t cache[sizeof vdp_sprite_cache]; // the cache the chain was built from
    unsigned y_shift, link_end;
    int links, length;
    bool valid;
    alignas(16) std::int16_t y[chain_capacity];
    alignas(16) std::int16_t height[chain_capacity];
    std::uint8_t size[chain_capacity]; // size bits: 0-1 height - 1 in cells, 2-3 width - 1
    std::uint8_t link[chain_capacity];
};
// At most 100 links are followed (a quarter of the 400-pixel active width).
static_assert(chain_capacity >= render_wide_width / 4 && chain_capacity % 8 == 0);

sprite_chain chain;

const sprite_chain &current_chain(int links, unsigned y_shift, unsigned link_end)
{
    if (chain.valid && chain.links == links && chain.y_shift == y_shift && chain.link_end == link_end &&
        std::memcmp(chain.cache, vdp_sprite_cache, sizeof chain.cache) == 0)
        return chain;
    std::memcpy(chain.cache, vdp_sprite_cache, sizeof chain.cache);
    chain.links = links;
    chain.y_shift = y_shift;
    chain.link_end = link_end;
    chain.valid = true;
    std::memset(chain.height, 0, sizeof chain.height);
    const int steps = links < chain_capacity ? links : chain_capacity;
    int n = 0;
    unsigned link = 0;
    while (n < steps) {
        const unsigned w1 = sprite_cache_word(link * 8 + 2);
        chain.y[n] = static_cast<std::int16_t>((sprite_cache_word(link * 8) >> y_shift) & 0x1FF);
        chain.size[n] = static_cast<std::uint8_t>((w1 >> 8) & 15);
        chain.height[n] = static_cast<std::int16_t>(((w1 >> 8) & 3) * 8 + 8);
        chain.link[n++] = static_cast<std::uint8_t>(link);
        link = w1 & 0x7F;
        if (link == 0 || link >= link_end) // links below 100 at 400 pixels, 64 at 256
            break;
    }
    chain.length = n;
    return chain;
}

} // namespace

void render_parse_sprites_mode5(int line)
{
    const int target = line + 129;
    const int limit = core_settings.no_sprite_limit ? render_sprite_list_length : (frame_bitmap.view_w >> 4);
    const int max = limit > render_sprite_list_length ? render_sprite_list_length : limit;
    const int list = (line + 1) & 1;
    const unsigned y_shift = vdp_interlace_double; // Y has a tenth bit in interlace mode 2
    const unsigned link_end = (static_cast<unsigned>(frame_bitmap.view_w < 0 ? 0 : frame_bitmap.view_w) + 3) / 4;
    const sprite_chain &c = current_chain(vdp_active_width >> 2, y_shift, link_end);
    int count = 0;
    for (int group = 0; group < c.length; group += 8) {
        sprite_lanes y, height;
        std::memcpy(&y, c.y + group, sizeof y);
        std::memcpy(&height, c.height + group, sizeof height);
        const sprite_lanes row = static_cast<std::int16_t>(target) - y;
        const sprite_lanes on_line = (row >= 0) & (row < height);
        std::uint64_t any[2];
        std::memcpy(any, &on_line, sizeof any);
        if ((any[0] | any[1]) == 0)
            continue;
        for (int k = 0; k < 8; ++k) {
            if (!on_line[k])
                continue;
            if (count == max) {
                vdp_status |= vdp_status_overflow;
                render_sprite_count[list] = static_cast<std::uint8_t>(count);
                return;
            }
            // Words 2 and 3 come from VRAM; an entry near the top of VRAM wraps at 64 KB.
            const int n = group + k;
            const std::uint32_t address = vdp_sprite_table_base + c.link[n] * 8u;
            render_sprite_list[list][count++] = {static_cast<std::uint16_t>(row[k]), render_vram_u16(address + 6),
                                                 render_vram_u16(address + 4), c.size[n]};
        }
    }
    render_sprite_count[list] = static_cast<std::uint8_t>(count);
}

void render_sprites_mode5(int parity) { draw_sprites<sprite_kind::plain>(parity); }
void render_sprites_mode5_shadow(int parity) { draw_sprites<sprite_kind::shadow>(parity); }
void render_sprites_mode5_interlace(int parity) { draw_sprites<sprite_kind::interlace>(parity); }
void render_sprites_mode5_shadow_interlace(int parity) { draw_sprites<sprite_kind::shadow_interlace>(parity); }
