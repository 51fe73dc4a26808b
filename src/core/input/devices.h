// Controller devices other than pads: light guns, mouse, Activator, analog joystick, paddle,
// sports pad, graphic board and the tablet cartridge's drawing tablet. Each is a small state
// machine behind an io_port_handler pair; positions come from input_state.pad_analog of the
// device's slot, buttons from input_state.pad_buttons. Writes get the console's levels (data)
// and the pins it drives (mask); TH is bit 6, TR bit 5, TL bit 4. Buttons read active low
// unless a device says otherwise.
#pragma once

#include <cstdint>

struct light_gun_record {
    std::uint8_t control;     // dual gun: TH/TR as driven; 8-bit gun: bit 0 toggles per hit
    std::uint8_t active_slot; // the gun the beam follows (4 or 5)
};
struct mouse_record {
    std::uint8_t latch, phase, wait, slot;
};
struct activator_record {
    std::uint8_t latch, counter;
};
struct analog_joystick_record {
    std::uint8_t latch, phase, wait;
};
struct paddle_record {
    std::uint8_t latch;
};
struct sports_pad_record {
    std::uint8_t latch, counter;
};
struct graphic_board_record {
    std::uint8_t latch, counter, slot;
};
struct tablet_record {
    std::uint8_t axis; // 0 X, 1 Y
    std::uint8_t fresh;
};

extern light_gun_record light_gun_state;
extern mouse_record mouse_state;
extern activator_record activator_state[2]; // per port
extern analog_joystick_record analog_joystick_state[2];
extern paddle_record paddle_state[2];
extern sports_pad_record sports_pad_state[2];
extern graphic_board_record graphic_board_state;
extern tablet_record tablet_state;

// Pixels of the 400-pixel line the 68000 family's guns report per H-counter step, and the
// counter's visible stretches: H40 counts 0x00-0xB6 then 0xE5-0xFF (210 values), H32 0x00-0x93
// then 0xE9-0xFF (171).
inline constexpr int light_gun_h40_steps = 210;
inline constexpr int light_gun_h32_steps = 171;

void light_gun_reset(unsigned slot);
void light_gun_line_update(unsigned slot);
// The H-counter value of beam position k (half pixels plus the offset), either sign.
std::uint8_t light_gun_h_counter(int k, bool h40);
std::uint8_t light_gun_md_read();
void light_gun_dual_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t light_gun_dual_read();
std::uint8_t light_gun_sms_read_port1();
std::uint8_t light_gun_sms_read_port2();

void mouse_reset(unsigned slot);
void mouse_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t mouse_read();

void activator_reset(unsigned port);
void activator_port1_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t activator_port1_read();
void activator_port2_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t activator_port2_read();

void analog_joystick_reset(unsigned slot);
void analog_joystick_port1_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t analog_joystick_port1_read();
void analog_joystick_port2_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t analog_joystick_port2_read();

void paddle_reset(unsigned slot);
void paddle_port1_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t paddle_port1_read();
void paddle_port2_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t paddle_port2_read();

void sports_pad_reset(unsigned slot);
void sports_pad_port1_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t sports_pad_port1_read();
void sports_pad_port2_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t sports_pad_port2_read();

void graphic_board_reset(unsigned slot);
void graphic_board_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t graphic_board_read();

// The tablet cartridge's mapper reads and writes these through the cartridge area.
void tablet_reset();
std::uint16_t tablet_read(std::uint32_t address);
void tablet_write(std::uint32_t address);
