// CD register file from both sides and the two CPUs' lock step.
#include "core/cd/cd_registers.h"

#include "core/cd/cd_unit.h"

std::uint32_t cd_main_register_read8(std::uint32_t) { return 0; }
std::uint32_t cd_main_register_read16(std::uint32_t) { return 0; }
void cd_main_register_write8(std::uint32_t, std::uint32_t) {}
void cd_main_register_write16(std::uint32_t, std::uint32_t) {}

std::uint32_t cd_sub_register_read8(std::uint32_t) { return 0; }
std::uint32_t cd_sub_register_read16(std::uint32_t) { return 0; }
void cd_sub_register_write8(std::uint32_t, std::uint32_t) {}
void cd_sub_register_write16(std::uint32_t, std::uint32_t) {}
void cd_run_line(std::uint32_t) {}
void cd_rebase_cycles(std::uint32_t) {}

std::uint32_t cd_to_sub_time(std::uint32_t t) { return t * cd_unit.cycles_per_line / 3420; }
std::uint32_t cd_to_main_time(std::uint32_t t)
{
    return cd_unit.cycles_per_line ? t * 3420 / cd_unit.cycles_per_line : 0;
}
