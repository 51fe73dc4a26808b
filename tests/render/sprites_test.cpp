// Mode-5 sprites: sizes and flips, origins, list order, masking, limits, overflow, collision,
// shadow/highlight operators and interlace cells, on lines whose pixels are predicted exactly.
#include "render_fixture.h"

#include <string>
#include <utility>

namespace render_test {
namespace {

constexpr int sprite_pattern = 64; // sprites' first pattern; 64 + c filled with 1 + c % 15

class SpriteTest : public RenderTest {
public:
    void SetUp() override
    {
        RenderTest::SetUp();
        for (int c = 0; c < 16; ++c)
            fill_pattern(sprite_pattern + c, static_cast<std::uint8_t>(1 + c % 15));
    }
};

// A sprite of every size and flip at X 188 (pixel 100 on the 400-pixel line), Y 128 + 10.
TEST_F(SpriteTest, CellsFollowSizeAndFlipsColumnByColumn)
{
    for (int hcells = 1; hcells <= 4; ++hcells)
        for (int vcells = 1; vcells <= 4; ++vcells)
            for (int flips = 0; flips < 4; ++flips) {
                const bool hf = flips & 1, vf = flips & 2;
                write_sprite(0, 138, hcells, vcells, 0,
                             static_cast<std::uint16_t>(sprite_pattern | hf << 11 | vf << 12), 188);
                for (int row = 0; row < vcells * 8; row += 3) {
                    draw(10 + row);
                    for (int x = 90; x < 240; ++x) {
                        const int col = (x - 100) / 8;
                        std::uint8_t want = 0;
                        if (x >= 100 && col < hcells) {
                            const int r = row / 8;
                            const int c = (vf ? vcells - 1 - r : r) + vcells * (hf ? hcells - 1 - col : col);
                            want = static_cast<std::uint8_t>(0x80 | (1 + c % 15));
                        }
                        ASSERT_EQ(render_line_buffer[x], want)
                            << hcells << "x" << vcells << " flips " << flips << " row " << row << " x " << x;
                    }
                }
            }
}

TEST_F(SpriteTest, FlipsMirrorThePixelsInsideACell)
{
    fill_marked_pattern(sprite_pattern);
    for (int flips = 0; flips < 4; ++flips) {
        const bool hf = flips & 1, vf = flips & 2;
        write_sprite(0, 128, 1, 1, 0, static_cast<std::uint16_t>(sprite_pattern | hf << 11 | vf << 12 | 2 << 13), 98);
        for (int row = 0; row < 8; ++row) {
            draw(row);
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(render_line_buffer[10 + x], 0x80 | 0x20 | marked_colour(hf ? 7 - x : x, vf ? 7 - row : row))
                    << "flips " << flips << " row " << row << " x " << x;
        }
    }
}

struct origin_case {
    const char *name;
    render_stage_fn stage;
    bool interlace;
    int view_w;
    int x;          // sprite X
    int first_pixel; // -1: not visible
};

class SpriteOrigin : public SpriteTest, public ::testing::WithParamInterface<origin_case> {};

// 88 on the widened stages of a 400-pixel line; 128 for shadow/highlight and on narrower lines.
TEST_P(SpriteOrigin, SpriteLandsAtXMinusTheStageOrigin)
{
    const origin_case &c = GetParam();
    frame_bitmap.view_w = c.view_w;
    render_stage_sprites = c.stage;
    if (c.interlace)
        vdp_interlace = vdp_interlace_double = 1;
    // In interlace mode 2 the pattern number counts pairs: pair 32 is patterns 64 and 65.
    write_sprite(0, c.interlace ? 256 : 128, 2, 1, 0, c.interlace ? sprite_pattern / 2 : sprite_pattern, c.x);
    draw(0);
    for (int x = 0; x < c.view_w; ++x) {
        const bool in = c.first_pixel >= 0 && x >= c.first_pixel && x < c.first_pixel + 16;
        ASSERT_EQ(render_line_buffer[x] != 0, in) << x;
    }
}

const origin_case origin_cases[] = {
    {"PlainWide", render_sprites_mode5, false, 400, 100, 12},
    {"ShadowKeeps128", render_sprites_mode5_shadow, false, 400, 100, -1},
    {"ShadowKeeps128Visible", render_sprites_mode5_shadow, false, 400, 200, 72},
    {"InterlaceWide", render_sprites_mode5_interlace, true, 400, 100, 12},
    {"ShadowInterlaceWide", render_sprites_mode5_shadow_interlace, true, 400, 100, 12},
    {"PlainAt320Uses128", render_sprites_mode5, false, 320, 200, 72},
    {"PlainAt320RightEdge", render_sprites_mode5, false, 320, 432, 304},
    {"PlainAt256Uses128", render_sprites_mode5, false, 256, 100, -1},
};

INSTANTIATE_TEST_SUITE_P(Render, SpriteOrigin, ::testing::ValuesIn(origin_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// At 320 and 256 pixels the planes are not shifted either.
TEST_F(RenderTest, PlanesAreNotShiftedOnANarrowLine)
{
    for (int col = 0; col < 32; ++col)
        write_name(plane_b_base, col, 0, static_cast<std::uint16_t>(1 + col % 15));
    for (int w : {256, 320, 400}) {
        frame_bitmap.view_w = w;
        draw(0);
        const int shift = w == 400 ? 40 : 0;
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(render_line_buffer[x], 1 + (((x - shift) & 255) / 8) % 15) << w << " " << x;
    }
}

TEST_F(SpriteTest, EarlierListedSpriteStaysInFrontAndOverlapSetsCollision)
{
    write_sprite(0, 128, 1, 1, 1, sprite_pattern + 2, 188);     // colour 3 at 100-107
    write_sprite(1, 128, 1, 1, 2, sprite_pattern + 4, 192);     // colour 5 at 104-111
    write_sprite(2, 128, 1, 1, 0, sprite_pattern + 6, 288);     // colour 7 alone at 200
    draw(0);
    EXPECT_EQ(render_line_buffer[100], 0x83);
    EXPECT_EQ(render_line_buffer[107], 0x83);
    EXPECT_EQ(render_line_buffer[108], 0x85);
    EXPECT_EQ(render_line_buffer[200], 0x87);
    EXPECT_EQ(vdp_status & 0x20, 0x20);

    vdp_status = 0;
    write_sprite(1, 128, 1, 1, 2, sprite_pattern + 4, 196); // touching, not overlapping
    draw(0);
    EXPECT_EQ(vdp_status & 0x20, 0);
}

TEST_F(SpriteTest, LowSpriteGoesBehindAHighPlaneButStillMarksThePixel)
{
    for (int col = 0; col < 32; ++col)
        write_name(plane_b_base, col, 0, 0x8003);
    write_sprite(0, 128, 1, 1, 1, sprite_pattern + 4, 188);          // low: behind
    write_sprite(1, 128, 1, 1, 0, 0x8000 | (sprite_pattern + 5), 288); // high: in front
    draw(0);
    EXPECT_EQ(render_line_buffer[100], 0x83);
    EXPECT_EQ(render_line_buffer[200], 0x86);
    EXPECT_EQ(render_line_buffer[300], 0x43);
}

struct mask_case {
    const char *name;
    int x[3];      // X of three listed sprites, 8 pixels wide each
    bool shown[3];
};

class SpriteMask : public SpriteTest, public ::testing::WithParamInterface<mask_case> {};

TEST_P(SpriteMask, XZeroHidesTheRestOfTheLineOnlyAfterAnotherSprite)
{
    const mask_case &c = GetParam();
    for (int i = 0; i < 3; ++i)
        write_sprite(i, 128, 1, 1, i < 2 ? i + 1 : 0, static_cast<std::uint16_t>(sprite_pattern + i), c.x[i]);
    draw(0);
    for (int i = 0; i < 3; ++i)
        if (c.x[i] > 88) {
            EXPECT_EQ(render_line_buffer[c.x[i] - 88] != 0, c.shown[i]) << i;
        }
}

const mask_case mask_cases[] = {
    {"AfterAVisibleSprite", {150, 0, 250}, {true, false, false}},
    {"AsFirstEntryHidesNothing", {0, 150, 250}, {false, true, true}},
    {"AfterASpriteLeftOfTheLine", {20, 0, 250}, {false, false, false}},
};

INSTANTIATE_TEST_SUITE_P(Render, SpriteMask, ::testing::ValuesIn(mask_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// 26 sprites on one line: 25 listed and the overflow flag with the limit, all 26 without it.
TEST_F(SpriteTest, CountLimitScalesWithTheWidthAndSetsOverflow)
{
    for (int i = 0; i < 26; ++i)
        write_sprite(i, 128, 1, 1, i < 25 ? i + 1 : 0, sprite_pattern, 100 + 12 * i);
    for (int limit : {0, 1}) {
        core_settings.no_sprite_limit = static_cast<std::uint8_t>(limit == 0);
        vdp_status = 0;
        render_parse_sprites_mode5(-1);
        EXPECT_EQ(render_sprite_count[0], limit ? 25 : 26);
        EXPECT_EQ(vdp_status & 0x40, limit ? 0x40 : 0);
    }
    frame_bitmap.view_w = 256; // 16 per line at 256 pixels
    core_settings.no_sprite_limit = 0;
    render_parse_sprites_mode5(-1);
    EXPECT_EQ(render_sprite_count[0], 16);
}

// With the limit, 400 pixels of sprites per line in H40: the sprite that crosses the budget keeps
// its whole cells that fit, later ones vanish; sprites off the line count too.
TEST_F(SpriteTest, PixelBudgetCutsAtTheLastWholeCell)
{
    core_settings.no_sprite_limit = 0;
    write_sprite(0, 128, 4, 1, 1, sprite_pattern, 1); // off the line's left: 32 pixels
    for (int i = 1; i < 14; ++i)                       // 13 more of 32: the 13th crosses 400
        write_sprite(i, 128, 4, 1, i < 13 ? i + 1 : 0, sprite_pattern, 90 + 30 * (i - 1));
    draw(0);
    // Sprite 12 (the 12th visible) brings the total to 416: 2 of its 4 cells fit.
    const int x12 = 2 + 30 * 11;
    EXPECT_NE(render_line_buffer[x12 + 15], 0);
    EXPECT_EQ(render_line_buffer[x12 + 16], 0);
    EXPECT_EQ(render_line_buffer[x12 + 30], 0); // sprite 13: nothing left
    core_settings.no_sprite_limit = 1;
    draw(0);
    EXPECT_NE(render_line_buffer[x12 + 16], 0);
}

// Links 80-99 are followed on a 400-pixel line; an entry near the top of VRAM wraps at 64 KB.
TEST_F(SpriteTest, HighLinksAreFollowedAndTableReadsWrapAt64K)
{
    write_sprite(0, 128, 1, 1, 85, sprite_pattern, 150);
    write_sprite(85, 128, 1, 1, 0, sprite_pattern + 1, 200);
    render_parse_sprites_mode5(-1);
    ASSERT_EQ(render_sprite_count[0], 2);
    EXPECT_EQ(render_sprite_list[0][1].x, 200);

    vdp_sprite_table_base = 0xFE00;
    vdp_sprite_table_mask = 0xFE00;
    vdp_sprite_index_mask = 511;
    write_sprite(0, 128, 1, 1, 99, sprite_pattern, 150);
    const std::uint16_t entry99[2] = {128, 0};
    std::memcpy(&vdp_sprite_cache[99 * 8], entry99, 4);
    write_word(0x0118 + 4, sprite_pattern + 3); // words 2-3 of entry 99, past 0xFFFF
    write_word(0x0118 + 6, 250);
    render_parse_sprites_mode5(-1);
    ASSERT_EQ(render_sprite_count[0], 2);
    EXPECT_EQ(render_sprite_list[0][1].attribute, sprite_pattern + 3);
    EXPECT_EQ(render_sprite_list[0][1].x, 250);
}

// The pattern pair number wraps inside 10 bits: pair 0x3FF's right neighbour is pair 0, not the
// horizontally flipped copy of it.
TEST_F(SpriteTest, InterlaceSpritePatternWrapsWithoutReachingTheFlipBits)
{
    render_stage_sprites = render_sprites_mode5_interlace;
    render_stage_background = render_background_mode5_interlace;
    vdp_interlace = vdp_interlace_double = 1;
    fill_marked_pattern(0); // pair 0, rows 0-7
    fill_pattern(1, 0);
    for (int col = 0; col < 64; ++col) // planes on an empty pair
        write_name(plane_b_base, col, 0, 16), write_name(plane_a_base, col, 0, 16);
    write_sprite(0, 256, 2, 1, 0, 0x3FF, 188);
    draw(0);
    for (int x = 0; x < 8; ++x)
        ASSERT_EQ(render_line_buffer[108 + x], 0x80 | marked_colour(x, 0)) << x;
    vdp_odd_frame = 1;
    draw(0);
    for (int x = 0; x < 8; ++x)
        ASSERT_EQ(render_line_buffer[108 + x], 0x80 | marked_colour(x, 1)) << x;
}

struct sh_case {
    const char *name;
    std::uint16_t plane_b;   // name entry under the sprite (0: backdrop)
    std::uint16_t attribute; // 0: no sprite
    std::uint8_t want;       // palette index after the final merge
};

class ShadowHighlight : public SpriteTest, public ::testing::WithParamInterface<sh_case> {};

// Index bits 6-7 after the merge: 0x00 shadow, 0x40 normal, 0x80 highlight.
TEST_P(ShadowHighlight, OperatorsAndPrioritiesGiveTheIntensity)
{
    const sh_case &c = GetParam();
    vdp_registers[12] |= 8;
    render_stage_sprites = render_sprites_mode5_shadow;
    fill_pattern(sprite_pattern + 20, 14);
    fill_pattern(sprite_pattern + 21, 15);
    for (int col = 0; col < 32; ++col)
        write_name(plane_b_base, col, 0, c.plane_b);
    if (c.attribute)
        write_sprite(0, 128, 1, 1, 0, c.attribute, 228);
    draw(0);
    EXPECT_EQ(render_line_buffer[100], c.want);
}

constexpr std::uint16_t sh_high = 0x8000, highlight_op = 0x6000 | (sprite_pattern + 20),
                        shadow_op = 0x6000 | (sprite_pattern + 21), pen14 = sprite_pattern + 20;

const sh_case sh_cases[] = {
    {"LowPlaneIsShadowed", 0x2003, 0, 0x13},
    {"HighPlaneIsNormal", sh_high | 0x2003, 0, 0x53},
    {"BackdropIsShadowed", 0, 0, 0x00},
    {"HighlightOverLowIsNormal", 0x2003, highlight_op, 0x53},
    {"HighlightOverHighIsHighlight", sh_high | 0x2003, sh_high | highlight_op, 0x93},
    {"LowOperatorBehindHighPlaneDoesNothing", sh_high | 0x2003, highlight_op, 0x53},
    {"ShadowOperatorShadowsHigh", sh_high | 0x2003, sh_high | shadow_op, 0x13},
    {"LowSpriteOverLowIsShadowed", 0x2003, 0x2000 | (sprite_pattern + 4), 0x15},
    {"HighSpriteIsNormal", 0x2003, 0xA000 | (sprite_pattern + 4), 0x55},
    {"Pen14IsNeverShadowed", 0x2003, pen14, 0x4E},
    {"LowSpriteBehindHighPlane", sh_high | 0x2003, 0x2000 | (sprite_pattern + 4), 0x53},
};

INSTANTIATE_TEST_SUITE_P(Render, ShadowHighlight, ::testing::ValuesIn(sh_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace render_test

namespace render_test {
namespace {

// A display enabled late in a line leaves a 128-pixel width: the next scan follows 32 links.
TEST_F(SpriteTest, ScanFollowsAQuarterOfTheActiveWidthInLinks)
{
    for (int i = 0; i < 60; ++i)
        write_sprite(i, 128, 1, 1, i + 1, sprite_pattern, 100 + 4 * i);
    for (const auto &[width, listed] : {std::pair{400, 60}, std::pair{256, 60}, std::pair{128, 32}}) {
        vdp_active_width = static_cast<std::uint16_t>(width);
        render_parse_sprites_mode5(-1);
        EXPECT_EQ(render_sprite_count[0], listed) << width;
    }
}

// With the display off the 8-bit consoles still scan sprites; the Mega Drive does not.
TEST_F(SpriteTest, DisplayOffLineScansSpritesOnlyOnTheZ80Consoles)
{
    int scans = 0;
    static int *counter;
    counter = &scans;
    render_stage_parse_sprites = [](int) { ++*counter; };
    vdp_registers[1] = 0x04;
    render_sprite_overflow = 0x40;
    render_line(5);
    EXPECT_EQ(scans, 0);
    EXPECT_EQ(vdp_status & 0x40, 0);
    system_type = 0x20;
    render_line(5);
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(vdp_status & 0x40, 0x40);
    EXPECT_EQ(render_sprite_overflow, 0);
}

} // namespace
} // namespace render_test
