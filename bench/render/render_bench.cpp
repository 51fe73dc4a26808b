// Render-only throughput: whole 224-line frames of a busy mode-5 scene (both planes of 64 x 32
// cells, a right window, column and line scroll, 80 sprites of every size from 1 x 1 to 4 x 4
// cells) through render_line.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/core_settings.h"
#include "core/frame_bitmap.h"
#include "core/system.h"
#include "core/video/render.h"
#include "core/video/vdp.h"
#include "core/video/vdp_internal.h"

namespace {

// Builds a fixed scene straight in the VDP's global state and times drawing it, with no CPU or
// register port involved. set_up_scene writes the registers, the values derived from them, video
// memory and the stage pointers, which must agree with each other; render_frames then draws that
// unchanged scene repeatedly. Words are stored in host byte order at even addresses that wrap at
// 64 KB.
void put_word(std::uint32_t address, std::uint16_t value) { std::memcpy(&vdp_vram[address & 0xFFFE], &value, 2); }

std::vector<std::uint32_t> store(static_cast<std::size_t>(frame_store_width) * frame_store_height);

void set_up_scene(bool shadow)
{
    render_init();
    system_type = 0x80;
    frame_bitmap.pixels = store.data();
    frame_bitmap.width = frame_store_width;
    frame_bitmap.height = frame_store_height;
    frame_bitmap.pitch = frame_store_width * 4;
    frame_bitmap.view_x = frame_bitmap.view_y = 0;
    frame_bitmap.view_w = 400;
    frame_bitmap.view_h = 224;
    vdp_lines_per_frame = 262;
    render_reset();
    core_settings.no_sprite_limit = 1;

    vdp_registers[0] = 0x04;
    vdp_registers[1] = 0x44;
    vdp_registers[11] = 0x04 | 3; // column scroll, per-line horizontal scroll
    vdp_registers[12] = 0x81 | (shadow ? 8 : 0);
    vdp_registers[18] = 0x00;
    vdp_active_width = 400;
    // The tables must not overlap: sprites end at 0xAA80, line scroll fills 0xAC00 to 0xAFFF, the
    // window 0xB000 to 0xBFFF, and the patterns stop at 0x3FFF.
    vdp_plane_a_base = 0xC000;
    vdp_plane_b_base = 0xE000;
    vdp_window_base = 0xB000;
    vdp_sprite_table_base = 0xA800;
    vdp_hscroll_base = 0xAC00;
    // For 64 x 32 cells: 32 column pairs, 128 bytes per row of cells (shift 7) and 256 lines.
    vdp_plane_column_mask = 31;
    vdp_plane_row_shift = 7;
    vdp_plane_row_mask = 255;
    vdp_hscroll_mask = 0xFF;
    render_clip_window(0x94); // window on the right from pair 20

    // 512 patterns of pseudo-random pixels, about a quarter transparent.
    std::uint32_t seed = 12345;
    for (std::uint32_t a = 0; a < 512 * 32; a += 2) {
        seed = seed * 1103515245 + 12345;
        put_word(a, static_cast<std::uint16_t>(seed >> 16));
        // Direct writes bypass the port, so changed rows are marked here: address 70 is pattern 2,
        // row 1.
        vdp_mark_dirty(a >> 5, (a >> 2) & 7);
    }
    for (int i = 0; i < 64 * 32; ++i) {
        // Pattern number, priority on each fifth cell and a cycling palette: cell 5 gives 35 |
        // 0x8000 | 0x2000 = 0xA023.
        put_word(0xC000 + 2 * i, static_cast<std::uint16_t>((i * 7) % 512 | (i % 5 == 0 ? 0x8000 : 0) | (i & 3) << 13));
        put_word(0xE000 + 2 * i, static_cast<std::uint16_t>((i * 13) % 512 | (i & 0x1800)));
    }
    for (int i = 0; i < 64 * 32; ++i)
        put_word(0xB000 + 2 * i, static_cast<std::uint16_t>((i * 3) % 512 | 0x2000));
    for (int line = 0; line < 256; ++line) {
        put_word(0xAC00 + line * 4, static_cast<std::uint16_t>(line * 3));
        put_word(0xAC00 + line * 4 + 2, static_cast<std::uint16_t>(-line));
    }
    for (int k = 0; k < 40; ++k)
        vdp_vsram[k] = static_cast<std::uint16_t>(k * 5);
    for (int i = 0; i < 80; ++i) {
        const std::uint16_t w[4] = {static_cast<std::uint16_t>(128 + (i * 37) % 200),
                                    static_cast<std::uint16_t>((i % 16) << 8 | (i < 79 ? i + 1 : 0)),
                                    static_cast<std::uint16_t>((i * 16) % 512 | (i & 1) << 15 | (i & 6) << 10),
                                    static_cast<std::uint16_t>(88 + (i * 53) % 400)};
        for (int j = 0; j < 4; ++j)
            put_word(0xA800 + i * 8 + j * 2, w[j]);
        // The cache keeps the first two words, y and size with link; put_word does not update it.
        std::memcpy(&vdp_sprite_cache[i * 8], w, 4);
    }
    for (int i = 0; i < 64; ++i)
        render_update_palette_mode5(i, i * 8 + 3);

    render_stage_patterns = render_update_patterns_mode5;
    render_stage_background = render_background_mode5_column;
    // Must match the shadow bit set in register 12 above.
    render_stage_sprites = shadow ? render_sprites_mode5_shadow : render_sprites_mode5;
    render_stage_parse_sprites = render_parse_sprites_mode5;
}

void render_frames(benchmark::State &state, bool shadow)
{
    set_up_scene(shadow);
    for (auto _ : state) {
        render_stage_parse_sprites(-1);
        for (int line = 0; line < 224; ++line)
            render_line(line);
        benchmark::DoNotOptimize(store.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 224, benchmark::Counter::kIsRate);
}

void BM_BusyFrame(benchmark::State &state) { render_frames(state, false); }
void BM_BusyFrameShadowHighlight(benchmark::State &state) { render_frames(state, true); }

BENCHMARK(BM_BusyFrame);
BENCHMARK(BM_BusyFrameShadowHighlight);

} // namespace
