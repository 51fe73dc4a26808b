// An 8-bit console's VDP after reset, programmed through the Z80 control and data ports, with
// the guarded picture store of RenderTest. Writers for mode-4 patterns (four bit planes), name
// words and sprites, and for TMS tables, all as a program would send them.
#pragma once

#include "render_fixture.h"

#include "core/z80/z80.h"

namespace render_test {

class Render8Test : public RenderTest {
public:
    void SetUp() override
    {
        RenderTest::SetUp();
        core_settings.border_mode = 0;
        core_settings.gg_full_view = 0;
        core_settings.no_sprite_limit = 0;
        console(0x21);
    }

    void TearDown() override
    {
        RenderTest::TearDown();
        system_type = 0x80;
        vdp_init();
    }

    // Reset as the given console; mode 4 with the display on, 192 lines, the usual tables.
    void console(std::uint8_t type)
    {
        system_type = type;
        vdp_pal = 0;
        z80_cpu.cycles = 0;
        frame_clock = 0;
        vdp_init();
        vdp_reset();
        render_reset();
        if (type >= 0x12) {
            reg(0, 0x04);
            reg(1, 0xC0);
            reg(2, 0xFF);
            reg(5, 0xFF);
            reg(6, 0xFB);
            reg(8, 0);
            reg(9, 0);
        }
    }

    void control(std::uint8_t byte)
    {
        if (system_type <= 0x11)
            vdp_z80_write_control_tms(byte);
        else
            vdp_z80_write_control_mode4(byte);
    }
    void reg(unsigned index, std::uint8_t value)
    {
        control(value);
        control(static_cast<std::uint8_t>(0x80 | index));
    }
    void at(std::uint16_t address, unsigned code = 1)
    {
        control(static_cast<std::uint8_t>(address));
        control(static_cast<std::uint8_t>(code << 6 | ((address >> 8) & 0x3F)));
    }
    static void data(std::uint8_t byte) { vdp_z80_data_write(byte); }
    void poke(std::uint16_t address, std::initializer_list<std::uint8_t> bytes)
    {
        at(address);
        for (std::uint8_t b : bytes)
            data(b);
    }
    void colour(unsigned index, std::uint8_t value)
    {
        at(static_cast<std::uint16_t>(index), 3);
        data(value);
    }

    // Mode-4 pattern row from eight colours: bit 7 - x of plane byte k is bit k of colour x.
    void pattern_row(unsigned pattern, unsigned row, const std::uint8_t (&px)[8])
    {
        std::uint8_t planes[4] = {};
        for (int x = 0; x < 8; ++x)
            for (int k = 0; k < 4; ++k)
                planes[k] |= static_cast<std::uint8_t>(((px[x] >> k) & 1) << (7 - x));
        poke(static_cast<std::uint16_t>(pattern * 32 + row * 4), {planes[0], planes[1], planes[2], planes[3]});
    }
    void solid_pattern(unsigned pattern, std::uint8_t c)
    {
        const std::uint8_t px[8] = {c, c, c, c, c, c, c, c};
        for (unsigned r = 0; r < 8; ++r)
            pattern_row(pattern, r, px);
    }
    void marked_pattern(unsigned pattern)
    {
        for (unsigned r = 0; r < 8; ++r) {
            std::uint8_t px[8];
            for (int x = 0; x < 8; ++x)
                px[x] = marked_colour(x, static_cast<int>(r));
            pattern_row(pattern, r, px);
        }
    }

    // Name word of cell (column, row) in a table at `base`.
    void name(unsigned column, unsigned row, std::uint16_t word, std::uint16_t base = 0x3800)
    {
        poke(static_cast<std::uint16_t>(base + row * 64 + column * 2),
             {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)});
    }

    // Mode-4 sprite k of the table at 0x3F00 (register 5 = 0xFF).
    void sprite(unsigned k, std::uint8_t y, std::uint8_t x, std::uint8_t pattern)
    {
        poke(static_cast<std::uint16_t>(0x3F00 + k), {y});
        poke(static_cast<std::uint16_t>(0x3F80 + 2 * k), {x, pattern});
    }

    // Renders `line` after scanning its sprites, as the frame loop does.
    static void draw8(int line)
    {
        vdp_line = static_cast<std::uint16_t>(line);
        render_stage_parse_sprites(line - 1);
        render_line(line);
    }

    static std::vector<std::uint8_t> line256()
    {
        return std::vector<std::uint8_t>(render_line_buffer, render_line_buffer + 256);
    }
};

} // namespace render_test
