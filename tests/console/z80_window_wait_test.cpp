// The Z80's wait for the 68000's bus, measured on the shared DAC probe: a Z80 loop that flips
// the FM chip's DAC between 0xC0 and 0x40, paced by DJNZ loops of 100 passes, with or without
// one read through the bank window per pass. The pitch is taken from the times of the DAC
// writes and held against an independent emulator's measured square wave.
#include "console_fixture.h"

#include "core/save_state.h"
#include "core/sound/sound.h"

#ifndef KRVX_ZDAC_PROBES
#define KRVX_ZDAC_PROBES "" // the probe was not assembled: its tests skip
#endif

namespace {

bytes probe_image(const char *name)
{
    const std::string path = std::string(KRVX_ZDAC_PROBES) + "/" + name;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    bytes img(0x40000, 0);
    img.resize(std::fread(img.data(), 1, img.size(), f));
    std::fclose(f);
    return img;
}

// Times (master clocks since the first frame's start) of the DAC writes of 0xC0.
struct dac_recorder {
    sound_fm_write_fn chip = nullptr;
    std::uint64_t frame_start = 0;
    std::int32_t selected = 0;
    std::vector<std::uint64_t> rises;
};
dac_recorder recorder;

void record_fm_write(std::int32_t time, std::int32_t port, std::int32_t data)
{
    if ((port & 1) == 0)
        recorder.selected = data;
    else if ((port & 2) == 0 && recorder.selected == 0x2A && data == 0xC0)
        recorder.rises.push_back(recorder.frame_start + static_cast<std::uint32_t>(time));
    recorder.chip(time, port, data);
}

struct pitch_case {
    const char *name;
    const char *image;
    double reference_hz;
    double tolerance; // relative
};

void PrintTo(const pitch_case &c, std::ostream *os) { *os << c.name; }

class Z80WindowWait : public Console, public testing::WithParamInterface<pitch_case> {
  protected:
    // Boots the probe and records its DAC writes from the third frame on.
    bool start(const char *name)
    {
        const bytes image = probe_image(name);
        if (image.empty())
            return false;
        boot(image);
        recorder = {};
        recorder.chip = sound_mixer.fm_write_hook;
        sound_mixer.fm_write_hook = record_fm_write;
        run_recorded(2); // the 68000 has loaded and started the Z80 by now
        recorder.rises.clear();
        return true;
    }
    void TearDown() override
    {
        if (recorder.chip)
            sound_mixer.fm_write_hook = recorder.chip;
        recorder = {};
    }
    void run_recorded(int frames)
    {
        for (int frame = 0; frame < frames; ++frame) {
            system_run_md_frame(0);
            system_audio_render_frame(samples.data(), 1024);
            recorder.frame_start += std::uint64_t{vdp_lines_per_frame} * master_clocks_per_line;
        }
    }
};

} // namespace

TEST_P(Z80WindowWait, DacProbePitchMatchesTheReference)
{
    const pitch_case &c = GetParam();
    if (!start(c.image))
        GTEST_SKIP() << "the DAC probe " << c.image << " was not assembled";
    run_recorded(38);
    const std::vector<std::uint64_t> &t = recorder.rises;
    ASSERT_GE(t.size(), 100u) << "the Z80 loop did not run";
    const double hz = static_cast<double>(master_clock_rate) * static_cast<double>(t.size() - 1) /
                      static_cast<double>(t.back() - t.front());
    EXPECT_NEAR(hz, c.reference_hz, c.reference_hz * c.tolerance);
}

// A state saved while the Z80 loops on its window reads resumes at the same DAC write times.
TEST_F(Z80WindowWait, StateSavedInTheWindowLoopResumesOnTime)
{
    if (!start("zdac1.bin"))
        GTEST_SKIP() << "the DAC probe was not assembled";
    run_recorded(3);
    std::vector<std::uint8_t> state(save_state_capacity);
    state.resize(save_state_write(state.data()));
    const std::uint64_t saved_at = recorder.frame_start;
    recorder.rises.clear();
    run_recorded(5);
    const std::vector<std::uint64_t> first = recorder.rises;
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(save_state_read(state.data(), state.size()), state.size());
    sound_mixer.fm_write_hook = record_fm_write; // the load set the console up again
    recorder.frame_start = saved_at;
    recorder.rises.clear();
    run_recorded(5);
    EXPECT_EQ(recorder.rises, first);
}

INSTANTIATE_TEST_SUITE_P(
    Probe, Z80WindowWait,
    testing::Values(pitch_case{"WithoutWindow", "zdac0.bin", 708.00, 0.0005},
                    pitch_case{"WithWindowRead", "zdac1.bin", 611.3, 0.005}),
    [](const auto &info) { return std::string(info.param.name); });
