// PCM chip: what each channel contributes per output sample (ramp, pitch, loops, pan, clamp,
// sign), the register and window map, the lazy catch-up to the sub 68000, the frame end and
// the save block. The steps are recorded through a step buffer run at one output sample per
// input clock with no start offset, so step i lands whole in entry i + 7 of its differences.
#include "core/sound/audio_output.h"
#include "core/cd/cd_pcm.h"
#include "core/cpu68000/m68000.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

namespace {

using levels = std::vector<std::pair<int, int>>;

class CdPcm : public ::testing::Test {
protected:
    void SetUp() override
    {
        system_audio.buffers[audio_slot_cd_pcm] = stepbuf_create(4096);
        ASSERT_NE(system_audio.buffers[audio_slot_cd_pcm], nullptr);
        stepbuf_configure_rates(system_audio.buffers[audio_slot_cd_pcm], 1.0, 1.0);
        restart();
    }
    static void restart()
    {
        sub_cpu.cycles = 0;
        cd_pcm_reset();
        system_audio.buffers[audio_slot_cd_pcm]->time_offset = 0;
    }
    void TearDown() override
    {
        stepbuf_free(system_audio.buffers[audio_slot_cd_pcm]);
        system_audio.buffers[audio_slot_cd_pcm] = nullptr;
    }

    // Renders n samples and returns the output level (left, right) of each.
    static levels play(std::uint32_t n)
    {
        step_buffer *b = system_audio.buffers[audio_slot_cd_pcm];
        auto first = static_cast<std::int32_t>(b->time_offset >> 52);
        cd_pcm_render(n);
        levels out;
        std::int64_t l = 0, r = 0;
        for (std::int32_t j = 0; j < first + 7; ++j) {
            l += b->deltas_l[j];
            r += b->deltas_r[j];
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            l += b->deltas_l[first + 7 + i];
            r += b->deltas_r[first + 7 + i];
            out.emplace_back(static_cast<int>(l / 32768), static_cast<int>(r / 32768));
        }
        return out;
    }

    static void write_wave(std::uint32_t at, std::initializer_list<std::uint8_t> bytes)
    {
        for (std::uint8_t b : bytes)
            cd_pcm_state.wave_ram[at++] = b;
    }

    // Channel c: registers through the chip's own map, then the chip on with only c playing.
    static void start_channel(unsigned c, std::uint8_t envelope, std::uint8_t pan,
                              std::uint16_t step, std::uint16_t loop, std::uint8_t start)
    {
        cd_pcm_write_byte(7, static_cast<std::uint8_t>(0xC0 | c));
        cd_pcm_write_byte(0, envelope);
        cd_pcm_write_byte(1, pan);
        cd_pcm_write_byte(2, static_cast<std::uint8_t>(step));
        cd_pcm_write_byte(3, static_cast<std::uint8_t>(step >> 8));
        cd_pcm_write_byte(4, static_cast<std::uint8_t>(loop));
        cd_pcm_write_byte(5, static_cast<std::uint8_t>(loop >> 8));
        cd_pcm_write_byte(6, start);
    }
    static void enable_only(std::uint8_t channels) { cd_pcm_write_byte(8, static_cast<std::uint8_t>(~channels)); }
};

std::vector<int> left_of(const levels &v)
{
    std::vector<int> out;
    for (auto [l, r] : v)
        out.push_back(l);
    return out;
}

struct sequence_case {
    const char *name;
    std::vector<std::uint8_t> wave; // at sample 0
    std::uint16_t step;
    std::uint16_t loop;
    std::vector<int> left; // envelope 32, pan left 1: one step of level per magnitude unit
};

class CdPcmSequence : public CdPcm, public ::testing::WithParamInterface<sequence_case> {};

TEST_P(CdPcmSequence, ChannelPlaysItsWaveAsTheRateAndLoopSay)
{
    const sequence_case &c = GetParam();
    for (std::size_t i = 0; i < c.wave.size(); ++i)
        cd_pcm_state.wave_ram[i] = c.wave[i];
    start_channel(0, 32, 0x01, c.step, c.loop, 0);
    enable_only(0x01);
    cd_pcm_write_byte(7, 0x80);
    EXPECT_EQ(left_of(play(static_cast<std::uint32_t>(c.left.size()))), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Waves, CdPcmSequence,
    ::testing::Values(
        sequence_case{"RampOneBytePerSample", {0x81, 0x82, 0x83, 0x84, 0x85}, 0x800, 0, {1, 2, 3, 4, 5}},
        sequence_case{"HalfRateSoundsEachByteTwice", {0x81, 0x82, 0x83}, 0x400, 0, {1, 1, 2, 2, 3, 3}},
        sequence_case{"DoubleRateSkipsEveryOther", {0x81, 0x82, 0x83, 0x84, 0x85}, 0x1000, 0, {1, 3, 5}},
        // At the sentinel the loop's first byte plays without stepping, so it sounds twice.
        sequence_case{"LoopRepeatsTheFirstSampleOnce", {0x81, 0x82, 0xFF}, 0x800, 0, {1, 2, 1, 1, 2, 1, 1}},
        sequence_case{"LoopIntoTheMiddle", {0x81, 0x82, 0x83, 0xFF}, 0x800, 1, {1, 2, 3, 2, 2, 3, 2}},
        sequence_case{"LoopOntoASentinelIsSilent", {0x85, 0xFF, 0xFF}, 0x800, 2, {5, 0, 0, 0}},
        // Bit 7 set is positive: 0x80 is +0, 0x00 is -0, 0x01 is -1.
        sequence_case{"SignMagnitude", {0x80, 0x00, 0x01, 0x7F, 0xFE}, 0x800, 0, {0, 0, -1, -127, 126}}),
    [](const ::testing::TestParamInfo<sequence_case> &info) { return info.param.name; });

TEST_F(CdPcm, LoopOntoASentinelLeavesThePositionAtTheLoopPoint)
{
    write_wave(0, {0x85, 0xFF, 0xFF});
    start_channel(0, 32, 0x01, 0x800, 2, 0);
    enable_only(0x01);
    cd_pcm_write_byte(7, 0x80);
    play(5);
    EXPECT_EQ(cd_pcm_state.channels[0].address, 2u << 11);
}

struct pan_case {
    std::uint8_t pan;
    int left, right;
};

TEST_F(CdPcm, PanScalesEachSideByItsNibble)
{
    // +100 at envelope 64: v = 6,400; each side (v x nibble) >> 5.
    for (pan_case c : {pan_case{0x00, 0, 0}, pan_case{0x0F, 3000, 0}, pan_case{0xF0, 0, 3000},
                       pan_case{0x31, 200, 600}, pan_case{0xFF, 3000, 3000}}) {
        restart();
        write_wave(0, {0xE4});
        start_channel(0, 64, c.pan, 0, 0, 0);
        enable_only(0x01);
        cd_pcm_write_byte(7, 0x80);
        levels out = play(1);
        EXPECT_EQ(out[0], std::make_pair(c.left, c.right)) << "pan " << int(c.pan);
    }
}

TEST_F(CdPcm, NegativeSamplesShiftArithmetically)
{
    // -1 x 1 x 1 >> 5 is -1, not 0.
    write_wave(0, {0x01});
    start_channel(0, 1, 0x11, 0, 0, 0);
    enable_only(0x01);
    cd_pcm_write_byte(7, 0x80);
    EXPECT_EQ(play(1)[0], std::make_pair(-1, -1));
}

TEST_F(CdPcm, EightLoudChannelsClampToTheSixteenBitRange)
{
    write_wave(0, {0xFE});
    for (unsigned c = 0; c < 8; ++c)
        start_channel(c, 255, 0xFF, 0, 0, 0);
    // Seven channels sum to 105,420 and still clamp; one alone gives 15,060.
    enable_only(0x01);
    cd_pcm_write_byte(7, 0x80);
    EXPECT_EQ(play(1)[0], std::make_pair(15060, 15060));
    enable_only(0xFF);
    EXPECT_EQ(play(1)[0], std::make_pair(32767, 32767));
    write_wave(0, {0x7E});
    EXPECT_EQ(play(1)[0], std::make_pair(-32768, -32768));
}

TEST_F(CdPcm, StoppedChipHoldsItsChannelsAndReturnsToZero)
{
    write_wave(0, {0x90, 0x91, 0x92});
    start_channel(0, 32, 0x11, 0x800, 0, 0);
    enable_only(0x01);
    cd_pcm_write_byte(7, 0x80);
    play(2);
    std::uint32_t position = cd_pcm_state.channels[0].address;
    cd_pcm_write_byte(7, 0x00);
    levels out = play(3);
    EXPECT_EQ(out, (levels{{0, 0}, {0, 0}, {0, 0}}));
    EXPECT_EQ(cd_pcm_state.channels[0].address, position);
    EXPECT_EQ(cd_pcm_state.last_output[0], 0);
}

TEST_F(CdPcm, RegisterWritesReachTheirFields)
{
    // Register 7 with bit 6 selects a channel and keeps the bank; without it, the reverse.
    cd_pcm_write_byte(7, 0x43);
    cd_pcm_write_byte(7, 0x05);
    EXPECT_EQ(cd_pcm_state.selected_channel, 3);
    EXPECT_EQ(cd_pcm_state.bank, 5u * 4096);
    cd_pcm_write_byte(7, 0xC6);
    EXPECT_EQ(cd_pcm_state.selected_channel, 6);
    EXPECT_EQ(cd_pcm_state.bank, 5u * 4096);
    EXPECT_EQ(cd_pcm_state.control, 0x80);

    // The window writes and reads the selected bank.
    cd_pcm_write_byte(0x1000 + 0x123, 0x5A);
    EXPECT_EQ(cd_pcm_state.wave_ram[5 * 4096 + 0x123], 0x5A);
    EXPECT_EQ(cd_pcm_read_byte(0x1FFF & (0x1000 + 0x123)), 0x5A);

    // Start while the channel is off also moves its position; while it plays only the start.
    cd_pcm_write_byte(6, 0x12);
    EXPECT_EQ(cd_pcm_state.channels[6].start, 0x12u << 19);
    EXPECT_EQ(cd_pcm_state.channels[6].address, 0x12u << 19);
    enable_only(0x40);
    cd_pcm_state.channels[6].address = 0x1234u << 11;
    cd_pcm_write_byte(6, 0x20);
    EXPECT_EQ(cd_pcm_state.channels[6].start, 0x20u << 19);
    EXPECT_EQ(cd_pcm_state.channels[6].address, 0x1234u << 11);
    // Turning it off moves the position to the start.
    cd_pcm_write_byte(8, 0x40);
    EXPECT_EQ(cd_pcm_state.channel_on, 0xBF);
    EXPECT_EQ(cd_pcm_state.channels[6].address, 0x20u << 19);
}

TEST_F(CdPcm, ReadsGiveThePlayPositionsAndOpenRegisters)
{
    cd_pcm_state.channels[0].address = 0xABCDu << 11;
    cd_pcm_state.channels[7].address = 0x0102u << 11;
    const std::array<std::pair<std::uint32_t, std::uint8_t>, 7> reads{{
        {16, 0xCD}, {17, 0xAB}, {30, 0x02}, {31, 0x01}, {5, 0xFF}, {8, 0xFF}, {32, 0xFF},
    }};
    for (auto [index, value] : reads)
        EXPECT_EQ(cd_pcm_read_byte(index), value) << "index " << index;
}

TEST_F(CdPcm, AccessCatchesUpToTheSubCpuOneSampleAhead)
{
    sub_cpu.cycles = 3 * 1536 + 1;
    cd_pcm_read_byte(0);
    EXPECT_EQ(cd_pcm_state.clock_position, 4u * 1536);
    // Already ahead: nothing more.
    sub_cpu.cycles = 4 * 1536 - 5;
    cd_pcm_write_byte(0, 1);
    EXPECT_EQ(cd_pcm_state.clock_position, 4u * 1536);
    EXPECT_EQ(stepbuf_samples_ready(system_audio.buffers[audio_slot_cd_pcm]), 4);
}

TEST_F(CdPcm, FrameEndFillsTheFrameAndRestartsTheClock)
{
    cd_pcm_render(100);
    cd_pcm_finish_frame(735);
    EXPECT_EQ(stepbuf_samples_ready(system_audio.buffers[audio_slot_cd_pcm]), 735);
    EXPECT_EQ(cd_pcm_state.clock_position, 0u);
}

TEST_F(CdPcm, WithNoAudioOutputTheChipPlaysSilently)
{
    step_buffer *open = std::exchange(system_audio.buffers[audio_slot_cd_pcm], nullptr);
    write_wave(0, {0x81, 0x82, 0x83, 0x84});
    start_channel(0, 32, 0x11, 0x800, 0, 0);
    enable_only(0x01);
    cd_pcm_write_byte(7, 0x80);
    sub_cpu.cycles = 3 * 1536;
    EXPECT_EQ(cd_pcm_read_byte(16), 3); // the position still moves for the program to read
    cd_pcm_finish_frame(735);
    EXPECT_EQ(cd_pcm_state.clock_position, 0u);
    system_audio.buffers[audio_slot_cd_pcm] = open;
}

TEST_F(CdPcm, SaveBlockRoundTripsAndKeepsTheChannelIndexInRange)
{
    write_wave(0x8000, {1, 2, 3});
    start_channel(5, 0x44, 0x56, 0x789, 0xABC, 0x0D);
    cd_pcm_write_byte(7, 0x83);
    enable_only(0x21);
    std::vector<std::uint8_t> block(cd_pcm_state_size + 16, 0xEE);
    ASSERT_EQ(cd_pcm_save_state(block.data()), cd_pcm_state_size);
    EXPECT_EQ(block[cd_pcm_state_size], 0xEE);
    EXPECT_EQ(block[132], 3);    // bank number
    EXPECT_EQ(block[135], 5);    // selected channel
    EXPECT_EQ(block[5 * 16 + 12], 0x44); // channel 5's envelope

    cd_pcm_reset();
    ASSERT_EQ(cd_pcm_load_state(block.data()), cd_pcm_state_size);
    EXPECT_EQ(cd_pcm_state.bank, 3u * 4096);
    EXPECT_EQ(cd_pcm_state.channels[5].step, 0x789);
    EXPECT_EQ(cd_pcm_state.channels[5].loop, 0xABC);
    EXPECT_EQ(cd_pcm_state.channel_on, 0x21);
    EXPECT_EQ(cd_pcm_state.wave_ram[0x8001], 2);

    // A block naming channel 255 selects channel 7, never a record beyond the eight.
    block[135] = 0xFF;
    cd_pcm_load_state(block.data());
    cd_pcm_write_byte(0, 0x99);
    EXPECT_EQ(cd_pcm_state.channels[7].envelope, 0x99);
}

} // namespace
