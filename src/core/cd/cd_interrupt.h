// The CD unit's side of the sub 68000's interrupt acknowledge.
#pragma once

// Called by the sub 68000 when it takes an interrupt of the given level.
void cd_acknowledge_interrupt(unsigned level);
