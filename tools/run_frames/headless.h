// Headless console runner: loads an image through the real loader and runs the real frame loop
// with no window, pacing or sound device, the way the player drives the core. Shared by the
// run_frames tool, the end-to-end tests and the whole-system benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Samples of one frame at most (the player's array).
inline constexpr int headless_audio_capacity = 1024;

struct headless_picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0xFF000000 | RGB, rows of width pixels
};

// Loads the image and starts the console (audio output at 44,100 Hz, set-up, hard reset).
// Returns false, with a message in error, when the image cannot be loaded or run.
bool headless_start(const char *rom_path, std::string &error);
// Runs one frame: the player's one-time cycle-ratio switch on the 100th frame, the console
// frame, then the frame's audio. Returns the frame's stereo sample count; the samples stand in
// headless_audio() until the next frame.
int headless_run_frame();
const std::int16_t *headless_audio();
int headless_frames_run();
// Holds buttons (pad bits of input_state) on port 1 or 2 from now on.
void headless_set_buttons(int port, std::uint16_t buttons);
// The visible picture of the last frame, as the player shows it: the viewport of frame_bitmap
// with its borders, less its crop; an interlaced one with both fields (twice the rows).
headless_picture headless_visible_picture();
// CRC-32 (zlib's) of the visible picture's pixels, each as four bytes 0xAARRGGBB little-endian,
// row after row.
std::uint32_t headless_picture_crc(const headless_picture &picture);
bool headless_write_png(const headless_picture &picture, const char *path);
// Reads an 8-bit RGB or RGBA PNG; false when the file is missing or not a PNG.
bool headless_read_png(const char *path, headless_picture &picture);
// 16-bit stereo PCM at 44,100 Hz, interleaved left, right.
bool headless_write_wav(const std::vector<std::int16_t> &samples, const char *path);
// The loaded game's battery RAM as the player keeps it in game.srm (64 KB, or the size the
// header declares): read from path after the start, before the first frame (a short file fills
// the start, a missing one leaves the RAM as set up), and written back whole as the player
// writes it: a new file in path's place, one longer than the RAM kept as "<path>.bak" first.
// False, with a message in error, when the game has none or the file cannot be read or written.
bool headless_load_backup(const char *path, std::string &error);
bool headless_save_backup(const char *path, std::string &error);
// Stops the console's audio output.
void headless_stop();

// One frame of a run as a comparison sees it: the visible picture's CRC and the samples.
struct headless_frame_record {
    std::uint32_t picture_crc;
    std::vector<std::int16_t> audio;
};
// Runs frames and records each.
std::vector<headless_frame_record> headless_run_recorded(int frames);

// Pad bits of a button name ("up", "start", "a", ...); 0 for an unknown name.
std::uint16_t headless_button_bit(const std::string &name);
