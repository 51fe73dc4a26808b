// CD unit PCM chip: register and window access, lazy rendering into step buffer 1, DMA target.
// One output sample is one input clock of buffer 1, so a batch of n samples puts its steps at
// times 0 .. n - 1 and closes a buffer frame of n clocks.
#include "core/cd/cd_pcm.h"

#include "core/sound/audio_output.h"
#include "core/cd/cd_data.h"
#include "core/cd/cd_unit.h"
#include "core/cpu68000/m68000.h"
#include "core/state_io.h"

#include <algorithm>

// Mixes eight looping wave-RAM channels into stereo, producing samples only when something asks
// for them. A byte read or write first renders up to the sub CPU's cycle count and then touches
// registers or wave RAM, so a change is heard only from its own time on. Rendering sends the
// buffer level differences instead of levels, so last_output has to carry the final level from one
// batch to the next. The frame end renders what the buffer still lacks and starts clock_position
// again from 0.
cd_pcm_chip cd_pcm_state;

namespace {

constexpr std::uint32_t window_size = 4096;
constexpr std::uint32_t window_first = 0x1000;

step_buffer *pcm_buffer()
{
    return system_audio.buffers[audio_slot_cd_pcm];
}

cd_pcm_channel &selected() { return cd_pcm_state.channels[cd_pcm_state.selected_channel & 7]; }

// Brings the chip up to the sub 68000's time, at most one sample ahead of it.
void catch_up()
{
    // The unsigned difference is read as signed: a chip already ahead by part of a sample gives a
    // negative number and renders nothing.
    auto d = static_cast<std::int32_t>(sub_cpu.cycles - cd_pcm_state.clock_position);
    // Rounds up, so 1 unit of lag renders one sample and 1,537 units render two.
    if (d > 0)
        cd_pcm_render((static_cast<std::uint32_t>(d) + cd_pcm_clocks_per_sample - 1) /
                      cd_pcm_clocks_per_sample);
}

// One channel's contribution before pan, advancing its position. Sign-magnitude samples:
// bit 7 set is positive; 0xFF marks a loop and is never played.
bool next_sample(cd_pcm_channel &ch, std::int32_t &value)
{
    const std::uint8_t *ram = cd_pcm_state.wave_ram;
    // Dropping the 11 fraction bits gives the sample index, and the mask wraps it at 64 KB.
    std::uint8_t b = ram[(ch.address >> 11) & 0xFFFF];
    if (b != cd_pcm_loop_sentinel) {
        // The step is added after the fetch: 0x400 plays each byte twice, while 0x1000 takes every
        // second byte and can jump over a loop marker.
        ch.address += ch.step;
    } else {
        // The loop's first sample is played without stepping, so it sounds twice.
        ch.address = static_cast<std::uint32_t>(ch.loop) << 11;
        // The 16-bit loop index cannot leave wave RAM, so it needs no mask.
        b = ram[ch.loop];
        // A marker at the loop point itself gives no sample. The position stays there and the test
        // repeats for each output sample; value is left unset, so the caller must skip it.
        if (b == cd_pcm_loop_sentinel)
            return false;
    }
    // The magnitude is at most 127 x 255 = 32,385; 0x80 and 0x00 both give zero.
    value = ch.envelope * (b & 0x7F);
    if (!(b & 0x80))
        value = -value;
    return true;
}

void silence(step_buffer *buffer)
{
    std::int16_t *last = cd_pcm_state.last_output;
    // Steps are relative, so the held level is taken back once, at the start of the batch. It is
    // forgotten even without a buffer, and the next sound then starts from zero.
    if ((last[0] | last[1]) != 0 && buffer)
        stepbuf_add_step_fast(buffer, 0, -last[0], -last[1]);
    last[0] = last[1] = 0;
}

} // namespace

void cd_pcm_reset()
{
    cd_pcm_state = {};
    for (cd_pcm_channel &ch : cd_pcm_state.channels)
        ch.pan = 0xFF;
    if (step_buffer *b = pcm_buffer())
        stepbuf_reset(b);
}

void cd_pcm_render(std::uint32_t count)
{
    cd_pcm_chip &pcm = cd_pcm_state;
    // With no audio output open the chip still plays (programs read its positions), silently.
    step_buffer *buffer = pcm_buffer();
    // While the chip is off the channel positions stand still, but the time and the buffer frame
    // below still move on.
    if (!pcm.control) {
        silence(buffer);
    } else {
        std::int32_t prev_l = pcm.last_output[0], prev_r = pcm.last_output[1];
        for (std::uint32_t i = 0; i < count; ++i) {
            std::int32_t l = 0, r = 0;
            for (unsigned c = 0; c < 8; ++c) {
                std::int32_t v;
                cd_pcm_channel &ch = pcm.channels[c];
                // The test short-circuits, so a channel that is off does not advance.
                if (!(pcm.channel_on & (1u << c)) || !next_sample(ch, v))
                    continue;
                // One channel reaches at most 32,385 x 15 >> 5 = 15,180 a side, so three loud ones
                // already exceed 16 bits and need the clamp below.
                l += (v * (ch.pan & 0x0F)) >> 5;
                r += (v * (ch.pan >> 4)) >> 5;
            }
            l = std::clamp(l, -32768, 32767);
            r = std::clamp(r, -32768, 32767);
            if (buffer)
                stepbuf_add_step_fast(buffer, i, l - prev_l, r - prev_r);
            prev_l = l;
            prev_r = r;
        }
        pcm.last_output[0] = static_cast<std::int16_t>(prev_l);
        pcm.last_output[1] = static_cast<std::int16_t>(prev_r);
    }
    if (buffer)
        stepbuf_advance_frame(buffer, count);
    pcm.clock_position += count * cd_pcm_clocks_per_sample;
}

void cd_pcm_finish_frame(std::uint32_t samples)
{
    if (step_buffer *b = pcm_buffer()) {
        // The buffer's need sets this last batch, not the sub CPU's time.
        std::uint32_t n = stepbuf_clocks_for_samples(b, samples);
        if (n > 0)
            cd_pcm_render(n);
    }
    cd_pcm_state.clock_position = 0;
}

void cd_pcm_set_rate(double clock, double sample_rate)
{
    // The buffer is clocked once per sample: 50,000,000 units a second / 1,536 gives about 32,552
    // Hz.
    if (step_buffer *b = pcm_buffer())
        stepbuf_configure_rates(b, clock / cd_pcm_clocks_per_sample, sample_rate);
}

void cd_pcm_write_byte(std::uint32_t index, std::uint8_t value)
{
    catch_up();
    cd_pcm_chip &pcm = cd_pcm_state;
    if (index >= window_first && index < window_first + window_size) {
        // The bank is at most 0xF000, so the highest byte reached is 0xFFFF, the last of wave RAM.
        pcm.wave_ram[pcm.bank + (index & 0xFFF)] = value;
        return;
    }
    cd_pcm_channel &ch = selected();
    switch (index) {
    case 0: ch.envelope = value; break;
    case 1: ch.pan = value; break;
    case 2: ch.step = static_cast<std::uint16_t>((ch.step & 0xFF00) | value); break;
    case 3: ch.step = static_cast<std::uint16_t>((ch.step & 0x00FF) | value << 8); break;
    case 4: ch.loop = static_cast<std::uint16_t>((ch.loop & 0xFF00) | value); break;
    case 5: ch.loop = static_cast<std::uint16_t>((ch.loop & 0x00FF) | value << 8); break;
    case 6:
        // Bit 0 of the value lands 8 bits above the sample index's lowest bit, so starts lie 256
        // samples apart: 0x12 starts at sample 0x1200.
        ch.start = static_cast<std::uint32_t>(value) << 19;
        // A playing channel keeps its position; the new start is used once register 8 turns it
        // off.
        if (!(pcm.channel_on & (1u << (pcm.selected_channel & 7))))
            ch.address = ch.start;
        break;
    case 7:
        // Bit 6 decides what the low bits select, and bit 7 switches the chip either way: 0xC3
        // selects channel 3, 0x85 selects the bank at 0x5000, both with sound on.
        if (value & 0x40)
            pcm.selected_channel = value & 7;
        else
            pcm.bank = (value & 0x0Fu) * window_size;
        pcm.control = value & 0x80;
        break;
    case 8:
        // The register is active low: 0xFE leaves only channel 0 playing.
        pcm.channel_on = static_cast<std::uint8_t>(~value);
        // A channel turned or kept off restarts from its start.
        for (unsigned c = 0; c < 8; ++c)
            if (value & (1u << c))
                pcm.channels[c].address = pcm.channels[c].start;
        break;
    default: break;
    }
}

std::uint8_t cd_pcm_read_byte(std::uint32_t index)
{
    catch_up();
    const cd_pcm_chip &pcm = cd_pcm_state;
    if (index >= window_first && index < window_first + window_size)
        return pcm.wave_ram[pcm.bank + (index & 0xFFF)];
    // Two indexes per channel: 18 reads the low byte of channel 1's sample index and 19 the high
    // byte.
    if (index >= 16 && index < 32) {
        std::uint32_t position = pcm.channels[(index >> 1) & 7].address >> 11;
        return static_cast<std::uint8_t>(index & 1 ? position >> 8 : position);
    }
    return 0xFF;
}

void cd_pcm_dma_write(std::uint32_t word_count)
{
    // The DMA address counts 4-byte units of the window here; the bytes wrap inside the bank.
    std::uint16_t &dma_address = cd_register_word(cd_reg_dma_address);
    cd_data_controller &dc = cd_data_controller_state;
    std::uint32_t dst = (dma_address * 4u) & 0xFFC;
    std::uint32_t src = dc.transfer_address & 0x3FFE;
    // Two words fill one 4-byte unit. Both address registers move on by the full count before the
    // copy, which works on its own wrapped offsets.
    dma_address = static_cast<std::uint16_t>(dma_address + word_count / 2);
    dc.transfer_address = static_cast<std::uint16_t>(dc.transfer_address + 2 * word_count);
    std::uint8_t *window = cd_pcm_state.wave_ram + cd_pcm_state.bank;
    for (std::uint32_t i = 0; i < 2 * word_count; ++i) {
        window[dst] = dc.sector_buffer[src];
        dst = (dst + 1) & (window_size - 1);
        src = (src + 1) & (cd_data_ring_size - 1);
    }
}

std::size_t cd_pcm_save_state(std::uint8_t *buffer)
{
    const cd_pcm_chip &pcm = cd_pcm_state;
    state_writer w{buffer};
    // The order and widths must match cd_pcm_load_state: 8 x 16 channel bytes, 8 more and 65,536
    // of wave RAM make cd_pcm_state_size, 65,672.
    for (const cd_pcm_channel &ch : pcm.channels) {
        w.u32(ch.address);
        w.u32(ch.start);
        w.u16(ch.loop);
        w.u16(ch.step);
        w.u8(ch.envelope);
        w.u8(ch.pan);
        w.bytes(ch.spare, sizeof ch.spare);
    }
    w.u16(static_cast<std::uint16_t>(pcm.last_output[0]));
    w.u16(static_cast<std::uint16_t>(pcm.last_output[1]));
    w.u8(static_cast<std::uint8_t>(pcm.bank / window_size));
    w.u8(pcm.control);
    w.u8(pcm.channel_on);
    w.u8(pcm.selected_channel);
    w.bytes(pcm.wave_ram, sizeof pcm.wave_ram);
    return w.size;
}

std::size_t cd_pcm_load_state(const std::uint8_t *buffer)
{
    cd_pcm_chip &pcm = cd_pcm_state;
    state_reader r{buffer, cd_pcm_state_size};
    for (cd_pcm_channel &ch : pcm.channels) {
        ch.address = r.u32();
        ch.start = r.u32();
        ch.loop = r.u16();
        ch.step = r.u16();
        ch.envelope = r.u8();
        ch.pan = r.u8();
        r.bytes(ch.spare, sizeof ch.spare);
    }
    pcm.last_output[0] = static_cast<std::int16_t>(r.u16());
    pcm.last_output[1] = static_cast<std::int16_t>(r.u16());
    // Stored as a bank number; the mask keeps the window inside wave RAM whatever byte is loaded.
    pcm.bank = (r.u8() & 0x0Fu) * window_size;
    pcm.control = r.u8();
    pcm.channel_on = r.u8();
    // Indexes a channel: a loaded byte is kept to 0-7.
    pcm.selected_channel = r.u8() & 7;
    r.bytes(pcm.wave_ram, sizeof pcm.wave_ram);
    return r.size;
}
