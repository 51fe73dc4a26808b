// YM2612 save block: 3,384 bytes, little-endian, written field by field. Six channel records of
// 360 bytes (four operators of 76), the chip fields, then one detune-row byte per operator.
// Reference fields (routes, detune rows) have reserved places and are rebuilt on load; every
// field that indexes a table, counts a shift or drives a loop is brought back into range.
#include "core/sound/ym2612.h"

#include "core/state_io.h"

namespace {

constexpr int operator_bytes = 76;
constexpr int channel_bytes = 360;
constexpr int image_bytes = 3336;
static_assert(4 * operator_bytes + 56 == channel_bytes);
static_assert(6 * channel_bytes + 1176 == image_bytes);
static_assert(image_bytes + 48 == ym2612_save_size);

void save_operator(state_writer &w, const ym2612_operator &op)
{
    w.u32(0); // place of the detune row reference
    w.u8(op.ks_shift);
    w.zeros(3);
    w.u32(op.ar_base);
    w.u32(op.d1r_base);
    w.u32(op.d2r_base);
    w.u32(op.rr_base);
    w.u8(op.rate_scale);
    w.zeros(3);
    w.u32(op.multiple);
    w.u32(op.phase);
    w.u32(op.phase_step);
    w.u8(op.env_state);
    w.zeros(3);
    w.u32(op.total_level);
    w.u32(static_cast<std::uint32_t>(op.level));
    w.u32(static_cast<std::uint32_t>(op.sustain_level));
    w.u32(op.env_out);
    for (const auto &pair : op.rates) {
        w.u8(pair[0]);
        w.u8(pair[1]);
    }
    w.u8(op.ssg_eg);
    w.u8(op.ssg_invert);
    w.u8(op.key_on);
    w.u8(0);
    w.u32(op.am_enable);
}

void save_channel(state_writer &w, const ym2612_channel &ch)
{
    for (const auto &op : ch.op)
        save_operator(w, op);
    w.u8(ch.algorithm);
    w.u8(ch.fb_shift);
    w.zeros(2);
    w.u32(static_cast<std::uint32_t>(ch.op1_history[0]));
    w.u32(static_cast<std::uint32_t>(ch.op1_history[1]));
    w.zeros(5 * 4); // places of the four routes and the delay target
    w.u32(static_cast<std::uint32_t>(ch.delay_value));
    w.u32(ch.pm_depth);
    w.u8(ch.am_shift);
    w.zeros(3);
    w.u32(ch.base_step);
    w.u8(ch.key_code);
    w.zeros(3);
    w.u32(ch.freq_word);
}

template <typename T> T clamp(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

std::uint32_t at_most(std::uint32_t v, std::uint32_t hi) { return v > hi ? hi : v; }

std::uint8_t at_most8(std::uint8_t v, std::uint8_t hi) { return v > hi ? hi : v; }

// A rate pair: a shift of at most 11 and the start of one of the 19 increment rows.
void load_rate_pair(state_reader &r, std::uint8_t pair[2])
{
    pair[0] = at_most8(r.u8(), 11);
    pair[1] = static_cast<std::uint8_t>(at_most8(r.u8(), 18 * 8) & ~7u);
}

void load_operator(state_reader &r, ym2612_operator &op)
{
    r.u32();
    op.ks_shift = at_most8(r.u8(), 3);
    r.skip(3);
    // Rate bases and scale keep every rate index below the tables' 128 entries.
    op.ar_base = at_most(r.u32(), 94);
    op.d1r_base = at_most(r.u32(), 94);
    op.d2r_base = at_most(r.u32(), 94);
    op.rr_base = at_most(r.u32(), 94);
    op.rate_scale = at_most8(r.u8(), 31);
    r.skip(3);
    op.multiple = at_most(r.u32(), 30);
    op.phase = r.u32();
    op.phase_step = r.u32();
    op.env_state = at_most8(r.u8(), ym2612_env_attack);
    r.skip(3);
    op.total_level = at_most(r.u32(), 127 * 8);
    // Levels stay where the envelope arithmetic keeps them (SSG key-off reaches -0x1FF).
    op.level = clamp<std::int32_t>(static_cast<std::int32_t>(r.u32()), -0x200, 0x3FF);
    op.sustain_level = clamp<std::int32_t>(static_cast<std::int32_t>(r.u32()), 0, 992);
    op.env_out = r.u32();
    for (auto &pair : op.rates)
        load_rate_pair(r, pair);
    op.ssg_eg = r.u8() & 0x0F;
    op.ssg_invert = r.u8() & 4;
    op.key_on = r.u8() & 1;
    r.u8();
    op.am_enable = r.u32();
}

void load_channel(state_reader &r, ym2612_channel &ch)
{
    for (auto &op : ch.op)
        load_operator(r, op);
    ch.algorithm = r.u8() & 7;
    ch.fb_shift = clamp<std::uint8_t>(r.u8(), 3, 10);
    r.skip(2);
    for (auto &h : ch.op1_history)
        h = clamp<std::int32_t>(static_cast<std::int32_t>(r.u32()), -8192, 8192);
    for (int i = 0; i < 5; ++i)
        r.u32();
    // At most the sum of three operator outputs reaches the delay cell.
    ch.delay_value = clamp<std::int32_t>(static_cast<std::int32_t>(r.u32()), -32768, 32768);
    ch.pm_depth = r.u32() & 0xE0;
    ch.am_shift = at_most8(r.u8(), 8);
    r.skip(3);
    ch.base_step = r.u32();
    ch.key_code = r.u8() & 31;
    r.skip(3);
    ch.freq_word = r.u32() & 0x3FFF;
}

} // namespace

int ym2612_save_state(std::uint8_t *buffer)
{
    const ym2612_state &s = ym2612;
    state_writer w{buffer};
    for (const auto &ch : s.channels)
        save_channel(w, ch);
    w.u8(s.dac_enable);
    w.zeros(3);
    w.u32(static_cast<std::uint32_t>(s.dac_sample));
    w.u16(s.address_latch);
    w.u8(s.status);
    w.u8(0);
    w.u32(s.mode_bits);
    w.u8(s.freq_high_latch);
    w.zeros(3);
    w.u32(s.timer_a_value);
    w.u32(static_cast<std::uint32_t>(s.timer_a_period));
    w.u32(static_cast<std::uint32_t>(s.timer_a_count));
    w.u32(s.timer_b_value);
    w.u32(static_cast<std::uint32_t>(s.timer_b_period));
    w.u32(static_cast<std::uint32_t>(s.timer_b_count));
    for (const auto &row : s.detune_table)
        for (std::int32_t d : row)
            w.u32(static_cast<std::uint32_t>(d));
    for (std::uint32_t b : s.ch3_base_step)
        w.u32(b);
    w.u8(s.ch3_freq_high_latch);
    for (std::uint8_t k : s.ch3_key_code)
        w.u8(k);
    for (std::uint32_t f : s.ch3_freq_word)
        w.u32(f);
    w.u8(s.csm_key_flag);
    w.zeros(3);
    for (const auto &pan : s.pan_mask) {
        w.u32(static_cast<std::uint32_t>(pan[0]));
        w.u32(static_cast<std::uint32_t>(pan[1]));
    }
    w.u32(s.env_counter);
    w.u32(s.env_divider);
    w.u8(s.lfo_position);
    w.zeros(3);
    w.u32(s.lfo_divider);
    w.u32(s.lfo_rate);
    w.u32(s.lfo_am_level);
    w.u32(s.lfo_pm_step);
    for (const auto &ch : s.channels)
        for (const auto &op : ch.op) {
            w.u8(op.detune_row);
            w.u8(0);
        }
    return static_cast<int>(w.size);
}

int ym2612_load_state(const std::uint8_t *buffer, std::size_t length)
{
    if (length < static_cast<std::size_t>(ym2612_save_size))
        return 0;
    ym2612_state &s = ym2612;
    state_reader r{buffer, length};
    for (auto &ch : s.channels)
        load_channel(r, ch);
    s.dac_enable = r.u8() & 0x80;
    r.skip(3);
    s.dac_sample = clamp<std::int32_t>(static_cast<std::int32_t>(r.u32()), -8192, 8128);
    s.address_latch = r.u16() & 0x1FF;
    s.status = r.u8() & 3;
    r.u8();
    s.mode_bits = r.u32() & 0xFF;
    s.freq_high_latch = r.u8() & 0x3F;
    r.skip(3);
    // The periods follow from the values exactly as the register writes compute them; a zero
    // timer B period would never end the reload loop.
    s.timer_a_value = r.u32() & 0x3FF;
    r.u32();
    s.timer_a_period = 1024 - static_cast<std::int32_t>(s.timer_a_value);
    s.timer_a_count = clamp<std::int32_t>(static_cast<std::int32_t>(r.u32()), 0, 1024);
    s.timer_b_value = r.u32() & 0xFF;
    r.u32();
    s.timer_b_period = (256 - static_cast<std::int32_t>(s.timer_b_value)) * 16;
    s.timer_b_count = clamp<std::int32_t>(static_cast<std::int32_t>(r.u32()), 0, 4096);
    for (auto &row : s.detune_table)
        for (auto &d : row)
            d = static_cast<std::int32_t>(r.u32());
    for (auto &b : s.ch3_base_step)
        b = r.u32();
    s.ch3_freq_high_latch = r.u8() & 0x3F;
    for (auto &k : s.ch3_key_code)
        k = r.u8() & 31;
    for (auto &f : s.ch3_freq_word)
        f = r.u32() & 0x3FFF;
    s.csm_key_flag = r.u8();
    r.skip(3);
    // Each side's pan bit is on or off: a mask is all ones or zero, which keeps the channel
    // sums within the outputs' own range.
    for (auto &pan : s.pan_mask) {
        pan[0] = r.u32() ? -1 : 0;
        pan[1] = r.u32() ? -1 : 0;
    }
    s.env_counter = at_most(r.u32(), 4095);
    s.env_divider = at_most(r.u32(), 2);
    s.lfo_position = r.u8() & 127;
    r.skip(3);
    s.lfo_divider = r.u32();
    s.lfo_rate = at_most(r.u32(), 108);
    s.lfo_am_level = at_most(r.u32(), 126);
    s.lfo_pm_step = r.u32() & 31;
    if (s.lfo_rate && s.lfo_divider > s.lfo_rate)
        s.lfo_divider = s.lfo_rate;
    for (auto &ch : s.channels) {
        for (auto &op : ch.op) {
            op.detune_row = r.u8() & 7;
            r.u8();
        }
        ym2612_set_routes(ch);
    }
    return static_cast<int>(r.size);
}
