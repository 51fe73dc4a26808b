// YM2413 register side, instruments and the chip reset. Every register-derived value (phase
// steps, total level with key scaling, envelope rate pairs) is computed at write time so that
// the sample loop only adds and looks up.
#include "core/sound/ym2413.h"

#include "core/sound/ym2413_tables.h"

#include <cstring>

// Port writes become ready-to-use operator state in one global record. ym2413_write_port latches
// an address, and a later data write goes through write_register to the instrument, rhythm,
// frequency or volume code, which recomputes the slot fields derived from that byte.
// ym2413_build_tables zeroes the record and fills the F-number table and the LFO, noise and
// envelope steps, so it has to run before ym2413_clear_chip, which does not rebuild them.
ym2413_chip ym2413;

namespace {

bool rhythm_on() { return (ym2413.rhythm & 0x20) != 0; }

// KSL 1, 2 and 3 divide the channel's key-scaling base by 4, 2 and 1. KSL 0 has to add nothing,
// and a shift of 31 leaves nothing of a base below 2^31.
std::uint8_t ksl_shift_of(std::uint32_t b)
{
    std::uint32_t ksl = (b >> 6) & 3;
    return static_cast<std::uint8_t>(ksl ? 3 - ksl : 31);
}

void set_tl_ksl(const ym2413_channel &ch, ym2413_slot &sl)
{
    sl.tl_ksl = static_cast<std::int32_t>(sl.tl + (ch.ksl_base >> sl.ksl_shift));
}

void rate_pair(std::uint32_t index, std::uint8_t &shift, std::uint8_t &select)
{
    shift = ym2413_eg_rate_shift[index];
    select = ym2413_eg_rate_select[index];
}

void attack_pair(ym2413_slot &sl)
{
    // AR 15 gives 16 + 60 = 76, so a ksr of 2 already reaches the limit of 78; AR 14 gives 72 and
    // needs a ksr of 6.
    std::uint32_t index = sl.attack_rate + sl.ksr;
    if (index >= 78) {
        sl.ar_shift = 0;
        sl.ar_select = 104; // fast enough to be instant
    } else {
        rate_pair(index, sl.ar_shift, sl.ar_select);
    }
}

void sustained_pairs(const ym2413_channel &ch, ym2413_slot &sl)
{
    // The bases match rate_value(5) = 36 with the sustain bit and rate_value(7) = 44 without it;
    // damping uses rate_value(13) = 68. Key scaling is added on top.
    rate_pair(16 + (ch.sustain_on ? 20 : 28) + sl.ksr, sl.rs_shift, sl.rs_select);
    rate_pair(68 + sl.ksr, sl.dp_shift, sl.dp_select);
}

void refresh_rates(const ym2413_channel &ch, ym2413_slot &sl)
{
    auto ksr = static_cast<std::uint8_t>(ch.kcode >> sl.ksr_shift);
    // Pitch reaches the three programmed rates through ksr alone, so an unchanged ksr needs no new
    // lookups. The pairs after this block also depend on sustain_on and are therefore looked up on
    // every call.
    if (ksr != sl.ksr) {
        sl.ksr = ksr;
        attack_pair(sl);
        rate_pair(sl.decay_rate + sl.ksr, sl.dr_shift, sl.dr_select);
        rate_pair(sl.release_rate + sl.ksr, sl.rr_shift, sl.rr_select);
    }
    sustained_pairs(ch, sl);
}

// Rate 1 becomes 20 and rate 15 becomes 76. Rate 0 stays 0, so that even with the largest ksr of
// 15 its index remains below 16, apart from the programmed rates.
std::uint32_t rate_value(std::uint32_t r) { return r ? 16 + r * 4 : 0; }

void apply_multiple_byte(ym2413_channel &ch, ym2413_slot &sl, std::uint32_t b)
{
    sl.mul = ym2413_mul_table[b & 15];
    sl.ksr_shift = (b & 0x10) ? 0 : 2;
    sl.sustained = static_cast<std::uint8_t>(b & 0x20);
    sl.vibrato = static_cast<std::uint8_t>(b & 0x40);
    sl.am_mask = (b & 0x80) ? 0xFFFFFFFF : 0;
    sl.phase_step = ch.base_step * sl.mul;
    // The new ksr_shift can change ksr, and with it the rate pairs of the whole operator, so they
    // are refreshed after the shift is stored.
    refresh_rates(ch, sl);
}

void apply_rates_byte(ym2413_slot &sl, std::uint32_t b)
{
    sl.attack_rate = rate_value(b >> 4);
    attack_pair(sl);
    sl.decay_rate = rate_value(b & 15);
    rate_pair(sl.decay_rate + sl.ksr, sl.dr_shift, sl.dr_select);
}

void apply_release_byte(ym2413_slot &sl, std::uint32_t b)
{
    sl.sustain_level = ym2413_sl_table[b >> 4];
    sl.release_rate = rate_value(b & 15);
    rate_pair(sl.release_rate + sl.ksr, sl.rr_shift, sl.rr_select);
}

// One instrument byte applied to a channel's operators.
void apply_instrument_byte(ym2413_channel &ch, int reg, std::uint32_t b)
{
    ym2413_slot &mod = ch.slot[0];
    ym2413_slot &car = ch.slot[1];
    switch (reg) {
    case 0:
        apply_multiple_byte(ch, mod, b);
        break;
    case 1:
        apply_multiple_byte(ch, car, b);
        break;
    case 2:
        mod.ksl_shift = ksl_shift_of(b);
        // Total level is scaled to envelope units: 63 becomes 126. The carrier has no such byte;
        // its level comes from registers 0x30-0x38.
        mod.tl = (b & 0x3F) * 2;
        set_tl_ksl(ch, mod);
        break;
    case 3:
        mod.wave_offset = (b & 8) ? 1024 : 0;
        // Feedback 1 to 7 becomes a shift of 9 to 15 for the renderer. Zero is kept as a marker
        // for no feedback, not as a shift by 0.
        mod.fb_shift = static_cast<std::uint8_t>((b & 7) ? (b & 7) + 8 : 0);
        car.wave_offset = (b & 0x10) ? 1024 : 0;
        car.ksl_shift = ksl_shift_of(b);
        set_tl_ksl(ch, car);
        break;
    case 4:
        apply_rates_byte(mod, b);
        break;
    case 5:
        apply_rates_byte(car, b);
        break;
    case 6:
        apply_release_byte(mod, b);
        break;
    case 7:
        apply_release_byte(car, b);
        break;
    default:
        break;
    }
}

// The channel register and the rhythm register hold separate key bits, and a note starts only if
// neither was set. It starts in damp, which fades the old sound out before the attack; a second
// key-on while the key is held restarts nothing.
void key_on(ym2413_slot &sl, std::uint32_t bit)
{
    if (sl.key == 0)
        sl.eg_state = ym2413_eg_damp;
    sl.key |= bit;
}

void key_off(ym2413_slot &sl, std::uint32_t bit)
{
    if (sl.key == 0)
        return;
    sl.key &= ~bit;
    // Release waits until both key bits are clear. The comparison relies on the order of the
    // envelope states: off and release are left as they are, while sustain, decay, attack and damp
    // all go to release.
    if (sl.key == 0 && sl.eg_state > ym2413_eg_release)
        sl.eg_state = ym2413_eg_release;
}

// Treats the instrument nibble as a volume for the modulator, which in rhythm mode sounds as a
// drum of its own. For example, 0x50 gives a level of 40.
void set_modulator_volume(int c, std::uint32_t v)
{
    ym2413_channel &ch = ym2413.channels[c];
    ch.slot[0].tl = (v >> 4) * 8;
    set_tl_ksl(ch, ch.slot[0]);
}

void write_rhythm(std::uint32_t v)
{
    ym2413_chip &s = ym2413;
    if (v & 0x20) {
        // Drum instruments are loaded only on entry to rhythm mode; later writes with bit 5 set
        // just change the drum keys.
        if (!rhythm_on()) {
            for (int c = 6; c < 9; ++c)
                ym2413_load_instrument(c, 2 * c, s.instruments[10 + c]);
            // Loading instrument byte 2 has just overwritten the modulators' total level, so the
            // volumes have to be set after the loop.
            set_modulator_volume(7, s.instvol[7]);
            set_modulator_volume(8, s.instvol[8]);
        }
        auto drum = [v](ym2413_slot &sl, std::uint32_t bit) {
            if (v & bit)
                key_on(sl, 2);
            else
                key_off(sl, 2);
        };
        drum(s.channels[6].slot[0], 0x10); // bass drum
        drum(s.channels[6].slot[1], 0x10);
        drum(s.channels[7].slot[0], 0x01); // hi-hat
        drum(s.channels[7].slot[1], 0x08); // snare
        drum(s.channels[8].slot[0], 0x04); // tom
        drum(s.channels[8].slot[1], 0x02); // cymbal
    } else {
        if (rhythm_on())
            for (int c = 6; c < 9; ++c)
                ym2413_load_instrument(c, 2 * c, s.instruments[s.instvol[c] >> 4]);
        for (int c = 6; c < 9; ++c) {
            key_off(s.channels[c].slot[0], 2);
            key_off(s.channels[c].slot[1], 2);
        }
    }
    // Stored last, because rhythm_on() above must still see the previous mode to detect a change.
    s.rhythm = static_cast<std::uint8_t>(v & 0x3F);
}

void frequency_changed(ym2413_channel &ch)
{
    ch.ksl_base = ym2413_ksl_table[ch.block_fnum >> 5];
    // Doubling turns the 9-bit F-number into a 10-bit table index, the same scale on which the
    // renderer adds vibrato. Block 4 with F-number 172 is 2220: doubled 4440, index 344, so 344 x
    // 4096 >> 3 = 176128, with a kcode of 8.
    std::uint32_t doubled = 2 * ch.block_fnum;
    ch.base_step = ym2413.fnum_table[doubled & 0x3FF] >> (7 - (doubled >> 10));
    ch.kcode = static_cast<std::uint8_t>(ch.block_fnum >> 8);
    // The loop uses the new ksl_base, base_step and kcode, so all three must be set first.
    for (auto &sl : ch.slot) {
        set_tl_ksl(ch, sl);
        sl.phase_step = ch.base_step * sl.mul;
        refresh_rates(ch, sl);
    }
}

void write_register(std::uint32_t r, std::uint32_t v)
{
    ym2413_chip &s = ym2413;
    if (r < 0x08) {
        s.instruments[0][r] = static_cast<std::uint8_t>(v);
        // The byte has to be in instruments[0] before this call, which reads it back from there.
        ym2413_update_user_instrument(static_cast<int>(r));
        return;
    }
    if (r == 0x0E) {
        write_rhythm(v);
        return;
    }
    if (r < 0x10 || r > 0x3F)
        return;
    int c = static_cast<int>(r & 15);
    // Low nibbles 9 to 15 wrap to channels 0 to 6, so 0x19 reaches the same channel as 0x10 and
    // the index stays within the nine channels.
    if (c > 8)
        c -= 9;
    ym2413_channel &ch = s.channels[c];
    switch (r & 0xF0) {
    case 0x10:
    case 0x20: {
        std::uint32_t old = ch.block_fnum;
        if ((r & 0xF0) == 0x10) {
            // Register 0x10 replaces the low eight bits and keeps block and F-number bit 8;
            // register 0x20 does the reverse.
            ch.block_fnum = (ch.block_fnum & 0xF00) | v;
        } else {
            for (auto &sl : ch.slot) {
                if (v & 0x10)
                    key_on(sl, 1);
                else
                    key_off(sl, 1);
            }
            ch.sustain_on = static_cast<std::uint8_t>(v & 0x20);
            ch.block_fnum = (ch.block_fnum & 0xFF) | ((v & 15) << 8);
        }
        if (ch.block_fnum != old)
            frequency_changed(ch);
        break;
    }
    case 0x30:
        ch.slot[1].tl = (v & 15) * 8;
        set_tl_ksl(ch, ch.slot[1]);
        if (c >= 6 && rhythm_on()) {
            if (c >= 7)
                set_modulator_volume(c, v); // hi-hat and tom volumes
            break;
        }
        if ((s.instvol[c] ^ v) & 0xF0) {
            s.instvol[c] = static_cast<std::uint8_t>(v);
            ym2413_load_instrument(c, 2 * c, s.instruments[v >> 4]);
        }
        break;
    default:
        break;
    }
}

} // namespace

// The instrument must supply eight bytes. Both operators are loaded whatever the slot index, and
// key bits and envelope positions are untouched, so a sounding note carries on with the new
// settings.
void ym2413_load_instrument(int channel, int /*slot_index*/, const std::uint8_t *instrument)
{
    ym2413_channel &ch = ym2413.channels[channel];
    for (int reg = 0; reg < 8; ++reg)
        apply_instrument_byte(ch, reg, instrument[reg]);
}

void ym2413_update_user_instrument(int reg)
{
    // In rhythm mode channels 6-8 hold drum instruments, which a user instrument write must not
    // overwrite.
    int channels = rhythm_on() ? 6 : 9;
    for (int c = 0; c < channels; ++c)
        if ((ym2413.instvol[c] >> 4) == 0)
            apply_instrument_byte(ym2413.channels[c], reg, ym2413.instruments[0][reg]);
}

void ym2413_build_tables()
{
    ym2413_build_lookup_tables();
    std::memset(&ym2413, 0, sizeof ym2413);
    for (std::uint32_t i = 0; i < 1024; ++i)
        ym2413.fnum_table[i] = i * 4096;
    // The table position is in the top eight bits, so the AM step of 2^18 moves one entry every 64
    // samples and the PM step of 2^14 one every 1,024. Noise and envelope both advance once per
    // sample.
    ym2413.lfo_am_step = 0x40000;
    ym2413.lfo_pm_step = 0x4000;
    ym2413.noise_step = 0x10000;
    ym2413.eg_timer_step = 0x10000;
    ym2413.eg_timer_period = 0x10000;
}

void ym2413_clear_chip()
{
    ym2413_chip &s = ym2413;
    s.eg_counter = 0;
    s.eg_timer = 0;
    // Must not be zero: the noise register shifts and feeds back only from its own bits, so zero
    // would stay zero forever.
    s.noise_lfsr = 1;
    std::memcpy(s.instruments, ym2413_instrument_rom, sizeof s.instruments);
    for (std::uint32_t r = 0x3F; r >= 0x10; --r)
        write_register(r, 0);
    // The register writes may load instruments and leave operators in release, so waveform and
    // envelope are forced to their silent start afterwards.
    for (auto &ch : s.channels)
        for (auto &sl : ch.slot) {
            sl.wave_offset = 0;
            sl.eg_state = ym2413_eg_off;
            sl.envelope = 255;
        }
}

void ym2413_write_port(std::int32_t port, std::int32_t data)
{
    auto v = static_cast<std::uint32_t>(data) & 0xFF;
    // Bit 1 of the port selects the output control, whatever bit 0 is. Otherwise even ports latch
    // the address and odd ports write data to it; the latch stays, so repeated data writes hit the
    // same register.
    if (port & 2)
        ym2413.control = static_cast<std::uint8_t>(v & 1);
    else if (!(port & 1))
        ym2413.address = static_cast<std::uint8_t>(v);
    else
        write_register(ym2413.address, v);
}

std::uint8_t ym2413_read_status() { return static_cast<std::uint8_t>(0xF8 | ym2413.control); }

const void *ym2413_state_pointer() { return &ym2413; }

std::size_t ym2413_state_size() { return sizeof ym2413; }
