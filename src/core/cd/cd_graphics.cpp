// CD graphics ASIC: tables, the trace-driven draw into 2M word RAM, the 1M pixel and cell
// views and the word-RAM DMA targets.
// Every offset into word RAM is masked to its size: the registers do not bound an image buffer
// or trace table that runs past the end, and the hardware's address lines wrap there.
#include "core/cd/cd_graphics.h"

#include "core/cd/cd_data.h"
#include "core/cd/cd_interrupt.h"
#include "core/cd/cd_sync.h"
#include "core/cd/cd_unit.h"
#include "core/cpu68000/m68000.h"
#include "core/host_words.h"
#include "core/state_io.h"

#include <cstring>

// Draws one image line for each 8-byte trace entry, reading the stamp map, stamps and trace from
// 2M word RAM and writing pixels back to the same RAM. A draw is set up by cd_graphics_begin,
// which latches pointers and size fields; cd_graphics_run then works out how many lines are due by
// the given time, draws them and signals the end. Tables built once at set-up serve the draw and
// the 1M views, so set-up must come before either. The state block holds the progress of a draw
// but not the tables, which are the same each time they are built.
cd_graphics_unit cd_graphics_state;

namespace {

constexpr std::uint32_t word_ram_2m_size = 0x40000;
constexpr std::uint32_t word_ram_bank_size = 0x20000;
// Last pixel address: two pixels a byte make 0x80000 of them.
constexpr std::uint32_t nibble_mask_2m = 2 * word_ram_2m_size - 1;
constexpr std::uint32_t time_per_pixel = 20;

// Coordinates carry 11 fraction bits, so 256 pixels span 0x80000 and the mask is 0x7FFFF. A stamp
// of 16 pixels gives a shift of 11 + 4 = 15.
struct size_mode {
    std::uint32_t coordinate_mask;
    std::uint8_t map_shift;
    // Stamps per map row as a power of two: 256 / 16 = 16 gives 4.
    std::uint8_t map_row_shift;
    // Aligns the map to its own size: 16 * 16 entries of 2 bytes are 0x200 bytes, so the low 9
    // bits go.
    std::uint32_t map_base_mask;
};
// By bits 1-2 of the stamp size register: stamp size (16 or 32 pixels), map size (256 or
// 4,096 pixels).
constexpr size_mode size_modes[4] = {
    {0x7FFFF, 15, 4, 0x3FE00},
    {0x7FFFF, 16, 3, 0x3FF80},
    {0x7FFFFF, 15, 8, 0x20000},
    {0x7FFFFF, 16, 7, 0x38000},
};

unsigned priority_mode()
{
    return (cd_register_byte(cd_reg_memory_mode) & cd_mode_priority) >> cd_mode_priority_shift;
}
std::uint8_t *bank_store(unsigned bank) { return cd_unit.word_ram_banks[bank]; }


std::uint32_t nibble_2m(std::uint32_t n)
{
    // Words are kept in host order, so a 68000 byte address is turned by ^ 1. Pixel 5 is the low
    // nibble of byte 2, found at index 3.
    std::uint8_t v = cd_unit.word_ram_2m[(n >> 1) ^ 1];
    return n & 1 ? v & 0x0F : v >> 4;
}

// Writes pixel p at nibble address c of 2M word RAM through the priority table.
void put_pixel_2m(const std::uint8_t (*prio)[256], std::uint32_t c, std::uint32_t p)
{
    std::uint8_t &b = cd_unit.word_ram_2m[(c >> 1) ^ 1];
    // The other nibble is passed in unchanged, and every mode of the table then returns it
    // unchanged.
    std::uint32_t candidate = c & 1 ? (b & 0xF0) | p : (p << 4) | (b & 0x0F);
    b = prio[b][candidate];
}

// Walks a straight path through the stamp map, one step for each image pixel, with start and step
// taken from the current trace entry. Leaves the trace pointer at the next entry and the image
// position one pixel row lower.
void draw_line()
{
    cd_graphics_unit &g = cd_graphics_state;
    const std::uint8_t *ram = cd_unit.word_ram_2m;
    std::uint32_t t = g.trace_pointer;
    // Starts have 3 fraction bits and are raised to 11: 0x0080 is pixel 16 and becomes 0x8000. The
    // steps below already have 11 and are signed, so 0x0800 moves one pixel.
    std::uint32_t x = std::uint32_t{host_word_read(ram, t)} << 8;
    std::uint32_t y = std::uint32_t{host_word_read(ram, (t + 2) & (word_ram_2m_size - 1))} << 8;
    auto dx = static_cast<std::uint32_t>(
        static_cast<std::int16_t>(host_word_read(ram, (t + 4) & (word_ram_2m_size - 1))));
    auto dy = static_cast<std::uint32_t>(
        static_cast<std::int16_t>(host_word_read(ram, (t + 6) & (word_ram_2m_size - 1))));
    g.trace_pointer = (t + 8) & (word_ram_2m_size - 8);

    const std::uint8_t(*prio)[256] = g.priority_tables[priority_mode()];
    std::uint32_t control = cd_register_word(cd_reg_stamp_size);
    // With repeat the coordinates wrap inside the map. Otherwise they wrap at 24 bits, and pixels
    // off the map come out as 0.
    std::uint32_t wrap = control & cd_stamp_repeat ? g.coordinate_mask : 0xFFFFFF;
    std::uint32_t outside = ~g.coordinate_mask;
    std::uint32_t big_stamp = control & cd_stamp_32 ? 8 : 0;
    std::uint32_t width = cd_register_word(cd_reg_image_width);
    std::uint32_t c = g.image_position & nibble_mask_2m;
    for (std::uint32_t i = 0; i < width; ++i) {
        x &= wrap;
        y &= wrap;
        std::uint32_t p = 0;
        if (((x | y) & outside) == 0) {
            // Row times stamps per row, plus column. With 16-pixel stamps on the small map, pixel
            // (40, 20) is column 2, row 1: entry 18, at byte 36 of the map.
            std::uint32_t entry_index = ((y >> g.map_shift) << g.map_row_shift) | (x >> g.map_shift);
            std::uint32_t e =
                host_word_read(ram, (g.map_pointer + 2 * entry_index) & (word_ram_2m_size - 2));
            // Stamp 0 is blank and its pixel data is not read. The top three bits of the entry are
            // the orientation.
            std::uint32_t s = e & 0x7FF;
            if (s != 0) {
                std::uint32_t o = e >> 13;
                std::uint32_t pixel = g.stamp_pixel_table[((y >> 11) & 7) << 6 | ((x >> 11) & 7) << 3 | o];
                std::uint32_t cell = g.stamp_orientation_table[((y >> 14) & 3) << 6 | ((x >> 14) & 3) << 4 |
                                                               big_stamp | o];
                // A stamp number counts 256 pixels, or 128 bytes; a cell counts 64. The largest
                // result is 0x7FFFF, so it needs no mask.
                p = nibble_2m((s << 8) | pixel | (cell << 6));
            }
        }
        // Blank and outside pixels are written too; whether a 0 replaces the old pixel is up to
        // the priority mode.
        put_pixel_2m(prio, c, p);
        // After the eighth pixel of a cell row, jumps to the same row in the next cell column. For
        // images 4 cells high the step is 3 * 64 + 57 = 249, taking pixel 7 to 256.
        c = ((c & 7) < 7 ? c + 1 : c + g.cell_column_step) & nibble_mask_2m;
        x += dx;
        y += dy;
    }
    // Eight pixels on is the next row of the same cell column.
    g.image_position = (g.image_position + 8) & nibble_mask_2m;
}

// (x, y) turned by the orientation bits o (bit 2 flip, bit 1 half turn, bit 0 quarter turn)
// inside a square of side n + 1.
void orient(unsigned o, unsigned n, unsigned &x, unsigned &y)
{
    if (o & 4)
        x = n - x;
    if (o & 2) {
        x = n - x;
        y = n - y;
    }
    if (o & 1) {
        unsigned t = x;
        x = n - y;
        y = t;
    }
}

void build_tables()
{
    cd_graphics_unit &g = cd_graphics_state;
    // Maps a long of the cell view to its place in a bank with 256-byte pixel rows, so successive
    // longs run down a column. The zones have columns of 256, 128, 64, 32 and 32 rows. Entry 0x101
    // is row 1 of column 1: 0x104.
    for (std::uint32_t i = 0; i < 32768; ++i) {
        std::uint32_t a;
        if (i < 0x4000)
            a = ((i & 0xFF) << 8) | ((i >> 8) << 2);
        else if (i < 0x6000)
            a = ((i & 0x7F) << 8) | (((i >> 7) << 2) & 0xFF);
        else if (i < 0x7000)
            a = 0x8000 | ((i & 0x3F) << 8) | (((i >> 6) << 2) & 0xFF);
        else if (i < 0x7800)
            a = 0xC000 | ((i & 0x1F) << 8) | (((i >> 5) << 2) & 0xFF);
        else
            a = 0xE000 | ((i & 0x1F) << 8) | (((i >> 5) << 2) & 0xFF);
        g.cell_address_table[i] = static_cast<std::uint16_t>(a);
    }
    for (unsigned mode = 0; mode < 4; ++mode)
        for (unsigned old_byte = 0; old_byte < 256; ++old_byte)
            for (unsigned new_byte = 0; new_byte < 256; ++new_byte) {
                unsigned out = 0;
                for (unsigned shift = 0; shift < 8; shift += 4) {
                    unsigned o = (old_byte >> shift) & 0xF;
                    unsigned n = (new_byte >> shift) & 0xF;
                    // Mode 0 takes the new pixel, mode 1 fills empty pixels, mode 2 skips new
                    // pixels of 0, and mode 3 keeps the old. Old 0x30 with new 0x45 gives 0x35 in
                    // mode 1.
                    unsigned pick = mode == 0 ? n : mode == 1 ? (o ? o : n) : mode == 2 ? (n ? n : o) : o;
                    out |= pick << shift;
                }
                g.priority_tables[mode][old_byte][new_byte] = static_cast<std::uint8_t>(out);
            }
    // The index is y, x and orientation, three bits each, as draw_line packs them.
    for (unsigned k = 0; k < 512; ++k) {
        unsigned x = (k >> 3) & 7, y = k >> 6;
        orient(k & 7, 7, x, y);
        g.stamp_pixel_table[k] = static_cast<std::uint8_t>(y * 8 + x);
    }
    for (unsigned k = 0; k < 256; ++k) {
        // Bit 3 selects a 4 by 4 cell stamp rather than 2 by 2; the mask also drops the unused
        // high bit of x and y for the small one.
        unsigned c = k & 8 ? 3 : 1;
        unsigned x = (k >> 4) & c, y = (k >> 6) & c;
        orient(k & 7, c, x, y);
        // Cells are stored column by column: x = 2, y = 1 in a large unturned stamp is cell 9.
        g.stamp_orientation_table[k] = static_cast<std::uint8_t>(x * (c + 1) + y);
    }
}

// ---- 1M views ----

template <unsigned bank> std::uint32_t pixel_read16(std::uint32_t a)
{
    std::uint32_t v = bank_store(bank)[((a >> 1) & 0x1FFFF) ^ 1];
    return (v >> 4) << 8 | (v & 0x0F);
}
template <unsigned bank> std::uint32_t pixel_read8(std::uint32_t a)
{
    std::uint32_t v = bank_store(bank)[((a >> 1) & 0x1FFFF) ^ 1];
    return a & 1 ? v & 0x0F : v >> 4;
}
template <unsigned bank> void pixel_write16(std::uint32_t a, std::uint32_t v)
{
    std::uint8_t &b = bank_store(bank)[((a >> 1) & 0x1FFFF) ^ 1];
    // The high nibble of each written byte is dropped: 0x1A2B stores 0xAB, subject to the priority
    // mode.
    std::uint32_t candidate = ((v >> 8) & 0x0F) << 4 | (v & 0x0F);
    b = cd_graphics_state.priority_tables[priority_mode()][b][candidate];
}
template <unsigned bank> void pixel_write8(std::uint32_t a, std::uint32_t v)
{
    std::uint8_t &b = bank_store(bank)[((a >> 1) & 0x1FFFF) ^ 1];
    std::uint32_t candidate = a & 1 ? (b & 0xF0) | (v & 0x0F) : (v & 0x0F) << 4 | (b & 0x0F);
    b = cd_graphics_state.priority_tables[priority_mode()][b][candidate];
}

// The table moves address bits 2-15; low_bits keeps bit 16 and the place inside the long. Address
// 0x10204 uses entry 0x4081, which holds 0x104, and gives 0x10104.
std::uint32_t cell_offset(std::uint32_t a, std::uint32_t low_bits)
{
    return cd_graphics_state.cell_address_table[(a >> 2) & 0x7FFF] | (a & low_bits);
}
template <unsigned bank> std::uint32_t cell_read16(std::uint32_t a)
{
    return host_word_read(bank_store(bank), cell_offset(a, 0x10002));
}
template <unsigned bank> std::uint32_t cell_read8(std::uint32_t a)
{
    return bank_store(bank)[cell_offset(a, 0x10003) ^ 1];
}
// Cell writes store the value as it is, without the priority table that the pixel writes use.
template <unsigned bank> void cell_write16(std::uint32_t a, std::uint32_t v)
{
    host_word_write(bank_store(bank), cell_offset(a, 0x10002), static_cast<std::uint16_t>(v));
}
template <unsigned bank> void cell_write8(std::uint32_t a, std::uint32_t v)
{
    bank_store(bank)[cell_offset(a, 0x10003) ^ 1] = static_cast<std::uint8_t>(v);
}

// Moves count words from the sector ring to the store at the DMA address x 8, wrapping at size.
void dma_to_word_ram(std::uint8_t *store, std::uint32_t size, std::uint32_t count)
{
    std::uint16_t &dma_address = cd_register_word(cd_reg_dma_address);
    // Taken before the register moves on. The mask both wraps the start and keeps it on 8 bytes.
    std::uint32_t d = (std::uint32_t{dma_address} * 8) & (size - 8);
    // The register counts units of 4 words: 1,024 words move it by 256.
    dma_address = static_cast<std::uint16_t>(dma_address + count / 4);
    const std::uint8_t *ring = cd_data_controller_state.sector_buffer;
    // The ring is 16 KB; an even offset keeps q + 1 inside it.
    std::uint32_t q = cd_data_controller_state.transfer_address & 0x3FFE;
    cd_data_controller_state.transfer_address = static_cast<std::uint16_t>(cd_data_controller_state.transfer_address + 2 * count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The ring holds the high byte first, while the store takes host-order words.
        host_word_write(store, d, static_cast<std::uint16_t>(ring[q] << 8 | ring[q + 1]));
        q = (q + 2) & 0x3FFE;
        d = (d + 2) & (size - 2);
    }
}

} // namespace

// Zeroed fields mean no draw yet: cd_graphics_run returns at a line time of 0, and block_valid
// accepts the zero size fields.
void cd_graphics_setup()
{
    std::memset(&cd_graphics_state, 0, sizeof cd_graphics_state);
    build_tables();
}

void cd_graphics_reset() { cd_graphics_state.due_time = 0; }

// Latches the trace, map, size and image position, so later writes to those registers do not move
// a running draw. Width, line count and the stamp size register are still read while it runs.
void cd_graphics_begin(std::uint32_t value, std::uint32_t time)
{
    if (cd_register_byte(cd_reg_memory_mode) & cd_mode_1m) // the ASIC has no word RAM of its own
        return;
    cd_graphics_unit &g = cd_graphics_state;
    g.trace_pointer = (value << 2) & 0x3FFF8;
    std::uint16_t &control = cd_register_word(cd_reg_stamp_size);
    const size_mode &m = size_modes[(control >> 1) & 3];
    g.coordinate_mask = m.coordinate_mask;
    g.map_shift = m.map_shift;
    g.map_row_shift = m.map_row_shift;
    // Keeps the size and mode bits in the low byte and sets busy.
    control = static_cast<std::uint16_t>((control & 0x00FF) | cd_stamp_busy);
    g.map_pointer = (std::uint32_t{cd_register_word(cd_reg_stamp_map)} << 2) & m.map_base_mask;
    // The register field is the height in cells less one. 57 is the 64 pixels of a cell less the 7
    // already passed in its row.
    g.cell_column_step =
        static_cast<std::uint16_t>((cd_register_word(cd_reg_image_height) & 0x1F) * 64 + 57);
    // The start is a whole cell and the offset a pixel in it: start 0x10 is pixel address 0x80,
    // and offset 0x0B adds row 1, pixel 3, giving 0x8B.
    g.image_position = ((std::uint32_t{cd_register_word(cd_reg_image_start)} << 3) & 0x7FFC0) +
                       (cd_register_word(cd_reg_image_offset) & 0x3F);
    g.due_time = time;
    // A line of no pixels still takes one pixel's time, so the count-down keeps its pace.
    std::uint32_t width = cd_register_word(cd_reg_image_width);
    g.line_time = (width ? width : 1) * time_per_pixel;
}

void cd_graphics_run(std::uint32_t time)
{
    cd_graphics_unit &g = cd_graphics_state;
    // The signed difference still works when the time counter wraps.
    auto d = static_cast<std::int32_t>(time - g.due_time);
    if (d <= 0 || g.line_time == 0)
        return;
    // Rounds up, so a line is drawn as soon as its time begins. At 320 pixels a line takes 6,400,
    // and 6,401 elapsed makes two lines due.
    std::uint32_t n = (static_cast<std::uint32_t>(d) + g.line_time - 1) / g.line_time;
    std::uint16_t &lines = cd_register_word(cd_reg_image_lines);
    std::uint32_t r = lines & 0xFF;
    if (n < r) {
        lines = static_cast<std::uint16_t>((lines & 0xFF00) | (r - n));
        // Moves by whole lines, which may put the due time ahead of the present; calls before then
        // draw nothing.
        g.due_time += n * g.line_time;
    } else {
        n = r;
        lines &= 0xFF00;
        // Clears busy but keeps the low byte, which the last lines drawn below still need.
        cd_register_word(cd_reg_stamp_size) &= 0x00FF;
        if (sub_cpu.stopped & cd_poll_graphics) {
            // Wakes a sub CPU stopped on the cd_poll_graphics bit, with its cycle count set to the
            // start of the line.
            sub_cpu.stopped &= 2; // a sub CPU held meanwhile stays held
            sub_cpu.cycles = cd_unit.line_start;
        }
        if (cd_register_byte(cd_reg_interrupt_mask) & cd_level_bit(1))
            cd_raise_interrupt(1);
    }
    for (std::uint32_t i = 0; i < n; ++i)
        draw_line();
}

// The order and widths here must match read_block.
std::size_t cd_graphics_save_state(std::uint8_t *buffer)
{
    const cd_graphics_unit &g = cd_graphics_state;
    state_writer w{buffer};
    w.u32(g.due_time);
    w.u32(g.line_time);
    w.u32(g.coordinate_mask);
    w.u8(g.map_shift);
    w.u8(g.map_row_shift);
    w.u16(g.cell_column_step);
    w.u32(g.image_position);
    w.u32(g.trace_pointer);
    w.u32(g.map_pointer);
    return w.size;
}

namespace {
// Holds a loaded block apart from the live unit, so it can be checked before anything is changed.
struct graphics_block {
    std::uint32_t due_time, line_time, coordinate_mask;
    std::uint8_t map_shift, map_row_shift;
    std::uint16_t cell_column_step;
    std::uint32_t image_position, trace_pointer, map_pointer;
};

graphics_block read_block(const std::uint8_t *buffer)
{
    state_reader r{buffer, cd_graphics_state_size};
    graphics_block b;
    b.due_time = r.u32();
    b.line_time = r.u32();
    b.coordinate_mask = r.u32();
    b.map_shift = r.u8();
    b.map_row_shift = r.u8();
    b.cell_column_step = r.u16();
    b.image_position = r.u32();
    b.trace_pointer = r.u32();
    b.map_pointer = r.u32();
    return b;
}

// The mode fields must be those of set-up (no draw yet) or one row of the size table, with the
// map base inside that row's mask; the trace pointer and image position must lie in word RAM.
bool block_valid(const graphics_block &b)
{
    // draw_line reads the first trace word without a mask, so a pointer outside word RAM must be
    // refused here.
    bool in_ram = b.image_position <= nibble_mask_2m && (b.trace_pointer & ~0x3FFF8u) == 0;
    if (b.coordinate_mask == 0 && b.map_shift == 0 && b.map_row_shift == 0)
        return in_ram && b.map_pointer == 0;
    // Accepting whole rows keeps the shifts in step with the mask; a free shift count could be too
    // large for a 32-bit value.
    for (const size_mode &m : size_modes)
        if (b.coordinate_mask == m.coordinate_mask && b.map_shift == m.map_shift &&
            b.map_row_shift == m.map_row_shift)
            return in_ram && (b.map_pointer & ~m.map_base_mask) == 0;
    return false;
}
} // namespace

int cd_graphics_state_valid(const std::uint8_t *buffer) { return block_valid(read_block(buffer)); }

// Returns 0 and leaves the unit as it was when the block is not valid.
std::size_t cd_graphics_load_state(const std::uint8_t *buffer)
{
    graphics_block b = read_block(buffer);
    if (!block_valid(b))
        return 0;
    cd_graphics_unit &g = cd_graphics_state;
    g.due_time = b.due_time;
    g.line_time = b.line_time;
    g.coordinate_mask = b.coordinate_mask;
    g.map_shift = b.map_shift;
    g.map_row_shift = b.map_row_shift;
    g.cell_column_step = b.cell_column_step;
    g.image_position = b.image_position;
    g.trace_pointer = b.trace_pointer;
    g.map_pointer = b.map_pointer;
    return cd_graphics_state_size;
}

// Ordinary functions for each view, width and bank, with the bank fixed by the template argument.
std::uint32_t cd_graphics_pixel_read16_bank0(std::uint32_t a) { return pixel_read16<0>(a); }
std::uint32_t cd_graphics_pixel_read16_bank1(std::uint32_t a) { return pixel_read16<1>(a); }
void cd_graphics_pixel_write16_bank0(std::uint32_t a, std::uint32_t v) { pixel_write16<0>(a, v); }
void cd_graphics_pixel_write16_bank1(std::uint32_t a, std::uint32_t v) { pixel_write16<1>(a, v); }
std::uint32_t cd_graphics_pixel_read8_bank0(std::uint32_t a) { return pixel_read8<0>(a); }
std::uint32_t cd_graphics_pixel_read8_bank1(std::uint32_t a) { return pixel_read8<1>(a); }
void cd_graphics_pixel_write8_bank0(std::uint32_t a, std::uint32_t v) { pixel_write8<0>(a, v); }
void cd_graphics_pixel_write8_bank1(std::uint32_t a, std::uint32_t v) { pixel_write8<1>(a, v); }
std::uint32_t cd_graphics_cell_read16_bank0(std::uint32_t a) { return cell_read16<0>(a); }
std::uint32_t cd_graphics_cell_read16_bank1(std::uint32_t a) { return cell_read16<1>(a); }
void cd_graphics_cell_write16_bank0(std::uint32_t a, std::uint32_t v) { cell_write16<0>(a, v); }
void cd_graphics_cell_write16_bank1(std::uint32_t a, std::uint32_t v) { cell_write16<1>(a, v); }
std::uint32_t cd_graphics_cell_read8_bank0(std::uint32_t a) { return cell_read8<0>(a); }
std::uint32_t cd_graphics_cell_read8_bank1(std::uint32_t a) { return cell_read8<1>(a); }
void cd_graphics_cell_write8_bank0(std::uint32_t a, std::uint32_t v) { cell_write8<0>(a, v); }
void cd_graphics_cell_write8_bank1(std::uint32_t a, std::uint32_t v) { cell_write8<1>(a, v); }
// The same byte access as cell_read8 and cell_write8, but with byte-wide values.
std::uint8_t cd_graphics_cell_window_read_bank0(std::uint32_t a) { return static_cast<std::uint8_t>(cell_read8<0>(a)); }
std::uint8_t cd_graphics_cell_window_read_bank1(std::uint32_t a) { return static_cast<std::uint8_t>(cell_read8<1>(a)); }
void cd_graphics_cell_window_write_bank0(std::uint32_t a, std::uint8_t v) { cell_write8<0>(a, v); }
void cd_graphics_cell_window_write_bank1(std::uint32_t a, std::uint8_t v) { cell_write8<1>(a, v); }

// A 1M target wraps at its 128 KB bank, the 2M target at 256 KB.
void cd_graphics_dma_word_ram_1m_bank0(std::uint32_t count) { dma_to_word_ram(bank_store(0), word_ram_bank_size, count); }
void cd_graphics_dma_word_ram_1m_bank1(std::uint32_t count) { dma_to_word_ram(bank_store(1), word_ram_bank_size, count); }
void cd_graphics_dma_word_ram_2m(std::uint32_t count) { dma_to_word_ram(cd_unit.word_ram_2m, word_ram_2m_size, count); }
