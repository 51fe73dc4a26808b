// The engine on a real SDL device: SDL's disk driver writes what the device callback mixes to
// a file, so the file shows the console's blocks and the music the feeder thread decodes.
#include "audio_engine.h"

#include "audio_fixtures.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

float steady_tone(int frame, int)
{
    return 0.4f * static_cast<float>(std::sin(2 * M_PI * 441.0 * frame / 44100.0));
}

TEST(AudioDevice, MixesTheQueueAndKeepsTheMusicDecodedAheadOfTheCallback)
{
    test_folder dir;
    const std::string music = dir.file("tone.ogg");
    const std::string output = dir.file("out.raw");
    ASSERT_TRUE(write_test_ogg(music, 44100, 3 * 44100, steady_tone, {}));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    // A 1,024-frame buffer every 23 ms, a real device's pace: the feeder then has the ring's
    // 0.7 s of slack, as in the player, and a busy machine that holds it up a while is no fault.
    setenv("SDL_DISKAUDIODELAY", "23", 1);

    audio_start_engine();
    for (int i = 0; i < 2 * 735; ++i)
        audio_frame_samples[i] = 8192;
    audio_push_samples(2 * 735);
    ASSERT_EQ(audio_play_music_file(music.c_str()), 1);

    // Two seconds of output is far more than the music's ring holds without the feeder.
    constexpr std::uintmax_t wanted = 2u * 44100 * 2 * sizeof(float);
    for (int wait = 0; wait < 3000; ++wait) {
        std::error_code ec;
        if (std::filesystem::file_size(output, ec) >= wanted && !ec)
            break;
        SDL_Delay(10);
    }
    audio_stop_engine();

    std::vector<float> mixed(2 * 2 * 44100);
    std::FILE *f = std::fopen(output.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const std::size_t got = std::fread(mixed.data(), sizeof(float), mixed.size(), f);
    std::fclose(f);
    ASSERT_EQ(got, mixed.size());
    // The device may have started before the block and the music arrived: find the block.
    int start = 0;
    while (start < 44100 && std::fabs(mixed[2 * start]) < 0.2f)
        ++start;
    ASSERT_LT(start, 44100);
    EXPECT_GT(stereo_rms(mixed.data(), 44100 + 22050 / 2, 11025, 1), 0.2);
}

TEST(AudioDevice, WithoutADeviceThePlayerSaysItRunsWithoutSound)
{
    // An audio driver SDL does not know fails like a machine without a sound device.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(audio_start_engine(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    audio_stop_engine();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(err, "no audio output could be opened (Audio target 'no-such-driver' not "
                   "available); the player runs without sound\n");
    EXPECT_EQ(audio_push_samples(2 * 735), 1) << "the frame's sound goes on into the mixer";
}

std::set<std::string> thread_ids()
{
    std::set<std::string> ids;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename().string());
    return ids;
}

// The signals thread id blocks, as /proc shows them: bit n - 1 for signal n.
unsigned long long blocked_signals(const std::string &id)
{
    std::ifstream status("/proc/self/task/" + id + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigBlk:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

// A quit signal sent to the player's pid goes to a thread that does not block it. The handler
// must run on the main thread, which ends the loop, not on a thread the sound started.
TEST(AudioDevice, ThreadsItStartsLeaveTheQuitSignalsToTheMainThread)
{
    test_folder dir;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", dir.file("out.raw").c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "23", 1);
    const std::set<std::string> before = thread_ids();
    audio_start_engine();
    const std::set<std::string> after = thread_ids();
    std::string unblocked;
    int started = 0;
    for (const std::string &id : after) {
        if (before.count(id))
            continue;
        ++started;
        const unsigned long long mask = blocked_signals(id);
        for (const int signal : {SIGHUP, SIGINT, SIGTERM})
            if (!(mask >> (signal - 1) & 1))
                unblocked += " thread " + id + " takes signal " + std::to_string(signal) + ";";
    }
    audio_stop_engine();
    EXPECT_GE(started, 2) << "the device's thread and the music's feeder";
    EXPECT_EQ(unblocked, "");
}

// The nice value of thread id, from /proc: the field after the process's state and 16 more.
int thread_nice(const std::string &id)
{
    std::ifstream stat("/proc/self/task/" + id + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 0; i < 17; ++i)
        fields >> field;
    return std::stoi(field);
}

// SDL raises its device's thread as far as the user may; the first callback takes it back to
// nice -10 where that was further, and leaves a thread at -10 or above as it was.
TEST(AudioDevice, TheDevicesThreadRunsAtNiceMinus10AtTheMost)
{
    for (const int start : {-20, -15, -10, 0, 5}) {
        int eased = 99;
        bool allowed = true;
        std::thread([&] {
            const id_t self = static_cast<id_t>(gettid());
            allowed = setpriority(PRIO_PROCESS, self, start) == 0;
            audio_ease_device_thread();
            eased = getpriority(PRIO_PROCESS, self);
        }).join();
        if (!allowed)
            continue; // a lower nice than the test's own takes a privilege
        EXPECT_EQ(eased, std::max(start, audio_device_thread_nice)) << start;
    }

    test_folder dir;
    const std::string output = dir.file("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "23", 1);
    const std::set<std::string> before = thread_ids();
    audio_start_engine();
    // Two buffers written: the callback has run at least once.
    for (int wait = 0; wait < 3000; ++wait) {
        std::error_code ec;
        if (std::filesystem::file_size(output, ec) >= 2 * 1024 * 2 * sizeof(float) && !ec)
            break;
        SDL_Delay(10);
    }
    std::string device_thread;
    for (const std::string &id : thread_ids()) {
        std::ifstream comm("/proc/self/task/" + id + "/comm");
        std::string name;
        std::getline(comm, name);
        if (!before.count(id) && name.rfind("SDLAudio", 0) == 0)
            device_thread = id;
    }
    ASSERT_NE(device_thread, "") << "no thread of SDL's device";
    EXPECT_GE(thread_nice(device_thread), audio_device_thread_nice);
    audio_stop_engine();
}

} // namespace
