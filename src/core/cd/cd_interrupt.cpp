// The sub 68000's interrupt lines: pending bits masked by register byte 0x33; bit n of both
// stands for level n, the CPU's input takes levels 1-6 as bits 0-5.
#include "core/cd/cd_interrupt.h"

#include "core/cd/cd_unit.h"
#include "core/cpu68000/m68000.h"

void cd_update_interrupts()
{
    const unsigned enabled = cd_unit.pending_interrupts & cd_register_byte(cd_reg_interrupt_mask);
    m68000_set_pending_interrupts((enabled >> 1) & 0x3F);
}

void cd_raise_interrupt(unsigned level)
{
    cd_unit.pending_interrupts |= static_cast<std::uint8_t>(1u << (level & 7));
    cd_update_interrupts();
}

int cd_acknowledge_interrupt(unsigned level)
{
    cd_unit.pending_interrupts &= static_cast<std::uint8_t>(~(1u << (level & 7)));
    if (level == 2)
        cd_register_byte(cd_reg_main_interrupt) &= ~cd_main_ifl2; // the main CPU sees it taken
    cd_update_interrupts();
    return -1;
}
