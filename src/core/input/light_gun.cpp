// Light guns: the 68000 family's single gun (port 2) and dual guns, and the 8-bit gun.
// A gun's photodiode fires when the beam passes its aim: on the 68000 family the line update
// latches the HV counter at the aim's line (and raises level 2 when the VDP asks for it); the
// 8-bit gun pulls TH low while the beam is near the aim at the moment of the read.
#include "core/cpu68000/m68000.h"
#include "core/frame_bitmap.h"
#include "core/input/devices.h"
#include "core/input/input.h"
#include "core/io.h"
#include "core/system.h"
#include "core/video/vdp.h"
#include "core/z80/z80.h"

#include <cstdlib>

light_gun_record light_gun_state;

namespace {

// The part of the line before the H counter's value reaches the 8-bit gun's photodiode.
constexpr std::uint32_t sms_gun_delay = 530;
constexpr int sms_gun_reach_lines = 5;
constexpr int sms_gun_reach_pixels = 60;

std::uint8_t sms_gun_read(unsigned slot, std::uint8_t th_input_bit)
{
    const std::int16_t *aim = input_state.pad_analog[slot];
    std::uint8_t r = 0x7F;
    if (input_state.pad_buttons[slot] & pad_a)
        r &= ~0x10; // trigger
    if (io_registers[15] & th_input_bit) {
        const int h = vdp_hcounter_table[(z80_cpu.cycles + sms_gun_delay) % master_clocks_per_line];
        if (std::abs(aim[1] - vdp_line) <= sms_gun_reach_lines &&
            std::abs(aim[0] - 2 * h) <= sms_gun_reach_pixels) {
            r &= ~0x40;
            light_gun_state.control ^= 1;
            if (!(light_gun_state.control & 1))
                vdp_hv_latch = (static_cast<std::uint32_t>((aim[0] >> 1) + input_state.gun_offset_x) &
                                0xFF) |
                               0x10000;
        }
    }
    return r & 0x7F;
}

} // namespace

void light_gun_reset(unsigned slot)
{
    input_state.pad_analog[slot][0] = static_cast<std::int16_t>(frame_bitmap.view_w / 2);
    input_state.pad_analog[slot][1] = static_cast<std::int16_t>(frame_bitmap.view_h / 2);
    light_gun_state.control = 0x40;
    light_gun_state.active_slot = 4;
}

// A negative offset can carry the position below 0: the wrap must stay inside the stretch.
std::uint8_t light_gun_h_counter(int k, bool h40)
{
    const int steps = h40 ? light_gun_h40_steps : light_gun_h32_steps;
    const int visible = h40 ? 183 : 148;
    const int jump = h40 ? 0xE5 : 0xE9;
    k %= steps;
    if (k < 0)
        k += steps;
    return static_cast<std::uint8_t>(k < visible ? k : k - visible + jump);
}

void light_gun_line_update(unsigned slot)
{
    if (slot != light_gun_state.active_slot)
        return;
    const std::int16_t *aim = input_state.pad_analog[slot];
    const int y = aim[1] + input_state.gun_offset_y;
    if (vdp_line != y) {
        if (vdp_hv_latch & 0x20000)
            vdp_hv_latch = 0;
        return;
    }
    if (y >= frame_bitmap.view_h || !(io_registers[5] & 0x80))
        return;
    int x = aim[0];
    if (input_state.port_system[1] == port_light_gun)
        x = x * (system_type == system_mcd ? 304 : 289) / 320;
    if (vdp_registers[11] & vdp_r11_ie2)
        m68000_merge_interrupt_level(2);
    const int k = x / 2 + input_state.gun_offset_x;
    vdp_hv_latch = static_cast<std::uint32_t>(y) << 8 |
                   ((vdp_registers[0] & vdp_r0_m3) ? 0x10000u : 0x20000u) |
                   light_gun_h_counter(k, vdp_h40());
}

// Bit 0 B (the trigger), bit 1 A, bit 2 C, bit 3 START, active high.
std::uint8_t light_gun_md_read()
{
    const unsigned a = input_state.pad_buttons[4] >> 4;
    return static_cast<std::uint8_t>((a & 9) | ((a >> 1) & 2) | ((a << 1) & 4) | 0x40);
}

// TR high selects the second gun.
void light_gun_dual_write(std::uint8_t data, std::uint8_t mask)
{
    light_gun_state.control = data & mask;
    light_gun_state.active_slot = (data & mask & 0x20) ? 5 : 4;
}

// Bit 0 A, bit 1 START of the selected gun, active low; nothing while TH is high.
std::uint8_t light_gun_dual_read()
{
    if (light_gun_state.control & 0x40)
        return 0x30;
    const unsigned b = input_state.pad_buttons[light_gun_state.active_slot];
    return static_cast<std::uint8_t>(((~b & 0xFF) >> 6) | 0x70);
}

std::uint8_t light_gun_sms_read_port1() { return sms_gun_read(0, 0x02); }
std::uint8_t light_gun_sms_read_port2() { return sms_gun_read(4, 0x08); }
