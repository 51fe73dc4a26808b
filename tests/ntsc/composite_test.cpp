// Both composite kits: exact properties of the set-up and the blitters' layout of chunks,
// checked against a hand-built kernel table and a plain scatter of the contribution rule.
#include "core/frame_bitmap.h"
#include "core/ntsc/composite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// 512 in each of three ten-bit fields that start at bits 21, 11 and 1 (512 << 21 \| 512 << 11 \|
// 512 << 1). A packed sum therefore holds level + 512 per channel, so a negative level stays
// inside its own field and does not borrow from the next.
constexpr std::uint32_t bias = 0x40100400;
// Both halves of the 0xA5A5A5A5 store fill read as this value. An output pixel that happened to
// equal it would look unwritten, so the helpers below depend on the tests' colours not producing
// it.
constexpr std::uint16_t sentinel = 0xA5A5;

// A frame store of 16-bit rows for the blitters, with a sentinel everywhere.
class Composite : public ::testing::Test {
protected:
    void SetUp() override { make_store(frame_store_width, 4); }
    // frame_bitmap is shared between tests and points into this fixture's store, so it is cleared
    // before the store is destroyed.
    void TearDown() override { frame_bitmap = {}; }
    // Also called in the middle of a test to bring the sentinels back before another filter call.
    // The pitch is in bytes, so a row holds 2 * width 16-bit values: width 60 gives pitch 240 and
    // 120 values.
    void make_store(int width, int height)
    {
        store.assign(static_cast<std::size_t>(width) * height, 0xA5A5A5A5u);
        frame_bitmap = {};
        frame_bitmap.pixels = store.data();
        frame_bitmap.width = width;
        frame_bitmap.height = height;
        frame_bitmap.pitch = width * 4;
    }
    // Copies the whole pitch with memcpy because the store's elements are 32-bit; the copy stays
    // valid after a later make_store.
    std::vector<std::uint16_t> row(int r) const
    {
        std::vector<std::uint16_t> out(static_cast<std::size_t>(frame_bitmap.pitch / 2));
        std::memcpy(out.data(), reinterpret_cast<const std::uint8_t *>(store.data()) + r * frame_bitmap.pitch,
                    static_cast<std::size_t>(frame_bitmap.pitch));
        return out;
    }
    // Values written at the start of row r (up to the first sentinel left).
    std::size_t written(int r) const
    {
        const std::vector<std::uint16_t> v = row(r);
        std::size_t n = 0;
        while (n < v.size() && v[n] != sentinel)
            ++n;
        return n;
    }
    bool untouched(int r) const
    {
        for (std::uint16_t v : row(r))
            if (v != sentinel)
                return false;
        return true;
    }
    std::vector<std::uint32_t> store;
};

// Truncates rather than rounds, so levels that differ only in the dropped low bits compare equal:
// 254 and 255 both give 31 in red and blue and 63 in green.
std::uint16_t rgb565(const std::uint8_t *rgb)
{
    return static_cast<std::uint16_t>((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3);
}

// The kits through one interface, so each property is written once for both.
struct kit {
    const char *name;
    int colours;
    int entries;
    int chunk_in, chunk_out;
    // presets[2] must stay a preset whose table differs from the default's, since the first test
    // below relies on it.
    const ntsc_setup *preset_default, *preset_monochrome, *presets[4];
    void (*setup)(std::uint32_t *table, const ntsc_setup *setup);
    void (*filter)(const std::uint32_t *table, const std::uint16_t *palette, const std::uint8_t *pixels,
                   int count, int row);
    // Places each colour component in the top bits of its RGB565 field. With three bits per
    // component colour 511 becomes 0xE71C; with four bits colour 4095 becomes 0xF79E. The
    // colour_of lambda in the blitter test is the inverse.
    std::uint16_t (*palette_of_colour)(int colour); // an RGB565 value that selects the colour
    // Expected number of 16-bit values per row. Md drops an incomplete chunk, so 98 pixels give 8
    // * 24 = 192; Sms adds one leading chunk, so 98 give 7 * 33 = 231 and even 0 gives 7.
    int (*output_width)(int count);
};

// The lambdas capture nothing, so they convert to the plain function pointers of kit. They view
// the flat word array as the kit's table type, which needs the table to be laid out as colours *
// entries consecutive words; a null table stays null through the cast.
const kit kits[] = {
    {"Md", md_composite::colours, md_composite::entries_per_colour, 4, 8,
     &md_composite::ntsc_preset_default, &md_composite::ntsc_preset_monochrome,
     {&md_composite::ntsc_preset_default, &md_composite::ntsc_preset_no_artifacts,
      &md_composite::ntsc_preset_sharp, &md_composite::ntsc_preset_monochrome},
     [](std::uint32_t *t, const ntsc_setup *s) { ntsc_setup_md(reinterpret_cast<md_composite_table *>(t), s); },
     [](const std::uint32_t *t, const std::uint16_t *pal, const std::uint8_t *px, int n, int r) {
         ntsc_filter_md(reinterpret_cast<const md_composite_table *>(t), pal, px, n, r);
     },
     [](int c) { return static_cast<std::uint16_t>((c & 7) << 13 | (c >> 3 & 7) << 8 | (c >> 6 & 7) << 2); },
     [](int count) { return count < 4 ? 0 : 8 * (count / 4); }},
    {"Sms", sms_composite::colours, sms_composite::entries_per_colour, 3, 7,
     &sms_composite::ntsc_preset_default, &sms_composite::ntsc_preset_monochrome,
     {&sms_composite::ntsc_preset_default, &sms_composite::ntsc_preset_no_artifacts,
      &sms_composite::ntsc_preset_sharp, &sms_composite::ntsc_preset_monochrome},
     [](std::uint32_t *t, const ntsc_setup *s) { ntsc_setup_sms(reinterpret_cast<sms_composite_table *>(t), s); },
     [](const std::uint32_t *t, const std::uint16_t *pal, const std::uint8_t *px, int n, int r) {
         ntsc_filter_sms(reinterpret_cast<const sms_composite_table *>(t), pal, px, n, r);
     },
     [](int c) { return static_cast<std::uint16_t>((c & 15) << 12 | (c >> 4 & 15) << 7 | (c >> 8 & 15) << 1); },
     [](int count) { return 7 * (count / 3 + 1); }},
};

class CompositeKit : public Composite, public ::testing::WithParamInterface<kit> {
protected:
    std::vector<std::uint32_t> table() const
    {
        return std::vector<std::uint32_t>(static_cast<std::size_t>(GetParam().colours * GetParam().entries));
    }
    std::vector<std::uint32_t> built(const ntsc_setup *s) const
    {
        std::vector<std::uint32_t> t = table();
        GetParam().setup(t.data(), s);
        return t;
    }
    // Takes the setup by value so that the pointer to the local buffer never ends up in a shared
    // preset. The null table asks for the palette alone.
    std::vector<std::uint8_t> palette_out(ntsc_setup s) const
    {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(3 * GetParam().colours));
        s.palette_out = out.data();
        GetParam().setup(nullptr, &s);
        return out;
    }
};

TEST_P(CompositeKit, NullSetupEqualsTheDefaultPresetAndItsExplicitValues)
{
    const kit &k = GetParam();
    // Only hue and resolution are taken from the preset; the zeros and null pointers spell out the
    // rest, so changing another field of the default preset makes this test fail.
    const ntsc_setup explicit_default{k.preset_default->hue, 0, 0, 0, 0, 0, k.preset_default->resolution,
                                      0, 0, 0, nullptr, nullptr};
    const std::vector<std::uint32_t> from_null = built(nullptr);
    EXPECT_EQ(from_null, built(k.preset_default));
    EXPECT_EQ(from_null, built(&explicit_default));
    EXPECT_NE(from_null, built(k.presets[2])) << "a different preset gives a different table";
}

TEST_P(CompositeKit, SetupsThatAreNotFiniteNumbersFallBackToTheDefault)
{
    const kit &k = GetParam();
    const std::vector<std::uint32_t> standard = built(nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One NaN among otherwise usable coefficients is enough to reject the setup.
    const float bad_matrix[6] = {0.956f, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0};
    ntsc_setup cases[4] = {*k.preset_default, *k.preset_default, *k.preset_default, *k.preset_default};
    cases[0].hue = nan;
    cases[1].contrast = inf;
    cases[2].bleed = 1e300; // finite as a double, not as a float
    cases[3].decoder_matrix = bad_matrix;
    // Compares whole tables, so one bad field must discard the complete setup and not merely be
    // replaced by zero.
    for (const ntsc_setup &s : cases)
        EXPECT_EQ(built(&s), standard);
}

TEST_P(CompositeKit, MonochromeGivesGreyForEveryColour)
{
    const std::vector<std::uint8_t> rgb = palette_out(*GetParam().preset_monochrome);
    for (int c = 0; c < GetParam().colours; ++c) {
        ASSERT_EQ(rgb[3 * c], rgb[3 * c + 1]) << c;
        ASSERT_EQ(rgb[3 * c], rgb[3 * c + 2]) << c;
    }
    EXPECT_EQ(rgb[0], 0) << "black";
    // The last colour has all component bits set. The bound leaves a few levels of slack for
    // rounding in the set-up.
    EXPECT_GT(rgb[3 * (GetParam().colours - 1)], 250) << "white";
}

TEST_P(CompositeKit, NullTableWritesOnlyThePalette)
{
    const kit &k = GetParam();
    // Sixteen guard bytes past the three per colour reveal a write beyond the palette's end.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(3 * k.colours + 16), 0xEE);
    ntsc_setup s = *k.preset_default;
    s.palette_out = out.data();
    k.setup(nullptr, &s);
    for (std::size_t i = 3 * static_cast<std::size_t>(k.colours); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xEE) << i;
    // The last colour's red byte must have changed, which shows that the palette was filled to its
    // end and the guard check did not pass on an idle call.
    EXPECT_NE(out[3 * (k.colours - 1)], 0xEE);
}

// A row of one colour, borders included, filters to that colour's flat value everywhere.
TEST_P(CompositeKit, UniformFieldGivesItsFlatColour)
{
    const kit &k = GetParam();
    for (const ntsc_setup *preset : k.presets) {
        ntsc_setup s = *preset;
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(3 * k.colours));
        // Table and palette come from the same call, so the flat value compared below belongs to
        // exactly the table being filtered with.
        s.palette_out = rgb.data();
        std::vector<std::uint32_t> t = table();
        k.setup(t.data(), &s);
        for (int colour : {0, 1, k.colours / 3, k.colours / 2 + 5, k.colours - 1}) {
            std::uint16_t palette[256];
            // All 256 entries get the same colour, so the borders, which use palette[0], cannot
            // bleed a different colour into the row's ends.
            std::fill(std::begin(palette), std::end(palette), k.palette_of_colour(colour));
            // 98 = 2 mod 3: the short chunk that leads an 8-bit row is made of row pixels.
            const std::uint8_t pixels[98] = {};
            k.filter(t.data(), palette, pixels, 98, 1);
            const std::uint16_t flat = rgb565(&rgb[3 * static_cast<std::size_t>(colour)]);
            const std::vector<std::uint16_t> out = row(1);
            for (int i = 0; i < k.output_width(98); ++i)
                ASSERT_EQ(out[static_cast<std::size_t>(i)], flat) << "colour " << colour << " pixel " << i;
        }
    }
}

TEST_P(CompositeKit, OutputWidthFollowsTheInputCount)
{
    const kit &k = GetParam();
    const std::vector<std::uint32_t> t = built(nullptr);
    std::uint16_t palette[256] = {};
    const std::uint8_t pixels[512] = {};
    for (int count : {0, 1, 2, 3, 4, 5, 6, 7, 8, 255, 256, 320}) {
        // written() counts up to the first sentinel, so values left by a longer earlier row would
        // be counted again without a fresh store.
        make_store(frame_store_width, 4);
        k.filter(t.data(), palette, pixels, count, 2);
        EXPECT_EQ(written(2), static_cast<std::size_t>(k.output_width(count))) << count;
        EXPECT_TRUE(untouched(1) && untouched(3)) << count;
    }
}

TEST_P(CompositeKit, WritesStayInsideTheStoreRows)
{
    const kit &k = GetParam();
    const std::vector<std::uint32_t> t = built(nullptr);
    std::uint16_t palette[256] = {};
    const std::uint8_t pixels[512] = {};
    // The 400 pixels used below would need 800 values in Md and 938 in Sms. The 120 available are
    // 15 whole Md chunks but 17 Sms chunks and one value, so the Sms row must be cut inside a
    // chunk.
    make_store(60, 3); // 120 16-bit values per row
    k.filter(t.data(), palette, pixels, 400, 1);
    EXPECT_EQ(written(1), 120u);
    EXPECT_TRUE(untouched(0) && untouched(2));
    // Rows 3 and -1 lie just outside the three-row store; the call must write nothing, which the
    // neighbouring rows 2 and 0 confirm.
    k.filter(t.data(), palette, pixels, 400, 3);
    k.filter(t.data(), palette, pixels, 400, -1);
    EXPECT_TRUE(untouched(0) && untouched(2));
}

INSTANTIATE_TEST_SUITE_P(Kits, CompositeKit, ::testing::ValuesIn(kits),
                         [](const ::testing::TestParamInfo<kit> &info) { return info.param.name; });

TEST_F(Composite, MdRowShorterThanOneChunkWritesNothing)
{
    auto t = std::make_unique<md_composite_table>();
    ntsc_setup_md(t.get(), nullptr);
    std::uint16_t palette[256] = {};
    const std::uint8_t pixels[4] = {};
    // -5 checks that a negative count is treated like a short row and not turned into a huge chunk
    // count.
    for (int count : {-5, 0, 3}) {
        ntsc_filter_md(t.get(), palette, pixels, count, 0);
        EXPECT_TRUE(untouched(0)) << count;
    }
}

// The clamp of a packed sum: levels 0-255 pass, below 0 give 0, from 256 up give 254.
TEST_F(Composite, BlitterClampsEachLevelOnItsOwn)
{
    auto t = std::make_unique<md_composite_table>();
    struct level_case {
        int level;
        int out;
    };
    // Pairs on both sides of each limit. Offset by 512 these levels span 256 to 1023, so each
    // still fits its ten-bit field, and combining all three channels shows that clamping one does
    // not disturb its neighbours.
    const level_case cases[] = {{0, 0}, {1, 1}, {128, 128}, {255, 255}, {-1, 0}, {-256, 0}, {256, 254}, {511, 254}};
    std::uint16_t palette[256] = {};
    const std::uint8_t pixels[4] = {};
    for (const level_case &r : cases)
        for (const level_case &g : cases)
            for (const level_case &b : cases) {
                // Colour 0's entries sum to the test value in output 0's terms: all zero but one.
                std::memset(t->entries, 0, sizeof t->entries);
                // The offset is already included, so no other entry has to supply it: level -1 is
                // stored as 511 and must come out as 0, level 256 as 768 and must come out as 254.
                const std::uint32_t value = static_cast<std::uint32_t>(512 + r.level) << 21 |
                                            static_cast<std::uint32_t>(512 + g.level) << 11 |
                                            static_cast<std::uint32_t>(512 + b.level) << 1;
                t->entries[0] = value; // pixel 0 of a chunk, entry 0: output 0 of the same chunk
                ntsc_filter_md(t.get(), palette, pixels, 4, 0);
                const std::uint16_t expected =
                    static_cast<std::uint16_t>((r.out >> 3) << 11 | (g.out >> 2) << 5 | b.out >> 3);
                ASSERT_EQ(row(0)[0], expected) << r.level << " " << g.level << " " << b.level;
            }
}

// A hand-built table: every entry adds small per-channel amounts that tell colour and entry
// apart; the one corrected entry of each output pixel also carries the bias. A plain scatter of
// the contribution rule over the row's chunk sequence gives the expected row.
struct hand_kit {
    const char *name;
    bool md;
};

class CompositeBlitter : public Composite, public ::testing::WithParamInterface<hand_kit> {};

// Draws the three channels from different bits of one wrapping hash, each in 0 to limit - 1, so
// using a wrong colour, entry or channel is likely to change the sum.
std::uint32_t small_fields(int colour, int entry, int limit)
{
    const std::uint32_t h = static_cast<std::uint32_t>(colour * 2654435761u + entry * 40503u);
    return (h % limit) << 21 | (h >> 8) % limit << 11 | (h >> 16) % limit << 1;
}

TEST_P(CompositeBlitter, RowMatchesTheContributionRule)
{
    const bool md = GetParam().md;
    const int chunk_in = md ? 4 : 3, chunk_out = md ? 8 : 7, per_block = md ? 16 : 14;
    const int entries = md ? 32 : 42, colours = md ? 512 : 4096;
    // The largest sums are 8 * 30 = 240 for Md and 6 * 41 = 246 for Sms, so no channel is clamped
    // or carries into the next.
    const int limit = md ? 31 : 42; // 8 or 6 terms stay below level 256
    auto md_table = std::make_unique<md_composite_table>();
    auto sms_table = std::make_unique<sms_composite_table>();
    std::uint32_t *table = md ? md_table->entries : sms_table->entries;
    // Chosen so that each output receives the bias once. Md's 22-25 are offsets 6-9 of the odd
    // block: pixel 1 covers outputs 8-11 and pixel 3 covers 12-15. Sms's 31-37 are offsets 3-9 of
    // the third block, and pixel 2 covers outputs 7-13.
    const std::vector<int> corrected = md ? std::vector<int>{22, 23, 24, 25} : std::vector<int>{31, 32, 33, 34, 35, 36, 37};
    for (int c = 0; c < colours; ++c)
        for (int e = 0; e < entries; ++e) {
            const bool carries_bias = std::find(corrected.begin(), corrected.end(), e) != corrected.end();
            table[c * entries + e] = small_fields(c, e, limit) + (carries_bias ? bias : 0);
        }

    std::uint16_t palette[256];
    // The odd multiplier makes the 256 entries distinct. Entry 0 is 7, which selects colour 64 in
    // Md and 768 in Sms, so a border pixel can be told from the literal 0 used as filler below.
    for (int i = 0; i < 256; ++i)
        palette[i] = static_cast<std::uint16_t>(i * 40503u + 7);
    // Picks the component bits out of an RGB565 value and ignores the rest, so several palette
    // values can select the same colour.
    auto colour_of = [&](std::uint16_t v) {
        return md ? (v >> 13 & 7) | (v >> 8 & 7) << 3 | (v >> 2 & 7) << 6
                  : (v >> 12 & 15) | (v >> 7 & 15) << 4 | (v >> 1 & 15) << 8;
    };
    std::uint8_t pixels[64];
    for (int i = 0; i < 64; ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);

    // Md starts at 4 because shorter rows produce nothing; Sms produces its leading chunk even for
    // 0. Going up to 21 meets each remainder several times.
    for (int count = md ? 4 : 0; count <= 21; ++count) {
        // The chunk sequence the row is treated as: two border chunks, then the row's chunks.
        std::vector<std::uint16_t> seq(static_cast<std::size_t>(chunk_in), palette[0]);
        int produced;
        if (md) {
            // The row is shifted by one border pixel. For count 8 the chunks after the first are
            // border p0 p1 p2, then p3 to p6, then p7 and three borders; pixels past 4 * n are
            // ignored.
            const int n = count / 4;
            seq.insert(seq.end(), {palette[0], palette[pixels[0]], palette[pixels[1]], palette[pixels[2]]});
            for (int i = 3; i < 4 * n - 1; ++i)
                seq.push_back(palette[pixels[i]]);
            seq.insert(seq.end(), {palette[pixels[4 * n - 1]], palette[0], palette[0], palette[0]});
            produced = n;
        } else {
            // The leftover pixels lead the row, right-aligned in their chunk behind one border
            // pixel, and empty places hold the value 0, not palette[0]. Count 4 gives border, 0,
            // p0 and then p1 p2 p3.
            const int rem = count % 3, n = count / 3;
            seq.insert(seq.end(), {palette[0], rem == 2 ? palette[pixels[0]] : std::uint16_t{0},
                                   rem == 1 ? palette[pixels[0]] : rem == 2 ? palette[pixels[1]] : std::uint16_t{0}});
            for (int i = rem; i < rem + 3 * n; ++i)
                seq.push_back(palette[pixels[i]]);
            seq.insert(seq.end(), {palette[0], palette[0], palette[0]});
            produced = n + 1;
        }
        const int chunks = static_cast<int>(seq.size()) / chunk_in;
        ASSERT_EQ(chunks, produced + 2);
        // The extra space takes the tails of the last chunk's pixels, which run past the final
        // output.
        std::vector<std::uint32_t> sums(static_cast<std::size_t>(chunks * chunk_out + 2 * per_block), 0);
        for (int v = 0; v < static_cast<int>(seq.size()); ++v) {
            // Md has two blocks of entries, shared by even and odd pixels; Sms has one block for
            // each of the three pixels in a chunk.
            const int k = v / chunk_in, p = v % chunk_in, block = md ? p & 1 : p;
            const std::uint32_t *e = table + colour_of(seq[static_cast<std::size_t>(v)]) * entries + block * per_block;
            // A pixel's block starts two outputs after the previous pixel's and spans more than
            // one chunk. In Md pixel 3 of chunk 0 reaches outputs 6 to 21, which is into chunk 2.
            for (int t = 0; t < per_block; ++t)
                sums[static_cast<std::size_t>(k * chunk_out + 2 * p + t)] += e[t];
        }
        std::vector<std::uint16_t> expected;
        // The first two chunks only lead in and are not emitted; starting after them, each output
        // has all its terms, 8 in Md and 6 in Sms.
        for (int o = 2 * chunk_out; o < chunks * chunk_out; ++o) {
            // Each sum holds the bias once, so subtracting it leaves plain levels. The shifts then
            // take the top 5, 6 and 5 bits of the eight-bit levels at bits 21, 11 and 1.
            const std::uint32_t x = sums[static_cast<std::size_t>(o)] - bias; // levels 0-255
            expected.push_back(static_cast<std::uint16_t>((x >> 24 & 31) << 11 | (x >> 13 & 63) << 5 | (x >> 4 & 31)));
        }

        make_store(frame_store_width, 2);
        if (md)
            ntsc_filter_md(md_table.get(), palette, pixels, count, 1);
        else
            ntsc_filter_sms(sms_table.get(), palette, pixels, count, 1);
        std::vector<std::uint16_t> out = row(1);
        // Cuts the row down for the comparison; the written() check below then catches values
        // stored past the expected end.
        out.resize(expected.size());
        ASSERT_EQ(out, expected) << "count " << count;
        EXPECT_EQ(written(1), expected.size()) << "count " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(Kits, CompositeBlitter, ::testing::Values(hand_kit{"Md", true}, hand_kit{"Sms", false}),
                         [](const ::testing::TestParamInfo<hand_kit> &info) { return info.param.name; });

} // namespace
