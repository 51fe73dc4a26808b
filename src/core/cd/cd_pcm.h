// CD unit PCM chip: eight channels of 8-bit sign-magnitude samples (bit 7 set = positive) from
// a 64 KB wave RAM, each with start, loop point, 5.11 pitch step, envelope and 4-bit pan per
// side; one stereo sample per 1,536 CD-unit units (32,552 Hz), as steps into system_audio
// buffer 1. Rendered lazily: every register access first catches up to the sub 68000's time.
// The sub 68000 sees registers and a 4 KB wave-RAM window at 0xFF0000-0xFF7FFF (odd bytes).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t cd_pcm_clocks_per_sample = 1536;
inline constexpr std::uint32_t cd_pcm_wave_ram_size = 64 * 1024;
inline constexpr std::uint8_t cd_pcm_loop_sentinel = 0xFF;

struct cd_pcm_channel {
    std::uint32_t address; // play position, sample index << 11
    std::uint32_t start;   // register 6 value << 19
    std::uint16_t loop;    // sample index jumped to at a loop sentinel
    std::uint16_t step;    // position increment per output sample, 0x800 = one sample
    std::uint8_t envelope;
    std::uint8_t pan; // low nibble left, high nibble right
    std::uint8_t spare[2];
};

struct cd_pcm_chip {
    cd_pcm_channel channels[8];
    std::int16_t last_output[2]; // left, right, as last given to the step buffer
    std::uint32_t bank;          // offset in wave_ram of the 4 KB window, bank x 4,096
    std::uint8_t control;        // 0x80 while the chip sounds
    std::uint8_t channel_on;     // bit n: channel n plays
    std::uint8_t selected_channel;
    std::uint8_t wave_ram[cd_pcm_wave_ram_size];
    std::uint32_t clock_position; // CD-unit time up to which output was produced this frame
};

extern cd_pcm_chip cd_pcm_state;

inline constexpr std::size_t cd_pcm_state_size = 65672;

void cd_pcm_reset();
// Register (index 0-8) or window (4,096-8,191) access; index is the sub address >> 1 & 0x1FFF.
void cd_pcm_write_byte(std::uint32_t index, std::uint8_t value);
std::uint8_t cd_pcm_read_byte(std::uint32_t index);
void cd_pcm_render(std::uint32_t count);
// At the frame end: renders what buffer 1 still needs for the frame's output samples.
void cd_pcm_finish_frame(std::uint32_t samples);
// clock: CD-unit units per second at the emulation's speed.
void cd_pcm_set_rate(double clock, double sample_rate);
// The data controller's DMA into the window: word_count words from the ring.
void cd_pcm_dma_write(std::uint32_t word_count);
std::size_t cd_pcm_save_state(std::uint8_t *buffer);
std::size_t cd_pcm_load_state(const std::uint8_t *buffer);
