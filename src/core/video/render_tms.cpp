// TMS9918 stages (SG-1000, and the later consoles before a program selects mode 4): Graphics I
// and II, text, multicolour with their M3 forms, and 32 sprites with four a line.
// VRAM is 16 KB of plain bytes. Background pixels are colour | 0x10, so colour 0 shows the
// backdrop through the palette entries the TMS palette update keeps for it.
#include <algorithm>

#include "core/core_settings.h"
#include "core/system.h"
#include "core/video/render_local.h"
#include "core/video/render_mode4_local.h"

namespace {

constexpr std::uint8_t tms_pen = 0x10;

std::uint8_t vram(std::uint32_t address) { return vdp_vram[address & 0x3FFF]; }

std::uint32_t name_table() { return (vdp_registers[2] << vdp_r2_name_shift) & vdp_r2_name_bits; }

// Screen third of the line (4, 5, 6), ANDed with the table registers in Graphics II.
unsigned third(int line) { return 4 + ((static_cast<unsigned>(line) >> 6) & 3); }

// The later consoles ignore the low mask bits of the Graphics II tables.
unsigned pattern_register()
{
    return system_has_revised_vdp(system_type) ? vdp_registers[4] | 3u : vdp_registers[4];
}

// The pattern generator: at register 4's base, or with M3 the part of it the screen third
// picks (register 4's low bits are a mask there).
std::uint32_t pattern_base() { return (vdp_registers[4] & vdp_r4_pattern) << vdp_r4_pattern_shift; }
std::uint32_t pattern_base_m3(int line)
{
    return (third(line) & pattern_register()) << vdp_r4_pattern_shift;
}

// Graphics II colour-table mask from register 3: the OR sets every bit the register does not
// hold to 1.
std::uint32_t colour_mask()
{
    std::uint32_t d =
        ((vdp_registers[3] << vdp_r3_colour_shift) | (0xFFFFu & ~vdp_r3_colour_bits)) & 0xFFFFu;
    if (system_has_revised_vdp(system_type))
        d |= 0x1FC0;
    return d;
}

// `count` pixels from the top bits of `bits`: set = fg, clear = bg.
std::uint8_t *put_bits(std::uint8_t *out, unsigned bits, int count, unsigned fg, unsigned bg)
{
    for (int x = 0; x < count; ++x)
        *out++ = static_cast<std::uint8_t>(((bits << x) & 0x80 ? fg : bg) | tms_pen);
    return out;
}

std::uint8_t *put_run(std::uint8_t *out, int count, unsigned colour)
{
    return std::fill_n(out, count, static_cast<std::uint8_t>(colour));
}

// Text and the invalid mode: 40 six-pixel columns inside 8 border pixels each side.
template <typename Column>
void draw_forty_columns(Column column)
{
    std::uint8_t *out = put_run(render_line_buffer, 8, render_border_index);
    for (unsigned i = 0; i < 40; ++i)
        out = column(out, i);
    put_run(out, 8, render_border_index);
    render_mode4_fill_borders(256);
}

void draw_text(int line, std::uint32_t pattern_base)
{
    const unsigned fg = vdp_registers[7] >> 4, bg = vdp_registers[7] & vdp_r7_backdrop_pen;
    const std::uint32_t names = name_table() + (static_cast<unsigned>(line) >> 3) * 40;
    draw_forty_columns([&](std::uint8_t *out, unsigned i) {
        const unsigned name = vram(names + i);
        return put_bits(out, vram(pattern_base + name * 8 + (line & 7)), 6, fg, bg);
    });
}

// Multicolour: each name byte gives a block of two colours, four pixels each.
void draw_multicolor(int line, std::uint32_t pattern_base)
{
    const std::uint32_t names = name_table() + (static_cast<unsigned>(line) >> 3) * 32;
    std::uint8_t *out = render_line_buffer;
    for (unsigned i = 0; i < 32; ++i) {
        const unsigned colours = vram(pattern_base + vram(names + i) * 8 + ((line >> 2) & 7));
        out = put_run(out, 4, (colours >> 4) | tms_pen);
        out = put_run(out, 4, (colours & 15) | tms_pen);
    }
    render_mode4_fill_borders(256);
}

} // namespace

void render_background_tms_graphics1(int line)
{
    const std::uint32_t names = name_table() + (static_cast<unsigned>(line) >> 3) * 32;
    const std::uint32_t patterns = pattern_base();
    const std::uint32_t colours = vdp_registers[3] << vdp_r3_colour_shift;
    std::uint8_t *out = render_line_buffer;
    for (unsigned i = 0; i < 32; ++i) {
        const unsigned name = vram(names + i);
        const unsigned colour = vram(colours + name / 8);
        out = put_bits(out, vram(patterns + name * 8 + (line & 7)), 8, colour >> 4, colour & 15);
    }
    render_mode4_fill_borders(256);
}

void render_background_tms_graphics2(int line)
{
    const std::uint32_t names = name_table() + (static_cast<unsigned>(line) >> 3) * 32;
    const unsigned t = third(line);
    const std::uint32_t d = colour_mask();
    const std::uint32_t patterns = pattern_base_m3(line);
    const std::uint32_t colours = (t & (d >> 11)) * 2048;
    std::uint8_t *out = render_line_buffer;
    for (unsigned i = 0; i < 32; ++i) {
        const unsigned name = vram(names + i);
        const unsigned colour = vram(colours + (name & (d >> 3)) * 8 + (line & 7));
        out = put_bits(out, vram(patterns + name * 8 + (line & 7)), 8, colour >> 4, colour & 15);
    }
    render_mode4_fill_borders(256);
}

void render_background_tms_text(int line) { draw_text(line, pattern_base()); }
void render_background_tms_text_m3(int line) { draw_text(line, pattern_base_m3(line)); }
void render_background_tms_multicolor(int line) { draw_multicolor(line, pattern_base()); }
void render_background_tms_multicolor_m3(int line) { draw_multicolor(line, pattern_base_m3(line)); }

void render_background_tms_invalid(int)
{
    const unsigned fg = (vdp_registers[7] >> 4) | tms_pen, bg = (vdp_registers[7] & vdp_r7_backdrop_pen) | tms_pen;
    draw_forty_columns([&](std::uint8_t *out, unsigned) { return put_run(put_run(out, 4, fg), 2, bg); });
}

void render_parse_sprites_tms(int line)
{
    const int list = (line & 1) ^ 1;
    int count = 0;
    unsigned stop = 0;
    if (!(vdp_registers[1] & vdp_r1_m1)) { // text mode has no sprites
        const unsigned magnify = (vdp_registers[1] & vdp_r1_mag) ? 1 : 0;
        const int height = 8 << ((vdp_registers[1] & vdp_r1_size) ? 1 : 0) << magnify;
        const int max = core_settings.no_sprite_limit ? render_sprite_list_length : 4;
        const std::uint32_t table = (vdp_registers[5] << vdp_r5_sprite_shift) & vdp_r5_sprite_bits;
        unsigned k = 0;
        for (; k < 32; ++k) {
            const std::uint32_t entry = table + 4 * k;
            int y = vram(entry);
            if (y == 0xD0)
                break;
            if (y > 223)
                y -= 256;
            const int r = line - y;
            if (r < 0 || r >= height)
                continue;
            if (count == max) {
                if (line < frame_bitmap.view_h)
                    render_sprite_overflow = vdp_status_overflow;
                break;
            }
            render_sprite_entry &e = render_sprite_list[list][count++];
            e.row = static_cast<std::uint16_t>(r >> magnify);
            e.x = vram(entry + 1);
            e.attribute = vram(entry + 2);
            e.size = vram(entry + 3); // colour, bit 7 the early clock
        }
        stop = k < 32 ? k : 0;
    }
    render_sprite_count[list] = static_cast<std::uint8_t>(count);
    // Bits 0-4 name the sprite where the scan stopped (the fifth one on an overfull line).
    vdp_status = static_cast<std::uint16_t>(
        (vdp_status & (vdp_status_vint | vdp_status_overflow | vdp_status_collision)) | stop);
}

void render_sprites_tms(int parity)
{
    vdp_status |= render_sprite_overflow;
    render_sprite_overflow = 0;
    const bool large = vdp_registers[1] & vdp_r1_size;
    const unsigned magnify = (vdp_registers[1] & vdp_r1_mag) ? 1 : 0;
    const int width = (8 << large) << magnify;
    const std::uint32_t patterns =
        (vdp_registers[6] << vdp_r6_sprite_pattern_shift) & vdp_r6_sprite_pattern_bits;

    const int count = render_sprite_count[parity & 1];
    for (int i = 0; i < count; ++i) {
        const render_sprite_entry &e = render_sprite_list[parity & 1][i];
        const int x = e.x - ((e.size & 0x80) ? 32 : 0);
        const unsigned pattern = large ? e.attribute & ~3u : e.attribute;
        const std::uint32_t address = patterns | (pattern << 3) | e.row;
        // Sixteen pixels: the left half, then the right half 16 bytes further on.
        const unsigned bits = vram(address) << 8 | (large ? vram(address + 16) : 0);
        const unsigned colour = e.size & 15;
        const int start = x < 0 ? -x : 0;
        const int end = std::min(width, 256 - x);
        for (int d = start; d < end; ++d) {
            if (!((bits << (d >> magnify)) & 0x8000))
                continue;
            std::uint8_t &pixel = render_line_buffer[x + d];
            if (pixel & render_pixel_sprite)
                vdp_status |= vdp_status_collision;
            pixel = render_merge_sprite_mode4[pixel << 8 | colour];
        }
    }
    render_mode4_crop_game_gear();
}
