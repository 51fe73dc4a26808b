// The sprite scan between lines: a table rewritten between two scans, or read with other limits,
// is scanned afresh, and a long chain is tested in full.
#include "render_fixture.h"

namespace render_test {
namespace {

std::uint16_t listed_x(int n) { return render_sprite_list[0][n].x; }

TEST_F(RenderTest, SpriteTableRewrittenBetweenScansIsScannedAfresh)
{
    write_sprite(0, 128, 1, 1, 1, 0, 200);
    write_sprite(1, 128, 1, 1, 0, 0, 201);
    render_parse_sprites_mode5(-1);
    ASSERT_EQ(render_sprite_count[0], 2);

    write_sprite(1, 300, 1, 1, 2, 0, 201); // moved off the line, now links on to entry 2
    write_sprite(2, 115, 1, 1, 0, 0, 202); // one cell high: ends above line 0
    vdp_sprite_cache[2 * 8 + 3] = 1;       // the cache's size byte: two cells, line 0 at row 13
    render_parse_sprites_mode5(-1);
    ASSERT_EQ(render_sprite_count[0], 2);
    EXPECT_EQ(listed_x(0), 200);
    EXPECT_EQ(listed_x(1), 202);
    EXPECT_EQ(render_sprite_list[0][1].row, 13);

    vdp_interlace_double = 1; // Y is read with its tenth bit: 128 >> 1 is far above line 0
    render_parse_sprites_mode5(-1);
    EXPECT_EQ(render_sprite_count[0], 0);
}

// Entries past the end of a chain whose length is not a multiple of eight are never listed, and
// every entry of a 100-link chain is tested, the overflow stopping at the count limit.
TEST_F(RenderTest, EveryEntryOfTheChainIsTestedAndNothingPastItsEnd)
{
    for (int i = 0; i < 100; ++i)
        write_sprite(i, i % 7 == 0 ? 128 : 200, 1, 1, i == 58 ? 0 : i + 1, 0, 100 + i);
    write_sprite(59, 128, 1, 1, 60, 0, 999); // past the chain's end (entry 58 ends it)
    render_parse_sprites_mode5(-1);
    ASSERT_EQ(render_sprite_count[0], 9); // entries 0, 7, ..., 56
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ(listed_x(n), 100 + 7 * n);

    write_sprite(58, 200, 1, 1, 59, 0, 158);
    for (int i = 0; i < 100; ++i)
        vdp_sprite_cache[i * 8] = 128; // every entry on line 0, links through 99
    vdp_sprite_cache[99 * 8 + 2] = 0;
    core_settings.no_sprite_limit = 0;
    vdp_status = 0;
    render_parse_sprites_mode5(-1);
    EXPECT_EQ(render_sprite_count[0], 400 / 16);
    EXPECT_EQ(vdp_status & 0x40, 0x40);
    core_settings.no_sprite_limit = 1;
    render_parse_sprites_mode5(-1);
    EXPECT_EQ(render_sprite_count[0], render_sprite_list_length);
}

} // namespace
} // namespace render_test
