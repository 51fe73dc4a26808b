// I/O controller: the register file between the processors and the controller ports.
// Mega Drive family: the chip at 0xA10001-0xA1001F (version, data and control ports 1-3, serial
// registers), register index = address bits 4-1. Z80 consoles: memory and I/O control (ports
// 0x3E/0x3F), the pad ports 0xDC/0xDD and the Game Gear registers 0-6.
// A port's input bits come from the device plugged into it through an io_port_handler pair.
#pragma once

#include <cstdint>

// One device on one port. write gets the console's output levels (data) and the pins the
// console drives (mask, 1 = output); TH is bit 6, TR bit 5, TL bit 4.
struct io_port_handler {
    void (*write)(std::uint8_t data, std::uint8_t mask);
    std::uint8_t (*read)();
};

// Mega Drive family: 0 version, 1-3 data, 4-6 control, then transmit/receive/serial control
// for ports 1, 2, 3 (7-9, 10-12, 13-15). Z80 consoles: 0-6 the Game Gear registers, 13 the
// high bits of port 0xDD, 14 memory control, 15 I/O control; entry 6 also keeps the Master
// System FM unit's audio control value.
extern std::uint8_t io_registers[16];

// Port 1, port 2, expansion port.
extern io_port_handler io_port_handlers[3];

// The empty port: writes do nothing, reads float high.
void io_no_device_write(std::uint8_t data, std::uint8_t mask);
std::uint8_t io_no_device_read();

// Assigns the devices (input_assign_devices) and installs each port's handlers by its port
// system code.
void io_setup();
// Power-on register values for the running console type, then input_reset_devices.
void io_reset_registers();

// Mega Drive registers, index 0-15. Also read by the VDP's DMA from the I/O area.
std::uint8_t io_md_register_read(unsigned index);
void io_md_register_write(unsigned index, std::uint8_t value);

// Z80 consoles: which 0 = memory control (0x3E), 1 = I/O control (0x3F); time in master clocks.
void io_sms_control_write(unsigned which, std::uint8_t value, std::uint32_t time);
// which 0 = port 0xDC, 1 = port 0xDD.
std::uint8_t io_sms_port_read(unsigned which);
// Game Gear registers 0-6.
void io_gg_register_write(unsigned index, std::uint8_t value);
std::uint8_t io_gg_register_read(unsigned index);
