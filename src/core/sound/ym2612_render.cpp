// YM2612 synthesis: one call renders count samples of 1,008 master clocks and advances phases,
// envelopes with SSG-EG, the LFO, the timers and the CSM key-on by the same amount. Register
// values cannot change inside a call, so everything they decide is read once at its start.
// Operator output is two table reads: log-sine at the phase, then power at attenuation x 8.
#include "core/sound/ym2612.h"

#include "core/sound/ym2612_tables.h"

namespace {

// Channel 3 special mode: the slot of each operator in register-offset order (3 = own).
constexpr int ch3_slot[4] = {1, 0, 2, 3};

// Any non-zero pair of the two top mode bits gives channel 3 separate operator frequencies; CSM is
// the narrower test for exactly 0x80, so CSM implies this mode too.
bool ch3_special(std::uint32_t mode_bits) { return (mode_bits & 0xC0) != 0; }

// Fills the four shift and row pairs that envelope_step reads. The current rate_scale is the cache
// key: an unchanged scale returns at once, so a change of a rate base alone is not picked up here.
void refresh_rates(ym2612_operator &op, std::uint8_t scale)
{
    if (scale == op.rate_scale)
        return;
    std::uint32_t attack = op.ar_base + scale;
    // From index 94 up the attack pair points at the row of zero increments, so the attack state
    // no longer moves the level by itself. ssg_update tests the same limit and sets level 0
    // directly; the two must stay equal.
    if (attack < 94) {
        op.rates[ym2612_rate_attack][0] = ym2612_rate_shift_table[attack];
        op.rates[ym2612_rate_attack][1] = ym2612_rate_row_table[attack];
    } else {
        op.rates[ym2612_rate_attack][0] = 0;
        op.rates[ym2612_rate_attack][1] = ym2612_zero_row;
    }
    // This order puts decay, sustain and release in rows 1 to 3, which envelope_step relies on
    // when it indexes with 4 - state.
    const std::uint32_t bases[3] = {op.d1r_base, op.d2r_base, op.rr_base};
    for (int i = 0; i < 3; ++i) {
        std::uint32_t index = bases[i] + scale;
        op.rates[1 + i][0] = ym2612_rate_shift_table[index];
        op.rates[1 + i][1] = ym2612_rate_row_table[index];
    }
    op.rate_scale = scale;
}

void refresh_phase_steps(std::uint32_t mode_bits)
{
    ym2612_state &s = ym2612;
    for (int c = 0; c < 6; ++c) {
        ym2612_channel &ch = s.channels[c];
        // The stale mark on the first operator stands for the whole channel, so whoever
        // invalidates a step must mark op[0]; a mark on another operator alone is not seen.
        if (ch.op[0].phase_step != ym2612_stale_step)
            continue;
        bool special = c == 2 && ch3_special(mode_bits);
        for (int k = 0; k < 4; ++k) {
            ym2612_operator &op = ch.op[k];
            std::uint32_t base = ch.base_step;
            std::uint8_t kc = ch.key_code;
            if (special && ch3_slot[k] != 3) {
                base = s.ch3_base_step[ch3_slot[k]];
                kc = s.ch3_key_code[ch3_slot[k]];
            }
            // The sum is kept to 17 bits, so a negative detune below a small base wraps to the
            // top: base 0 with detune -1 gives 0x1FFFF.
            std::uint32_t detuned =
                (base + static_cast<std::uint32_t>(s.detune_table[op.detune_row][kc])) & 0x1FFFF;
            // The multiple is stored doubled so that one half fits an integer: 1 halves the step,
            // 2 keeps it and 30 is times 15.
            op.phase_step = (detuned * op.multiple) >> 1;
            refresh_rates(op, static_cast<std::uint8_t>(kc >> op.ks_shift));
        }
    }
}

std::uint32_t current_out(const ym2612_operator &op)
{
    return ym2612_is_inverted(op) ? ym2612_inverted_out(op)
                                  : static_cast<std::uint32_t>(op.level) + op.total_level;
}

// Acts once an SSG envelope has reached 0x200 outside release: it either starts another round or
// holds the end level. It runs before the sample's outputs, so a new env_out is heard in the same
// sample.
void ssg_update(ym2612_operator &op)
{
    if (!(op.ssg_eg & 8) || op.level < 0x200 || op.env_state <= ym2612_env_release)
        return;
    // Bit 0 clear repeats the shape. Bit 1 then flips the inversion for each round; without it the
    // phase restarts instead.
    if (!(op.ssg_eg & 1)) {
        if (op.ssg_eg & 2)
            op.ssg_invert ^= 4;
        else
            op.phase = 0;
        if (op.env_state != ym2612_env_attack) {
            if (op.ar_base + op.rate_scale < 94) {
                op.env_state = ym2612_env_attack;
            } else {
                op.level = 0;
                // A sustain level of 0 is already met at level 0, so decay is skipped.
                op.env_state = op.sustain_level ? ym2612_env_decay : ym2612_env_sustain;
            }
        }
        op.env_out = current_out(op);
    } else {
        // The inversion is set, not toggled, because this branch runs again on every sample while
        // the envelope holds.
        if (op.ssg_eg & 2)
            op.ssg_invert = 4;
        if (op.env_state == ym2612_env_attack) {
            // An attack still under way goes on to its peak before any holding.
            op.env_out = current_out(op);
        } else if (op.ssg_invert == (op.ssg_eg & 4)) {
            // An upright shape holds at silence, an inverted one at its inverted level. With
            // ssg_eg 0x09 the invert flag 0 equals bit 2, so the level goes to 0x3FF; with 0x0B
            // the flag becomes 4, differs, and the inverted output stays.
            op.level = 0x3FF;
            op.env_out = op.total_level + 0x3FF;
        } else {
            op.env_out = ym2612_inverted_out(op);
        }
    }
}

// Moves one envelope by one tick of the shared counter n. The state picks the rate pair, and
// env_out is rewritten whenever the level moves, since operator_out reads only that.
void envelope_step(ym2612_operator &op, std::uint32_t n)
{
    std::uint8_t state = op.env_state;
    if (state == ym2612_env_off)
        return;
    const std::uint8_t *pair = op.rates[4 - state];
    std::uint32_t shift = pair[0];
    // The rate steps only on ticks whose low shift bits are zero; the next three bits choose one
    // of the row's eight increments. With shift 10, n = 3072 passes and takes entry 3.
    if (n & ((1u << shift) - 1))
        return;
    std::int32_t inc = ym2612_env_increment_table[pair[1] + ((n >> shift) & 7)];
    bool ssg = op.ssg_eg & 8;
    bool upright = op.ssg_invert == (op.ssg_eg & 4);
    switch (state) {
    case ym2612_env_attack: {
        // The step is proportional to the remaining attenuation, which makes the attack
        // exponential. Level 512 with increment 1 gives 512 + (-513 >> 4) = 479. The arithmetic
        // shift rounds down, so even level 1 still reaches 0.
        std::int32_t l = op.level + ((inc * ~op.level) >> 4);
        if (l <= 0) {
            op.level = 0;
            op.env_state = op.sustain_level ? ym2612_env_decay : ym2612_env_sustain;
        } else {
            op.level = l;
        }
        op.env_out = current_out(op);
        break;
    }
    case ym2612_env_decay:
    case ym2612_env_sustain:
        if (ssg) {
            // SSG envelopes rise four times as fast and stop once past 0x200, where ssg_update
            // takes over.
            if (op.level < 0x200) {
                op.level += 4 * inc;
                op.env_out = upright ? static_cast<std::uint32_t>(op.level) + op.total_level
                                     : ym2612_inverted_out(op);
            }
        } else {
            op.level += inc;
            // Decay needs no clamp: the sustain level is at most 992 and an increment at most 8,
            // so the state changes well below 0x3FF.
            if (state == ym2612_env_sustain && op.level > 0x3FF)
                op.level = 0x3FF;
            op.env_out = static_cast<std::uint32_t>(op.level) + op.total_level;
        }
        // The overshoot is kept: level 250 plus 8 against a sustain level of 256 enters sustain at
        // 258.
        if (state == ym2612_env_decay && op.level >= op.sustain_level)
            op.env_state = ym2612_env_sustain;
        break;
    case ym2612_env_release:
        if (ssg) {
            if (op.level < 0x200)
                op.level += 4 * inc;
            // An SSG release ends at 0x200 and jumps to full attenuation instead of running the
            // rest of the range.
            if (op.level >= 0x200) {
                op.level = 0x3FF;
                op.env_state = ym2612_env_off;
            }
        } else {
            op.level += inc;
            if (op.level > 0x3FE) {
                op.level = 0x3FF;
                op.env_state = ym2612_env_off;
            }
        }
        // Release output ignores the inversion flag, so the level itself must already be the
        // audible one when release begins.
        op.env_out = static_cast<std::uint32_t>(op.level) + op.total_level;
        break;
    default:
        break;
    }
}

// One operator's output for modulation x; silent at attenuations of 832 or more.
inline std::int32_t operator_out(const ym2612_operator &op, std::uint32_t am, std::uint32_t x,
                                 std::uint32_t mask)
{
    std::uint32_t e = (op.am_enable & am) + op.env_out;
    // 832 x 8 is 6,656, the end of the power table. Testing before the multiplication also keeps a
    // huge attenuation from wrapping back into the table.
    if (e >= ym2612_silent_attenuation)
        return 0;
    // Adding 8 * e leaves bit 0, the sign, untouched. The mask makes the phase plus modulation
    // wrap around one cycle, for negative modulation as well.
    std::uint32_t p = ym2612_log_sine_table[((op.phase >> 10) + x) & 1023] + 8 * e;
    if (p >= ym2612_power_entries)
        return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ym2612_power_table[p]) & mask);
}

inline std::uint32_t modulated_step(const ym2612_state &s, const ym2612_operator &op,
                                    std::uint32_t freq_word, std::int32_t offset,
                                    std::uint8_t key_code)
{
    // Works in half F-number units; the 12-bit mask drops the block, which returns as the shift.
    // Word 0x2400 (block 4, F-number 0x400) with offset 2 gives 0x802 << 4 >> 2 = 0x2008, against
    // 0x2000 unmodulated.
    std::uint32_t b = (((2 * freq_word + static_cast<std::uint32_t>(offset)) & 0xFFF)
                       << (freq_word >> 11)) >> 2;
    std::uint32_t detuned =
        (static_cast<std::uint32_t>(s.detune_table[op.detune_row][key_code]) + b) & 0x1FFFF;
    return (detuned * op.multiple) >> 1;
}

inline std::int32_t pm_offset(std::uint32_t freq_word, std::uint32_t depth, std::uint32_t step)
{
    // Bits 4-10 of the word shifted by 4 become f x 256; depth is already a multiple of 32, so the
    // three parts never overlap.
    return ym2612_pm_offset_table[((freq_word & 0x7F0) << 4) + depth + step];
}

void advance_phases(ym2612_state &s, ym2612_channel &ch, bool special)
{
    if (ch.pm_depth == 0) {
        for (auto &op : ch.op)
            op.phase += op.phase_step;
        return;
    }
    if (!special) {
        std::int32_t o = pm_offset(ch.freq_word, ch.pm_depth, s.lfo_pm_step);
        if (o == 0) {
            for (auto &op : ch.op)
                op.phase += op.phase_step;
        } else {
            for (auto &op : ch.op)
                op.phase += modulated_step(s, op, ch.freq_word, o, ch.key_code);
        }
        return;
    }
    for (int k = 0; k < 4; ++k) {
        ym2612_operator &op = ch.op[k];
        // In special mode each operator looks up its own offset, because the offset depends on the
        // frequency word and the first three operators have separate ones.
        std::uint32_t fw = ch3_slot[k] == 3 ? ch.freq_word : s.ch3_freq_word[ch3_slot[k]];
        std::int32_t o = pm_offset(fw, ch.pm_depth, s.lfo_pm_step);
        op.phase += o == 0 ? op.phase_step : modulated_step(s, op, fw, o, ch.key_code);
    }
}

// An operator that is off at a silent attenuation stays silent for a whole call: nothing inside
// a call starts an envelope except the CSM key-on of channel 3, and an off envelope never moves.
bool quiet(const ym2612_operator &op)
{
    return op.env_state == ym2612_env_off && op.env_out >= ym2612_silent_attenuation;
}

// Quiet: every operator of the channel is quiet, so each output is 0 without its table reads;
// feedback history, routing, delay and phases still run as on a sounding channel.
template <bool Quiet>
inline std::int32_t render_channel(ym2612_state &s, ym2612_channel &ch, bool special)
{
    const std::uint32_t *mask = s.output_mask[ch.algorithm];
    std::uint32_t am = s.lfo_am_level >> ch.am_shift;
    std::int32_t cell[5] = {0, 0, 0, 0, 0};
    // The value left by the previous sample enters first, so the operator it modulates hears it
    // one sample late.
    cell[ch.delay_target] = ch.delay_value;

    // Operator 1, modulated only by its own last two outputs.
    std::int32_t h0 = ch.op1_history[0], h1 = ch.op1_history[1];
    // A shift of 10 stands for no feedback; up to 9 the sum of the last two outputs is scaled
    // down, so 4000 + 4200 at shift 9 offsets the phase by 16 table steps.
    std::uint32_t fb = ch.fb_shift <= 9 ? static_cast<std::uint32_t>((h0 + h1) >> ch.fb_shift) : 0;
    std::int32_t o1 = Quiet ? 0 : operator_out(ch.op[0], am, fb, mask[0]);
    ch.op1_history[0] = h1;
    ch.op1_history[1] = o1;
    // Without a single route, operator 1 feeds operators 2 and 4 now and the delay cell for the
    // next sample.
    if (ch.route_op1 == ym2612_cell_none) {
        cell[ym2612_cell_delay] = o1;
        cell[ym2612_cell_op2_input] = o1;
        cell[ym2612_cell_op4_input] = o1;
    } else {
        cell[ch.route_op1] = o1;
    }
    if constexpr (!Quiet) {
        // The array is in register order, so op[1] is operator 3 and op[2] operator 2, while masks
        // and routes count by operator. Operator 3 reads its input before operator 2 runs, so
        // operator 2 can reach it only through the delay cell. The unsigned shift suits negative
        // input because only ten bits are used: -2 becomes 1023, which is -1.
        cell[ch.route_op3] += operator_out(
            ch.op[1], am, static_cast<std::uint32_t>(cell[ym2612_cell_op3_input]) >> 1, mask[2]);
        cell[ch.route_op2] += operator_out(
            ch.op[2], am, static_cast<std::uint32_t>(cell[ym2612_cell_op2_input]) >> 1, mask[1]);
        cell[ym2612_cell_channel] += operator_out(
            ch.op[3], am, static_cast<std::uint32_t>(cell[ym2612_cell_op4_input]) >> 1, mask[3]);
    }
    ch.delay_value = cell[ym2612_cell_delay];
    advance_phases(s, ch, special);
    return cell[ym2612_cell_channel];
}

void lfo_step(ym2612_state &s)
{
    // A rate of 0 freezes the LFO with its divider, position and levels as they are.
    if (s.lfo_rate == 0 || ++s.lfo_divider < s.lfo_rate)
        return;
    s.lfo_divider = 0;
    s.lfo_position = static_cast<std::uint8_t>((s.lfo_position + 1) & 127);
    // A triangle over 128 positions: 126 at position 0, 0 at 63 and 64, and 126 again at 127. The
    // pitch step changes every fourth position.
    s.lfo_am_level = s.lfo_position < 64 ? (63u - s.lfo_position) * 2 : (s.lfo_position - 64u) * 2;
    s.lfo_pm_step = s.lfo_position >> 2;
}

void timer_a_and_csm(ym2612_state &s, std::uint32_t mode_bits)
{
    // The flag delays the key-off by one sample: a key-on leaves 1, the next call shifts it to 2,
    // and the test below releases the keys. If the timer expires again at that moment, the early
    // return keeps them down.
    s.csm_key_flag = static_cast<std::uint8_t>(s.csm_key_flag << 1);
    if ((mode_bits & 1) && --s.timer_a_count <= 0) {
        if (mode_bits & 4)
            s.status |= 1;
        // The reload happens whether or not bit 2 lets the status flag be set.
        s.timer_a_count = s.timer_a_period;
        if ((mode_bits & 0xC0) == 0x80) {
            for (auto &op : s.channels[2].op)
                ym2612_csm_key_on(op);
            s.csm_key_flag = 1;
            return;
        }
    }
    if (s.csm_key_flag & 2) {
        for (auto &op : s.channels[2].op)
            ym2612_csm_key_off(op);
        s.csm_key_flag = 0;
    }
}

std::int32_t clamp_channel(std::int32_t v) { return v < -8192 ? -8192 : (v > 8191 ? 8191 : v); }

// Adds one channel's output to both sides.
inline void mix_channel(const ym2612_state &s, int c, std::int32_t out, bool offsets, std::int32_t &left,
                        std::int32_t &right)
{
    const std::int32_t v = clamp_channel(out);
    left += v & s.pan_mask[c][0];
    right += v & s.pan_mask[c][1];
    if (offsets) {
        // The discrete chip's DAC: a negative output sits lower by 96 on an enabled
        // side and 128 on a muted one; a positive one adds 128 either way.
        if (v < 0) {
            left -= 32 * (4 - (s.pan_mask[c][0] & 1));
            right -= 32 * (4 - (s.pan_mask[c][1] & 1));
        } else {
            left += 128;
            right += 128;
        }
    }
}

// A quiet channel whose feedback history and delay cell hold 0 outputs 0 for the whole call and
// changes nothing but its phases; without PM those move by the same step every sample.
bool settled(const ym2612_channel &ch, bool silent)
{
    return silent && ch.op1_history[0] == 0 && ch.op1_history[1] == 0 && ch.delay_value == 0 &&
           ch.pm_depth == 0;
}

} // namespace

void ym2612_render(std::int32_t (*destination)[2], std::int32_t count)
{
    ym2612_state &s = ym2612;
    const std::uint32_t mode_bits = s.mode_bits;
    // This must come first: the envelope steps and the phase advances below use the refreshed
    // rates and steps.
    refresh_phase_steps(mode_bits);

    const bool special = ch3_special(mode_bits);
    const bool dac = s.dac_enable != 0;
    // The DAC takes the sixth channel's place: its operators are neither rendered nor
    // phase-advanced, though their envelopes still run.
    const int sounding = dac ? 5 : 6;
    const bool offsets = s.chip_type == 0;
    const bool csm = (mode_bits & 0xC0) == 0x80;
    bool any_ssg = false;
    for (const auto &ch : s.channels)
        for (const auto &op : ch.op)
            any_ssg |= (op.ssg_eg & 8) != 0;
    bool silent[6];
    for (int c = 0; c < 6; ++c) {
        const auto &op = s.channels[c].op;
        // Channel 3 in CSM mode never counts as silent, since the timer can key it on halfway
        // through the call.
        silent[c] = quiet(op[0]) && quiet(op[1]) && quiet(op[2]) && quiet(op[3]) && !(c == 2 && csm);
    }

    // Settled channels add a constant; the others are rendered sample by sample.
    bool still[6] = {};
    int active[6], active_count = 0;
    // A zero output takes the non-negative branch of mix_channel, so each settled channel
    // contributes the same 128 to both sides.
    std::int32_t settled_sum = 0;
    for (int c = 0; c < sounding; ++c) {
        still[c] = settled(s.channels[c], silent[c]);
        if (!still[c])
            active[active_count++] = c;
        else if (offsets)
            settled_sum += 128;
    }
    // Only a CSM key-on starts an envelope inside a call, so the envelopes that are off at its
    // start stay off except channel 3's in CSM mode.
    ym2612_operator *moving[24];
    int moving_count = 0;
    for (int c = 0; c < 6; ++c)
        for (auto &op : s.channels[c].op)
            if (op.env_state != ym2612_env_off || (c == 2 && csm))
                moving[moving_count++] = &op;

    for (std::int32_t i = 0; i < count; ++i) {
        if (any_ssg)
            for (auto &ch : s.channels)
                for (auto &op : ch.op)
                    ssg_update(op);
        std::int32_t left = settled_sum, right = settled_sum;
        for (int k = 0; k < active_count; ++k) {
            const int c = active[k];
            const std::int32_t out = silent[c] ? render_channel<true>(s, s.channels[c], special && c == 2)
                                               : render_channel<false>(s, s.channels[c], special && c == 2);
            mix_channel(s, c, out, offsets, left, right);
        }
        if (dac)
            mix_channel(s, 5, s.dac_sample, offsets, left, right);

        // The LFO and envelopes move after the outputs are taken, so their new values are heard
        // from the next sample on.
        lfo_step(s);
        if (++s.env_divider >= 3) {
            s.env_divider = 0;
            // The counter wraps from 4095 to 1, skipping 0, which would pass the tick test of
            // every shift at once.
            s.env_counter = s.env_counter >= 4095 ? 1 : s.env_counter + 1;
            for (int k = 0; k < moving_count; ++k)
                envelope_step(*moving[k], s.env_counter);
        }

        destination[i][0] = left;
        destination[i][1] = right;

        // Runs last, so a CSM key-on sounds from the following sample.
        timer_a_and_csm(s, mode_bits);
    }

    // Settled channels catch up in one multiplication; unsigned wrapping gives the same phase as
    // count single additions.
    if (count > 0)
        for (int c = 0; c < sounding; ++c)
            if (still[c])
                for (auto &op : s.channels[c].op)
                    op.phase += op.phase_step * static_cast<std::uint32_t>(count);

    // Timer B is charged once for the whole call, so its status bit appears at the end however
    // often it expired.
    if (mode_bits & 2) {
        s.timer_b_count -= count > 0 ? count : 0;
        if (s.timer_b_count <= 0) {
            if (mode_bits & 8)
                s.status |= 2;
            // A call can span several periods, and the remainder carries over: count 10 less 40
            // samples is -30, and a period of 16 brings it to 2. The period must be positive for
            // the loop to end.
            while (s.timer_b_count <= 0)
                s.timer_b_count += s.timer_b_period;
        }
    }
}
