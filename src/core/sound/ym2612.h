// YM2612: six four-operator FM channels, one LFO, timers A and B, the channel-3 special mode
// (separate frequencies for operators 1-3), CSM (timer A keys channel 3 on) and an 8-bit DAC
// that can replace channel 6. Operators are stored in register-offset order 1, 3, 2, 4; time is
// counted in output samples of 1,008 master clocks. The manager renders before every access.
#pragma once

#include <cstddef>
#include <cstdint>

// Envelope states, in the order the key-off and rate tests compare them.
enum : std::uint8_t {
    ym2612_env_off = 0,
    ym2612_env_release = 1,
    ym2612_env_sustain = 2,
    ym2612_env_decay = 3,
    ym2612_env_attack = 4,
};

// Rate pairs, by envelope phase; a state's pair is rates[4 - state].
enum : int { ym2612_rate_attack = 0, ym2612_rate_decay, ym2612_rate_sustain, ym2612_rate_release };

// The per-sample sum cells an operator's output goes into (the routes of an algorithm).
enum : std::uint8_t {
    ym2612_cell_delay = 0,
    ym2612_cell_op4_input = 1,
    ym2612_cell_op2_input = 2,
    ym2612_cell_op3_input = 3,
    ym2612_cell_channel = 4,
    ym2612_cell_none = 5, // operator 1 of algorithm 5 feeds operators 2, 3 and 4 at once
};

inline constexpr std::uint32_t ym2612_stale_step = 0xFFFFFFFF;

struct ym2612_operator {
    std::uint8_t detune_row; // DT 0-7: row of ym2612_state.detune_table
    std::uint8_t ks_shift;   // 3 - KS
    std::uint32_t ar_base;   // 0 for a rate of 0, else 32 + 2 x AR
    std::uint32_t d1r_base;
    std::uint32_t d2r_base;
    std::uint32_t rr_base; // 34 + 4 x RR
    std::uint8_t rate_scale;
    std::uint32_t multiple; // 1 for MUL 0, else 2 x MUL
    std::uint32_t phase;    // bits 10-19 index the sine table
    std::uint32_t phase_step;
    std::uint8_t env_state;
    std::uint32_t total_level; // TL x 8
    std::int32_t level;        // 0 loudest .. 1,023 silent; briefly negative after SSG key-off
    std::int32_t sustain_level;
    std::uint32_t env_out;       // finished attenuation before AM
    std::uint8_t rates[4][2];    // attack, decay, sustain, release: (shift, row start)
    std::uint8_t ssg_eg;         // bit 3 enable, 2 invert, 1 alternate, 0 hold
    std::uint8_t ssg_invert;     // 0 or 4
    std::uint8_t key_on;
    std::uint32_t am_enable;     // all ones when AM is on
};

struct ym2612_channel {
    ym2612_operator op[4];
    std::uint8_t algorithm;
    std::uint8_t fb_shift; // 10 - FB; 10 means no feedback
    std::int32_t op1_history[2];
    std::uint8_t route_op1, route_op3, route_op2, route_op4, delay_target; // sum cells
    std::int32_t delay_value;
    std::uint32_t pm_depth; // PMS x 32
    std::uint8_t am_shift;
    std::uint32_t base_step; // (F-number << block) >> 1
    std::uint8_t key_code;   // block x 4 + key_code_table[F-number >> 7]
    std::uint32_t freq_word; // block x 2,048 + F-number
};

struct ym2612_state {
    std::int32_t chip_type;
    std::uint32_t output_mask[8][4]; // by algorithm and operator 1, 2, 3, 4
    // The chip's state image (cleared by ym2612_build_tables, carried by the save block).
    ym2612_channel channels[6];
    std::uint8_t dac_enable; // 0x80 while the DAC replaces channel 6
    std::int32_t dac_sample; // (data - 128) x 64
    std::uint16_t address_latch; // bit 8 set for part II
    std::uint8_t status;         // bit 0 timer A, bit 1 timer B overflow
    std::uint32_t mode_bits;     // register 0x27
    std::uint8_t freq_high_latch;
    std::uint32_t timer_a_value;
    std::int32_t timer_a_period;
    std::int32_t timer_a_count;
    std::uint32_t timer_b_value;
    std::int32_t timer_b_period;
    std::int32_t timer_b_count;
    std::int32_t detune_table[8][32];
    std::uint32_t ch3_base_step[3]; // special-mode slots: 0 operator 3, 1 operator 1, 2 operator 2
    std::uint8_t ch3_freq_high_latch;
    std::uint8_t ch3_key_code[3];
    std::uint32_t ch3_freq_word[3];
    std::uint8_t csm_key_flag;
    std::int32_t pan_mask[6][2]; // all ones where that side is on
    std::uint32_t env_counter;   // 1-4,095 (0 after reset)
    std::uint32_t env_divider;   // 0-2
    std::uint8_t lfo_position;   // 0-127
    std::uint32_t lfo_divider;
    std::uint32_t lfo_rate; // samples per LFO step, 0 while stopped
    std::uint32_t lfo_am_level; // 0-126
    std::uint32_t lfo_pm_step;  // 0-31
};

extern ym2612_state ym2612;

inline constexpr int ym2612_save_size = 3384;

void ym2612_build_tables();
void ym2612_set_chip_type(std::int32_t type);
void ym2612_clear_chip();
void ym2612_write_port(std::int32_t port, std::int32_t data);
void ym2612_set_register(std::uint32_t address, std::uint32_t data);
std::uint8_t ym2612_read_status();
void ym2612_render(std::int32_t (*destination)[2], std::int32_t count);
int ym2612_save_state(std::uint8_t *buffer);
// Returns the bytes read, or 0 (changing nothing) when the buffer is too short.
int ym2612_load_state(const std::uint8_t *buffer, std::size_t length);

// Shared by the register side and the renderer.
void ym2612_key_on(ym2612_operator &op);
void ym2612_key_off(ym2612_operator &op);
void ym2612_csm_key_on(ym2612_operator &op);
void ym2612_csm_key_off(ym2612_operator &op);
void ym2612_set_routes(ym2612_channel &ch);

// The attenuation an SSG-EG operator sounds with while its output is inverted.
inline std::uint32_t ym2612_inverted_out(const ym2612_operator &op)
{
    return ((0x200 - static_cast<std::uint32_t>(op.level)) & 0x3FF) + op.total_level;
}
inline bool ym2612_is_inverted(const ym2612_operator &op)
{
    return (op.ssg_eg & 8) && op.ssg_invert != (op.ssg_eg & 4);
}
