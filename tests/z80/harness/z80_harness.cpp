// Flat 64 KB test machine for the Z80 core.
#include "z80_harness.h"

#include <cstring>

// Backs the Z80 core with one global RAM array and a set of hook functions. Installing zeroes the
// machine, calls z80_init and then points the maps and hooks here, so it has to come before a
// program is loaded or run. After that the core drives everything through the hooks, which share
// the port queue, the counters and the event list with the test that fills and inspects them.
z80_flat_machine z80_machine;

static std::uint32_t flat_read(std::uint32_t address)
{
    std::uint8_t v = z80_machine.ram[address & 0xFFFF];
    if (z80_machine.log_events)
        z80_machine.events.push_back({'r', static_cast<std::uint16_t>(address), v, z80_cpu.cycles});
    return v;
}

static void flat_write(std::uint32_t address, std::uint32_t value)
{
    z80_machine.ram[address & 0xFFFF] = static_cast<std::uint8_t>(value);
    if (z80_machine.log_events)
        z80_machine.events.push_back({'w', static_cast<std::uint16_t>(address),
                                      static_cast<std::uint8_t>(value), z80_cpu.cycles});
}

static std::uint32_t flat_port_read(std::uint32_t port)
{
    std::uint8_t v = 0xFF;
    if (z80_machine.on_port_read) {
        v = z80_machine.on_port_read(static_cast<std::uint16_t>(port));
    } else if (z80_machine.port_reads_used < z80_machine.port_reads.size()) {
        v = z80_machine.port_reads[z80_machine.port_reads_used].second;
    }
    // Advances even when on_port_read answered or the queue was dry, so it counts reads and can
    // end up beyond port_reads.size().
    z80_machine.port_reads_used++;
    if (z80_machine.log_events)
        z80_machine.events.push_back({'i', static_cast<std::uint16_t>(port), v, z80_cpu.cycles});
    return v;
}

static void flat_port_write(std::uint32_t port, std::uint32_t value)
{
    if (z80_machine.log_events)
        z80_machine.events.push_back({'o', static_cast<std::uint16_t>(port),
                                      static_cast<std::uint8_t>(value), z80_cpu.cycles});
    if (z80_machine.on_port_write)
        z80_machine.on_port_write(static_cast<std::uint16_t>(port),
                                  static_cast<std::uint8_t>(value));
}

static std::uint32_t flat_ack(int)
{
    z80_machine.ack_calls++;
    return z80_machine.ack_value;
}

void z80_machine_install()
{
    std::memset(z80_machine.ram, 0, sizeof z80_machine.ram);
    z80_machine.port_reads.clear();
    z80_machine.port_reads_used = 0;
    z80_machine.events.clear();
    z80_machine.log_events = false;
    z80_machine.on_port_write = nullptr;
    z80_machine.on_port_read = nullptr;
    z80_machine.ack_value = 0xFFFFFFFF;
    z80_machine.ack_calls = 0;
    z80_init(flat_ack);
    // 64 pages of 0x400 bytes cover the 64 KB; page 63 starts at 0xFC00.
    for (unsigned page = 0; page < 64; page++) {
        z80_read_map[page] = z80_machine.ram + page * 0x400;
        z80_write_map[page] = z80_machine.ram + page * 0x400;
    }
    z80_memory_read = flat_read;
    z80_memory_write = flat_write;
    z80_port_read = flat_port_read;
    z80_port_write = flat_port_write;
}

void z80_machine_load(std::uint16_t address, const std::vector<std::uint8_t> &bytes)
{
    for (std::size_t n = 0; n < bytes.size(); n++)
        z80_machine.ram[(address + n) & 0xFFFF] = bytes[n];
}

void z80_machine_run_slices(std::uint32_t target, std::uint32_t slice)
{
    while (z80_cpu.cycles < target) {
        // With a slice of 3420 and cycles at 3425 the next edge is (1 + 1) * 3420 = 6840: an
        // overshoot shortens the next slice and does not shift the edges. A slice of 0 would
        // divide by zero.
        std::uint32_t next = (z80_cpu.cycles / slice + 1) * slice; // fixed slice edges, like lines
        z80_run(next < target ? next : target);
    }
}
