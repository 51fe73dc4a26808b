// Test set-up shared by the sound tests: step buffer 0 opened as the audio stage opens it
// (a tenth of a second at 44,100 Hz, clocked at 59.92 NTSC frames per second).
#pragma once

#include "core/sound/audio_output.h"
#include "core/core_settings.h"
#include "core/sound/step_buffer.h"
#include "core/system.h"

#include <gtest/gtest.h>

#include <vector>

inline constexpr std::uint32_t ntsc_frame_clocks = 262 * 3420;
inline constexpr std::uint32_t pal_frame_clocks = 313 * 3420;

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core_settings = core_settings_record{};
        system_type = system_md;
        system_audio.buffers[audio_slot_fm_psg] = stepbuf_create(4410);
        ASSERT_NE(system_audio.buffers[audio_slot_fm_psg], nullptr);
        stepbuf_configure_rates(system_audio.buffers[audio_slot_fm_psg], 59.92 * ntsc_frame_clocks,
                                44100);
        stepbuf_reset(system_audio.buffers[audio_slot_fm_psg]);
    }
    void TearDown() override
    {
        stepbuf_free(system_audio.buffers[audio_slot_fm_psg]);
        system_audio.buffers[audio_slot_fm_psg] = nullptr;
        core_settings = core_settings_record{};
    }
    step_buffer *buffer() { return system_audio.buffers[audio_slot_fm_psg]; }

    // Reads everything buffer 0 holds, left then right per pair.
    std::vector<std::int16_t> read_all()
    {
        std::vector<std::int16_t> out(2 * 4410);
        int n = stepbuf_read_stereo(buffer(), out.data(), stepbuf_samples_ready(buffer()));
        out.resize(static_cast<std::size_t>(2 * n));
        return out;
    }
};
