// The audio stage on the CD unit: the PCM chip's frame at its own rate, and the three buffers
// (FM and PSG, PCM, CD audio) summed into one output; with no output open the PCM chip's
// clock still restarts every frame.
#include "core/sound/audio_output.h"
#include "core/cd/cd_pcm.h"
#include "core/core_settings.h"
#include "core/cpu68000/m68000.h"
#include "core/sound/sound.h"
#include "core/system.h"
#include "core/video/vdp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t ntsc_frame = 262 * 3420;

class CdAudioMix : public ::testing::Test {
protected:
    void SetUp() override
    {
        core_settings = core_settings_record{};
        system_type = system_mcd;
        vdp_pal = 0;
        frame_clock = ntsc_frame;
        sub_cpu.cycles = 0;
        sound_setup_chips();
        sound_reset_chips();
    }
    void TearDown() override
    {
        system_audio_close();
        system_type = system_md;
        cd_pcm_reset();
    }

    // Channel 0 plays +100 at envelope 32 on the left only: a level of 1,500.
    static void play_constant_left()
    {
        cd_pcm_reset();
        std::memset(cd_pcm_state.wave_ram, 0xE4, 8192);
        cd_pcm_write_byte(7, 0xC0);
        cd_pcm_write_byte(0, 32);
        cd_pcm_write_byte(1, 0x0F);
        cd_pcm_write_byte(3, 0x08); // step 0x800: one wave byte per PCM sample
        cd_pcm_write_byte(8, 0xFE);
        cd_pcm_write_byte(7, 0x80);
    }
};

TEST_F(CdAudioMix, PcmChipPlaysAFrameAtItsOwnRate)
{
    ASSERT_EQ(system_audio_open(44100, 59.92), 0);
    play_constant_left();
    std::vector<std::int16_t> out(2 * 1024);
    ASSERT_GT(system_audio_render_frame(out.data(), 1024), 0);
    // 50 MHz / 1,536 at the frontend's 59.92 frames per second: 543.2 samples a frame.
    std::uint32_t played = cd_pcm_state.channels[0].address >> 11;
    EXPECT_GE(played, 543u);
    EXPECT_LE(played, 544u);
    EXPECT_EQ(cd_pcm_state.clock_position, 0u);
}

TEST_F(CdAudioMix, ThreeBuffersSumIntoTheOutput)
{
    // The chips' own output after reset, to compare against.
    ASSERT_EQ(system_audio_open(44100, 59.92), 0);
    cd_pcm_reset();
    std::vector<std::int16_t> quiet(2 * 1024);
    ASSERT_GT(system_audio_render_frame(quiet.data(), 1024), 30);

    sound_reset_chips();
    ASSERT_EQ(system_audio_open(44100, 59.92), 0);
    play_constant_left();
    stepbuf_add_step(system_audio.buffers[audio_slot_fm_psg], 0, 0, 2000); // FM and PSG: right
    stepbuf_add_step_fast(system_audio.buffers[audio_slot_cd_audio], 0, 500, 500); // CD audio: both
    std::vector<std::int16_t> out(2 * 1024);
    ASSERT_GT(system_audio_render_frame(out.data(), 1024), 30);
    // Every step has arrived by sample 18; the output's slow DC release has taken under 4%.
    EXPECT_NEAR(out[2 * 18] - quiet[2 * 18], 1500 + 500, 80);
    EXPECT_NEAR(out[2 * 18 + 1] - quiet[2 * 18 + 1], 2000 + 500, 100);
}

TEST_F(CdAudioMix, WithNoOutputOpenThePcmClockStillRestarts)
{
    system_audio_close();
    cd_pcm_state.clock_position = 123456;
    std::vector<std::int16_t> out(2 * 1024, 0x1234);
    EXPECT_EQ(system_audio_render_frame(out.data(), 1024), 0);
    EXPECT_EQ(cd_pcm_state.clock_position, 0u);
    EXPECT_EQ(out[0], 0x1234);
}

} // namespace
