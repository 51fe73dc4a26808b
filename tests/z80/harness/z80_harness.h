// A flat 64 KB machine around the Z80 core for tests, tools and benchmarks: every read-map page
// points into one RAM array, the memory hooks read and write it, port reads are served from a
// queue (0xFF when it runs dry) and port writes are logged. Each hook call is logged with the
// core's time so tests can check what the hooks see.
#pragma once

#include "core/z80/z80.h"

#include <cstdint>
#include <functional>
#include <vector>

struct z80_bus_event {
    char kind; // 'r' 'w' memory, 'i' 'o' port
    std::uint16_t address;
    std::uint8_t value;
    std::uint32_t cycles; // z80_cpu.cycles when the hook ran
};

struct z80_flat_machine {
    std::uint8_t ram[0x10000];
    std::vector<std::pair<std::uint16_t, std::uint8_t>> port_reads; // served in order
    std::size_t port_reads_used = 0;
    std::vector<z80_bus_event> events; // filled only while log_events is set
    bool log_events = false;
    // Optional extra behaviour of a port write (the CP/M shim's BDOS port, lock-up tests).
    std::function<void(std::uint16_t port, std::uint8_t value)> on_port_write;
    std::function<std::uint8_t(std::uint16_t port)> on_port_read;
    std::uint32_t ack_value = 0xFFFFFFFF; // what the acknowledge callback returns
    int ack_calls = 0;
};

extern z80_flat_machine z80_machine;

// Points the maps and hooks at z80_machine and clears its RAM and logs; calls z80_init.
void z80_machine_install();
// Copies bytes into RAM at address (wrapping at 64 KB).
void z80_machine_load(std::uint16_t address, const std::vector<std::uint8_t> &bytes);
// Runs until cycles reach target, in slices of `slice` master clocks.
void z80_machine_run_slices(std::uint32_t target, std::uint32_t slice);
