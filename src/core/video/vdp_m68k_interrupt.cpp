// The VDP's acknowledge of a 68000 interrupt. Until the VDP's interrupt state exists there is
// nothing pending behind the level, so the acknowledge drops it; the VDP completes this with
// its vertical/horizontal bookkeeping (the next level becomes 4 or 0).
#include "core/video/vdp_m68k_interrupt.h"

#include "core/cpu68000/m68000.h"

int vdp_m68k_acknowledge_interrupt()
{
    m68000_set_interrupt_level(0);
    return -1;
}
