// Graphics ASIC: tiny stamp maps and trace tables drawn into 2M word RAM and compared with
// pictures worked out by hand from the stamp and image-buffer layouts; its timing and level 1;
// the 1M pixel and cell views and the word-RAM DMA targets.
#include "core/cd/cd_graphics.h"

#include "core/cd/cd_data.h"
#include "core/cd/cd_unit.h"
#include "core/cpu68000/m68000.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

std::uint16_t &reg(unsigned address) { return cd_unit.registers[address >> 1]; }

// 68000-order bytes and words of a host-order store.
void put_word(std::uint8_t *store, std::uint32_t offset, std::uint16_t w)
{
    store[offset ^ 1] = static_cast<std::uint8_t>(w >> 8);
    store[(offset + 1) ^ 1] = static_cast<std::uint8_t>(w);
}
std::uint16_t word(const std::uint8_t *store, std::uint32_t offset)
{
    return static_cast<std::uint16_t>(store[offset ^ 1] << 8 | store[(offset + 1) ^ 1]);
}
unsigned nibble(const std::uint8_t *store, std::uint32_t n)
{
    std::uint8_t b = store[(n >> 1) ^ 1];
    return n & 1 ? b & 0xF : b >> 4;
}
void put_nibble(std::uint8_t *store, std::uint32_t n, unsigned v)
{
    std::uint8_t &b = store[(n >> 1) ^ 1];
    b = static_cast<std::uint8_t>(n & 1 ? (b & 0xF0) | v : (v << 4) | (b & 0x0F));
}

// Layout of the test scene in 2M word RAM (byte offsets).
constexpr std::uint32_t map_at = 0x20000, image_at = 0x10000, trace_at = 0x30000;
constexpr unsigned image_width = 16, image_lines = 16, image_cells_high = 2;

// Stamp pixel (x, y) of a 16 x 16 stamp s: cells of 8 x 8 numbered down the columns first.
std::uint32_t stamp_nibble(unsigned s, unsigned x, unsigned y)
{
    unsigned cell = (x >> 3) * 2 + (y >> 3);
    return s * 256 + cell * 64 + (y & 7) * 8 + (x & 7);
}
// Image pixel (x, y): cell columns of image_cells_high cells, 8-pixel rows within a cell.
std::uint32_t image_nibble(unsigned x, unsigned y)
{
    return image_at * 2 + (x >> 3) * image_cells_high * 64 + (y >> 3) * 64 + (y & 7) * 8 + (x & 7);
}
unsigned stamp_pattern(unsigned x, unsigned y) { return (x + 3 * y) & 15; }

struct GraphicsTest : testing::Test {
    void SetUp() override
    {
        std::memset(cd_unit.registers, 0, sizeof cd_unit.registers);
        std::memset(cd_unit.word_ram_2m, 0, sizeof cd_unit.word_ram_2m);
        std::memset(cd_unit.word_ram_banks, 0, sizeof cd_unit.word_ram_banks);
        cd_unit.pending_interrupts = 0;
        cd_unit.line_start = 0;
        sub_cpu.stopped = 0;
        cd_graphics_setup();
        for (unsigned y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 16; ++x)
                put_nibble(cd_unit.word_ram_2m, stamp_nibble(1, x, y), stamp_pattern(x, y));
        reg(0x5A) = map_at >> 2;
        reg(0x5C) = image_cells_high - 1;
        reg(0x5E) = image_at >> 2;
        reg(0x62) = image_width;
        reg(0x64) = image_lines;
    }
    void set_map_entry(unsigned column, unsigned row, std::uint16_t e)
    {
        put_word(cd_unit.word_ram_2m, map_at + 2 * (row * 16 + column), e);
    }
    // Trace entry of a line: starts in pixels, steps in 1/2,048 pixels.
    void set_trace(unsigned line, double x, double y, int dx, int dy)
    {
        std::uint32_t t = trace_at + 8 * line;
        put_word(cd_unit.word_ram_2m, t, static_cast<std::uint16_t>(x * 8));
        put_word(cd_unit.word_ram_2m, t + 2, static_cast<std::uint16_t>(y * 8));
        put_word(cd_unit.word_ram_2m, t + 4, static_cast<std::uint16_t>(dx));
        put_word(cd_unit.word_ram_2m, t + 6, static_cast<std::uint16_t>(dy));
    }
    void start(std::uint32_t time = 0) { cd_graphics_begin(trace_at >> 2, time); }
    unsigned image(unsigned x, unsigned y) { return nibble(cd_unit.word_ram_2m, image_nibble(x, y)); }
};

struct draw_case {
    const char *name;
    std::uint16_t map_entry;
    bool repeat;
    double x0, x_per_line, y_per_line; // trace start of line n: (x0 + n x_per_line, n y_per_line)
    int dx, dy;
    std::function<unsigned(unsigned, unsigned)> expected; // image pixel (x, y)
};

TEST_F(GraphicsTest, DrawsStampMapsAlongTheTraceTable)
{
    const auto stamp = [](unsigned x, unsigned y) { return stamp_pattern(x, y); };
    const auto blank = [](unsigned, unsigned) { return 0u; };
    const draw_case cases[] = {
        {"identity", 0x0001, false, 0, 0, 1, 0x800, 0, stamp},
        {"quarter turn", 0x2001, false, 0, 0, 1, 0x800, 0,
         [](unsigned x, unsigned y) { return stamp_pattern(15 - y, x); }},
        {"half turn", 0x4001, false, 0, 0, 1, 0x800, 0,
         [](unsigned x, unsigned y) { return stamp_pattern(15 - x, 15 - y); }},
        {"flip", 0x8001, false, 0, 0, 1, 0x800, 0,
         [](unsigned x, unsigned y) { return stamp_pattern(15 - x, y); }},
        {"traced down the columns", 0x0001, false, 0, 1, 0, 0, 0x800,
         [](unsigned x, unsigned y) { return stamp_pattern(y, x); }},
        {"scale 2", 0x0001, false, 0, 0, 0.5, 0x400, 0,
         [](unsigned x, unsigned y) { return stamp_pattern(x / 2, y / 2); }},
        // Starting 8 pixels before the map's right edge: past it there is nothing without
        // repeat, and the map's first column again with it.
        {"no repeat", 0x0001, false, 248, 0, 1, 0x800, 0, blank},
        {"repeat", 0x0001, true, 248, 0, 1, 0x800, 0,
         [](unsigned x, unsigned y) { return x < 8 ? 0u : stamp_pattern(x - 8, y); }},
        {"transparent stamp 0", 0x6000, false, 0, 0, 1, 0x800, 0, blank},
    };
    for (const draw_case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        set_map_entry(0, 0, c.map_entry);
        for (unsigned y = 0; y < image_lines; ++y)
            set_trace(y, c.x0 + y * c.x_per_line, y * c.y_per_line, c.dx, c.dy);
        reg(0x58) = c.repeat ? 1 : 0;
        // Paint the buffer so pixel 0 must be written, not left behind.
        for (unsigned y = 0; y < image_lines; ++y)
            for (unsigned x = 0; x < image_width; ++x)
                put_nibble(cd_unit.word_ram_2m, image_nibble(x, y), 0xA);
        start();
        cd_graphics_run(image_width * 20 * image_lines);
        ASSERT_EQ(reg(0x58) & 0x8000, 0);
        for (unsigned y = 0; y < image_lines; ++y)
            for (unsigned x = 0; x < image_width; ++x)
                ASSERT_EQ(image(x, y), c.expected(x, y)) << "pixel " << x << "," << y;
    }
}

TEST_F(GraphicsTest, PriorityModesDecidePerPixel)
{
    // Memory-mode bits 3-4, the old pixel, the drawn pixel and the pixel left behind.
    const struct {
        unsigned mode, old_pixel, new_pixel, result;
    } cases[] = {
        {0, 3, 0, 0}, {0, 3, 5, 5}, {1, 0, 5, 5}, {1, 3, 5, 3}, {2, 3, 0, 3},
        {2, 3, 5, 5}, {3, 3, 5, 3}, {3, 0, 5, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " old " << c.old_pixel << " new " << c.new_pixel);
        SetUp();
        reg(0x02) = static_cast<std::uint16_t>(c.mode << 3);
        // One line of one stamp pixel: the map column 0 entry is a solid stamp of new_pixel.
        for (unsigned i = 0; i < 128; ++i)
            cd_unit.word_ram_2m[(256 + i) ^ 1] = static_cast<std::uint8_t>(c.new_pixel * 0x11);
        set_map_entry(0, 0, 0x0002);
        set_trace(0, 0, 0, 0x800, 0);
        reg(0x64) = 1;
        for (unsigned x = 0; x < image_width; ++x)
            put_nibble(cd_unit.word_ram_2m, image_nibble(x, 0), c.old_pixel);
        start();
        cd_graphics_run(1);
        EXPECT_EQ(image(0, 0), c.result);
        EXPECT_EQ(image(15, 0), c.result);
        EXPECT_EQ(image(0, 1), 0u) << "the next row is not drawn";
    }
}

TEST_F(GraphicsTest, LinesComeDueEveryTwentyUnitsPerPixelAndTheEndRaisesLevelOne)
{
    set_map_entry(0, 0, 0x0001);
    for (unsigned y = 0; y < image_lines; ++y)
        set_trace(y, 0, y, 0x800, 0);
    reg(0x32) = 0x02; // level 1 enabled
    start(1000);
    EXPECT_EQ(reg(0x58), 0x8000) << "busy";
    cd_graphics_run(1000);
    EXPECT_EQ(reg(0x64), image_lines) << "nothing is due yet";
    // 3,184 units at 320 per line: ten lines are due (the tenth partly) and drawn.
    cd_graphics_run(1000 + 3184);
    EXPECT_EQ(reg(0x64), 6);
    EXPECT_EQ(image(0, 9), stamp_pattern(0, 9));
    EXPECT_EQ(image(0, 10), 0u);
    EXPECT_EQ(reg(0x58), 0x8000);
    EXPECT_EQ(cd_unit.pending_interrupts, 0);
    sub_cpu.stopped = 0x100; // asleep polling register 0x58
    cd_unit.line_start = 1000 + 2 * 3184;
    cd_graphics_run(cd_unit.line_start);
    EXPECT_EQ(reg(0x64), 0);
    EXPECT_EQ(reg(0x58), 0);
    EXPECT_EQ(image(15, 15), stamp_pattern(15, 15));
    EXPECT_EQ(cd_unit.pending_interrupts, 0x02);
    EXPECT_EQ(sub_cpu.stopped, 0u);
    EXPECT_EQ(sub_cpu.cycles, cd_unit.line_start);
}

TEST_F(GraphicsTest, TheEndWakesASubCpuHeldWhileItSleptStillHeld)
{
    set_map_entry(0, 0, 0x0001);
    for (unsigned y = 0; y < image_lines; ++y)
        set_trace(y, 0, y, 0x800, 0);
    start(1000);
    sub_cpu.stopped = 0x100 | 2; // asleep on register 0x58, then its bus taken
    cd_unit.line_start = 1000 + 2 * 3184;
    cd_graphics_run(cd_unit.line_start);
    EXPECT_EQ(reg(0x58), 0);
    EXPECT_EQ(sub_cpu.stopped, 2u);
}

TEST_F(GraphicsTest, OneLineOfWidth256EndsAtTheFirstRunAndAMaskedLevelStaysClear)
{
    reg(0x62) = 256;
    reg(0x64) = 1;
    set_map_entry(0, 0, 0x0001);
    set_trace(0, 0, 0, 0x800, 0);
    start(0);
    cd_graphics_run(3184);
    EXPECT_EQ(reg(0x58), 0);
    EXPECT_EQ(reg(0x64), 0);
    EXPECT_EQ(image(5, 0), stamp_pattern(5, 0));
    EXPECT_EQ(image(5, 1), 0u);
    EXPECT_EQ(cd_unit.pending_interrupts, 0) << "level 1 is disabled in the mask";
}

TEST_F(GraphicsTest, AStartIn1MLayoutIsIgnored)
{
    reg(0x02) = 0x04;
    start();
    EXPECT_EQ(reg(0x58), 0);
}

TEST_F(GraphicsTest, WidthZeroCountsLinesDownWithoutDividingByZero)
{
    reg(0x62) = 0;
    reg(0x64) = 200;
    start(0);
    cd_graphics_run(3184); // 20 units a line: 160 lines
    EXPECT_EQ(reg(0x64), 40);
    cd_graphics_run(2 * 3184);
    EXPECT_EQ(reg(0x64), 0);
    EXPECT_EQ(reg(0x58), 0);
}

TEST_F(GraphicsTest, AnImageBufferAtTheEndWrapsToTheStartOfWordRam)
{
    set_map_entry(0, 0, 0x0001);
    set_trace(0, 0, 0, 0x800, 0);
    reg(0x5C) = 0;      // one cell high: cell columns follow one another
    reg(0x5E) = 0xFFF8; // the last cell of word RAM
    reg(0x64) = 1;
    start();
    cd_graphics_run(1);
    EXPECT_EQ(nibble(cd_unit.word_ram_2m, 0x7FFC0 + 3), stamp_pattern(3, 0));
    EXPECT_EQ(nibble(cd_unit.word_ram_2m, 0x00000 + 3), stamp_pattern(11, 0));
}

TEST_F(GraphicsTest, ATraceTableAtTheEndWrapsToTheStartOfWordRam)
{
    set_map_entry(0, 0, 0x0001);
    constexpr std::uint32_t last_entry = 0x3FFF8;
    put_word(cd_unit.word_ram_2m, last_entry + 4, 0x800);
    put_word(cd_unit.word_ram_2m, 0, 0);      // line 1: X start
    put_word(cd_unit.word_ram_2m, 2, 5 * 8);  // Y start: stamp row 5
    put_word(cd_unit.word_ram_2m, 4, 0x800);
    reg(0x64) = 2;
    cd_graphics_begin(last_entry >> 2, 0);
    cd_graphics_run(10000);
    EXPECT_EQ(image(3, 0), stamp_pattern(3, 0));
    EXPECT_EQ(image(3, 1), stamp_pattern(3, 5));
}

TEST_F(GraphicsTest, PixelViewsShowOneNibblePerByteAddress)
{
    std::uint8_t *bank1 = cd_unit.word_ram_banks[1];
    bank1[0x00 ^ 1] = 0x4B;
    bank1[0x01 ^ 1] = 0xC7;
    EXPECT_EQ(cd_graphics_pixel_read16_bank1(0x080000), 0x040Bu);
    EXPECT_EQ(cd_graphics_pixel_read16_bank1(0x080002), 0x0C07u);
    EXPECT_EQ(cd_graphics_pixel_read8_bank1(0x080000), 0x4u);
    EXPECT_EQ(cd_graphics_pixel_read8_bank1(0x080003), 0x7u);
    EXPECT_EQ(cd_graphics_pixel_read16_bank0(0x080000), 0u) << "bank 0 is another store";

    cd_graphics_pixel_write16_bank1(0x080004, 0xF2F3); // only the low nibbles count
    EXPECT_EQ(bank1[0x02 ^ 1], 0x23);
    cd_graphics_pixel_write8_bank1(0x080005, 0x19);
    EXPECT_EQ(bank1[0x02 ^ 1], 0x29);
    // The last pixel of the bank.
    cd_graphics_pixel_write8_bank0(0x0BFFFF, 0x0E);
    EXPECT_EQ(cd_unit.word_ram_banks[0][0x1FFFF ^ 1], 0x0E);

    reg(0x02) = 1 << 3; // underwrite: a stored pixel stays
    cd_graphics_pixel_write16_bank1(0x080004, 0x0500);
    EXPECT_EQ(bank1[0x02 ^ 1], 0x29);
    bank1[0x03 ^ 1] = 0x30;
    cd_graphics_pixel_write16_bank1(0x080006, 0x0505);
    EXPECT_EQ(bank1[0x03 ^ 1], 0x35);
}

TEST_F(GraphicsTest, CellViewsRearrangeTheBankForVideoDma)
{
    std::uint8_t *bank0 = cd_unit.word_ram_banks[0];
    for (std::uint32_t i = 0; i < 0x20000; i += 2)
        put_word(bank0, i, static_cast<std::uint16_t>(i >> 1));
    // View address, bank byte offset of the word found there.
    const struct {
        std::uint32_t view, offset;
    } cases[] = {
        {0x00000, 0x0000}, {0x00002, 0x0002}, {0x00004, 0x0100}, {0x003FC, 0xFF00},
        {0x00400, 0x0004}, {0x10000, 0x10000}, {0x10004, 0x10100}, {0x18000, 0x18000},
        {0x1C000, 0x1C000}, {0x1E000, 0x1E000}, {0x1FFFE, 0x1FFFE},
    };
    for (const auto &c : cases) {
        std::uint32_t a = 0x220000 + c.view;
        EXPECT_EQ(cd_graphics_cell_read16_bank0(a), word(bank0, c.offset)) << std::hex << c.view;
        EXPECT_EQ(cd_graphics_cell_read8_bank0(a + 1), word(bank0, c.offset) & 0xFFu) << std::hex << c.view;
    }
    cd_graphics_cell_write16_bank1(0x220004, 0xBEEF);
    EXPECT_EQ(word(cd_unit.word_ram_banks[1], 0x0100), 0xBEEF);
    cd_graphics_cell_window_write_bank1(0x220005, 0x12);
    EXPECT_EQ(word(cd_unit.word_ram_banks[1], 0x0100), 0xBE12);
    EXPECT_EQ(cd_graphics_cell_window_read_bank1(0x220004), 0xBE);
}

TEST_F(GraphicsTest, WordRamDmaStoresRingWordsAtTheDestinationAndWraps)
{
    for (unsigned i = 0; i < 16; ++i)
        cd_data_controller_state.sector_buffer[i] = static_cast<std::uint8_t>(0x10 + i);
    const struct {
        const char *name;
        void (*target)(std::uint32_t);
        std::uint8_t *store;
        std::uint32_t size;
    } cases[] = {
        {"1M bank 0", cd_graphics_dma_word_ram_1m_bank0, cd_unit.word_ram_banks[0], 0x20000},
        {"1M bank 1", cd_graphics_dma_word_ram_1m_bank1, cd_unit.word_ram_banks[1], 0x20000},
        {"2M", cd_graphics_dma_word_ram_2m, cd_unit.word_ram_2m, 0x40000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cd_data_controller_state.transfer_address = 0x4000; // the ring wraps at 16 KB: this is offset 0
        reg(0x0A) = static_cast<std::uint16_t>((c.size - 8) / 8); // the last 8 bytes
        c.target(8);
        EXPECT_EQ(word(c.store, c.size - 8), 0x1011);
        EXPECT_EQ(word(c.store, c.size - 2), 0x1617);
        EXPECT_EQ(word(c.store, 0), 0x1819) << "wraps to the store's start";
        EXPECT_EQ(word(c.store, 6), 0x1E1F);
        EXPECT_EQ(reg(0x0A), (c.size - 8) / 8 + 2);
        EXPECT_EQ(cd_data_controller_state.transfer_address, 0x4010);
    }
}

} // namespace
