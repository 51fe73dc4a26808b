// The CD unit's acknowledge of a sub 68000 interrupt. Until the CD register file exists there
// are no pending lines to clear, so the acknowledge drops the level; the CD unit completes this
// by clearing the acknowledged line's pending bit and re-deriving the level.
#include "core/cd/cd_interrupt.h"

#include "core/cpu68000/m68000.h"

void cd_acknowledge_interrupt(unsigned level)
{
    (void)level;
    m68000_set_pending_interrupts(0);
}
