// PSG. A tone channel's output is its level while high and 0 while low, so it costs one step per
// half period; level changes are gathered in `pending` and entered once per render. Every period
// is a multiple of 240 clocks and the chip's clock advances on the same grid, so no edge can
// fall between a render's end and the rounded clock.
#include "core/sound/psg.h"

#include "core/sound/audio_output.h"
#include "core/core_settings.h"
#include "core/sound/sound.h"
#include "core/sound/step_buffer.h"
#include "core/state_io.h"

// Turns port writes into timed amplitude steps for the step buffer shared with the FM chip. A
// write first renders the channels with their old settings up to its own time, then changes
// registers, periods or levels in the one global state. psg_select_variant has to run before
// psg_clear and psg_load_state, which use the values it sets. psg_finish_frame has to run before
// the step buffer advances its frame, since step times count from the frame's start.
psg_chip_state psg_state;

namespace {

constexpr std::uint32_t psg_grid = 240;
// The largest half period register writes make: value 1,024 (0 on the SG-1000).
constexpr std::int32_t psg_longest_period = 1024 * psg_grid;
// Amplitude x preamp / 100 with the preamp a signed 16-bit percentage.
constexpr std::int32_t psg_level_limit = 2800 * 32768 / 100;

using step_adder = void (*)(step_buffer *, std::uint32_t, std::int32_t, std::int32_t);

// Takes the calls when there is no buffer, so edges and the noise register keep running without
// sound output.
void no_step(step_buffer *, std::uint32_t, std::int32_t, std::int32_t) {}

step_adder choose_adder(step_buffer *buffer)
{
    if (!buffer)
        return no_step;
    return core_settings.hq_psg ? stepbuf_add_step : stepbuf_add_step_fast;
}

void advance_to(std::uint32_t t)
{
    psg_chip_state &s = psg_state;
    if (t > sound_time_limit)
        t = sound_time_limit; // a locked-up CPU's time must not start an endless render
    if (s.clock >= t)
        return;
    psg_render_to(t);
    // Rounds up from the current clock, not from zero, because after a frame change the clock
    // itself need not be a multiple of 240. From clock 480, a time of 500 gives 480 + 240 = 720.
    s.clock += (t - s.clock + psg_grid - 1) / psg_grid * psg_grid;
}

bool output_high(int n)
{
    // Channel 3's polarity is only the flip-flop that clocks the shift register; what is heard is
    // bit 0 of that register.
    return n < 3 ? psg_state.polarity[n] > 0 : (psg_state.noise_shift & 1) != 0;
}

// New levels for channel n from its amplitude, with the change queued while the output is high.
void set_levels(int n, std::int32_t amplitude)
{
    psg_chip_state &s = psg_state;
    for (int side = 0; side < 2; ++side) {
        std::int32_t level = s.side_preamp[n][side] * amplitude / 100;
        // A low output is 0 at either level, so it needs no step now; the next rising edge uses
        // the new level.
        if (output_high(n))
            s.pending[n][side] += level - s.levels[n][side];
        s.levels[n][side] = level;
    }
}

void current_output(std::int32_t out[2])
{
    out[0] = out[1] = 0;
    for (int n = 0; n < 4; ++n)
        if (output_high(n)) {
            out[0] += psg_state.levels[n][0];
            out[1] += psg_state.levels[n][1];
        }
}

std::uint32_t noise_feedback(std::uint32_t shift)
{
    if (!(psg_state.registers[6] & 4))
        return shift & 1; // periodic noise
    // The feedback is 1 when an odd number of tapped bits are set. With taps 9 (bits 0 and 3), a
    // register ending in 0001 gives 1 and one ending in 1001 gives 0.
    return static_cast<std::uint32_t>(
        __builtin_parity(shift & static_cast<std::uint32_t>(psg_state.noise_taps)));
}

std::int32_t clamp32(std::int32_t v, std::int32_t lo, std::int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

void psg_select_variant(int variant)
{
    psg_chip_state &s = psg_state;
    if (variant == 0) {
        s.zero_period = psg_longest_period;
        s.noise_taps = 6;
        s.noise_width = 14;
    } else {
        s.zero_period = psg_grid;
        s.noise_taps = 9;
        s.noise_width = 15;
    }
    for (auto &side : s.side_preamp)
        side[0] = side[1] = 100;
}

void psg_clear()
{
    psg_chip_state &s = psg_state;
    for (int n = 0; n < 3; ++n)
        s.periods[n] = s.zero_period;
    s.periods[3] = 16 * psg_grid;
    for (int n = 0; n < 4; ++n) {
        s.next_edge[n] = 0;
        s.polarity[n] = -1;
        s.pending[n][0] = s.pending[n][1] = 0;
        s.levels[n][0] = s.levels[n][1] = 0;
    }
    for (auto &r : s.registers)
        r = 0;
    s.latch = 3;
    // Bit 0 starts clear, so the noise stays low until the single set bit has moved down: 15
    // shifts with a width of 15.
    s.noise_shift = 1u << s.noise_width;
    s.clock = 0;
}

void psg_render_to(std::uint32_t t)
{
    psg_chip_state &s = psg_state;
    step_buffer *buffer = system_audio.buffers[audio_slot_fm_psg];
    step_adder add = choose_adder(buffer);
    for (int n = 0; n < 4; ++n) {
        // Queued changes go in at the old clock and before any edge, because the loops below
        // already step by the new levels.
        if (s.pending[n][0] | s.pending[n][1]) {
            add(buffer, s.clock, s.pending[n][0], s.pending[n][1]);
            s.pending[n][0] = s.pending[n][1] = 0;
        }
    }
    for (int n = 0; n < 3; ++n) {
        std::uint32_t edge = s.next_edge[n];
        std::int32_t polarity = s.polarity[n];
        std::uint32_t period = static_cast<std::uint32_t>(s.periods[n]);
        std::int32_t l = s.levels[n][0], r = s.levels[n][1];
        if ((l | r) == 0) {
            // Silent: only the schedule and the polarity move.
            if (edge < t) {
                // Counts the edges before t without visiting them. With edge 480, period 240 and t
                // 1000 this is (520 + 239) / 240 = 3, so the next edge is 1200 and the odd count
                // flips the polarity.
                std::uint32_t count = (t - edge + period - 1) / period;
                edge += count * period;
                if (count & 1)
                    polarity = -polarity;
            }
        } else {
            while (edge < t) {
                polarity = -polarity;
                add(buffer, edge, l * polarity, r * polarity);
                edge += period;
            }
        }
        s.next_edge[n] = edge;
        s.polarity[n] = polarity;
    }
    std::uint32_t period = static_cast<std::uint32_t>(s.periods[3]);
    while (s.next_edge[3] < t) {
        // The register shifts only on every second flip, so one noise shift takes two of the
        // channel's half periods.
        if (s.polarity[3] < 0) {
            std::uint32_t old = s.noise_shift;
            std::uint32_t fresh = (old >> 1) | (noise_feedback(old) << s.noise_width);
            std::int32_t change = static_cast<std::int32_t>(fresh & 1) -
                                  static_cast<std::int32_t>(old & 1);
            if (change)
                add(buffer, s.next_edge[3], change * s.levels[3][0], change * s.levels[3][1]);
            s.noise_shift = fresh;
        }
        s.next_edge[3] += period;
        s.polarity[3] = -s.polarity[3];
    }
}

void psg_write_port(std::uint32_t time, std::uint8_t data)
{
    psg_chip_state &s = psg_state;
    advance_to(time);
    if (data & 0x80)
        s.latch = (data >> 4) & 7;
    switch (s.latch) {
    case 0:
    case 2:
    case 4: {
        int n = s.latch / 2;
        std::int32_t old = s.registers[s.latch];
        // A latch byte replaces the low 4 bits of the 10-bit value, a data byte the high 6. 0x8E
        // followed by 0x0F gives 0x0FE = 254, a half period of 60,960 clocks. The edge already
        // scheduled stays where it is; the new period counts from there.
        std::int32_t value = (data & 0x80) ? (old & 0x3F0) | (data & 0x0F)
                                           : (old & 0x00F) | ((data << 4) & 0x3F0);
        s.periods[n] = value ? value * static_cast<std::int32_t>(psg_grid) : s.zero_period;
        s.registers[s.latch] = value;
        if (s.latch == 4 && (s.registers[6] & 3) == 3)
            s.periods[3] = s.periods[2];
        break;
    }
    case 1:
    case 3:
    case 5:
    case 7: {
        std::int32_t amplitude = psg_volume_table[data & 15];
        set_levels(s.latch / 2, amplitude);
        // The amplitude is kept instead of the 4-bit attenuation, so psg_set_output can rebuild
        // the levels from it.
        s.registers[s.latch] = amplitude;
        break;
    }
    case 6:
        if ((data & 3) == 3) {
            // Takes over the tone's next edge as well as its period, so that both flip at the same
            // clocks.
            s.next_edge[3] = s.next_edge[2];
            s.periods[3] = s.periods[2];
        } else {
            s.periods[3] = (16 << (data & 3)) * static_cast<std::int32_t>(psg_grid);
        }
        // Restarting the register clears bit 0, so a high output must have its level taken off.
        // This has to be tested before the old register value is lost.
        if (s.noise_shift & 1) {
            s.pending[3][0] -= s.levels[3][0];
            s.pending[3][1] -= s.levels[3][1];
        }
        s.registers[6] = data;
        s.noise_shift = 1u << s.noise_width;
        break;
    }
}

void psg_set_output(std::uint32_t time, std::int32_t preamp, std::uint8_t enables)
{
    psg_chip_state &s = psg_state;
    advance_to(time);
    // The setting is a 16-bit percentage; wider values would overflow the level products.
    preamp = clamp32(preamp, -32768, 32767);
    for (int n = 0; n < 4; ++n) {
        s.side_preamp[n][0] = (enables >> (4 + n)) & 1 ? preamp : 0;
        s.side_preamp[n][1] = (enables >> n) & 1 ? preamp : 0;
        set_levels(n, s.registers[2 * n + 1]);
    }
}

std::uint32_t psg_finish_frame(std::uint32_t frame_clocks)
{
    psg_chip_state &s = psg_state;
    if (frame_clocks > sound_time_limit)
        frame_clocks = sound_time_limit;
    advance_to(frame_clocks);
    // The clock can lie past the frame's end, through rounding or a late write; the excess carries
    // into the next frame. The edges move by the same amount to keep their distance from it.
    s.clock -= frame_clocks;
    for (auto &edge : s.next_edge)
        edge -= frame_clocks;
    return s.clock;
}

int psg_save_state(std::uint8_t *buffer)
{
    // Pending changes, the side preamps and the variant's values are not part of the block; after
    // a load those of the running chip stay in force.
    const psg_chip_state &s = psg_state;
    state_writer w{buffer};
    w.u32(s.clock);
    w.u32(static_cast<std::uint32_t>(s.latch));
    w.u32(s.noise_shift);
    for (std::int32_t r : s.registers)
        w.u32(static_cast<std::uint32_t>(r));
    for (std::int32_t p : s.periods)
        w.u32(static_cast<std::uint32_t>(p));
    for (std::uint32_t e : s.next_edge)
        w.u32(e);
    for (std::int32_t p : s.polarity)
        w.u32(static_cast<std::uint32_t>(p));
    for (const auto &l : s.levels) {
        w.u32(static_cast<std::uint32_t>(l[0]));
        w.u32(static_cast<std::uint32_t>(l[1]));
    }
    return static_cast<int>(w.size);
}

int psg_load_state(const std::uint8_t *buffer, std::size_t length)
{
    if (length < static_cast<std::size_t>(psg_save_size))
        return 0;
    psg_chip_state &s = psg_state;
    std::int32_t before[2];
    current_output(before);

    state_reader r{buffer, length};
    auto i32 = [&r] { return static_cast<std::int32_t>(r.u32()); };
    // Every field is brought into the range register writes give it: the latch and the
    // amplitudes index and scale, the periods drive the edge loops (0 would never end one).
    s.clock = r.u32();
    if (s.clock > sound_time_limit)
        s.clock = sound_time_limit;
    s.latch = i32() & 7;
    s.noise_shift = r.u32() & ((2u << s.noise_width) - 1);
    for (int i = 0; i < 8; ++i) {
        std::int32_t v = i32();
        if (i == 6)
            v &= 0xFF;
        else if (i & 1)
            v = clamp32(v, 0, psg_volume_table[0]);
        else
            v &= 0x3FF;
        s.registers[i] = v;
    }
    for (auto &p : s.periods) {
        // Dividing first drops any part that is off the grid: 500 becomes 2 units, or 480 clocks.
        std::int32_t units = clamp32(i32() / static_cast<std::int32_t>(psg_grid), 1, 1024);
        p = units * static_cast<std::int32_t>(psg_grid);
    }
    for (int n = 0; n < 4; ++n) {
        std::uint32_t e = r.u32();
        // An edge before the clock would put a step in the past, and one far ahead would leave the
        // channel stuck at one level.
        std::uint32_t latest = s.clock + psg_longest_period;
        s.next_edge[n] = e < s.clock ? s.clock : (e > latest ? latest : e);
    }
    for (auto &p : s.polarity)
        p = i32() > 0 ? 1 : -1;
    for (auto &l : s.levels) {
        l[0] = clamp32(i32(), -psg_level_limit, psg_level_limit);
        l[1] = clamp32(i32(), -psg_level_limit, psg_level_limit);
    }

    std::int32_t after[2];
    current_output(after);
    // Enters the jump between the old and the loaded output as one step. Pending changes are left
    // alone: the old levels already included them, and their own step still follows at the next
    // render, so the two together bring the buffer to the loaded output.
    if (step_buffer *buffer = system_audio.buffers[audio_slot_fm_psg])
        choose_adder(buffer)(buffer, s.clock, after[0] - before[0], after[1] - before[1]);
    return psg_save_size;
}
