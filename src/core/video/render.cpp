// Renderer frame: the shared tables, the palette and pattern caches and the line output.
// Entry points only for now; each stage draws nothing until its body lands.
#include "core/video/render.h"

alignas(8) std::uint8_t render_line_storage[2][render_line_margin + render_line_length];
std::uint32_t render_palette[256];
alignas(8) std::uint8_t render_pattern_cache[render_pattern_cache_size];

render_sprite_entry render_sprite_list[2][render_sprite_list_length];
std::uint8_t render_sprite_count[2];
std::uint8_t render_sprite_overflow;
std::uint16_t render_collision_pos;
render_clip_entry render_clip[2];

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
const std::uint8_t vdp_tms_to_mode4_colors[16] = {
    0x00, 0x00, 0x08, 0x0C, 0x10, 0x30, 0x01, 0x3C, 0x02, 0x03, 0x05, 0x0F, 0x04, 0x33, 0x15, 0x3F,
};

render_stage_fn render_stage_patterns = render_update_patterns_mode4;
render_stage_fn render_stage_background = render_background_tms_graphics1;
render_stage_fn render_stage_sprites = render_sprites_tms;
render_stage_fn render_stage_parse_sprites = render_parse_sprites_tms;

const render_stage_fn render_tms_backgrounds[16] = {
    render_background_tms_graphics1, render_background_tms_graphics2, render_background_mode4,
    render_background_mode4,         render_background_tms_multicolor, render_background_tms_multicolor_m3,
    render_background_mode4,         render_background_mode4,         render_background_tms_text,
    render_background_tms_text_m3,   render_background_mode4,         render_background_mode4,
    render_background_tms_invalid,   render_background_tms_invalid,   render_background_mode4,
    render_background_mode4,
};

void render_init() {}
void render_reset() {}
void render_line(int) {}
void render_blank_line(int, int, int) {}
void render_remap_line(int) {}
void render_update_palette_mode5(int, int) {}
void render_update_palette_mode4(int, int) {}
void render_mark_pattern_dirty(std::uint32_t) {}
void render_update_patterns_mode5(int) {}
void render_update_patterns_mode4(int) {}
void render_clip_window(int) {}
void render_background_mode5(int) {}
void render_background_mode5_column(int) {}
void render_background_mode5_interlace(int) {}
void render_background_mode5_column_interlace(int) {}
void render_parse_sprites_mode5(int) {}
void render_sprites_mode5(int) {}
void render_sprites_mode5_shadow(int) {}
void render_sprites_mode5_interlace(int) {}
void render_sprites_mode5_shadow_interlace(int) {}
void render_background_mode4(int) {}
void render_sprites_mode4(int) {}
void render_parse_sprites_mode4(int) {}
void render_background_tms_graphics1(int) {}
void render_background_tms_graphics2(int) {}
void render_background_tms_multicolor(int) {}
void render_background_tms_multicolor_m3(int) {}
void render_background_tms_text(int) {}
void render_background_tms_text_m3(int) {}
void render_background_tms_invalid(int) {}
void render_sprites_tms(int) {}
void render_parse_sprites_tms(int) {}
