// The mixer run offline: voice handles, the block queue, streams at a relative speed, fades,
// pausing and the bus low-pass.
#include "audio_mixer.h"

#include "audio_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Every sample is alike, so a test can tell a voice's gain or its absence from any output frame.
mixer_clip constant_clip(int frames, float value)
{
    mixer_clip clip;
    clip.samples.assign(2 * static_cast<std::size_t>(frames), value);
    return clip;
}

mixer_clip sine_clip(int frames, double hz, float amplitude)
{
    mixer_clip clip;
    clip.samples.resize(2 * static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        clip.samples[2 * i] = clip.samples[2 * i + 1] =
            amplitude * static_cast<float>(std::sin(2 * M_PI * hz * i / mixer_rate));
    return clip;
}

// Returns interleaved stereo: frame i is at 2 * i (left) and 2 * i + 1 (right).
std::vector<float> mix_frames(audio_mixer &m, int frames)
{
    std::vector<float> out(2 * static_cast<std::size_t>(frames));
    m.mix(out.data(), frames);
    return out;
}

} // namespace

TEST(AudioMixer, HandlesTurnInvalidWhenTheirVoiceEndsAndStayInvalidWhenTheSlotIsReused)
{
    audio_mixer m;
    m.play_bus();
    const mixer_clip clip = constant_clip(100, 0.25f);
    const mixer_handle first = m.play_clip(clip, 1.0f);
    ASSERT_NE(first, 0u);
    mix_frames(m, 60);
    EXPECT_TRUE(m.valid(first));
    // 60 and 60 frames overrun the clip's 100, so the voice ends inside this second mix.
    mix_frames(m, 60);
    EXPECT_FALSE(m.valid(first));

    const mixer_handle second = m.play_clip(clip, 1.0f);
    EXPECT_TRUE(m.valid(second));
    // Checked again with a new voice playing: a handle stands for one play, so the old one must
    // not come back to life with the second.
    EXPECT_FALSE(m.valid(first));
    m.stop(second);
    EXPECT_FALSE(m.valid(second));
    // 0 is what a play that failed returns, so it may never name a voice.
    EXPECT_FALSE(m.valid(0));
}

TEST(AudioMixer, BusVoicesNeedALivingBus)
{
    audio_mixer m;
    const mixer_clip clip = constant_clip(100, 0.25f);
    // With no bus started the clip has nothing to play through and the handle is 0.
    EXPECT_EQ(m.play_clip(clip, 1.0f), 0u);
    m.play_bus();
    const mixer_handle h = m.play_clip(clip, 1.0f);
    EXPECT_NE(h, 0u);
    const std::vector<float> out = mix_frames(m, 10);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    // Index 19 is the right sample of the tenth and last frame.
    EXPECT_FLOAT_EQ(out[19], 0.25f);
}

TEST(AudioMixer, QueuePlaysBlocksInOrderPlanarThenSilenceWhileItsVoiceLives)
{
    audio_mixer m;
    auto blocks = std::make_unique<mixer_block[]>(3);
    for (int b = 0; b < 3; ++b) {
        blocks[b].frames = 100 + b; // odd sizes cross the mixer's chunks unevenly
        for (int i = 0; i < blocks[b].frames; ++i) {
            // A block is planar: all the left samples, then all the right ones from index frames
            // on. The opposite signs show up any swap of channels.
            blocks[b].store[i] = 0.1f * (b + 1);
            blocks[b].store[blocks[b].frames + i] = -0.1f * (b + 1);
        }
        ASSERT_TRUE(m.queue_block(blocks[b]));
    }
    EXPECT_EQ(m.queue_count(), 3);
    const mixer_handle voice = m.play_queue();
    const std::vector<float> out = mix_frames(m, 400);
    EXPECT_FLOAT_EQ(out[0], 0.1f);
    EXPECT_FLOAT_EQ(out[1], -0.1f);
    EXPECT_FLOAT_EQ(out[2 * 99], 0.1f);
    EXPECT_FLOAT_EQ(out[2 * 100], 0.2f);
    // The blocks hold 100, 101 and 102 frames, so they begin at frames 0, 100 and 201; frame 302
    // is the last with sound and 303 the first silent one.
    EXPECT_FLOAT_EQ(out[2 * 201 + 1], -0.3f);
    EXPECT_FLOAT_EQ(out[2 * 302], 0.3f);
    EXPECT_FLOAT_EQ(out[2 * 303], 0.0f);
    EXPECT_EQ(m.queue_count(), 0);
    // Unlike a clip's voice, the queue's outlives its data, so blocks queued later can still be
    // heard.
    EXPECT_TRUE(m.valid(voice));
}

// A device whose first callback comes late finds more than the start's level queued: the sound
// starts from the newest blocks that hold that level, not that much later. 3,224 stereo frames
// (the 1,024 a device takes and the 2,200 it leaves) need the newest 5 of 10 blocks of 735.
TEST(AudioMixer, APrimedQueueStartsWithTheNewestBlocksThatHoldItsLevel)
{
    struct start_case {
        int blocks;
        float first; // the first sample played: 0.01 x (block + 1)
    };
    // Ten blocks lose the oldest five and start at the sixth, 0.06. Five hold 3,675 frames, enough
    // for 3,224, and start at the first. Four hold only 2,940, so the queue keeps waiting and
    // plays silence.
    for (const start_case c : {start_case{10, 0.06f}, start_case{5, 0.01f}, start_case{4, 0.0f}}) {
        audio_mixer m;
        auto blocks = std::make_unique<mixer_block[]>(c.blocks);
        for (int b = 0; b < c.blocks; ++b) {
            blocks[b].frames = 735;
            for (int i = 0; i < 2 * 735; ++i)
                blocks[b].store[i] = 0.01f * (b + 1);
            ASSERT_TRUE(m.queue_block(blocks[b]));
        }
        m.prime_queue(3224);
        m.play_queue();
        const std::vector<float> out = mix_frames(m, 1024);
        EXPECT_FLOAT_EQ(out[0], c.first) << c.blocks << " blocks";
        // While it waits, nothing is taken and all 2,940 frames stay; once started, five blocks
        // less the mix leave 2,651.
        EXPECT_EQ(m.queue_frames, c.first == 0.0f ? 4 * 735 : 5 * 735 - 1024) << c.blocks;
    }
}

TEST(AudioMixer, QueueRefusesABlockBeyondItsCapacity)
{
    audio_mixer m;
    auto blocks = std::make_unique<mixer_block[]>(audio_mixer::queue_capacity + 1);
    for (int b = 0; b < audio_mixer::queue_capacity; ++b)
        EXPECT_TRUE(m.queue_block(blocks[b]));
    // The refused block must also leave the count as it was.
    EXPECT_FALSE(m.queue_block(blocks[audio_mixer::queue_capacity]));
    EXPECT_EQ(m.queue_count(), audio_mixer::queue_capacity);
}

// The stream's own rate and the relative speed set on its voice; the two multiply.
struct speed_case {
    const char *name;
    std::uint32_t rate;
    float speed;
};

class AudioMixerStreamSpeed : public testing::TestWithParam<speed_case> {};

// A ramp stream shows the read position directly: output frame i is the ramp at i x step.
TEST_P(AudioMixerStreamSpeed, ReadsTheSourceAtRateTimesSpeed)
{
    const speed_case c = GetParam();
    audio_mixer m;
    m.play_bus();
    auto stream = std::make_unique<mixer_stream>();
    stream->rate = c.rate;
    // The fastest case reads about 1.36 source frames for each output frame, some 5,440 over the
    // 4,000 mixed, so the ring never runs dry.
    constexpr int source_frames = 20000;
    for (int i = 0; i < source_frames; ++i)
        stream->put(i / 32768.0f, -i / 32768.0f);
    const mixer_handle h = m.play_stream(*stream, 1.0f);
    // Set before the first mix, so the step is the same from frame 0 on.
    m.set_speed(h, c.speed);
    const std::vector<float> out = mix_frames(m, 4000);
    // For a 22,050 Hz source at speed 1 the step is 0.5: output frame 777 reads position 388.5,
    // halfway between two source frames.
    const double step = c.speed * static_cast<double>(c.rate) / mixer_rate;
    for (int i : {0, 1, 777, 3999}) {
        SCOPED_TRACE(i);
        // Neighbouring source frames differ by 1/32,768, about 3e-5, so a position wrong by a
        // whole frame would miss this tolerance.
        EXPECT_NEAR(out[2 * i], i * step / 32768.0, 1e-5);
        EXPECT_NEAR(out[2 * i + 1], -i * step / 32768.0, 1e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, AudioMixerStreamSpeed,
    testing::Values(speed_case{"Normal", 44100, 1.0f}, speed_case{"Fast", 44100, 1.25f},
                    speed_case{"HalfRateSource", 22050, 1.0f},
                    speed_case{"FastFromA48kSource", 48000, 1.25f}),
    [](const testing::TestParamInfo<speed_case> &info) { return std::string(info.param.name); });

TEST(AudioMixer, StreamVoiceEndsWhenTheFinishedRingRunsDryAndWaitsWhileItIsOnlyBehind)
{
    audio_mixer m;
    m.play_bus();
    auto stream = std::make_unique<mixer_stream>();
    for (int i = 0; i < 100; ++i)
        stream->put(0.5f, 0.5f);
    const mixer_handle h = m.play_stream(*stream, 1.0f);
    // Twice what the ring holds: the first 100 frames sound, the rest are silent.
    std::vector<float> out = mix_frames(m, 200);
    EXPECT_FLOAT_EQ(out[2 * 50], 0.5f);
    EXPECT_FLOAT_EQ(out[2 * 150], 0.0f);
    EXPECT_TRUE(m.valid(h)); // the decoder may still deliver
    for (int i = 0; i < 100; ++i)
        stream->put(0.25f, 0.25f);
    out = mix_frames(m, 10);
    EXPECT_NEAR(out[2 * 5], 0.25f, 1e-6);
    // Set while most of the second 100 frames are still in the ring: the flag alone does not end
    // the voice, running dry with it set does.
    stream->finished.store(true);
    mix_frames(m, 200);
    EXPECT_FALSE(m.valid(h));
}

TEST(AudioMixer, FadeRampsTheVolumeToSilenceAndTheScheduledStopEndsTheVoice)
{
    audio_mixer m;
    m.play_bus();
    // The clip lasts 2 s, well past the fade, so an invalid handle at the end can come only from
    // the scheduled stop.
    const mixer_clip clip = constant_clip(2 * mixer_rate, 0.5f);
    const mixer_handle h = m.play_clip(clip, 1.0f);
    m.fade_volume(h, 0.0f, 0.75f);
    m.schedule_stop(h, 0.75f);
    const int fade_frames = mixer_rate * 3 / 4;
    const std::vector<float> out = mix_frames(m, fade_frames + 100);
    EXPECT_NEAR(out[0], 0.5f, 1e-4);
    // Halfway through a linear fade the gain is 0.5, so the 0.5 clip reads 0.25.
    EXPECT_NEAR(out[2 * (fade_frames / 2)], 0.25f, 1e-3);
    EXPECT_NEAR(out[2 * (fade_frames - 1)], 0.0f, 1e-3);
    EXPECT_FLOAT_EQ(out[2 * (fade_frames + 50)], 0.0f);
    EXPECT_FALSE(m.valid(h));
}

TEST(AudioMixer, PauseAllHoldsEveryVoiceWhereItIsAndResumingOneLeavesTheOthersHeld)
{
    audio_mixer m;
    m.play_bus();
    mixer_clip ramp;
    // Left rises by 1/4,096 a frame and right stays 0, so the left output tells the effect's
    // position.
    for (int i = 0; i < 1000; ++i)
        ramp.samples.insert(ramp.samples.end(), {i / 4096.0f, 0.0f});
    const mixer_handle effect = m.play_clip(ramp, 1.0f);
    mixer_block block;
    // The three mixes take 201 frames in all, so the queue never runs out and its 0.125 is in each
    // of them.
    block.frames = 1000;
    std::fill(block.store, block.store + 2000, 0.125f);
    m.queue_block(block);
    const mixer_handle queue = m.play_queue();

    mix_frames(m, 100);
    m.set_pause_all(true);
    // Has to follow the pause of all voices, which would otherwise hold the queue again.
    m.set_pause(queue, false);
    std::vector<float> out = mix_frames(m, 100);
    EXPECT_FLOAT_EQ(out[2 * 50], 0.125f); // the console's sound alone
    m.set_pause_all(false);
    out = mix_frames(m, 1);
    // 100 frames were heard before the pause and none during it, so the ramp goes on at 100/4,096;
    // a voice that kept running unheard would be at 200/4,096.
    EXPECT_FLOAT_EQ(out[0], 0.125f + 100 / 4096.0f); // the effect goes on where it stopped
    EXPECT_TRUE(m.valid(effect));
}

struct lowpass_case {
    const char *name;
    double hz;
    double gain_low, gain_high; // expected output/input amplitude
};

class AudioMixerLowpass : public testing::TestWithParam<lowpass_case> {};

// A resonance of 2 lifts the 1 kHz cutoff to twice the input and cuts high tones hard.
TEST_P(AudioMixerLowpass, BusFilterShapesTheReplacementsOnly)
{
    const lowpass_case c = GetParam();
    audio_mixer m;
    m.play_bus();
    m.set_bus_filter(true);
    constexpr float amplitude = 0.2f;
    const mixer_clip tone = sine_clip(mixer_rate / 2, c.hz, amplitude);
    m.play_clip(tone, 1.0f);
    const std::vector<float> out = mix_frames(m, mixer_rate / 2);
    // Skip the filter's settling; a whole number of 100 Hz periods follows.
    const double gain = stereo_rms(out.data(), 8820, 8820, 0) / (amplitude / std::sqrt(2.0));
    EXPECT_GT(gain, c.gain_low);
    EXPECT_LT(gain, c.gain_high);
}

// The bounds bracket the response at three points: near 1 well below the cutoff, near 2 at it, and
// under 0.03 three octaves above.
INSTANTIATE_TEST_SUITE_P(
    Tones, AudioMixerLowpass,
    testing::Values(lowpass_case{"Pass100Hz", 100, 0.97, 1.05},
                    lowpass_case{"Peak1kHz", 1000, 1.9, 2.1},
                    lowpass_case{"Cut8kHz", 8000, 0.0, 0.03}),
    [](const testing::TestParamInfo<lowpass_case> &info) { return std::string(info.param.name); });

TEST(AudioMixer, BusFilterOffLeavesTheToneAndNeverTouchesTheQueue)
{
    audio_mixer m;
    m.play_bus();
    m.set_bus_filter(true);
    mixer_block block;
    block.frames = 1000;
    for (int i = 0; i < 1000; ++i) // an 8 kHz-ish square the filter would flatten
        block.store[i] = block.store[1000 + i] = (i / 3) % 2 ? 0.25f : -0.25f;
    m.queue_block(block);
    m.play_queue();
    std::vector<float> out = mix_frames(m, 1000);
    // The square repeats every 6 frames and 97 is one more than a multiple of 6, so the checks
    // walk through each of its phases.
    for (int i = 0; i < 1000; i += 97)
        EXPECT_FLOAT_EQ(out[2 * i], block.store[i]);

    m.set_bus_filter(false);
    const mixer_clip tone = sine_clip(4410, 8000, 0.2f);
    // The first mix used up the queue's 1,000 frames, so the tone is the only sound in the next
    // one.
    m.play_clip(tone, 1.0f);
    out = mix_frames(m, 4410);
    // 4,410 frames hold 800 whole periods of 8 kHz, so the RMS needs no settling or trimming.
    EXPECT_NEAR(stereo_rms(out.data(), 0, 4410, 0), 0.2 / std::sqrt(2.0), 1e-3);
}

TEST(AudioMixer, RoundoffIsLinearBelowTheKneeAndNeverLeavesUnity)
{
    EXPECT_FLOAT_EQ(mixer_roundoff(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(mixer_roundoff(-0.8f), -0.8f);
    float last = 0.0f;
    // Sweeps well past full scale: the output may not fall as the input rises, may not exceed 1,
    // and must mirror for negative input.
    for (float x = 0.0f; x < 3.0f; x += 0.01f) {
        const float y = mixer_roundoff(x);
        EXPECT_GE(y, last);
        EXPECT_LE(y, 1.0f);
        EXPECT_FLOAT_EQ(mixer_roundoff(-x), -y);
        last = y;
    }
    // By 1.2 the curve has already reached its ceiling.
    EXPECT_FLOAT_EQ(mixer_roundoff(1.2f), 1.0f);
}
