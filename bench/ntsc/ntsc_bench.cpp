// Composite blitters on whole frames: a 400 x 224 Mega Drive frame (800-pixel output rows) and
// a 256 x 192 8-bit frame, rows of varied palette indices. Items are frames.
#include "core/frame_bitmap.h"
#include "core/ntsc/composite.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Times the blitters that turn rows of palette indices into output rows in the global
// frame_bitmap, and the building of their tables. Each frame benchmark builds its table untimed,
// then constructs a frame_rows, which fills the input and points frame_bitmap at its own store.
// The bitmap does not own that memory, so it is cleared before the struct is destroyed.
struct frame_rows {
    std::vector<std::uint32_t> store;
    std::vector<std::uint8_t> pixels;
    std::uint16_t palette[256];
    frame_rows(int in_width, int rows, int out_width)
        : store(static_cast<std::size_t>(out_width) / 2 * rows), pixels(static_cast<std::size_t>(in_width) * rows)
    {
        // i * 7 alone would repeat every 64 pixels; i / 64 shifts each run by one, so pixel 0 gets
        // 0 and pixel 64 gets 1.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 64) & 63);
        for (int i = 0; i < 256; ++i)
            palette[i] = static_cast<std::uint16_t>(i * 40503u);
        frame_bitmap = {};
        frame_bitmap.pixels = store.data();
        frame_bitmap.width = out_width / 2;
        frame_bitmap.height = rows;
        // In bytes: 800 output pixels of two bytes take 1,600, the same as a row of 400 store
        // words.
        frame_bitmap.pitch = out_width * 2;
    }
};

void BM_MdCompositeFrame400x224(benchmark::State &state)
{
    auto table = std::make_unique<md_composite_table>();
    ntsc_setup_md(table.get(), nullptr);
    frame_rows f(400, 224, 800);
    for (auto _ : state) {
        for (int y = 0; y < 224; ++y)
            ntsc_filter_md(table.get(), f.palette, f.pixels.data() + y * 400, 400, y);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    frame_bitmap = {};
}
BENCHMARK(BM_MdCompositeFrame400x224);

void BM_SmsCompositeFrame256x192(benchmark::State &state)
{
    auto table = std::make_unique<sms_composite_table>();
    ntsc_setup_sms(table.get(), nullptr);
    frame_rows f(256, 192, 602);
    for (auto _ : state) {
        for (int y = 0; y < 192; ++y)
            ntsc_filter_sms(table.get(), f.palette, f.pixels.data() + y * 256, 256, y);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    frame_bitmap = {};
}
BENCHMARK(BM_SmsCompositeFrame256x192);

void BM_MdCompositeSetup(benchmark::State &state)
{
    // Allocated once outside the loop, so the timing covers the table's calculation alone.
    auto table = std::make_unique<md_composite_table>();
    for (auto _ : state) {
        ntsc_setup_md(table.get(), nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MdCompositeSetup);

} // namespace
