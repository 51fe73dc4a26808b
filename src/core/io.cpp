// I/O controller registers and the port-system-to-handler table.
#include "core/io.h"

#include "core/cart/cartridge.h"
#include "core/cart/sms_cart.h"
#include "core/core_settings.h"
#include "core/input/devices.h"
#include "core/input/input.h"
#include "core/sound/psg.h"
#include "core/system.h"
#include "core/video/vdp.h"
#include "core/z80/z80.h"

#include <array>

// Turns register accesses from the processors into calls on the handler pair installed for each
// controller port, and serves everything else from one 16-byte array whose layout depends on the
// console family. io_setup must run before any port access, since the handlers are called without
// a null test. On the Mega Drive family a port's pins are split by its control register between
// latched data and device input; on the Z80 consoles entry 15 does that job for both ports at
// once. Resetting writes the array directly, without calling the port handlers.
std::uint8_t io_registers[16];
io_port_handler io_port_handlers[3];

void io_no_device_write(std::uint8_t, std::uint8_t) {}
// Seven pins read high. Bit 7 is no pin, and io_md_register_read takes it from the latch.
std::uint8_t io_no_device_read() { return 0x7F; }

namespace {

constexpr io_port_handler empty_port{io_no_device_write, io_no_device_read};

struct port_pair {
    io_port_handler port1, port2;
};

// Handlers by port system code; codes beyond the table get the empty port.
constexpr std::array<port_pair, 14> port_table{{
    {empty_port, empty_port},
    {{joypad_port1_write, joypad_port1_read}, {joypad_port2_write, joypad_port2_read}},
    {{mouse_write, mouse_read}, {mouse_write, mouse_read}},
    {empty_port, {io_no_device_write, light_gun_md_read}},
    {empty_port, {light_gun_dual_write, light_gun_dual_read}},
    {{analog_joystick_port1_write, analog_joystick_port1_read},
     {analog_joystick_port2_write, analog_joystick_port2_read}},
    {{activator_port1_write, activator_port1_read}, {activator_port2_write, activator_port2_read}},
    {{io_no_device_write, light_gun_sms_read_port1}, {io_no_device_write, light_gun_sms_read_port2}},
    {{paddle_port1_write, paddle_port1_read}, {paddle_port2_write, paddle_port2_read}},
    {{sports_pad_port1_write, sports_pad_port1_read}, {sports_pad_port2_write, sports_pad_port2_read}},
    {{graphic_board_write, graphic_board_read}, {graphic_board_write, graphic_board_read}},
    {{joypad_ms_tap_port1_write, joypad_ms_tap_port1_read},
     {joypad_ms_tap_port2_write, joypad_ms_tap_port2_read}},
    {{team_player_port1_write, team_player_port1_read},
     {team_player_port2_write, team_player_port2_read}},
    {{joypad_four_way_write, joypad_four_way_read},
     {joypad_four_way_select, joypad_four_way_port2_read}},
}};
// Rows are indexed by code, so their order matters. The size compared is the declared 14: a new
// port system needs that raised as well as its row, because a short list would leave null
// handlers.
static_assert(port_table.size() == port_four_way + 1, "one row per port system code");

io_port_handler port_handler(unsigned port)
{
    std::uint8_t code = input_state.port_system[port];
    if (code >= port_table.size())
        return empty_port;
    // A copy, so the pad override below changes this port alone. Port 1 looks at slot 4, the first
    // of its four.
    io_port_handler h = port == 0 ? port_table[code].port1 : port_table[code].port2;
    // A 2-button pad has no TH line to drive.
    if (code == port_pad && input_state.slot_device[port * 4] == device_pad2)
        h.write = io_no_device_write;
    return h;
}

void reset_md_registers()
{
    std::uint8_t version = console_region | (core_settings.boot_rom_mode & boot_rom_mode_start);
    if (system_type != system_mcd)
        version |= 0x20; // no expansion unit
    io_registers[0] = version;
    // Clearing the control registers makes every pin an input. The nonzero values must follow this
    // loop.
    for (int i = 1; i < 16; ++i)
        io_registers[i] = 0;
    io_registers[7] = 0xFF;
    io_registers[10] = 0xFF;
    io_registers[13] = 0xFB;
}

void reset_z80_registers()
{
    static constexpr std::uint8_t gg[7] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
    for (int i = 0; i < 7; ++i)
        io_registers[i] = gg[i];
    // Replaces the table's entry 0. Bit 7 set means Start is released, and the region moves down
    // one bit: 0x80 gives 0xC0.
    io_registers[0] = static_cast<std::uint8_t>((console_region >> 1) | 0x80);
    for (int i = 7; i < 13; ++i)
        io_registers[i] = 0;
    if (system_type == system_pbc) {
        io_registers[13] = 0x10;
        io_registers[14] = 0x00;
        io_registers[15] = 0xFF;
    } else if (system_is_sg(system_type)) {
        io_registers[13] = 0x30;
        io_registers[14] = 0x00;
        // Bits 1 and 3 are clear, so both TH bits of port 0xDD read back the latched high levels
        // instead of the devices.
        io_registers[15] = 0xF5;
    } else {
        io_registers[13] = 0x30;
        // The memory control a BIOS starts with, or the one it leaves for the cartridge.
        const bool bios_shown = z80_read_map[0] == cartridge.rom + cart_sms_bios_offset;
        // Follows the mapping already in z80_read_map, so that must be in place before the reset;
        // no slot is selected here.
        io_registers[14] = bios_shown ? 0xE0 : 0xA8;
        io_registers[15] = 0xFF;
    }
}

} // namespace

void io_setup()
{
    // Comes first because port_handler chooses by the assigned devices. The handlers are then
    // copies, which later changes to input_state do not alter.
    input_assign_devices();
    io_port_handlers[0] = port_handler(0);
    io_port_handlers[1] = port_handler(1);
    io_port_handlers[2] = empty_port;
}

void io_reset_registers()
{
    if (system_is_68k_family(system_type))
        reset_md_registers();
    else
        reset_z80_registers();
    input_reset_devices();
}

std::uint8_t io_md_register_read(unsigned index)
{
    index &= 15;
    if (index >= 1 && index <= 3) {
        // Output pins and bit 7 read back the latched data; input pins come from the device.
        std::uint8_t m = io_registers[index + 3] | 0x80;
        std::uint8_t in = io_port_handlers[index - 1].read();
        return static_cast<std::uint8_t>((io_registers[index] & m) | (in & ~m));
    }
    return io_registers[index];
}

void io_md_register_write(unsigned index, std::uint8_t value)
{
    index &= 15;
    switch (index) {
    case 1:
    case 2:
    case 3:
        io_registers[index] = value;
        io_port_handlers[index - 1].write(value, io_registers[index + 3]);
        break;
    case 4:
    case 5:
    case 6:
        // Data writes reach the device even when unchanged; a control write does so only when a
        // direction changes. Index 5 pairs handler 1 with data register 2.
        if (io_registers[index] != value) {
            io_registers[index] = value;
            io_port_handlers[index - 4].write(io_registers[index - 3], value);
        }
        break;
    case 7:
    case 10:
    case 13:
        io_registers[index] = value;
        break;
    case 9:
    case 12:
    case 15:
        io_registers[index] = value & 0xF8;
        break;
    default: // version and receive registers are read-only
        break;
    }
}

void io_sms_control_write(unsigned which, std::uint8_t value, std::uint32_t time)
{
    if (which == 0) {
        io_registers[14] = value;
        // Slot bits are active low, so they are inverted for the mapper: 0xA8 is passed as 0x57.
        sms_cart_select_slot(static_cast<std::uint8_t>(~value));
        return;
    }
    // For example, 0xF5 gives both handlers data 0x60 and mask 0x40: TH driven high, TR left as an
    // input.
    unsigned v = value;
    // TH level bit 5 -> 6, TR level bit 4 -> 5; direction bits 1 and 0 (0 = output).
    io_port_handlers[0].write(static_cast<std::uint8_t>((v << 1) & 0x60),
                              static_cast<std::uint8_t>((~v << 5) & 0x60));
    io_port_handlers[1].write(static_cast<std::uint8_t>((v >> 1) & 0x60),
                              static_cast<std::uint8_t>((~v << 3) & 0x60));
    // A rising TH level on either port latches the H counter.
    std::uint8_t rising = static_cast<std::uint8_t>(~io_registers[15] & value);
    // Needs the old entry 15, so it must precede the store below. Bit 16 keeps the latch nonzero
    // even when the counter is 0.
    if ((rising & 0x80) || (rising & 0x20))
        vdp_hv_latch = vdp_hcounter_table[time % master_clocks_per_line] | 0x10000u;
    // The Japanese console has no output latches for the port levels.
    io_registers[15] = console_region == 0 ? (value & 0x0F) : value;
}

std::uint8_t io_sms_port_read(unsigned which)
{
    unsigned a = io_port_handlers[0].read();
    unsigned b = io_port_handlers[1].read();
    unsigned c = io_registers[15];
    unsigned r;
    if (which == 0) {
        r = (a & 0x3F) | ((b & 3) << 6);
        // TR of port 1 is an output, so its latched level replaces the device's bit.
        if (!(c & 0x01))
            r = (r & ~0x20u) | ((c & 0x10) << 1);
    } else {
        // Port 2's bits 2-5 land in bits 0-3 and its TH in bit 7, while port 1's TH stays in bit
        // 6.
        r = io_registers[13] | (a & 0x40) | ((b >> 2) & 0x0F) | ((b & 0x40) << 1);
        if (!(c & 0x08))
            r = (r & ~0x80u) | (c & 0x80);
        if (!(c & 0x02))
            r = (r & ~0x40u) | ((c & 0x20) << 1);
        if (!(c & 0x04))
            r = (r & ~0x08u) | ((c & 0x40) >> 3);
        // Done after r is formed, so a zero placed in bit 4 shows in a single read of port 0xDD.
        io_registers[13] |= 0x10;
    }
    return static_cast<std::uint8_t>(r);
}

void io_gg_register_write(unsigned index, std::uint8_t value)
{
    switch (index) {
    case 1:
    case 2:
    case 3:
        io_registers[index] = value;
        break;
    case 5:
        io_registers[5] = value & 0xF8;
        break;
    case 6:
        io_registers[6] = value;
        psg_set_output(z80_cpu.cycles, core_settings.psg_preamp, value);
        break;
    default:
        break;
    }
}

std::uint8_t io_gg_register_read(unsigned index)
{
    switch (index) {
    case 0: {
        // Start is cleared in a copy, so the stored bit reads high again on release.
        std::uint8_t r = io_registers[0];
        if (input_state.pad_buttons[0] & pad_start)
            r &= 0x7F;
        return r;
    }
    case 1:
        // Pins set as inputs in register 2 read high, as with no link partner: the reset values
        // 0x00 and 0xFF give 0x7F.
        return static_cast<std::uint8_t>((io_registers[2] & 0x7F) | io_registers[1]);
    case 2:
    case 3:
    case 4:
    case 5:
        return io_registers[index];
    default:
        return 0xFF;
    }
}
