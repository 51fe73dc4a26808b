// CD unit state, set-up and reset.
#include "core/cd/cd_unit.h"

cd_unit_record cd_unit;
cd_data_record cd_data_state;

int cd_setup() { return 0; }
void cd_reset(int) {}
void cd_program_ram_dma_write(std::uint32_t) {}
void cd_word_ram_map_2m() {}
void cd_word_ram_map_1m(unsigned) {}
void cd_word_ram_join() {}
void cd_word_ram_split() {}
void cd_program_ram_window_select(unsigned) {}
void cd_program_ram_window_access(int) {}
std::uint32_t cd_sub_register_read8(std::uint32_t) { return 0; }
std::uint32_t cd_sub_register_read16(std::uint32_t) { return 0; }
void cd_sub_register_write8(std::uint32_t, std::uint32_t) {}
void cd_sub_register_write16(std::uint32_t, std::uint32_t) {}
void cd_run_line(std::uint32_t) {}
void cd_rebase_cycles(std::uint32_t) {}
