// Band-limited step buffer. Reading integrates the stored differences, limits them to 16 bits
// and pulls the level back toward zero by 1/512 per sample (a gentle DC-removing high-pass).
// Arithmetic on the differences is 64-bit: a step is a level change times a table value of up
// to 2^15, and the levels of loud preamp settings reach 2^25.
#include "core/sound/step_buffer.h"

#include <array>
#include <cassert>
#include <cstdlib>
#include <cstring>

namespace {

using step_row = std::array<std::int16_t, 8>;

// Band-limited step response, 32 phases per sample (plus the closing row). A step's left half
// comes from row p, its right half from row 32 - p reversed.
constexpr std::array<step_row, 33> step_table{{
    {43, -115, 350, -488, 1136, -914, 5861, 21022},
    {44, -118, 348, -473, 1076, -799, 5274, 21001},
    {45, -121, 344, -454, 1011, -677, 4706, 20936},
    {46, -122, 336, -431, 942, -549, 4156, 20829},
    {47, -123, 327, -404, 868, -418, 3629, 20679},
    {47, -122, 316, -375, 792, -285, 3124, 20488},
    {47, -120, 303, -344, 714, -151, 2644, 20256},
    {46, -117, 289, -310, 634, -17, 2188, 19985},
    {46, -114, 273, -275, 553, 117, 1758, 19675},
    {44, -108, 255, -237, 471, 247, 1356, 19327},
    {43, -103, 237, -199, 390, 373, 981, 18944},
    {42, -98, 218, -160, 310, 495, 633, 18527},
    {40, -91, 198, -121, 231, 611, 314, 18078},
    {38, -84, 178, -81, 153, 722, 22, 17599},
    {36, -76, 157, -43, 80, 824, -241, 17092},
    {34, -68, 135, -3, 8, 919, -476, 16558},
    {32, -61, 115, 34, -60, 1006, -683, 16001},
    {29, -52, 94, 70, -123, 1083, -862, 15422},
    {27, -44, 73, 106, -184, 1152, -1015, 14824},
    {25, -36, 53, 139, -239, 1211, -1142, 14210},
    {22, -27, 34, 170, -290, 1261, -1244, 13582},
    {20, -20, 16, 199, -335, 1301, -1322, 12942},
    {18, -12, -3, 226, -375, 1331, -1376, 12293},
    {15, -4, -19, 250, -410, 1351, -1408, 11638},
    {13, 3, -35, 272, -439, 1361, -1419, 10979},
    {11, 9, -49, 292, -464, 1362, -1410, 10319},
    {9, 16, -63, 309, -483, 1354, -1383, 9660},
    {7, 22, -75, 322, -496, 1337, -1339, 9005},
    {6, 26, -85, 333, -504, 1312, -1280, 8355},
    {4, 31, -94, 341, -507, 1278, -1205, 7713},
    {3, 35, -102, 347, -506, 1238, -1119, 7082},
    {1, 40, -110, 350, -499, 1190, -1021, 6464},
    {0, 43, -115, 350, -488, 1136, -914, 5861},
}};

constexpr bool step_table_is_consistent()
{
    // Every phase's two halves sum to one whole step (2^15), and the last row is the first
    // moved one place later.
    for (int p = 0; p <= 32; ++p) {
        int sum = 0;
        for (int k = 0; k < 8; ++k)
            sum += step_table[p][k] + step_table[32 - p][k];
        if (sum != 32768)
            return false;
    }
    if (step_table[32][0] != 0)
        return false;
    for (int k = 1; k < 8; ++k)
        if (step_table[32][k] != step_table[0][k - 1])
            return false;
    return true;
}
static_assert(step_table_is_consistent());


// Bits 32-63 of the output position: 12 bits of sample index, 20 of fraction.
std::uint32_t step_position(const step_buffer *b, std::uint32_t time)
{
    return static_cast<std::uint32_t>((time * b->step_ratio + b->time_offset) >> 32);
}

// A step touches entries index .. index + 15; the index field has 12 bits, so with the usual
// capacity (4,410) every index fits. Smaller buffers drop what would land outside.
bool step_fits(const step_buffer *b, std::uint32_t index)
{
    return index + 16 <= static_cast<std::uint32_t>(b->capacity + stepbuf_guard_entries);
}

// The same step on both sides: the 16 products are formed once.
void add_band_limited_both(std::int64_t *left, std::int64_t *right, std::uint32_t index,
                           int phase, std::int64_t d1, std::int64_t d2)
{
    const step_row &a = step_table[phase];
    const step_row &b = step_table[phase + 1];
    const step_row &c = step_table[32 - phase];
    const step_row &e = step_table[31 - phase];
    std::int64_t *l = left + index;
    std::int64_t *r = right + index;
    for (int k = 0; k < 8; ++k) {
        std::int64_t v = a[k] * d1 + b[k] * d2;
        l[k] += v;
        r[k] += v;
    }
    for (int k = 0; k < 8; ++k) {
        std::int64_t v = c[7 - k] * d1 + e[7 - k] * d2;
        l[8 + k] += v;
        r[8 + k] += v;
    }
}

void add_band_limited(std::int64_t *deltas, std::uint32_t index, int phase, std::int64_t d1,
                      std::int64_t d2)
{
    const step_row &a = step_table[phase];
    const step_row &b = step_table[phase + 1];
    const step_row &c = step_table[32 - phase];
    const step_row &e = step_table[31 - phase];
    std::int64_t *out = deltas + index;
    for (int k = 0; k < 8; ++k)
        out[k] += a[k] * d1 + b[k] * d2;
    for (int k = 0; k < 8; ++k)
        out[8 + k] += c[7 - k] * d1 + e[7 - k] * d2;
}

std::int32_t ready_samples(const step_buffer *b)
{
    return static_cast<std::int32_t>(b->time_offset >> 52);
}

// Removes n read samples: the pending entries behind them move to the front.
void remove_samples(step_buffer *b, std::int32_t n)
{
    std::int32_t ready = ready_samples(b);
    if (n > ready)
        n = ready; // never wrap the position below the frame start
    b->time_offset -= static_cast<std::uint64_t>(n) << 52;
    std::int32_t total = b->capacity + stepbuf_guard_entries;
    std::int32_t remaining = ready - n + stepbuf_guard_entries;
    if (n + remaining > total)
        remaining = total - n;
    std::size_t bytes = static_cast<std::size_t>(remaining) * sizeof(std::int64_t);
    std::size_t cleared = static_cast<std::size_t>(n) * sizeof(std::int64_t);
    std::memmove(b->deltas_l, b->deltas_l + n, bytes);
    std::memmove(b->deltas_r, b->deltas_r + n, bytes);
    std::memset(b->deltas_l + remaining, 0, cleared);
    std::memset(b->deltas_r + remaining, 0, cleared);
}

std::int16_t limit16(std::int64_t accum)
{
    std::int64_t s = accum >> 15;
    if (s > 32767)
        return 32767;
    if (s < -32768)
        return -32768;
    return static_cast<std::int16_t>(s);
}

std::int32_t read_count(const step_buffer *b, std::int32_t count)
{
    std::int32_t n = ready_samples(b);
    if (n > b->capacity)
        n = b->capacity;
    return count < n ? (count > 0 ? count : 0) : n;
}

} // namespace

step_buffer *stepbuf_create(std::int32_t capacity)
{
    if (capacity <= 0)
        return nullptr;
    auto *b = static_cast<step_buffer *>(std::calloc(1, sizeof(step_buffer)));
    if (!b)
        return nullptr;
    std::size_t entries = static_cast<std::size_t>(capacity) + stepbuf_guard_entries;
    b->deltas_l = static_cast<std::int64_t *>(std::calloc(entries, sizeof(std::int64_t)));
    b->deltas_r = static_cast<std::int64_t *>(std::calloc(entries, sizeof(std::int64_t)));
    if (!b->deltas_l || !b->deltas_r) {
        stepbuf_free(b);
        return nullptr;
    }
    b->capacity = capacity;
    b->step_ratio = std::uint64_t{1} << 32;
    b->time_offset = std::uint64_t{1} << 31;
    return b;
}

void stepbuf_free(step_buffer *buffer)
{
    if (!buffer)
        return;
    std::free(buffer->deltas_l);
    std::free(buffer->deltas_r);
    std::free(buffer);
}

void stepbuf_configure_rates(step_buffer *buffer, double clock_rate, double sample_rate)
{
    // Extended precision keeps the last of the 52 fractional bits right; the ceiling makes a
    // frame never come out a sample short.
    long double q = 4503599627370496.0L * static_cast<long double>(sample_rate) /
                    static_cast<long double>(clock_rate);
    if (!(q >= 0.0L && q < 18446744073709551616.0L))
        return; // a zero or negative rate gives no usable ratio: keep the old one
    auto ratio = static_cast<std::uint64_t>(q);
    if (q > static_cast<long double>(ratio))
        ++ratio;
    buffer->step_ratio = ratio;
}

void stepbuf_reset(step_buffer *buffer)
{
    buffer->accum_l = 0;
    buffer->accum_r = 0;
    buffer->time_offset = buffer->step_ratio >> 1;
    std::size_t bytes =
        (static_cast<std::size_t>(buffer->capacity) + stepbuf_guard_entries) * sizeof(std::int64_t);
    std::memset(buffer->deltas_l, 0, bytes);
    std::memset(buffer->deltas_r, 0, bytes);
}

std::uint32_t stepbuf_clocks_for_samples(const step_buffer *buffer, std::uint32_t samples)
{
    if (samples > 4095)
        samples = 4095; // the index field holds 12 bits
    std::uint64_t needed = static_cast<std::uint64_t>(samples) << 52;
    if (needed < buffer->time_offset)
        return 0;
    return static_cast<std::uint32_t>((needed - buffer->time_offset + buffer->step_ratio - 1) /
                                      buffer->step_ratio);
}

void stepbuf_advance_frame(step_buffer *buffer, std::uint32_t clocks)
{
    buffer->time_offset += clocks * buffer->step_ratio;
}

std::int32_t stepbuf_samples_ready(const step_buffer *buffer) { return ready_samples(buffer); }

void stepbuf_add_step(step_buffer *buffer, std::uint32_t time, std::int32_t delta_l,
                      std::int32_t delta_r)
{
    if ((delta_l | delta_r) == 0)
        return;
    std::uint32_t pos = step_position(buffer, time);
    std::uint32_t index = pos >> 20;
    if (!step_fits(buffer, index))
        return;
    int phase = static_cast<int>((pos >> 15) & 31);
    std::int64_t frac = pos & 0x7FFF;
    std::int64_t l2 = (delta_l * frac) >> 15;
    std::int64_t l1 = delta_l - l2;
    if (delta_l == delta_r) {
        add_band_limited_both(buffer->deltas_l, buffer->deltas_r, index, phase, l1, l2);
        return;
    }
    add_band_limited(buffer->deltas_l, index, phase, l1, l2);
    std::int64_t r2 = (delta_r * frac) >> 15;
    add_band_limited(buffer->deltas_r, index, phase, delta_r - r2, r2);
}

void stepbuf_add_step_fast(step_buffer *buffer, std::uint32_t time, std::int32_t delta_l,
                           std::int32_t delta_r)
{
    if ((delta_l | delta_r) == 0)
        return;
    std::uint32_t pos = step_position(buffer, time);
    std::uint32_t index = pos >> 20;
    if (!step_fits(buffer, index))
        return;
    std::int64_t frac = (pos >> 5) & 0x7FFF;
    // Lands 7 to 8 samples late, as the centre of the band-limited response does.
    std::int64_t l = delta_l, r = delta_r;
    buffer->deltas_l[index + 7] += l * 32768 - l * frac;
    buffer->deltas_l[index + 8] += l * frac;
    buffer->deltas_r[index + 7] += r * 32768 - r * frac;
    buffer->deltas_r[index + 8] += r * frac;
}

std::int32_t stepbuf_read_stereo(step_buffer *buffer, std::int16_t *out, std::int32_t count)
{
    std::int32_t n = read_count(buffer, count);
    std::int64_t al = buffer->accum_l, ar = buffer->accum_r;
    for (std::int32_t j = 0; j < n; ++j) {
        std::int16_t sl = limit16(al);
        std::int16_t sr = limit16(ar);
        out[2 * j] = sl;
        out[2 * j + 1] = sr;
        al += buffer->deltas_l[j] - sl * 64;
        ar += buffer->deltas_r[j] - sr * 64;
    }
    buffer->accum_l = al;
    buffer->accum_r = ar;
    remove_samples(buffer, n);
    return n;
}

std::int32_t stepbuf_read_mixed3(step_buffer *main, step_buffer *second, step_buffer *third,
                                 std::int16_t *out, std::int32_t count)
{
    assert(second && third);
    std::int32_t n = read_count(main, count);
    // The other two follow the main buffer's count; they never hold fewer entries than it.
    if (n > second->capacity)
        n = second->capacity;
    if (n > third->capacity)
        n = third->capacity;
    std::int64_t al = main->accum_l, ar = main->accum_r;
    for (std::int32_t j = 0; j < n; ++j) {
        std::int16_t sl = limit16(al);
        std::int16_t sr = limit16(ar);
        out[2 * j] = sl;
        out[2 * j + 1] = sr;
        al += main->deltas_l[j] + second->deltas_l[j] + third->deltas_l[j] - sl * 64;
        ar += main->deltas_r[j] + second->deltas_r[j] + third->deltas_r[j] - sr * 64;
    }
    main->accum_l = al;
    main->accum_r = ar;
    remove_samples(main, n);
    remove_samples(second, n);
    remove_samples(third, n);
    return n;
}
