// YM2413 synthesis. An operator is a log-sine lookup plus 32 x its attenuation, then an
// exponential lookup; the carrier is modulated by the modulator's previous output. In rhythm
// mode channels 6-8 become bass drum, hi-hat, snare, tom and cymbal, whose phases come from a
// noise register and from bits of the channel 7 modulator's and channel 8 carrier's phases.
#include "core/sound/ym2413.h"

#include "core/sound/ym2413_tables.h"

#include <cmath>

// Each output sample moves the LFOs, mixes the channels from the current phases and envelopes, and
// then advances envelopes, phases and noise for the next sample. The lookup tables work on
// logarithms, so attenuations are added instead of multiplied, and ym2413_build_lookup_tables must
// fill them before ym2413_render is called. The renderer works directly on the global chip record,
// so consecutive calls continue the sound without a seam.
std::int32_t ym2413_tl_table[ym2413_tl_entries];
std::uint32_t ym2413_sin_table[2048];

void ym2413_build_lookup_tables()
{
    for (int x = 0; x < 256; ++x) {
        auto m = static_cast<std::int32_t>(std::floor(65536.0 / std::pow(2.0, (x + 1) / 256.0)));
        // Halves m >> 4 with rounding. For x = 0, m is 65358 and n is 2042, the largest operator
        // output.
        std::int32_t n = (m >> 5) + ((m >> 4) & 1);
        for (int i = 0; i < 11; ++i) {
            // Each block of 512 entries is half as loud as the one before; even entries are
            // positive and odd ones negative. One envelope unit is 32 entries, so 16 units halve
            // the output: 2042 becomes 1021.
            ym2413_tl_table[i * 512 + 2 * x] = n >> i;
            ym2413_tl_table[i * 512 + 2 * x + 1] = -(n >> i);
        }
    }
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 1024; ++i) {
        // Sampling at odd multiples of pi/1024 keeps the sine away from zero, where the logarithm
        // below would be infinite.
        double s = std::sin((2 * i + 1) * pi / 1024.0);
        double a = 256.0 * std::log2(1.0 / std::fabs(s));
        auto n = static_cast<std::uint32_t>(a * 2.0);
        // The rounded attenuation is doubled to leave bit 0 for the sign, matching the positive
        // and negative pairs of the level table.
        ym2413_sin_table[i] = 2 * ((n >> 1) + (n & 1)) + (s < 0 ? 1 : 0);
    }
    // The half sine's second half holds an index past the level table, which lookup() turns into 0
    // at any envelope.
    for (int i = 0; i < 1024; ++i)
        ym2413_sin_table[1024 + i] = (i & 0x200) ? ym2413_tl_entries : ym2413_sin_table[i];
}

namespace {

// Both are set by ym2413_render at the start of each sample, before an operator reads them.
std::uint32_t lfo_am;
std::uint32_t lfo_pm;

// The index must be below 1024, as wave_offset picks one of two 1024-entry waves. Attenuation
// beyond the table's end counts as silence.
inline std::int32_t lookup(const ym2413_slot &sl, std::uint32_t e, std::uint32_t index)
{
    std::uint32_t p = e * 32 + ym2413_sin_table[sl.wave_offset + index];
    return p < ym2413_tl_entries ? ym2413_tl_table[p] : 0;
}

inline std::uint32_t slot_env(const ym2413_slot &sl)
{
    // The mask is all ones or zero, so tremolo is added or dropped without a branch.
    return static_cast<std::uint32_t>(sl.tl_ksl + sl.envelope) + (lfo_am & sl.am_mask);
}

// A melodic channel; returns the carrier's output.
inline std::int32_t render_channel(ym2413_channel &ch)
{
    ym2413_slot &mod = ch.slot[0];
    ym2413_slot &car = ch.slot[1];
    // Feedback is the sum of the last two outputs, taken before the history moves on. It is
    // unsigned so that shifting a negative sum is well defined; the index simply wraps at 1024.
    std::uint32_t feedback = static_cast<std::uint32_t>(mod.mod_out[0] + mod.mod_out[1]);
    mod.mod_out[0] = mod.mod_out[1];
    // A silent modulator must still record a 0, or old output would keep feeding back.
    mod.mod_out[1] = 0;
    std::uint32_t e = slot_env(mod);
    if (e < ym2413_silent_envelope) {
        std::uint32_t pm = mod.fb_shift ? feedback << mod.fb_shift : 0;
        mod.mod_out[1] = lookup(mod, e, (((mod.phase & 0xFFFF0000) + pm) >> 16) & 1023);
    }
    e = slot_env(car);
    if (e >= ym2413_silent_envelope)
        return 0;
    // After the shift above, mod_out[0] is the previous sample's output. Shifted by 17 it moves
    // the carrier two table entries per unit, so an output of 100 moves it by 200.
    std::uint32_t pm = static_cast<std::uint32_t>(mod.mod_out[0]) << 17;
    return lookup(car, e, (((car.phase & 0xFFFF0000) + pm) >> 16) & 1023);
}

inline std::int32_t drum(const ym2413_slot &sl, std::uint32_t index)
{
    std::uint32_t e = slot_env(sl);
    return e < ym2413_silent_envelope ? lookup(sl, e, index) : 0;
}

std::int32_t render_rhythm(ym2413_chip &s)
{
    std::int32_t sum = render_channel(s.channels[6]); // bass drum
    std::uint32_t noise = s.noise_lfsr & 1;
    std::uint32_t c7 = s.channels[7].slot[0].phase;
    std::uint32_t c8 = s.channels[8].slot[1].phase;
    // Phase bits 16-25 are the table index, so bits 18, 19 and 23 here are index bits 2, 3 and 7.
    std::uint32_t res1 = (((c7 >> 18) ^ (c7 >> 23)) | (c7 >> 19)) & 1;
    std::uint32_t res2 = ((c8 >> 19) | (c8 >> 21)) & 1;

    // The phases act as switches between fixed table positions, so hi-hat and cymbal ignore their
    // own running position. With either gate set the hi-hat reads the negative half of the sine
    // (0x200 and up), otherwise the positive half.
    std::uint32_t hihat = (res1 | res2) ? (noise ? 0x2D0 : 0x234) : (noise ? 0x34 : 0xD0);
    std::uint32_t snare = (((c7 >> 24) & 1) ? 0x200 : 0x100) ^ (noise ? 0x100 : 0);
    std::uint32_t tom = (s.channels[8].slot[0].phase >> 16) & 1023;
    std::uint32_t cymbal = (res1 | res2) ? 0x300 : 0x100;
    sum += drum(s.channels[7].slot[0], hihat);
    sum += drum(s.channels[7].slot[1], snare);
    sum += drum(s.channels[8].slot[0], tom);
    sum += drum(s.channels[8].slot[1], cymbal);
    return sum;
}

inline bool tick(std::uint32_t counter, std::uint8_t shift)
{
    // True once every 2^shift envelope counts; a shift of 0 passes each time.
    return (counter & ((1u << shift) - 1)) == 0;
}

inline std::int32_t increment(std::uint32_t counter, std::uint8_t select, std::uint8_t shift)
{
    // The count above the shift walks through a row of eight increments, giving rates between the
    // powers of two.
    return ym2413_eg_increment[select + ((counter >> shift) & 7)];
}

void envelope_step(const ym2413_channel &ch, ym2413_slot &sl, bool releases, std::uint32_t n)
{
    switch (sl.eg_state) {
    case ym2413_eg_damp:
        if (tick(n, sl.dp_shift)) {
            sl.envelope += increment(n, sl.dp_select, sl.dp_shift);
            // Only at full silence does the new note begin, with its phase reset there so that the
            // jump is not heard.
            if (sl.envelope >= 255) {
                sl.envelope = 255;
                sl.eg_state = ym2413_eg_attack;
                sl.phase = 0;
            }
        }
        break;
    case ym2413_eg_attack:
        if (tick(n, sl.ar_shift)) {
            // The step shrinks as the level nears 0, which makes the attack curved: with increment
            // 1, 255 drops by 64 to 191, but 3 drops by only 1. Because the shift rounds down, a
            // nonzero increment always makes progress.
            sl.envelope += ((-sl.envelope - 1) * increment(n, sl.ar_select, sl.ar_shift)) >> 2;
            if (sl.envelope <= 0) {
                sl.envelope = 0;
                sl.eg_state = ym2413_eg_decay;
            }
        }
        break;
    case ym2413_eg_decay:
        if (tick(n, sl.dr_shift)) {
            sl.envelope += increment(n, sl.dr_select, sl.dr_shift);
            if (static_cast<std::uint32_t>(sl.envelope) >= sl.sustain_level)
                sl.eg_state = ym2413_eg_sustain;
        }
        break;
    case ym2413_eg_sustain:
        // A sustained tone holds here until key-off; a percussive one keeps fading at its release
        // rate although the key is down.
        if (!sl.sustained && tick(n, sl.rr_shift)) {
            sl.envelope += increment(n, sl.rr_select, sl.rr_shift);
            if (sl.envelope > 255)
                sl.envelope = 255;
        }
        break;
    case ym2413_eg_release: {
        if (!releases)
            break;
        // Percussive tones, and sustained ones with the channel's sustain bit, fade at the fixed
        // rs rate; other tones use the instrument's release rate.
        bool held = !sl.sustained || ch.sustain_on;
        std::uint8_t shift = held ? sl.rs_shift : sl.rr_shift;
        std::uint8_t select = held ? sl.rs_select : sl.rr_select;
        if (tick(n, shift)) {
            sl.envelope += increment(n, select, shift);
            if (sl.envelope >= 255) {
                sl.envelope = 255;
                sl.eg_state = ym2413_eg_off;
            }
        }
        break;
    }
    default:
        break;
    }
}

void advance_phase(const ym2413_chip &s, const ym2413_channel &ch, ym2413_slot &sl)
{
    if (sl.vibrato) {
        // The top three F-number bits choose a row of eight offsets, so higher notes can get wider
        // vibrato.
        std::int32_t o = ym2413_lfo_pm_table[8 * ((ch.block_fnum >> 6) & 7) + lfo_pm];
        if (o != 0) {
            // A negative offset works through unsigned wraparound. The sum can carry into the
            // block bits, so the block is taken from it again; the stored phase_step stays
            // unchanged.
            std::uint32_t b = 2 * ch.block_fnum + static_cast<std::uint32_t>(o);
            sl.phase += (s.fnum_table[b & 0x3FF] >> (7 - ((b >> 10) & 7))) * sl.mul;
            return;
        }
    }
    sl.phase += sl.phase_step;
}

} // namespace

void ym2413_render(std::int32_t (*destination)[2], std::int32_t count)
{
    ym2413_chip &s = ym2413;
    // Mode and control are read once per call, so a register write takes effect from the next call
    // on.
    const bool rhythm = (s.rhythm & 0x20) != 0;
    const std::int32_t control = s.control;
    const int melodic = rhythm ? 6 : 9;
    for (std::int32_t i = 0; i < count; ++i) {
        s.lfo_am_counter += s.lfo_am_step;
        // The AM table has 210 entries; subtracting 210 << 24 keeps the fraction, so the LFO
        // period does not drift.
        if (s.lfo_am_counter > 0xD1FFFFFF)
            s.lfo_am_counter -= 210u << 24;
        lfo_am = ym2413_lfo_am_table[s.lfo_am_counter >> 24] >> 1;
        s.lfo_pm_counter += s.lfo_pm_step;
        lfo_pm = (s.lfo_pm_counter >> 24) & 7;

        std::int32_t melody = 0;
        for (int c = 0; c < melodic; ++c)
            melody += render_channel(s.channels[c]);
        std::int32_t drums = rhythm ? render_rhythm(s) : 0;
        // Drums count double. A control of 0 silences the output while the chip state keeps
        // running.
        std::int32_t out = (melody + 2 * drums) * control * 2;
        destination[i][0] = out;
        destination[i][1] = out;

        s.eg_timer += s.eg_timer_step;
        while (s.eg_timer >= s.eg_timer_period) {
            s.eg_timer -= s.eg_timer_period;
            s.eg_counter += 1;
            for (int c = 0; c < 9; ++c) {
                ym2413_channel &ch = s.channels[c];
                // A melodic modulator holds its level after key-off, keeping the timbre while the
                // carrier fades. In rhythm mode the modulators of channels 6-8 must release too,
                // since some are drums themselves.
                bool drum_channel = rhythm && c >= 6;
                envelope_step(ch, ch.slot[0], drum_channel, s.eg_counter);
                envelope_step(ch, ch.slot[1], true, s.eg_counter);
            }
        }

        for (auto &ch : s.channels)
            for (auto &sl : ch.slot)
                advance_phase(s, ch, sl);

        s.noise_phase += s.noise_step;
        std::uint32_t steps = s.noise_phase >> 16;
        s.noise_phase &= 0xFFFF;
        for (std::uint32_t k = 0; k < steps; ++k) {
            // The feedback is applied before the shift: 1 becomes 0x800303 and then 0x400181.
            if (s.noise_lfsr & 1)
                s.noise_lfsr ^= 0x800302;
            s.noise_lfsr >>= 1;
        }
    }
}
