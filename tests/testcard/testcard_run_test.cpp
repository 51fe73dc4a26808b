// The test card running on the whole console: the widened picture carries the planes' wrapped
// columns on both sides, the ball crosses into them, held buttons light their labels, and the
// tune reaches the FM and PSG chips. Expected colours are the program's own palette entries,
// put through the renderer's colour table.
#include "core/sound/audio_output.h"
#include "core/frame_bitmap.h"
#include "core/sound/psg.h"
#include "core/sound/ym2612.h"
#include "core/system.h"
#include "core/video/render.h"

#include "testcard_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// The program's palette words (0000BBB0GGG0RRR0) that the checks look for.
constexpr int colour_stripe_orange = 0x006E;
constexpr int colour_stripe_blue = 0x0E84;
constexpr int colour_ball = 0x004E;
constexpr int colour_held = 0x00EE;
constexpr int colour_released = 0x0666;
constexpr int bar_colours[8] = {0x0EEE, 0x00EE, 0x0EE0, 0x00E0, 0x0E0E, 0x000E, 0x0E00, 0x0222};

std::uint32_t rgb(int cram) { return render_colors_normal[(cram >> 9 & 7) << 6 | (cram >> 5 & 7) << 3 | (cram >> 1 & 7)]; }

class TestcardRun : public ::testing::Test {
protected:
    void boot(std::uint8_t pad_kind)
    {
        if (!testcard_path)
            GTEST_SKIP() << "the test card is not built (no m68k binutils)";
        ASSERT_EQ(testcard_load(pad_kind), 1) << testcard_path;
        frame_bitmap = {};
        frame_bitmap.pixels = pixels.data();
        frame_bitmap.width = frame_store_width;
        frame_bitmap.height = frame_store_height;
        frame_bitmap.pitch = frame_store_width * 4;
        frame_bitmap.changed = 3;
        ASSERT_EQ(system_audio_open(44100, 59.92), 0);
        system_setup();
        system_hard_reset();
    }
    void TearDown() override { system_audio_close(); }

    void run_frame()
    {
        system_run_md_frame(0);
        std::int32_t n = system_audio_render_frame(samples.data(), 2048);
        for (std::int32_t i = 0; i < 2 * n; i++)
            loudest = std::max(loudest, std::abs(int(samples[i])));
    }

    // A pixel of the active picture.
    std::uint32_t pixel(int x, int y) const
    {
        return pixels[(frame_bitmap.view_y + y) * frame_store_width + frame_bitmap.view_x + x] & 0xFFFFFF;
    }

    // Leftmost column of the ball on its line, -1 when it is not in the picture.
    int ball_left() const
    {
        for (int x = 0; x < frame_bitmap.view_w; x++)
            if (pixel(x, 198) == (rgb(colour_ball) & 0xFFFFFF))
                return x;
        return -1;
    }

    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(frame_store_width * frame_store_height);
    std::vector<std::int16_t> samples = std::vector<std::int16_t>(4096);
    int loudest = 0;
};

// Rows 4-11 of plane A: eight bars five cells wide over columns 0-39, then orange and blue
// stripes two cells wide over 40-63. The 40 extra pixels either side show columns 59-63 and
// 40-44, where the planes wrap.
TEST_F(TestcardRun, BarsAndStripesFillAllFourHundredColumns)
{
    boot(1);
    for (int i = 0; i < 60; i++)
        run_frame();
    ASSERT_EQ(frame_bitmap.view_w, 400);
    ASSERT_EQ(frame_bitmap.view_h, 224);
    for (int y : {36, 90}) {
        for (int x = 0; x < 400; x++) {
            const int column = ((x - 40) >> 3) & 63; // the 40 pixels left of column 0 wrap
            int expected = column < 40 ? bar_colours[column / 5]
                                       : ((column - 40) % 4 < 2 ? colour_stripe_orange : colour_stripe_blue);
            ASSERT_EQ(pixel(x, y), rgb(expected) & 0xFFFFFF) << "x " << x << " y " << y << " column " << column;
        }
    }
}

TEST_F(TestcardRun, BallPassesThroughBothExtraColumnBands)
{
    boot(1);
    int leftmost = 400, rightmost = -1, frames_shown = 0;
    for (int i = 0; i < 300; i++) {
        run_frame();
        int x = ball_left();
        if (x < 0)
            continue;
        frames_shown++;
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
    }
    EXPECT_GT(frames_shown, 100);
    EXPECT_LT(leftmost, 40) << "into the left extra columns";
    EXPECT_GE(rightmost, 360) << "into the right extra columns";
}

// Labels on rows 20 and 22 (cell columns): lit while held, grey while released. A 3-button pad
// has no X, Y, Z or MODE to report.
TEST_F(TestcardRun, HeldButtonsLightTheirLabels)
{
    struct label {
        const char *name;
        int row, column;
        std::uint16_t button;
    };
    const label labels[] = {
        {"UP", 20, 8, pad_up},   {"DOWN", 20, 12, pad_down}, {"LEFT", 20, 18, pad_left},
        {"RIGHT", 20, 24, pad_right}, {"A", 22, 8, pad_a},   {"B", 22, 10, pad_b},
        {"C", 22, 12, pad_c},    {"START", 22, 14, pad_start}, {"X", 22, 21, pad_x},
        {"Y", 22, 23, pad_y},    {"Z", 22, 25, pad_z},       {"MODE", 22, 27, pad_mode},
    };
    struct pad_case {
        const char *name;
        std::uint8_t kind;
        std::uint16_t held, shown;
    };
    const std::uint16_t six = pad_up | pad_a | pad_c | pad_x | pad_mode;
    const std::uint16_t three = pad_down | pad_right | pad_b | pad_start | pad_y | pad_z;
    const pad_case cases[] = {
        {"6-button", 1, six, six},
        {"3-button", 0, three, pad_down | pad_right | pad_b | pad_start},
    };
    for (const pad_case &c : cases) {
        boot(c.kind);
        for (int i = 0; i < 30; i++) {
            input_state.pad_buttons[0] = c.held;
            run_frame();
        }
        for (const label &l : labels) {
            // The label's first cell: does it hold the lit or the grey colour?
            bool lit = false, grey = false;
            for (int y = l.row * 8; y < l.row * 8 + 8; y++)
                for (int x = 40 + l.column * 8; x < 48 + l.column * 8; x++) {
                    lit |= pixel(x, y) == (rgb(colour_held) & 0xFFFFFF);
                    grey |= pixel(x, y) == (rgb(colour_released) & 0xFFFFFF);
                }
            const bool shown = (c.shown & l.button) != 0;
            EXPECT_EQ(lit, shown) << c.name << " " << l.name;
            EXPECT_EQ(grey, !shown) << c.name << " " << l.name;
        }
    }
}

// FM channel 1 plays C4 E4 G4 C5 A4 F4 (block 4 x 2048 + F-number) while the PSG's tone 0
// plays E5 G5 C6 A5 (periods of 3.58 MHz / 32).
TEST_F(TestcardRun, TuneReachesTheFmAndPsgChips)
{
    boot(1);
    std::vector<std::uint32_t> fm_notes;
    std::set<int> psg_periods;
    for (int i = 0; i < 80; i++) {
        run_frame();
        std::uint32_t f = ym2612.channels[0].freq_word;
        if (ym2612.channels[0].op[3].key_on && f && (fm_notes.empty() || fm_notes.back() != f))
            fm_notes.push_back(f);
        psg_periods.insert(psg_state.registers[0]);
    }
    const std::vector<std::uint32_t> melody = {4 * 2048 + 644, 4 * 2048 + 810, 4 * 2048 + 964,
                                               5 * 2048 + 644, 4 * 2048 + 1081, 4 * 2048 + 858};
    ASSERT_GE(fm_notes.size(), melody.size());
    fm_notes.resize(melody.size());
    EXPECT_EQ(fm_notes, melody);
    EXPECT_EQ(ym2612.channels[0].algorithm, 4);
    for (int period : {170, 143, 107, 127})
        EXPECT_TRUE(psg_periods.count(period)) << "PSG period " << period;
    EXPECT_GT(loudest, 1000) << "the tune is heard";
}

} // namespace
