// Mode-4 lines: the scrolled name table with its locks, name attributes, the taller name table,
// sprites (limit, zoom, 8 x 16, edges, priority, collision), the Game Gear crop and the Mega
// Drive's 400-pixel line. Expected lines come from the picture as a world of cells shifted by
// the scroll values, not from the column arithmetic.
#include "render8_fixture.h"

#include <string>
#include <vector>

namespace render_test {
namespace {

using Mode4 = Render8Test;

struct cell {
    unsigned column, row;
};

struct scroll_case {
    const char *name;
    std::uint8_t hscroll, vscroll, reg0;
    int line;
    bool tall; // 224-line mode
    std::vector<cell> cells; // cells holding the marked pattern; the rest are blank
};

// The pixel the scrolled picture shows at screen x of `line`.
std::uint8_t expected_pixel(const scroll_case &c, int x)
{
    const unsigned s = ((c.reg0 & 0x40) && c.line < 16) ? 0 : c.hscroll;
    if (x < static_cast<int>(s & 7))
        return 0;
    const bool locked = (c.reg0 & 0x80) && ((x - static_cast<int>(s & 7)) >> 3) >= 24;
    const unsigned height = c.tall ? 256 : 224;
    const unsigned wy = locked ? static_cast<unsigned>(c.line) : (c.line + c.vscroll) % height;
    const unsigned wx = (x - s) & 255;
    for (const cell &k : c.cells)
        if (wx >> 3 == k.column && wy >> 3 == k.row)
            return RenderTest::marked_colour(static_cast<int>(wx & 7), static_cast<int>(wy & 7));
    return 0;
}

TEST_F(Mode4, ScrolledLinesShowThePictureShiftedByTheScrollValuesAndTheLocks)
{
    const scroll_case cases[] = {
        {"NoScroll", 0, 0, 0x04, 10, false, {{2, 1}}},
        {"FineScroll", 3, 0, 0x04, 10, false, {{2, 1}}},
        {"RightColumnWrapsToTheLeft", 20, 0, 0x04, 10, false, {{30, 1}, {2, 1}}},
        {"VerticalScroll", 0, 20, 0x04, 0, false, {{2, 2}, {2, 0}}},
        {"VerticalScrollWrapsAt224", 0, 216, 0x04, 10, false, {{2, 0}, {3, 29 % 28}}},
        {"TopRowsHeldStill", 20, 0, 0x44, 5, false, {{2, 0}}},
        {"BelowTheTopRowsScrolls", 20, 0, 0x44, 16, false, {{2, 2}}},
        {"RightColumnsHeldStill", 0, 16, 0x84, 10, false, {{2, 3}, {28, 1}, {28, 3}}},
        {"RightLockFollowsTheFineScroll", 5, 16, 0x84, 10, false, {{23, 3}, {24, 1}, {24, 3}}},
        {"TallTableBottomRow", 0, 0, 0x06, 216, true, {{5, 27}}},
        {"TallScrollWrapsAt256", 0, 250, 0x06, 10, true, {{5, 0}, {6, 31 % 28}}},
    };
    for (const scroll_case &c : cases) {
        SCOPED_TRACE(c.name);
        console(0x21);
        marked_pattern(1);
        if (c.tall) {
            reg(1, 0xD0); // M1 with M2 and M4: 224 lines
            frame_bitmap.view_h = 224;
        }
        for (const cell &k : c.cells)
            name(k.column, k.row, 1, c.tall ? 0x3700 : 0x3800);
        reg(0, c.reg0);
        reg(8, c.hscroll);
        vdp_mode4_vscroll = c.vscroll; // latched by the frame loop at the frame start
        draw8(c.line);
        std::vector<std::uint8_t> want(256);
        for (int x = 0; x < 256; ++x)
            want[x] = expected_pixel(c, x);
        EXPECT_EQ(line256(), want);
    }
}

TEST_F(Mode4, NameWordFlipsThePatternAndSelectsPaletteAndPriority)
{
    marked_pattern(1);
    name(1, 0, 0x0001 | 0x0200 | 0x0400 | 0x0800 | 0x1000);
    name(2, 0, 0x0001 | 0x0800);
    draw8(2);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(render_line_buffer[8 + x], marked_colour(7 - x, 5) | 0x30) << x;
        EXPECT_EQ(render_line_buffer[16 + x], marked_colour(x, 2) | 0x10) << x;
    }
}

// Sprites at y show from line y + 1; nine on one line.
TEST_F(Mode4, EightSpritesALineThenTheOverflowFlagUnlessTheLimitIsOff)
{
    for (std::uint8_t no_limit : {0, 1}) {
        SCOPED_TRACE(no_limit ? "no limit" : "limit");
        console(0x21);
        core_settings.no_sprite_limit = no_limit;
        solid_pattern(2, 5);
        for (unsigned k = 0; k < 9; ++k)
            sprite(k, 49, static_cast<std::uint8_t>(16 * k), 2);
        sprite(9, 0xD0, 0, 0);
        draw8(50);
        for (unsigned k = 0; k < 9; ++k)
            EXPECT_EQ(render_line_buffer[16 * k + 3], (k < 8 || no_limit) ? 0x95 : 0) << k;
        EXPECT_EQ(vdp_status & 0x40, no_limit ? 0 : 0x40);
        draw8(58);
        EXPECT_EQ(render_line_buffer[3], 0) << "eight lines tall";
    }
}

TEST_F(Mode4, ZoomDoublesSpritesOnlyTheFirstFourOnTheFirstConsoles)
{
    struct {
        std::uint8_t type;
        int widths[5];
    } const cases[] = {{0x20, {16, 16, 16, 16, 8}}, {0x21, {16, 16, 16, 16, 16}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        console(c.type);
        reg(1, 0xC1);
        solid_pattern(2, 5);
        for (unsigned k = 0; k < 5; ++k)
            sprite(k, 49, static_cast<std::uint8_t>(32 * k), 2);
        sprite(5, 0xD0, 0, 0);
        for (int line : {50, 65}) {
            draw8(line);
            for (int k = 0; k < 5; ++k) {
                int width = 0;
                while (width < 32 && render_line_buffer[32 * k + width] == 0x95)
                    ++width;
                EXPECT_EQ(width, c.widths[k]) << "line " << line << " sprite " << k;
            }
        }
        draw8(66);
        EXPECT_EQ(render_line_buffer[0], 0) << "sixteen lines tall";
    }
}

TEST_F(Mode4, SpriteEdgesTheLeftShiftAndTallPatterns)
{
    marked_pattern(6);
    solid_pattern(4, 6);
    solid_pattern(5, 7);
    solid_pattern(258, 9);
    reg(0, 0x0C); // sprites 8 pixels left
    reg(1, 0xC2); // 8 x 16
    sprite(0, 49, 12, 6);  // x 4
    sprite(1, 49, 4, 6);   // x -4: its right half at pixels 0-3
    sprite(2, 49, 100, 5); // patterns 4 then 5: bit 0 dropped in 8 x 16
    sprite(3, 49, 0xFC, 6); // x 244
    sprite(4, 0xD0, 0, 0);
    draw8(50);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(render_line_buffer[x], marked_colour(x + 4, 0) | 0x90) << x;
    for (int x = 4; x < 12; ++x)
        EXPECT_EQ(render_line_buffer[x], marked_colour(x - 4, 0) | 0x90) << x;
    EXPECT_EQ(render_line_buffer[92], 0x96);
    draw8(58);
    EXPECT_EQ(render_line_buffer[92], 0x97) << "second half of the tall sprite";

    reg(6, 0xFF); // patterns 256-511
    reg(0, 0x04);
    marked_pattern(262);
    vdp_vram[0x3F80 + 5] = 2;
    std::memset(render_line_buffer + 256, 0x55, 16);
    draw8(50);
    EXPECT_EQ(render_line_buffer[100], 0x99);
    for (int x = 252; x < 256; ++x)
        EXPECT_EQ(render_line_buffer[x], marked_colour(x - 252, 0) | 0x90) << x;
    EXPECT_EQ(render_line_buffer[256], 0x55) << "cut at pixel 255";
}

TEST_F(Mode4, EndMarkerOnlyIn192LineModeAndPriorityCellsCoverSprites)
{
    solid_pattern(2, 5);
    name(12, 6, 0x1002); // priority, opaque
    name(13, 6, 0x1000); // priority, colour 0
    sprite(0, 0xD0, 0, 0);
    sprite(1, 49, 96, 2);
    sprite(2, 49, 104, 2);
    sprite(3, 0xD0, 0, 0);
    draw8(50);
    EXPECT_EQ(render_line_buffer[96], 0x25) << "0xD0 ends the table";
    vdp_vram[0x3F00] = 0xE0; // off screen
    draw8(50);
    EXPECT_EQ(render_line_buffer[96], 0xA5) << "the priority cell stays in front";
    EXPECT_EQ(render_line_buffer[104], 0x95) << "colour 0 of a priority cell shows the sprite";

    reg(1, 0xD0);
    reg(0, 0x06);
    frame_bitmap.view_h = 224;
    vdp_vram[0x3F00] = 0xD0;
    draw8(50);
    EXPECT_EQ(render_line_buffer[104], 0x95) << "a real position in the 224-line mode";
}

TEST_F(Mode4, CollisionIsFlaggedAtItsPositionAndReadOnceTheBeamPassedIt)
{
    solid_pattern(2, 5);
    sprite(0, 59, 100, 2);
    sprite(1, 59, 104, 2);
    sprite(2, 0xD0, 0, 0);
    draw8(60);
    ASSERT_EQ(vdp_status & 0x20, 0x20);
    EXPECT_EQ(render_collision_pos, 60 << 8 | (104 + 13) >> 1);

    frame_clock = 60 * vdp_line_clocks;
    // H is 12 at clock 1,000 - 545 of the line, 112 at 3,000 - 545.
    EXPECT_EQ(vdp_z80_read_status(frame_clock + 455) & 0x20, 0) << "not reached yet";
    EXPECT_EQ(vdp_z80_read_status(frame_clock + 2455) & 0x20, 0x20);
    EXPECT_EQ(vdp_z80_read_status(frame_clock + 2460) & 0x20, 0) << "the read cleared it";
}

TEST_F(Mode4, GameGearShowsOnlyItsScreenAndBordersTheRest)
{
    for (std::uint8_t borders : {0, 2}) {
        SCOPED_TRACE(borders ? "side borders" : "cropped");
        core_settings.border_mode = borders;
        console(0x40);
        solid_pattern(1, 3);
        for (unsigned c = 0; c < 32; ++c)
            for (unsigned r = 0; r < 24; ++r)
                name(c, r, 1);
        draw8(10);
        EXPECT_EQ(line256(), std::vector<std::uint8_t>(256, 0x40)) << "above the screen";
        draw8(30);
        std::vector<std::uint8_t> want(256, 0x03);
        if (borders)
            for (int x = 0; x < 256; ++x)
                if (x < 48 || x >= 208)
                    want[x] = 0x40;
        EXPECT_EQ(line256(), want);
    }
}

// Register 0 bit 5 covers pixels 0-7 of the 256-pixel picture with the backdrop, background and
// sprites alike, on every console with mode 4. The Game Gear's window starts at pixel 48, so
// there the column is seen only in the full view, and the window's own first column stays.
TEST_F(Mode4, Register0Bit5HidesTheLeftColumnBehindTheBackdrop)
{
    struct {
        const char *name;
        std::uint8_t type, full_view, reg0;
        int from, to; // the pixels the console shows
    } const cases[] = {
        {"MasterSystem", 0x21, 0, 0x24, 0, 256},
        {"MasterSystemWithoutTheBit", 0x21, 0, 0x04, 0, 256},
        {"FirstMasterSystem", 0x20, 0, 0x24, 0, 256},
        {"GameGearFullView", 0x40, 1, 0x24, 0, 256},
        {"GameGearWindow", 0x40, 0, 0x24, 48, 208},
        {"MegaDriveMasterSystemMode", 0x81, 0, 0x24, 0, 256},
        {"MegaDriveMode4", 0x80, 0, 0x24, 0, 256},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        core_settings.gg_full_view = c.full_view;
        console(c.type);
        if (c.type == 0x80)
            reg(1, 0x40);
        solid_pattern(0, 3); // every cell opaque
        solid_pattern(2, 5);
        sprite(0, 49, 4, 2);  // pixels 4-11, half in the column
        sprite(1, 49, 48, 2); // the Game Gear window's first column
        sprite(2, 0xD0, 0, 0);
        reg(0, c.reg0);
        draw8(50);
        std::vector<std::uint8_t> want, seen;
        for (int x = c.from; x < c.to; ++x) {
            const bool in_sprite = (x >= 4 && x < 12) || (x >= 48 && x < 56);
            want.push_back((c.reg0 & 0x20) && x < 8 ? 0x40 : in_sprite ? 0x95 : 0x03);
            seen.push_back(render_line_buffer[x]);
        }
        EXPECT_EQ(seen, want);
    }
    core_settings.gg_full_view = 0;
}

// The Mega Drive keeps a 400-pixel line in mode 4; what lies right of the 256 pixels is
// border, not what the line buffer held from an earlier line.
TEST_F(Mode4, MegaDriveLineRightOfThePictureIsBorder)
{
    console(0x80);
    reg(0, 0x04);
    reg(1, 0x40);
    reg(2, 0xFF);
    reg(7, 0x01);
    colour(0x11, 0x30); // border: sprite palette entry 1, blue
    frame_bitmap.view_w = 400;
    frame_bitmap.view_h = 192;
    std::memset(render_line_buffer, 0x55, 400);
    draw8(20);
    EXPECT_EQ(std::vector<std::uint8_t>(render_line_buffer + 256, render_line_buffer + 400),
              std::vector<std::uint8_t>(144, 0x40));
    EXPECT_EQ(pixel(399, 20), 0xFF0000FFu);
    EXPECT_EQ(pixel(255, 20), render_palette[0]);
}

// With side borders the output reaches 14 pixels past each side: border there too, not the
// fine-scrolled column's spill or an old line's pixels.
TEST_F(Mode4, SideBordersShowTheBorderOnEveryEightBitMode)
{
    for (std::uint8_t type : {0x21, 0x10}) {
        SCOPED_TRACE(int(type));
        core_settings.border_mode = 2;
        console(type);
        if (type == 0x10)
            reg(1, 0xC0);
        solid_pattern(0, 3); // every cell opaque
        reg(8, 3);
        std::memset(render_line_buffer - render_line_margin, 0x55, 300);
        draw8(20);
        ASSERT_EQ(frame_bitmap.view_x, 14);
        EXPECT_EQ(std::vector<std::uint8_t>(render_line_buffer - 14, render_line_buffer),
                  std::vector<std::uint8_t>(14, 0x40));
        EXPECT_EQ(std::vector<std::uint8_t>(render_line_buffer + 256, render_line_buffer + 270),
                  std::vector<std::uint8_t>(14, 0x40));
        EXPECT_NE(render_line_buffer[255], 0x40);
    }
}

} // namespace
} // namespace render_test
