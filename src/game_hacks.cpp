// Game hacks (stubs until the state machine lands): nothing is read or rewritten.
#include "game_hacks.h"

std::uint8_t *gamehack_ram = nullptr;
std::uint8_t gamehack_current_music = 0;
std::uint8_t gamehack_queued_music = 0;
std::int32_t gamehack_resume_pending = 0;
std::int32_t gamehack_last_scale_mode = 0;

void gamehack_frame() {}
void gamehack_audio_frame() {}
int gamehack_sound_request(int id) { return id; }
int gamehack_music_request(int id) { return id; }
