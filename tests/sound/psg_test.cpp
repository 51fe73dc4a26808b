// PSG: edge timing on the 240-clock grid, register decoding, noise, stereo routing, the frame
// rebase and the save block. A step buffer clocked at one sample per 240 clocks with fast steps
// shows every edge as one entry at (clock / 240) + 7.
#include "sound_fixture.h"

#include "core/sound/psg.h"

#include <cstring>
#include <map>

namespace {

class Psg : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        core_settings.hq_psg = 0;
        stepbuf_configure_rates(buffer(), 240.0, 1.0);
        stepbuf_reset(buffer());
        buffer()->time_offset = 0;
        psg_select_variant(1);
        psg_clear();
        psg_set_output(0, 100, 0xFF);
    }
    // Every entered step by clock: left delta (and right when asked).
    std::map<std::uint32_t, std::int64_t> steps(bool right = false)
    {
        std::map<std::uint32_t, std::int64_t> out;
        const std::int64_t *d = right ? buffer()->deltas_r : buffer()->deltas_l;
        for (int i = 7; i < buffer()->capacity; ++i)
            if (d[i])
                out[static_cast<std::uint32_t>(i - 7) * 240] = d[i] / 32768;
        return out;
    }
    void tone(int channel, int value, int attenuation)
    {
        psg_write_port(0, static_cast<std::uint8_t>(0x80 | channel << 5 | 0x10 | attenuation));
        psg_write_port(0, static_cast<std::uint8_t>(0x80 | channel << 5 | (value & 15)));
        psg_write_port(0, static_cast<std::uint8_t>((value >> 4) & 0x3F));
    }
};

TEST_F(Psg, ToneEdgesFallEveryValueTimes240Clocks)
{
    tone(0, 3, 0);
    psg_finish_frame(720 * 6 + 1);
    auto s = steps();
    ASSERT_EQ(s.size(), 7u);
    std::int64_t sign = 1;
    std::uint32_t at = 0;
    for (auto [clock, delta] : s) {
        EXPECT_EQ(clock, at);
        EXPECT_EQ(delta, sign * 2800);
        at += 720;
        sign = -sign;
    }
}

TEST_F(Psg, ToneValueZeroPlaysAsOneExceptOnTheSg1000)
{
    tone(1, 0, 0);
    EXPECT_EQ(psg_state.periods[1], 240);
    psg_select_variant(0);
    psg_clear();
    tone(1, 0, 0);
    EXPECT_EQ(psg_state.periods[1], 245760);
}

TEST_F(Psg, LatchAndDataBytesWriteTheSelectedRegister)
{
    psg_write_port(0, 0x8F);
    psg_write_port(0, 0x3F);
    EXPECT_EQ(psg_state.registers[0], 0x3FF);
    EXPECT_EQ(psg_state.periods[0], 245520);
    psg_write_port(0, 0x90); // attenuation 0 on channel 0, register 1 latched
    EXPECT_EQ(psg_state.registers[1], 2800);
    psg_write_port(0, 0x05); // a data byte now writes the attenuation's low bits
    EXPECT_EQ(psg_state.registers[1], psg_volume_table[5]);
    EXPECT_EQ(psg_state.registers[0], 0x3FF);
}

TEST_F(Psg, NoiseControl3FollowsChannel2PeriodAndEdge)
{
    tone(2, 10, 15);
    psg_finish_frame(10000); // moves channel 2's next edge off 0
    std::uint32_t edge2 = psg_state.next_edge[2];
    psg_write_port(0, 0xE3);
    EXPECT_EQ(psg_state.periods[3], 2400);
    EXPECT_EQ(psg_state.next_edge[3], edge2);
    psg_write_port(0, 0xC0 | 4);
    psg_write_port(0, 1); // value 20
    EXPECT_EQ(psg_state.periods[3], 4800);
    psg_write_port(0, 0xE1);
    EXPECT_EQ(psg_state.periods[3], 7680);
}

TEST_F(Psg, NoiseControlWriteDropsAHighOutputAndRestartsTheRegister)
{
    psg_write_port(0, 0xF0);
    psg_write_port(0, 0xE4); // white noise, fastest rate
    psg_write_port(240, 0xF0); // brought up to 240
    psg_state.noise_shift = 0x8001; // output high
    psg_write_port(240, 0xE5);
    EXPECT_EQ(psg_state.noise_shift, 0x8000u);
    EXPECT_EQ(psg_state.pending[3][0], -2800);
    EXPECT_EQ(psg_state.registers[6], 0xE5);
}

// The noise register shifts once per two half periods; feedback is the tap parity (white) or
// bit 0 (periodic), entering at bit 15 (Sega) or 14 (SG-1000).
TEST_F(Psg, WhiteNoiseUsesTheVariantsTapsAndWidth)
{
    struct variant_case {
        int variant;
        std::uint32_t taps;
        int width;
    };
    for (auto v : {variant_case{1, 9, 15}, variant_case{0, 6, 14}}) {
        psg_select_variant(v.variant);
        psg_clear();
        psg_write_port(0, 0xE4);
        std::uint32_t model = 1u << v.width;
        for (int shift = 0; shift < 40; ++shift) {
            std::uint32_t fb = __builtin_parity(model & v.taps);
            model = (model >> 1) | (fb << v.width);
        }
        // 40 shifts take 80 half periods of 3,840 clocks.
        psg_finish_frame(80 * 3840);
        EXPECT_EQ(psg_state.noise_shift, model) << "variant " << v.variant;
    }
}

TEST_F(Psg, StereoRoutingSelectsSidesAndStepsALiveChannel)
{
    tone(0, 100, 0);
    psg_finish_frame(240); // edge at 0: channel high
    stepbuf_reset(buffer());
    buffer()->time_offset = 0;
    psg_set_output(0, 100, 0x0F); // right only
    EXPECT_EQ(psg_state.levels[0][0], 0);
    EXPECT_EQ(psg_state.levels[0][1], 2800);
    psg_finish_frame(240);
    EXPECT_EQ(steps()[0], -2800);
    EXPECT_TRUE(steps(true).empty());
    psg_set_output(0, 100, 0xF0); // left only
    EXPECT_EQ(psg_state.levels[0][0], 2800);
    EXPECT_EQ(psg_state.levels[0][1], 0);
}

TEST_F(Psg, ClearSilencesEveryChannelUntilAnAttenuationIsWritten)
{
    psg_write_port(0, 0x80 | 1); // tone value 1 on channel 0, attenuation register still 0
    psg_finish_frame(100000);
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(psg_state.registers[1], 0);
}

TEST_F(Psg, PreampScalesLevels)
{
    psg_set_output(0, 150, 0xFF);
    psg_write_port(0, 0x90);
    EXPECT_EQ(psg_state.levels[0][0], 4200);
    EXPECT_EQ(psg_state.levels[0][1], 4200);
}

TEST_F(Psg, AWriteInTheFramesLastClocksEntersAtTheStartOfTheNext)
{
    tone(0, 1000, 15);
    psg_finish_frame(240); // channel 0 high
    psg_state.next_edge[0] = 3000000; // and no further edge within the next two frames
    stepbuf_reset(buffer());
    buffer()->time_offset = 0;
    const std::uint32_t frame = 240 * 3000 + 100;
    psg_write_port(frame - 50, 0x90);
    EXPECT_EQ(psg_state.clock, 240u * 3001);
    EXPECT_EQ(psg_finish_frame(frame), 240u * 3001 - frame);
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(psg_state.pending[0][0], 2800);
    psg_finish_frame(frame);
    // At clock 140 of the new frame: between samples 0 and 1, split by the fast step.
    auto s = steps();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s.begin()->first, 0u);
    EXPECT_NEAR(s[0] + s[240], 2800, 1); // each half rounds down here
}

TEST_F(Psg, LockUpTimeRendersOnlyToTheTimeLimit)
{
    tone(0, 1, 0);
    psg_write_port(0xFFFFFFFF, 0x9F);
    EXPECT_LE(psg_state.clock, 313u * 3420 + 4 * 3420 + 240);
}

TEST_F(Psg, SaveLoadSaveGivesTheSameBytesAndTheSameSound)
{
    tone(0, 7, 2);
    tone(2, 33, 4);
    psg_write_port(0, 0xE4);
    psg_write_port(0, 0xF1);
    psg_finish_frame(123456);
    std::uint8_t a[psg_save_size], b[psg_save_size];
    ASSERT_EQ(psg_save_state(a), psg_save_size);
    psg_chip_state before = psg_state;
    psg_clear();
    ASSERT_EQ(psg_load_state(a, sizeof a), psg_save_size);
    ASSERT_EQ(psg_save_state(b), psg_save_size);
    EXPECT_EQ(std::vector<std::uint8_t>(a, a + sizeof a), std::vector<std::uint8_t>(b, b + sizeof b));
    stepbuf_reset(buffer());
    buffer()->time_offset = 0;
    psg_finish_frame(500000);
    auto after_load = steps();
    psg_state = before;
    stepbuf_reset(buffer());
    buffer()->time_offset = 0;
    psg_finish_frame(500000);
    EXPECT_EQ(after_load, steps());
}

TEST_F(Psg, LoadRejectsShortBlocksAndBringsFieldsIntoRange)
{
    std::uint8_t block[psg_save_size];
    psg_save_state(block);
    psg_chip_state before = psg_state;
    EXPECT_EQ(psg_load_state(block, psg_save_size - 1), 0);
    EXPECT_EQ(0, std::memcmp(&before, &psg_state, sizeof before));

    std::memset(block, 0xFF, sizeof block);
    block[44] = block[45] = block[46] = block[47] = 0; // period 0
    ASSERT_EQ(psg_load_state(block, sizeof block), psg_save_size);
    EXPECT_EQ(psg_state.latch, 7);
    for (int n = 0; n < 4; ++n) {
        EXPECT_GE(psg_state.periods[n], 240);
        EXPECT_LE(psg_state.periods[n], 245760);
        EXPECT_EQ(psg_state.periods[n] % 240, 0);
    }
    EXPECT_LE(psg_state.registers[1], 2800);
    psg_finish_frame(ntsc_frame_clocks); // terminates
    psg_write_port(100, 0x9F);
}

} // namespace
