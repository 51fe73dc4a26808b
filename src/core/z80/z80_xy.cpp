// DD and FD prefixed instructions: one handler per opcode and index register, generated from the
// unprefixed template with IX or IY in place of HL. Prefix chains end at the first other byte
// (the last DD/FD picks the register, each earlier one costs 4 T-states and no R count); a chain
// still going when the run's target has passed stops there and resumes at that prefix.
#include "core/z80/z80_ops.h"

#include <utility>

using namespace z80;

namespace {

// Entered after a DD or FD that follows another prefix; `table` is the later prefix's table.
void prefix_chain(const std::array<z80_handler, 256> *table)
{
    for (;;) {
        unsigned op = peek8();
        if (op != 0xDD && op != 0xFD) {
            z80_cpu.pc = (z80_cpu.pc + 1) & 0xFFFF;
            z80_cpu.cycles += z80_cycles_xy[op];
            (*table)[op]();
            return;
        }
        // Memory that holds nothing but prefixes (a mirrored RAM) must not freeze the program.
        if (z80_cpu.cycles >= z80_run_target)
            return;
        z80_cpu.pc = (z80_cpu.pc + 1) & 0xFFFF;
        z80_cpu.cycles += z80_cycles_xy[op];
        table = op == 0xDD ? &z80_dd_handlers : &z80_fd_handlers;
    }
}

// DD ED / FD ED: the ED instruction runs unchanged, its HL forms on HL.
void xy_ed()
{
    z80_cpu.r++;
    unsigned op = fetch8();
    z80_cpu.cycles += z80_cycles_ed[op];
    z80_ed_handlers[op]();
}

// DD CB d op / FD CB d op: displacement first, then the operation byte; neither counts for R.
template <class X>
void xy_cb()
{
    unsigned ea = (X::pair() + fetch_disp()) & 0xFFFF;
    z80_cpu.wz = ea;
    z80_effective_address = ea;
    unsigned op = fetch8();
    z80_cpu.cycles += z80_cycles_xycb[op];
    z80_xycb_handlers[op]();
}

template <class X, unsigned Op>
void xy_op()
{
    if constexpr (Op == 0xCB)
        xy_cb<X>();
    else if constexpr (Op == 0xED)
        xy_ed();
    else if constexpr (Op == 0xDD)
        prefix_chain(&z80_dd_handlers);
    else if constexpr (Op == 0xFD)
        prefix_chain(&z80_fd_handlers);
    else
        exec<X, Op>();
}

template <class X, std::size_t... N>
constexpr std::array<z80_handler, 256> make_xy(std::index_sequence<N...>)
{
    return {{&xy_op<X, N>...}};
}

} // namespace

const std::array<z80_handler, 256> z80_dd_handlers =
    make_xy<ix_regs>(std::make_index_sequence<256>{});
const std::array<z80_handler, 256> z80_fd_handlers =
    make_xy<iy_regs>(std::make_index_sequence<256>{});
