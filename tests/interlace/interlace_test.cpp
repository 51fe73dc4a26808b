// Interlaced pictures from the two interlace probes. Each fills plane A with eight rows of cells,
// row k with its last k + 1 of 8 cells lit, then turns on interlace mode 1 (ilace1) or mode 2
// (ilace2, 16-line cells) in H40. The expected pictures are modelled here from what the
// programs write, not taken from the renderer.
#include "core/core_settings.h"
#include "core/frame_bitmap.h"
#include "core/frame_loop.h"
#include "core/video/vdp.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct probe_case {
    const char *name;
    bool double_cells; // interlace mode 2
};

void PrintTo(const probe_case &c, std::ostream *os) { *os << c.name; }

constexpr int picture_w = 400, picture_h = 448;

// The probe's picture at pixel x of row y of the 448-row interlaced picture (field y & 1).
// VRAM: bytes 0x20-0x3F, 0x40-0x5F and 0x60-0x7F hold pen 1, 2 and 3, the rest is 0; a cell is
// 32 bytes of 8 rows, or in mode 2 64 bytes of 16 rows (pattern t at t x 64). Plane A (64 x 32
// cells, no scroll): cell rows 2 + 3k and 3 + 3k hold pattern 3 in column 0 and, in columns
// 2 + 4j to 4 + 4j, pattern 1 when bit 7 - j of (2 << k) - 1 is set, else 2; every other cell
// pattern 0, as is every cell of plane B. CRAM 0-3: black (also the backdrop), 0xEEE, 0x444, 0x00E. The 320-pixel layout
// sits 40 pixels into the 400-pixel line.
std::uint32_t probe_pixel(bool double_cells, int x, int y)
{
    const int px = (x - 40 + 512) % 512;
    const int column = px / 8;
    const int cell_rows = double_cells ? 16 : 8;
    const int line = double_cells ? y : y / 2; // mode 1 shows each field line twice
    const int row = line / cell_rows, pattern_row = line % cell_rows;
    int pattern = 0;
    for (int k = 0; k < 8; ++k) {
        if (row != 2 + 3 * k && row != 3 + 3 * k)
            continue;
        if (column == 0)
            pattern = 3;
        for (int j = 0; j < 8; ++j)
            if (column >= 2 + 4 * j && column <= 4 + 4 * j)
                pattern = ((((2 << k) - 1) >> (7 - j)) & 1) ? 1 : 2;
    }
    // Pen 0 is transparent: plane B (all pattern 0, no scroll) shows through.
    const auto pen_of = [&](int p) {
        const int address = p * cell_rows * 4 + pattern_row * 4;
        return address < 0x80 ? address / 32 : 0;
    };
    const int pen = pen_of(pattern) ? pen_of(pattern) : pen_of(0);
    static constexpr std::uint32_t colours[4] = {0xFF000000, 0xFFEEEEEE, 0xFF444444, 0xFFEE0000};
    return colours[pen];
}

// The first row of the 448-row picture that differs from the model, or -1; the picture starts
// at row first_row of pixels, rows pitch_pixels apart.
int first_wrong_row(bool double_cells, const std::uint32_t *pixels, int pitch_pixels, int first_row)
{
    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x)
            if (pixels[static_cast<std::size_t>(first_row + y) * pitch_pixels + x] !=
                probe_pixel(double_cells, x, y))
                return y;
    return -1;
}

class InterlaceProbe : public testing::TestWithParam<probe_case> {
protected:
    void SetUp() override
    {
#ifndef KRVX_INTERLACE_PROBES
        GTEST_SKIP() << "the interlace probes are not built (no m68k binutils or no probe sources)";
#else
        const std::string path = std::string(KRVX_INTERLACE_PROBES) + "/" + GetParam().name + ".bin";
        std::string error;
        ASSERT_TRUE(headless_start(path.c_str(), error)) << error;
        started = true;
#endif
    }
    void TearDown() override
    {
        if (started)
            headless_stop();
        core_settings = {};
    }
    static void run(int frames)
    {
        for (int i = 0; i < frames; ++i)
            headless_run_frame();
    }
    bool started = false;
};

TEST_P(InterlaceProbe, EveryFrameRendersBothFieldsIntoTheStore)
{
    const probe_case &c = GetParam();
    run(10);
    ASSERT_EQ(vdp_interlace, 1);
    ASSERT_EQ(vdp_interlace_double, c.double_cells ? 1 : 0);
    ASSERT_EQ(frame_bitmap.view_y, 0);
    const int pitch = frame_bitmap.pitch / 4;
    // Two frames, one of each field parity; the store is wiped before each, so what it holds
    // afterwards is what that one frame drew.
    int fields_seen = 0;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame << ", field " << int(vdp_odd_frame));
        for (int row = 0; row < frame_bitmap.height; ++row)
            std::fill_n(frame_bitmap.pixels + static_cast<std::size_t>(row) * pitch,
                        frame_bitmap.width, 0x12345678u);
        fields_seen |= 1 << vdp_odd_frame;
        frame_loop_run_console(0);
        EXPECT_EQ(first_wrong_row(c.double_cells, frame_bitmap.pixels, pitch, 0), -1);
    }
    EXPECT_EQ(fields_seen, 3) << "the two frames had both field parities";
}

TEST_P(InterlaceProbe, HeadlessPictureHasAllRowsOfBothFields)
{
    const probe_case &c = GetParam();
    run(30);
    const headless_picture p = headless_visible_picture();
    const std::string png = std::string(KRVX_INTERLACE_OUTPUT) + "/" + c.name + ".png";
    EXPECT_TRUE(headless_write_png(p, png.c_str())) << png;
    ASSERT_EQ(p.width, picture_w);
    ASSERT_EQ(p.height, picture_h);
    if (!c.double_cells) { // mode 1: both fields are the same 224 lines
        for (int y = 0; y < picture_h; y += 2)
            ASSERT_TRUE(std::equal(&p.pixels[y * picture_w], &p.pixels[(y + 1) * picture_w],
                                   &p.pixels[(y + 1) * picture_w]))
                << "rows " << y << " and " << y + 1 << " differ";
    }
    EXPECT_EQ(first_wrong_row(c.double_cells, p.pixels.data(), picture_w, 0), -1);
}

TEST_P(InterlaceProbe, HeadlessPictureDoublesTheBordersWithTheRows)
{
    const probe_case &c = GetParam();
    core_settings.border_mode = 1; // 8 border lines above and below each field
    frame_bitmap.changed |= 2;
    run(30);
    ASSERT_EQ(frame_bitmap.view_y, 8);
    const headless_picture p = headless_visible_picture();
    ASSERT_EQ(p.width, picture_w);
    ASSERT_EQ(p.height, 2 * (224 + 16));
    // The border rows are drawn in the backdrop colour (black), the picture between them.
    for (int y : {0, 15, 464, 479})
        for (int x = 0; x < picture_w; ++x)
            ASSERT_EQ(p.pixels[y * picture_w + x], 0xFF000000u) << "border row " << y << ", x " << x;
    EXPECT_EQ(first_wrong_row(c.double_cells, p.pixels.data(), picture_w, 16), -1);
}

INSTANTIATE_TEST_SUITE_P(Interlace, InterlaceProbe,
                         testing::Values(probe_case{"ilace1", false}, probe_case{"ilace2", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
