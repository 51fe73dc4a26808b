// The engine glue without a device: the console's blocks through the queue, music and effects
// from files written at test time, pause, fade and the loaders' messages.
#include "audio_engine.h"

#include "audio_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class AudioEngine : public testing::Test {
protected:
    void SetUp() override
    {
        audio_start_engine_offline();
        // Leave nothing of an earlier test behind in the shared engine.
        audio_halt_music();
        audio_pause_replacements(0);
        audio_set_music_filter(0);
        audio_set_music_speed(1.0f);
        render(4 * mixer_rate);
    }

    static std::vector<float> render(int frames)
    {
        std::vector<float> out(2 * static_cast<std::size_t>(frames));
        for (int done = 0; done < frames; done += 512) {
            audio_engine_pump();
            audio_engine_render(out.data() + 2 * done, std::min(512, frames - done));
        }
        return out;
    }

    static void push_constant(std::int16_t value, int frames = 735)
    {
        for (int i = 0; i < 2 * frames; ++i)
            audio_frame_samples[i] = (i & 1) ? static_cast<std::int16_t>(-value) : value;
        EXPECT_EQ(audio_push_samples(2 * frames), 1);
    }

    static constexpr int mixer_rate = 44100;
    test_folder dir;
};

std::vector<std::int16_t> ramp_samples(int frames)
{
    std::vector<std::int16_t> s;
    for (int i = 0; i < frames; ++i)
        s.insert(s.end(), {static_cast<std::int16_t>(i), static_cast<std::int16_t>(i)});
    return s;
}

float steady_tone(int frame, int)
{
    return 0.4f * static_cast<float>(std::sin(2 * M_PI * 441.0 * frame / 44100.0));
}

TEST_F(AudioEngine, FirstBlockPlaysAtOnceScaledFromSixteenBits)
{
    push_constant(16384);
    const std::vector<float> out = render(735);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], -0.5f);
    EXPECT_FLOAT_EQ(out[2 * 734], 0.5f);
}

TEST_F(AudioEngine, DropsTheFrameWhenMoreThanTheLimitWaitAndReusesTheRing)
{
    audio_take_queue_report();
    // A frame's sound is dropped while more than 22 blocks (about 370 ms) wait.
    constexpr int kept = 23;
    for (int b = 0; b < kept + 2; ++b)
        push_constant(static_cast<std::int16_t>(1000 * (b + 1)));
    EXPECT_EQ(audio_take_queue_report().dropped, 2);
    std::vector<float> out = render((kept + 1) * 735);
    for (int b = 0; b < kept; ++b)
        EXPECT_NEAR(out[2 * (b * 735 + 100)], 1000 * (b + 1) / 32768.0, 1e-6) << b;
    EXPECT_FLOAT_EQ(out[2 * (kept * 735 + 100)], 0.0f); // the last two blocks were dropped

    // Every block of the ring is used again, in turn, with what the frame hands over.
    for (int round = 0; round < 2 * audio_queue_blocks / 5 + 1; ++round) {
        for (int b = 0; b < 5; ++b)
            push_constant(static_cast<std::int16_t>(100 * (b + 1) + round));
        out = render(5 * 735);
        for (int b = 0; b < 5; ++b)
            EXPECT_NEAR(out[2 * (b * 735 + 7)], (100 * (b + 1) + round) / 32768.0, 1e-6);
    }
}

TEST_F(AudioEngine, PushTakesNoMoreThanTheHandOffHolds)
{
    push_constant(3276, audio_frame_capacity);
    EXPECT_EQ(audio_push_samples(1 << 30), 1);
    EXPECT_EQ(audio_push_samples(-5), 1);
    const std::vector<float> out = render(2 * audio_frame_capacity + 10);
    EXPECT_NEAR(out[2 * (2 * audio_frame_capacity - 1)], 0.1f, 1e-4);
    EXPECT_FLOAT_EQ(out[2 * (2 * audio_frame_capacity + 5)], 0.0f);
}

TEST_F(AudioEngine, SameEffectTwiceRestartsItInsteadOfLayering)
{
    const std::string path = dir.file("ramp.wav");
    ASSERT_TRUE(write_test_wav(path, 44100, 2, ramp_samples(4000)));
    ASSERT_EQ(audio_play_effect_file(path.c_str()), 1);
    render(1000);
    ASSERT_EQ(audio_play_effect_file(path.c_str()), 1);
    const std::vector<float> out = render(10);
    EXPECT_FLOAT_EQ(out[2 * 5], 5 / 32768.0f);
}

// A game can ask for a missing file on every frame: the loader's message is printed once for
// each name, and again only after that name has loaded and then failed once more.
TEST_F(AudioEngine, MissingFilesPrintTheLoaderMessageOncePerName)
{
    const std::string wav = dir.file("missing.wav");
    const std::string ogg = dir.file("missing.ogg");
    const std::string other = dir.file("other.ogg");
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(audio_play_effect_file(wav.c_str()), 0);
        EXPECT_EQ(audio_play_music_file(ogg.c_str()), 0);
        EXPECT_EQ(audio_play_music_file(other.c_str()), 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Unable to load Wav file: " + wav + "\nUnable to load Ogg file: " + ogg +
                  "\nUnable to load Ogg file: " + other + "\n");

    // A file that appears later is loaded then; gone again, it is reported again, once.
    ASSERT_TRUE(write_test_wav(wav, 44100, 1, {1000, 1000}));
    EXPECT_EQ(audio_play_effect_file(wav.c_str()), 1);
    ASSERT_TRUE(write_test_ogg(ogg, 44100, 2205, steady_tone, {}));
    EXPECT_EQ(audio_play_music_file(ogg.c_str()), 1);
    ASSERT_EQ(std::remove(ogg.c_str()), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(audio_play_music_file(ogg.c_str()), 0);
    EXPECT_EQ(audio_play_music_file(ogg.c_str()), 0);
    EXPECT_EQ(audio_play_music_file(other.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to load Ogg file: " + ogg + "\n");
}

TEST_F(AudioEngine, FailedMusicLoadLeavesThePreviousMusicStopped)
{
    const std::string path = dir.file("tone.ogg");
    ASSERT_TRUE(write_test_ogg(path, 44100, 22050, steady_tone, {}));
    ASSERT_EQ(audio_play_music_file(path.c_str()), 1);
    EXPECT_TRUE(audio_music_playing());
    testing::internal::CaptureStdout();
    EXPECT_EQ(audio_play_music_file(dir.file("none.ogg").c_str()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(audio_music_playing());
}

TEST_F(AudioEngine, MusicThatPlaysOnceEndsAndLoopingMusicKeepsPlaying)
{
    const std::string once = dir.file("once.ogg");
    const std::string loop = dir.file("loop.ogg");
    ASSERT_TRUE(write_test_ogg(once, 44100, 8820, steady_tone, {"LOOPSTART=-1"}));
    ASSERT_TRUE(write_test_ogg(loop, 44100, 8820, steady_tone, {}));

    ASSERT_EQ(audio_play_music_file(once.c_str()), 1);
    std::vector<float> out = render(4410);
    EXPECT_NEAR(stereo_rms(out.data(), 1000, 2000, 0), 0.4 / std::sqrt(2.0), 0.03);
    EXPECT_TRUE(audio_music_playing());
    render(8820);
    EXPECT_FALSE(audio_music_playing());

    ASSERT_EQ(audio_play_music_file(loop.c_str()), 1);
    out = render(5 * 8820);
    EXPECT_TRUE(audio_music_playing());
    EXPECT_NEAR(stereo_rms(out.data(), 4 * 8820, 4000, 0), 0.4 / std::sqrt(2.0), 0.03);
}

TEST_F(AudioEngine, FadeOutSilencesTheMusicAndStopsItAfterThreeQuartersOfASecond)
{
    const std::string path = dir.file("tone.ogg");
    ASSERT_TRUE(write_test_ogg(path, 44100, 44100, steady_tone, {}));
    ASSERT_EQ(audio_play_music_file(path.c_str()), 1);
    render(4410);
    audio_fade_out_music(750);
    const std::vector<float> out = render(33075 - 441);
    EXPECT_NEAR(stereo_rms(out.data(), 0, 441, 0), 0.4 / std::sqrt(2.0), 0.03);
    EXPECT_LT(stereo_rms(out.data(), 33075 - 1323, 882, 0), 0.02);
    EXPECT_TRUE(audio_music_playing());
    render(882);
    EXPECT_FALSE(audio_music_playing());
}

TEST_F(AudioEngine, SpeedAppliesToTheMusicNowAndToMusicStartedLater)
{
    const std::string path = dir.file("tone.ogg");
    ASSERT_TRUE(write_test_ogg(path, 44100, 44100, steady_tone, {"LOOPSTART=-1"}));
    audio_set_music_speed(1.25f);
    ASSERT_EQ(audio_play_music_file(path.c_str()), 1);
    render(35280 - 500); // one second of source at 1.25 lasts 0.8 s
    EXPECT_TRUE(audio_music_playing());
    render(1000);
    EXPECT_FALSE(audio_music_playing());

    // Speeds that make no sense as a rate are kept in range.
    audio_set_music_speed(std::nanf(""));
    audio_set_music_speed(-3.0f);
    ASSERT_EQ(audio_play_music_file(path.c_str()), 1);
    render(44100 / 8 * 8 - 100); // at the slowest speed, far from the end
    EXPECT_TRUE(audio_music_playing());
}

TEST_F(AudioEngine, PauseHoldsMusicAndEffectsWhileTheConsoleSoundGoesOn)
{
    const std::string ogg = dir.file("tone.ogg");
    const std::string wav = dir.file("ramp.wav");
    ASSERT_TRUE(write_test_ogg(ogg, 44100, 44100, steady_tone, {}));
    ASSERT_TRUE(write_test_wav(wav, 44100, 2, ramp_samples(4000)));
    ASSERT_EQ(audio_play_music_file(ogg.c_str()), 1);
    ASSERT_EQ(audio_play_effect_file(wav.c_str()), 1);
    render(1000);
    audio_halt_music(); // only the ramp now
    audio_pause_replacements(1);
    push_constant(1638);
    std::vector<float> out = render(735);
    EXPECT_NEAR(out[2 * 300], 1638 / 32768.0, 1e-6);
    audio_pause_replacements(0);
    out = render(1);
    EXPECT_NEAR(out[0], 1000 / 32768.0, 1e-6);
}

} // namespace

// The exit line counts a callback as late once it comes more than half a period late: on a
// sound server the gaps heard with a full queue followed callbacks 34-40 ms apart (23.2 ms
// periods), while callbacks on time came within 30 ms.
TEST(AudioCallback, IsLateOnceMoreThanHalfAPeriodLate)
{
    const struct {
        double since_last_ms;
        int frames;
        bool late;
    } cases[] = {
        {23.2, 1024, false}, {30.0, 1024, false}, {34.7, 1024, false}, {34.9, 1024, true},
        {39.9, 1024, true},  {46.5, 1024, true},  {17.3, 512, false},  {17.5, 512, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(audio_callback_is_late(static_cast<std::int64_t>(c.since_last_ms * 1e6), c.frames,
                                         44100),
                  c.late)
            << c.since_last_ms << " ms for " << c.frames << " frames";
}

// A callback counts as quick when it comes within two thirds of a period of the one before: the
// second of a pair that a sound server asks for about 11 ms after the first (23.2 ms periods),
// while callbacks on time come 20-30 ms apart.
TEST(AudioCallback, IsQuickWithinTwoThirdsOfAPeriod)
{
    const struct {
        double since_last_ms;
        int frames;
        bool quick;
    } cases[] = {
        {0.5, 1024, true},   {11.0, 1024, true},  {15.4, 1024, true}, {15.6, 1024, false},
        {20.0, 1024, false}, {23.2, 1024, false}, {7.6, 512, true},   {7.8, 512, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(audio_callback_is_quick(static_cast<std::int64_t>(c.since_last_ms * 1e6),
                                          c.frames, 44100),
                  c.quick)
            << c.since_last_ms << " ms for " << c.frames << " frames";
}
