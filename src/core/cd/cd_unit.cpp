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
