// YM2612 tables, registers, key on and off, timers, the variants, the reset and the save block.
#include "core/sound/ym2612.h"
#include "core/sound/ym2612_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Works on the one global chip, set to the discrete type 0 and cleared before each test. Writes go
// through the ports, while results are read straight from the chip's fields, with channels counted
// from 0.
class Ym2612 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ym2612_build_tables();
        ym2612_set_chip_type(0);
        ym2612_clear_chip();
    }
    static void write(std::uint32_t address, std::uint32_t data)
    {
        ym2612_write_port(address & 0x100 ? 2 : 0, static_cast<std::int32_t>(address & 0xFF));
        ym2612_write_port(address & 0x100 ? 3 : 1, static_cast<std::int32_t>(data));
    }
    static ym2612_channel &ch(int c) { return ym2612.channels[c]; }
};

TEST_F(Ym2612, ComputedTablesHoldTheirReferenceValues)
{
    // Entries come in pairs, the positive value at the even index and its negative at the odd one.
    // The value halves every 512 entries: 8168 at 0, 4084 at 512.
    EXPECT_EQ(ym2612_power_table[0], 8168);
    EXPECT_EQ(ym2612_power_table[1], -8168);
    EXPECT_EQ(ym2612_power_table[2], 8148);
    EXPECT_EQ(ym2612_power_table[4], 8124);
    EXPECT_EQ(ym2612_power_table[256], 5776);
    EXPECT_EQ(ym2612_power_table[510], 4096);
    EXPECT_EQ(ym2612_power_table[512], 4084);
    EXPECT_EQ(ym2612_power_table[6655], -1);
    const std::pair<int, std::uint32_t> sine[] = {{0, 4274}, {1, 3462}, {2, 3086}, {255, 0},
                                                  {256, 0},  {511, 4274}, {512, 4275}, {767, 1}};
    for (auto [k, v] : sine)
        EXPECT_EQ(ym2612_log_sine_table[k], v) << k;
    for (int k = 0; k < 512; ++k) {
        ASSERT_EQ(ym2612_log_sine_table[k], ym2612_log_sine_table[511 - k]) << k;
        // The second half of the sine is the first with 1 added, which selects the odd, negative
        // entry of the power table.
        ASSERT_EQ(ym2612_log_sine_table[512 + k], ym2612_log_sine_table[k] + 1) << k;
    }
    // The table holds 256 entries for each of 128 F-number values, split into 32 steps per PM
    // depth; this row is the last value at depth 7.
    const std::int32_t *row = ym2612_pm_offset_table + 127 * 256 + 7 * 32;
    EXPECT_EQ(row[7], 190);
    EXPECT_EQ(row[8], 190);
    EXPECT_EQ(row[16], 0);
    EXPECT_EQ(row[23], -190);
    for (int f = 0; f < 128; ++f)
        for (int s = 0; s < 32; ++s)
            ASSERT_EQ(ym2612_pm_offset_table[f * 256 + s], 0);
    EXPECT_EQ(ym2612.detune_table[6][31], -16);
    EXPECT_EQ(ym2612.detune_table[3][25], 17);
}

TEST_F(Ym2612, RateTablesPickRowsAndShifts)
{
    EXPECT_EQ(ym2612_rate_row_table[93], 16 * 8);
    EXPECT_EQ(ym2612_rate_shift_table[93], 0);
    EXPECT_EQ(ym2612_rate_row_table[0], 18 * 8);
    // Both tables are indexed by 32 plus the rate. Four neighbouring rates share a shift and
    // differ in row: 34 has row 2 at shift 11, and 36 begins again at row 0 with shift 10.
    EXPECT_EQ(ym2612_rate_shift_table[33], 11);
    EXPECT_EQ(ym2612_rate_row_table[34], 2 * 8);
    EXPECT_EQ(ym2612_rate_shift_table[34], 11);
    EXPECT_EQ(ym2612_rate_row_table[36], 0);
    EXPECT_EQ(ym2612_rate_shift_table[36], 10);
}

TEST_F(Ym2612, FrequencyWritesUseTheSharedHighLatch)
{
    write(0xA4, 0x22);
    write(0xA0, 0x69);
    EXPECT_EQ(ch(0).key_code, 16);
    // 0x22 and 0x69 are block 4 and F-number 0x269 (617): the step is 617 x 8 = 4936 and the
    // frequency word 4 x 2048 + 617 = 8809.
    EXPECT_EQ(ch(0).base_step, 4936u);
    EXPECT_EQ(ch(0).freq_word, 8809u);
    // A frequency write only marks the operators' steps stale; a render works them out, so
    // phase_step means nothing until then.
    EXPECT_EQ(ch(0).op[0].phase_step, ym2612_stale_step);
    write(0xA1, 0x69); // no new A5: block 4 again
    EXPECT_EQ(ch(1).freq_word, 8809u);
    write(0x1A4, 0x0A); // part II's latch is the same latch
    write(0xA2, 0x00);
    EXPECT_EQ(ch(2).freq_word, 1 * 2048 + 2 * 256u);
    write(0x1A8, 0x55); // part II has no special-mode frequencies
    write(0x1AC, 0x3F);
    EXPECT_EQ(ym2612.ch3_freq_word[0], 0u);
    EXPECT_EQ(ym2612.ch3_freq_high_latch, 0);
    write(0xAC, 0x12);
    write(0xA9, 0x34);
    EXPECT_EQ(ym2612.ch3_freq_word[1], 2 * 2048 + 2 * 256 + 0x34u);
}

TEST_F(Ym2612, KeyOnRegisterSelectsChannelsAndOperators)
{
    write(0x28, 0xF3); // channel field 3: nothing
    write(0x28, 0xF7);
    for (auto &c : ym2612.channels)
        for (auto &op : c.op)
            EXPECT_EQ(op.key_on, 0);
    write(0x28, 0x16); // operator 1 of channel 6
    EXPECT_EQ(ch(5).op[0].key_on, 1);
    write(0x28, 0x20); // operator 2 of channel 1 is stored at index 2
    EXPECT_EQ(ch(0).op[2].key_on, 1);
    EXPECT_EQ(ch(0).op[1].key_on, 0);
}

TEST_F(Ym2612, KeyOnStartsTheAttackOrSkipsIt)
{
    ym2612_operator &op = ch(0).op[0];
    write(0x50, 0x1F); // AR 31: base 94, instant
    write(0x28, 0x10);
    EXPECT_EQ(op.level, 0);
    EXPECT_EQ(op.env_state, ym2612_env_sustain); // SL 0
    write(0x28, 0x00);
    EXPECT_EQ(op.env_state, ym2612_env_release);

    ym2612_clear_chip();
    write(0x50, 0x1E); // AR 30: base 92
    // Base 92 plus 1 is 93, one below the 94 that makes the attack instant, so key-on enters the
    // attack state instead of skipping it.
    op.rate_scale = 1;
    write(0x80, 0x10);
    op.level = 500;
    op.phase = 1234;
    write(0x28, 0x10);
    EXPECT_EQ(op.env_state, ym2612_env_attack);
    EXPECT_EQ(op.phase, 0u);
    op.phase = 99;
    write(0x28, 0x10); // still keyed: nothing restarts
    EXPECT_EQ(op.phase, 99u);

    ym2612_clear_chip();
    write(0x80, 0x10); // SL 1
    // At level 0 there is nothing left to attack, and sustain level 1 is not reached yet, so
    // key-on goes straight to decay.
    op.level = 0;
    write(0x28, 0x10);
    EXPECT_EQ(op.env_state, ym2612_env_decay);
}

TEST_F(Ym2612, SsgKeyOffOfAnInvertedOutputCanLeaveANegativeLevel)
{
    ym2612_operator &op = ch(0).op[0];
    write(0x90, 0x0C); // enabled, inverted attack
    write(0x50, 0x1F);
    write(0x28, 0x10);
    op.level = 0x210;
    write(0x28, 0x00);
    // Key-off turns the inverted output back into a plain level as 0x200 - level: 0x200 - 0x210 =
    // -16. The unsigned env_out holds the same bits.
    EXPECT_EQ(op.level, -16);
    EXPECT_EQ(op.env_state, ym2612_env_release);
    EXPECT_EQ(op.env_out, static_cast<std::uint32_t>(-16));
}

TEST_F(Ym2612, TimerPeriodsAndReloads)
{
    write(0x24, 0xFF);
    write(0x25, 0x03);
    // Timer A's period is 1024 minus its ten-bit value, here 1023. Timer B's is 16 x (256 -
    // value), so 0xFF gives 16 and 0 gives 4096.
    EXPECT_EQ(ym2612.timer_a_period, 1);
    write(0x26, 0xFF);
    EXPECT_EQ(ym2612.timer_b_period, 16);
    write(0x26, 0x00);
    EXPECT_EQ(ym2612.timer_b_period, 4096);
    write(0x24, 0x00);
    write(0x25, 0x00);
    write(0x27, 0x01);
    EXPECT_EQ(ym2612.timer_a_count, 1024);
    ym2612.timer_a_count = 5;
    write(0x27, 0x01); // already running: no reload
    EXPECT_EQ(ym2612.timer_a_count, 5);
    ym2612.status = 3;
    // Bit 4 clears timer A's flag alone, taking the status from 3 to 2.
    write(0x27, 0x11);
    EXPECT_EQ(ym2612.status, 2);
}

TEST_F(Ym2612, LfoRegisterStartsOrStopsAndResets)
{
    write(0x22, 0x0C);
    EXPECT_EQ(ym2612.lfo_rate, 62u);
    ym2612.lfo_position = 40;
    ym2612.lfo_am_level = 10;
    // Bit 3 is clear, so the LFO stops whatever the rate bits say; a stored rate of 0 means
    // stopped.
    write(0x22, 0x05);
    EXPECT_EQ(ym2612.lfo_rate, 0u);
    EXPECT_EQ(ym2612.lfo_position, 0);
    EXPECT_EQ(ym2612.lfo_am_level, 126u);
}

TEST_F(Ym2612, ChipTypesMaskTheCarriers)
{
    auto count = [](std::uint32_t value) {
        int n = 0;
        for (auto &row : ym2612.output_mask)
            for (auto m : row)
                n += m == value;
        return n;
    };
    ym2612_set_chip_type(1);
    // Masks stand by algorithm and operator, 8 x 4 = 32. Algorithms 0-3 have one carrier each, 4
    // has two, 5 and 6 have three and 7 has four: 16 in all.
    EXPECT_EQ(count(0xFFFFFFE0), 16);
    EXPECT_EQ(count(0xFFFFFFFF), 16);
    ym2612_set_chip_type(2);
    EXPECT_EQ(count(0xFFFFFFFF), 32);
}

TEST_F(Ym2612, ClearLeavesBothOutputsOnEveryOperatorOffAndTheLfoStopped)
{
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(ym2612.pan_mask[c][0], -1);
        EXPECT_EQ(ym2612.pan_mask[c][1], -1);
        EXPECT_EQ(ch(c).algorithm, 0);
        EXPECT_EQ(ch(c).fb_shift, 10);
        for (auto &op : ch(c).op) {
            EXPECT_EQ(op.env_state, ym2612_env_off);
            EXPECT_EQ(op.level, 0x3FF);
            // Release rate r is stored as 32 + 4r + 2, so 0 gives 34 and 3 gives 46. MUL is stored
            // doubled, except that MUL 0 becomes 1, a half.
            EXPECT_EQ(op.rr_base, 34u);
            EXPECT_EQ(op.ks_shift, 3);
            EXPECT_EQ(op.multiple, 1u);
        }
    }
    EXPECT_EQ(ym2612.mode_bits, 0x30u);
    EXPECT_EQ(ym2612.lfo_am_level, 126u);
    EXPECT_EQ(ym2612.lfo_rate, 0u);
}

TEST_F(Ym2612, RegisterWritesUpdateCachedOperatorFields)
{
    write(0x34, 0x7A); // channel 1, operator index 1 (operator 3): DT 7, MUL 10
    EXPECT_EQ(ch(0).op[1].multiple, 20u);
    EXPECT_EQ(ch(0).op[1].detune_row, 7);
    write(0x44, 0x7F);
    EXPECT_EQ(ch(0).op[1].total_level, 127u * 8);
    write(0x64, 0x85);
    EXPECT_EQ(ch(0).op[1].am_enable, 0xFFFFFFFFu);
    EXPECT_EQ(ch(0).op[1].d1r_base, 42u);
    write(0x84, 0xF3);
    // Sustain level 15 counts as 31, giving 31 x 32 = 992 rather than 15 x 32 = 480.
    EXPECT_EQ(ch(0).op[1].sustain_level, 992);
    EXPECT_EQ(ch(0).op[1].rr_base, 46u);
    write(0x1B5, 0x5B); // channel 5: left off, right on, AMS 1, PMS 3
    EXPECT_EQ(ym2612.pan_mask[4][0], 0);
    EXPECT_EQ(ym2612.pan_mask[4][1], -1);
    // PMS is kept multiplied by 32, the number of steps per depth in the PM table: 3 x 32 = 96.
    EXPECT_EQ(ch(4).pm_depth, 96u);
    EXPECT_EQ(ch(4).am_shift, 3);
    write(0xB0, 0x3D); // algorithm 5, FB 7
    EXPECT_EQ(ch(0).algorithm, 5);
    EXPECT_EQ(ch(0).fb_shift, 3);
    EXPECT_EQ(ch(0).route_op1, ym2612_cell_none);
    // Several data writes in a row go to the latched register.
    ym2612_write_port(0, 0x2A);
    ym2612_write_port(1, 0x00);
    // The DAC byte is centred on 128 and scaled by 64: (0 - 128) x 64 = -8192 and (255 - 128) x 64
    // = 8128.
    EXPECT_EQ(ym2612.dac_sample, -8192);
    ym2612_write_port(1, 0xFF);
    EXPECT_EQ(ym2612.dac_sample, 8128);
}

TEST_F(Ym2612, SaveLoadRestoresStateRebuildsReferencesAndKeepsTheVariant)
{
    std::vector<std::uint8_t> cleared(ym2612_save_size);
    ASSERT_EQ(ym2612_save_state(cleared.data()), ym2612_save_size);
    write(0xB0, 0x07);
    write(0xB4, 0x00);
    write(0x30, 0x51);
    // The block was saved under type 0; switching before the load shows that the variant and its
    // masks do not come from the block.
    ym2612_set_chip_type(2);
    ASSERT_EQ(ym2612_load_state(cleared.data(), cleared.size()), ym2612_save_size);
    EXPECT_EQ(ch(0).algorithm, 0);
    EXPECT_EQ(ch(0).route_op1, ym2612_cell_op2_input);
    EXPECT_EQ(ch(0).delay_target, ym2612_cell_op3_input);
    EXPECT_EQ(ym2612.pan_mask[0][0], -1);
    EXPECT_EQ(ch(0).op[0].phase_step, ym2612_stale_step);
    EXPECT_EQ(ch(0).op[0].detune_row, 0);
    EXPECT_EQ(ym2612.chip_type, 2);
    EXPECT_EQ(ym2612.output_mask[7][0], 0xFFFFFFFFu);

    std::vector<std::uint8_t> block = cleared;
    // Detune rows take two bytes each, four operators to a channel, so entry 5 is 1 x 4 + 1. Only
    // the low three bits count: 13 & 7 = 5.
    block[3336 + 2 * 5] = 13; // channel 2, operator index 1
    ym2612_load_state(block.data(), block.size());
    EXPECT_EQ(ch(1).op[1].detune_row, 5);

    std::vector<std::uint8_t> again(ym2612_save_size);
    ym2612_load_state(cleared.data(), cleared.size());
    ym2612_save_state(again.data());
    EXPECT_EQ(cleared, again);
    EXPECT_EQ(ym2612_load_state(cleared.data(), cleared.size() - 1), 0);
}

TEST_F(Ym2612, LoadBringsIndexesShiftsAndPeriodsIntoRange)
{
    std::vector<std::uint8_t> block(ym2612_save_size, 0xFF);
    ASSERT_EQ(ym2612_load_state(block.data(), block.size()), ym2612_save_size);
    EXPECT_EQ(ym2612.timer_b_period, 16);
    EXPECT_EQ(ym2612.timer_a_period, 1);
    EXPECT_LE(ym2612.env_divider, 2u);
    EXPECT_LE(ym2612.lfo_rate, 108u);
    for (auto &c : ym2612.channels) {
        EXPECT_LE(c.algorithm, 7);
        EXPECT_GE(c.fb_shift, 3);
        EXPECT_LE(c.fb_shift, 10);
        EXPECT_EQ(c.pm_depth % 32, 0u);
        for (auto &op : c.op) {
            // Attack rate 31 has base 94, and a scale of at most 31 brings the highest rate table
            // index to 125.
            EXPECT_LE(op.ar_base + op.rate_scale, 125u);
            EXPECT_LE(op.env_state, ym2612_env_attack);
            for (auto &pair : op.rates) {
                EXPECT_LE(pair[0], 11);
                EXPECT_LE(pair[1], 18 * 8);
            }
        }
    }
    // Rendering a loaded garbage block runs every path without leaving the tables.
    std::int32_t out[64][2];
    ym2612_render(out, 64);
    for (auto &p : out) {
        // Six channels clamped at 8192 with offsets of at most 128 stay within 6 x 8320 = 49920,
        // below this bound.
        EXPECT_LT(std::abs(p[0]), 60000);
        EXPECT_LT(std::abs(p[1]), 60000);
    }
}

TEST_F(Ym2612, LoadTakesEachPanWordAsOnOrOff)
{
    // The twelve pan words stand after the six channel records and 1,100 bytes of chip fields.
    // A side is on or off, whatever word a block holds there.
    constexpr std::size_t pan_offset = 6 * 360 + 1100;
    // Pan words act as masks, and a partial one such as 0x9A9A9A9A would pass only some bits of a
    // sample, so nonzero words become -1. The lowest and highest bits are also tried alone.
    const std::pair<std::uint32_t, std::int32_t> cases[] = {
        {0, 0}, {1, -1}, {0x80000000u, -1}, {0x9A9A9A9Au, -1}, {0xFFFFFFFFu, -1}};
    std::vector<std::uint8_t> block(ym2612_save_size);
    ASSERT_EQ(ym2612_save_state(block.data()), ym2612_save_size);
    for (auto [word, mask] : cases) {
        for (std::size_t i = 0; i < 12; ++i)
            for (std::size_t b = 0; b < 4; ++b)
                block[pan_offset + 4 * i + b] = static_cast<std::uint8_t>(word >> (8 * b));
        ASSERT_EQ(ym2612_load_state(block.data(), block.size()), ym2612_save_size);
        for (const auto &pan : ym2612.pan_mask) {
            EXPECT_EQ(pan[0], mask) << std::hex << word;
            EXPECT_EQ(pan[1], mask) << std::hex << word;
        }
    }
}

} // namespace
