// A work folder for the project's CD boot program: the boot ROM image under the name the loader
// reads from the working directory, and a generated disc (a 2,048-byte data track with the boot
// header and a known byte pattern, then an audio track of a 441 Hz tone, joined by a cue sheet).
// Shared by the end-to-end tests, the CD benchmark and the player's window test (through
// cd_boot_folder.cpp); everything is written at run time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pad 1 buttons the boot program reads at start-up to pick its mode (see boot.s).
enum class cd_boot_mode { handshake, read, draw, pcm, cd_audio, busy };
std::uint16_t cd_boot_mode_buttons(cd_boot_mode mode);

// Work RAM of the main CPU where the boot program leaves its results.
inline constexpr std::uint32_t cd_boot_result = 0xFF0000;

struct cd_boot_disc {
    int data_sectors = 16;
    int audio_seconds = 4;
};

inline constexpr int cd_boot_tone_period = 100; // samples of the 441 Hz tone at 44,100 Hz
inline constexpr int cd_boot_tone_amplitude = 8000;

// Byte `offset` of data sector `sector` as the generated disc holds it.
std::uint8_t cd_boot_data_byte(int sector, int offset);

// Fills `folder` (created when missing): disc.iso, track2.bin, disc.cue, boot.bin,
// bios_CD_U.bin, cart.bin and cart.cue (the cartridge build with the same disc beside it).
bool cd_boot_make_folder(const std::string &folder, const cd_boot_disc &disc,
                         std::string &error);

// Big-endian word / byte of the main CPU's work RAM.
std::uint16_t cd_boot_main_word(std::uint32_t address);
std::uint8_t cd_boot_main_byte(std::uint32_t address);
