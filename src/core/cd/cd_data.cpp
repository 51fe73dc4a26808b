// CD data controller. For now a stand-in: no sector is decoded and no transfer runs.
#include "core/cd/cd_data.h"

#include <cstring>

cd_data_controller cd_data_controller_state;

void cd_data_setup() { std::memset(&cd_data_controller_state, 0, sizeof cd_data_controller_state); }
void cd_data_reset() { cd_data_controller_state.dma_target = nullptr; }
void cd_data_write_register(std::uint8_t value) { (void)value; }
std::uint8_t cd_data_read_register() { return 0xFF; }
std::uint16_t cd_data_read_host_word() { return 0xFFFF; }
void cd_data_decode_sector(std::uint32_t header) { (void)header; }
void cd_data_run_dma() { cd_data_controller_state.dma_target = nullptr; }
std::size_t cd_data_save_state(std::uint8_t *buffer)
{
    std::memset(buffer, 0, cd_data_state_size);
    return cd_data_state_size;
}
std::size_t cd_data_load_state(const std::uint8_t *buffer)
{
    (void)buffer;
    return cd_data_state_size;
}
