// The 8-bit consoles' kit: 4 bits per channel (4,096 colours), three subcarrier phases, 3 input
// pixels to 7 output pixels, each output summing 6 entries. The kernel is resampled into seven
// sets at eighth-pixel offsets, because 7 outputs per 3 inputs fall between the input pixels.
#include "core/ntsc/composite_kit.h"

#include <bit>

namespace {

using namespace composite_kit;

struct sms_kit {
    static constexpr int channel_bits = 4;
    static constexpr int levels = 16;
    static constexpr float level_step = 0.06666667f;
    static constexpr int colours = sms_composite::colours;
    static constexpr int entries_per_colour = sms_composite::entries_per_colour;
    static constexpr int blocks = 3;
    static constexpr int entries_per_block = 14;
    static constexpr int chunk_in = 3;
    static constexpr int chunk_out = 7;
    static constexpr int terms = 6;
    static constexpr int kernel_sets = 7;
    static constexpr float resolution_step = 0.019634955f; // pi / 160
    static constexpr float artifacts_gain = std::bit_cast<float>(0x3F4CCCCEu); // just above 0.8
    static constexpr float fringing_k = 0.8f;
    // Starts are set x 66 + position.
    static constexpr burst_row burst[blocks] = {{5 * kernel_size + 23, +1, {1.0f, 1.0f, 0.6667f, 0.0f}},
                                                {0 * kernel_size + 22, -1, {0.3333f, 1.0f, 1.0f, 0.3333f}},
                                                {2 * kernel_size + 22, +1, {0.0f, 0.6667f, 1.0f, 1.0f}}};
    static constexpr int corrected[chunk_out] = {31, 32, 33, 34, 35, 36, 37};
    static constexpr const ntsc_setup &preset_default = sms_composite::ntsc_preset_default;

    static constexpr int block_of(int p) { return p; }
    // On to the next resampled set, one position back; from the last set to the first, two.
    static constexpr int next_kernel_index(int j)
    {
        return j / kernel_size == kernel_sets - 1 ? j - (kernel_sets - 1) * kernel_size - 2 : j + kernel_size - 1;
    }
    static unsigned colour_of(std::uint16_t v) { return (v >> 12 & 15) | (v >> 7 & 15) << 4 | (v >> 1 & 15) << 8; }
};
static_assert(sms_kit::burst[0].start == 353 && sms_kit::burst[1].start == 22 && sms_kit::burst[2].start == 154);
static_assert(sms_kit::blocks * sms_kit::entries_per_block == sms_kit::entries_per_colour);
static_assert(sms_kit::levels == 1 << sms_kit::channel_bits &&
              sms_kit::colours == 1 << (3 * sms_kit::channel_bits));
// Every block's 14 entries stay inside the resampled sets, their four taps too.
static_assert([] {
    for (const burst_row &b : sms_kit::burst) {
        int j = b.start;
        for (int t = 0; t < sms_kit::entries_per_block; ++t, j = sms_kit::next_kernel_index(j))
            if (j % kernel_size < 0 || j % kernel_size + 3 >= 33 || j < 0)
                return false;
    }
    return true;
}());

} // namespace

void ntsc_setup_sms(sms_composite_table *table, const ntsc_setup *setup)
{
    setup_kit<sms_kit>(table ? table->entries : nullptr, setup);
}

void ntsc_filter_sms(const sms_composite_table *table, const std::uint16_t palette[256],
                     const std::uint8_t *pixels, int count, int row)
{
    row_filter<sms_kit> f{};
    if (count < 0 || !open_row(f, table ? table->entries : nullptr, palette, row))
        return;
    const std::uint16_t border = palette[0];
    const int rem = count % 3;
    const int n = count / 3;
    // Pixels that do not fill a chunk lead the row; missing ones are black (value 0).
    const std::uint16_t a = rem == 2 ? palette[pixels[0]] : 0;
    const std::uint16_t b = rem == 1 ? palette[pixels[0]] : rem == 2 ? palette[pixels[1]] : 0;
    f.push({border, border, border});
    f.push({border, a, b});
    const std::uint8_t *p = pixels + rem;
    for (int k = 0; k < n && f.room > 0; ++k, p += 3) {
        f.push({palette[p[0]], palette[p[1]], palette[p[2]]});
        f.emit();
    }
    f.push({border, border, border});
    f.emit();
}
