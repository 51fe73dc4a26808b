// The VDP's register file by name: the bits of registers 0-23 that the VDP, the renderer and
// the light gun read, the 8-bit VDPs' table bases, the fields of the pattern-name words, the
// access code CD5-CD0 of a command and its targets, and the bytes of the renderer's line
// buffer. Bits are named as the hardware manuals name them, and a static_assert beside each
// group holds them to the manuals' bit numbers; where the 8-bit VDPs give a bit another
// meaning, both names are listed. Mode 5's address fields (table bases, the DMA source and
// length) are shifted and masked where they are used.
#pragma once

#include <cstdint>

// The registers as written; the VDP applies each write's side effects (vdp_write_register).
extern std::uint8_t vdp_registers[32];

// ---- register 0, mode set 1
inline constexpr std::uint8_t vdp_r0_vscroll_lock = 0x80; // mode 4: columns 24-31 do not scroll vertically
inline constexpr std::uint8_t vdp_r0_hscroll_lock = 0x40; // mode 4: rows 0-1 do not scroll horizontally
inline constexpr std::uint8_t vdp_r0_lcb = 0x20;          // blank the leftmost 8 pixels
inline constexpr std::uint8_t vdp_r0_ie1 = 0x10;          // H interrupt enable
inline constexpr std::uint8_t vdp_r0_ec = 0x08;           // mode 4: sprites shifted 8 pixels left
inline constexpr std::uint8_t vdp_r0_m4 = 0x04;           // mode 4; mode 5: the full 9-bit colour
inline constexpr std::uint8_t vdp_r0_m3 = 0x02;           // TMS mode bit; mode 5: HV counter latched
static_assert(vdp_r0_vscroll_lock == 1 << 7 && vdp_r0_hscroll_lock == 1 << 6 &&
              vdp_r0_lcb == 1 << 5 && vdp_r0_ie1 == 1 << 4 && vdp_r0_ec == 1 << 3 &&
              vdp_r0_m4 == 1 << 2 && vdp_r0_m3 == 1 << 1);

// ---- register 1, mode set 2
inline constexpr std::uint8_t vdp_r1_16k = 0x80; // TMS: 16 KB of RAM chips (4 KB when clear)
inline constexpr std::uint8_t vdp_r1_disp = 0x40; // display enable
inline constexpr std::uint8_t vdp_r1_ie0 = 0x20;  // V interrupt enable
inline constexpr std::uint8_t vdp_r1_m1 = 0x10;   // TMS mode bit (text); mode 5: DMA enable
inline constexpr std::uint8_t vdp_r1_m2 = 0x08;   // TMS mode bit; mode 5: V30, 240 lines
inline constexpr std::uint8_t vdp_r1_m5 = 0x04;   // mode 5
inline constexpr std::uint8_t vdp_r1_size = 0x02; // 8-bit VDPs: tall sprites (8 x 16, TMS 16 x 16)
inline constexpr std::uint8_t vdp_r1_mag = 0x01;  // 8-bit VDPs: sprites magnified twice
inline constexpr std::uint8_t vdp_r1_dma = vdp_r1_m1;
inline constexpr std::uint8_t vdp_r1_v30 = vdp_r1_m2;
static_assert(vdp_r1_16k == 1 << 7 && vdp_r1_disp == 1 << 6 && vdp_r1_ie0 == 1 << 5 &&
              vdp_r1_dma == 1 << 4 && vdp_r1_v30 == 1 << 3 && vdp_r1_m5 == 1 << 2 &&
              vdp_r1_size == 1 << 1 && vdp_r1_mag == 1 << 0);

// ---- register 7: the backdrop colour; TMS modes: text colour in the high nibble
inline constexpr std::uint8_t vdp_r7_backdrop = 0x3F;   // mode 5: palette line and pen
inline constexpr std::uint8_t vdp_r7_backdrop_pen = 0x0F; // mode 4 and TMS: the pen alone

// ---- register 11, mode set 3
inline constexpr std::uint8_t vdp_r11_ie2 = 0x08; // external (light gun) interrupt enable
inline constexpr std::uint8_t vdp_r11_vs = 0x04;  // vertical scroll by 16-pixel column
inline constexpr std::uint8_t vdp_r11_hs = 0x03;  // horizontal scroll: whole, -, by cell, by line
static_assert(vdp_r11_ie2 == 1 << 3 && vdp_r11_vs == 1 << 2 && vdp_r11_hs == (1 << 1 | 1 << 0));

// ---- register 12, mode set 4
inline constexpr std::uint8_t vdp_r12_rs0 = 0x80; // H40, with RS1; the VDP follows RS1 alone
inline constexpr std::uint8_t vdp_r12_ste = 0x08; // shadow/highlight
inline constexpr std::uint8_t vdp_r12_lsm = 0x06; // interlace: 0 none, 1 on, 3 double-height cells
inline constexpr std::uint8_t vdp_r12_lsm0 = 0x02;
inline constexpr std::uint8_t vdp_r12_rs1 = 0x01; // H40: 40 cells wide
static_assert(vdp_r12_rs0 == 1 << 7 && vdp_r12_ste == 1 << 3 && vdp_r12_lsm == (1 << 2 | 1 << 1) &&
              vdp_r12_rs1 == 1 << 0);

// ---- register 15: the address increment after each access, the whole byte
inline unsigned vdp_autoincrement() { return vdp_registers[15]; }

// ---- register 16, plane size: VSZ in bits 4-5, HSZ in bits 0-1 (32, 64, -, 128 cells)
inline constexpr std::uint8_t vdp_r16_hsz = 0x03;
inline constexpr unsigned vdp_r16_vsz_shift = 4;

// ---- registers 17 and 18, the window: RIGT/DOWN and the edge in 2-cell or 1-cell units
inline constexpr std::uint8_t vdp_r17_rigt = 0x80;
inline constexpr std::uint8_t vdp_r17_whp = 0x1F;
inline constexpr std::uint8_t vdp_r18_down = 0x80;
inline constexpr std::uint8_t vdp_r18_wvp = 0x1F;
static_assert(vdp_r17_rigt == 1 << 7 && vdp_r18_down == 1 << 7);

// ---- register 23, DMA source high and mode; bit n is source address bit n + 17
inline constexpr std::uint8_t vdp_r23_dmd = 0xC0; // DMD1-DMD0
inline constexpr unsigned vdp_r23_dmd_shift = 6;
inline constexpr std::uint8_t vdp_r23_sa = 0x7F;        // SA23-SA17 (DMD1 clear: DMD0 is SA23)
inline constexpr std::uint8_t vdp_r23_sa23_21 = 0x70;   // the 2 MB block of the source
inline constexpr std::uint8_t vdp_r23_sa23_22 = 0x60;   // the 4 MB half of the source
inline constexpr std::uint8_t vdp_r23_sa22_17 = 0x3F;   // the part the end address carries into
inline constexpr unsigned vdp_r23_source_shift = 17;
inline constexpr unsigned vdp_r23_handler_shift = 4;    // DMD1-DMD0 with SA22-SA21: 16 kinds
// DMD1-DMD0 after the shift: 0 and 1 are 68000-source transfers.
inline constexpr unsigned vdp_dma_mode_fill = 2;
inline constexpr unsigned vdp_dma_mode_copy = 3;
static_assert(vdp_r23_dmd == (1 << 7 | 1 << 6) && vdp_r23_sa == (1 << 7) - 1); // bits 7-6, 6-0

// ---- the 8-bit VDPs' table bases: each register holds the address bits of its table that
// these fields cover inside the 16 KB of VRAM, the shift puts them in place.
inline constexpr unsigned vdp_r2_name_shift = 10;
inline constexpr std::uint16_t vdp_r2_name_bits = 0x3C00; // name table, 1 KB steps
inline constexpr unsigned vdp_r3_colour_shift = 6;
inline constexpr std::uint16_t vdp_r3_colour_bits = 0x3FC0; // TMS colour table, 64-byte steps
inline constexpr unsigned vdp_r4_pattern_shift = 11;
inline constexpr std::uint8_t vdp_r4_pattern = 0x07; // TMS pattern generator, 2 KB steps
inline constexpr unsigned vdp_r5_sprite_shift = 7;
inline constexpr std::uint16_t vdp_r5_sprite_bits = 0x3F80; // sprite table, 128-byte steps
inline constexpr unsigned vdp_r6_sprite_pattern_shift = 11;
inline constexpr std::uint16_t vdp_r6_sprite_pattern_bits = 0x3800; // TMS: 2 KB steps
// Mode 4 reads register 6 as bits 6-8 of a sprite's pattern number (bit 2: patterns 256-511).
inline constexpr unsigned vdp_r6_mode4_pattern_shift = 6;
inline constexpr std::uint16_t vdp_r6_mode4_pattern_bits = 0x01C0;
// Registers 2 and 4-6 hold their table's address in bits 0-3, 0-2, 0-6 and 0-2, register 3 in
// all eight.
static_assert(vdp_r2_name_bits == 0x0F << vdp_r2_name_shift &&
              vdp_r3_colour_bits == 0xFF << vdp_r3_colour_shift && vdp_r4_pattern == 0x07 &&
              vdp_r5_sprite_bits == 0x7F << vdp_r5_sprite_shift &&
              vdp_r6_sprite_pattern_bits == 0x07 << vdp_r6_sprite_pattern_shift &&
              vdp_r6_mode4_pattern_bits == 0x07 << vdp_r6_mode4_pattern_shift);

// ---- the pattern-name word of a mode-5 plane cell; a sprite's attribute word (word 2 of its
// table entry) has the same fields. Interlace mode 2 numbers pattern pairs in bits 0-9.
inline constexpr std::uint16_t vdp_name_priority = 0x8000; // PRI
inline constexpr std::uint16_t vdp_name_palette = 0x6000;  // CP1-CP0: the palette line
inline constexpr std::uint16_t vdp_name_vflip = 0x1000;    // VF
inline constexpr std::uint16_t vdp_name_hflip = 0x0800;    // HF
inline constexpr std::uint16_t vdp_name_pattern = 0x07FF;
inline constexpr std::uint16_t vdp_name_pattern_pair = 0x03FF;
inline constexpr std::uint16_t vdp_name_flips = vdp_name_vflip | vdp_name_hflip;
// PRI and CP1-CP0 land on a layer pixel's bits 4-6 (priority, palette line).
inline constexpr std::uint16_t vdp_name_layer_bits = vdp_name_priority | vdp_name_palette;
inline constexpr unsigned vdp_name_layer_shift = 13; // the three as a number
inline constexpr unsigned vdp_name_to_pixel_shift = 9;
static_assert(vdp_name_priority == 1 << 15 && vdp_name_palette == (1 << 14 | 1 << 13) &&
              vdp_name_vflip == 1 << 12 && vdp_name_hflip == 1 << 11 &&
              vdp_name_pattern == (1 << 11) - 1 && vdp_name_pattern_pair == (1 << 10) - 1);

// ---- the mode-4 name word (little-endian in VRAM)
inline constexpr std::uint16_t vdp_mode4_name_priority = 0x1000;
inline constexpr std::uint16_t vdp_mode4_name_palette = 0x0800; // the sprite palette
inline constexpr std::uint16_t vdp_mode4_name_vflip = 0x0400;
inline constexpr std::uint16_t vdp_mode4_name_hflip = 0x0200;
inline constexpr std::uint16_t vdp_mode4_name_pattern = 0x01FF;
inline constexpr std::uint16_t vdp_mode4_name_flips = vdp_mode4_name_vflip | vdp_mode4_name_hflip;
// Palette and priority land on a mode-4 pixel's bits 4-5.
inline constexpr unsigned vdp_mode4_name_to_pixel_shift = 7;
static_assert(vdp_mode4_name_priority == 1 << 12 && vdp_mode4_name_palette == 1 << 11 &&
              vdp_mode4_name_vflip == 1 << 10 && vdp_mode4_name_hflip == 1 << 9 &&
              vdp_mode4_name_pattern == (1 << 9) - 1);

// ---- the access code CD5-CD0. The 68000's first command word carries CD1-CD0 in its bits
// 15-14, the second CD5-CD2 in its bits 7-4; the 8-bit VDPs have CD1-CD0 alone.
inline constexpr std::uint8_t vdp_code_dma = 0x20;    // CD5: the command starts a DMA
inline constexpr std::uint8_t vdp_code_copy = 0x10;   // CD4: set in a VRAM copy's code
inline constexpr std::uint8_t vdp_code_target = 0x0F; // CD3-CD0: memory and direction
inline constexpr std::uint8_t vdp_code_read_target = 0x1F; // reads decode CD4 as well
inline constexpr std::uint8_t vdp_code_first_word = 0x03;  // CD1-CD0
inline constexpr std::uint8_t vdp_code_second_word = 0x3C; // CD5-CD2
inline constexpr std::uint8_t vdp_code_memory = 0x06;     // CD2-CD1: 0 is VRAM
static_assert(vdp_code_dma == 1 << 5 && vdp_code_copy == 1 << 4);
// Targets, CD3-CD0 (reads CD4-CD0).
inline constexpr std::uint8_t vdp_target_vram_read = 0x00;
inline constexpr std::uint8_t vdp_target_vram_write = 0x01;
inline constexpr std::uint8_t vdp_target_register = 0x02; // the 8-bit VDPs' and the Z80's register write
inline constexpr std::uint8_t vdp_target_cram_write = 0x03;
inline constexpr std::uint8_t vdp_target_vsram_read = 0x04;
inline constexpr std::uint8_t vdp_target_vsram_write = 0x05;
inline constexpr std::uint8_t vdp_target_cram_read = 0x08;
inline constexpr std::uint8_t vdp_target_vram_read_8bit = 0x0C;
// The 8-bit VDPs: code 2 writes a register, 3 writes CRAM (CD1 set, which mode 4's 68000 port
// tests alone).
inline constexpr std::uint8_t vdp_code_8bit_cram = 0x02;
// A 68000 control word with 10 in its top bits writes a register.
inline constexpr std::uint16_t vdp_command_kind = 0xC000;
inline constexpr std::uint16_t vdp_command_register = 0x8000;

constexpr unsigned vdp_code_target_of(unsigned code) { return code & vdp_code_target; }
// VRAM accesses (targets 0-2) take two FIFO slots a word.
constexpr bool vdp_code_is_vram(unsigned code) { return vdp_code_target_of(code) <= 2; }

// ---- modes. The mode number holds M3 in bit 1, M4 in bit 2, M2 in bit 3 and M1 in bit 4,
// as the two registers hold them; the TMS backgrounds are indexed by it >> 1. The TMS9918
// itself has no M4: its mode number leaves bit 2 clear.
constexpr unsigned vdp_mode_of(std::uint8_t r0, std::uint8_t r1)
{
    return (r0 & (vdp_r0_m4 | vdp_r0_m3)) | (r1 & (vdp_r1_m1 | vdp_r1_m2));
}
constexpr unsigned vdp_tms_mode_of(std::uint8_t r0, std::uint8_t r1)
{
    return vdp_mode_of(r0, r1) & ~unsigned{vdp_r0_m4};
}
// The revised 8-bit VDP's taller mode-4 screens.
inline constexpr unsigned vdp_mode_240_lines = vdp_r0_m4 | vdp_r0_m3 | vdp_r1_m2;
inline constexpr unsigned vdp_mode_224_lines = vdp_r0_m4 | vdp_r0_m3 | vdp_r1_m1;

inline unsigned vdp_mode() { return vdp_mode_of(vdp_registers[0], vdp_registers[1]); }
inline unsigned vdp_tms_mode() { return vdp_tms_mode_of(vdp_registers[0], vdp_registers[1]); }
inline bool vdp_mode5() { return (vdp_registers[1] & vdp_r1_m5) != 0; }
inline bool vdp_display_enabled() { return (vdp_registers[1] & vdp_r1_disp) != 0; }
inline bool vdp_dma_enabled() { return (vdp_registers[1] & vdp_r1_dma) != 0; }
inline bool vdp_h40() { return (vdp_registers[12] & vdp_r12_rs1) != 0; }
inline unsigned vdp_h40_bit() { return vdp_registers[12] & vdp_r12_rs1; } // 0 or 1, for tables
inline bool vdp_shadow_highlight() { return (vdp_registers[12] & vdp_r12_ste) != 0; }
inline bool vdp_column_vscroll() { return (vdp_registers[11] & vdp_r11_vs) != 0; }
inline unsigned vdp_dma_mode() { return vdp_registers[23] >> vdp_r23_dmd_shift; }

// ---- the line buffer's pixel bytes. Mode 5 layers: pen in bits 0-3 (0 transparent), palette
// line in 4-5, priority in 6, and 7 set once a sprite has drawn the pixel. With shadow/highlight
// the planes' merge sets bit 7 for a plane with priority, and the finished pixel carries its
// intensity in bits 6-7; the palette cache holds each colour at the three intensities.
inline constexpr std::uint8_t render_pixel_pen = 0x0F;
inline constexpr std::uint8_t render_pixel_colour = 0x3F; // palette line and pen: the CRAM index
inline constexpr std::uint8_t render_pixel_layer = 0x7F;  // a plane pixel without bit 7
inline constexpr std::uint8_t render_pixel_priority = 0x40;
inline constexpr std::uint8_t render_pixel_sprite = 0x80;
inline constexpr std::uint8_t render_pixel_plane_priority = 0x80;
inline constexpr std::uint8_t render_pixel_shadow = 0x00;
inline constexpr std::uint8_t render_pixel_normal = 0x40;
inline constexpr std::uint8_t render_pixel_highlight = 0x80;
// Sprite colours 62 and 63 (line 3, pens 14 and 15) draw nothing: they light up or darken
// what lies below; pen 14 of the other lines is never shadowed.
inline constexpr std::uint8_t render_pixel_highlight_operator = 0x3E;
inline constexpr std::uint8_t render_pixel_shadow_operator = 0x3F;
inline constexpr std::uint8_t render_pixel_unshaded_pen = 14;
// Mode 4: pen in bits 0-3, bit 4 the sprite palette, bit 5 priority, bit 7 a sprite drawn.
inline constexpr std::uint8_t render_pixel_mode4_sprite_palette = 0x10;
inline constexpr std::uint8_t render_pixel_mode4_priority = 0x20;
static_assert(render_pixel_priority == 1 << 6 && render_pixel_sprite == 1 << 7 &&
              render_pixel_colour == (3 << 4 | 15) && render_pixel_mode4_priority == 1 << 5);
static_assert(render_pixel_highlight_operator == (3 << 4 | 14) &&
              render_pixel_shadow_operator == (3 << 4 | 15));
// The name words' priority and palette land on the pixel bits that hold them.
static_assert(vdp_name_priority >> vdp_name_to_pixel_shift == render_pixel_priority &&
              vdp_name_palette >> vdp_name_to_pixel_shift ==
                  (render_pixel_colour & ~render_pixel_pen));
static_assert(vdp_mode4_name_priority >> vdp_mode4_name_to_pixel_shift ==
                  render_pixel_mode4_priority &&
              vdp_mode4_name_palette >> vdp_mode4_name_to_pixel_shift ==
                  render_pixel_mode4_sprite_palette);
