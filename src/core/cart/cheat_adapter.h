// Cheat adapters between console and cartridge (code-patching and RAM-patching kinds).
// They patch ROM words that must be restored before another image loads; until they are
// modelled, set-up, reset and unload change nothing.
#pragma once

void game_genie_setup();
void game_genie_unload();
void game_genie_reset_registers(int hard);
void action_replay_setup();
void action_replay_unload();
void action_replay_reset_registers(int hard);
