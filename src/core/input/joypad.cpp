// Pads and pad multitaps. TH (bit 6) selects which half of the buttons a pad puts on its lines;
// a 6-button pad counts TH rises and answers its extra buttons and two analog values at set
// positions of the sequence. A released TH floats high, and the pad sees the rise only
// joypad_th_latency master clocks later.
#include "core/cpu68000/m68000.h"
#include "core/input/input.h"
#include "core/system.h"
#include "core/z80/z80.h"

joypad_slot_state joypad_state[8];
joypad_tap_state joypad_tap_latch[2];
std::uint8_t joypad_four_way_select_index;
team_player_port_state team_player_state[2];

namespace {

std::uint32_t device_time()
{
    return system_is_68k_family(system_type) ? main_cpu.cycles : z80_cpu.cycles;
}

void pad_write(unsigned slot, std::uint8_t data, std::uint8_t mask)
{
    joypad_slot_state &p = joypad_state[slot];
    if (mask & 0x40) {
        std::uint8_t th = data & 0x40;
        p.latency_end = 0;
        if (input_state.slot_device[slot] == device_pad6 && th && !p.th) {
            if (p.uncounted_rise) {
                // The pad was waiting in step 0 with TH low: this rise starts its sequence.
                p.uncounted_rise = 0;
                p.timeout = 0;
            } else if (p.step <= 7) {
                p.timeout = 0;
                p.step += 2;
            }
        }
        p.th = th;
    } else if (!p.th) {
        p.th = 0x40;
        p.uncounted_rise = 0; // the floating rise is the first high phase
        p.latency_end = device_time() + joypad_th_latency;
    }
}

std::uint8_t pad_read(unsigned slot)
{
    const joypad_slot_state &p = joypad_state[slot];
    unsigned b = input_state.pad_buttons[slot];
    unsigned h = p.th | 0x3Fu;
    unsigned a = (b >> 2) & 0x30; // A in bit 4, START in bit 5
    unsigned i = p.step | (p.th >> 6);
    if (p.latency_end && device_time() < p.latency_end)
        i &= ~1u;
    unsigned v;
    switch (i) {
    case 2:
        v = static_cast<std::uint16_t>(input_state.pad_analog[slot][0]);
        break;
    case 4: // the 6-button pad's marker: all four directions low
        v = h & ~(0x0Fu | a);
        break;
    case 5:
        v = static_cast<std::uint16_t>(input_state.pad_analog[slot][1]);
        break;
    case 6:
        v = ~a;
        break;
    case 7: // Z, Y, X, MODE in bits 0-3
        v = h & ~((b & 0x30) | ((b >> 8) & 0x0F));
        break;
    default:
        if (i & 1) // UP, DOWN, LEFT, RIGHT, B, C
            v = h & ~(b & 0x3F);
        else // UP, DOWN, A, START; bits 2-3 low mark a pad
            v = h & ~((b & 3) | a | 0x0C);
        break;
    }
    return static_cast<std::uint8_t>(v);
}

std::uint8_t merge_latch(std::uint8_t latch, std::uint8_t data, std::uint8_t mask)
{
    return static_cast<std::uint8_t>((data & mask) | (latch & ~mask));
}

void ms_tap_write(unsigned port, std::uint8_t data, std::uint8_t mask)
{
    joypad_tap_state &t = joypad_tap_latch[port];
    std::uint8_t latch = merge_latch(t.latch, data, mask);
    if ((t.latch & 0x40) && !(latch & 0x40))
        t.selected = (t.selected + 1) & 3;
    t.latch = latch;
}

void team_player_write(unsigned port, std::uint8_t data, std::uint8_t mask)
{
    team_player_port_state &t = team_player_state[port];
    std::uint8_t latch = merge_latch(t.latch, data, mask);
    if (latch & 0x40)
        t.counter = 0;
    else if (((latch ^ t.latch) & 0x60) && t.counter < 0xFF)
        ++t.counter;
    t.latch = latch;
}

std::uint8_t team_player_read(unsigned port)
{
    const team_player_port_state &t = team_player_state[port];
    unsigned v = (t.latch >> 1) & 0x10; // TR level echoed on TL
    unsigned c = t.counter;
    if (c == 0)
        v |= 0x03;
    else if (c == 1)
        v |= 0x0F;
    else if (c < 4)
        ;
    else if (c < 8)
        v |= input_state.slot_device[4 * port + c - 4];
    else if (c - 8 < t.table_size) {
        unsigned e = t.table[c - 8];
        unsigned nibble = (input_state.pad_buttons[e >> 4] >> (e & 15)) & 0x0F;
        v |= ~nibble & 0x0F; // buttons active low
    } else {
        v |= 0x0F; // past the last pad: nothing pressed
    }
    return static_cast<std::uint8_t>(v);
}

} // namespace

void joypad_reset(unsigned slot)
{
    joypad_state[slot] = {0x40, 0, 0, 0, 0};
    joypad_four_way_select_index = 0;
    joypad_tap_latch[slot >> 2] = {0, 0};
}

void joypad_port1_write(std::uint8_t data, std::uint8_t mask) { pad_write(0, data, mask); }
std::uint8_t joypad_port1_read() { return pad_read(0); }
void joypad_port2_write(std::uint8_t data, std::uint8_t mask) { pad_write(4, data, mask); }
std::uint8_t joypad_port2_read() { return pad_read(4); }

void joypad_ms_tap_port1_write(std::uint8_t data, std::uint8_t mask) { ms_tap_write(0, data, mask); }
std::uint8_t joypad_ms_tap_port1_read() { return pad_read(joypad_tap_latch[0].selected); }
void joypad_ms_tap_port2_write(std::uint8_t data, std::uint8_t mask) { ms_tap_write(1, data, mask); }
std::uint8_t joypad_ms_tap_port2_read() { return pad_read(4 + joypad_tap_latch[1].selected); }

void joypad_four_way_select(std::uint8_t data, std::uint8_t mask)
{
    unsigned v = data | (~mask & 0xFFu);
    if ((v & 3) == 0)
        joypad_four_way_select_index = static_cast<std::uint8_t>((v >> 4) & 7);
}

std::uint8_t joypad_four_way_read()
{
    if (joypad_four_way_select_index & 4)
        return 0x7C; // no pad behind indexes 4-7
    return pad_read(joypad_four_way_select_index);
}

void joypad_four_way_write(std::uint8_t data, std::uint8_t mask)
{
    pad_write(joypad_four_way_select_index & 3, data, mask);
}

std::uint8_t joypad_four_way_port2_read() { return 0x7F; }

void team_player_setup(unsigned port)
{
    team_player_port_state &t = team_player_state[port];
    t.table_size = 0;
    for (unsigned pad = 0; pad < 4; ++pad) {
        std::uint8_t device = input_state.slot_device[4 * port + pad];
        if (device != device_pad3 && device != device_pad6)
            continue;
        unsigned nibbles = device == device_pad6 ? 3 : 2;
        for (unsigned n = 0; n < nibbles; ++n)
            t.table[t.table_size++] = static_cast<std::uint8_t>(port * 64 + pad * 16 + n * 4);
    }
}

void team_player_reset(unsigned port)
{
    team_player_state[port].latch = 0x60;
    team_player_state[port].counter = 0;
}

void team_player_port1_write(std::uint8_t data, std::uint8_t mask) { team_player_write(0, data, mask); }
std::uint8_t team_player_port1_read() { return team_player_read(0); }
void team_player_port2_write(std::uint8_t data, std::uint8_t mask) { team_player_write(1, data, mask); }
std::uint8_t team_player_port2_read() { return team_player_read(1); }

void joypad_socket_write(std::uint32_t, std::uint16_t value)
{
    std::uint8_t th = static_cast<std::uint8_t>((value & 1) * 0x40);
    pad_write(5, th, 0x40);
    pad_write(6, th, 0x40);
}

std::uint16_t joypad_socket_read(std::uint32_t)
{
    return static_cast<std::uint16_t>(pad_read(5) | ((pad_read(6) & 0x3F) << 8));
}
