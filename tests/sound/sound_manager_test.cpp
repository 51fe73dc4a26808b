// Sound chip manager: chip choice, the YM2612 busy flag, catch-up timing, the frame's FM sample
// count and phase carry, the frame-end steps, reset, and the sound save block.
#include "sound_fixture.h"

#include "core/sound/psg.h"
#include "core/sound/sound.h"
#include "core/sound/ym2413.h"
#include "core/sound/ym2612.h"
#include "host_fakes.h"
#include "testdata.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// At namespace scope because the render hook is a plain function pointer and can carry no object;
// start() sets it back to 0.
int rendered_samples = 0;
// Takes the place of a chip's renderer to count the samples asked for. It still writes zeros,
// since sound_finish_frame goes on to use the stored samples.
void counting_render(std::int32_t (*destination)[2], std::int32_t count)
{
    for (int i = 0; i < count; ++i)
        destination[i][0] = destination[i][1] = 0;
    rendered_samples += count;
}

class SoundManager : public SoundTest {
protected:
    // The type must be set first, as the set-up chooses the chip and its hooks by it. The set-up
    // also installs the render hook, so a test puts counting_render in only after this call, while
    // ym2413_mode has to be set before it.
    void start(std::uint8_t type)
    {
        system_type = type;
        sound_setup_chips();
        sound_reset_chips();
        rendered_samples = 0;
    }
    // A register write as the processor makes it: the even port takes the register number, the odd
    // one the data, and part selects the port pair 0/1 or 2/3.
    static void fm_write(std::int32_t time, int reg, int data, int part = 0)
    {
        sound_mixer.fm_write_hook(time, part * 2, reg);
        sound_mixer.fm_write_hook(time, part * 2 + 1, data);
    }
    // Samples waiting in the store for the current frame; sound_finish_frame brings this back to
    // 0.
    std::int32_t samples_so_far() const
    {
        return static_cast<std::int32_t>(sound_mixer.fm_cursor - sound_mixer.fm_samples);
    }
};

TEST_F(SoundManager, DataWritesSetTheBusyEndOnThe42ClockGrid)
{
    start(system_md);
    // The time is rounded up to a multiple of 42 and 32 * 42 = 1,344 is added: 1 becomes 42 +
    // 1,344 = 1,386, and 1,000 becomes 1,008 + 1,344 = 2,352.
    const std::pair<std::int32_t, std::uint32_t> cases[] = {{0, 1344}, {1, 1386}, {1000, 2352}};
    for (auto [time, busy] : cases) {
        sound_mixer.fm_write_hook(time, 1, 0);
        EXPECT_EQ(sound_mixer.fm_busy_until, busy) << time;
    }
    // The end is exclusive: bit 7 is still set one clock before 2,352 and clear at it.
    EXPECT_EQ(sound_mixer.fm_status_hook(2351, 0) & 0x80, 0x80);
    EXPECT_EQ(sound_mixer.fm_status_hook(2352, 0) & 0x80, 0);
    sound_mixer.fm_write_hook(5000, 0, 0x28); // address write: no busy time
    EXPECT_EQ(sound_mixer.fm_busy_until, 2352u);
}

TEST_F(SoundManager, ChipTypeDecidesBusyTimeAndTheOtherStatusPorts)
{
    start(system_md);
    ym2612.status = 3;
    sound_mixer.fm_render_hook = counting_render;
    // With the default chip type only port 0 gives the status. The other ports read 0 and do not
    // even catch the chip up, hence no rendered samples.
    EXPECT_EQ(sound_mixer.fm_status_hook(5000, 1), 0);
    EXPECT_EQ(sound_mixer.fm_status_hook(5000, 3), 0);
    EXPECT_EQ(rendered_samples, 0);
    core_settings.fm_chip_type = 1;
    // Type 1 answers on the other ports too, here with the status 3 set above.
    EXPECT_EQ(sound_mixer.fm_status_hook(5000, 2), 3);
    core_settings.fm_chip_type = 2;
    // Type 2 has no busy time, so a data write leaves the busy end at its reset value.
    sound_mixer.fm_write_hook(6000, 1, 0);
    EXPECT_EQ(sound_mixer.fm_busy_until, 0u);
}

TEST_F(SoundManager, CatchUpRendersToTheFirstSampleAtOrAfterTheAccess)
{
    start(system_md);
    sound_mixer.fm_render_hook = counting_render;
    sound_mixer.fm_write_hook(100000, 0, 0x30); // address only: nothing
    EXPECT_EQ(rendered_samples, 0);
    sound_mixer.fm_write_hook(100000, 1, 0x00);
    EXPECT_EQ(rendered_samples, 100); // ceil(100,000 / 1,008)
    EXPECT_GE(sound_mixer.fm_clock, 100000);
    // 100 samples of 1,008 clocks end at 100,800, which is 800 past the access. The overshoot is
    // always less than one sample.
    EXPECT_LT(sound_mixer.fm_clock - 100000, 1008);
    sound_mixer.fm_status_hook(50, 0); // earlier than fm_clock: nothing
    EXPECT_EQ(rendered_samples, 100);
    EXPECT_EQ(samples_so_far(), 100);
}

TEST_F(SoundManager, LockUpAndCorruptTimesNeverOverrunTheStore)
{
    start(system_md);
    sound_mixer.fm_render_hook = counting_render;
    sound_mixer.fm_write_hook(-1, 1, 0); // the Z80 lock-up time read as a signed time
    EXPECT_EQ(rendered_samples, 0);
    // Taken literally this time asks for over two million samples, so the catch-up has to stop at
    // the store's size.
    sound_mixer.fm_write_hook(0x7FFFFFFF, 1, 0);
    EXPECT_LE(samples_so_far(), sound_fm_store_samples);
    psg_write_port(0xFFFFFFFF, 0x9F);
    EXPECT_EQ(sound_finish_frame(0xFFFFFFFF) > 0, true);
    sound_mixer.fm_phase = 0x7FFFFFF0; // corrupt phase
    sound_mixer.fm_clock = -5;
    sound_finish_frame(ntsc_frame_clocks);
    // Three calls could render here, the late write and the two frame ends, and each may fill the
    // store once at most.
    EXPECT_LE(rendered_samples, 3 * sound_fm_store_samples);
}

TEST_F(SoundManager, FramesTakeTheirSampleCountsAndCarryThePhase)
{
    struct frame_case {
        std::uint8_t type;
        std::uint32_t clocks;
        int samples;
        std::uint32_t phase;
    };
    // Samples are the frame's clocks over the clocks per sample, rounded up, and the phase is the
    // overshoot. NTSC has 896,040 clocks: 889 * 1,008 = 896,112 leaves 72. PAL has 1,070,460:
    // 1,062 * 1,008 leaves 36. The YM2413 takes 1,080 clocks a sample: 830 * 1,080 = 896,400
    // leaves 360.
    const frame_case cases[] = {
        {system_md, ntsc_frame_clocks, 889, 72},
        {system_md, pal_frame_clocks, 1062, 36},
        {system_sms, ntsc_frame_clocks, 830, 360},
    };
    for (auto c : cases) {
        core_settings.ym2413_mode = 1;
        start(c.type);
        sound_mixer.fm_render_hook = counting_render;
        sound_finish_frame(c.clocks);
        EXPECT_EQ(rendered_samples, c.samples) << int(c.type) << " " << c.clocks;
        EXPECT_EQ(sound_mixer.fm_phase, c.phase);
        // The next frame's clock starts at the overshoot, so the samples already rendered past the
        // frame end are not rendered again.
        EXPECT_EQ(sound_mixer.fm_clock, static_cast<std::int32_t>(c.phase));
        EXPECT_EQ(samples_so_far(), 0);
        read_all();
    }
}

TEST_F(SoundManager, BusyTimeIsRebasedIntoTheNextFrame)
{
    start(system_md);
    // Ends after the frame: 900,000 - 896,040 = 3,960 clocks remain.
    sound_mixer.fm_busy_until = 900000;
    sound_finish_frame(ntsc_frame_clocks);
    EXPECT_EQ(sound_mixer.fm_busy_until, 3960u);
    // Ends inside the frame. The field is unsigned, so a plain subtraction would wrap to a huge
    // busy time; it has to become 0.
    sound_mixer.fm_busy_until = 800000;
    sound_finish_frame(ntsc_frame_clocks);
    EXPECT_EQ(sound_mixer.fm_busy_until, 0u);
}

TEST_F(SoundManager, Ym2413WithoutRenderingContributesNothing)
{
    core_settings.ym2413_mode = 2;
    start(system_sms);
    EXPECT_EQ(sound_mixer.fm_render_hook, nullptr);
    EXPECT_EQ(sound_mixer.fm_status_hook(0, 0), 0xF8);
    sound_mixer.fm_write_hook(0, 2, 1);
    sound_mixer.fm_write_hook(100, 0, 0x30);
    sound_mixer.fm_write_hook(100, 1, 0x10);
    // The frame still delivers its output, about 44,100 / 59.92 = 736 samples, although no FM
    // sample exists.
    EXPECT_GT(sound_finish_frame(ntsc_frame_clocks), 700);
    EXPECT_EQ(sound_mixer.fm_phase, 0u);
    auto out = read_all();
    for (auto v : out)
        ASSERT_EQ(v, 0);
}

TEST_F(SoundManager, ResetSilencesRoutesThePsgAndStopsTheMusic)
{
    start(system_md);
    // start() has already reset the chips once, so only the increase is checked.
    int calls = host_fake_stop_music_calls;
    sound_reset_chips();
    EXPECT_EQ(host_fake_stop_music_calls, calls + 1);
    EXPECT_EQ(psg_state.side_preamp[2][0], 150);
    EXPECT_EQ(psg_state.side_preamp[3][1], 150);
    EXPECT_EQ(sound_mixer.fm_prev_out[0], 0);
    EXPECT_EQ(ym2612.mode_bits, 0x30u);
    psg_write_port(0, 0x90);
    // Full volume 2,800 at the default preamp of 150 percent.
    EXPECT_EQ(psg_state.levels[0][0], 4200);
    // The SG-1000 has its own PSG variant.
    start(system_sg1000);
    // 1,024 * 240: on this variant a tone value of 0 counts as 1,024, not as 1.
    EXPECT_EQ(psg_state.zero_period, 245760);
}

// An FM note through the whole path: chip, sample store, steps and the 44,100 Hz read.
TEST_F(SoundManager, AnFmToneReachesTheOutputAtItsPitch)
{
    start(system_md);
    core_settings.fm_preamp = 32767; // loudest setting: the preamp product must not overflow
    // Algorithm 7 sends all four operators straight to the output. The next writes turn three of
    // them down to silence, leaving the fourth as a plain sine.
    fm_write(0, 0xB0, 0x07);
    for (int r : {0x40, 0x44, 0x48})
        fm_write(0, r, 0x7F);
    fm_write(0, 0x4C, 0x20);
    fm_write(0, 0x3C, 0x01);
    fm_write(0, 0x5C, 0x1F);
    // The high byte goes first: the chip holds it back until the low byte is written. 0x22 and
    // 0x84 give block 4 and F-number 0x284 = 644.
    fm_write(0, 0xA4, 0x22);
    fm_write(0, 0xA0, 0x84); // block 4, F-number 644: middle C
    fm_write(0, 0x28, 0x80);
    std::vector<std::int16_t> left;
    for (int f = 0; f < 60; ++f) {
        sound_finish_frame(ntsc_frame_clocks);
        auto out = read_all();
        for (std::size_t j = 0; j < out.size(); j += 2)
            left.push_back(out[j]);
    }
    int first = -1, last = -1, crossings = 0;
    // Counts upward zero crossings, skipping the first 2,000 samples (about 45 ms) so that the
    // note's start does not disturb the measurement.
    for (std::size_t i = 2000; i < left.size(); ++i)
        if (left[i - 1] < 0 && left[i] >= 0) {
            if (first < 0)
                first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++crossings;
        }
    // The clock runs at 59.92 x 896,040 Hz, so pitch scales by that over the master clock.
    double expected = 644 * 8 * (59.92 * 896040 / 1008.0) / 1048576.0;
    // N crossings span N - 1 periods. The expected pitch is about 261.7 Hz.
    double measured = (crossings - 1) * 44100.0 / (last - first);
    EXPECT_NEAR(measured, expected, expected * 0.003);
}

TEST_F(SoundManager, SaveBlockSizesAndRoundTrip)
{
    struct console_case {
        std::uint8_t type;
        int size;
    };
    for (auto c : {console_case{system_md, 3512}, console_case{system_sms, 6112}}) {
        core_settings.ym2413_mode = 1;
        start(c.type);
        fm_write(0, 0x22, 0x0C);
        fm_write(300, 0x30, 0x15);
        psg_write_port(400, 0x94);
        psg_write_port(500, 0x8A);
        sound_finish_frame(ntsc_frame_clocks);
        read_all();
        // Written after the frame end, so the block is taken in the middle of a frame with samples
        // already in the store.
        fm_write(7000, 0x28, 0xF1);
        // Larger than either block; the unused tail stays zero in both, so comparing the whole
        // vectors compares the blocks.
        std::vector<std::uint8_t> a(7000), b(7000);
        ASSERT_EQ(sound_save_state(a.data()), c.size);
        std::uint32_t phase = sound_mixer.fm_phase;

        auto continue_frames = [this] {
            std::vector<std::int16_t> all;
            for (int f = 0; f < 3; ++f) {
                sound_finish_frame(ntsc_frame_clocks);
                auto out = read_all();
                all.insert(all.end(), out.begin(), out.end());
            }
            return all;
        };
        // The reference: a hard reset, the load, and the frames after it.
        sound_reset_chips();
        stepbuf_reset(buffer());
        ASSERT_EQ(sound_load_state(a.data(), static_cast<std::size_t>(c.size)), c.size);
        psg_set_output(0, core_settings.psg_preamp, 0xFF);
        EXPECT_EQ(sound_mixer.fm_phase, phase);
        EXPECT_EQ(sound_mixer.fm_clock, static_cast<std::int32_t>(phase));
        ASSERT_EQ(sound_save_state(b.data()), c.size);
        EXPECT_EQ(a, b) << int(c.type);
        auto first = continue_frames();

        // Wipes what the three frames left behind, so that equal output can come only from the
        // block.
        sound_reset_chips();
        stepbuf_reset(buffer());
        ASSERT_EQ(sound_load_state(b.data(), static_cast<std::size_t>(c.size)), c.size);
        psg_set_output(0, core_settings.psg_preamp, 0xFF);
        EXPECT_EQ(continue_frames(), first);

        // A block one byte short is refused with 0.
        EXPECT_EQ(sound_load_state(a.data(), static_cast<std::size_t>(c.size - 1)), 0);
    }
}

// A block the sound-state fuzz target found, loaded and played as that target does (its first
// byte the options, then the block): its pan words are neither all ones nor zero. Each sample
// must stay within six clamped channels and their DAC offsets, and the frame's steps within
// 32 bits.
TEST_F(SoundManager, FuzzedBlockWithStrayPanWordsPlaysWithinTheChipsRange)
{
    const std::string name = "fuzz/sound_state_ubsan_overflow.bin";
    KRVX_REQUIRE_TESTDATA(name);
    std::vector<std::uint8_t> file;
    ASSERT_TRUE(testdata_read_file(testdata_path(name), file));
    ASSERT_GE(file.size(), 1u + sound_save_size_68k);
    const std::uint8_t options = file[0];
    ASSERT_EQ(options & 1, 1) << "a Mega Drive block";
    // Bits 1 and 2 choose the quality settings, bits 3-4 the chip type, and bit 5 one of the two
    // extreme preamps.
    core_settings.hq_fm = options & 2;
    core_settings.hq_psg = options & 4;
    core_settings.fm_chip_type = (options >> 3) & 3;
    core_settings.fm_preamp = (options & 0x20) ? 32767 : -32768;
    start(system_md);
    ASSERT_EQ(sound_load_state(file.data() + 1, file.size() - 1), sound_save_size_68k);
    psg_set_output(0, core_settings.psg_preamp, 0xFF);

    // 6 * 8,320 = 49,920.
    constexpr std::int32_t bound = 6 * (8192 + 128);
    for (int frame = 0; frame < 2; ++frame) {
        // A status read at the frame's last clock renders the whole frame but leaves it in the
        // store, where it can be inspected before sound_finish_frame empties it.
        sound_mixer.fm_status_hook(static_cast<std::int32_t>(ntsc_frame_clocks), 0);
        for (auto *p = sound_mixer.fm_samples; p < sound_mixer.fm_cursor; ++p) {
            ASSERT_LE(std::abs((*p)[0]), bound) << frame;
            ASSERT_LE(std::abs((*p)[1]), bound) << frame;
        }
        EXPECT_GT(sound_finish_frame(ntsc_frame_clocks), 700);
        read_all();
    }
}

} // namespace
