// YM2612 register side: the two ports, the mode registers (LFO, timers, key on, DAC), the
// operator and channel registers, key-on and key-off with their CSM forms, the variants and the
// reset. Writes only update cached values and mark phase steps stale; the renderer recomputes a
// stale channel once per call.
#include "core/sound/ym2612.h"

#include "core/sound/ym2612_tables.h"

// The single chip record that the register functions below act on. Set-up has an order:
// ym2612_build_tables wipes the record and opens all output masks, so ym2612_set_chip_type must
// follow it for the masks to match the type again. ym2612_clear_chip then resets the registers and
// leaves type, masks and detune table alone.
ym2612_state ym2612;

namespace {

// Key-on bits 4-7 are operators 1-4; the record holds them in the order 1, 3, 2, 4.
constexpr int key_bit_operator[4] = {0, 2, 1, 3};

struct route_set {
    std::uint8_t op1, op2, op3, delay_target;
};
// Columns are the targets of operators 1, 2 and 3, then the cell that receives the delayed value.
// In algorithm 0, operator 1 feeds operator 2, operator 2 goes through the delay cell to operator
// 3, and operator 3 feeds operator 4. Where the delay cell is its own target, as in algorithm 7,
// it reaches no operator.
constexpr route_set algorithm_routes[8] = {
    {ym2612_cell_op2_input, ym2612_cell_delay, ym2612_cell_op4_input, ym2612_cell_op3_input},
    {ym2612_cell_delay, ym2612_cell_delay, ym2612_cell_op4_input, ym2612_cell_op3_input},
    {ym2612_cell_op4_input, ym2612_cell_delay, ym2612_cell_op4_input, ym2612_cell_op3_input},
    {ym2612_cell_op2_input, ym2612_cell_delay, ym2612_cell_op4_input, ym2612_cell_op4_input},
    {ym2612_cell_op2_input, ym2612_cell_channel, ym2612_cell_op4_input, ym2612_cell_delay},
    {ym2612_cell_none, ym2612_cell_channel, ym2612_cell_channel, ym2612_cell_op3_input},
    {ym2612_cell_op2_input, ym2612_cell_channel, ym2612_cell_channel, ym2612_cell_delay},
    {ym2612_cell_channel, ym2612_cell_channel, ym2612_cell_channel, ym2612_cell_delay},
};

// Carriers by algorithm, operators 1-4: the outputs that reach the DAC.
constexpr bool carrier[8][4] = {
    {false, false, false, true}, {false, false, false, true}, {false, false, false, true},
    {false, false, false, true}, {false, true, false, true},  {false, true, true, true},
    {false, true, true, true},   {true, true, true, true},
};

// Caches the shift and row for a base rate plus rate_scale. The pair is a copy, so it has to be
// set again whenever either part of the index changes.
void set_rate_pair(ym2612_operator &op, int which, std::uint32_t index)
{
    op.rates[which][0] = ym2612_rate_shift_table[index];
    op.rates[which][1] = ym2612_rate_row_table[index];
}

void set_attack_pair(ym2612_operator &op)
{
    std::uint32_t index = op.ar_base + op.rate_scale;
    // From 94 up the attack is instant. AR 31 gets there alone, 32 + 2 x 31 = 94; AR 30 gives 92
    // and needs a rate_scale of 2. start_envelope tests the same limit, and the two must agree.
    if (index < 94) {
        set_rate_pair(op, ym2612_rate_attack, index);
    } else {
        op.rates[ym2612_rate_attack][0] = 0;
        op.rates[ym2612_rate_attack][1] = ym2612_zero_row;
    }
}

// Rate 0 stays at 0 instead of becoming 32, which sets it apart from the slowest real rate: 1
// gives 34 and 31 gives 94.
std::uint32_t rate_base(std::uint32_t rate) { return rate ? 32 + 2 * rate : 0; }

// The first stored operator's step is the flag for the whole channel, so all four operators count
// as stale when it holds the marker.
void mark_stale(ym2612_channel &ch) { ch.op[0].phase_step = ym2612_stale_step; }

// Keyed on: attack from the current level, or straight on when the rate is instant.
void start_envelope(ym2612_operator &op)
{
    op.phase = 0;
    op.ssg_invert = 0;
    // A sustain level of 0 is already reached when the attack ends at level 0, so decay is
    // skipped.
    std::uint8_t after_attack = op.sustain_level ? ym2612_env_decay : ym2612_env_sustain;
    if (op.ar_base + op.rate_scale < 94) {
        // The level is not reset on key-on: a note struck during a release attacks from where it
        // is, and one already at 0 has no attack to run.
        op.env_state = op.level > 0 ? std::uint8_t{ym2612_env_attack} : after_attack;
    } else {
        op.level = 0;
        op.env_state = after_attack;
    }
    // ssg_invert was just cleared, so the output is inverted exactly when the enable and invert
    // bits are both set.
    op.env_out = (op.ssg_eg & 0x0C) == 0x0C ? ym2612_inverted_out(op)
                                            : static_cast<std::uint32_t>(op.level) + op.total_level;
}

void release_envelope(ym2612_operator &op)
{
    op.env_state = ym2612_env_release;
    if (op.ssg_eg & 8) {
        // An inverted output is turned back into a level, which can go below 0.
        if (op.ssg_invert != (op.ssg_eg & 4))
            op.level = 0x200 - op.level;
        // Tested after the conversion: an inverted level of 0 becomes 0x200 and goes straight to
        // silent and off, while 0x180 becomes 0x80 and releases from there.
        if (op.level >= 0x200) {
            op.level = 0x3FF;
            op.env_state = ym2612_env_off;
        }
    }
    // The plain sum is right even for an operator that was inverted, because the inversion is now
    // part of the level itself.
    op.env_out = static_cast<std::uint32_t>(op.level) + op.total_level;
}

// The high byte holds the block in bits 3-5 and the top three F-number bits in bits 0-2. With high
// 0x22 and low 0x69 the F-number is 617 and the block 4, so base_step is (617 << 4) >> 1 = 4,936
// and freq_word is 8,809. Shifting left first keeps the F-number's lowest bit for every block but
// 0.
void set_frequency(std::uint8_t high, std::uint32_t low, std::uint8_t &key_code,
                   std::uint32_t &base_step, std::uint32_t &freq_word)
{
    std::uint32_t fnum = (high & 7u) * 256 + low;
    std::uint32_t block = high >> 3;
    key_code = static_cast<std::uint8_t>(block * 4 + ym2612_key_code_table[fnum >> 7]);
    base_step = (fnum << block) >> 1;
    freq_word = block * 2048 + fnum;
}

void write_mode_register(std::uint32_t reg, std::uint32_t data)
{
    ym2612_state &s = ym2612;
    switch (reg) {
    case 0x22:
        // Enabling changes only the rate, so a running LFO keeps its position. Disabling puts
        // position, divider and both outputs back to their reset values.
        if (data & 8) {
            s.lfo_rate = ym2612_lfo_rate_table[data & 7];
        } else {
            s.lfo_divider = 0;
            s.lfo_rate = 0;
            s.lfo_position = 0;
            s.lfo_pm_step = 0;
            s.lfo_am_level = 126;
        }
        break;
    case 0x24:
        // Timer A's ten bits come from two registers, the upper eight here and the lower two from
        // 0x25, and each write keeps the other's part. A value of 1,023 gives a period of 1
        // sample, 0 gives 1,024. The running count is left alone.
        s.timer_a_value = (s.timer_a_value & 3) | (data << 2);
        s.timer_a_period = 1024 - static_cast<std::int32_t>(s.timer_a_value);
        break;
    case 0x25:
        s.timer_a_value = (s.timer_a_value & 0x3FC) | (data & 3);
        s.timer_a_period = 1024 - static_cast<std::int32_t>(s.timer_a_value);
        break;
    case 0x26:
        s.timer_b_value = data;
        // Timer B counts in units of 16 samples: 255 gives 16 and 0 gives 4,096.
        s.timer_b_period = (256 - static_cast<std::int32_t>(data)) * 16;
        break;
    case 0x27: {
        std::uint32_t m = s.mode_bits;
        // Bits 6-7 choose where channel 3 takes its operator frequencies from, so a change makes
        // its steps stale.
        if ((data ^ m) & 0xC0) {
            mark_stale(s.channels[2]);
            // Leaving CSM while its key is held has to release the operators here. Those also
            // keyed on through 0x28 go on sounding, since ym2612_csm_key_off passes over them.
            if ((data & 0xC0) != 0x80 && s.csm_key_flag) {
                for (auto &op : s.channels[2].op)
                    ym2612_csm_key_off(op);
                s.csm_key_flag = 0;
            }
        }
        // A timer is loaded only when its bit goes from 0 to 1; writing 0x27 again with the bit
        // still set does not restart the count.
        if ((data & 1) && !(m & 1))
            s.timer_a_count = s.timer_a_period;
        if ((data & 2) && !(m & 2))
            s.timer_b_count = s.timer_b_period;
        s.mode_bits = data;
        // Bits 4 and 5 clear the timer A and B flags: 0x10 clears status bit 0.
        s.status &= static_cast<std::uint8_t>(~(data >> 4));
        break;
    }
    case 0x28: {
        // The low two bits name a channel within a part and 3 names none. With bit 2 added, 0xF5
        // reaches channels[4] and keys all four operators on.
        if ((data & 3) == 3)
            break;
        ym2612_channel &ch = s.channels[(data & 3) + ((data & 4) ? 3 : 0)];
        for (int bit = 0; bit < 4; ++bit) {
            ym2612_operator &op = ch.op[key_bit_operator[bit]];
            // Each write sets all four operators, so a clear bit is a key-off and not "no change".
            if (data & (0x10u << bit))
                ym2612_key_on(op);
            else
                ym2612_key_off(op);
        }
        break;
    }
    case 0x2A:
        // Centres the unsigned sample: 128 becomes 0, 0 becomes -8,192 and 255 becomes 8,128.
        s.dac_sample = (static_cast<std::int32_t>(data) - 128) * 64;
        break;
    case 0x2B:
        s.dac_enable = static_cast<std::uint8_t>(data & 0x80);
        break;
    default:
        break; // 0x20, 0x21, 0x23, 0x29, 0x2C-0x2F
    }
}

void write_operator_register(ym2612_channel &ch, ym2612_operator &op, std::uint32_t group,
                             std::uint32_t data)
{
    switch (group) {
    case 0x30:
        op.multiple = (data & 15) ? 2 * (data & 15) : 1;
        op.detune_row = static_cast<std::uint8_t>((data >> 4) & 7);
        mark_stale(ch);
        break;
    case 0x40:
        op.total_level = (data & 0x7F) * 8;
        // The inverted form applies only from sustain up, because release_envelope has already
        // folded the inversion into the level.
        op.env_out = ym2612_is_inverted(op) && op.env_state >= ym2612_env_sustain
                         ? ym2612_inverted_out(op)
                         : static_cast<std::uint32_t>(op.level) + op.total_level;
        break;
    case 0x50: {
        op.ar_base = rate_base(data & 31);
        auto ks = static_cast<std::uint8_t>(3 - (data >> 6));
        // Key scaling feeds the rates of the operator, so a new shift marks the channel stale; an
        // unchanged one avoids the recalculation.
        if (ks != op.ks_shift) {
            op.ks_shift = ks;
            mark_stale(ch);
        }
        set_attack_pair(op);
        break;
    }
    case 0x60:
        op.d1r_base = rate_base(data & 31);
        // A full mask lets the AM level be switched by an AND instead of a branch.
        op.am_enable = (data & 0x80) ? 0xFFFFFFFF : 0;
        set_rate_pair(op, ym2612_rate_decay, op.d1r_base + op.rate_scale);
        break;
    case 0x70:
        op.d2r_base = rate_base(data & 31);
        set_rate_pair(op, ym2612_rate_sustain, op.d2r_base + op.rate_scale);
        break;
    case 0x80:
        op.sustain_level = ym2612_sustain_level_table[data >> 4];
        // If the new sustain level has already been passed, decay ends at once.
        if (op.env_state == ym2612_env_decay && op.level >= op.sustain_level)
            op.env_state = ym2612_env_sustain;
        // The four-bit release rate acts as a five-bit one with its lowest bit set, so even 0
        // gives 34 and the release still moves; 15 gives 94.
        op.rr_base = 34 + 4 * (data & 15);
        set_rate_pair(op, ym2612_rate_release, op.rr_base + op.rate_scale);
        break;
    case 0x90:
        op.ssg_eg = static_cast<std::uint8_t>(data & 0x0F);
        if (op.env_state >= ym2612_env_sustain)
            op.env_out = (data & 8) && op.ssg_invert != (data & 4)
                             ? ym2612_inverted_out(op)
                             : static_cast<std::uint32_t>(op.level) + op.total_level;
        break;
    default:
        break;
    }
}

void write_channel_register(std::uint32_t part, std::uint32_t reg, std::uint32_t data)
{
    ym2612_state &s = ym2612;
    std::uint32_t slot = reg & 3;
    // slot is 0-2, because ym2612_set_register turns away addresses ending in 3.
    ym2612_channel &ch = s.channels[slot + 3 * part];
    switch (reg & 0xFC) {
    case 0xA0:
        // The low byte commits the pair, so the high byte must be written first. One latch serves
        // all six channels: a high byte written for one channel is used by whichever low byte
        // comes next.
        set_frequency(s.freq_high_latch, data, ch.key_code, ch.base_step, ch.freq_word);
        mark_stale(ch);
        break;
    case 0xA4:
        s.freq_high_latch = static_cast<std::uint8_t>(data & 0x3F);
        break;
    case 0xA8:
        if (part)
            break;
        set_frequency(s.ch3_freq_high_latch, data, s.ch3_key_code[slot], s.ch3_base_step[slot],
                      s.ch3_freq_word[slot]);
        mark_stale(s.channels[2]);
        break;
    case 0xAC:
        if (!part)
            s.ch3_freq_high_latch = static_cast<std::uint8_t>(data & 0x3F);
        break;
    case 0xB0:
        ch.algorithm = static_cast<std::uint8_t>(data & 7);
        ch.fb_shift = static_cast<std::uint8_t>(10 - ((data >> 3) & 7));
        ym2612_set_routes(ch);
        break;
    case 0xB4:
        ch.pm_depth = (data & 7) * 32;
        ch.am_shift = ym2612_am_shift_table[(data >> 4) & 3];
        s.pan_mask[slot + 3 * part][0] = (data & 0x80) ? -1 : 0;
        s.pan_mask[slot + 3 * part][1] = (data & 0x40) ? -1 : 0;
        break;
    default:
        break;
    }
}

} // namespace

void ym2612_set_routes(ym2612_channel &ch)
{
    const route_set &r = algorithm_routes[ch.algorithm & 7];
    ch.route_op1 = r.op1;
    ch.route_op2 = r.op2;
    ch.route_op3 = r.op3;
    // Operator 4 goes to the channel output in all eight algorithms, so the route table has no
    // column for it.
    ch.route_op4 = ym2612_cell_channel;
    ch.delay_target = r.delay_target;
}

void ym2612_key_on(ym2612_operator &op)
{
    // A key already down does not retrigger. While CSM holds the key the envelope is already
    // running, so only the register's key state is recorded.
    if (!op.key_on && !ym2612.csm_key_flag)
        start_envelope(op);
    op.key_on = 1;
}

void ym2612_key_off(ym2612_operator &op)
{
    // While CSM holds the key the note goes on. The state test keeps an operator that is releasing
    // or off from being released again.
    if (op.key_on && !ym2612.csm_key_flag && op.env_state > ym2612_env_release)
        release_envelope(op);
    op.key_on = 0;
}

// Leaves key_on alone, so the register key and the CSM key stay separate. csm_key_flag must still
// be clear when this runs for each operator, or nothing starts.
void ym2612_csm_key_on(ym2612_operator &op)
{
    if (!op.key_on && !ym2612.csm_key_flag)
        start_envelope(op);
}

// Has no csm_key_flag test, because the mode write calls it while the flag is still set.
void ym2612_csm_key_off(ym2612_operator &op)
{
    if (!op.key_on && op.env_state > ym2612_env_release)
        release_envelope(op);
}

void ym2612_build_tables()
{
    // The type is carried across the wipe, which clears everything else in the record.
    std::int32_t type = ym2612.chip_type;
    ym2612 = ym2612_state{};
    ym2612.chip_type = type;
    ym2612_build_computed_tables();
    for (int d = 0; d < 4; ++d)
        for (int k = 0; k < 32; ++k) {
            ym2612.detune_table[d][k] = ym2612_detune_base_table[d][k];
            // Rows 4-7 are rows 0-3 with the sign turned, so the three detune bits index the table
            // directly.
            ym2612.detune_table[d + 4][k] = -ym2612_detune_base_table[d][k];
        }
    for (auto &row : ym2612.output_mask)
        for (auto &m : row)
            m = 0xFFFFFFFF;
}

void ym2612_set_chip_type(std::int32_t type)
{
    ym2612.chip_type = type;
    // Below type 2 the carriers keep only their upper 9 bits, the discrete chip's DAC width.
    for (int a = 0; a < 8; ++a)
        for (int n = 0; n < 4; ++n)
            if (carrier[a][n])
                ym2612.output_mask[a][n] = type < 2 ? 0xFFFFFFE0 : 0xFFFFFFFF;
}

void ym2612_clear_chip()
{
    ym2612_state &s = ym2612;
    s.timer_b_value = 0;
    s.timer_b_period = 4096;
    s.timer_b_count = 0;
    s.timer_a_value = 0;
    s.timer_a_period = 1024;
    s.timer_a_count = 0;
    s.lfo_divider = 0;
    s.lfo_rate = 0;
    s.lfo_am_level = 126;
    s.lfo_pm_step = 0;
    s.lfo_position = 0;
    // Only the two timer flags are cleared; other status bits stay.
    s.status &= static_cast<std::uint8_t>(~3);
    s.env_counter = 0;
    s.env_divider = 0;
    s.csm_key_flag = 0;
    s.dac_enable = 0;
    s.dac_sample = 0;
    s.mode_bits = 0x30;
    for (auto &ch : s.channels) {
        ch.op1_history[0] = ch.op1_history[1] = 0;
        ch.delay_value = 0;
        for (auto &op : ch.op) {
            op.phase_step = ym2612_stale_step;
            op.phase = 0;
            op.env_state = ym2612_env_off;
            op.level = 0x3FF;
            op.env_out = 0x3FF;
            op.ssg_invert = 0;
            op.key_on = 0;
        }
    }
    // Both sides of all six channels are switched on, where a 0 from the loop below would mute
    // them.
    for (std::uint32_t r : {0xB6u, 0xB5u, 0xB4u}) {
        ym2612_set_register(r, 0xC0);
        ym2612_set_register(0x100 + r, 0xC0);
    }
    // The downward order matters: the high-byte registers 0xAC-0xAE and 0xA4-0xA6 clear their
    // latches before the low bytes at 0xA8-0xAA and 0xA0-0xA2 commit them, so no old block or
    // F-number bits survive.
    for (std::uint32_t r = 0xB2; r >= 0x30; --r) {
        ym2612_set_register(r, 0);
        ym2612_set_register(0x100 + r, 0);
    }
}

void ym2612_write_port(std::int32_t port, std::int32_t data)
{
    auto value = static_cast<std::uint32_t>(data) & 0xFF;
    ym2612_state &s = ym2612;
    if (port == 0) {
        s.address_latch = static_cast<std::uint16_t>(value);
    } else if (port == 2) {
        // Bit 8 marks part II. It also puts 0x120-0x12F outside the mode range tested below, and
        // ym2612_set_register then drops them. Ports 1 and 3 both write to the latched address.
        s.address_latch = static_cast<std::uint16_t>(0x100 | value);
    } else if (s.address_latch >= 0x20 && s.address_latch <= 0x2F) {
        write_mode_register(s.address_latch, value);
    } else {
        ym2612_set_register(s.address_latch, value);
    }
}

void ym2612_set_register(std::uint32_t address, std::uint32_t data)
{
    std::uint32_t part = (address >> 8) & 1;
    std::uint32_t reg = address & 0xFF;
    data &= 0xFF;
    if (reg < 0x30 || reg >= 0xB8 || (reg & 3) == 3)
        return;
    if (reg < 0xA0) {
        // Bits 0-1 pick the channel and bits 2-3 the operator in stored order: 0x44 is
        // channels[0].op[1], operator 3.
        ym2612_channel &ch = ym2612.channels[(reg & 3) + 3 * part];
        write_operator_register(ch, ch.op[(reg >> 2) & 3], reg & 0xF0, data);
    } else {
        write_channel_register(part, reg, data);
    }
}

std::uint8_t ym2612_read_status() { return ym2612.status; }
