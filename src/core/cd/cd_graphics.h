// CD graphics ASIC: the rotation and scaling draw into 2M word RAM, and the 1M word-RAM views
// that share its tables (the sub CPU's 4-bit pixel views, the main CPU's cell views for VDP DMA).
// Time is in CD-unit units (50 MHz, 4 per sub cycle); one pixel costs 20 units. Pixel (nibble)
// address N names 68000 byte N >> 1, its high nibble for even N. Registers are the unit's
// words 0x58-0x66; the draw ends with interrupt level 1.
#pragma once

#include <cstddef>
#include <cstdint>

struct cd_graphics_unit {
    std::uint32_t due_time;        // CD-unit time at which the next line is due
    std::uint32_t line_time;       // image width x 20
    std::uint32_t coordinate_mask; // 0x7FFFF (256-pixel map) or 0x7FFFFF (4,096), 11 fraction bits
    std::uint8_t map_shift;        // 15 for 16-pixel stamps, 16 for 32-pixel stamps
    std::uint8_t map_row_shift;    // log2 of the stamps per map row: 4, 3, 8 or 7
    std::uint16_t cell_column_step; // nibble step from a cell row's end to the next cell column
    std::uint32_t image_position;  // pixel address in 2M word RAM of the line's first pixel
    // Byte offsets in 2M word RAM rather than pointers, so a loaded state can be checked.
    std::uint32_t trace_pointer; // next trace-table entry
    std::uint32_t map_pointer;   // stamp map base
    std::uint16_t cell_address_table[32768];     // cell view: bank byte offset by address >> 2
    std::uint8_t priority_tables[4][256][256];   // [mode][old byte][candidate byte] -> written
    std::uint8_t stamp_pixel_table[512];         // pixel in a cell by position and orientation
    std::uint8_t stamp_orientation_table[256];   // cell in a stamp by position, size, orientation
};

extern cd_graphics_unit cd_graphics_state;

inline constexpr std::size_t cd_graphics_state_size = 28;

void cd_graphics_setup(); // clears the record and builds the tables
void cd_graphics_reset();
// Word write of register 0x66 (after the value is stored), at the sub CPU's time.
void cd_graphics_begin(std::uint32_t value, std::uint32_t time);
// End of a line while register 0x58 is busy: draws the lines due by the given time.
void cd_graphics_run(std::uint32_t time);
std::size_t cd_graphics_save_state(std::uint8_t *buffer);
// A block whose pointers, position or size fields no draw could have produced is refused:
// the check returns 0 and the load changes nothing and returns 0.
int cd_graphics_state_valid(const std::uint8_t *buffer);
std::size_t cd_graphics_load_state(const std::uint8_t *buffer);

// Pixel views of a 1M bank for the sub CPU (banks 8-11 of its map): address A is pixel A of
// the bank; writes go through the priority mode of memory-mode bits 3-4.
std::uint32_t cd_graphics_pixel_read16_bank0(std::uint32_t address);
std::uint32_t cd_graphics_pixel_read16_bank1(std::uint32_t address);
void cd_graphics_pixel_write16_bank0(std::uint32_t address, std::uint32_t value);
void cd_graphics_pixel_write16_bank1(std::uint32_t address, std::uint32_t value);
std::uint32_t cd_graphics_pixel_read8_bank0(std::uint32_t address);
std::uint32_t cd_graphics_pixel_read8_bank1(std::uint32_t address);
void cd_graphics_pixel_write8_bank0(std::uint32_t address, std::uint32_t value);
void cd_graphics_pixel_write8_bank1(std::uint32_t address, std::uint32_t value);

// Cell views of a 1M bank for the main CPU (its banks 34-35 of the unit): the bank rearranged
// as 8x8 cells for the VDP's DMA; no priority.
std::uint32_t cd_graphics_cell_read16_bank0(std::uint32_t address);
std::uint32_t cd_graphics_cell_read16_bank1(std::uint32_t address);
void cd_graphics_cell_write16_bank0(std::uint32_t address, std::uint32_t value);
void cd_graphics_cell_write16_bank1(std::uint32_t address, std::uint32_t value);
std::uint32_t cd_graphics_cell_read8_bank0(std::uint32_t address);
std::uint32_t cd_graphics_cell_read8_bank1(std::uint32_t address);
void cd_graphics_cell_write8_bank0(std::uint32_t address, std::uint32_t value);
void cd_graphics_cell_write8_bank1(std::uint32_t address, std::uint32_t value);
// The cell byte views in the Z80 window's handler shapes.
std::uint8_t cd_graphics_cell_window_read_bank0(std::uint32_t address);
std::uint8_t cd_graphics_cell_window_read_bank1(std::uint32_t address);
void cd_graphics_cell_window_write_bank0(std::uint32_t address, std::uint8_t value);
void cd_graphics_cell_window_write_bank1(std::uint32_t address, std::uint8_t value);

// Data-controller DMA targets: count words from the sector ring to word RAM at register 0x0A.
void cd_graphics_dma_word_ram_1m_bank0(std::uint32_t count);
void cd_graphics_dma_word_ram_1m_bank1(std::uint32_t count);
void cd_graphics_dma_word_ram_2m(std::uint32_t count);
