// A mode-5 VDP set up directly through its state (no ports), a picture store with guard rows and
// columns around it, and small writers for patterns, name tables, scroll and sprites.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/core_settings.h"
#include "core/frame_bitmap.h"
#include "core/system.h"
#include "core/video/render.h"
#include "core/video/vdp.h"
#include "core/video/vdp_internal.h"

namespace render_test {

inline constexpr std::uint32_t guard_pixel = 0xDEADBEEF;
inline constexpr int guard = 16;

// VRAM layout of the fixtures.
inline constexpr std::uint16_t plane_a_base = 0xC000; // 8 KB each
inline constexpr std::uint16_t plane_b_base = 0xE000;
inline constexpr std::uint16_t window_base = 0xB000;  // 4 KB
inline constexpr std::uint16_t sprite_base = 0xA800;
inline constexpr std::uint16_t hscroll_base = 0xAC00;

// Plane pixel as the merge leaves it: colour | palette line << 4 | priority << 6.
inline std::uint8_t name_pixel(std::uint16_t name, std::uint8_t colour)
{
    return static_cast<std::uint8_t>(colour | ((name >> 13) & 3) << 4 | ((name >> 15) & 1) << 6);
}

class RenderTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { render_init(); }

    void SetUp() override
    {
        saved_settings = core_settings;
        system_type = 0x80;
        std::memset(vdp_vram, 0, sizeof vdp_vram);
        std::memset(vdp_cram, 0, sizeof vdp_cram);
        std::memset(vdp_vsram, 0, sizeof vdp_vsram);
        std::memset(vdp_sprite_cache, 0, sizeof vdp_sprite_cache);
        std::memset(vdp_registers, 0, sizeof vdp_registers);
        std::memset(vdp_dirty_rows, 0, sizeof vdp_dirty_rows);
        vdp_dirty_count = 0;
        vdp_status = 0;
        vdp_interlace = vdp_interlace_double = vdp_odd_frame = 0;
        vdp_lines_per_frame = 262;
        vdp_line = 0;
        set_store(frame_store_width, frame_store_height);
        frame_bitmap.view_x = frame_bitmap.view_y = 0;
        frame_bitmap.view_w = 400;
        frame_bitmap.view_h = 224;
        render_reset();

        vdp_registers[0] = 0x04;
        vdp_registers[1] = 0x44; // display on, mode 5
        vdp_registers[12] = 0x81; // H40
        vdp_active_width = 400;
        vdp_plane_a_base = plane_a_base;
        vdp_plane_b_base = plane_b_base;
        vdp_window_base = window_base;
        vdp_sprite_table_base = sprite_base;
        vdp_hscroll_base = hscroll_base;
        vdp_sprite_table_mask = 0xFC00;
        vdp_sprite_index_mask = 1023;
        set_plane_size(0);
        vdp_hscroll_mask = 0;
        render_clip_window(0);
        core_settings.no_sprite_limit = 1;
        core_settings.lcd = 0;
        render_stage_patterns = render_update_patterns_mode5;
        render_stage_background = render_background_mode5;
        render_stage_sprites = render_sprites_mode5;
        render_stage_parse_sprites = render_parse_sprites_mode5;
        for (int p = 1; p < 16; ++p)
            fill_pattern(p, static_cast<std::uint8_t>(p));
    }

    void TearDown() override
    {
        core_settings = saved_settings;
        expect_guards_intact();
        frame_bitmap = frame_bitmap_record{};
    }

    // A store of width x height pixels inside guard rows and columns.
    void set_store(int width, int height)
    {
        store_w = width;
        store_h = height;
        const int row = width + 2 * guard;
        store.assign(static_cast<std::size_t>(row) * (height + 2 * guard), guard_pixel);
        frame_bitmap.pixels = store.data() + guard * row + guard;
        frame_bitmap.width = width;
        frame_bitmap.height = height;
        frame_bitmap.pitch = row * 4;
    }

    void expect_guards_intact()
    {
        const int row = store_w + 2 * guard;
        int bad = 0;
        for (int y = 0; y < store_h + 2 * guard; ++y)
            for (int x = 0; x < row; ++x) {
                const bool inside = y >= guard && y < guard + store_h && x >= guard && x < guard + store_w;
                if (!inside && store[static_cast<std::size_t>(y) * row + x] != guard_pixel)
                    ++bad;
            }
        EXPECT_EQ(bad, 0) << "pixels written outside the store";
    }

    std::uint32_t pixel(int x, int y) const
    {
        return frame_bitmap.pixels[static_cast<std::size_t>(y) * (frame_bitmap.pitch / 4) + x];
    }

    // Plane size by register 16 as the hardware's manual gives it: bits 0-1 the width, bits 4-5
    // the height, 0 = 32 cells, 1 = 64, 3 = 128 (2 is not a size; no test uses it).
    static int plane_cells(int code)
    {
        static constexpr int cells[4] = {32, 64, 0, 128};
        return cells[code & 3];
    }

    // The size goes through the VDP's own register write; the tests draw with the sizes above.
    static void set_plane_size(int code)
    {
        vdp_write_register(16, static_cast<std::uint8_t>(code), 0);
        plane_width = plane_cells(code);
        plane_height = plane_cells(code >> 4);
    }
    static inline int plane_width = 32, plane_height = 32; // cells

    static void write_word(std::uint32_t address, std::uint16_t value)
    {
        std::memcpy(&vdp_vram[address & 0xFFFE], &value, 2);
    }

    // One pattern row from eight colours, written as the 68000 would and flagged dirty.
    static void write_pattern_row(int pattern, int row, const std::uint8_t (&px)[8])
    {
        const std::uint32_t a = static_cast<std::uint32_t>(pattern) * 32 + row * 4;
        write_word(a, static_cast<std::uint16_t>(px[0] << 12 | px[1] << 8 | px[2] << 4 | px[3]));
        write_word(a + 2, static_cast<std::uint16_t>(px[4] << 12 | px[5] << 8 | px[6] << 4 | px[7]));
        vdp_mark_dirty(a >> 5, (a >> 2) & 7);
    }

    static void fill_pattern(int pattern, std::uint8_t colour)
    {
        const std::uint8_t px[8] = {colour, colour, colour, colour, colour, colour, colour, colour};
        for (int r = 0; r < 8; ++r)
            write_pattern_row(pattern, r, px);
    }

    // A pattern whose every pixel tells its position: colour 1 + (x + 3 r) % 15.
    static std::uint8_t marked_colour(int x, int r) { return static_cast<std::uint8_t>(1 + (x + 3 * r) % 15); }
    static void fill_marked_pattern(int pattern)
    {
        for (int r = 0; r < 8; ++r) {
            std::uint8_t px[8];
            for (int x = 0; x < 8; ++x)
                px[x] = marked_colour(x, r);
            write_pattern_row(pattern, r, px);
        }
    }

    // Name entry (column, row) of the plane: rows of plane_width two-byte entries.
    static void write_name(std::uint16_t base, int column, int row, std::uint16_t name)
    {
        write_word(base + row * plane_width * 2 + column * 2, name);
    }

    static void write_window_name(int column, int row, std::uint16_t name)
    {
        write_word(window_base + row * ((vdp_registers[12] & 1) ? 128 : 64) + column * 2, name);
    }

    static void set_hscroll(int line, std::uint16_t a, std::uint16_t b)
    {
        write_word(hscroll_base + line * 4, a);
        write_word(hscroll_base + line * 4 + 2, b);
    }

    // Sprite table entry n: words 0-1 go to VRAM and the cache, 2-3 to VRAM.
    static void write_sprite(int n, int y, int hcells, int vcells, int link, std::uint16_t attribute, int x)
    {
        const std::uint16_t w[4] = {static_cast<std::uint16_t>(y),
                                    static_cast<std::uint16_t>((hcells - 1) << 10 | (vcells - 1) << 8 | link),
                                    attribute, static_cast<std::uint16_t>(x)};
        for (int i = 0; i < 4; ++i)
            write_word(vdp_sprite_table_base + n * 8 + i * 2, w[i]);
        std::memcpy(&vdp_sprite_cache[(n * 8) & vdp_sprite_index_mask], w, 4);
    }

    // Renders `line` after scanning its sprites, as the frame loop does.
    static void draw(int line)
    {
        render_stage_parse_sprites(line - 1);
        render_line(line);
    }

    static std::vector<std::uint8_t> line_pixels()
    {
        return std::vector<std::uint8_t>(render_line_buffer, render_line_buffer + frame_bitmap.view_w);
    }

    core_settings_record saved_settings;
    std::vector<std::uint32_t> store;
    int store_w = 0, store_h = 0;
};

} // namespace render_test
