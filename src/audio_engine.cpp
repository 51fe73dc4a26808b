// Audio engine glue (stubs until the mixer lands): every operation succeeds and plays nothing.
#include "audio_engine.h"

#include <cstring>

std::int16_t audio_frame_samples[2 * audio_frame_capacity];

int audio_start_engine() { return 1; }
int audio_stop_engine() { return 1; }
int audio_push_samples(int) { return 1; }
int audio_play_music_file(const char *) { return 0; }
bool audio_music_playing() { return false; }
int audio_halt_music() { return 1; }
int audio_fade_out_music(int) { return 1; }
int audio_pause_replacements(int) { return 1; }
int audio_set_music_speed(float) { return 1; }
int audio_set_music_filter(int) { return 1; }
int audio_play_effect_file(const char *) { return 0; }
void audio_engine_render(float *out, int frames)
{
    if (out && frames > 0)
        std::memset(out, 0, sizeof(float) * 2 * static_cast<std::size_t>(frames));
}
void audio_engine_pump() {}
