// VDP state and entry points. The register, timing, DMA and port logic fills these in; until
// then every entry point is safe to call and does nothing visible.
#include "core/video/vdp.h"

#include "core/cpu68000/m68000.h"

vdp_data_read_handler vdp_z80_data_read = vdp_z80_read_data_mode4;
vdp_data_read_handler vdp_m68k_data_read = vdp_m68k_read_data_mode4;
vdp_data_write_handler vdp_z80_data_write = vdp_z80_write_data_mode4;
vdp_data_write_handler vdp_m68k_data_write = vdp_m68k_write_data_mode4;

const std::uint8_t *vdp_hcounter_table = vdp_hcounter_h32.data();
std::uint32_t vdp_hv_latch = 0;
std::int32_t vdp_fifo_slot = 0;
std::int32_t vdp_fifo_count = 0;
std::uint16_t vdp_active_width = 256;
std::uint16_t vdp_lines_per_frame = 262;
std::uint16_t vdp_jump_line = vdp_jump_lines[0];
std::uint16_t vdp_line = 0;
std::uint8_t vdp_hint_counter = 0;
std::uint8_t vdp_pal = 0;
std::uint8_t vdp_interlace = 0;
std::uint8_t vdp_interlace_double = 0;
std::uint8_t vdp_odd_frame = 0;
std::uint16_t vdp_mode4_vscroll = 0;
std::uint16_t vdp_plane_row_mask = 255;
std::uint8_t vdp_plane_column_mask = 15;
std::uint8_t vdp_plane_row_shift = 6;
std::uint8_t vdp_hscroll_mask = 0;
std::uint16_t vdp_dirty_count = 0;
std::uint16_t vdp_dirty_list[vdp_pattern_count];
std::uint8_t vdp_dirty_rows[vdp_pattern_count];
std::uint16_t vdp_hscroll_base = 0;
std::uint16_t vdp_sprite_table_base = 0;
std::uint16_t vdp_window_base = 0;
std::uint16_t vdp_plane_b_base = 0;
std::uint16_t vdp_plane_a_base = 0;
std::uint32_t vdp_dma_length = 0;
std::uint16_t vdp_status = 0;
std::uint8_t vdp_vint_pending = 0;
std::uint8_t vdp_hint_pending = 0;
std::uint8_t vdp_registers[32];
alignas(16) std::uint16_t vdp_vsram[64];
alignas(16) std::uint16_t vdp_cram[64];
alignas(16) std::uint8_t vdp_vram[0x10000];
alignas(16) std::uint8_t vdp_sprite_cache[1024];
vdp_irq_output_handler vdp_irq_output_delayed = m68000_set_interrupt_level_delayed;
vdp_irq_output_handler vdp_irq_output = m68000_set_interrupt_level;
const std::uint32_t *vdp_slot_table = vdp_slots_h32.data();
std::uint32_t vdp_fifo_next_clock = 0;
std::uint32_t vdp_fifo_slot_cost = 1;
std::uint32_t vdp_fifo_index = 0;
std::uint16_t vdp_fifo[4];
std::int32_t vdp_deferred_control = -1;
std::uint32_t vdp_fill_pending = 0;
std::uint32_t vdp_dma_end_clock = 0;
std::uint16_t vdp_dma_source = 0;
std::uint8_t vdp_dma_type = 0;
std::uint16_t vdp_sprite_index_mask = 511;
std::uint16_t vdp_sprite_table_mask = 0xFE00;
std::uint16_t vdp_address_high = 0;
std::uint16_t vdp_address = 0;
std::uint8_t vdp_code = 0;
std::uint8_t vdp_pending = 0;
std::uint8_t vdp_border = 0;

void vdp_init() { vdp_lines_per_frame = vdp_pal ? 313 : 262; }
void vdp_reset() {}
void vdp_write_register(unsigned index, std::uint8_t value, std::uint32_t)
{
    vdp_registers[index & 0x1F] = value;
}
std::size_t vdp_save_state(std::uint8_t *) { return vdp_state_size; }
std::size_t vdp_load_state(const std::uint8_t *, std::size_t length)
{
    return length < vdp_state_size ? 0 : vdp_state_size;
}

void vdp_update_fifo(std::uint32_t) {}
std::uint16_t vdp_m68k_read_status(std::uint32_t) { return vdp_status; }
std::uint16_t vdp_z80_read_status(std::uint32_t) { return vdp_status; }
std::uint16_t vdp_read_hv_counter(std::uint32_t) { return 0; }

int vdp_m68k_acknowledge_interrupt()
{
    if (vdp_registers[1] & vdp_vint_pending) {
        vdp_vint_pending = 0;
        vdp_status &= ~0x80;
        m68000_set_interrupt_level((vdp_registers[0] & vdp_hint_pending) ? 4 : 0);
    } else {
        vdp_hint_pending = 0;
        m68000_set_interrupt_level(0);
    }
    return -1;
}

void vdp_update_dma(std::uint32_t) {}

void vdp_m68k_write_control(std::uint16_t) {}
void vdp_z80_write_control_mode5(std::uint8_t) {}
void vdp_z80_write_control_mode4(std::uint8_t) {}
void vdp_z80_write_control_tms(std::uint8_t) {}

std::uint16_t vdp_m68k_read_data_mode5() { return 0; }
std::uint16_t vdp_m68k_read_data_mode4() { return 0; }
std::uint16_t vdp_z80_read_data_mode5() { return 0; }
std::uint16_t vdp_z80_read_data_mode4() { return 0; }
void vdp_m68k_write_data_mode5(std::uint16_t) {}
void vdp_m68k_write_data_mode4(std::uint16_t) {}
void vdp_z80_write_data_mode5(std::uint16_t) {}
void vdp_z80_write_data_mode4(std::uint16_t) {}
void vdp_z80_write_data_tms(std::uint16_t) {}
void vdp_z80_write_data_sms(std::uint16_t) {}
void vdp_z80_write_data_gg(std::uint16_t) {}
