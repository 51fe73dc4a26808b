// Game hacks: once per frame, before the console frame, the frontend reads bytes the patched
// game writes into its work RAM and acts on them. Sound requests are replaced by music and
// effect files from "./gamehacks" when a file exists, and the request bytes are rewritten with
// what the game's own sound driver is to do instead; further bytes choose the music speed, the
// low-pass, pausing, the picture's scaling and its mirroring.
#pragma once

#include <cstdint>

// The game hacks write the video output's picture choices `video_scale_mode` (0 fit, 1 whole
// multiples, 2 stretch) and `video_mirror`; the video output defines them.

// The 64 KB work RAM the hacks read and rewrite: 16-bit words in host order, so the byte of
// 68000 address A is at (A & 0xFFFF) ^ 1. Points at the console's main_ram; tests point it at
// a buffer of their own.
extern std::uint8_t *gamehack_ram;

extern std::uint8_t gamehack_current_music;  // music id last started (or deferred behind 0x25)
extern std::uint8_t gamehack_queued_music;   // music id to play later
extern std::int32_t gamehack_resume_pending; // start the queued id when the current music ends
extern std::int32_t gamehack_last_scale_mode;

// The per-frame entry: the sound part, then the picture's scaling mode and mirroring.
void gamehack_frame();
// The sound part of the frame: deferred music, the three request bytes, speed, pause, filter.
void gamehack_audio_frame();
// Replacement byte for one sound request (id as a signed byte).
int gamehack_sound_request(int id);
// Replacement byte for a music id: 0 (swallowed), 3 (a file plays) or id (the game's own).
int gamehack_music_request(int id);
