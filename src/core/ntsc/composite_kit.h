// The kernel-table set-up and the row blitter shared by both composite kits, as templates over
// a kit's traits (colour depth, subcarrier phases, chunk sizes, kernel constants).
// Packed RGB: R in bits 21-30, G in 11-20, B in 1-10, each level held as 512 + L. Table entries
// carry no bias, except that each output pixel's sum carries exactly one: the set-up corrects
// one entry per output pixel so a field of one colour sums to that colour's flat value.
#pragma once

#include "core/frame_bitmap.h"
#include "core/ntsc/composite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace composite_kit {

inline constexpr std::uint32_t rgb_bias = 0x40100400; // 512 in each field
inline constexpr int kernel_size = 66;                 // chroma taps 0-32, luma taps 33-65
inline constexpr float pi = 3.14159265f;

struct burst_row {
    int start; // kernel index of the block's first entry
    int sign;
    float weights[4];
};

// Float to int by truncation toward zero, saturating, so that no set-up can make the
// conversion undefined.
inline std::int32_t truncate(float v)
{
    if (!(v == v))
        return 0;
    if (v <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    if (v >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

inline std::uint32_t pack(float r, float g, float b)
{
    return static_cast<std::uint32_t>(truncate(r)) << 21 | static_cast<std::uint32_t>(truncate(g)) << 11 |
           static_cast<std::uint32_t>(truncate(b)) << 1;
}

// Each field's level L (held as 512 + L) clamped to 0-255 at once: L below 0 gives 0, L from
// 256 up gives 254, with no test per channel.
inline std::uint32_t clamp_packed(std::uint32_t x)
{
    const std::uint32_t s = (x >> 9) & 0x300C03;
    return (x | (0x20280A02 - s)) & (0x20280A02 - 2 * s);
}

inline std::uint16_t rgb565_of(std::uint32_t x)
{
    const std::uint32_t c = clamp_packed(x);
    return static_cast<std::uint16_t>(((c >> 13) & 0xF800) | ((c >> 8) & 0x07E0) | ((c >> 4) & 0x001F));
}

// Which entries of which input pixels add up into each output pixel of a chunk: input pixel p
// of the chunk `back` chunks earlier adds its entry block_of(p) x entries_per_block + t to
// output 2p + t - back x chunk_out.
struct term {
    int back;
    int pixel;
    int entry;
};

template <class Kit> constexpr int count_terms(int o)
{
    int n = 0;
    for (int back = 0; back < 3; ++back)
        for (int p = 0; p < Kit::chunk_in; ++p) {
            const int t = o + back * Kit::chunk_out - 2 * p;
            n += t >= 0 && t < Kit::entries_per_block;
        }
    return n;
}

template <class Kit> constexpr auto make_terms()
{
    std::array<std::array<term, Kit::terms>, Kit::chunk_out> terms{};
    for (int o = 0; o < Kit::chunk_out; ++o) {
        int n = 0;
        for (int back = 0; back < 3; ++back)
            for (int p = 0; p < Kit::chunk_in; ++p) {
                const int t = o + back * Kit::chunk_out - 2 * p;
                if (t >= 0 && t < Kit::entries_per_block && n < Kit::terms)
                    terms[o][n++] = {back, p, Kit::block_of(p) * Kit::entries_per_block + t};
            }
    }
    return terms;
}

template <class Kit> inline constexpr auto kit_terms = make_terms<Kit>();

// Every output pixel sums the kit's number of terms, and the entry corrected for it is one of
// them.
template <class Kit> constexpr bool terms_fit()
{
    constexpr auto terms = make_terms<Kit>();
    for (int o = 0; o < Kit::chunk_out; ++o) {
        if (count_terms<Kit>(o) != Kit::terms)
            return false;
        bool found = false;
        for (const term &t : terms[o])
            found = found || t.entry == Kit::corrected[o];
        if (!found)
            return false;
    }
    return true;
}

struct kit_params {
    float kernel[7 * kernel_size]; // one set, or the seven resampled sets
    float levels[16];
    float decoder[6];
    float artifacts_term;
    float fringing_term;
};

inline bool all_finite(const float *v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Steps that depend only on the set-up: kernels, level curve and decoder. Returns false when
// a value is not a finite number.
template <class Kit> bool make_params(const ntsc_setup &setup, kit_params &k)
{
    const float in[10] = {
        static_cast<float>(setup.hue),       static_cast<float>(setup.saturation),
        static_cast<float>(setup.contrast),  static_cast<float>(setup.brightness),
        static_cast<float>(setup.sharpness), static_cast<float>(setup.gamma),
        static_cast<float>(setup.resolution), static_cast<float>(setup.artifacts),
        static_cast<float>(setup.fringing),  static_cast<float>(setup.bleed)};
    const float *matrix = setup.decoder_matrix ? setup.decoder_matrix : ntsc_decoder_default;
    if (!all_finite(in, 10) || !all_finite(matrix, 6))
        return false;
    const auto [hue, saturation, contrast, brightness, sharpness, gamma, resolution, artifacts,
                fringing, bleed] = in;

    const float level_offset = brightness * 128.0f + 512.5f;
    const float level_gain = contrast * 128.0f + 256.0f;
    const float rolloff = sharpness * 0.032f + 1.0f;
    const float a = artifacts > 0 ? artifacts * Kit::artifacts_gain : artifacts;
    k.artifacts_term = a * 0.4f + 0.4f;
    const float f = fringing > 0 ? fringing * Kit::fringing_k * Kit::fringing_k : fringing * Kit::fringing_k;
    k.fringing_term = f + Kit::fringing_k;
    float b = bleed;
    if (b < 0) {
        const float b2 = b * b, b4 = b2 * b2;
        b = -46.153847f * (b4 * b4);
    }
    const float bleed_factor = b * 0.0203125f - 0.03125f;
    const float step = ((resolution + 1) * (resolution + 1) + 1) * Kit::resolution_step;

    // Luma: a sinc-like low-pass by a discrete summation formula with roll-off.
    float kernel[kernel_size] = {};
    float *luma = kernel + 33;
    const float p32 = std::pow(rolloff, 32.0f);
    for (int x = -16; x <= 16; ++x) {
        float &tap = luma[x + 16];
        if (x == 0 && p32 >= 0.981f && p32 <= 1.056f) {
            tap = 32.0f;
            continue;
        }
        const float angle = static_cast<float>(x) * step;
        const float rc = rolloff * std::cos(angle);
        tap = (1.0f - rc - p32 * std::cos(32.0f * angle) + p32 * rolloff * std::cos(31.0f * angle)) /
                  (1.0f - rc - rc + rolloff * rolloff) -
              0.5f;
    }
    float sum = 0;
    for (int i = 0; i <= 32; ++i) {
        const float w = static_cast<float>(i) * (pi / 16.0f);
        luma[i] *= 0.42f - 0.5f * std::cos(w) + 0.08f * std::cos(2.0f * w);
        sum += luma[i];
    }
    const float scale = 1.0f / sum;
    for (int i = 0; i <= 32; ++i)
        luma[i] *= scale;

    // Chroma: a bell, its even and odd taps each summing to one.
    float even = 0, odd = 0;
    for (int x = -16; x <= 16; ++x) {
        const float v = std::exp(static_cast<float>(x * x) * bleed_factor);
        kernel[x + 16] = v;
        (x & 1 ? odd : even) += v;
    }
    for (int x = -16; x <= 16; ++x)
        kernel[x + 16] *= 1.0f / (x & 1 ? odd : even);
    if (!all_finite(kernel, kernel_size))
        return false;

    if constexpr (Kit::kernel_sets == 1) {
        std::copy(kernel, kernel + kernel_size, k.kernel);
    } else {
        for (int set = 0; set < Kit::kernel_sets; ++set) {
            const float w = 1.0f - static_cast<float>(set + 1) / 8.0f;
            float previous = 0;
            for (int i = 0; i < kernel_size; ++i) {
                k.kernel[set * kernel_size + i] = w * kernel[i] + (1.0f - w) * previous;
                previous = kernel[i];
            }
        }
    }

    const float exponent = 1.1333f - gamma * 0.5f;
    for (int n = 0; n < Kit::levels; ++n)
        k.levels[n] = std::pow(static_cast<float>(n) * Kit::level_step, exponent) * level_gain + level_offset;

    float angle = hue * pi;
    if (setup.decoder_matrix)
        angle += 0.2617994f;
    const float gain = saturation + 1.0f;
    const float s = gain * std::sin(angle), c = gain * std::cos(angle);
    for (int ch = 0; ch < 3; ++ch) {
        const float di = matrix[2 * ch], dq = matrix[2 * ch + 1];
        k.decoder[2 * ch] = c * di - s * dq;
        k.decoder[2 * ch + 1] = c * dq + s * di;
    }
    return all_finite(k.levels, Kit::levels) && all_finite(k.decoder, 6);
}

template <class Kit> void setup_kit(std::uint32_t *table, const ntsc_setup *setup)
{
    constexpr auto terms = make_terms<Kit>();
    static_assert(terms_fit<Kit>(), "each output pixel sums its terms and corrects one of them");

    const ntsc_setup &chosen = setup ? *setup : Kit::preset_default;
    kit_params k;
    if (!make_params<Kit>(chosen, k))
        make_params<Kit>(Kit::preset_default, k);
    const float *m = k.decoder;

    for (int colour = 0; colour < Kit::colours; ++colour) {
        const float r = k.levels[colour & (Kit::levels - 1)];
        const float g = k.levels[(colour >> Kit::channel_bits) & (Kit::levels - 1)];
        const float b = k.levels[colour >> (2 * Kit::channel_bits)];
        const float y = 0.299f * r + 0.587f * g + 0.114f * b;
        const float i = 0.596f * r - 0.275f * g - 0.321f * b;
        const float q = 0.212f * r - 0.523f * g + 0.311f * b;
        const std::uint32_t flat = pack(y + m[0] * i + m[1] * q, y + m[2] * i + m[3] * q, y + m[4] * i + m[5] * q);

        if (chosen.palette_out) {
            const std::uint32_t c = clamp_packed(flat);
            std::uint8_t *out = chosen.palette_out + 3 * colour;
            out[0] = static_cast<std::uint8_t>(c >> 21);
            out[1] = static_cast<std::uint8_t>(c >> 11);
            out[2] = static_cast<std::uint8_t>(c >> 1);
        }
        if (!table)
            continue;

        std::uint32_t *entry = table + colour * Kit::entries_per_colour;
        const float yl = y - 512.5f;
        for (int blk = 0; blk < Kit::blocks; ++blk) {
            const burst_row &burst = Kit::burst[blk];
            const float sign = static_cast<float>(burst.sign);
            const float fr = yl * k.fringing_term * sign;
            const float art = sign * k.artifacts_term;
            const float *w = burst.weights;
            const float ia = (i + fr) * w[0], qa = (q + fr) * w[1];
            const float ib = (i - fr) * w[2], qb = (q - fr) * w[3];
            const float ya = (yl + i * art) * w[0], yb = (yl + q * art) * w[1];
            const float yc = (yl - i * art) * w[2], yd = (yl - q * art) * w[3];
            int j = burst.start;
            for (int t = 0; t < Kit::entries_per_block; ++t, j = Kit::next_kernel_index(j)) {
                const float *kc = k.kernel + j;
                const float *kl = kc + 33;
                const float ci = ia * kc[0] + ib * kc[2];
                const float cq = qa * kc[1] + qb * kc[3];
                const float cy = ya * kl[0] + yb * kl[1] + yc * kl[2] + yd * kl[3] + 512.5f;
                *entry++ = pack(cy + m[0] * ci + m[1] * cq, cy + m[2] * ci + m[3] * cq,
                                cy + m[4] * ci + m[5] * cq) -
                           rgb_bias;
            }
        }

        entry = table + colour * Kit::entries_per_colour;
        for (int o = 0; o < Kit::chunk_out; ++o) {
            std::uint32_t others = 0;
            for (const term &t : terms[o])
                if (t.entry != Kit::corrected[o])
                    others += entry[t.entry];
            entry[Kit::corrected[o]] = flat - others;
        }
    }
}

// The input pixels of one chunk, as pointers to their colours' entry runs.
template <class Kit> struct chunk {
    const std::uint32_t *pixel[Kit::chunk_in];
};

// Filters one row. The caller pushes the chunks in order (the two border chunks first) and
// emits after each chunk that produces output.
template <class Kit> struct row_filter {
    const std::uint32_t *table;
    const std::uint16_t *palette;
    chunk<Kit> history[3]; // [0] the newest chunk
    std::uint8_t *out;
    int room; // output pixels the row still takes

    const std::uint32_t *colour(std::uint16_t rgb565) const
    {
        return table + Kit::colour_of(rgb565) * Kit::entries_per_colour;
    }
    void push(const std::uint16_t (&values)[Kit::chunk_in])
    {
        history[2] = history[1];
        history[1] = history[0];
        for (int p = 0; p < Kit::chunk_in; ++p)
            history[0].pixel[p] = colour(values[p]);
    }
    // One output pixel: its terms summed, unrolled at compile time.
    template <int O, std::size_t... T> std::uint16_t output(std::index_sequence<T...>) const
    {
        constexpr auto &terms = kit_terms<Kit>;
        return rgb565_of((history[terms[O][T].back].pixel[terms[O][T].pixel][terms[O][T].entry] + ...));
    }
    template <std::size_t... O> void outputs(std::uint16_t *values, std::index_sequence<O...>) const
    {
        ((values[O] = output<O>(std::make_index_sequence<Kit::terms>{})), ...);
    }
    void emit()
    {
        std::uint16_t values[Kit::chunk_out];
        outputs(values, std::make_index_sequence<Kit::chunk_out>{});
        if (room >= Kit::chunk_out) {
            std::memcpy(out, values, sizeof values);
            out += sizeof values;
            room -= Kit::chunk_out;
        } else {
            std::memcpy(out, values, sizeof(std::uint16_t) * static_cast<std::size_t>(room));
            room = 0;
        }
    }
};

// Opens a filter on frame_bitmap's row; false when the row is outside the store.
template <class Kit>
bool open_row(row_filter<Kit> &f, const std::uint32_t *table, const std::uint16_t *palette, int row)
{
    if (!table || !palette || !frame_bitmap.pixels || row < 0 || row >= frame_bitmap.height)
        return false;
    f.table = table;
    f.palette = palette;
    f.out = reinterpret_cast<std::uint8_t *>(frame_bitmap.pixels) +
            static_cast<std::ptrdiff_t>(row) * frame_bitmap.pitch;
    // The store's row holds width 32-bit pixels: twice as many 16-bit values.
    f.room = std::min(frame_bitmap.width * 2, frame_bitmap.pitch / 2);
    return f.room > 0;
}

} // namespace composite_kit
