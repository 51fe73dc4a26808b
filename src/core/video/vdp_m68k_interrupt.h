// The VDP's side of the main 68000's interrupt acknowledge.
#pragma once

// Called by the main 68000 when it takes an interrupt; the result is ignored (autovectors only).
int vdp_m68k_acknowledge_interrupt();
