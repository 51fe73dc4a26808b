// Helpers of the Z80 core tests: a fresh flat machine with a program at 0x0000 and the fixtures.
#pragma once

#include "z80_harness.h"

#include "testdata.h"

#include <string>
#include <vector>

inline void z80_test_start(const std::vector<std::uint8_t> &program, std::uint16_t at = 0x0000)
{
    z80_machine_install();
    z80_machine_load(at, program);
    z80_cpu.pc = at;
}

// Loads a committed fixture binary at 0x0000; false when it cannot be read.
inline bool z80_test_load_fixture(const char *name)
{
    std::vector<std::uint8_t> bytes;
    if (!testdata_read_file(std::string(KRVX_Z80_FIXTURES) + "/" + name, bytes) || bytes.empty())
        return false;
    z80_test_start(bytes);
    return true;
}

// Runs exactly one instruction (or one interrupt acceptance plus nothing) from the current time.
inline void z80_test_step()
{
    z80_run(z80_cpu.cycles + 1);
}
