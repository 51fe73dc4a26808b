// Mode-5 planes and window: every pixel of a line predicted from a plane whose name entries
// encode their own cell (colour from the column and row, palette line and priority from the row).
#include "render_fixture.h"

#include <string>

namespace render_test {
namespace {

std::uint16_t cell_name(int column, int row)
{
    return static_cast<std::uint16_t>((1 + (column + row) % 15) | (row & 7) << 13);
}

// Every entry of the 8 KB name table, so rows past the plane's height are written too.
void fill_plane(std::uint16_t base)
{
    const int columns = RenderTest::plane_width;
    const int rows = 4096 / columns;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            RenderTest::write_name(base, c, r, cell_name(c, r));
}

// The merged pixel of a lone plane at plane position (px, py).
std::uint8_t plane_pixel(int px, int py)
{
    const int columns = RenderTest::plane_width;
    const int rows = RenderTest::plane_height;
    const int column = ((px % (columns * 8) + columns * 8) % (columns * 8)) / 8;
    const int row = ((py % (rows * 8) + rows * 8) % (rows * 8)) / 8;
    const std::uint16_t name = cell_name(column, row);
    return name_pixel(name, static_cast<std::uint8_t>(name & 15));
}

// Register 16's sizes as the hardware's manual gives them (cells), against the decode the line
// stages read: 16-pixel pairs across, bytes per name-table row, pixels down.
TEST_F(RenderTest, Register16SetsThePlaneSizesOfTheHardwaresTable)
{
    struct size_case {
        int code, width, height;
    };
    const size_case cases[] = {{0x00, 32, 32},  {0x01, 64, 32}, {0x03, 128, 32},
                               {0x10, 32, 64},  {0x11, 64, 64}, {0x30, 32, 128}};
    for (const size_case &c : cases) {
        vdp_write_register(16, static_cast<std::uint8_t>(c.code), 0);
        EXPECT_EQ((vdp_plane_column_mask + 1) * 16, c.width * 8) << "code " << c.code;
        EXPECT_EQ(1 << vdp_plane_row_shift, c.width * 2) << "code " << c.code;
        EXPECT_EQ(vdp_plane_row_mask + 1, c.height * 8) << "code " << c.code;
    }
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

namespace render_test {
namespace {

// Column scroll: pair k at fine + 16 k takes VSRAM word 2k + 1 (plane B); the partial pair left of
// it takes the AND of words 38 and 39 in H40 and 0 in H32; pairs 20-24 reach words 40-49.
TEST_F(RenderTest, ColumnScrollTakesOneWordPerPairAndTheAndOf38And39ForThePartialPair)
{
    fill_plane(plane_b_base);
    render_stage_background = render_background_mode5_column;
    vdp_registers[11] = 4;
    for (int k = 0; k < 25; ++k)
        vdp_vsram[2 * k + 1] = static_cast<std::uint16_t>(8 * k + k % 3);
    vdp_vsram[38] = 0x0F3; // AND 0x0B1: rows 0xB1 down
    vdp_vsram[39] = 0x1B5;
    for (int h : {0, 3, -12}) {
        set_hscroll(0, 0, static_cast<std::uint16_t>(h));
        for (bool h40 : {true, false}) {
            vdp_registers[12] = h40 ? 0x81 : 0x80;
            const int line = 6;
            draw(line);
            const auto got = line_pixels();
            const int fine = (h + 40) & 15;
            for (int x = 0; x < 400; ++x) {
                const int k = x < fine ? -1 : (x - fine) / 16;
                const int v = k >= 0 ? vdp_vsram[2 * k + 1] : (h40 ? (0x0F3 & 0x1B5) : 0);
                ASSERT_EQ(got[x], plane_pixel(x - h - 40, line + v)) << "h " << h << " x " << x << " h40 " << h40;
            }
        }
    }
}

// Interlace mode 2: cells of 16 rows from a pattern pair, the field picks the row, scroll halved.
TEST_F(RenderTest, InterlaceCellsTakeSixteenRowsFromAPatternPairByField)
{
    render_stage_background = render_background_mode5_interlace;
    vdp_interlace = vdp_interlace_double = 1;
    fill_pattern(1, 0); // plane A's name 0 is the pair of patterns 0 and 1
    fill_marked_pattern(40); // pair 20: rows 0-7
    for (int r = 0; r < 8; ++r) {
        std::uint8_t px[8];
        for (int x = 0; x < 8; ++x)
            px[x] = static_cast<std::uint8_t>(15 - (x + r) % 15);
        write_pattern_row(41, r, px); // rows 8-15
    }
    const auto frame_row_colour = [](int r16, int x) {
        return r16 < 8 ? marked_colour(x, r16) : static_cast<std::uint8_t>(15 - (x + r16 - 8) % 15);
    };
    vdp_vsram[1] = 6; // three field lines
    for (int vflip = 0; vflip < 2; ++vflip) {
        for (int c = 0; c < 32; ++c)
            write_name(plane_b_base, c, 0, static_cast<std::uint16_t>(20 | vflip << 12 | 1 << 13));
        for (int field = 0; field < 2; ++field) {
            vdp_odd_frame = static_cast<std::uint8_t>(field);
            for (int line : {0, 2, 4}) {
                draw(line);
                const int y = line + 3;
                const int r16 = (y & 7) * 2 + field;
                const int src = vflip ? 15 - r16 : r16;
                for (int x = 0; x < 400; ++x)
                    ASSERT_EQ(render_line_buffer[x], frame_row_colour(src, ((x - 40) & 7)) | 0x10)
                        << "line " << line << " field " << field << " vflip " << vflip << " x " << x;
            }
        }
    }
}

struct priority_case {
    const char *name;
    std::uint16_t a, b; // name entries of planes A and B (patterns 0 = transparent)
    std::uint8_t want;
};

class PlanePriority : public RenderTest, public ::testing::WithParamInterface<priority_case> {};

TEST_P(PlanePriority, MergeKeepsTheHighPlaneAndLetsTransparentPixelsThrough)
{
    const priority_case &c = GetParam();
    for (int col = 0; col < 32; ++col) {
        write_name(plane_a_base, col, 0, c.a);
        write_name(plane_b_base, col, 0, c.b);
    }
    draw(0);
    for (int x = 0; x < 400; ++x)
        ASSERT_EQ(render_line_buffer[x], c.want) << x;
}

const priority_case priority_cases[] = {
    {"AOverB", 0x2003, 0x4005, 0x13},
    {"HighBOverLowA", 0x2003, 0xC005, 0x65},
    {"HighAOverHighB", 0xA003, 0xC005, 0x53},
    {"TransparentAShowsB", 0x8000, 0x4005, 0x25},
    {"BothTransparentIsBackdrop", 0x8000, 0xE000, 0x00},
};

INSTANTIATE_TEST_SUITE_P(Render, PlanePriority, ::testing::ValuesIn(priority_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Window: plane A named 1, the window named 2; the pixel owner per column pair.
struct window_case {
    const char *name;
    int reg17, reg18;
    int first_window_pair, end_window_pair; // on line 0
};

class WindowSplit : public RenderTest, public ::testing::WithParamInterface<window_case> {};

TEST_P(WindowSplit, WindowCoversItsPairsAndPlaneATheRest)
{
    const window_case &c = GetParam();
    for (int col = 0; col < 64; ++col) {
        write_name(plane_a_base, col, 0, 1);
        write_window_name(col, 0, 2);
    }
    render_clip_window(c.reg17);
    vdp_registers[17] = static_cast<std::uint8_t>(c.reg17);
    vdp_registers[18] = static_cast<std::uint8_t>(c.reg18);
    draw(0);
    for (int x = 0; x < 400; ++x) {
        const bool window = x >= 16 * c.first_window_pair && x < 16 * c.end_window_pair;
        ASSERT_EQ(render_line_buffer[x], window ? 2 : 1) << x;
    }
}

const window_case window_cases[] = {
    {"RightFromPair5", 0x85, 0x00, 5, 25},
    {"LeftUpToPair5", 0x05, 0x00, 0, 5},
    {"LeftZeroIsNoWindow", 0x00, 0x00, 0, 0},
    {"RightZeroIsWholeLine", 0x80, 0x00, 0, 25},
    {"LeftBeyond25IsWholeLine", 0x1F, 0x00, 0, 25},
    {"RightBeyond25IsNoWindow", 0x9F, 0x00, 0, 0},
    {"BandOnEveryLine", 0x00, 0x80, 0, 25},
    {"BandAboveLine8", 0x00, 0x01, 0, 25},
};

INSTANTIATE_TEST_SUITE_P(Render, WindowSplit, ::testing::ValuesIn(window_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RenderTest, WindowBandEndsAtItsLineAndTheWindowRowFollowsTheLine)
{
    vdp_registers[18] = 0x82; // window from line 16 down
    for (int col = 0; col < 64; ++col) {
        write_name(plane_a_base, col, 2, 1);
        write_name(plane_a_base, col, 1, 1);
        write_window_name(col, 1, 3);
        write_window_name(col, 2, 4);
    }
    draw(15);
    EXPECT_EQ(render_line_buffer[200], 1);
    draw(16);
    EXPECT_EQ(render_line_buffer[200], 4);
    vdp_registers[18] = 0x02; // above line 16
    draw(15);
    EXPECT_EQ(render_line_buffer[200], 3);
}

// Right of a left window a fine-scrolled plane A shows in its first f pixels the entry of the
// following pair, not the pair the window covers.
TEST_F(RenderTest, PartialPairRightOfALeftWindowRepeatsTheNextEntry)
{
    for (int col = 0; col < 32; ++col) {
        write_name(plane_a_base, col, 0, static_cast<std::uint16_t>(1 + col % 15));
        write_window_name(col, 0, 0); // transparent window: plane B (empty) shows
    }
    render_clip_window(0x05);
    const int h = 3; // + 40: fine 11, coarse 2
    set_hscroll(0, static_cast<std::uint16_t>(h), 0);
    draw(0);
    const int f = (h + 40) & 15;
    const int first = 5 + 15 - (((h + 40) >> 4) & 15); // the pair left of pair 5
    for (int x = 0; x < 80; ++x)
        ASSERT_EQ(render_line_buffer[x], 0) << x;
    for (int x = 80; x < 80 + f; ++x) { // the partial pair starts at 64 + f
        const int cell = 2 * ((first + 1) & 15) + (x - (64 + f)) / 8;
        ASSERT_EQ(render_line_buffer[x], 1 + cell % 15) << x;
    }
    for (int x = 80 + f; x < 400; ++x) {
        const int cell = ((x - h - 40) & 255) / 8;
        ASSERT_EQ(render_line_buffer[x], 1 + cell % 15) << x;
    }
}

} // namespace
} // namespace render_test
