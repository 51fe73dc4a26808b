// Video display processor: registers, ports, access-slot timing, DMA and interrupts; the
// renderer (render.h) draws lines from the memories and tables kept here.
// Every time given to the VDP is in master clocks from the frame start, taken from the caller's
// cycle counter; frame_clock is the start of the current line (3,420 clocks each).
// VRAM holds the 68000's words in host order (a word written at even A is the host u16 at A);
// CRAM and VSRAM are 64 host-order words each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/video/vdp_register_map.h"

// ---- handler types ----
using vdp_data_read_handler = std::uint16_t (*)();
using vdp_data_write_handler = void (*)(std::uint16_t data);
using vdp_irq_output_handler = void (*)(unsigned level);

// ---- state (one instance, fields of the hardware) ----
extern vdp_data_read_handler vdp_z80_data_read;
extern vdp_data_read_handler vdp_m68k_data_read;
extern vdp_data_write_handler vdp_z80_data_write;
extern vdp_data_write_handler vdp_m68k_data_write;

extern const std::uint8_t *vdp_hcounter_table; // 3,420 entries, the current width's
extern std::uint32_t vdp_hv_latch; // bit 16: a value is latched in bits 0-15; 0: none

extern std::int32_t vdp_fifo_slot;  // access slots counted from the frame start
extern std::int32_t vdp_fifo_count; // writes waiting for a slot (0-4)
extern std::uint16_t vdp_active_width; // 256 H32, 400 H40, 128 for a late display enable
extern std::uint16_t vdp_lines_per_frame; // 262 NTSC, 313 PAL
extern std::uint16_t vdp_jump_line; // after this line the V counter jumps back
extern std::uint16_t vdp_line;
extern std::uint8_t vdp_hint_counter;
extern std::uint8_t vdp_pal; // 1: 313-line PAL frames, 0: 262-line NTSC frames
extern std::uint8_t vdp_interlace;
extern std::uint8_t vdp_interlace_double; // interlace mode 2 (double-height cells)
extern std::uint8_t vdp_odd_frame;
extern std::uint16_t vdp_mode4_vscroll; // register 9 as latched at the frame start

extern std::uint16_t vdp_plane_row_mask;
extern std::uint8_t vdp_plane_column_mask; // in 16-pixel columns
extern std::uint8_t vdp_plane_row_shift;
extern std::uint8_t vdp_hscroll_mask;

// Patterns written since their last decode: each listed once; bit r of its rows byte = row r.
inline constexpr std::size_t vdp_pattern_count = 2048;
extern std::uint16_t vdp_dirty_count;
extern std::uint16_t vdp_dirty_list[vdp_pattern_count];
extern std::uint8_t vdp_dirty_rows[vdp_pattern_count];

extern std::uint16_t vdp_hscroll_base;
extern std::uint16_t vdp_sprite_table_base;
extern std::uint16_t vdp_window_base;
extern std::uint16_t vdp_plane_b_base;
extern std::uint16_t vdp_plane_a_base;

extern std::uint32_t vdp_dma_length;
extern std::uint16_t vdp_status; // vdp_status_* bits
extern std::uint8_t vdp_vint_pending; // 0 or vdp_r1_ie0, so it tests against register 1
extern std::uint8_t vdp_hint_pending; // 0 or vdp_r0_ie1, so it tests against register 0

alignas(16) extern std::uint16_t vdp_vsram[64];
alignas(16) extern std::uint16_t vdp_cram[64]; // mode 5: 9-bit BBBGGGRRR
alignas(16) extern std::uint8_t vdp_vram[0x10000];
alignas(16) extern std::uint8_t vdp_sprite_cache[1024]; // sprite table as written, host words

extern vdp_irq_output_handler vdp_irq_output_delayed;
extern vdp_irq_output_handler vdp_irq_output;

extern const std::uint32_t *vdp_slot_table; // the current width's access slots
extern std::uint32_t vdp_fifo_next_clock;   // when the oldest waiting write completes
extern std::uint32_t vdp_fifo_slot_cost;    // 1: a VRAM word takes two slots; 0: one
extern std::uint32_t vdp_fifo_index;        // 0-3
extern std::uint16_t vdp_fifo[4];           // modes 4 and TMS: entry 0 is the read-ahead byte

// A control word that arrived during a 68000-source DMA, replayed when it ends; -1 none.
// The Game Gear's CRAM byte latch shares it.
extern std::int32_t vdp_deferred_control;
extern std::uint32_t vdp_fill_pending;
extern std::uint32_t vdp_dma_end_clock;
extern std::uint16_t vdp_dma_source;
extern std::uint8_t vdp_dma_type; // 0 68000 to CRAM/VSRAM, 1 68000 to VRAM, 2 fill, 3 copy
extern std::uint16_t vdp_sprite_index_mask; // 511 H32, 1023 H40
extern std::uint16_t vdp_sprite_table_mask; // 0xFE00 H32, 0xFC00 H40

extern std::uint16_t vdp_address_high; // mode 5: address bits 14-15 (<< 14); 8-bit: first byte
extern std::uint16_t vdp_address;
extern std::uint8_t vdp_code;    // access code CD5-CD0
extern std::uint8_t vdp_pending; // control-port write state
extern std::uint8_t vdp_border;  // backdrop colour index

// Bits of vdp_status as the 68000 reads it. The 8-bit ports read the low byte: bit 7 the frame
// interrupt, 6 overflow (a fifth sprite in the TMS modes), 5 collision, and bits 0-4 the fifth
// sprite's number in the TMS modes, all ones in mode 4.
enum : std::uint16_t {
    vdp_status_pal = 0x0001,
    vdp_status_dma_busy = 0x0002,
    vdp_status_hblank = 0x0004, // computed at read time
    vdp_status_vblank = 0x0008,
    vdp_status_odd_field = 0x0010,
    vdp_status_collision = 0x0020,
    vdp_status_overflow = 0x0040,
    vdp_status_vint = 0x0080,
    vdp_status_fifo_full = 0x0100,
    vdp_status_fifo_empty = 0x0200,
    vdp_status_fifth_sprite = 0x001F,
};

// ---- tables ----
inline constexpr std::uint32_t vdp_line_clocks = 3420;
// TMS9918 colour (0-15) to a mode-4 colour 00BBGGRR, for a mode-4 VDP showing a TMS mode.
inline constexpr std::array<std::uint8_t, 16> vdp_tms_to_mode4_colors{
    0x00, 0x00, 0x08, 0x0C, 0x10, 0x30, 0x01, 0x3C, 0x02, 0x03, 0x05, 0x0F, 0x04, 0x33, 0x15, 0x3F};
// The vertical interrupt comes this many clocks into the first line below the picture.
inline constexpr std::uint32_t vdp_vint_clock = 788;
// A write up to this clock of an active line still reaches the line being drawn.
inline constexpr std::int32_t vdp_early_clock = 860;
// A display enabled after this clock leaves the line's sprite fetch a 128-pixel budget.
inline constexpr std::int32_t vdp_late_enable_clock = 360;
inline constexpr std::uint16_t vdp_late_enable_width = 128;
// Past the early clock a display switch acts from the pixel then going out: pixel 16 at the
// early clock, one pixel more every 8 clocks in H40 and every 10 in H32.
inline constexpr std::int32_t vdp_early_clock_pixel = 16;
inline constexpr std::int32_t vdp_pixel_clocks_h40 = 8;
inline constexpr std::int32_t vdp_pixel_clocks_h32 = 10;

// Indexed by M5 x 2 + V30 x 4 + PAL.
inline constexpr std::array<std::uint16_t, 8> vdp_jump_lines{218, 242, 234, 258,
                                                            218, 242, 262, 266};
// Units per line: H32 and H40 in active display, then in blanking or with the display off.
inline constexpr std::array<std::uint8_t, 4> vdp_dma_rates{16, 18, 166, 204};

// External access slots: master clocks within the line, then the next line's first four.
inline constexpr std::array<std::uint32_t, 22> vdp_slots_h40{
    352,  820,  948,  1076, 1332, 1460, 1588, 1844, 1972, 2100, 2356,
    2484, 2612, 2868, 2996, 3124, 3364, 3380, 3772, 4240, 4368, 4496};
inline constexpr std::array<std::uint32_t, 20> vdp_slots_h32{
    230,  510,  810,  970,  1130, 1450, 1610, 1770, 2090, 2250,
    2410, 2730, 2890, 3050, 3350, 3370, 3650, 3930, 4230, 4390};

// The H counter for every master clock of a line, built from the runs of equal values.
consteval std::array<std::uint8_t, vdp_line_clocks> vdp_build_hcounter_h32()
{
    std::array<std::uint8_t, vdp_line_clocks> t{};
    for (std::uint32_t c = 0; c < vdp_line_clocks; ++c)
        t[c] = static_cast<std::uint8_t>(c < 300 ? 0x85 + c / 20 : 0xE9 + (c - 300) / 20);
    return t;
}

consteval std::array<std::uint8_t, vdp_line_clocks> vdp_build_hcounter_h40()
{
    std::array<std::uint8_t, vdp_line_clocks> t{};
    std::uint32_t c = 0;
    auto run = [&](std::uint32_t value, std::uint32_t length) {
        for (std::uint32_t i = 0; i < length; ++i)
            t[c++] = static_cast<std::uint8_t>(value);
    };
    for (std::uint32_t v = 0xA5; v <= 0xB5; ++v)
        run(v, 16);
    run(0xB6, 8);
    run(0xE4, 8);
    run(0xE5, 16);
    run(0xE6, 17);
    // The slow stretch of the horizontal sync, 0xE7 to 0xF7.
    constexpr std::uint32_t sync_runs[17] = {20, 20, 20, 18, 20, 20, 20, 19, 19,
                                             20, 20, 20, 18, 20, 20, 20, 17};
    for (std::uint32_t i = 0; i < 17; ++i)
        run(0xE7 + i, sync_runs[i]);
    for (std::uint32_t start = c; c < vdp_line_clocks;)
        t[c] = static_cast<std::uint8_t>(0xF8 + (c - start) / 16), ++c;
    return t;
}

inline constexpr std::array<std::uint8_t, vdp_line_clocks> vdp_hcounter_h32 =
    vdp_build_hcounter_h32();
inline constexpr std::array<std::uint8_t, vdp_line_clocks> vdp_hcounter_h40 =
    vdp_build_hcounter_h40();

static_assert(vdp_hcounter_h32[0] == 0x85 && vdp_hcounter_h32[299] == 0x93);
static_assert(vdp_hcounter_h32[300] == 0xE9 && vdp_hcounter_h32[3419] == 0x84);
static_assert(vdp_hcounter_h32[3400] == 0x84 && vdp_hcounter_h32[3399] == 0x83);
static_assert(vdp_hcounter_h40[271] == 0xB5 && vdp_hcounter_h40[272] == 0xB6);
static_assert(vdp_hcounter_h40[279] == 0xB6 && vdp_hcounter_h40[280] == 0xE4);
static_assert(vdp_hcounter_h40[288] == 0xE5 && vdp_hcounter_h40[304] == 0xE6);
static_assert(vdp_hcounter_h40[320] == 0xE6 && vdp_hcounter_h40[321] == 0xE7);
static_assert(vdp_hcounter_h40[635] == 0xF7 && vdp_hcounter_h40[651] == 0xF7);
static_assert(vdp_hcounter_h40[652] == 0xF8 && vdp_hcounter_h40[3403] == 0xA3);
static_assert(vdp_hcounter_h40[3404] == 0xA4 && vdp_hcounter_h40[3419] == 0xA4);

// ---- set-up, registers, save block ----
inline constexpr std::size_t vdp_state_size = 66886;

void vdp_init();
void vdp_reset();
void vdp_write_register(unsigned index, std::uint8_t value, std::uint32_t clock);
std::size_t vdp_save_state(std::uint8_t *buffer);
// Returns the block size, or 0 for a block shorter than vdp_state_size (nothing changes then).
std::size_t vdp_load_state(const std::uint8_t *buffer, std::size_t length);

// ---- timing ----
void vdp_update_fifo(std::uint32_t time);
std::uint16_t vdp_m68k_read_status(std::uint32_t time);
// The end of the span from time on in which status reads see (status & mask) == value and
// change nothing the first of them does not; time itself when there is none. Only the DMA
// (bit 1) and blanking (bit 3) flags are followed: within one run of the 68000 the frame loop
// moves neither, so their only change is the DMA's end clock.
std::uint32_t vdp_m68k_status_steady_until(std::uint16_t mask, std::uint16_t value, std::uint32_t time);
std::uint16_t vdp_z80_read_status(std::uint32_t time);
std::uint16_t vdp_read_hv_counter(std::uint32_t time);
// The main 68000 calls this when it takes a VDP interrupt; sets the next level; returns -1.
int vdp_m68k_acknowledge_interrupt();

// ---- DMA ----
void vdp_update_dma(std::uint32_t time);

// ---- control ports ----
void vdp_m68k_write_control(std::uint16_t word);
void vdp_z80_write_control_mode5(std::uint8_t byte); // system_pbc
void vdp_z80_write_control_mode4(std::uint8_t byte); // Master System, Game Gear, system_mark3
void vdp_z80_write_control_tms(std::uint8_t byte);   // system_sg1000, system_sc3000

// ---- data-port handlers, installed in the four pointers by mode ----
std::uint16_t vdp_m68k_read_data_mode5();
std::uint16_t vdp_m68k_read_data_mode4();
std::uint16_t vdp_z80_read_data_mode5();
std::uint16_t vdp_z80_read_data_mode4();
void vdp_m68k_write_data_mode5(std::uint16_t data);
void vdp_m68k_write_data_mode4(std::uint16_t data);
void vdp_z80_write_data_mode5(std::uint16_t data);
void vdp_z80_write_data_mode4(std::uint16_t data);
void vdp_z80_write_data_tms(std::uint16_t data);
void vdp_z80_write_data_sms(std::uint16_t data);
void vdp_z80_write_data_gg(std::uint16_t data);

// ---- frame events ----
// The frame loops call these at the lines the frame's schedule gives; an event that raises an
// interrupt returns whether its enable bit lets it out, and the frame loop hands it on (the
// 68000's level or the Z80's line) after running the processors as the schedule says.

// Frame start: the FIFO's slot count restarts, and a display change written during the last
// frame (frame_changed_viewport) reaches the viewport: interlace and the mode-5 stages that
// follow it, picture height, top border and width. `widened`: the Mega Drive frame's
// 400-pixel picture, in every mode.
void vdp_start_frame(bool widened);
// Moves the VDP to `line`; false when it is there already (a status read that found its line
// over moved it on early, or a reset left it there). This and the other per-line events are
// inline: the frame loops call them on every line.
inline bool vdp_enter_line(int line)
{
    if (vdp_line == line)
        return false;
    vdp_line = static_cast<std::uint16_t>(line);
    return true;
}
// The first line below the picture: on the Mega Drive's VDP vertical blanking begins, an
// interlaced frame takes the other field, and a DMA in progress takes its slice.
void vdp_start_vblank();
// Marks the H interrupt pending; true when register 0 lets it out to the CPU.
inline bool vdp_raise_hint()
{
    vdp_hint_pending = vdp_r0_ie1;
    return (vdp_registers[0] & vdp_r0_ie1) != 0;
}
// The H-interrupt counter. Each active line counts it down; run out, it reloads from register
// 10 and raises the interrupt. On the first blank line a counter still at 0 (register 10 = 0)
// raises one more without a reload. The last blank line reloads it.
inline bool vdp_count_hint_line()
{
    if (vdp_hint_counter) {
        --vdp_hint_counter;
        return false;
    }
    vdp_hint_counter = vdp_registers[10];
    return vdp_raise_hint();
}
bool vdp_hint_first_blank_line();
void vdp_reload_hint_counter();
// The vertical interrupt: status bit 7 and the pending flag.
bool vdp_raise_vint();
// The 8-bit consoles raise it at the end of the first blank line `line`, unless a status read
// past that line's end took the frame interrupt already.
bool vdp_raise_vint_after_line(int line);
// The 8-bit VDPs fetch line 0's sprites during the frame's last 15 lines: on such a border line
// the sprite stage of the line's parity runs (display on) and, with `scan`, the next line's
// sprites are scanned. The last line's scan is vdp_end_vblank's.
void vdp_border_line_sprites(int line, bool scan);
// The last blank line: vertical blanking ends, a DMA takes its slice, and line 0's sprites are
// scanned (on the Mega Drive's VDP only with the display on).
void vdp_end_vblank();
// At an active line's start a DMA in progress takes its slice.
inline void vdp_continue_dma(std::uint32_t line_start)
{
    if (vdp_dma_length)
        vdp_update_dma(line_start);
}
// The Mega Drive frame draws both fields of an interlaced picture: after line `line` of this
// field, the same line of the other.
void vdp_render_in_other_field(int line);
inline void vdp_render_other_field(int line)
{
    if (vdp_interlace)
        vdp_render_in_other_field(line);
}
// Mode 4 takes register 9's vertical scroll once per frame, for the active lines to come.
void vdp_latch_vscroll();
// The 8-bit game table's guard: while set, the frame's active lines are not rendered.
bool vdp_render_guard();

