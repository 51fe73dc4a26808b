// The byte-mask merges against the merge tables they stand for, over every pair of pixels, and
// the line merge's reach at widths that are not a multiple of 16.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/video/render.h"
#include "core/video/render_local.h"

namespace {

using merge16 = render_px16 (*)(render_px16, render_px16);
using merge8 = render_px8 (*)(render_px8, render_px8);

struct merge_case {
    const char *name;
    const std::uint8_t *table;
    merge16 wide;
    merge8 narrow;
};

class MergeMatchesTable : public ::testing::TestWithParam<merge_case> {
public:
    static void SetUpTestSuite() { render_init(); }
};

// Sixteen (and eight) second pixels per step, against one first pixel; every pair is covered.
TEST_P(MergeMatchesTable, ForEveryPairOfPixels)
{
    const merge_case &c = GetParam();
    int wrong = 0;
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; second += 16) {
            std::uint8_t a[16], b[16], out16[16], out8[16];
            for (unsigned k = 0; k < 16; ++k) {
                a[k] = static_cast<std::uint8_t>(first);
                b[k] = static_cast<std::uint8_t>(second + k);
            }
            render_store_px(out16, c.wide(render_load_px<render_px16>(a), render_load_px<render_px16>(b)));
            render_store_px(out8, c.narrow(render_load_px<render_px8>(a), render_load_px<render_px8>(b)));
            render_store_px(out8 + 8, c.narrow(render_load_px<render_px8>(a + 8), render_load_px<render_px8>(b + 8)));
            for (unsigned k = 0; k < 16; ++k) {
                const std::uint8_t want = c.table[first << 8 | (second + k)];
                if ((out16[k] != want || out8[k] != want) && ++wrong <= 5)
                    ADD_FAILURE() << std::hex << "first " << first << " second " << second + k << ": table "
                                  << +want << ", 16-wide " << +out16[k] << ", 8-wide " << +out8[k];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

const merge_case merge_cases[] = {
    {"Planes", render_merge_planes, render_px_merge_planes<render_px16>, render_px_merge_planes<render_px8>},
    {"PlanesShadow", render_merge_planes_sh, render_px_merge_planes_sh<render_px16>,
     render_px_merge_planes_sh<render_px8>},
    {"Sprite", render_merge_sprite, render_px_merge_sprite<render_px16>, render_px_merge_sprite<render_px8>},
    {"SpriteShadow", render_merge_sprite_sh, render_px_merge_sprite_sh<render_px16>,
     render_px_merge_sprite_sh<render_px8>},
    {"FinalShadow", render_merge_final_sh, render_px_merge_final_sh<render_px16>,
     render_px_merge_final_sh<render_px8>},
};

INSTANTIATE_TEST_SUITE_P(Render, MergeMatchesTable, ::testing::ValuesIn(merge_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The line merge works in whole groups of 16: it must cover every pixel of an odd width and stop
// at the group boundary after it.
TEST(RenderMergeLine, CoversTheWidthRoundedUpToSixteenAndNoMore)
{
    render_init();
    for (int width : {1, 15, 16, 17, 250, 399, 400}) {
        std::uint8_t line[448], layer[448];
        std::memset(line, 0x01, sizeof line);  // plane B pen 1, low
        std::memset(layer, 0x42, sizeof layer); // plane A pen 2, high
        render_merge_line_px<render_px_merge_planes<render_px16>>(line, layer, width);
        const int reach = (width + 15) / 16 * 16;
        for (int x = 0; x < 448; ++x)
            ASSERT_EQ(line[x], x < reach ? 0x42 : 0x01) << "width " << width << " pixel " << x;
    }
}

} // namespace
