// Controller port record, device assignment per slot, per-line and per-frame device updates.
#include "core/input/input.h"

#include "core/cart/cartridge.h"
#include "core/core_settings.h"
#include "core/input/devices.h"
#include "core/rom_loader.h"
#include "core/system.h"

input_record input_state;

namespace {

// Hands out the pad kinds of core_settings.pad_kind, one index per pad position.
struct pad_kind_source {
    unsigned next = 0;
    std::uint8_t automatic = 0; // kind 3: the image's own choice

    bool left() const { return next < core_settings.pad_kind.size(); }

    std::uint8_t single()
    {
        std::uint8_t k = left() ? core_settings.pad_kind[next] : 3;
        ++next;
        return k == 3 ? automatic : k;
    }

    // Multitaps take only 3- and 6-button pads.
    std::uint8_t multitap()
    {
        std::uint8_t k = left() ? core_settings.pad_kind[next] : 3;
        ++next;
        return static_cast<std::uint8_t>((k == 3 ? automatic : k) & 1);
    }
};

// Single-slot devices by port system code 2-10 (port 1 and port 2 differ at code 3: the single
// light gun sits on port 2 only).
constexpr std::uint8_t single_device_port1[11] = {
    device_none, device_none, device_mouse, device_none, device_none, device_analog_joystick,
    device_activator, device_light_gun, device_paddle, device_sports_pad, device_graphic_board,
};
constexpr std::uint8_t single_device_port2[11] = {
    device_none, device_none, device_mouse, device_light_gun, device_none,
    device_analog_joystick, device_activator, device_light_gun, device_paddle, device_sports_pad,
    device_graphic_board,
};

void assign_port(unsigned port, pad_kind_source &kinds)
{
    std::uint8_t code = input_state.port_system[port];
    std::uint8_t *slots = input_state.slot_device + 4 * port;
    const std::uint8_t *singles = port == 0 ? single_device_port1 : single_device_port2;
    if (code == port_pad) {
        slots[0] = kinds.single();
    } else if (code < std::size(single_device_port1) && singles[code] != device_none) {
        slots[0] = singles[code];
        ++kinds.next;
    } else if (code == port_light_gun_dual && port == 1) {
        slots[0] = slots[1] = device_light_gun;
        kinds.next += 2;
    } else if (code == port_ms_tap) {
        for (int i = 0; i < 4; ++i)
            slots[i] = device_pad2;
        kinds.next += 4;
    } else if (code == port_team_player || (code == port_four_way && port == 0)) {
        for (int i = 0; i < 4; ++i)
            slots[i] = kinds.multitap();
        if (code == port_team_player)
            team_player_setup(port);
    }
}

void joypad_line_update(unsigned slot)
{
    joypad_slot_state &p = joypad_state[slot];
    // Lines are counted at their start: the sequence survives 26 whole lines without a rise
    // and restarts at the start of the 27th.
    // A pad that restarts while TH is low answers the TH-low form (step 0, th 0) and takes
    // the program's next rise as its first high phase (i = 1), not as a step; the fall after
    // it is i = 0 again and the rise after that step 2, so a full read that follows still
    // meets high, low, high, X, Y, marker, extra buttons in the order of a fresh pad.
    if (p.timeout++ > joypad_timeout_lines - 1) {
        p.step = 0;
        p.timeout = 0;
        p.uncounted_rise = p.th ? 0 : 1;
    }
}

} // namespace

void input_assign_devices()
{
    for (int i = 0; i < 8; ++i) {
        input_state.slot_device[i] = device_none;
        input_state.pad_buttons[i] = 0;
    }
    if (system_type == system_pico) {
        input_state.slot_device[0] = device_pico;
        return;
    }
    if (cartridge.board_flags & cart_board_tablet) {
        input_state.slot_device[0] = device_tablet;
        return;
    }
    pad_kind_source kinds;
    kinds.automatic =
        system_is_md_hardware(rom_system_type) ? ((rom_info.peripherals >> 1) & 1) : device_pad2;
    assign_port(0, kinds);
    assign_port(1, kinds);
    if (cartridge.board_flags & cart_board_pad_sockets) {
        if (kinds.left())
            input_state.slot_device[5] = kinds.multitap();
        if (kinds.left())
            input_state.slot_device[6] = kinds.multitap();
    }
}

void input_reset_devices()
{
    for (unsigned slot = 0; slot < 8; ++slot) {
        switch (input_state.slot_device[slot]) {
        case device_pad3:
        case device_pad6:
        case device_pad2:
            joypad_reset(slot);
            break;
        case device_mouse:
            mouse_reset(slot);
            break;
        case device_light_gun:
            light_gun_reset(slot);
            break;
        case device_paddle:
            paddle_reset(slot);
            break;
        case device_sports_pad:
            sports_pad_reset(slot);
            break;
        case device_graphic_board:
            graphic_board_reset(slot);
            break;
        case device_tablet:
            tablet_reset();
            break;
        case device_analog_joystick:
            analog_joystick_reset(slot);
            break;
        case device_activator:
            activator_reset(slot >> 2);
            break;
        default:
            break;
        }
    }
    for (unsigned port = 0; port < 2; ++port)
        if (input_state.port_system[port] == port_team_player)
            team_player_reset(port);
}

void input_scanline_update()
{
    for (unsigned slot = 0; slot < 8; ++slot) {
        std::uint8_t device = input_state.slot_device[slot];
        if (device == device_pad6)
            joypad_line_update(slot);
        else if (device == device_light_gun)
            light_gun_line_update(slot);
    }
}

void input_rebase_timers(std::uint32_t frame_length)
{
    for (unsigned slot = 0; slot < 8; ++slot) {
        std::uint8_t device = input_state.slot_device[slot];
        if (device != device_pad3 && device != device_pad6)
            continue;
        std::uint32_t &end = joypad_state[slot].latency_end;
        end = end > frame_length ? end - frame_length : 0;
    }
}
