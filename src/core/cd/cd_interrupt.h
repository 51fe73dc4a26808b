// The sub 68000's six interrupt lines: pending bits in cd_unit.pending_interrupts, enabled by
// the mask register (register byte 0x33), merged into the CPU's input.
#pragma once

// The sub CPU's acknowledge of a taken level: drops that pending line (level 2 also clears the
// main CPU's view of its request). Returns -1: every level uses its autovector.
int cd_acknowledge_interrupt(unsigned level);

// Sets pending bit `level` (1-6) and re-evaluates the CPU's input.
void cd_raise_interrupt(unsigned level);

// Re-evaluates the CPU's input after the pending lines or the mask changed.
void cd_update_interrupts();
