// The Z80's wait for the 68000's bus, measured on the shared DAC probe: a Z80 loop that flips
// the FM chip's DAC between 0xC0 and 0x40, paced by DJNZ loops of 100 passes, with or without
// one read through the bank window per pass. The pitch is taken from the times of the DAC
// writes and held against an independent emulator's measured square wave.
#include "console_fixture.h"

#include "core/sound/sound.h"

#include <cmath>

namespace {

#ifdef KRVX_ZDAC_PROBES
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
#endif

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

class Z80WindowWait : public Console, public testing::WithParamInterface<pitch_case> {};

} // namespace

TEST_P(Z80WindowWait, DacProbePitchMatchesTheReference)
{
#ifndef KRVX_ZDAC_PROBES
    GTEST_SKIP() << "the DAC probe was not assembled";
#else
    const pitch_case &c = GetParam();
    const bytes image = probe_image(c.image);
    ASSERT_FALSE(image.empty()) << c.image;
    boot(image);
    recorder = {};
    recorder.chip = sound_mixer.fm_write_hook;
    sound_mixer.fm_write_hook = record_fm_write;
    for (int frame = 0; frame < 40; ++frame) {
        system_run_md_frame(0);
        system_audio_render_frame(samples.data(), 1024);
        recorder.frame_start += std::uint64_t{vdp_lines_per_frame} * master_clocks_per_line;
        if (frame == 1) // the 68000 has loaded and started the Z80 by now
            recorder.rises.clear();
    }
    sound_mixer.fm_write_hook = recorder.chip;
    const std::vector<std::uint64_t> &t = recorder.rises;
    ASSERT_GE(t.size(), 100u) << "the Z80 loop did not run";
    const double hz = static_cast<double>(master_clock_rate) * static_cast<double>(t.size() - 1) /
                      static_cast<double>(t.back() - t.front());
    EXPECT_NEAR(hz, c.reference_hz, c.reference_hz * c.tolerance);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Probe, Z80WindowWait,
    testing::Values(pitch_case{"WithoutWindow", "zdac0.bin", 708.00, 0.0005},
                    pitch_case{"WithWindowRead", "zdac1.bin", 611.3, 0.005}),
    [](const auto &info) { return std::string(info.param.name); });
