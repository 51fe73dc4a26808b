// CP/M shim on the flat machine. The BDOS stub at 0xFE00 is OUT (0xFF),A; RET, and 0x0000 holds
// OUT (0xFE),A; HALT: the port hook prints or ends the run, reading C, E and DE from the record.
#include "cpm_shim.h"
#include "z80_harness.h"

#include "testdata.h"

#include <vector>

namespace {

bool finished;
std::string *output;
const std::function<void(const std::string &)> *printer;

void bdos_port(std::uint16_t port, std::uint8_t)
{
    if ((port & 0xFF) == 0xFE) {
        finished = true;
        return;
    }
    if ((port & 0xFF) != 0xFF)
        return;
    std::string text;
    unsigned function = z80_cpu.bc & 0xFF;
    if (function == 2) {
        text.push_back(static_cast<char>(z80_cpu.de & 0xFF));
    } else if (function == 9) {
        for (unsigned a = z80_cpu.de & 0xFFFF, n = 0; n < 0x10000; a = (a + 1) & 0xFFFF, n++) {
            char ch = static_cast<char>(z80_machine.ram[a]);
            if (ch == '$')
                break;
            text.push_back(ch);
        }
    }
    if (output)
        *output += text;
    if (printer && *printer && !text.empty())
        (*printer)(text);
}

} // namespace

bool cpm_load(const std::string &path)
{
    std::vector<std::uint8_t> program;
    if (!testdata_read_file(path, program) || program.empty() || program.size() > 0xFD00 - 0x100)
        return false;
    z80_machine_install();
    z80_machine_load(0x0000, {0xD3, 0xFE, 0x76});       // OUT (0xFE),A; HALT
    z80_machine_load(0x0005, {0xC3, 0x00, 0xFE});       // JP 0xFE00 (0x0006 is the top of memory)
    z80_machine_load(0xFE00, {0xD3, 0xFF, 0xC9});       // OUT (0xFF),A; RET
    z80_machine_load(0x0100, program);
    z80_cpu.pc = 0x0100;
    z80_cpu.sp = 0xFE00;
    finished = false;
    z80_machine.on_port_write = bdos_port;
    return true;
}

bool cpm_finished()
{
    return finished;
}

cpm_run_result cpm_run(const std::string &path, std::uint64_t max_tstates,
                       const std::function<void(const std::string &)> &print, std::uint32_t slice)
{
    cpm_run_result result;
    if (!cpm_load(path))
        return result;
    result.loaded = true;
    output = &result.output;
    printer = &print;
    const std::uint32_t frame = 262 * 3420;
    std::uint64_t elapsed = 0; // master clocks of earlier frames
    while (!finished && (elapsed + z80_cpu.cycles) / 15 < max_tstates) {
        for (std::uint32_t line_end = slice; line_end <= frame && !finished; line_end += slice)
            z80_run(line_end);
        // Rebase to the next frame, as the console's frame loop does.
        std::uint32_t used = z80_cpu.cycles < frame ? z80_cpu.cycles : frame;
        z80_cpu.cycles -= used;
        elapsed += used;
    }
    result.tstates = (elapsed + z80_cpu.cycles) / 15;
    result.finished = finished;
    output = nullptr;
    printer = nullptr;
    return result;
}
