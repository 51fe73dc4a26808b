// Mode-5 planes and window: every pixel of a line predicted from a plane whose name entries
// encode their own cell (colour from the column and row, palette line and priority from the row).
#include "render_fixture.h"

#include <string>

namespace render_test {
namespace {

int plane_columns() { return (vdp_plane_column_mask + 1) * 2; }

std::uint16_t cell_name(int column, int row)
{
    return static_cast<std::uint16_t>((1 + (column + row) % 15) | (row & 7) << 13);
}

void fill_plane(std::uint16_t base)
{
    const int columns = 1 << (vdp_plane_row_shift - 1);
    const int rows = 4096 / columns;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            RenderTest::write_name(base, c, r, cell_name(c, r));
}

// The merged pixel of a lone plane at plane position (px, py).
std::uint8_t plane_pixel(int px, int py)
{
    const int columns = plane_columns();
    const int column = ((px % (columns * 8) + columns * 8) % (columns * 8)) / 8;
    const int row = (py & vdp_plane_row_mask) / 8;
    const std::uint16_t name = cell_name(column, row);
    return name_pixel(name, static_cast<std::uint8_t>(name & 15));
}

struct scroll_case {
    const char *name;
    int size_code;   // register 16
    int hscroll;     // the plane's scroll word
    int vscroll;
    bool plane_a;    // else plane B
    bool shadow;     // shadow/highlight sprite stage: no +40
};

class PlaneScroll : public RenderTest, public ::testing::WithParamInterface<scroll_case> {};

TEST_P(PlaneScroll, EveryPixelComesFromTheScrolledWrappedCell)
{
    const scroll_case &c = GetParam();
    set_plane_size(c.size_code);
    fill_plane(c.plane_a ? plane_a_base : plane_b_base);
    if (c.shadow) {
        vdp_registers[12] |= 8;
        render_stage_sprites = render_sprites_mode5_shadow;
    }
    const std::uint16_t h = static_cast<std::uint16_t>(c.hscroll);
    vdp_vsram[c.plane_a ? 0 : 1] = static_cast<std::uint16_t>(c.vscroll);
    const int shift = c.shadow ? 0 : 40;
    for (int line : {0, 5, 100, 223}) {
        set_hscroll(0, c.plane_a ? h : 0, c.plane_a ? 0 : h);
        draw(line);
        const auto got = line_pixels();
        for (int x = 0; x < 400; ++x) {
            std::uint8_t want = plane_pixel(x - c.hscroll - shift, line + c.vscroll);
            if (c.shadow) // a lone plane without priority shows at normal intensity only with P
                want = static_cast<std::uint8_t>((want & 0x3F) | ((want & 0x40) ? 0x40 : 0));
            ASSERT_EQ(got[x], want) << "line " << line << " x " << x;
        }
    }
}

const scroll_case scroll_cases[] = {
    {"B32Unscrolled", 0, 0, 0, false, false},
    {"B32Fine5", 0, 5, 3, false, false},
    {"B64Negative", 1, -37, 250, false, false},
    {"B128Coarse", 3, 300, 17, false, false},
    {"A32ShowsLeftEdgeAgain", 0, 0, 0, true, false},
    {"A64Fine", 1, 123, 9, true, false},
    {"A128Wraps", 3, -999, 1000, true, false},
    {"B64ShadowStageUnshifted", 1, 21, 0, false, true},
    {"A32ShadowStageUnshifted", 0, -3, 2, true, true},
    {"A64Tall", 0x11, 7, 300, true, false},
};

INSTANTIATE_TEST_SUITE_P(Render, PlaneScroll, ::testing::ValuesIn(scroll_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace render_test
