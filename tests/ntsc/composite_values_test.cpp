// Both composite kits against the set-up's own formulas: kernel table entries and flat colours
// recomputed here in plain double arithmetic (parameters, luma and chroma kernels, resampling,
// level curve, decoder, YIQ), so that a wrong constant shows even though the set-up's
// correction makes any uniform field come out as its flat colour.
#include "core/frame_bitmap.h"
#include "core/ntsc/composite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;
// Adds 512 to each packed ten-bit channel field: 512 << 21, 512 << 11 and 512 << 1 are the three
// set bits. The expected values carry the same 512, plus a half for rounding.
constexpr std::uint32_t bias = 0x40100400;
// The set-up computes in single precision; a truncated field may differ from the double
// result only where that result lies this close to an integer.
constexpr double slack = 0.02;

// Where a phase block's first entry reads the kernels (resampled set and tap), the sign of the
// colour carrier there, and the weights of the four samples that make up one pixel's burst.
struct burst_block {
    int set, position, sign;
    double w[4];
};

struct rgb_levels {
    int r, g, b;
};

struct kit_definition {
    const char *name;
    int bits;       // per channel
    int sets;       // resampled kernel sets, 1 for none
    int per_block;  // entries per phase block
    int per_colour; // table words per colour
    double resolution_c, artifacts_gain, fringing_k;
    // Indexed by entry / per_block, so Md's 32 / 16 reaches two blocks and leaves the third
    // zeroed, while Sms's 42 / 14 uses all three.
    burst_block burst[3];
    std::vector<int> corrected; // entries the correction overwrites
    ntsc_setup preset_default;
    std::vector<rgb_levels> colours; // white, grey and two saturated colours
    // The two calls take the table as plain words. The captureless lambdas below cast it back to
    // the kit's own table type, so one test body serves both kits.
    void (*setup)(std::uint32_t *table, const ntsc_setup *setup);
    void (*filter)(const std::uint32_t *table, const std::uint16_t *palette,
                   const std::uint8_t *pixels, int count, int row);
};

const kit_definition md{
    .name = "Md",
    .bits = 3,
    .sets = 1,
    .per_block = 16,
    .per_colour = 32,
    .resolution_c = 0.019379701,
    .artifacts_gain = 0.6,
    .fringing_k = 0.3,
    .burst = {{0, 21, +1, {0.1, 0.9, 0.9, 0.1}}, {0, 21, -1, {0.1, 0.9, 0.9, 0.1}}},
    .corrected = {22, 23, 24, 25},
    .preset_default = {},
    .colours = {{7, 7, 7}, {3, 3, 3}, {6, 1, 3}, {2, 5, 7}},
    .setup =
        [](std::uint32_t *t, const ntsc_setup *s) {
            ntsc_setup_md(reinterpret_cast<md_composite_table *>(t), s);
        },
    .filter =
        [](const std::uint32_t *t, const std::uint16_t *pal, const std::uint8_t *px, int n, int r) {
            ntsc_filter_md(reinterpret_cast<const md_composite_table *>(t), pal, px, n, r);
        }};

const kit_definition sms{
    .name = "Sms",
    .bits = 4,
    .sets = 7,
    .per_block = 14,
    .per_colour = 42,
    .resolution_c = 0.019634955,
    .artifacts_gain = 0.8000001,
    .fringing_k = 0.8,
    .burst = {{5, 23, +1, {1, 1, 0.6667, 0}},
              {0, 22, -1, {0.3333, 1, 1, 0.3333}},
              {2, 22, +1, {0, 0.6667, 1, 1}}},
    .corrected = {31, 32, 33, 34, 35, 36, 37},
    .preset_default = {0, 0, 0, 0, 0, 0, 0.25, 0, 0, 0, nullptr, nullptr},
    .colours = {{15, 15, 15}, {7, 7, 7}, {13, 2, 6}, {4, 11, 15}},
    .setup =
        [](std::uint32_t *t, const ntsc_setup *s) {
            ntsc_setup_sms(reinterpret_cast<sms_composite_table *>(t), s);
        },
    .filter =
        [](const std::uint32_t *t, const std::uint16_t *pal, const std::uint8_t *px, int n, int r) {
            ntsc_filter_sms(reinterpret_cast<const sms_composite_table *>(t), pal, px, n, r);
        }};

struct named_setup {
    const char *name;
    ntsc_setup setup;
};

// The default, and every knob away from its default with the decoder matrix supplied (which
// adds a twelfth of a turn to the hue): at the default, contrast, bleed, fringing and
// artifacts multiply zeros.
const float own_decoder[6] = {0.956f, 0.621f, -0.272f, -0.647f, -1.105f, 1.702f};
// own_decoder has static storage, so the pointer inside the returned setups stays valid. Its six
// numbers equal the reference's default matrix, so supplying it changes the result only through
// the extra hue angle.
std::vector<named_setup> setups(const kit_definition &kit)
{
    return {{"default", kit.preset_default},
            {"knobs turned",
             {0.1, 0.2, 0.15, -0.1, 0.3, 0.2, kit.preset_default.resolution + 0.15, 0.5, 0.5, -0.8,
              own_decoder, nullptr}}};
}

// The set-up's values in double arithmetic.
class reference {
  public:
    // Derives everything that does not depend on the colour: the two cross-talk terms, the
    // kernels, the level curve and the rotated decoder. flat() and entry() then only read these
    // members.
    reference(const kit_definition &kit, const ntsc_setup &setup) : kit_(kit)
    {
        // Parameters pass through single precision first.
        auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
        const double hue = single(setup.hue), saturation = single(setup.saturation);
        const double contrast = single(setup.contrast), brightness = single(setup.brightness);
        const double sharpness = single(setup.sharpness), gamma = single(setup.gamma);
        const double resolution = single(setup.resolution), artifacts = single(setup.artifacts);
        const double fringing = single(setup.fringing), bleed = single(setup.bleed);

        // The offset holds the 512 bias and a half, so that truncation rounds. At the defaults
        // level 0 gives 512.5 and full level 256 + 512.5 = 768.5.
        const double offset = brightness * 128 + 512.5, gain = contrast * 128 + 256;
        const double r = sharpness * 0.032 + 1;
        // Only positive settings are scaled by the kit's gain. At -1 the term becomes -0.4 + 0.4 =
        // 0, which removes the chroma leak into luma.
        const double a = artifacts > 0 ? artifacts * kit.artifacts_gain : artifacts;
        artifacts_term_ = a * 0.4 + 0.4;
        // The kit factor enters twice for positive fringing and once for negative, so -1 cancels
        // the base amount exactly. Md at 0.5 gives 0.045 + 0.3 = 0.345.
        const double f =
            fringing > 0 ? fringing * kit.fringing_k * kit.fringing_k : fringing * kit.fringing_k;
        fringing_term_ = f + kit.fringing_k;
        // The eighth power is positive, so the minus sign keeps the exponent e negative and the
        // Gaussian narrows. For bleed -0.8 b is about -7.74 and e about -0.189, against -0.03125
        // at zero.
        const double b = bleed < 0 ? -46.153847 * std::pow(bleed, 8) : bleed;
        const double e = b * 0.0203125 - 0.03125;
        const double s = ((resolution + 1) * (resolution + 1) + 1) * kit.resolution_c;

        // Taps 0-32 are the chroma kernel and 33-65 the luma kernel, which is why entry() finds
        // luma 33 places after chroma.
        double k[66];
        const double p = std::pow(r, 32);
        double sum = 0;
        for (int x = -16; x <= 16; ++x) {
            double tap = 32;
            // The closed form sums 32 cosine terms that grow or fade by r. At x = 0 with r = 1 its
            // numerator and denominator are both 0, so the centre tap takes 32 while p is near 1.
            // Sharpness 0.3 gives r = 1.0096 and p of about 1.36, and there the formula is used.
            if (x != 0 || p < 0.981 || p > 1.056) {
                const double ax = x * s, rc = r * std::cos(ax);
                tap = (1 - rc - p * std::cos(32 * ax) + p * r * std::cos(31 * ax)) /
                          (1 - rc - rc + r * r) -
                      0.5;
            }
            const int n = x + 16;
            // Blackman window: 0.42 - 0.5 + 0.08 = 0 at both ends and 1 at the centre, n = 16.
            tap *= 0.42 - 0.5 * std::cos(n * pi / 16) + 0.08 * std::cos(2 * n * pi / 16);
            k[33 + n] = tap;
            sum += tap;
        }
        // Makes the luma taps sum to 1, so filtering keeps the level of a steady signal.
        for (int n = 0; n <= 32; ++n)
            k[33 + n] /= sum;
        double even = 0, odd = 0;
        for (int x = -16; x <= 16; ++x) {
            k[x + 16] = std::exp(x * x * e);
            (x % 2 ? odd : even) += k[x + 16];
        }
        for (int x = -16; x <= 16; ++x)
            k[x + 16] /= x % 2 ? odd : even;
        // Each set delays the kernel by a fraction of a tap by mixing every tap with the one
        // before it: set 0 weighs them 7/8 and 1/8, set 6 weighs them 1/8 and 7/8. The carry runs
        // on through index 33, so the first luma tap takes a share of the last chroma tap.
        for (int set = 0; set < kit.sets; ++set) {
            const double w =
                kit.sets == 1 ? 1 : 1 - (set + 1) / 8.0; // one set: the kernel as it is
            for (int i = 0; i < 66; ++i)
                kernel_[set][i] = w * k[i] + (1 - w) * (i ? k[i - 1] : 0);
        }

        const int levels = 1 << kit.bits;
        for (int n = 0; n < levels; ++n)
            level_[n] = std::pow(n / double(levels - 1), 1.1333 - gamma * 0.5) * gain + offset;

        const double d_default[6] = {0.956, 0.621, -0.272, -0.647, -1.105, 1.702};
        double d[6];
        for (int i = 0; i < 6; ++i)
            d[i] = setup.decoder_matrix ? setup.decoder_matrix[i] : d_default[i];
        // Hue 1 is half a turn. A supplied matrix adds pi / 12, or 15 degrees, so the turned knobs
        // give 18 + 15 = 33 degrees.
        const double angle = hue * pi + (setup.decoder_matrix ? pi / 12 : 0);
        const double sn = (saturation + 1) * std::sin(angle),
                     cs = (saturation + 1) * std::cos(angle);
        for (int ch = 0; ch < 3; ++ch) {
            m_[2 * ch] = cs * d[2 * ch] - sn * d[2 * ch + 1];
            m_[2 * ch + 1] = cs * d[2 * ch + 1] + sn * d[2 * ch];
        }
    }

    // Red is in the lowest bits, then green, then blue. Md's {6, 1, 3} gives 6 + 8 + 192 = 206.
    // Both the kernel table and palette_out are addressed with this number.
    int index(rgb_levels c) const { return c.r + (c.g << kit_.bits) + (c.b << 2 * kit_.bits); }

    // The colour with no carrier, cross-talk or kernel involved.
    std::array<double, 3> flat(rgb_levels c) const
    {
        const yiq v = yiq_of(c);
        return decode(v.y, v.i, v.q);
    }

    // Rebuilds one table entry: find the block and the kernel position, modulate the colour onto
    // four weighted samples, filter luma and chroma separately, then decode.
    std::array<double, 3> entry(rgb_levels c, int e) const
    {
        const yiq v = yiq_of(c);
        const burst_block &blk = kit_.burst[e / kit_.per_block];
        int set = blk.set, j = blk.position;
        // Each entry steps back one tap, and with seven sets also moves to the next set; wrapping
        // from set 6 to 0 steps back two, so seven entries cover eight taps. Sms block 0 starts at
        // set 5, tap 23, then set 6, tap 22, then set 0, tap 20. For both kits j stays within
        // 6-23, so the four taps read stay inside a 33-tap kernel.
        for (int t = 0; t < e % kit_.per_block; ++t) {
            if (kit_.sets == 1)
                --j;
            else if (set == 6)
                set = 0, j -= 2;
            else
                ++set, --j;
        }
        // The bias must come off before luma is weighted and leaked into chroma, or the 512.5
        // would be filtered as signal. It is added back once before decoding.
        const double yl = v.y - 512.5, fr = yl * fringing_term_ * blk.sign,
                     art = blk.sign * artifacts_term_;
        const double *w = blk.w, *kc = kernel_[set] + j, *kl = kc + 33;
        // Samples 0 and 2 carry I, samples 1 and 3 carry Q. The second pair has the opposite
        // carrier sign, hence the flipped cross-talk here and in the luma lines below.
        const double ia = (v.i + fr) * w[0], qa = (v.q + fr) * w[1], ib = (v.i - fr) * w[2],
                     qb = (v.q - fr) * w[3];
        const double ya = (yl + v.i * art) * w[0], yb = (yl + v.q * art) * w[1];
        const double yc = (yl - v.i * art) * w[2], yd = (yl - v.q * art) * w[3];
        return decode(ya * kl[0] + yb * kl[1] + yc * kl[2] + yd * kl[3] + 512.5,
                      ia * kc[0] + ib * kc[2], qa * kc[1] + qb * kc[3]);
    }

  private:
    struct yiq {
        double y, i, q;
    };
    yiq yiq_of(rgb_levels c) const
    {
        const double r = level_[c.r], g = level_[c.g], b = level_[c.b];
        return {0.299 * r + 0.587 * g + 0.114 * b, 0.596 * r - 0.275 * g - 0.321 * b,
                0.212 * r - 0.523 * g + 0.311 * b};
    }
    std::array<double, 3> decode(double y, double i, double q) const
    {
        return {y + m_[0] * i + m_[1] * q, y + m_[2] * i + m_[3] * q, y + m_[4] * i + m_[5] * q};
    }

    // Held by reference, so the kit must outlive this object; md and sms last for the whole
    // program.
    const kit_definition &kit_;
    double kernel_[7][66] = {};
    double level_[16] = {};
    double m_[6] = {};
    double artifacts_term_ = 0, fringing_term_ = 0;
};

// The packed field's value is the truncated channel, up to single-precision rounding.
::testing::AssertionResult field_matches(int field, double value)
{
    // Accepts two integers only near a boundary: 700.01 allows 699 or 700, while 700.5 allows 700
    // alone.
    if (field >= std::floor(value - slack) && field <= std::floor(value + slack))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "field " << field << ", expected the truncation of " << value;
}

// A level as the blitter's clamp leaves it: 0-255 pass, below 0 give 0, from 256 up give 254.
int clamped(double field)
{
    // Field 512 is level 0 and 767 is level 255. White at the defaults, 768.5, therefore becomes
    // 254.
    return field < 512 ? 0 : field >= 768 ? 254 : static_cast<int>(field) - 512;
}

::testing::AssertionResult level_matches(int level, double value)
{
    if (level >= clamped(std::floor(value - slack)) && level <= clamped(std::floor(value + slack)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "level " << level << ", expected the clamped truncation of " << value;
}

class CompositeValues : public ::testing::TestWithParam<const kit_definition *> {};

TEST_P(CompositeValues, KernelTableEntriesFollowTheSetupFormulas)
{
    const kit_definition &kit = *GetParam();
    // The shift binds last: 32 << 9 = 16384 words for Md and 42 << 12 = 172032 for Sms.
    std::vector<std::uint32_t> table(static_cast<std::size_t>(kit.per_colour << 3 * kit.bits));
    for (const auto &[name, setup] : setups(kit)) {
        SCOPED_TRACE(name);
        kit.setup(table.data(), &setup);
        const reference ref(kit, setup);
        for (rgb_levels c : kit.colours)
            for (int e = 0; e < kit.per_colour; ++e) {
                // These entries also hold the set-up's correction, so the plain formulas do not
                // describe them.
                if (std::find(kit.corrected.begin(), kit.corrected.end(), e) != kit.corrected.end())
                    continue;
                const std::uint32_t x =
                    table[static_cast<std::size_t>(ref.index(c) * kit.per_colour + e)] + bias;
                const std::array<double, 3> v = ref.entry(c, e);
                // Red, green and blue start at bits 21, 11 and 1.
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_TRUE(field_matches(static_cast<int>(x >> (21 - 10 * ch) & 1023), v[ch]))
                        << "colour " << ref.index(c) << " entry " << e << " channel " << ch;
            }
    }
}

// The flat colours as palette_out gives them, and one as the blitter draws a field of it.
TEST_P(CompositeValues, FlatColoursFollowTheLevelCurveAndDecoder)
{
    const kit_definition &kit = *GetParam();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(3 << 3 * kit.bits));
    std::vector<std::uint32_t> table(static_cast<std::size_t>(kit.per_colour << 3 * kit.bits));
    std::vector<std::uint32_t> store(frame_store_width);
    // The blitter draws into this global, so it is pointed at a local one-row store. The pitch is
    // in bytes, four for each 32-bit word.
    frame_bitmap = {};
    frame_bitmap.pixels = store.data();
    frame_bitmap.width = frame_store_width;
    frame_bitmap.height = 1;
    frame_bitmap.pitch = frame_store_width * 4;
    // Copies each setup, because palette_out is filled in below.
    for (auto [name, setup] : setups(kit)) {
        SCOPED_TRACE(name);
        setup.palette_out = rgb.data();
        kit.setup(table.data(), &setup);
        const reference ref(kit, setup);
        for (rgb_levels c : kit.colours) {
            const std::array<double, 3> v = ref.flat(c);
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_TRUE(
                    level_matches(rgb[static_cast<std::size_t>(3 * ref.index(c) + ch)], v[ch]))
                    << "colour " << ref.index(c) << " channel " << ch;
        }

        const rgb_levels c = kit.colours[2];
        std::uint16_t palette[256];
        // Every palette entry gets the same colour, so the zero pixels draw a uniform field.
        // Components go to the top of their RGB565 fields: Md's {6, 1, 3} becomes 0xC000 | 0x0100
        // | 0x000C = 0xC10C.
        std::fill(std::begin(palette), std::end(palette),
                  static_cast<std::uint16_t>(c.r << (16 - kit.bits) | c.g << (11 - kit.bits) |
                                             c.b << (5 - kit.bits)));
        const std::uint8_t pixels[8] = {};
        kit.filter(table.data(), palette, pixels, 8, 0);
        // The store is declared as 32-bit words but the blitter's output is read as 16-bit RGB565;
        // only the first output pixel is checked.
        const std::uint16_t out = reinterpret_cast<const std::uint16_t *>(store.data())[0];
        const std::array<double, 3> v = ref.flat(c);
        const int fields[3] = {out >> 11, out >> 5 & 63, out & 31};
        const int drop[3] = {3, 2, 3}; // bits RGB565 drops from each 8-bit level
        for (int ch = 0; ch < 3; ++ch) {
            // The level is clamped before its low bits are dropped, so an overflowing 254 gives 31
            // in a five-bit field.
            EXPECT_GE(fields[ch], clamped(std::floor(v[ch] - slack)) >> drop[ch])
                << "channel " << ch;
            EXPECT_LE(fields[ch], clamped(std::floor(v[ch] + slack)) >> drop[ch])
                << "channel " << ch;
        }
    }
    // The store dies with this test, so the global must not keep pointing at it.
    frame_bitmap = {};
}

INSTANTIATE_TEST_SUITE_P(Kits, CompositeValues, ::testing::Values(&md, &sms),
                         [](const ::testing::TestParamInfo<const kit_definition *> &info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // keep to characters googletest accepts there.
                             return std::string(info.param->name);
                         });

} // namespace
