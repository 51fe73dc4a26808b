// NTSC composite filters: a row of palette-indexed pixels becomes an imitation of a composite
// picture. Each kit builds, once per set-up, a table of what one input pixel of a given colour
// and subcarrier phase adds to its neighbouring output pixels (three 10-bit RGB fields packed
// in a word, biased by 512); filtering a row is then integer additions and one clamp per
// output pixel. `md_composite` (512 colours, 2 phases) doubles a Mega Drive row;
// `sms_composite` (4,096 colours, 3 phases) turns 3 input pixels into 7 for the 8-bit consoles.
// The blitters write RGB565 values into a row of frame_bitmap; nothing in the core calls them.
#pragma once

#include <cstdint>

struct ntsc_setup {
    double hue;        // decoder rotation, x pi radians
    double saturation; // chroma gain - 1
    double contrast;
    double brightness;
    double sharpness;  // roll-off of the luma kernel
    double gamma;
    double resolution; // bandwidth of the luma kernel
    double artifacts;  // luma crosstalk from chroma
    double fringing;   // chroma crosstalk from luma
    double bleed;      // width of the chroma kernel
    const float *decoder_matrix; // 6 YIQ-to-RGB coefficients (I, Q for R, G, B); null: default
    std::uint8_t *palette_out;   // null, or 3 bytes (R, G, B) for each of the kit's colours
};

extern const float ntsc_decoder_default[6];

namespace md_composite {
inline constexpr ntsc_setup ntsc_preset_default{};
inline constexpr ntsc_setup ntsc_preset_no_artifacts{0, 0, 0, 0, 0, 0, 0.2, -1, -1, 0, nullptr, nullptr};
inline constexpr ntsc_setup ntsc_preset_sharp{0, 0, 0, 0, 0.2, 0, 0.7, -1, -1, -1, nullptr, nullptr};
inline constexpr ntsc_setup ntsc_preset_monochrome{0, -1, 0, 0, 0.2, 0, 0, -0.2, -0.2, -1, nullptr, nullptr};
inline constexpr int colours = 512;
inline constexpr int entries_per_colour = 32;
} // namespace md_composite

namespace sms_composite {
inline constexpr ntsc_setup ntsc_preset_default{0, 0, 0, 0, 0, 0, 0.25, 0, 0, 0, nullptr, nullptr};
inline constexpr ntsc_setup ntsc_preset_no_artifacts{0, 0, 0, 0, 0, 0, 0.25, -1, -1, 0, nullptr, nullptr};
inline constexpr ntsc_setup ntsc_preset_sharp{0, 0, 0, 0, 0.2, 0, 0.7, -1, -1, -1, nullptr, nullptr};
inline constexpr ntsc_setup ntsc_preset_monochrome{0, -1, 0, 0, 0.2, 0, 0.2, -0.2, -0.2, -1, nullptr, nullptr};
inline constexpr int colours = 4096;
inline constexpr int entries_per_colour = 42;
} // namespace sms_composite

// Kernel tables, one entry run per colour in colour-index order.
struct md_composite_table {
    std::uint32_t entries[md_composite::colours * md_composite::entries_per_colour];
};
struct sms_composite_table {
    std::uint32_t entries[sms_composite::colours * sms_composite::entries_per_colour];
};
static_assert(sizeof(md_composite_table) == 65536);
static_assert(sizeof(sms_composite_table) == 688128);

// Fills table (may be null: then only palette_out is written) from setup (null: the kit's
// default preset). A setup with a value that is not a finite number, or one whose kernels or
// levels come out not finite, is replaced by the default preset.
void ntsc_setup_md(md_composite_table *table, const ntsc_setup *setup);
void ntsc_setup_sms(sms_composite_table *table, const ntsc_setup *setup);

// Filters count palette indices into row `row` of frame_bitmap as RGB565 values: 2 x (count
// rounded down to 4) for md_composite, which needs at least 4 pixels and otherwise writes
// nothing; 7 x (count / 3 + 1) for sms_composite. Writes are clipped to the store's rows.
void ntsc_filter_md(const md_composite_table *table, const std::uint16_t palette[256],
                    const std::uint8_t *pixels, int count, int row);
void ntsc_filter_sms(const sms_composite_table *table, const std::uint16_t palette[256],
                     const std::uint8_t *pixels, int count, int row);
