// Mode-4 and TMS9918 stages. The 8-bit consoles are not built yet: their backgrounds show the
// backdrop and their sprite stages list and draw nothing, so a mode switch never reads stale
// lists or leaves the line buffer undefined.
#include <cstring>

#include "core/video/render_local.h"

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

void fill_backdrop()
{
    std::memset(render_line_buffer, render_border_index, static_cast<std::size_t>(render_line_width()));
}

void clear_next_list(int line) { render_sprite_count[(line + 1) & 1] = 0; }

} // namespace

void render_background_mode4(int) { fill_backdrop(); }
void render_sprites_mode4(int) {}
void render_parse_sprites_mode4(int line) { clear_next_list(line); }
void render_background_tms_graphics1(int) { fill_backdrop(); }
void render_background_tms_graphics2(int) { fill_backdrop(); }
void render_background_tms_multicolor(int) { fill_backdrop(); }
void render_background_tms_multicolor_m3(int) { fill_backdrop(); }
void render_background_tms_text(int) { fill_backdrop(); }
void render_background_tms_text_m3(int) { fill_backdrop(); }
void render_background_tms_invalid(int) { fill_backdrop(); }
void render_sprites_tms(int) {}
void render_parse_sprites_tms(int line) { clear_next_list(line); }
