// Controller ports: which device system each port has, the devices in the eight slots (0-3 on
// port 1, 4-7 on port 2), the buttons and analog values the frontend writes for them, and the
// pads with their multitaps.
// Pad buttons: UP 0x001, DOWN 0x002, LEFT 0x004, RIGHT 0x008, B 0x010, C 0x020, A 0x040,
// START 0x080, Z 0x100, Y 0x200, X 0x400, MODE 0x800 (set bits = pressed).
// Device times are the accessing processor's clock: the 68000's cycles on the 68000 family,
// the Z80's otherwise, in master clocks from the frame start.
#pragma once

#include <cstdint>

// A pad's stick let go, on both axes: the middle of 0-63. At 0, 0 it would be pushed into a
// corner, and a game reading the 6-button sequence would see buttons held there.
inline constexpr std::int16_t pad_stick_rest = 31;

struct input_record {
    std::uint8_t port_system[2] = {1, 1}; // port system codes below
    std::uint8_t slot_device[8] = {};     // device codes below, 0xFF none
    std::uint16_t pad_buttons[8] = {};
    // X, Y: pad sticks 0-63; positions for guns and mice, which their resets set. Every host
    // starts with the sticks at rest, as the player keeps a pad without a controller.
    std::int16_t pad_analog[8][2] = {
        {pad_stick_rest, pad_stick_rest}, {pad_stick_rest, pad_stick_rest},
        {pad_stick_rest, pad_stick_rest}, {pad_stick_rest, pad_stick_rest},
        {pad_stick_rest, pad_stick_rest}, {pad_stick_rest, pad_stick_rest},
        {pad_stick_rest, pad_stick_rest}, {pad_stick_rest, pad_stick_rest},
    };
    std::int16_t gun_offset_x = 0;
    std::int16_t gun_offset_y = 0;
};

extern input_record input_state;

enum : std::uint16_t {
    pad_up = 0x001,
    pad_down = 0x002,
    pad_left = 0x004,
    pad_right = 0x008,
    pad_b = 0x010,
    pad_c = 0x020,
    pad_a = 0x040,
    pad_start = 0x080,
    pad_z = 0x100,
    pad_y = 0x200,
    pad_x = 0x400,
    pad_mode = 0x800,
};

// Port system codes (input_state.port_system).
enum : std::uint8_t {
    port_none = 0,
    port_pad = 1,
    port_mouse = 2,
    port_light_gun = 3,
    port_light_gun_dual = 4,
    port_analog_joystick = 5,
    port_activator = 6,
    port_light_gun_sms = 7,
    port_paddle = 8,
    port_sports_pad = 9,
    port_graphic_board = 10,
    port_ms_tap = 11,
    port_team_player = 12,
    port_four_way = 13,
};

// Device codes (input_state.slot_device).
enum : std::uint8_t {
    device_pad3 = 0,
    device_pad6 = 1,
    device_pad2 = 2,
    device_mouse = 3,
    device_light_gun = 4,
    device_paddle = 5,
    device_sports_pad = 6,
    device_graphic_board = 7,
    device_pico = 8,
    device_tablet = 9,
    device_analog_joystick = 10,
    device_activator = 11,
    device_none = 0xFF,
};

// One pad's protocol state.
struct joypad_slot_state {
    std::uint8_t th;          // 0x40 while the pad sees TH high
    std::uint8_t step;        // 6-button sequence position: 0, 2, 4, 6, 8
    std::uint8_t timeout;     // lines since the sequence last took a TH rise
    std::uint32_t latency_end; // a released TH is seen high from this time on; 0 none
    std::uint8_t uncounted_rise; // restarted with TH low: the next rise is the first high phase
};

// Released TH floats high this long before the pad sees it.
inline constexpr std::uint32_t joypad_th_latency = 172;
// The 6-button sequence restarts after this many whole lines without a counted TH rise.
inline constexpr std::uint8_t joypad_timeout_lines = 26;

struct joypad_tap_state {
    std::uint8_t latch;
    std::uint8_t selected; // pad 0-3 of the port
};

inline constexpr int team_player_table_max = 12; // four 6-button pads, three nibbles each

struct team_player_port_state {
    std::uint8_t latch;
    std::uint8_t counter;
    std::uint8_t table_size; // entries built by team_player_setup
    // Entry: port x 64 + pad x 16 + bit: the nibble at that bit of pad_buttons[entry >> 4].
    std::uint8_t table[team_player_table_max];
};

extern joypad_slot_state joypad_state[8];
extern joypad_tap_state joypad_tap_latch[2];
extern std::uint8_t joypad_four_way_select_index;
extern team_player_port_state team_player_state[2];

// Fills slot_device from the port systems, the pad kinds and the image (called by io_setup).
void input_assign_devices();
// Resets every slot's device (called by io_reset_registers).
void input_reset_devices();
// Once per line from every frame loop: 6-button timeouts, light-gun beams.
void input_scanline_update();
// At every frame end: device times move back by the frame's length.
void input_rebase_timers(std::uint32_t frame_length);

void joypad_reset(unsigned slot);

// Pads on port 1 (slot 0) and port 2 (slot 4).
void joypad_port1_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t joypad_port1_read();
void joypad_port2_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t joypad_port2_read();

// Master System 4-pad tap.
void joypad_ms_tap_port1_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t joypad_ms_tap_port1_read();
void joypad_ms_tap_port2_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t joypad_ms_tap_port2_read();

// 4-pad tap on both ports: port 2 selects the pad, port 1 talks to it.
void joypad_four_way_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t joypad_four_way_read();
void joypad_four_way_select(std::uint8_t data, std::uint8_t mask);
std::uint8_t joypad_four_way_port2_read();

// Team Player multitap.
void team_player_setup(unsigned port);
void team_player_reset(unsigned port);
void team_player_port1_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t team_player_port1_read();
void team_player_port2_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t team_player_port2_read();

// The two pad sockets of some cartridges (slots 5 and 6), reached through the cartridge area.
std::uint16_t joypad_socket_read(std::uint32_t address);
void joypad_socket_write(std::uint32_t address, std::uint16_t value);
