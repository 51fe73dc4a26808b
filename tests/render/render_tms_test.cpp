// TMS9918 lines: the four screen modes with their tables, the invalid mode, and sprites (four
// a line with the fifth sprite's number, 16 x 16, magnified, early clock, collision).
#include "render8_fixture.h"

#include <vector>

namespace render_test {
namespace {

class Tms : public Render8Test {
public:
    void SetUp() override
    {
        Render8Test::SetUp();
        console(0x10);
        reg(1, 0xC0);
        reg(2, 0x0E); // names at 0x3800
        reg(3, 0x80); // Graphics I colours at 0x2000
        reg(4, 0x00); // patterns at 0
        reg(5, 0x7E); // sprites at 0x3F00
        reg(6, 0x03); // sprite patterns at 0x1800
        // The high digit, 15, is the text colour and the low digit, 4, the backdrop. The text and
        // invalid-mode tests rely on both.
        reg(7, 0xF4);
        // A sprite Y of 0xD0 ends the sprite table, so background tests draw no sprites. Sprite
        // tests overwrite this entry and must put their own marker after their last sprite.
        poke(0x3F00, {0xD0});
    }
};

// A background pixel carries 0x10 in the line buffer even for colour 0, so a blank cell is 0x10
// and can be told from the 0x40 of the border. Sprite pixels here are 0x90 plus the colour.
std::uint8_t pen(unsigned c) { return static_cast<std::uint8_t>(c | 0x10); }

// Eight pixels of a pattern byte: set bits fg, clear bits bg.
void put_byte(std::vector<std::uint8_t> &line, int x, unsigned bits, unsigned fg, unsigned bg, int count = 8)
{
    // Bit 7 is the leftmost pixel. A count of 6 leaves out bits 1-0, as text mode needs.
    for (int i = 0; i < count; ++i)
        line[x + i] = pen((bits << i) & 0x80 ? fg : bg);
}

TEST_F(Tms, GraphicsOneTakesColoursFromTheNamesGroupOfEight)
{
    poke(0x3800 + 2 * 32 + 5, {9});
    poke(9 * 8 + 1, {0xA5});
    poke(0x2000 + 9 / 8, {0x6B});
    draw8(17);
    std::vector<std::uint8_t> want(256, pen(0));
    put_byte(want, 40, 0xA5, 6, 11);
    EXPECT_EQ(line256(), want);
}

TEST_F(Tms, GraphicsTwoUsesTheTablesOfEachScreenThird)
{
    struct {
        const char *name;
        std::uint8_t type, reg4;
        unsigned pattern_third[3];
    } const cases[] = {
        {"ThirdsSelectTheirTables", 0x10, 0x03, {0, 1, 2}},
        {"MaskedToTheFirstThird", 0x10, 0x00, {0, 0, 0}},
        {"LaterConsolesIgnoreTheMask", 0x21, 0x00, {0, 1, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Switching the console is followed by the registers and the end marker again; the cases
        // of type 0x10 keep what SetUp wrote.
        if (c.type != system_type) {
            console(c.type);
            reg(0, 0x02); // M3, M4 clear: Graphics II
            reg(1, 0xC0);
            reg(2, 0x0E);
            reg(5, 0x7E);
            poke(0x3F00, {0xD0});
        } else {
            reg(0, 0x02);
        }
        reg(3, 0xFF);
        reg(4, c.reg4);
        for (unsigned t = 0; t < 3; ++t) {
            poke(static_cast<std::uint16_t>(0x3800 + (8 * t + 2) * 32 + 5), {9});
            poke(static_cast<std::uint16_t>(t * 0x800 + 9 * 8 + 1), {static_cast<std::uint8_t>(0x80 >> t)});
            poke(static_cast<std::uint16_t>(0x2000 + t * 0x800 + 9 * 8 + 1),
                 {static_cast<std::uint8_t>((6 + t) << 4 | (1 + t))});
        }
        for (unsigned t = 0; t < 3; ++t) {
            draw8(static_cast<int>(64 * t + 17));
            std::vector<std::uint8_t> want(256, pen(0));
            put_byte(want, 40, 0x80u >> c.pattern_third[t], 6 + t, 1 + t);
            EXPECT_EQ(line256(), want) << "third " << t;
        }
    }
}

TEST_F(Tms, TextModeDrawsFortySixPixelColumnsInRegisterSevensColours)
{
    reg(1, 0xD0);
    poke(0x3800 + 40 + 3, {9});
    poke(9 * 8 + 1, {0xAB}); // bits 1-0 are not shown
    draw8(9);
    std::vector<std::uint8_t> want(256, pen(4));
    // Forty columns of six pixels fill 240, which leaves eight border pixels on each side.
    std::fill(want.begin(), want.begin() + 8, 0x40);
    std::fill(want.end() - 8, want.end(), 0x40);
    put_byte(want, 8 + 3 * 6, 0xAB, 15, 4, 6);
    EXPECT_EQ(line256(), want);
}

TEST_F(Tms, MulticolourDrawsTwoColourBlocksFourLinesTall)
{
    reg(1, 0xC8);
    poke(0x3800 + 32 + 4, {9});
    // Each name row uses its own pair of the pattern's eight bytes: row 1 takes bytes 2 and 3,
    // four lines each. The high digit colours the left four pixels, the low digit the right four.
    poke(9 * 8 + 2, {0x5A}); // lines 8-11 of name row 1
    poke(9 * 8 + 3, {0x3C}); // lines 12-15
    for (const auto &[line, colours] : {std::pair{9, 0x5A}, std::pair{14, 0x3C}}) {
        draw8(line);
        std::vector<std::uint8_t> want(256, pen(0));
        std::fill(want.begin() + 32, want.begin() + 36, pen(colours >> 4));
        std::fill(want.begin() + 36, want.begin() + 40, pen(colours & 15));
        EXPECT_EQ(line256(), want) << line;
    }
}

TEST_F(Tms, InvalidModeDrawsStripesOfRegisterSevensColours)
{
    // Sets the text and multicolour mode bits together.
    reg(1, 0xD8);
    draw8(30);
    std::vector<std::uint8_t> want(256, 0x40);
    for (int i = 0; i < 40; ++i) {
        std::fill(want.begin() + 8 + 6 * i, want.begin() + 12 + 6 * i, pen(15));
        std::fill(want.begin() + 12 + 6 * i, want.begin() + 14 + 6 * i, pen(4));
    }
    EXPECT_EQ(line256(), want);
}

TEST_F(Tms, FourSpritesALineAndTheFifthSpritesNumber)
{
    poke(0x1800 + 8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    for (std::uint8_t no_limit : {0, 1}) {
        SCOPED_TRACE(no_limit ? "no limit" : "limit");
        core_settings.no_sprite_limit = no_limit;
        // Both are cleared so that the overflow of the first pass cannot show up in the second.
        vdp_status = 0;
        render_sprite_overflow = 0;
        for (unsigned k = 0; k < 5; ++k)
            poke(static_cast<std::uint16_t>(0x3F00 + 4 * k), {49, static_cast<std::uint8_t>(40 * k), 1, 0x0F});
        poke(0x3F00 + 20, {0xD0});
        draw8(50);
        for (unsigned k = 0; k < 5; ++k)
            EXPECT_EQ(render_line_buffer[40 * k + 2], (k < 4 || no_limit) ? 0x9F : pen(0)) << k;
        // The mask leaves out the frame and collision flags. With the limit the scan stops at
        // sprite 4, the fifth, giving 0x40 | 4; without it the scan reaches the end marker in
        // entry 5.
        EXPECT_EQ(vdp_status & 0x5F, no_limit ? 5 : 0x44) << "overflow and the sprite the scan stopped at";
    }
}

TEST_F(Tms, LargeMagnifiedSpritesEarlyClockAndCollision)
{
    reg(1, 0xC3); // 16 x 16, magnified
    poke(0x1800 + 4 * 8, {0x80});       // top-left quarter, row 0
    poke(0x1800 + 4 * 8 + 16, {0x01});  // top-right quarter, row 0
    poke(0x1800 + 4 * 8 + 15, {0xFF});  // bottom-left quarter, row 7 (sprite row 15)
    poke(0x3F00, {49, 40, 6, 0x85});    // pattern 6 -> 4, early clock: x 8
    poke(0x3F04, {49, 40, 4, 0x03});
    poke(0x3F08, {0xD0});
    draw8(51); // magnified: line 51 still shows row 0
    std::vector<std::uint8_t> want(256, pen(0));
    // Row 0 has only its first and last pixels set, each drawn two wide: 8-9 and 38-39 for the
    // sprite at 8, 40-41 and 70-71 for the one at 40. The sprites touch at 39 and 40 without
    // sharing a pixel.
    want[8] = want[9] = 0x95;
    want[38] = want[39] = 0x95;
    want[40] = want[41] = want[70] = want[71] = 0x93;
    EXPECT_EQ(line256(), want);
    EXPECT_EQ(vdp_status & 0x20, 0) << "no two sprite pixels met";

    poke(0x3F04, {49, 8, 4, 0x03}); // its first pixels on the first sprite's
    draw8(50);
    EXPECT_EQ(vdp_status & 0x20, 0x20);
    EXPECT_EQ(render_line_buffer[8], 0x95) << "the earlier sprite stays in front";

    // (81 - 50) / 2 = 15, the row filled by the bottom-left quarter's 0xFF; doubled, it covers
    // pixels 8-23.
    draw8(81);
    EXPECT_EQ(render_line_buffer[8 + 15], 0x95) << "row 15 on the sprite's 32nd line";
    draw8(82);
    EXPECT_EQ(render_line_buffer[8], pen(0));
}

} // namespace
} // namespace render_test
