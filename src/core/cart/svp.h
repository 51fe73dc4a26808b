// SVP cartridge chip: its state exists only while an SVP cartridge is loaded.
// The DSP and its memories come with the SVP; until then no cartridge starts one.
#pragma once

struct svp_record;
extern svp_record *svp_state;

void svp_setup();
void svp_restart();
