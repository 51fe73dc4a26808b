// Disc files generated at run time for the disc and drive tests: 2,048-byte images with the
// boot header, raw mode-1 and mode-2 images, audio tracks as raw files or RIFF WAVE files of a
// known ramp, and the folder they are written into (in the build tree, one per test).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using disc_bytes = std::vector<std::uint8_t>;

// Byte `offset` of the user data of data sector `sector` (outside the header of sector 0).
std::uint8_t disc_data_byte(int sector, int offset);

// A 2,048-byte image: "SEGADISCSYSTEM" header, product code at 0x180, region byte at 0x20B.
disc_bytes disc_iso(int sectors, const char *product_code = "GM KRVX-0001", std::uint8_t region = 0x20);

// A raw image of 2,352-byte sectors (sync, BCD time from 00:02:00, mode byte, user data at 16
// for mode 1, subheader at 16 and data at 24 for mode 2), its user data as disc_iso's.
disc_bytes disc_raw(int sectors, int mode, const char *product_code = "GM KRVX-0001");

// Audio sample i of a track's left channel: a ramp that tells every frame apart; the right
// channel is its negation.
std::int16_t disc_audio_sample(std::int64_t frame, int track);

// frames stereo frames of 16-bit little-endian audio.
disc_bytes disc_audio(std::int64_t frames, int track);

// A RIFF WAVE file around audio: a "fmt " chunk, then an extra chunk of odd size extra_size
// (none when negative), then "data".
disc_bytes disc_wave(const disc_bytes &audio, int extra_size = -1);

// Position of the sample data in a file made by disc_wave.
std::int64_t disc_wave_data_position(int extra_size = -1);

// A fresh folder for the running test, below the build tree.
std::string disc_test_folder();

void disc_write(const std::string &path, const disc_bytes &bytes);
void disc_write_text(const std::string &path, const std::string &text);
