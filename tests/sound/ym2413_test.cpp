// YM2413: tables, the audio-control mute, instrument and volume registers, key sources, rhythm
// mode, the reset, pitch, noise, and the save block (the record's own layout).
#include "core/sound/ym2413.h"
#include "core/sound/ym2413_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Drives the chip through its ports and then looks at the global ym2413 record, at rendered
// samples or at both. SetUp builds the tables and clears the chip, after which write sends a
// register number and its data, and render advances the chip and returns the left channel. Sound
// needs a nonzero write to port 2, so tests that listen do that first, while tests of registers
// and key states read the record directly. Some tests plant a value in the record by hand, to see
// whether the next register write replaces it.
class Ym2413 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ym2413_build_tables();
        ym2413_clear_chip();
    }
    static void write(int reg, int data)
    {
        // Port 0 selects the register that the following port 1 write goes to, so the order
        // matters.
        ym2413_write_port(0, reg);
        ym2413_write_port(1, data);
    }
    static std::vector<std::int32_t> render(int count)
    {
        std::vector<std::int32_t> pairs(2 * static_cast<std::size_t>(count));
        // The flat vector is passed as count rows of two, left then right.
        ym2413_render(reinterpret_cast<std::int32_t(*)[2]>(pairs.data()), count);
        std::vector<std::int32_t> left(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            left[i] = pairs[2 * i];
            EXPECT_EQ(pairs[2 * i], pairs[2 * i + 1]);
        }
        return left;
    }
    // User instrument: a silent modulator and a sustained carrier at multiple 1.
    static void pure_carrier()
    {
        // Byte 4 gives the modulator attack rate 0, so it never leaves silence. Byte 5 gives the
        // carrier attack 15 and decay 0, so it jumps to full level and holds there.
        const int bytes[8] = {0x21, 0x21, 0x3F, 0x00, 0x00, 0xF0, 0x0F, 0x0F};
        for (int r = 0; r < 8; ++r)
            write(r, bytes[r]);
    }
};

TEST_F(Ym2413, LookupTablesHoldTheirReferenceValues)
{
    EXPECT_EQ(ym2413_tl_table[0], 2042);
    EXPECT_EQ(ym2413_tl_table[1], -2042);
    // Entries come in plus and minus pairs, so 510 is the positive half of pair 255, at about half
    // the level of pair 0.
    EXPECT_EQ(ym2413_tl_table[510], 1024);
    EXPECT_EQ(ym2413_sin_table[0], 4274u);
    EXPECT_EQ(ym2413_sin_table[1024], 4274u);
    EXPECT_EQ(ym2413_sin_table[1024 + 512], 5632u);
    EXPECT_EQ(ym2413.fnum_table[3], 3u * 4096);
}

TEST_F(Ym2413, OutputStaysMutedUntilTheAudioControlPortIsWritten)
{
    pure_carrier();
    write(0x10, 0xA0);
    write(0x30, 0x00);
    write(0x20, 0x18);
    EXPECT_EQ(ym2413_read_status(), 0xF8);
    auto quiet = render(500);
    EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](std::int32_t v) { return v == 0; }));
    ym2413_write_port(2, 1);
    EXPECT_EQ(ym2413_read_status(), 0xF9);
    // F-number 0xA0 at block 4 is about 243 Hz, a period of some 205 samples, so 500 samples are
    // sure to include a peak.
    auto loud = render(500);
    EXPECT_GT(*std::max_element(loud.begin(), loud.end()), 1000);
}

TEST_F(Ym2413, CarrierToneHasThePitchOfItsFNumberAndBlock)
{
    ym2413_write_port(2, 1);
    pure_carrier();
    write(0x10, 289 & 0xFF);
    // 289 is 0x121: the low eight bits went to 0x10, and the ninth goes here beside the block, the
    // key bit and the sustain bit.
    write(0x20, 0x10 | 0x20 | (4 << 1) | (289 >> 8));
    write(0x30, 0x00);
    auto s = render(49716);
    int first = -1, last = -1, crossings = 0;
    // Skipping the first 1,000 samples keeps the attack out of the measurement.
    for (std::size_t i = 1000; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (first < 0)
                first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++crossings;
        }
    double fs = 53693175.0 / 1080.0;
    double measured = (crossings - 1) * fs / (last - first);
    // Block 4 multiplies by 2^3 and 262144 is 2^18, which gives about 438.5 Hz.
    double expected = 289 * fs * 8 / 262144.0;
    EXPECT_NEAR(measured, expected, expected * 0.002);
    // Peak of a full-scale sine: two outputs of 2,042, times 2 for the output stage.
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 2 * 2042);
}

TEST_F(Ym2413, VolumeRegistersMirrorAndOnlyANewInstrumentReloads)
{
    write(0x39, 0x35); // reaches channel 0
    EXPECT_EQ(ym2413.instvol[0], 0x35);
    EXPECT_EQ(ym2413.channels[0].slot[1].tl, 5u * 8);
    ym2413.channels[0].slot[1].ar_select = 77; // would be rewritten by a reload
    // The instrument is 3 again, so only the volume is applied: level 10 x 8 = 80. The stored byte
    // stays 0x35, and the planted 77 survives until instrument 4 is chosen.
    write(0x30, 0x3A);
    EXPECT_EQ(ym2413.channels[0].slot[1].tl, 10u * 8);
    EXPECT_EQ(ym2413.channels[0].slot[1].ar_select, 77);
    EXPECT_EQ(ym2413.instvol[0], 0x35);
    write(0x30, 0x4A);
    EXPECT_EQ(ym2413.instvol[0], 0x4A);
    EXPECT_NE(ym2413.channels[0].slot[1].ar_select, 77);
}

TEST_F(Ym2413, ASlotHeldByBothKeySourcesSoundsUntilBothRelease)
{
    write(0x0E, 0x30); // rhythm on, bass drum keyed
    ym2413_slot &sl = ym2413.channels[6].slot[1];
    EXPECT_EQ(sl.key, 2u);
    EXPECT_EQ(sl.eg_state, ym2413_eg_damp);
    // Forced out of damp by hand, so that a second key-on restarting the envelope would show. Key
    // bit 1 belongs to the rhythm register and bit 0 to the channel's own.
    sl.eg_state = ym2413_eg_sustain;
    write(0x26, 0x10);
    EXPECT_EQ(sl.key, 3u);
    EXPECT_EQ(sl.eg_state, ym2413_eg_sustain);
    write(0x0E, 0x20);
    EXPECT_EQ(sl.key, 1u);
    EXPECT_EQ(sl.eg_state, ym2413_eg_sustain);
    write(0x26, 0x00);
    EXPECT_EQ(sl.eg_state, ym2413_eg_release);
}

TEST_F(Ym2413, RhythmModeSwapsTheDrumInstrumentsInAndOut)
{
    write(0x37, 0x70);
    write(0x38, 0x20);
    // A copy by value, taken while channel 7 still holds melodic instrument 7, to compare with
    // after rhythm mode ends.
    ym2413_channel before = ym2413.channels[7];
    write(0x0E, 0x3F);
    // Instrument 17 (hi-hat and snare): modulator attack 13, TL from the volume byte.
    EXPECT_EQ(ym2413.channels[7].slot[0].attack_rate, 16u + 13 * 4);
    EXPECT_EQ(before.slot[0].attack_rate, 16u + 8 * 4);
    EXPECT_EQ(ym2413.channels[7].slot[0].tl, 7u * 8);
    EXPECT_EQ(ym2413.channels[8].slot[0].tl, 2u * 8);
    // Five drums fill six slots, because the bass drum keys both slots of channel 6.
    for (int c = 6; c < 9; ++c)
        for (auto &sl : ym2413.channels[c].slot)
            EXPECT_EQ(sl.key & 2, 2u);
    write(0x0E, 0x00);
    EXPECT_EQ(ym2413.channels[7].slot[0].attack_rate, before.slot[0].attack_rate);
    EXPECT_EQ(ym2413.channels[7].slot[1].attack_rate, before.slot[1].attack_rate);
    for (int c = 6; c < 9; ++c)
        for (auto &sl : ym2413.channels[c].slot)
            EXPECT_EQ(sl.key & 2, 0u);
    EXPECT_EQ(ym2413.rhythm, 0);
}

TEST_F(Ym2413, ResetKeepsRhythmModeAndRestoresTheUserInstrument)
{
    write(0x0E, 0x20);
    write(0x02, 0x3F);
    ym2413.channels[0].slot[0].tl = 100; // channel 0 is on instrument 0: not reloaded
    ym2413_clear_chip();
    EXPECT_EQ(ym2413.rhythm, 0x20);
    const std::uint8_t rom0[8] = {0x49, 0x4C, 0x4C, 0x12, 0, 0, 0, 0};
    // The 0x3F written to byte 2 must have given way to 0x4C.
    EXPECT_EQ(0, std::memcmp(ym2413.instruments[0], rom0, 8));
    EXPECT_EQ(ym2413.channels[0].slot[0].tl, 100u);
    EXPECT_EQ(ym2413.channels[0].slot[1].envelope, 255);
}

TEST_F(Ym2413, NoiseRegisterStepsOncePerSample)
{
    ym2413.noise_lfsr = 1;
    render(1);
    // With the low bit set, the step mixes in feedback bits; a plain right shift of 1 would leave
    // 0.
    EXPECT_EQ(ym2413.noise_lfsr, 0x400181u);
}

TEST_F(Ym2413, SaveLoadSaveIsIdenticalAndRendersTheSame)
{
    ym2413_write_port(2, 1);
    write(0x10, 0x80);
    write(0x30, 0x52);
    write(0x20, 0x1A);
    write(0x0E, 0x2F);
    render(777);
    std::vector<std::uint8_t> a(ym2413_save_size), b(ym2413_save_size);
    ASSERT_EQ(ym2413_save_state(a.data()), ym2413_save_size);
    ym2413_chip saved;
    std::memcpy(&saved, &ym2413, sizeof saved);
    // The block is the record's own byte layout.
    EXPECT_EQ(0, std::memcmp(a.data(), &ym2413, 5964));
    auto expected = render(500);
    // Clearing in between proves that the state comes from the block and not from what the chip
    // still held. The second save comes before rendering, which would move the state on.
    ym2413_clear_chip();
    ASSERT_EQ(ym2413_load_state(a.data(), a.size()), ym2413_save_size);
    ym2413_save_state(b.data());
    EXPECT_EQ(a, b);
    EXPECT_EQ(render(500), expected);
    // A block one byte short is refused with 0.
    EXPECT_EQ(ym2413_load_state(a.data(), a.size() - 1), 0);
}

TEST_F(Ym2413, LoadOfAGarbageBlockKeepsTheLoopsAndIndexesBounded)
{
    std::vector<std::uint8_t> block(ym2413_save_size, 0xFF);
    ASSERT_EQ(ym2413_load_state(block.data(), block.size()), ym2413_save_size);
    EXPECT_EQ(ym2413.eg_timer_period, 0x10000u);
    EXPECT_EQ(ym2413.noise_step, 0x10000u);
    // The table holds its computed values, not the 0xFF bytes of the block.
    EXPECT_EQ(ym2413.fnum_table[1023], 1023u * 4096);
    EXPECT_EQ(ym2413.control, 1);
    render(200);
    std::fill(block.begin(), block.end(), 0);
    ASSERT_EQ(ym2413_load_state(block.data(), block.size()), ym2413_save_size);
    render(200); // zero periods must not hang
}

} // namespace
