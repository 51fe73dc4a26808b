// The game hacks on a fake work RAM, with a fake audio engine that knows which files exist and
// records what was tried.
#include "game_hacks.h"

#include "audio_engine.h"
#include "core/frame_bitmap.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

// The hacks write both of these, so defining them here lets the scale and mirror tests read the
// result without a window.
int video_scale_mode = 0;
int video_mirror = 0;

namespace {

// Shared by the audio functions below, which the hacks call, and by the tests, which fill in files
// beforehand and read the rest afterwards. SetUp replaces the whole record, so nothing carries
// over between tests.
struct fake_audio {
    std::set<std::string> files;      // paths that load
    std::vector<std::string> tried;   // every music and effect path asked for
    std::string music;                // the music playing, empty when none
    std::vector<int> fades;
    float speed = 1.0f;
    int paused = 0, filter = 0;
} audio;

std::uint8_t ram[0x10000];

// Keeps the low 16 bits of the address and flips the lowest one, because the two bytes of each
// 16-bit word lie swapped in the array: 0xFFEEC3 becomes 0xEEC3 and then index 0xEEC2. It returns
// a reference, so tests both set and read bytes through it.
std::uint8_t &byte_at(std::uint32_t address) { return ram[(address & 0xFFFF) ^ 1]; }

} // namespace

// The path is recorded before the lookup, so failed attempts show up in tried as well. A failed
// attempt also leaves no music playing, and its 0 is what sends the hacks on to the next file
// name.
int audio_play_music_file(const char *path)
{
    audio.tried.push_back(path);
    audio.music.clear(); // each attempt first stops the music
    if (!audio.files.count(path))
        return 0;
    audio.music = path;
    return 1;
}
// Derived from the path alone, so a test ends a piece by clearing audio.music.
bool audio_music_playing() { return !audio.music.empty(); }
int audio_fade_out_music(int ms)
{
    audio.fades.push_back(ms);
    return 1;
}
int audio_pause_replacements(int on)
{
    audio.paused = on;
    return 1;
}
int audio_set_music_speed(float speed)
{
    audio.speed = speed;
    return 1;
}
int audio_set_music_filter(int on)
{
    audio.filter = on;
    return 1;
}
// Unlike a music attempt, this leaves audio.music as it is, so an effect never ends the piece that
// is playing.
int audio_play_effect_file(const char *path)
{
    audio.tried.push_back(path);
    return audio.files.count(path) ? 1 : 0;
}

namespace {

// The requests are numbered in the order they are handled, not by address: request2 lies one byte
// below request1.
constexpr std::uint32_t flags = 0xFFEEB0, request1 = 0xFFEEC3, request2 = 0xFFEEC2,
                        request3 = 0xFFEEC4, variant = 0xFFFBD1;

class GameHacks : public testing::Test {
protected:
    // The hacks keep their state in globals that outlive a test, so each one is put back here. A
    // last scale mode of 0 agrees with the zeroed RAM, so the first frame sees no change of mode.
    void SetUp() override
    {
        std::fill(std::begin(ram), std::end(ram), 0);
        audio = fake_audio{};
        gamehack_ram = ram;
        gamehack_current_music = 0;
        gamehack_queued_music = 0;
        gamehack_resume_pending = 0;
        gamehack_last_scale_mode = 0;
        frame_bitmap.changed = 0;
    }

    // One frame with a request in the first byte; returns what the game's driver then reads,
    // and takes the requests away as the driver does.
    static int frame_with(int id)
    {
        byte_at(request1) = static_cast<std::uint8_t>(id);
        gamehack_frame();
        audio.tried.clear();
        // Has to be read before the next line clears the requests, or every caller would see 0.
        const int seen = byte_at(request1);
        byte_at(request1) = byte_at(request2) = byte_at(request3) = 0;
        return seen;
    }
};

// The value expected in the request byte tells who plays the sound: 3 means replacement music has
// started, 0 a replacement effect, and the unchanged id leaves it to the game. The tried paths
// must match in order, not just as a set.
struct request_case {
    const char *name;
    int id;
    std::uint8_t flags, variant;
    std::vector<std::string> files;
    int expected;
    std::vector<std::string> tried;
};

class GameHackRequest : public GameHacks, public testing::WithParamInterface<request_case> {};

// Calls gamehack_frame directly, because frame_with empties the list of tried paths that is
// compared here.
TEST_P(GameHackRequest, RewritesTheByteAfterTryingTheFiles)
{
    const request_case &c = GetParam();
    byte_at(flags) = c.flags;
    byte_at(variant) = c.variant;
    audio.files.insert(c.files.begin(), c.files.end());
    byte_at(request1) = static_cast<std::uint8_t>(c.id);
    gamehack_frame();
    EXPECT_EQ(byte_at(request1), c.expected);
    EXPECT_EQ(audio.tried, c.tried);
}

// File names use the id in lower-case hex without a leading zero. Music adds the variant byte plus
// one, so 0 gives _1 and 0xFF gives _256 without wrapping to 0; effects take _l or _r from bit 0
// of the flags. The cases sit on the borders: 0x0A is left alone, 0x0B and 0x2A are music, 0x2B
// and 0x7F are effects, and 0x90 is negative as a signed byte.
INSTANTIATE_TEST_SUITE_P(
    Ids, GameHackRequest,
    testing::Values(
        request_case{"MusicFallsBackToThePlainName", 0x0B, 0, 0, {"./gamehacks/music/b.ogg"}, 3,
                     {"./gamehacks/music/b_1.ogg", "./gamehacks/music/b.ogg"}},
        request_case{"MusicVariantFromWorkRam", 0x2A, 0, 0xFF, {"./gamehacks/music/2a_256.ogg"},
                     3, {"./gamehacks/music/2a_256.ogg"}},
        request_case{"MusicWithoutAFileGoesToTheGame", 0x10, 0, 1, {}, 0x10,
                     {"./gamehacks/music/10_2.ogg", "./gamehacks/music/10.ogg"}},
        request_case{"EffectLeftVariant", 0x41, 0, 0, {"./gamehacks/sfx/41.wav"}, 0,
                     {"./gamehacks/sfx/41_l.wav", "./gamehacks/sfx/41.wav"}},
        request_case{"EffectRightVariant", 0x2B, 1, 0, {"./gamehacks/sfx/2b_r.wav"}, 0,
                     {"./gamehacks/sfx/2b_r.wav"}},
        request_case{"EffectWithoutAFileGoesToTheGame", 0x7F, 0, 0, {}, 0x7F,
                     {"./gamehacks/sfx/7f_l.wav", "./gamehacks/sfx/7f.wav"}},
        request_case{"NegativeIdIsLeftAlone", 0x90, 0, 0, {}, 0x90, {}},
        request_case{"LowCommandIsLeftAlone", 0x0A, 0, 0, {}, 0x0A, {}},
        request_case{"NoRequest", 0x00, 0, 0, {}, 0x00, {}}),
    [](const testing::TestParamInfo<request_case> &info) { return std::string(info.param.name); });

TEST_F(GameHacks, FadeRequestFadesTheMusicAndStillReachesTheGame)
{
    EXPECT_EQ(frame_with(2), 2);
    EXPECT_EQ(audio.fades, std::vector<int>{750});
}

// Both music bytes become 3 although only 0x11 is left playing, since 0x10 did start before it was
// replaced.
TEST_F(GameHacks, AllThreeRequestBytesAreHandledInOrderSoTheLaterMusicWins)
{
    audio.files = {"./gamehacks/music/10.ogg", "./gamehacks/music/11.ogg",
                   "./gamehacks/sfx/30.wav"};
    byte_at(request1) = 0x10;
    byte_at(request2) = 0x11;
    byte_at(request3) = 0x30;
    gamehack_frame();
    EXPECT_EQ(byte_at(request1), 3);
    EXPECT_EQ(byte_at(request2), 3);
    EXPECT_EQ(byte_at(request3), 0);
    EXPECT_EQ(audio.music, "./gamehacks/music/11.ogg");
    EXPECT_EQ(gamehack_current_music, 0x11);
}

TEST_F(GameHacks, InterludeQueuesTheLatestRequestAndStartsItWhenItEnds)
{
    audio.files = {"./gamehacks/music/10.ogg", "./gamehacks/music/25.ogg",
                   "./gamehacks/music/12.ogg"};
    EXPECT_EQ(frame_with(0x10), 3);
    EXPECT_EQ(frame_with(0x25), 3);
    EXPECT_EQ(audio.music, "./gamehacks/music/25.ogg");
    EXPECT_EQ(frame_with(0x12), 0); // swallowed, waits for the interlude
    // The newer request takes the place of 0x10, which would otherwise come back after the
    // interlude.
    EXPECT_EQ(gamehack_queued_music, 0x12);
    EXPECT_EQ(frame_with(0), 0);    // still playing: nothing happens
    EXPECT_EQ(audio.music, "./gamehacks/music/25.ogg");

    audio.music.clear(); // the interlude played once and ended
    EXPECT_EQ(frame_with(0), 3);     // the driver hears that a replacement plays
    EXPECT_EQ(audio.music, "./gamehacks/music/12.ogg");
    EXPECT_EQ(gamehack_current_music, 0x12);
    EXPECT_EQ(gamehack_resume_pending, 0);
    EXPECT_EQ(gamehack_queued_music, 0);
}

TEST_F(GameHacks, ResumedMusicWithoutAFileIsHandedToTheGame)
{
    audio.files = {"./gamehacks/music/25.ogg"};
    // Even without a file the id is remembered as the current music, which is how the interlude
    // knows what to return to.
    EXPECT_EQ(frame_with(0x10), 0x10); // the game plays its own
    EXPECT_EQ(frame_with(0x25), 3);
    audio.music.clear();
    // Without the write-back the game would stay silent after the interlude.
    EXPECT_EQ(frame_with(0), 0x10);
    EXPECT_EQ(gamehack_current_music, 0x10);
}

TEST_F(GameHacks, ResumedMusicGivesWayToAMusicRequestOfTheSameFrame)
{
    audio.files = {"./gamehacks/music/25.ogg", "./gamehacks/music/10.ogg",
                   "./gamehacks/music/14.ogg"};
    frame_with(0x10);
    frame_with(0x25);
    audio.music.clear();
    // Set by hand because frame_with only fills the first byte. That byte must stay 0 below, so
    // the driver gets one music request and not the resumed one too.
    byte_at(request2) = 0x14;
    gamehack_frame();
    EXPECT_EQ(byte_at(request1), 0);
    EXPECT_EQ(byte_at(request2), 3);
    EXPECT_EQ(audio.music, "./gamehacks/music/14.ogg");
}

TEST_F(GameHacks, InterludeWithoutAFileResumesOnceTheGameReleasesTheHold)
{
    audio.files = {"./gamehacks/music/10.ogg"};
    EXPECT_EQ(frame_with(0x10), 3);
    EXPECT_EQ(frame_with(0x25), 0x25); // the game plays its own interlude
    // No replacement is playing whose end could be watched for, so the queued id waits on the hold
    // flag instead.
    EXPECT_EQ(gamehack_resume_pending, 0);
    EXPECT_EQ(gamehack_queued_music, 0x10);

    byte_at(flags) = 0x10; // hold back while the game's piece plays
    EXPECT_EQ(frame_with(0), 0);
    EXPECT_EQ(gamehack_queued_music, 0x10);

    byte_at(flags) = 0;
    EXPECT_EQ(frame_with(0), 3); // the replacement starts and the game's piece is silenced
    EXPECT_EQ(audio.music, "./gamehacks/music/10.ogg");
    EXPECT_EQ(gamehack_queued_music, 0);
}

struct flag_case {
    const char *name;
    std::uint8_t flags;
    float speed;
    int paused, filter;
};

class GameHackFlags : public GameHacks, public testing::WithParamInterface<flag_case> {};

TEST_P(GameHackFlags, SetSpeedPauseAndFilterEveryFrame)
{
    const flag_case &c = GetParam();
    byte_at(flags) = c.flags;
    gamehack_frame();
    EXPECT_FLOAT_EQ(audio.speed, c.speed);
    // Compared as true or false, since any nonzero value counts as on.
    EXPECT_EQ(audio.paused != 0, c.paused != 0);
    EXPECT_EQ(audio.filter != 0, c.filter != 0);
}

// Bit 1 sets the speed to 1.25, bit 2 the filter and bit 7 the pause. 0x97 is 0x80 + 0x10 + 0x04 +
// 0x02 + 0x01, which shows that the hold and effect side bits do not disturb them.
INSTANTIATE_TEST_SUITE_P(
    Bits, GameHackFlags,
    testing::Values(flag_case{"None", 0x00, 1.0f, 0, 0}, flag_case{"Fast", 0x02, 1.25f, 0, 0},
                    flag_case{"Lowpass", 0x04, 1.0f, 0, 1}, flag_case{"Pause", 0x80, 1.0f, 1, 0},
                    flag_case{"AllWithVariantAndHold", 0x97, 1.25f, 1, 1}),
    [](const testing::TestParamInfo<flag_case> &info) { return std::string(info.param.name); });

TEST_F(GameHacks, ScaleModeChangeAsksForANewLayoutOnce)
{
    byte_at(0xFFFD3F) = 1;
    gamehack_frame();
    EXPECT_EQ(video_scale_mode, 1);
    EXPECT_EQ(frame_bitmap.changed & 1, 1);
    // Cleared by hand, so that a second request for the same mode would show.
    frame_bitmap.changed = 0;
    gamehack_frame();
    EXPECT_EQ(frame_bitmap.changed, 0);
    byte_at(0xFFFD3F) = 0;
    gamehack_frame();
    EXPECT_EQ(video_scale_mode, 0);
    EXPECT_EQ(frame_bitmap.changed & 1, 1);
}

struct mirror_case {
    std::uint8_t allowed, state;
    int mirrored;
};

class GameHackMirror : public GameHacks, public testing::WithParamInterface<mirror_case> {};

TEST_P(GameHackMirror, FollowsTheGameState)
{
    byte_at(0xFFFD36) = GetParam().allowed;
    byte_at(0xFFF370) = GetParam().state;
    // Neither 0 nor 1, so a frame that failed to write the value would fail every case.
    video_mirror = 7;
    gamehack_frame();
    EXPECT_EQ(video_mirror, GetParam().mirrored);
}

// Any nonzero allowed byte will do, as 0x80 shows, and the top bit of the state does not matter:
// 0x90 acts like 0x10. The rest is compared as a whole value, not bit by bit, so 0x18 does not
// mirror although 0x10 and 0x08 both do.
INSTANTIATE_TEST_SUITE_P(
    States, GameHackMirror,
    testing::Values(mirror_case{1, 0x90, 1}, mirror_case{1, 0x10, 1}, mirror_case{1, 0x08, 1},
                    mirror_case{1, 0x8C, 1}, mirror_case{1, 0x11, 0}, mirror_case{1, 0x18, 0},
                    mirror_case{0, 0x10, 0}, mirror_case{0x80, 0x0C, 1}),
    [](const testing::TestParamInfo<mirror_case> &info) {
        char name[32];
        std::snprintf(name, sizeof name, "Allowed%02XState%02X", info.param.allowed,
                      info.param.state);
        return std::string(name);
    });

} // namespace
