// The Mega Drive kit: 3 bits per channel (512 colours), two subcarrier phases alternating from
// pixel to pixel, 4 input pixels to 8 output pixels, each output summing 8 table entries.
#include "core/ntsc/composite_kit.h"

// These functions turn one row of palette-indexed pixels into filtered composite video output. The
// kit struct gives the shared templates their sizes, burst rows and colour packing. Setup fills
// the caller's table through setup_kit, and the filter then reads that table through row_filter,
// so setup has to come first.
const float ntsc_decoder_default[6] = {0.956f, 0.621f, -0.272f, -0.647f, -1.105f, 1.702f};

namespace {

using namespace composite_kit;

struct md_kit {
    static constexpr int channel_bits = 3;
    static constexpr int levels = 8;
    static constexpr float level_step = 0.14285715f;
    static constexpr int colours = md_composite::colours;
    static constexpr int entries_per_colour = md_composite::entries_per_colour;
    static constexpr int blocks = 2;
    static constexpr int entries_per_block = 16;
    static constexpr int chunk_in = 4;
    static constexpr int chunk_out = 8;
    static constexpr int terms = 8;
    static constexpr int kernel_sets = 1;
    static constexpr float resolution_step = 0.019379701f;
    static constexpr float artifacts_gain = 0.6f;
    static constexpr float fringing_k = 0.3f;
    static constexpr burst_row burst[blocks] = {{21, +1, {0.1f, 0.9f, 0.9f, 0.1f}},
                                                {21, -1, {0.1f, 0.9f, 0.9f, 0.1f}}};
    // Outputs 4-7 of a chunk sum the same entries as outputs 0-3.
    static constexpr int corrected[chunk_out] = {22, 23, 24, 25, 22, 23, 24, 25};
    static constexpr const ntsc_setup &preset_default = md_composite::ntsc_preset_default;

    static constexpr int block_of(int p) { return p & 1; }
    // The walk goes one entry back at a time: 16 entries from start 21 end at index 6, so it stays
    // above zero.
    static constexpr int next_kernel_index(int j) { return j - 1; }
    // Packs the top three bits of each channel, the first channel lowest: 0xF800 gives 7, 0x07E0
    // gives 56, 0x001F gives 448 and 0xFFFF gives 511, the last colour.
    static unsigned colour_of(std::uint16_t v) { return (v >> 13 & 7) | (v >> 8 & 7) << 3 | (v >> 2 & 7) << 6; }
};
static_assert(md_kit::blocks * md_kit::entries_per_block == md_kit::entries_per_colour);
static_assert(md_kit::levels == 1 << md_kit::channel_bits &&
              md_kit::colours == 1 << (3 * md_kit::channel_bits));

} // namespace

void ntsc_setup_md(md_composite_table *table, const ntsc_setup *setup)
{
    setup_kit<md_kit>(table ? table->entries : nullptr, setup);
}

void ntsc_filter_md(const md_composite_table *table, const std::uint16_t palette[256],
                    const std::uint8_t *pixels, int count, int row)
{
    // The row form needs one whole chunk.
    row_filter<md_kit> f{};
    if (count < 4 || !open_row(f, table ? table->entries : nullptr, palette, row))
        return;
    const std::uint16_t border = palette[0];
    const int n = count / 4;
    f.push({border, border, border, border});
    // One border pixel shifts the row, so the later chunks start at pixel 3. With count 8, the
    // loop pushes pixels 3 to 6 and the closing push takes pixel 7, giving two emits. A remainder
    // of count / 4 is not drawn.
    f.push({border, palette[pixels[0]], palette[pixels[1]], palette[pixels[2]]});
    const std::uint8_t *p = pixels + 3;
    for (int k = 1; k < n && f.room > 0; ++k, p += 4) {
        f.push({palette[p[0]], palette[p[1]], palette[p[2]], palette[p[3]]});
        f.emit();
    }
    f.push({palette[pixels[4 * n - 1]], border, border, border});
    f.emit();
}
