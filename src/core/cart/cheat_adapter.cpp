// Cheat adapter entry points (placeholders until the adapters are modelled).
#include "core/cart/cheat_adapter.h"

void game_genie_setup() {}
void game_genie_unload() {}
void game_genie_reset_registers(int) {}
void action_replay_setup() {}
void action_replay_unload() {}
void action_replay_reset_registers(int) {}
