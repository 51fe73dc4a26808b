// Controller devices other than pads, in their least form: every line reads high and writes
// are ignored, as with nothing plugged in.
#include "core/input/devices.h"

#include "core/io.h"

void light_gun_reset(unsigned) {}
void light_gun_line_update(unsigned) {}
std::uint8_t light_gun_md_read() { return io_no_device_read(); }
void light_gun_dual_write(std::uint8_t, std::uint8_t) {}
std::uint8_t light_gun_dual_read() { return io_no_device_read(); }
std::uint8_t light_gun_sms_read_port1() { return io_no_device_read(); }
std::uint8_t light_gun_sms_read_port2() { return io_no_device_read(); }

void mouse_reset(unsigned) {}
void mouse_write(std::uint8_t, std::uint8_t) {}
std::uint8_t mouse_read() { return io_no_device_read(); }

void activator_reset(unsigned) {}
void activator_port1_write(std::uint8_t, std::uint8_t) {}
std::uint8_t activator_port1_read() { return io_no_device_read(); }
void activator_port2_write(std::uint8_t, std::uint8_t) {}
std::uint8_t activator_port2_read() { return io_no_device_read(); }

void analog_joystick_reset(unsigned) {}
void analog_joystick_port1_write(std::uint8_t, std::uint8_t) {}
std::uint8_t analog_joystick_port1_read() { return io_no_device_read(); }
void analog_joystick_port2_write(std::uint8_t, std::uint8_t) {}
std::uint8_t analog_joystick_port2_read() { return io_no_device_read(); }

void paddle_reset(unsigned) {}
void paddle_port1_write(std::uint8_t, std::uint8_t) {}
std::uint8_t paddle_port1_read() { return io_no_device_read(); }
void paddle_port2_write(std::uint8_t, std::uint8_t) {}
std::uint8_t paddle_port2_read() { return io_no_device_read(); }

void sports_pad_reset(unsigned) {}
void sports_pad_port1_write(std::uint8_t, std::uint8_t) {}
std::uint8_t sports_pad_port1_read() { return io_no_device_read(); }
void sports_pad_port2_write(std::uint8_t, std::uint8_t) {}
std::uint8_t sports_pad_port2_read() { return io_no_device_read(); }

void graphic_board_reset(unsigned) {}
void graphic_board_write(std::uint8_t, std::uint8_t) {}
std::uint8_t graphic_board_read() { return io_no_device_read(); }

void tablet_reset() {}
std::uint16_t tablet_read(std::uint32_t) { return 0; }
void tablet_write(std::uint32_t) {}
