// Line output: palette cache, rows and borders clipped to the store, interlace rows, blank
// lines, the display-off line and the blend with the previous frame.
#include "render_fixture.h"

#include <initializer_list>

namespace render_test {
namespace {

TEST_F(RenderTest, NormalShadowAndHighlightColoursAndTheLowBitOnlyMode)
{
    render_update_palette_mode5(5, 0x1C7); // B 7, G 0, R 7
    EXPECT_EQ(render_palette[5], 0xFFEE00EEu);
    EXPECT_EQ(render_palette[0x45], 0xFFEE00EEu);
    vdp_registers[12] |= 8;
    render_update_palette_mode5(5, 0x1C7);
    EXPECT_EQ(render_palette[5], 0xFF770077u);
    EXPECT_EQ(render_palette[0x45], 0xFFEE00EEu);
    EXPECT_EQ(render_palette[0x85], 0xFFEE77EEu);
    vdp_registers[12] &= ~8;
    vdp_registers[0] = 0; // only the lowest bit of each component
    render_update_palette_mode5(6, 0x1FE);
    EXPECT_EQ(render_palette[6], 0xFF002222u); // R 6 -> 0, G 7 -> 1, B 7 -> 1
}

// A 14-pixel border on both sides and interlaced rows up to 479 fit the store exactly; a smaller
// store is never written past (the guards around it stay intact in TearDown).
TEST_F(RenderTest, BordersAndInterlacedRowsStayInsideTheStore)
{
    render_update_palette_mode5(0, 0x00E); // backdrop red
    render_palette[0x40] = 0xFF0000FFu;    // border blue
    frame_bitmap.view_x = 14;
    frame_bitmap.view_y = 0;
    frame_bitmap.view_h = 240;
    vdp_interlace = 1;
    vdp_lines_per_frame = 313;
    for (int field = 0; field < 2; ++field) {
        vdp_odd_frame = static_cast<std::uint8_t>(field);
        for (int line = 0; line < 240; ++line) {
            draw(line);
            render_blank_line(line, -14, 14); // the left border
            render_blank_line(line, 400, 14); // the right border
        }
    }
    EXPECT_EQ(pixel(0, 479), 0xFF0000FFu);
    EXPECT_EQ(pixel(13, 479), 0xFF0000FFu);
    EXPECT_EQ(pixel(14, 479), render_palette[0]);
    EXPECT_EQ(pixel(413, 0), render_palette[0]);
    EXPECT_EQ(pixel(427, 0), 0xFF0000FFu);

    set_store(300, 100);
    for (int line = 0; line < 240; ++line)
        draw(line);
    EXPECT_EQ(pixel(299, 99), render_palette[0]);
}

TEST_F(RenderTest, InterlaceRowsInterleaveByFieldOnlyWhenAsked)
{
    render_update_palette_mode5(0, 0x038);
    vdp_interlace = 1;
    vdp_odd_frame = 1;
    render_line(3);
    EXPECT_EQ(pixel(0, 7), render_palette[0]);
    EXPECT_EQ(pixel(0, 6), 0u);
    core_settings.interlace_render = 0;
    render_line(5);
    EXPECT_EQ(pixel(0, 5), render_palette[0]);
}

TEST_F(RenderTest, RowsWrapByTheFrameAndNegativeRowsDrawNothing)
{
    render_update_palette_mode5(0, 0x038);
    frame_bitmap.view_y = 24;
    render_line(250); // 274 mod 262
    EXPECT_EQ(pixel(0, 12), render_palette[0]);
    frame_bitmap.view_y = -24;
    render_line(10);
    for (int y = 0; y < 30; ++y)
        ASSERT_EQ(pixel(0, y), y == 12 ? render_palette[0] : 0u) << y;
}

TEST_F(RenderTest, GameGearCropOutputsTheCentreOfTheLine)
{
    frame_bitmap.view_w = 256;
    frame_bitmap.view_x = -48;
    for (int x = 0; x < 256; ++x)
        render_line_buffer[x] = static_cast<std::uint8_t>(x);
    for (int i = 0; i < 256; ++i)
        render_palette[i] = 0xFF000000u | static_cast<std::uint32_t>(i);
    render_remap_line(0);
    EXPECT_EQ(pixel(0, 0), 0xFF000030u);
    EXPECT_EQ(pixel(159, 0), 0xFF0000CFu);
    EXPECT_EQ(pixel(160, 0), 0u);
}

TEST_F(RenderTest, DisplayOffLineIsBorderAcrossTheBorders)
{
    render_palette[0x40] = 0xFF123456u;
    frame_bitmap.view_x = 14;
    vdp_registers[1] = 0x04;
    render_line(0);
    EXPECT_EQ(pixel(0, 0), 0xFF123456u);
    EXPECT_EQ(pixel(427, 0), 0xFF123456u);
}

TEST_F(RenderTest, BlankLineFillsOnlyItsSpan)
{
    for (int col = 0; col < 32; ++col)
        write_name(plane_b_base, col, 0, 3);
    render_update_palette_mode5(0, 0x007); // backdrop and border
    render_update_palette_mode5(3, 0x038);
    draw(0);
    render_blank_line(0, 0, 66);
    EXPECT_EQ(pixel(65, 0), render_palette[0x40]);
    EXPECT_EQ(pixel(66, 0), render_palette[3]);
    EXPECT_NE(render_palette[3], render_palette[0x40]);
}

// Darker new pixels move toward the previous frame's by strength / 256; brighter ones replace.
TEST_F(RenderTest, BlendFadesDarkerPixelsTowardThePreviousFrame)
{
    for (int i = 0; i < 4; ++i)
        render_line_buffer[i] = static_cast<std::uint8_t>(i + 1);
    render_palette[1] = 0xFF000000u;
    render_palette[2] = 0xFFFFFFFFu;
    render_palette[3] = 0xFF204060u;
    render_palette[4] = 0xFF808080u;
    const std::uint32_t previous[4] = {0xFFC8C8C8u, 0xFF000000u, 0xFF6040A0u, 0xFF808080u};
    const struct {
        int strength;
        std::uint32_t want[4];
    } cases[] = {
        {0, {0xFF000000u, 0xFFFFFFFFu, 0xFF204060u, 0xFF808080u}},
        {1, {0xFF000000u, 0xFFFFFFFFu, 0xFF204060u, 0xFF808080u}},
        {128, {0xFF646464u, 0xFFFFFFFFu, 0xFF404080u, 0xFF808080u}},
    };
    for (const auto &c : cases) {
        core_settings.lcd = static_cast<std::uint8_t>(c.strength);
        for (int x = 0; x < 4; ++x)
            frame_bitmap.pixels[x] = previous[x];
        render_remap_line(0);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(x, 0), c.want[x]) << c.strength << " " << x;
    }
}

// A VRAM row written after its decode shows on the next rendered line: only its row changes.
TEST_F(RenderTest, RewrittenPatternRowIsDecodedBeforeTheNextLine)
{
    for (int col = 0; col < 32; ++col)
        write_name(plane_b_base, col, 0, 3);
    draw(2);
    EXPECT_EQ(render_line_buffer[100], 3);
    const std::uint8_t px[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    write_pattern_row(3, 2, px);
    draw(1);
    EXPECT_EQ(render_line_buffer[100], 3);
    draw(2);
    EXPECT_EQ(render_line_buffer[100], 9);
    EXPECT_EQ(vdp_dirty_count, 0);
}

} // namespace
} // namespace render_test

namespace render_test {
namespace {

struct palette4_case {
    const char *name;
    std::uint8_t type, reg0, reg7;
    int index, colour;
    std::uint32_t want;
    std::initializer_list<int> entries; // palette entries that take the colour
};

// The 8-bit palettes: Master System and Mega Drive mode 4 from 00BBGGRR, Game Gear 12-bit, TMS
// fixed colours with pen 0 showing register 7's backdrop.
TEST_F(RenderTest, EightBitPaletteEntriesByConsoleAndMode)
{
    const palette4_case cases[] = {
        {"Mode4", 0x20, 0x04, 0x00, 5, 0x39, 0xFF55AAFFu, {5, 0x25, 0x85, 0xA5}},
        {"GameGear", 0x40, 0x04, 0x00, 17, 0x0F3, 0xFF33FF00u, {17, 0x31, 0x91, 0xB1}},
        {"Tms", 0x10, 0x00, 0x07, 3, 0, 0xFF5EDC78u, {3, 0x23, 0x83, 0xA3}},
        {"TmsPenZeroIsTheBackdrop", 0x10, 0x00, 0x07, 0x40, 0, 0xFF42EBF5u, {0x10, 0x30, 0x40, 0x90, 0xB0}},
        {"MegaDriveTmsModeIsBlack", 0x80, 0x00, 0x07, 3, 0x3F, 0xFF000000u, {3, 0x23}},
    };
    for (const auto &c : cases) {
        std::memset(render_palette, 0, sizeof render_palette);
        system_type = c.type;
        vdp_registers[0] = c.reg0;
        vdp_registers[7] = c.reg7;
        render_update_palette_mode4(c.index, c.colour);
        int set = 0;
        for (std::uint32_t p : render_palette)
            set += p != 0;
        for (int e : c.entries)
            EXPECT_EQ(render_palette[e], c.want) << c.name << " entry " << e;
        if (c.want != 0xFF000000u) {
            EXPECT_EQ(set, static_cast<int>(c.entries.size())) << c.name;
        }
    }
}

} // namespace
} // namespace render_test
