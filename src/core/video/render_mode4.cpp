// Mode-4 stages (Master System, Game Gear, the Mega Drive's VDP in mode 4): the 32 x 28 name
// table with its scroll locks, and up to 64 sprites of 8 x 8 or 8 x 16 pixels, eight a line.
// VRAM is addressed in plain bytes here; name words are little-endian. Lines are 256 pixels.
// Pixels: bits 0-3 colour, bit 4 second palette, bit 5 priority, bit 7 sprite drawn.
#include <algorithm>
#include <cstring>

#include "core/core_settings.h"
#include "core/system.h"
#include "core/video/render_local.h"
#include "core/video/render_mode4_local.h"

const render_stage_fn render_tms_backgrounds[16] = {
    render_background_tms_graphics1,  render_background_tms_graphics2,
    render_background_mode4,          render_background_mode4,
    render_background_tms_multicolor, render_background_tms_multicolor_m3,
    render_background_mode4,          render_background_mode4,
    render_background_tms_text,       render_background_tms_text_m3,
    render_background_mode4,          render_background_mode4,
    render_background_tms_invalid,    render_background_tms_invalid,
    render_background_mode4,          render_background_mode4,
};

namespace {

// Mode 4 ANDs each table address with a mask made from its register, so a clear register bit
// mirrors part of the table. The XOR forces the bits the register does not hold (those outside
// `field`) to 1; the ones above the 16 KB never meet an address.
std::uint32_t table_mask(std::uint32_t held, std::uint32_t field)
{
    return (held ^ (0xFFFFu & ~field)) & 0xFFFFu;
}

// Name-table mask from register 2, bits 0-9 forced to 1; the later consoles ignore bit 0 (no
// row mirroring).
std::uint32_t name_table_mask()
{
    std::uint32_t n = table_mask(vdp_registers[2] << vdp_r2_name_shift, vdp_r2_name_bits);
    if (system_has_revised_vdp(system_type))
        n |= 0x400;
    return n;
}

// Sprite-table mask from register 5, bits 0-6 forced to 1; bit 7 cleared on the first consoles
// reads X and pattern from the Y half of the table.
std::uint32_t sprite_table_mask()
{
    std::uint32_t m = table_mask(vdp_registers[5] << vdp_r5_sprite_shift, vdp_r5_sprite_bits);
    if (system_has_revised_vdp(system_type))
        m |= 0x80;
    return m;
}

// Sprite pattern-number mask from register 6, bits 0-5 forced to 1 but bit 0 cleared for tall
// sprites: their pattern number drops it, register 1's SIZE bit landing there. The first
// consoles AND pattern bits 6-7 with register 6 bits 0-1.
std::uint32_t sprite_pattern_mask()
{
    const unsigned tall = (vdp_registers[1] & vdp_r1_size) ? 1 : 0;
    std::uint32_t p = table_mask(vdp_registers[6] << vdp_r6_mode4_pattern_shift | tall,
                                 vdp_r6_mode4_pattern_bits);
    if (system_has_revised_vdp(system_type))
        p |= 0xC0;
    return p;
}

bool zoom_enabled() { return !system_is_68k_family(system_type) && (vdp_registers[1] & vdp_r1_mag); }

} // namespace

void render_mode4_fill_borders(int from)
{
    // The output span reaches view_x pixels past each side of the picture when side borders
    // are on; the stages never draw the left margin and spill fine-scrolled pixels past 255.
    const int side = std::max(frame_bitmap.view_x, 0);
    const int end = std::min(std::max(frame_bitmap.view_w, 0) + side, render_line_length);
    if (end > from)
        std::memset(render_line_buffer + from, render_border_index, static_cast<std::size_t>(end - from));
    if (side > 0)
        std::memset(render_line_buffer - std::min(side, render_line_margin), render_border_index,
                    static_cast<std::size_t>(std::min(side, render_line_margin)));
}

void render_mode4_crop_game_gear()
{
    if (system_type != system_gg || core_settings.gg_full_view || vdp_line >= frame_bitmap.view_h)
        return;
    const int row = vdp_line - (frame_bitmap.view_h - 144) / 2;
    if (row < 0 || row >= 144) {
        std::memset(render_line_buffer, render_border_index, 256);
    } else if (frame_bitmap.view_x > 0) {
        std::memset(render_line_buffer, render_border_index, 48);
        std::memset(render_line_buffer + 208, render_border_index, 48);
    }
}

void render_background_mode4(int line)
{
    // The top two rows held still, as status bars need.
    const unsigned s = ((vdp_registers[0] & vdp_r0_hscroll_lock) && line < 16) ? 0 : vdp_registers[8];
    const unsigned fine = s & 7;
    unsigned first = (256 - s) >> 3;
    if (fine != 0) {
        std::memset(render_line_buffer, 0, fine);
        ++first;
    }

    const std::uint32_t n = name_table_mask();
    auto row_address = [&](unsigned y) -> std::uint32_t {
        if (frame_bitmap.view_h <= 192)
            return ((y >> 3) * 64 + 0x3800) & n;
        return (n & 0x3700) + (y >> 3) * 64;
    };
    const unsigned y = frame_bitmap.view_h <= 192 ? (line + vdp_mode4_vscroll) % 224
                                                  : (line + vdp_mode4_vscroll) % 256;
    const std::uint32_t scrolled = row_address(y);
    // Columns 24-31 held still vertically.
    const bool lock_right = vdp_registers[0] & vdp_r0_vscroll_lock;
    const std::uint32_t fixed = lock_right ? row_address(static_cast<unsigned>(line)) : scrolled;

    std::uint8_t *out = render_line_buffer + fine;
    for (unsigned i = 0; i < 32; ++i, out += 8) {
        const bool locked = lock_right && i >= 24;
        const std::uint32_t row = locked ? fixed : scrolled;
        const unsigned pattern_row = locked ? (line & 7) : (y & 7);
        const unsigned name = render_vram_u16(row + ((first + i) & 31) * 2);
        const std::uint64_t attribute =
            ((name & (vdp_mode4_name_palette | vdp_mode4_name_priority)) >>
             vdp_mode4_name_to_pixel_shift) *
            0x0101010101010101ull;
        const std::uint8_t *src = render_pattern_cache +
                                  ((name & (vdp_mode4_name_flips | vdp_mode4_name_pattern)) << 6) +
                                  pattern_row * 8;
        render_store8(out, render_load8(src) | attribute);
    }
    // The Mega Drive keeps its 400-pixel line in mode 4: the rest of it is border.
    render_mode4_fill_borders(256);
}

void render_parse_sprites_mode4(int line)
{
    const int list = (line & 1) ^ 1;
    const int max = core_settings.no_sprite_limit ? render_sprite_list_length : 8;
    const int height = (vdp_registers[1] & vdp_r1_size) ? 16 : 8;
    const bool zoom = zoom_enabled();
    const std::uint32_t m = sprite_table_mask();
    const std::uint32_t table = m & 0x3F00;
    const int view_h = frame_bitmap.view_h;
    int count = 0;
    for (unsigned k = 0; k < 64; ++k) {
        int y = vdp_vram[table + k];
        if (view_h == 192 && y == 0xD0)
            break;
        if (y > view_h + 16)
            y -= 256;
        int r = line - y;
        if (zoom)
            r >>= 1;
        if (r < 0 || r >= height)
            continue;
        if (count == max) {
            if (line >= 0 && line < view_h)
                render_sprite_overflow = vdp_status_overflow;
            break;
        }
        render_sprite_entry &e = render_sprite_list[list][count++];
        e.row = static_cast<std::uint16_t>(r);
        e.x = vdp_vram[table + ((2 * k + 128) & m)];
        e.attribute = vdp_vram[table + ((2 * k + 129) & m)];
        e.size = 0;
    }
    render_sprite_count[list] = static_cast<std::uint8_t>(count);
}

void render_sprites_mode4(int parity)
{
    vdp_status |= render_sprite_overflow;
    render_sprite_overflow = 0;
    const bool zoom = zoom_enabled();
    // The first consoles zoom only the first four sprites of a line.
    const int zoomed = zoom ? (system_has_revised_vdp(system_type) ? render_sprite_list_length : 4) : 0;
    const std::uint32_t p = sprite_pattern_mask();
    const int shift_left = (vdp_registers[0] & vdp_r0_ec) ? 8 : 0;

    int collision = -1;
    const int count = render_sprite_count[parity & 1];
    for (int i = 0; i < count; ++i) {
        const render_sprite_entry &e = render_sprite_list[parity & 1][i];
        const std::uint32_t pattern = p & (e.attribute | 0x100u);
        const std::uint8_t *src = render_pattern_cache + (pattern << 6) + e.row * 8;
        const int scale = i < zoomed ? 2 : 1;
        const int x = e.x - shift_left;
        const int start = x < 0 ? -x : 0;
        const int end = std::min(8 * scale, 256 - x);
        for (int d = start; d < end; ++d) {
            const unsigned colour = src[d / scale];
            if (colour == 0)
                continue;
            std::uint8_t &pixel = render_line_buffer[x + d];
            if ((pixel & render_pixel_sprite) && collision < 0 && !(vdp_status & vdp_status_collision)) {
                vdp_status |= vdp_status_collision;
                collision = (x + d + 13) >> 1;
            }
            pixel = render_merge_sprite_mode4[pixel << 8 | colour];
        }
    }
    if (collision >= 0)
        render_collision_pos = static_cast<std::uint16_t>(vdp_line << 8 | (collision & 0xFF));
    // LCB shows the backdrop over the leftmost column, sprites included: games set it so the
    // column their horizontal scroll rewrites is never seen.
    if (vdp_registers[0] & vdp_r0_lcb)
        std::memset(render_line_buffer, render_border_index, 8);
    render_mode4_crop_game_gear();
}
