// SN76489-type PSG: three square-wave tone channels and a noise channel with 4-bit attenuation.
// It renders on demand: every write, routing change and frame end first produces every output
// edge up to that time as a step in step buffer 0. The chip's time advances on a grid of 240
// master clocks; all times count from the current frame's start.
#pragma once

#include <cstddef>
#include <cstdint>

struct psg_chip_state {
    std::uint32_t clock;        // brought up to here, in whole units of 240 clocks
    std::int32_t latch;         // register of the last latch byte, 0-7
    std::int32_t zero_period;   // tone half-period used for a period value of 0
    std::uint32_t noise_shift;  // noise shift register; bit 0 is the noise output
    std::int32_t noise_width;   // bit at which the feedback enters
    std::int32_t noise_taps;    // feedback taps
    std::int32_t registers[8];  // 0/2/4 tone periods, 1/3/5/7 amplitudes, 6 noise control byte
    std::int32_t periods[4];    // half periods in master clocks (3 = noise flip-flop)
    std::uint32_t next_edge[4]; // master clock of each channel's next output edge
    std::int32_t polarity[4];   // +1 high, -1 low
    std::int32_t pending[4][2]; // level changes not yet in the step buffer (left, right)
    std::int32_t levels[4][2];  // amplitude x side preamp / 100
    std::int32_t side_preamp[4][2]; // percent; 0 where that side is switched off
};

extern psg_chip_state psg_state;

inline constexpr int psg_save_size = 124;

// Amplitude per attenuation step of 2 dB: floor(2800 x 10^(-k/10)), silent at 15.
inline constexpr std::int32_t psg_volume_table[16] = {2800, 2224, 1766, 1403, 1114, 885,
                                                      703,  558,  443,  352,  280,  222,
                                                      176,  140,  111,  0};

void psg_select_variant(int variant); // 0: SG-1000, 1: every other console
void psg_clear();
void psg_write_port(std::uint32_t time, std::uint8_t data);
// Enable bits: bit n puts channel n on the right, bit 4 + n on the left.
void psg_set_output(std::uint32_t time, std::int32_t preamp, std::uint8_t enables);
std::uint32_t psg_finish_frame(std::uint32_t frame_clocks);
int psg_save_state(std::uint8_t *buffer);
// Returns the bytes read, or 0 (and changes nothing) when the buffer is too short.
int psg_load_state(const std::uint8_t *buffer, std::size_t length);
void psg_render_to(std::uint32_t time);
