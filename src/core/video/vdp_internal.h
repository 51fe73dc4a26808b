// Helpers shared by the VDP's register, timing, DMA and port files: memory stores that keep the
// renderer's caches current, and the rules for redrawing the line being displayed.
#pragma once

#include "core/frame_bitmap.h"
#include "core/host_words.h"
#include "core/system.h"
#include "core/video/vdp.h"

#include <cstdint>
#include <cstring>

inline std::uint16_t vdp_vram_word(std::uint32_t offset)
{
    return host_word_read(vdp_vram, offset & 0xFFFE);
}

inline void vdp_set_vram_word(std::uint32_t offset, std::uint16_t w)
{
    host_word_write(vdp_vram, offset & 0xFFFE, w);
}

// A pattern joins the dirty list the first time one of its rows changes.
inline void vdp_mark_dirty(std::uint32_t pattern, std::uint32_t row)
{
    pattern &= vdp_pattern_count - 1;
    if (vdp_dirty_rows[pattern] == 0)
        vdp_dirty_list[vdp_dirty_count++] = static_cast<std::uint16_t>(pattern);
    vdp_dirty_rows[pattern] |= static_cast<std::uint8_t>(1u << (row & 7));
}

// Flags the first `count` patterns wholly dirty (a mode switch or a state load).
void vdp_mark_all_dirty(std::uint32_t count);

inline bool vdp_in_sprite_table(std::uint32_t address)
{
    return (address & vdp_sprite_table_mask) == vdp_sprite_table_base;
}

// A VRAM byte store by byte offset, with the sprite cache and the dirty flag.
inline void vdp_store_vram_byte(std::uint16_t address, std::uint8_t value)
{
    if (vdp_in_sprite_table(address))
        vdp_sprite_cache[address & vdp_sprite_index_mask] = value;
    if (vdp_vram[address] != value) {
        vdp_vram[address] = value;
        vdp_mark_dirty(address >> 5, (address >> 2) & 7);
    }
}

inline std::uint16_t vdp_cram_from_port(std::uint16_t d)
{
    return static_cast<std::uint16_t>(((d >> 3) & 0x1C0) | ((d >> 2) & 0x38) | ((d >> 1) & 7));
}

inline std::uint16_t vdp_cram_to_port(std::uint16_t c)
{
    return static_cast<std::uint16_t>(((c & 0x1C0) << 3) | ((c & 0x38) << 2) | ((c & 7) << 1));
}

inline bool vdp_line_is_active() { return vdp_line < frame_bitmap.view_h; }
// A write this early in the line still reaches the line being drawn.
inline bool vdp_early_in_line(std::uint32_t time)
{
    return time <= frame_clock + static_cast<std::uint32_t>(vdp_early_clock);
}
inline std::int32_t vdp_clock_in_line(std::uint32_t time)
{
    return static_cast<std::int32_t>(time - frame_clock);
}

// Stores a 68000 word by access code (VRAM, CRAM, VSRAM) with its cache updates and early-line
// redraws; other codes cost the 68000 two clocks. Shared by the data port and the DMA.
void vdp_store_word_mode5(std::uint16_t data);
// The mode-5 background stage by interlace mode 2 and register 11's column scroll, the sprite
// stage by interlace mode 2 and register 12's shadow/highlight.
void vdp_select_background_mode5();
void vdp_select_sprites_mode5();
// Palette cache entries and their updates for a CRAM change.
void vdp_cram_changed_mode5(std::uint32_t index, std::uint16_t colour);
void vdp_rebuild_palette_mode5();
void vdp_rebuild_palette_mode4();
// When the caller is past the current line's end, renders the next line first.
void vdp_render_next_line(std::uint32_t time);
// Registers 19-20 (0 means 0x10000).
inline std::uint32_t vdp_dma_length_register()
{
    const std::uint32_t n = vdp_registers[19] | vdp_registers[20] << 8;
    return n ? n : 0x10000;
}
// Starts the DMA of a command word with code bit 5 set (68000 port).
void vdp_start_dma(std::uint32_t time);
