// Game hacks: the patched game's sound requests and picture choices, read from its work RAM
// once per frame before the console frame, so the game's sound driver sees the rewritten
// request bytes in the same frame.
#include "game_hacks.h"

#include "audio_engine.h"
#include "core/console.h"
#include "core/frame_bitmap.h"
#include "video.h"

#include <cstdio>

std::uint8_t *gamehack_ram = main_ram;
std::uint8_t gamehack_current_music = 0;
std::uint8_t gamehack_queued_music = 0;
std::int32_t gamehack_resume_pending = 0;
std::int32_t gamehack_last_scale_mode = 0;

namespace {

constexpr std::uint32_t flags_address = 0xFFEEB0;
constexpr std::uint32_t request_addresses[3] = {0xFFEEC3, 0xFFEEC2, 0xFFEEC4};
constexpr std::uint32_t music_variant_address = 0xFFFBD1;
constexpr std::uint32_t scale_mode_address = 0xFFFD3F;
constexpr std::uint32_t mirror_allowed_address = 0xFFFD36;
constexpr std::uint32_t game_state_address = 0xFFF370;

constexpr std::uint8_t flag_effect_variant_r = 0x01;
constexpr std::uint8_t flag_music_fast = 0x02;
constexpr std::uint8_t flag_lowpass = 0x04;
constexpr std::uint8_t flag_hold_queued = 0x10;
constexpr std::uint8_t flag_pause = 0x80;

constexpr int request_fade_out = 2;
constexpr int request_replaced_music = 3; // the game's driver silences its own music
constexpr int music_first = 0x0B, music_last = 0x2A, effect_last = 0x7F;
constexpr int music_interlude = 0x25; // a short piece after which the previous music resumes

// Work RAM holds 16-bit words in host order: the byte of address A is at (A & 0xFFFF) ^ 1.
std::uint8_t &ram_byte(std::uint32_t address) { return gamehack_ram[(address & 0xFFFF) ^ 1]; }

int play_music(int id)
{
    char path[64];
    std::snprintf(path, sizeof path, "./gamehacks/music/%x_%i.ogg", id,
                  ram_byte(music_variant_address) + 1);
    if (audio_play_music_file(path))
        return 1;
    std::snprintf(path, sizeof path, "./gamehacks/music/%x.ogg", id);
    return audio_play_music_file(path);
}

int play_effect(int id)
{
    char path[64];
    const bool r = ram_byte(flags_address) & flag_effect_variant_r;
    std::snprintf(path, sizeof path, "./gamehacks/sfx/%x_%s.wav", id, r ? "r" : "l");
    if (audio_play_effect_file(path))
        return 1;
    std::snprintf(path, sizeof path, "./gamehacks/sfx/%x.wav", id);
    return audio_play_effect_file(path);
}

} // namespace

int gamehack_music_request(int id)
{
    if (id == 0)
        return 0;
    if (id == music_interlude) {
        gamehack_queued_music = gamehack_current_music;
        gamehack_resume_pending = 1;
    } else if (gamehack_current_music == music_interlude) {
        gamehack_queued_music = static_cast<std::uint8_t>(id);
        return 0;
    }
    gamehack_current_music = static_cast<std::uint8_t>(id);
    if (play_music(id))
        return request_replaced_music;
    gamehack_resume_pending = 0;
    return id;
}

int gamehack_sound_request(int id)
{
    if (id == 0)
        return 0;
    if (id == request_fade_out) {
        audio_fade_out_music(750);
        return request_fade_out;
    }
    if (id < music_first) // also every negative id
        return id;
    if (id <= music_last)
        return gamehack_music_request(id);
    if (id <= effect_last)
        return play_effect(id) ? 0 : id;
    return id;
}

void gamehack_audio_frame()
{
    const std::uint8_t flags = ram_byte(flags_address);

    // A deferred music id starts now. Its replacement byte goes to the game's driver like any
    // other request's: 3 silences the game's own piece when a file plays, the id itself makes
    // the game play the music when no file exists.
    int deferred_result = 0;
    if (gamehack_resume_pending) {
        if (!audio_music_playing()) {
            const int id = gamehack_queued_music;
            gamehack_current_music = 0;
            gamehack_resume_pending = 0;
            gamehack_queued_music = 0;
            deferred_result = gamehack_music_request(id);
        }
    } else if (!(flags & flag_hold_queued) && gamehack_queued_music != 0) {
        const int id = gamehack_queued_music;
        gamehack_current_music = 0;
        gamehack_queued_music = 0;
        deferred_result = gamehack_music_request(id);
    }

    bool music_requested = false;
    for (std::uint32_t address : request_addresses) {
        std::uint8_t &byte = ram_byte(address);
        const int id = static_cast<std::int8_t>(byte);
        music_requested |= id >= music_first && id <= music_last;
        byte = static_cast<std::uint8_t>(gamehack_sound_request(id));
    }
    // A music request of the game in this frame came later and decides; otherwise the
    // deferred result takes the first request byte that is free.
    for (std::uint32_t address : request_addresses) {
        if (deferred_result == 0 || music_requested)
            break;
        std::uint8_t &byte = ram_byte(address);
        if (byte == 0) {
            byte = static_cast<std::uint8_t>(deferred_result);
            break;
        }
    }

    audio_set_music_speed(flags & flag_music_fast ? 1.25f : 1.0f);
    audio_pause_replacements(flags & flag_pause);
    audio_set_music_filter(flags & flag_lowpass);
}

void gamehack_frame()
{
    if (!gamehack_ram)
        return;
    gamehack_audio_frame();

    const int mode = ram_byte(scale_mode_address);
    video_scale_mode = mode;
    if (mode != gamehack_last_scale_mode) {
        frame_bitmap.changed |= frame_changed_layout;
        gamehack_last_scale_mode = mode;
    }

    const std::uint8_t state = ram_byte(game_state_address);
    video_mirror = ram_byte(mirror_allowed_address) != 0 &&
                   ((state & 0x7F) == 0x10 || (state & 0x7B) == 0x08);
}
