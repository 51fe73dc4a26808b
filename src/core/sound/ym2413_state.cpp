// YM2413 save block: the chip record's own byte layout (5,984 bytes, little-endian), written
// and read field by field with the padding as zeros. Loading brings every field that indexes a
// table, counts a shift or paces a loop back to what register writes produce; the constant
// steps and the F-number table are restored from their definitions, not from the block.
#include "core/sound/ym2413.h"

#include "core/sound/ym2413_tables.h"
#include "core/state_io.h"

namespace {

// Writes one operator as 84 bytes. The zeros after a run of byte fields bring the next 32-bit
// field back to a multiple of four. load_slot reads the same sequence, so a field added, dropped
// or moved here has to change there as well.
void save_slot(state_writer &w, const ym2413_slot &sl)
{
    w.u32(sl.attack_rate);
    w.u32(sl.decay_rate);
    w.u32(sl.release_rate);
    w.u8(sl.ksr_shift);
    w.u8(sl.ksl_shift);
    w.u8(sl.ksr);
    w.u8(sl.mul);
    w.u32(sl.phase);
    w.u32(sl.phase_step);
    w.u8(sl.fb_shift);
    w.zeros(3);
    w.u32(static_cast<std::uint32_t>(sl.mod_out[0]));
    w.u32(static_cast<std::uint32_t>(sl.mod_out[1]));
    w.u8(sl.sustained);
    w.u8(sl.eg_state);
    w.zeros(2);
    w.u32(sl.tl);
    w.u32(static_cast<std::uint32_t>(sl.tl_ksl));
    w.u32(static_cast<std::uint32_t>(sl.envelope));
    w.u32(sl.sustain_level);
    // The order in the braces is the byte order of the block: each shift precedes its select,
    // which is how load_pair takes them back.
    for (std::uint8_t v : {sl.dp_shift, sl.dp_select, sl.ar_shift, sl.ar_select, sl.dr_shift,
                           sl.dr_select, sl.rr_shift, sl.rr_select, sl.rs_shift, sl.rs_select})
        w.u8(v);
    w.zeros(2);
    w.u32(sl.key);
    w.u32(sl.am_mask);
    w.u8(sl.vibrato);
    w.zeros(3);
    w.u32(sl.wave_offset);
}

std::uint32_t at_most(std::uint32_t v, std::uint32_t hi) { return v > hi ? hi : v; }

std::uint8_t at_most8(std::uint8_t v, std::uint8_t hi) { return v > hi ? hi : v; }

// Expects lo <= hi. Out-of-range values go to the nearer limit instead of wrapping.
std::int32_t clamp(std::int32_t v, std::int32_t lo, std::int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// A shift stops at 13, the largest in ym2413_eg_rate_shift. A select is cut down to a row start of
// at most 112, whose eight increments end at entry 119, the last of ym2413_eg_increment: 45
// becomes 40 and 117 becomes 112.
void load_pair(state_reader &r, std::uint8_t &shift, std::uint8_t &select)
{
    shift = at_most8(r.u8(), 13);
    select = static_cast<std::uint8_t>(at_most8(r.u8(), 112) & ~7u);
}

void load_slot(state_reader &r, ym2413_slot &sl)
{
    // Rates index the 96-entry rate tables together with ksr (at most 15).
    sl.attack_rate = at_most(r.u32(), 76);
    // The limit 76 is 16 + 4 x 15, the highest base rate; with ksr at 15 the index reaches 91.
    sl.decay_rate = at_most(r.u32(), 76);
    sl.release_rate = at_most(r.u32(), 76);
    sl.ksr_shift = at_most8(r.u8(), 2);
    sl.ksl_shift = at_most8(r.u8(), 31);
    sl.ksr = r.u8() & 15;
    sl.mul = at_most8(r.u8(), 30);
    sl.phase = r.u32();
    sl.phase_step = r.u32();
    sl.fb_shift = at_most8(r.u8(), 15);
    r.skip(3);
    // The cast to signed comes before the clamp, so a stored negative output keeps its sign.
    sl.mod_out[0] = clamp(static_cast<std::int32_t>(r.u32()), -2048, 2048);
    sl.mod_out[1] = clamp(static_cast<std::int32_t>(r.u32()), -2048, 2048);
    sl.sustained = r.u8() & 0x20;
    sl.eg_state = at_most8(r.u8(), ym2413_eg_damp);
    r.skip(2);
    sl.tl = at_most(r.u32(), 126);
    // A stored 0xFFFFFFFF reads as -1 here and is raised to 0.
    sl.tl_ksl = clamp(static_cast<std::int32_t>(r.u32()), 0, 255);
    sl.envelope = clamp(static_cast<std::int32_t>(r.u32()), 0, 255);
    sl.sustain_level = at_most(r.u32(), 120);
    load_pair(r, sl.dp_shift, sl.dp_select);
    load_pair(r, sl.ar_shift, sl.ar_select);
    load_pair(r, sl.dr_shift, sl.dr_select);
    load_pair(r, sl.rr_shift, sl.rr_select);
    load_pair(r, sl.rs_shift, sl.rs_select);
    r.skip(2);
    sl.key = r.u32() & 3;
    sl.am_mask = r.u32();
    sl.vibrato = r.u8();
    r.skip(3);
    // Leaves 0 or 1,024, the starts of the full and the half sine in ym2413_sin_table.
    sl.wave_offset = r.u32() & 1024;
}

} // namespace

int ym2413_save_state(std::uint8_t *buffer)
{
    const ym2413_chip &s = ym2413;
    state_writer w{buffer};
    for (const auto &ch : s.channels) {
        for (const auto &sl : ch.slot)
            save_slot(w, sl);
        w.u32(ch.block_fnum);
        w.u32(ch.base_step);
        w.u32(ch.ksl_base);
        w.u8(ch.kcode);
        w.u8(ch.sustain_on);
        w.zeros(2);
    }
    for (std::uint8_t v : s.instvol)
        w.u8(v);
    w.zeros(3);
    w.u32(s.eg_counter);
    w.u32(s.eg_timer);
    w.u32(s.eg_timer_step);
    w.u32(s.eg_timer_period);
    w.u8(s.rhythm);
    w.zeros(3);
    w.u32(s.lfo_am_counter);
    w.u32(s.lfo_am_step);
    w.u32(s.lfo_pm_counter);
    w.u32(s.lfo_pm_step);
    w.u32(s.noise_lfsr);
    w.u32(s.noise_phase);
    w.u32(s.noise_step);
    for (const auto &row : s.instruments)
        w.bytes(row, sizeof row);
    for (std::uint32_t f : s.fnum_table)
        w.u32(f);
    w.u8(s.address);
    w.u8(s.control);
    w.zeros(18);
    return static_cast<int>(w.size);
}

int ym2413_load_state(const std::uint8_t *buffer, std::size_t length)
{
    // A short block is refused before the chip is touched, so a failed load leaves the running
    // state as it was. Bytes beyond the block's size are ignored.
    if (length < static_cast<std::size_t>(ym2413_save_size))
        return 0;
    ym2413_chip &s = ym2413;
    state_reader r{buffer, length};
    for (auto &ch : s.channels) {
        for (auto &sl : ch.slot)
            load_slot(r, sl);
        // Twelve bits keep block_fnum >> 5 at 127 or less, the last entry of ym2413_ksl_table.
        ch.block_fnum = r.u32() & 0xFFF;
        ch.base_step = r.u32();
        ch.ksl_base = at_most(r.u32(), 112);
        ch.kcode = r.u8() & 15;
        ch.sustain_on = r.u8() & 0x20;
        r.skip(2);
    }
    for (auto &v : s.instvol)
        v = r.u8();
    r.skip(3);
    s.eg_counter = r.u32();
    s.eg_timer = r.u32() & 0xFFFF;
    // The stored step and period are read only to move past them; both are set again at the end.
    r.u32();
    r.u32();
    s.rhythm = r.u8() & 0x3F;
    r.skip(3);
    s.lfo_am_counter = r.u32();
    // The top byte may be at most 0xD1 = 209, the last index of the 210-entry ym2413_lfo_am_table.
    // A counter of 0xD2000000 or more restarts at 0.
    if (s.lfo_am_counter > 0xD1FFFFFF)
        s.lfo_am_counter = 0;
    r.u32();
    s.lfo_pm_counter = r.u32();
    r.u32();
    s.noise_lfsr = r.u32();
    s.noise_phase = r.u32() & 0xFFFF;
    r.u32();
    for (auto &row : s.instruments)
        r.bytes(row, sizeof row);
    // Passes over the 4,096 bytes of stored F-numbers, so that address and control are read from
    // their own place.
    for (int i = 0; i < 1024; ++i)
        r.u32();
    s.address = r.u8();
    s.control = r.u8() & 1;
    r.skip(18);
    // Never written by anything but set-up: the steps that pace the loops, and the F-numbers.
    s.eg_timer_step = s.eg_timer_period = 0x10000;
    s.lfo_am_step = 0x40000;
    s.lfo_pm_step = 0x4000;
    s.noise_step = 0x10000;
    // Each F-number is scaled by 4,096, so entry 3 is 12,288.
    for (std::uint32_t i = 0; i < 1024; ++i)
        s.fnum_table[i] = i * 4096;
    return static_cast<int>(r.size);
}
