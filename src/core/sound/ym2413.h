// YM2413: nine two-operator FM channels, fifteen built-in instruments and one user instrument,
// and a rhythm mode that turns channels 6-8 into five drums. One sample per 1,080 master clocks.
// The chip record's byte layout is the save format (5,984 bytes, little-endian, no pointers):
// the compile-time checks below pin every offset, and the save writes it field by field.
#pragma once

#include <cstddef>
#include <cstdint>

enum : std::uint8_t {
    ym2413_eg_off = 0,
    ym2413_eg_release = 1,
    ym2413_eg_sustain = 2,
    ym2413_eg_decay = 3,
    ym2413_eg_attack = 4,
    ym2413_eg_damp = 5,
};

struct ym2413_slot {
    std::uint32_t attack_rate;  // 0, or 16 + AR x 4
    std::uint32_t decay_rate;
    std::uint32_t release_rate;
    std::uint8_t ksr_shift;     // 0 with the instrument's KSR bit, else 2
    std::uint8_t ksl_shift;     // 31 for KSL 0, else 3 - KSL
    std::uint8_t ksr;           // channel kcode >> ksr_shift
    std::uint8_t mul;           // multiple x 2
    std::uint32_t phase;        // bits 16-25 index the sine table
    std::uint32_t phase_step;
    std::uint8_t fb_shift;      // 0 (none) or FB + 8
    std::uint8_t pad0[3];
    std::int32_t mod_out[2];    // this operator's last two outputs
    std::uint8_t sustained;     // 0x20 sustained tone, 0 percussive
    std::uint8_t eg_state;
    std::uint8_t pad1[2];
    std::uint32_t tl;
    std::int32_t tl_ksl;
    std::int32_t envelope;      // 0 loudest .. 255 silent
    std::uint32_t sustain_level;
    std::uint8_t dp_shift, dp_select; // damp
    std::uint8_t ar_shift, ar_select;
    std::uint8_t dr_shift, dr_select;
    std::uint8_t rr_shift, rr_select;
    std::uint8_t rs_shift, rs_select; // release of a sustained or percussive tone
    std::uint8_t pad2[2];
    std::uint32_t key;     // bit 0 channel register, bit 1 rhythm register
    std::uint32_t am_mask; // all ones with amplitude modulation
    std::uint8_t vibrato;
    std::uint8_t pad3[3];
    std::uint32_t wave_offset; // 0 sine, 1,024 half sine
};

struct ym2413_channel {
    ym2413_slot slot[2]; // modulator, carrier
    std::uint32_t block_fnum; // block in bits 9-11, F-number in bits 0-8
    std::uint32_t base_step;  // phase step for multiple 1
    std::uint32_t ksl_base;
    std::uint8_t kcode;       // block_fnum >> 8
    std::uint8_t sustain_on;  // bit 5 of the key register
    std::uint8_t pad[2];
};

struct ym2413_chip {
    ym2413_channel channels[9];
    std::uint8_t instvol[9]; // instrument in bits 4-7, volume in 0-3
    std::uint8_t pad0[3];
    std::uint32_t eg_counter;
    std::uint32_t eg_timer;
    std::uint32_t eg_timer_step;
    std::uint32_t eg_timer_period;
    std::uint8_t rhythm; // register 0x0E & 0x3F
    std::uint8_t pad1[3];
    std::uint32_t lfo_am_counter; // 8.24 position in the AM table
    std::uint32_t lfo_am_step;
    std::uint32_t lfo_pm_counter;
    std::uint32_t lfo_pm_step;
    std::uint32_t noise_lfsr;
    std::uint32_t noise_phase; // 16.16
    std::uint32_t noise_step;
    std::uint8_t instruments[19][8]; // 0 user, 1-15 built in, 16-18 rhythm
    std::uint32_t fnum_table[1024];  // i x 4,096
    std::uint8_t address;
    std::uint8_t control; // FM output on (1) or muted (0)
    std::uint8_t reserved[18];
};

static_assert(sizeof(ym2413_slot) == 84 && offsetof(ym2413_slot, phase) == 16 &&
              offsetof(ym2413_slot, fb_shift) == 24 && offsetof(ym2413_slot, mod_out) == 28 &&
              offsetof(ym2413_slot, sustained) == 36 && offsetof(ym2413_slot, tl) == 40 &&
              offsetof(ym2413_slot, dp_shift) == 56 && offsetof(ym2413_slot, rs_shift) == 64 &&
              offsetof(ym2413_slot, key) == 68 && offsetof(ym2413_slot, vibrato) == 76 &&
              offsetof(ym2413_slot, wave_offset) == 80);
static_assert(sizeof(ym2413_channel) == 184 && offsetof(ym2413_channel, block_fnum) == 168 &&
              offsetof(ym2413_channel, kcode) == 180);
static_assert(sizeof(ym2413_chip) == 5984 && offsetof(ym2413_chip, instvol) == 1656 &&
              offsetof(ym2413_chip, eg_counter) == 1668 && offsetof(ym2413_chip, rhythm) == 1684 &&
              offsetof(ym2413_chip, lfo_am_counter) == 1688 &&
              offsetof(ym2413_chip, noise_step) == 1712 &&
              offsetof(ym2413_chip, instruments) == 1716 &&
              offsetof(ym2413_chip, fnum_table) == 1868 && offsetof(ym2413_chip, address) == 5964 &&
              offsetof(ym2413_chip, control) == 5965);

extern ym2413_chip ym2413;

inline constexpr int ym2413_save_size = 5984;

void ym2413_build_tables();
void ym2413_clear_chip();
void ym2413_write_port(std::int32_t port, std::int32_t data);
std::uint8_t ym2413_read_status();
void ym2413_render(std::int32_t (*destination)[2], std::int32_t count);
void ym2413_load_instrument(int channel, int slot_index, const std::uint8_t *instrument);
void ym2413_update_user_instrument(int reg);
const void *ym2413_state_pointer();
std::size_t ym2413_state_size();
int ym2413_save_state(std::uint8_t *buffer);
// Returns the bytes read, or 0 (changing nothing) when the buffer is too short.
int ym2413_load_state(const std::uint8_t *buffer, std::size_t length);
