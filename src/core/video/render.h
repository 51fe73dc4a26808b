// The VDP's line renderer: one line at a time into a line buffer of 8-bit palette indices, then
// through the palette cache into frame_bitmap. Mode-5 lines are built frame_bitmap.view_w pixels
// wide (400 on the Mega Drive); the stage pointers are swapped by the VDP on mode changes.
// Layer pixels: bits 0-3 colour (0 transparent), 4-5 palette line, 6 priority, 7 sprite drawn
// (render_pixel_* in vdp_register_map.h).
#pragma once

#include <cstdint>

inline constexpr int render_line_margin = 32;  // room left of pixel 0 for fine scroll
inline constexpr int render_line_length = 512; // pixels after the margin
inline constexpr int render_wide_width = 400;  // the widened mode-5 line
inline constexpr std::uint8_t render_border_index = 0x40;

// Both line buffers with their margins: [0] the line, [1] plane A / window or the sprite layer.
alignas(8) extern std::uint8_t render_line_storage[2][render_line_margin + render_line_length];
inline constexpr std::uint8_t *render_line_buffer = &render_line_storage[0][render_line_margin];
inline constexpr std::uint8_t *render_line_layer = &render_line_storage[1][render_line_margin];

// Palette cache: index to 0xFF000000 | RGB; index 0x40 is the border in every mode.
extern std::uint32_t render_palette[256];

// Decoded patterns, one colour byte per pixel, four flip variants (none, H, V, both).
// Mode 5: variant x 0x20000 + pattern x 64 + row x 8 + x, so name bits 0-12 << 6 address a row.
inline constexpr int render_pattern_cache_size = 4 * 2048 * 64;
alignas(8) extern std::uint8_t render_pattern_cache[render_pattern_cache_size];

// The four stages: patterns(count of dirty entries), background(line), sprites(parity),
// parse_sprites(line, fills the list for line + 1; -1 prepares line 0).
using render_stage_fn = void (*)(int);
extern render_stage_fn render_stage_patterns;
extern render_stage_fn render_stage_background;
extern render_stage_fn render_stage_sprites;
extern render_stage_fn render_stage_parse_sprites;

// Sprites of one line, by line parity. Mode 5: row (field lines), X word, attribute word, size
// bits; mode 4: row, X, pattern; TMS: row, X, pattern, colour byte.
struct render_sprite_entry {
    std::uint16_t row;
    std::uint16_t x;
    std::uint16_t attribute;
    std::uint16_t size;
};
inline constexpr int render_sprite_list_length = 80;
extern render_sprite_entry render_sprite_list[2][render_sprite_list_length];
extern std::uint8_t render_sprite_count[2];
extern std::uint8_t render_sprite_overflow; // 0 or vdp_status_overflow, carried to the status
extern std::uint16_t render_collision_pos;  // line << 8 | half pixel of a mode-4 collision

// Plane A (0) and window (1) column-pair ranges from register 17.
struct render_clip_entry {
    std::uint8_t left;    // first column pair
    std::uint8_t right;   // column pair past the last
    std::uint8_t enabled;
};
extern render_clip_entry render_clip[2];

// Tables built by render_init. Merge tables: index = first pixel << 8 | second pixel.
extern std::uint8_t render_merge_planes[0x10000];
extern std::uint8_t render_merge_sprite[0x10000];
extern std::uint8_t render_merge_planes_sh[0x10000];
extern std::uint8_t render_merge_sprite_sh[0x10000];
extern std::uint8_t render_merge_final_sh[0x10000];
extern std::uint8_t render_merge_sprite_mode4[0x10000];
extern std::uint32_t render_colors_shadow[512]; // by 9-bit BBBGGGRRR
extern std::uint32_t render_colors_normal[512];
extern std::uint32_t render_colors_highlight[512];
extern std::uint32_t render_colors_mode4[64]; // by 00BBGGRR
extern std::uint8_t render_sprite_cells[1024];
extern std::uint32_t render_bitplanes[65536];

extern const std::uint32_t render_tms_palette[16];
// TMS backgrounds by M3 + M4 x 2 + M2 x 4 + M1 x 8, picked by a mode number (vdp_mode_of), which
// holds M3 in its bit 1.
extern const render_stage_fn render_tms_backgrounds[16];
inline render_stage_fn render_tms_background(unsigned mode)
{
    return render_tms_backgrounds[mode >> 1];
}

// Frame.
void render_init();
void render_reset();
void render_line(int line);
void render_blank_line(int line, int first, int count);
void render_remap_line(int line);
void render_update_palette_mode5(int index, int colour9);
void render_update_palette_mode4(int index, int colour);

// Pattern stages.
void render_update_patterns_mode5(int count);
void render_update_patterns_mode4(int count);

// Mode-5 planes and window.
void render_clip_window(int value);
void render_background_mode5(int line);
void render_background_mode5_column(int line);
void render_background_mode5_interlace(int line);
void render_background_mode5_column_interlace(int line);

// Mode-5 sprites.
void render_parse_sprites_mode5(int line);
void render_sprites_mode5(int parity);
void render_sprites_mode5_shadow(int parity);
void render_sprites_mode5_interlace(int parity);
void render_sprites_mode5_shadow_interlace(int parity);

// Mode 4 and the TMS9918 modes.
void render_background_mode4(int line);
void render_sprites_mode4(int parity);
void render_parse_sprites_mode4(int line);
void render_background_tms_graphics1(int line);
void render_background_tms_graphics2(int line);
void render_background_tms_multicolor(int line);
void render_background_tms_multicolor_m3(int line);
void render_background_tms_text(int line);
void render_background_tms_text_m3(int line);
void render_background_tms_invalid(int line);
void render_sprites_tms(int parity);
void render_parse_sprites_tms(int line);
