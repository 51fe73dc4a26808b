// Step buffer: rate conversion without drift, the band-limited and fast steps, the read with
// its 16-bit limit and high-pass, and the bounds a caller cannot break.
#include "sound_fixture.h"

#include <cmath>
#include <numeric>

namespace {

// Checks the step buffer from both ends: steps go in at a clock time, stepbuf_advance_frame turns
// clocks into ready samples, and a read hands those out as left/right pairs while the accumulators
// carry the level on. Tests of the output add their steps first, then advance, then read. Tests of
// the steps alone skip the read and total the raw entries with delta_sum, which runs on through
// the guard entries past the capacity, so a step that reaches into them is still counted in full.
std::int64_t delta_sum(const step_buffer *b, const std::int64_t *deltas)
{
    return std::accumulate(deltas, deltas + b->capacity + stepbuf_guard_entries, std::int64_t{0});
}

using StepBuffer = SoundTest;

TEST_F(StepBuffer, RatioAt5992FramesPerSecondIsTheCeilingOfTheExactQuotient)
{
    EXPECT_EQ(buffer()->step_ratio, 3699126318371u);
    // The clock position starts half of one clock's advance in, rounded down: the ratio is odd, so
    // the shift gives 1849563159185.
    EXPECT_EQ(buffer()->time_offset, buffer()->step_ratio >> 1);
}

TEST_F(StepBuffer, NtscFramesYield735Or736SamplesWithNoDrift)
{
    EXPECT_EQ(stepbuf_samples_ready(buffer()), 0);
    std::vector<std::int16_t> out(2 * 1024);
    long long total = 0;
    const int frames = 6000;
    for (int f = 0; f < frames; ++f) {
        stepbuf_advance_frame(buffer(), ntsc_frame_clocks);
        int n = stepbuf_samples_ready(buffer());
        // 44100 / 59.92 is 735.98, so a frame usually gives 736 samples and about one in 54 gives
        // 735. Each frame is read empty, so n is that frame's own yield.
        ASSERT_TRUE(n == 735 || n == 736) << "frame " << f << ": " << n;
        ASSERT_EQ(stepbuf_read_stereo(buffer(), out.data(), n), n);
        total += n;
    }
    double expected = frames * 44100.0 / 59.92;
    // The expected total is about 4,415,888. An error of only 0.001 sample a frame would grow to 6
    // and break this limit.
    EXPECT_LE(std::fabs(total - expected), 1.0) << total << " vs " << expected;
}

TEST_F(StepBuffer, OneStepRisesOverSixteenSamplesThenDecaysTowardZero)
{
    stepbuf_add_step(buffer(), 0, 1000, 1000);
    stepbuf_advance_frame(buffer(), ntsc_frame_clocks);
    auto out = read_all();
    ASSERT_GE(out.size(), 2u * 700);
    // The response is centred 7-8 samples after the step and complete after 16.
    EXPECT_LT(std::abs(out[2 * 2]), 60);
    EXPECT_GT(out[2 * 17], 940);
    EXPECT_LT(out[2 * 17], 1060);
    // The high-pass pulls the level back by 1/512 per sample.
    EXPECT_LT(out[2 * 600], out[2 * 100]);
    // About 590 samples after the centre of the step, 1000 x (511/512)^590 leaves some 315.
    EXPECT_GT(out[2 * 600], 200);
    for (std::size_t j = 0; j < out.size(); j += 2)
        ASSERT_EQ(out[j], out[j + 1]);
}

TEST_F(StepBuffer, ZeroStepChangesNothingAndUnequalStepsStayOnTheirSide)
{
    stepbuf_add_step(buffer(), 5000, 0, 0);
    stepbuf_add_step_fast(buffer(), 5000, 0, 0);
    EXPECT_EQ(delta_sum(buffer(), buffer()->deltas_l), 0);
    EXPECT_EQ(delta_sum(buffer(), buffer()->deltas_r), 0);
    // Clock 5000 falls at about sample 4.1, so its 16 entries end at sample 19 and sample 20 is
    // the first settled one.
    stepbuf_add_step(buffer(), 5000, 300, -200);
    stepbuf_advance_frame(buffer(), ntsc_frame_clocks);
    auto out = read_all();
    // Read right after the response settles; the high-pass has taken about 2% by then.
    EXPECT_NEAR(out[2 * 20], 300, 8);
    EXPECT_NEAR(out[2 * 20 + 1], -200, 6);
}

TEST_F(StepBuffer, FastAndAccurateStepsLeaveTheSameTotal)
{
    const std::uint32_t times[] = {0, 1, 511, 12345, 600001};
    for (std::uint32_t t : times) {
        // Steps add to what the entries already hold, so each sum needs a cleared buffer.
        stepbuf_reset(buffer());
        stepbuf_add_step(buffer(), t, 777, -4321);
        std::int64_t accurate_l = delta_sum(buffer(), buffer()->deltas_l);
        std::int64_t accurate_r = delta_sum(buffer(), buffer()->deltas_r);
        stepbuf_reset(buffer());
        stepbuf_add_step_fast(buffer(), t, 777, -4321);
        // However a step is spread over its entries, they must add up to exactly amplitude x
        // 32768, here 25,460,736, wherever in a sample the clock falls.
        EXPECT_EQ(accurate_l, 777 * 32768LL) << t;
        EXPECT_EQ(accurate_r, -4321 * 32768LL) << t;
        EXPECT_EQ(delta_sum(buffer(), buffer()->deltas_l), 777 * 32768LL) << t;
        EXPECT_EQ(delta_sum(buffer(), buffer()->deltas_r), -4321 * 32768LL) << t;
    }
}

TEST_F(StepBuffer, LevelsBeyondSixteenBitsReadAsTheLimitAndTheHighPassSubtractsIt)
{
    stepbuf_add_step_fast(buffer(), 0, 100000, -100000);
    stepbuf_advance_frame(buffer(), ntsc_frame_clocks);
    std::vector<std::int16_t> out(2 * 20);
    ASSERT_EQ(stepbuf_read_stereo(buffer(), out.data(), 20), 20);
    EXPECT_EQ(out[2 * 10], 32767);
    EXPECT_EQ(out[2 * 10 + 1], -32768);
    // Past the step's entries, each sample only subtracts 64 x the limited level.
    std::int64_t l = buffer()->accum_l, r = buffer()->accum_r;
    ASSERT_EQ(stepbuf_read_stereo(buffer(), out.data(), 1), 1);
    EXPECT_EQ(out[0], 32767);
    // The 64 is 32768 / 512, the high-pass share in accumulator units. The unlimited level, still
    // near 98,700, would take off about three times as much.
    EXPECT_EQ(buffer()->accum_l, l - 64 * 32767);
    EXPECT_EQ(buffer()->accum_r, r + 64 * 32768);
}

TEST_F(StepBuffer, ClocksForSamplesIsZeroWhenEnoughAreReadyAndExactOtherwise)
{
    stepbuf_advance_frame(buffer(), ntsc_frame_clocks);
    int ready = stepbuf_samples_ready(buffer());
    EXPECT_EQ(stepbuf_clocks_for_samples(buffer(), static_cast<std::uint32_t>(ready)), 0u);
    std::uint32_t clocks = stepbuf_clocks_for_samples(buffer(), ready + 10);
    ASSERT_GT(clocks, 0u);
    // Both trials advance a copy, so they start from the same clock position. Together they show
    // the answer is the smallest that works: one clock fewer gives one sample fewer.
    step_buffer copy = *buffer();
    stepbuf_advance_frame(&copy, clocks);
    EXPECT_EQ(stepbuf_samples_ready(&copy), ready + 10);
    copy = *buffer();
    stepbuf_advance_frame(&copy, clocks - 1);
    EXPECT_EQ(stepbuf_samples_ready(&copy), ready + 9);
}

TEST_F(StepBuffer, ReadNeverTakesMoreThanIsReady)
{
    stepbuf_advance_frame(buffer(), ntsc_frame_clocks);
    int ready = stepbuf_samples_ready(buffer());
    // The buffer is silent, so a read writes zeros; the filler value shows where writing stopped.
    std::vector<std::int16_t> out(2 * 4410, 0x5A5A);
    EXPECT_EQ(stepbuf_read_stereo(buffer(), out.data(), 4000), ready);
    EXPECT_EQ(out[2 * ready], 0x5A5A);
    EXPECT_EQ(stepbuf_samples_ready(buffer()), 0);
    EXPECT_EQ(stepbuf_read_stereo(buffer(), out.data(), 10), 0);
    EXPECT_EQ(stepbuf_read_stereo(buffer(), out.data(), -5), 0);
}

TEST_F(StepBuffer, MixedReadSumsThreeBuffersOnTheMainAccumulator)
{
    step_buffer *second = stepbuf_create(4410);
    step_buffer *third = stepbuf_create(4410);
    for (step_buffer *b : {second, third}) {
        // Equal rates give all three buffers the same number of ready samples for the same frame.
        stepbuf_configure_rates(b, 59.92 * ntsc_frame_clocks, 44100);
        stepbuf_reset(b);
    }
    stepbuf_add_step(buffer(), 100, 100, 100);
    stepbuf_add_step(second, 100, 20, 20);
    stepbuf_add_step(third, 100, 3, 3);
    for (step_buffer *b : {buffer(), second, third})
        stepbuf_advance_frame(b, ntsc_frame_clocks);
    int n = stepbuf_samples_ready(buffer());
    std::vector<std::int16_t> out(2 * 1024);
    EXPECT_EQ(stepbuf_read_mixed3(buffer(), second, third, out.data(), n), n);
    EXPECT_NEAR(out[2 * 20], 123, 4);
    // The extra buffers only lend their entries to the sum; their own accumulators stay unused,
    // yet their samples are consumed.
    EXPECT_EQ(second->accum_l, 0);
    EXPECT_EQ(stepbuf_samples_ready(second), 0);
    EXPECT_EQ(stepbuf_samples_ready(third), 0);
    stepbuf_free(second);
    stepbuf_free(third);
}

TEST(StepBufferLimits, CreationAndStepsStayInsideTheArrays)
{
    EXPECT_EQ(stepbuf_create(0), nullptr);
    stepbuf_free(nullptr);
    // A small buffer drops steps whose 16 entries would land past its end.
    step_buffer *b = stepbuf_create(100);
    ASSERT_NE(b, nullptr);
    stepbuf_configure_rates(b, 53693175.0, 44100);
    stepbuf_reset(b);
    // At these rates this clock lands millions of samples out, and clock 4000000 near sample 3285,
    // both far past the capacity of 100.
    stepbuf_add_step(b, 0xFFFFFFFF, 1000, 1000);
    stepbuf_add_step_fast(b, 4000000, 1000, 1000);
    stepbuf_add_step(b, 60000, 1000, 1000); // sample 49: fits
    // Only the last of the three steps may show in the sum.
    EXPECT_EQ(delta_sum(b, b->deltas_l), 1000 * 32768LL);
    // Rates that give no ratio leave the old one.
    std::uint64_t ratio = b->step_ratio;
    stepbuf_configure_rates(b, 0.0, 44100);
    stepbuf_configure_rates(b, -1.0, 44100);
    EXPECT_EQ(b->step_ratio, ratio);
    stepbuf_free(b);
}

} // namespace
