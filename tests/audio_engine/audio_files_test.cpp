// The music's loop set-up from its comments, Ogg decoding through the ring with the loop, and
// WAV effects converted to the mixer's format.
#include "audio_files.h"

#include "audio_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// One set of user comments and the result expected of it; the name becomes the test's suffix.
struct loop_case {
    const char *name;
    std::vector<const char *> comments;
    bool looping;
    std::int64_t loop_frame;
};

class OggLoopComments : public testing::TestWithParam<loop_case> {};

// Twenty seconds is 882,000 frames, so a loop start of 20 s falls exactly on the end and is
// already too late to loop to.
constexpr std::int64_t rate = 44100, length = 20 * 44100;

TEST_P(OggLoopComments, GiveTheLoopPoint)
{
    const loop_case &c = GetParam();
    const ogg_loop_setup s =
        ogg_loop_from_comments(c.comments.data(), static_cast<int>(c.comments.size()), rate,
                               length);
    EXPECT_EQ(s.looping, c.looping);
    EXPECT_EQ(s.loop_frame, c.loop_frame);
}

// The last LOOPSTART that has a value decides: 2 followed by an empty one still gives 2 x 44,100 =
// 88,200, but 2 followed by "nan" gives 0, so an unusable value does not fall back to the earlier
// one.
INSTANTIATE_TEST_SUITE_P(
    Cases, OggLoopComments,
    testing::Values(
        loop_case{"NoCommentLoopsFromTheStart", {"TITLE=x"}, true, 0},
        loop_case{"Seconds", {"LOOPSTART=12.5"}, true, 551250},
        loop_case{"NegativePlaysOnce", {"LOOPSTART=-1"}, false, 0},
        loop_case{"LaterCommentOverrides", {"LOOPSTART=-1", "ARTIST=a", "LOOPSTART=2"}, true,
                  88200},
        loop_case{"NameMustMatchExactly", {"loopstart=3", "LOOPSTARTX=3", "XLOOPSTART=3"}, true,
                  0},
        loop_case{"EmptyValueIsIgnored", {"LOOPSTART=2", "LOOPSTART="}, true, 88200},
        loop_case{"NotANumberLoopsFromTheStart", {"LOOPSTART=2", "LOOPSTART=nan"}, true, 0},
        loop_case{"InfinityLoopsFromTheStart", {"LOOPSTART=inf"}, true, 0},
        loop_case{"MinusInfinityLoopsFromTheStart", {"LOOPSTART=-inf"}, true, 0},
        loop_case{"PastTheEndLoopsFromTheStart", {"LOOPSTART=20"}, true, 0},
        loop_case{"TextReadsAsZero", {"LOOPSTART=abc"}, true, 0}),
    [](const testing::TestParamInfo<loop_case> &info) { return std::string(info.param.name); });

// One second: a quiet 440 Hz tone for the first half, a loud one for the second, so the level
// after the end tells where the stream looped back to.
float two_level_tone(int frame, int)
{
    // At frame 22,050 the sine has run 220 whole periods and at 44,100 it has run 440, so the
    // change of level and both loop jumps meet at a zero crossing.
    const float amplitude = frame < 22050 ? 0.1f : 0.6f;
    return amplitude * static_cast<float>(std::sin(2 * M_PI * 440.0 * frame / 44100.0));
}

// Takes frames from the ring, refilling it, until count frames are read or it stays empty.
std::vector<float> drain(audio_ogg_music &music, int count)
{
    std::vector<float> out;
    // The vector holds two floats a frame, hence 2 * count.
    while (static_cast<int>(out.size()) < 2 * count) {
        ogg_music_fill(music);
        float l, r;
        // The ring was refilled just before, so an empty one means that the stream has no more to
        // give; leaving here lets a file that plays once return fewer frames instead of looping
        // for ever.
        if (!music.ring.take(l, r))
            break;
        out.push_back(l);
        out.push_back(r);
    }
    return out;
}

// A LOOPSTART comment, or an unrelated one, and the level it should give once the one-second file
// has passed its end.
struct looped_case {
    const char *name;
    const char *comment;
    double rms_after_end; // of the loud or the quiet half
};

class OggMusicLoop : public testing::TestWithParam<looped_case> {};

TEST_P(OggMusicLoop, ContinuesAtTheLoopPointAfterTheEnd)
{
    test_folder dir;
    const std::string path = dir.file("tone.ogg");
    ASSERT_TRUE(write_test_ogg(path, 44100, 44100, two_level_tone, {GetParam().comment}));
    auto music = std::make_unique<audio_ogg_music>();
    ASSERT_EQ(ogg_music_open(*music, path.c_str()), 1);
    EXPECT_EQ(music->total_frames, 44100);
    // Reads 10,000 frames beyond the single pass, enough for the second level window below.
    const std::vector<float> out = drain(*music, 44100 + 10000);
    ASSERT_EQ(out.size(), 2u * (44100 + 10000));
    // Frames 2,000 to 9,999 lie inside the quiet half; a sine's RMS is its amplitude over the
    // square root of 2, here about 0.071.
    EXPECT_NEAR(stereo_rms(out.data(), 2000, 8000, 0), 0.1 / std::sqrt(2.0), 0.02);
    // This window begins 1,000 frames after the jump. From the start it covers source frames 1,000
    // to 8,999, all quiet (0.071); from 0.5 s it covers 23,050 to 31,049, all loud (0.424).
    EXPECT_NEAR(stereo_rms(out.data(), 44100 + 1000, 8000, 0), GetParam().rms_after_end, 0.03);
    ogg_music_close(*music);
}

INSTANTIATE_TEST_SUITE_P(
    Points, OggMusicLoop,
    testing::Values(looped_case{"FromTheStart", "TITLE=t", 0.1 / std::sqrt(2.0)},
                    looped_case{"FromHalfASecond", "LOOPSTART=0.5", 0.6 / std::sqrt(2.0)},
                    looped_case{"PastTheEndFromTheStart", "LOOPSTART=3.0", 0.1 / std::sqrt(2.0)}),
    [](const testing::TestParamInfo<looped_case> &info) { return std::string(info.param.name); });

TEST(OggMusic, NegativeLoopStartFinishesAfterOnePass)
{
    test_folder dir;
    const std::string path = dir.file("once.ogg");
    ASSERT_TRUE(write_test_ogg(path, 44100, 44100, two_level_tone, {"LOOPSTART=-1"}));
    auto music = std::make_unique<audio_ogg_music>();
    ASSERT_EQ(ogg_music_open(*music, path.c_str()), 1);
    EXPECT_FALSE(music->looping);
    // Asks for two passes, so that the 44,100 frames returned show the ring staying empty after
    // the first.
    const std::vector<float> out = drain(*music, 2 * 44100);
    EXPECT_EQ(out.size(), 2u * 44100);
    EXPECT_TRUE(music->ring.finished.load());
}

TEST(OggMusic, RefusesAFileThatIsNotOggVorbis)
{
    test_folder dir;
    const std::string path = dir.file("fake.ogg");
    // A well-formed WAV under an .ogg name: the refusal has to come from the content, not from the
    // extension or a missing file.
    ASSERT_TRUE(write_test_wav(path, 44100, 1, std::vector<std::int16_t>(100, 0)));
    auto music = std::make_unique<audio_ogg_music>();
    EXPECT_EQ(ogg_music_open(*music, path.c_str()), 0);
    EXPECT_EQ(ogg_music_open(*music, dir.file("missing.ogg").c_str()), 0);
    EXPECT_FALSE(music->is_open);
}

TEST(WavClip, ConvertsMonoAndOtherRatesToStereoAtTheMixerRate)
{
    test_folder dir;
    const std::string mono = dir.file("mono.wav");
    // Divided by 32,768 these become 0.5, -0.5 and 0.25. Each mono sample fills both channels, so
    // samples[2] is the left of frame 1 and samples[5] the right of frame 2.
    ASSERT_TRUE(write_test_wav(mono, 44100, 1, {16384, -16384, 8192}));
    mixer_clip clip;
    ASSERT_EQ(wav_load_clip(mono.c_str(), clip), 1);
    ASSERT_EQ(clip.frames(), 3u);
    EXPECT_FLOAT_EQ(clip.samples[0], 0.5f);
    EXPECT_FLOAT_EQ(clip.samples[1], 0.5f);
    EXPECT_FLOAT_EQ(clip.samples[2], -0.5f);
    EXPECT_FLOAT_EQ(clip.samples[5], 0.25f);

    const std::string slow = dir.file("slow.wav");
    // One second at half the mixer's rate must come out as about 44,100 frames.
    ASSERT_TRUE(write_test_wav(slow, 22050, 2, std::vector<std::int16_t>(2 * 22050, 1000)));
    ASSERT_EQ(wav_load_clip(slow.c_str(), clip), 1);
    EXPECT_NEAR(static_cast<double>(clip.frames()), 44100.0, 64.0);
    // Index 2 * 20000 is the left sample of frame 20,000, far from both ends, where a constant
    // input should read as the same constant.
    EXPECT_NEAR(clip.samples[2 * 20000], 1000 / 32768.0, 1e-3);
}

TEST(WavClip, LeavesTheClipAloneWhenTheFileDoesNotLoad)
{
    test_folder dir;
    const std::string junk = dir.file("junk.wav");
    std::FILE *f = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The first four bytes match a WAV's, but no WAVE header follows.
    std::fputs("RIFF, but not really", f);
    std::fclose(f);
    mixer_clip clip;
    // One stereo frame put in beforehand tells a clip left alone from one that was emptied.
    clip.samples = {0.5f, 0.5f};
    EXPECT_EQ(wav_load_clip(junk.c_str(), clip), 0);
    EXPECT_EQ(wav_load_clip(dir.file("missing.wav").c_str(), clip), 0);
    EXPECT_EQ(clip.frames(), 1u);
}

} // namespace
