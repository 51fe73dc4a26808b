// Mouse, Activator, analog joystick, paddle, sports pad, graphic board and tablet. Most send
// their data a nibble at a time on lines 0-3, the console stepping them with TH and TR; the
// mouse and the analog joystick answer each step with a handshake on TL after a short wait.
#include "core/input/devices.h"

#include "core/input/input.h"
#include "core/system.h"

mouse_record mouse_state;
activator_record activator_state[2];
analog_joystick_record analog_joystick_state[2];
paddle_record paddle_state[2];
sports_pad_record sports_pad_state[2];
graphic_board_record graphic_board_state;
tablet_record tablet_state;

namespace {

// Driven pins take the console's levels; the others keep what the device last saw.
std::uint8_t latch_update(std::uint8_t latch, std::uint8_t data, std::uint8_t mask)
{
    return static_cast<std::uint8_t>((data & mask) | (latch & ~mask));
}

// Positions go out as their low byte, high nibble first.
std::uint8_t high_nibble(std::int16_t v) { return (v >> 4) & 0x0F; }
std::uint8_t low_nibble(std::int16_t v) { return v & 0x0F; }

std::int16_t &axis_x(unsigned slot) { return input_state.pad_analog[slot][0]; }
std::int16_t &axis_y(unsigned slot) { return input_state.pad_analog[slot][1]; }

// ---- Activator: sixteen sensors, four per TL step ----

void activator_write(unsigned port, std::uint8_t data, std::uint8_t mask)
{
    activator_record &s = activator_state[port];
    const std::uint8_t next = latch_update(s.latch, data, mask);
    const std::uint8_t changed = s.latch ^ next;
    s.latch = next;
    if (changed & 0x40)
        s.counter = 0;
    else if ((changed & 0x01) && s.counter <= 3)
        ++s.counter;
}

std::uint8_t activator_read(unsigned port)
{
    const activator_record &s = activator_state[port];
    const unsigned v = static_cast<std::uint16_t>(~input_state.pad_buttons[port * 4]);
    unsigned r = (s.latch & 1u) << 1;
    switch (s.counter) {
    case 0: r |= 0x04; break;
    case 1: r |= (v << 2) & 0x3C; break;
    case 2: r |= (v >> 2) & 0x3C; break;
    case 3: r |= (v >> 6) & 0x3C; break;
    case 4: r |= (v >> 10) & 0x3C; break;
    default: break;
    }
    return static_cast<std::uint8_t>(r);
}

// ---- analog joystick: stick X and Y, throttle, buttons, a nibble per handshake ----

void analog_joystick_write(unsigned port, std::uint8_t data, std::uint8_t mask)
{
    analog_joystick_record &s = analog_joystick_state[port];
    const std::uint8_t next = latch_update(s.latch, data, mask);
    if ((s.latch & 0x40) && !(next & 0x40)) {
        s.phase = 0;
        s.wait = 3;
    }
    s.latch = next;
}

std::uint8_t analog_joystick_nibble(unsigned slot, std::uint8_t phase)
{
    const unsigned b = input_state.pad_buttons[slot];
    switch (phase) {
    case 0: return (~b >> 10) & 0x0F;
    case 1: return ~((b >> 4) | ((b >> 6) & 0x0C)) & 0x0F;
    case 2: return high_nibble(axis_x(slot));
    case 3: return high_nibble(axis_y(slot));
    case 5: return high_nibble(axis_x(slot + 1));
    case 6: return low_nibble(axis_x(slot));
    case 7: return low_nibble(axis_y(slot));
    case 9: return low_nibble(axis_x(slot + 1));
    case 10: return (~b >> 6) & 0x0F;
    case 11: return 0x0F;
    default: return 0; // 4, 8
    }
}

// Each nibble is held through the busy reads (TR high) before the joystick moves on.
std::uint8_t analog_joystick_read(unsigned port)
{
    analog_joystick_record &s = analog_joystick_state[port];
    const std::uint8_t e =
        static_cast<std::uint8_t>(analog_joystick_nibble(port * 4, s.phase) | (s.phase & 1) << 4);
    if (s.wait > 0) {
        const bool last = s.wait == 1;
        --s.wait;
        return last ? e : static_cast<std::uint8_t>(e | 0x20);
    }
    if (s.phase < 11) {
        ++s.phase;
        s.wait = 3;
    }
    return e;
}

// ---- paddle: one knob, a nibble per TH level ----

void paddle_write(unsigned port, std::uint8_t data, std::uint8_t mask)
{
    paddle_state[port].latch = latch_update(paddle_state[port].latch, data, mask);
}

// The Japanese paddle is not stepped by the console: it flips its halves by itself.
std::uint8_t paddle_read(unsigned port)
{
    paddle_record &s = paddle_state[port];
    const unsigned slot = port * 4;
    if (!(console_region & 0x80))
        s.latch ^= 0x40;
    const unsigned d = (input_state.pad_buttons[slot] & pad_b) ^ 0x70;
    if (s.latch & 0x40)
        return static_cast<std::uint8_t>(high_nibble(axis_x(slot)) | d);
    return static_cast<std::uint8_t>((low_nibble(axis_x(slot)) | d) & ~0x20u);
}

// ---- sports pad: trackball X and Y, a nibble per TH edge ----

void sports_pad_write(unsigned port, std::uint8_t data, std::uint8_t mask)
{
    sports_pad_record &s = sports_pad_state[port];
    const std::uint8_t next = latch_update(s.latch, data, mask);
    if ((s.latch ^ next) & 0x40)
        ++s.counter;
    s.latch = next;
}

std::uint8_t sports_pad_read(unsigned port)
{
    const unsigned slot = port * 4;
    const unsigned buttons = (input_state.pad_buttons[slot] & (pad_b | pad_c)) ^ 0x70;
    std::uint8_t nibble = 0;
    switch (sports_pad_state[port].counter & 3) {
    case 0: nibble = low_nibble(axis_y(slot)); break;
    case 1: nibble = high_nibble(axis_x(slot)); break;
    case 2: nibble = low_nibble(axis_x(slot)); break;
    default: nibble = high_nibble(axis_y(slot)); break;
    }
    return static_cast<std::uint8_t>(buttons | nibble);
}

} // namespace

// ---- mouse: a TH fall starts a transfer, each TR toggle asks for the next nibble ----

void mouse_reset(unsigned slot)
{
    mouse_state = {0x60, 0, 0, static_cast<std::uint8_t>(slot)};
    axis_x(slot) = axis_y(slot) = 0;
}

void mouse_write(std::uint8_t data, std::uint8_t mask)
{
    mouse_record &s = mouse_state;
    const std::uint8_t changed = mask & (data ^ s.latch);
    if (changed & 0x20) {
        if (s.phase > 0 && s.phase < 9)
            ++s.phase;
        s.wait = 2;
    }
    if (changed & 0x40)
        s.phase = (s.latch >> 6) & 1;
    s.latch = latch_update(s.latch, data, mask);
}

std::uint8_t mouse_read()
{
    mouse_record &s = mouse_state;
    const std::int16_t x = axis_x(s.slot), y = axis_y(s.slot);
    std::uint8_t nibble = 0;
    switch (s.phase) {
    case 0: nibble = 0x0; break;
    case 1: nibble = 0xB; break;
    case 2:
    case 3: nibble = 0xF; break;
    case 4: nibble = static_cast<std::uint8_t>((y < 0) << 1 | (x < 0)); break;
    case 5: nibble = (input_state.pad_buttons[s.slot] >> 4) & 0x0F; break;
    case 6: nibble = high_nibble(x); break;
    case 7: nibble = low_nibble(x); break;
    case 8: nibble = high_nibble(y); break;
    case 9: nibble = low_nibble(y); break;
    default: break;
    }
    // TL acknowledges the last TR level once the mouse has had time to answer.
    std::uint8_t tl = (s.latch >> 1) & 0x10;
    if (s.wait > 0) {
        --s.wait;
        tl ^= 0x10;
    }
    return static_cast<std::uint8_t>(nibble | tl);
}

void activator_reset(unsigned port) { activator_state[port & 1] = {0x40, 0}; }
void activator_port1_write(std::uint8_t data, std::uint8_t mask) { activator_write(0, data, mask); }
std::uint8_t activator_port1_read() { return activator_read(0); }
void activator_port2_write(std::uint8_t data, std::uint8_t mask) { activator_write(1, data, mask); }
std::uint8_t activator_port2_read() { return activator_read(1); }

void analog_joystick_reset(unsigned slot)
{
    axis_x(slot) = axis_y(slot) = 128;
    axis_x(slot + 1) = 128;
    analog_joystick_state[slot >> 2] = {0x40, 11, 0};
}
void analog_joystick_port1_write(std::uint8_t data, std::uint8_t mask)
{
    analog_joystick_write(0, data, mask);
}
std::uint8_t analog_joystick_port1_read() { return analog_joystick_read(0); }
void analog_joystick_port2_write(std::uint8_t data, std::uint8_t mask)
{
    analog_joystick_write(1, data, mask);
}
std::uint8_t analog_joystick_port2_read() { return analog_joystick_read(1); }

void paddle_reset(unsigned slot)
{
    axis_x(slot) = 128;
    paddle_state[slot >> 2].latch = 0x40;
}
void paddle_port1_write(std::uint8_t data, std::uint8_t mask) { paddle_write(0, data, mask); }
std::uint8_t paddle_port1_read() { return paddle_read(0); }
void paddle_port2_write(std::uint8_t data, std::uint8_t mask) { paddle_write(1, data, mask); }
std::uint8_t paddle_port2_read() { return paddle_read(1); }

void sports_pad_reset(unsigned slot)
{
    axis_x(slot) = axis_y(slot) = 128;
    sports_pad_state[slot >> 2] = {0x40, 0};
}
void sports_pad_port1_write(std::uint8_t data, std::uint8_t mask) { sports_pad_write(0, data, mask); }
std::uint8_t sports_pad_port1_read() { return sports_pad_read(0); }
void sports_pad_port2_write(std::uint8_t data, std::uint8_t mask) { sports_pad_write(1, data, mask); }
std::uint8_t sports_pad_port2_read() { return sports_pad_read(1); }

// ---- graphic board: TR starts a transfer, TH steps through buttons and pen position ----

void graphic_board_reset(unsigned slot)
{
    axis_x(slot) = axis_y(slot) = 0x80;
    graphic_board_state = {0x7F, 0, static_cast<std::uint8_t>(slot)};
}

void graphic_board_write(std::uint8_t data, std::uint8_t mask)
{
    graphic_board_record &s = graphic_board_state;
    const std::uint8_t next = latch_update(s.latch, data, mask);
    const std::uint8_t changed = s.latch ^ next;
    if (changed & 0x20)
        s.counter = 0;
    else if (changed & 0x40)
        ++s.counter;
    s.latch = next;
}

std::uint8_t graphic_board_read()
{
    const graphic_board_record &s = graphic_board_state;
    if (s.latch & 0x20)
        return 0x60;
    std::uint8_t nibble = 0x0F;
    switch (s.counter & 7) {
    case 0: nibble = ~input_state.pad_buttons[s.slot] & 0x0F; break;
    case 3: nibble = high_nibble(axis_x(s.slot)); break;
    case 4: nibble = low_nibble(axis_x(s.slot)); break;
    case 5: nibble = high_nibble(axis_y(s.slot)); break;
    case 6: nibble = low_nibble(axis_y(s.slot)); break;
    default: break;
    }
    return static_cast<std::uint8_t>((s.latch & 0xC0) | nibble);
}

// ---- tablet: the cartridge reads one axis per access; bit 15 marks a fresh value ----

void tablet_reset()
{
    axis_x(0) = axis_y(0) = 0x80;
    tablet_state = {1, 1};
}

std::uint16_t tablet_read(std::uint32_t)
{
    tablet_record &s = tablet_state;
    unsigned v = static_cast<std::uint16_t>(s.axis ? axis_y(0) : axis_x(0));
    v |= static_cast<unsigned>(s.fresh) << 15;
    if (!(input_state.pad_buttons[0] & pad_b))
        v |= 0x100;
    s.fresh = 0;
    return static_cast<std::uint16_t>(v);
}

void tablet_write(std::uint32_t address)
{
    tablet_state.fresh = 1;
    tablet_state.axis = ~address & 1;
}
