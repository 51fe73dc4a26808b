// Controller ports: which device system each port has, the devices in the eight slots, and
// the buttons and analog values the frontend writes for them.
// Pad buttons: UP 0x001, DOWN 0x002, LEFT 0x004, RIGHT 0x008, B 0x010, C 0x020, A 0x040,
// START 0x080, Z 0x100, Y 0x200, X 0x400, MODE 0x800 (set bits = pressed).
#pragma once

#include <cstdint>

struct input_record {
    std::uint8_t port_system[2] = {1, 1}; // 1 pad; 3 and 4 light guns
    std::uint8_t slot_device[8] = {};
    std::uint16_t pad_buttons[8] = {};
    std::int16_t pad_analog[8][2] = {};
    std::int16_t gun_offset_x = 0;
    std::int16_t gun_offset_y = 0;
};

extern input_record input_state;
