// CD graphics ASIC: placeholders until the unit's word RAM and registers are in place. Reads
// give 0, writes and draws do nothing.
#include "core/cd/cd_graphics.h"

#include <cstring>

cd_graphics_unit cd_graphics_state;

void cd_graphics_setup() { std::memset(&cd_graphics_state, 0, sizeof cd_graphics_state); }
void cd_graphics_reset() { cd_graphics_state.due_time = 0; }
void cd_graphics_begin(std::uint32_t, std::uint32_t) {}
void cd_graphics_run(std::uint32_t) {}
std::size_t cd_graphics_save_state(std::uint8_t *buffer)
{
    std::memset(buffer, 0, cd_graphics_state_size);
    return cd_graphics_state_size;
}
int cd_graphics_state_valid(const std::uint8_t *) { return 1; }
std::size_t cd_graphics_load_state(const std::uint8_t *) { return cd_graphics_state_size; }

std::uint32_t cd_graphics_pixel_read16_bank0(std::uint32_t) { return 0; }
std::uint32_t cd_graphics_pixel_read16_bank1(std::uint32_t) { return 0; }
void cd_graphics_pixel_write16_bank0(std::uint32_t, std::uint32_t) {}
void cd_graphics_pixel_write16_bank1(std::uint32_t, std::uint32_t) {}
std::uint32_t cd_graphics_pixel_read8_bank0(std::uint32_t) { return 0; }
std::uint32_t cd_graphics_pixel_read8_bank1(std::uint32_t) { return 0; }
void cd_graphics_pixel_write8_bank0(std::uint32_t, std::uint32_t) {}
void cd_graphics_pixel_write8_bank1(std::uint32_t, std::uint32_t) {}
std::uint32_t cd_graphics_cell_read16_bank0(std::uint32_t) { return 0; }
std::uint32_t cd_graphics_cell_read16_bank1(std::uint32_t) { return 0; }
void cd_graphics_cell_write16_bank0(std::uint32_t, std::uint32_t) {}
void cd_graphics_cell_write16_bank1(std::uint32_t, std::uint32_t) {}
std::uint32_t cd_graphics_cell_read8_bank0(std::uint32_t) { return 0; }
std::uint32_t cd_graphics_cell_read8_bank1(std::uint32_t) { return 0; }
void cd_graphics_cell_write8_bank0(std::uint32_t, std::uint32_t) {}
void cd_graphics_cell_write8_bank1(std::uint32_t, std::uint32_t) {}
std::uint8_t cd_graphics_cell_window_read_bank0(std::uint32_t) { return 0; }
std::uint8_t cd_graphics_cell_window_read_bank1(std::uint32_t) { return 0; }
void cd_graphics_cell_window_write_bank0(std::uint32_t, std::uint8_t) {}
void cd_graphics_cell_window_write_bank1(std::uint32_t, std::uint8_t) {}

void cd_graphics_dma_word_ram_1m_bank0(std::uint32_t) {}
void cd_graphics_dma_word_ram_1m_bank1(std::uint32_t) {}
void cd_graphics_dma_word_ram_2m(std::uint32_t) {}
