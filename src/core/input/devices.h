// Controller devices other than pads: light guns, mouse, Activator, analog joystick, paddle,
// sports pad, graphic board and the tablet cartridge's drawing tablet. Each is a small state
// machine behind an io_port_handler pair; positions come from input_state.pad_analog of the
// device's slot, buttons from input_state.pad_buttons.
// Until their protocols are built every device answers as an empty port (all lines high), so
// a game that probes for one sees nothing plugged in.
#pragma once

#include <cstdint>

void light_gun_reset(unsigned slot);
void light_gun_line_update(unsigned slot);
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
