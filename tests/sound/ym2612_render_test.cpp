// YM2612 rendering: output offsets and clamps, the DAC, operator and feedback levels, envelope
// and LFO timing, the timers and CSM, the special mode's pitches, and the equality of one long
// render with many short ones.
#include "core/sound/ym2612.h"
#include "core/sound/ym2612_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using sample_pair = std::int32_t[2];

// Drives the one global chip through its ports, then reads rendered samples or the chip's own
// fields. SetUp leaves chip type 2 selected and the registers cleared, so a test that needs
// another variant selects it after SetUp.
class Ym2612Render : public ::testing::Test {
protected:
    void SetUp() override
    {
        ym2612_build_tables();
        ym2612_set_chip_type(2);
        ym2612_clear_chip();
    }
    static void write(std::uint32_t address, std::uint32_t data)
    {
        // Bit 8 of the address picks the register part: 0x1B6 latches 0xB6 on port 2 and sends its
        // data to port 3. The latch comes first, since data goes to the latched register.
        ym2612_write_port(address & 0x100 ? 2 : 0, static_cast<std::int32_t>(address & 0xFF));
        ym2612_write_port(address & 0x100 ? 3 : 1, static_cast<std::int32_t>(data));
    }
    static std::vector<std::int32_t> render_left(int count)
    {
        std::vector<std::int32_t> pairs(2 * static_cast<std::size_t>(count));
        ym2612_render(reinterpret_cast<sample_pair *>(pairs.data()), count);
        std::vector<std::int32_t> left(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            left[i] = pairs[2 * i];
        return left;
    }
    // A plain sine on channel 1: algorithm 7 with only operator 4 audible, instant attack.
    static void sine_voice(std::uint32_t block, std::uint32_t fnum)
    {
        write(0xB0, 0x07);
        for (std::uint32_t op : {0x40u, 0x44u, 0x48u})
            write(op, 0x7F);
        write(0x4C, 0x00);
        write(0x3C, 0x01); // MUL 1
        write(0x5C, 0x1F);
        // The high byte goes first because it is only latched; the low write then combines both.
        // Block 4 with F-number 600 (0x258) gives 0x22 and then 0x58.
        write(0xA4, (block << 3) | (fnum >> 8));
        write(0xA0, fnum & 0xFF);
        write(0x28, 0x80);
    }
    // Counts rising crossings only, one per period, and divides the periods between the first and
    // the last by their distance in samples. The signal needs at least two crossings, or that
    // distance is zero.
    static double zero_crossing_hz(const std::vector<std::int32_t> &s)
    {
        int first = -1, last = -1, crossings = 0;
        for (std::size_t i = 1; i < s.size(); ++i)
            if (s[i - 1] < 0 && s[i] >= 0) {
                if (first < 0)
                    first = static_cast<int>(i);
                last = static_cast<int>(i);
                ++crossings;
            }
        double sample_rate = 53693175.0 / 1008.0;
        return (crossings - 1) * sample_rate / (last - first);
    }
};

TEST_F(Ym2612Render, SilentChipOutputsZeroOrTheDiscreteChipsOffsets)
{
    auto out = render_left(4);
    EXPECT_EQ(out[3], 0);
    ym2612_set_chip_type(0);
    write(0xB4, 0x40); // channel 1 right only: offsets do not follow panning
    std::int32_t pairs[4][2];
    ym2612_render(pairs, 4);
    EXPECT_EQ(pairs[3][0], 768);
    EXPECT_EQ(pairs[3][1], 768);
}

TEST_F(Ym2612Render, DacReplacesChannel6)
{
    ym2612_set_chip_type(0);
    write(0x2A, 0x00);
    write(0x2B, 0x80);
    std::int32_t pairs[2][2];
    ym2612_render(pairs, 2);
    // DAC byte 0 is a sample of -8192. Its negative channel gets -96 and the five silent ones 128
    // each: -8192 - 96 + 640 = -7648.
    EXPECT_EQ(pairs[1][0], -7648);
    EXPECT_EQ(pairs[1][1], -7648);
    // A negative output on a muted side still moves it, by -128 instead of -96.
    write(0x1B6, 0x40);
    ym2612_render(pairs, 1);
    // The left side is now muted and holds offsets alone, -128 + 640 = 512; the right keeps its
    // earlier -7648.
    EXPECT_EQ(pairs[0][0], -128 + 5 * 128);
    EXPECT_EQ(pairs[0][1], -8192 - 96 + 5 * 128);
}

TEST_F(Ym2612Render, OneCarrierPeaksAtTheTablesLimitAndTheMaskTrimsIt)
{
    sine_voice(4, 600);
    // Block 4 and F-number 600 advance the phase by 4800 / 2^20 of a period per sample, so 16384
    // samples span 75 periods and meet both peaks.
    auto out = render_left(16384);
    std::int32_t hi = 0, lo = 0;
    for (auto v : out) {
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    EXPECT_EQ(hi, 8168);
    EXPECT_EQ(lo, -8168);

    SetUp();
    ym2612_set_chip_type(1);
    sine_voice(4, 600);
    out = render_left(16384);
    hi = lo = 0;
    for (auto v : out) {
        hi = std::max(hi, v);
        lo = std::min(lo, v);
        ASSERT_EQ(v % 32, 0);
    }
    // Clearing the low five bits rounds toward minus infinity: 8168 becomes 8160 but -8168 becomes
    // -8192, so the trimmed wave is not symmetrical.
    EXPECT_EQ(hi, 8160);
    EXPECT_EQ(lo, -8192);
}

TEST_F(Ym2612Render, SeveralCarriersClampAt8191)
{
    sine_voice(4, 600);
    write(0x40, 0x00);
    write(0x48, 0x00);
    write(0x44, 0x00);
    for (std::uint32_t r : {0x50u, 0x54u, 0x58u})
        write(r, 0x1F);
    for (std::uint32_t r : {0x30u, 0x34u, 0x38u})
        write(r, 0x01);
    // Operator 4 is already keyed and does not restart, but no sample has been rendered since, so
    // all four run in phase. Their peaks would add up to 4 x 8168 = 32672, far beyond the clamp.
    write(0x28, 0xF0);
    auto out = render_left(2000);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 8191);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -8192);
}

TEST_F(Ym2612Render, ToneHasThePitchOfItsFNumberAndBlock)
{
    // Frequency = F-number x 2^(block - 1) x sample rate / 2^20 at MUL 1.
    struct tone_case {
        std::uint32_t block, fnum;
    };
    for (auto t : {tone_case{4, 644}, tone_case{3, 1000}, tone_case{5, 300}}) {
        SetUp();
        sine_voice(t.block, t.fnum);
        double expected = t.fnum * std::ldexp(1.0, static_cast<int>(t.block) - 1) *
                          (53693175.0 / 1008.0) / 1048576.0;
        // 53267 samples are about one second. Block 4 with F-number 644 should give 644 x 8 x
        // 53267 / 1048576, about 261.7 Hz, with some 0.5 Hz of tolerance.
        double measured = zero_crossing_hz(render_left(53267));
        EXPECT_NEAR(measured, expected, expected * 0.002) << t.block << "/" << t.fnum;
    }
}

TEST_F(Ym2612Render, FeedbackZeroAddsNothingAndFeedback7AddsAnEighth)
{
    ym2612_channel &ch = ym2612.channels[0];
    write(0xB0, 0x07);
    write(0x40, 0x00);
    write(0x50, 0x1F);
    write(0x28, 0x10);
    // Rendering no samples writes no output but brings the phase steps marked stale by register
    // writes up to date.
    ym2612_render(nullptr, 0);
    ch.op1_history[0] = 400;
    ch.op1_history[1] = 400;
    std::int32_t pair[1][2];
    ch.op[0].phase = 0;
    ym2612_render(pair, 1);
    EXPECT_EQ(pair[0][0], ym2612_power_table[ym2612_log_sine_table[0]]);

    write(0xB0, 0x3F);
    ch.op1_history[0] = 400;
    ch.op1_history[1] = 400;
    ch.op[0].phase = 0;
    ym2612_render(pair, 1);
    // Feedback 7 shifts the sum of both history values right by 3: (400 + 400) >> 3 = 100, so
    // phase 0 reads sine entry 100. Feedback 0 shifts by 10, and 800 >> 10 is 0.
    EXPECT_EQ(pair[0][0], ym2612_power_table[ym2612_log_sine_table[100]]);
}

TEST_F(Ym2612Render, AttackStepsFollowTheIncrementAndTheEnvelopeCounterWraps)
{
    ym2612_operator &op = ym2612.channels[0].op[0];
    // The first envelope step comes on the third sample, with counter 1.
    op.env_state = ym2612_env_attack;
    op.level = 1023;
    // The first rate entry is a shift, where 0 allows a change on every envelope step; the second
    // is the offset of a row of eight increments.
    op.rates[ym2612_rate_attack][0] = 0;
    op.rates[ym2612_rate_attack][1] = 4 * 8; // increments of 1
    std::int32_t pairs[3][2];
    ym2612_render(pairs, 2);
    EXPECT_EQ(op.level, 1023);
    ym2612_render(pairs, 1);
    EXPECT_EQ(ym2612.env_counter, 1u);
    // An attack step adds (~level * increment) >> 4. At 1023 that is -1024 >> 4 = -64, giving 959;
    // increment 8 makes it -512, giving 511.
    EXPECT_EQ(op.level, 959);
    op.level = 1023;
    op.rates[ym2612_rate_attack][1] = 16 * 8; // increments of 8
    ym2612_render(pairs, 3);
    EXPECT_EQ(op.level, 511);
    op.level = 1;
    op.rates[ym2612_rate_attack][1] = 4 * 8;
    ym2612_render(pairs, 3);
    // From 1 the step is -2 >> 4, which rounds down to -1, so the attack does reach 0. With a
    // sustain level of 0 the envelope then passes over decay.
    EXPECT_EQ(op.level, 0);
    EXPECT_EQ(op.env_state, ym2612_env_sustain);

    ym2612.env_counter = 4095;
    ym2612.env_divider = 2;
    ym2612_render(pairs, 1);
    // The 12-bit counter goes from 4095 to 1, leaving out 0. A divider of 2 makes the very next
    // sample the one that steps the envelope.
    EXPECT_EQ(ym2612.env_counter, 1u);
}

TEST_F(Ym2612Render, LfoStepsAfterItsRateAndRunsATriangle)
{
    write(0x22, 0x0F); // rate 5 samples per step
    std::int32_t pairs[5][2];
    ym2612_render(pairs, 4);
    EXPECT_EQ(ym2612.lfo_position, 0);
    ym2612_render(pairs, 1);
    EXPECT_EQ(ym2612.lfo_position, 1);
    // The AM level starts at 126 and has dropped by 2 at position 1. The PM step is the position
    // divided by 4, so it first changes after 20 samples.
    EXPECT_EQ(ym2612.lfo_am_level, 124u);
    EXPECT_EQ(ym2612.lfo_pm_step, 0u);
    ym2612_render(pairs, 5);
    ym2612_render(pairs, 5);
    ym2612_render(pairs, 5);
    EXPECT_EQ(ym2612.lfo_position, 4);
    EXPECT_EQ(ym2612.lfo_pm_step, 1u);
}

TEST_F(Ym2612Render, TimerAOverflowKeysChannel3InCsmMode)
{
    write(0x24, 0xFF);
    write(0x25, 0x03); // period 1: overflows every sample
    for (std::uint32_t r : {0x52u, 0x56u, 0x5Au, 0x5Eu})
        write(r, 0x1F);
    write(0x27, 0x85); // CSM, timer A counting and flagging
    std::int32_t pairs[4][2];
    ym2612_render(pairs, 1);
    EXPECT_EQ(ym2612_read_status() & 1, 1);
    for (auto &op : ym2612.channels[2].op) {
        EXPECT_NE(op.env_state, ym2612_env_off);
        EXPECT_EQ(op.key_on, 0);
    }
    ym2612_render(pairs, 4);
    for (auto &op : ym2612.channels[2].op)
        EXPECT_NE(op.env_state, ym2612_env_release);
    // Leaving CSM releases the CSM key-on.
    write(0x27, 0x05);
    for (auto &op : ym2612.channels[2].op)
        EXPECT_EQ(op.env_state, ym2612_env_release);
    EXPECT_EQ(ym2612.csm_key_flag, 0);
}

// Channel 3 is silent when the call starts; the CSM key-on inside the call must still sound it.
TEST_F(Ym2612Render, CsmKeyOnSoundsChannel3WithinTheSameCall)
{
    write(0xB2, 0x07); // algorithm 7: every operator is a carrier
    write(0xB6, 0xC0);
    for (std::uint32_t r : {0x32u, 0x36u, 0x3Au, 0x3Eu})
        write(r, 0x01);
    for (std::uint32_t r : {0x42u, 0x46u, 0x4Au, 0x4Eu})
        write(r, 0x00);
    for (std::uint32_t r : {0x52u, 0x56u, 0x5Au, 0x5Eu})
        write(r, 0x1F);
    write(0xA6, 0x22);
    write(0xA2, 0x69);
    write(0x24, 0xFF);
    write(0x25, 0x03); // period 1: overflows every sample
    write(0x27, 0x85);
    // Register 0x28 is not written in this test, so a nonzero sample can come only from the CSM
    // key-on.
    const std::vector<std::int32_t> left = render_left(64);
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](std::int32_t v) { return v != 0; }));
}

TEST_F(Ym2612Render, TimerBCountsOncePerCallAndReloads)
{
    write(0x26, 0xFF); // period 16
    write(0x27, 0x0A);
    std::vector<std::int32_t> pairs(2 * 40);
    ym2612_render(reinterpret_cast<sample_pair *>(pairs.data()), 40);
    // The whole call is taken off at once: 16 - 40 = -24, and adding the period until the count is
    // positive gives -8, then 8.
    EXPECT_EQ(ym2612.timer_b_count, 8);
    EXPECT_EQ(ym2612_read_status() & 2, 2);
}

TEST_F(Ym2612Render, SpecialModeGivesOperators1To3TheirOwnFrequencies)
{
    write(0x27, 0x40);
    write(0xB2, 0x07);
    write(0xAC, 0x22);
    write(0xA9, 0x69); // slot 1: operator 1
    write(0xAD, 0x1A);
    write(0xAA, 0x10); // slot 2: operator 2
    write(0xAE, 0x2B);
    write(0xA8, 0x00); // slot 0: operator 3
    write(0xA6, 0x13);
    write(0xA2, 0x45); // channel 3 itself: operator 4
    ym2612_render(nullptr, 0);
    // Operators are stored in the order 1, 3, 2, 4, so slot 0, meant for operator 3, shows up at
    // op[1] and slot 2 at op[2].
    const ym2612_channel &ch = ym2612.channels[2];
    // MUL 0 halves every step.
    EXPECT_EQ(ch.op[0].phase_step, ym2612.ch3_base_step[1] >> 1);
    EXPECT_EQ(ch.op[2].phase_step, ym2612.ch3_base_step[2] >> 1);
    EXPECT_EQ(ch.op[1].phase_step, ym2612.ch3_base_step[0] >> 1);
    EXPECT_EQ(ch.op[3].phase_step, ch.base_step >> 1);
    // Block 4 and F-number 0x269 (617) give 617 x 8 = 4936, halved to 2468.
    EXPECT_EQ(ch.op[0].phase_step, 2468u);
    EXPECT_NE(ch.op[1].phase_step, ch.op[3].phase_step);
}

TEST_F(Ym2612Render, SsgEgRepeatsTheAttackEachTimeTheLevelRunsOut)
{
    ym2612_operator &op = ym2612.channels[0].op[3];
    sine_voice(4, 600);
    write(0x9C, 0x08); // SSG-EG on, repeat
    write(0x5C, 0x1F);
    write(0x6C, 0x1F); // fast decay
    write(0x7C, 0x1F);
    write(0x8C, 0xF0);
    int restarts = 0;
    std::int32_t pair[1][2];
    for (int i = 0; i < 5000; ++i) {
        std::int32_t before = op.level;
        ym2612_render(pair, 1);
        // A restart shows as a drop from at least 0x200 to 0 within one sample, which the instant
        // attack of rate 31 makes possible.
        restarts += before >= 0x200 && op.level == 0;
    }
    EXPECT_GT(restarts, 3);
}

// A channel that never sounds is rendered in bulk; its phases must still run as a sounding
// channel's do, so a later key-off/key-on pair finds the same phase. Channel 1 is keyed on at
// full attenuation (audible to nobody, but rendered sample by sample), channel 2 is never keyed.
TEST_F(Ym2612Render, SilentChannelsPhasesRunAsASoundingTwinsDo)
{
    for (std::uint32_t slot : {0u, 1u}) {
        write(0xB0 + slot, 0x07);
        for (std::uint32_t op = 0; op < 16; op += 4) {
            write(0x30 + op + slot, 0x30 + op / 4 + 1); // detune 3, MUL 1-4
            write(0x40 + op + slot, 0x7F);
        }
        write(0xA4 + slot, (3 << 3) | 2);
        write(0xA0 + slot, 0x9B);
    }
    write(0x28, 0xF0);
    std::vector<std::int32_t> pairs(2 * 3001);
    ym2612_render(reinterpret_cast<sample_pair *>(pairs.data()), 3001);
    ym2612_render(reinterpret_cast<sample_pair *>(pairs.data()), 7);
    for (int k = 0; k < 4; ++k) {
        // Guards the comparison below: phases that both stood still at 0 would be equal too.
        EXPECT_NE(ym2612.channels[0].op[k].phase, 0u);
        EXPECT_EQ(ym2612.channels[1].op[k].phase, ym2612.channels[0].op[k].phase) << "operator " << k;
    }
}

TEST_F(Ym2612Render, OneLongRenderEqualsManyShortOnes)
{
    auto program = [] {
        ym2612_build_tables();
        ym2612_set_chip_type(0);
        ym2612_clear_chip();
        write(0x22, 0x0B);
        write(0xB0, 0x32);
        write(0xB4, 0xF3);
        for (std::uint32_t r = 0x30; r < 0x40; r += 4)
            write(r, 0x71);
        for (std::uint32_t r : {0x40u, 0x44u, 0x48u, 0x4Cu})
            write(r, 0x10);
        for (std::uint32_t r : {0x50u, 0x54u, 0x58u, 0x5Cu})
            write(r, 0x58);
        for (std::uint32_t r : {0x60u, 0x64u, 0x68u, 0x6Cu})
            write(r, 0x85);
        for (std::uint32_t r : {0x80u, 0x84u, 0x88u, 0x8Cu})
            write(r, 0x37);
        write(0x90, 0x0D);
        write(0xA4, 0x1A);
        write(0xA0, 0x80);
        write(0x24, 0xF0);
        write(0x27, 0x05);
        write(0x28, 0xF0);
    };
    const int total = 3000;
    program();
    std::vector<std::int32_t> whole(2 * total);
    ym2612_render(reinterpret_cast<sample_pair *>(whole.data()), total);
    program();
    std::vector<std::int32_t> pieces(2 * total);
    int at = 0, step = 1;
    while (at < total) {
        int n = std::min(step, total - at);
        ym2612_render(reinterpret_cast<sample_pair *>(pieces.data() + 2 * at), n);
        at += n;
        // Pieces grow from 1 to 7 samples and start over, so calls end at varying points of the
        // three-sample envelope divider. After 107 rounds and pieces of 1 and 2, 2999 samples are
        // done and the next piece is cut to 1.
        step = step % 7 + 1;
    }
    EXPECT_EQ(whole, pieces);
}

} // namespace
