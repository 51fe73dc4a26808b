// Z80 run loop, interrupts and the register block.
// Time is in master clocks (15 per T-state) from the start of the frame; an instruction's whole
// table time is charged at its fetch, so hooks see the time at the end of the instruction. The
// maskable line is level-sensitive and tested before every instruction; the NMI is an edge.
#include "core/z80/z80_ops.h"
#include "core/state_io.h"

z80_state z80_cpu;
std::uint8_t *z80_read_map[64];
std::uint8_t *z80_write_map[64];
z80_read_hook z80_memory_read;
z80_write_hook z80_memory_write;
z80_read_hook z80_port_read;
z80_write_hook z80_port_write;
std::uint32_t z80_effective_address;
std::uint32_t z80_run_target;

bool z80_skip_idle = true;

using namespace z80;

// The maskable line only moves between runs or in a hook, and these rounds call none; the NMI
// is an edge given from outside a run.
void z80_skip_idle_rounds(std::uint32_t round)
{
    if (!z80_skip_idle || (z80_cpu.irq_line && z80_cpu.iff1) || z80_cpu.cycles >= z80_run_target || round == 0)
        return;
    const std::uint32_t rounds = (z80_run_target - z80_cpu.cycles + round - 1) / round;
    z80_cpu.cycles += rounds * round;
    z80_cpu.r = static_cast<std::uint8_t>(z80_cpu.r + rounds);
}

void z80_init(z80_irq_callback irq_callback)
{
    z80_build_flag_tables();
    z80_cpu = z80_state{};
    z80_cpu.af = 0x0040;
    z80_cpu.irq_callback = irq_callback;
}

void z80_reset()
{
    z80_cpu.pc = 0;
    z80_cpu.wz = 0;
    z80_cpu.r = 0;
    z80_cpu.r7 = 0;
    z80_cpu.iff1 = z80_cpu.iff2 = 0;
    z80_cpu.halted = 0;
    z80_cpu.interrupt_mode = 0;
    z80_cpu.i = 0;
    z80_cpu.ei_delay = 0;
}

std::uint32_t z80_fetch_word()
{
    return fetch16();
}

static void leave_halt()
{
    if (z80_cpu.halted) {
        z80_cpu.pc = (z80_cpu.pc + 1) & 0xFFFF;
        z80_cpu.halted = 0;
    }
}

// Acceptance imitates the instruction the mode puts on the bus, plus two T-states.
static void take_interrupt()
{
    leave_halt();
    z80_cpu.iff1 = z80_cpu.iff2 = 0;
    const unsigned extra = z80_cycles_extra[0xFF];
    if (z80_cpu.interrupt_mode == 1) {
        push(z80_cpu.pc);
        z80_cpu.pc = 0x0038;
        add_cycles(z80_cycles_op[0xFF] + extra);
    } else {
        std::uint32_t v = z80_cpu.irq_callback(0);
        if (z80_cpu.interrupt_mode == 2) {
            push(z80_cpu.pc);
            unsigned vector = static_cast<unsigned>(z80_cpu.i) << 8 | (v & 0xFF);
            unsigned low = rd(vector);
            z80_cpu.pc = low | rd(vector + 1) << 8;
            add_cycles(z80_cycles_op[0xCD] + extra);
        } else {
            switch ((v >> 16) & 0xFF) {
            case 0xC3:
                z80_cpu.pc = v & 0xFFFF;
                add_cycles(z80_cycles_op[0xC3] + extra);
                break;
            case 0xCD:
                push(z80_cpu.pc);
                z80_cpu.pc = v & 0xFFFF;
                add_cycles(z80_cycles_op[0xCD] + extra);
                break;
            default:
                push(z80_cpu.pc);
                z80_cpu.pc = v & 0x38;
                add_cycles(z80_cycles_op[0xFF] + extra);
                break;
            }
        }
    }
    z80_cpu.wz = z80_cpu.pc;
}

// The second byte of a CB, ED, DD or FD instruction is a second opcode fetch for R.
template <const z80_cycle_table &Cycles, const std::array<z80_handler, 256> &Handlers>
Z80_INLINE static void run_prefixed()
{
    z80_cpu.r++;
    unsigned op = fetch8();
    z80_cpu.cycles += Cycles[op];
    Handlers[op]();
}

template <unsigned Op>
Z80_INLINE static void step()
{
    if constexpr (Op == 0xCB)
        run_prefixed<z80_cycles_cb, z80_cb_handlers>();
    else if constexpr (Op == 0xED)
        run_prefixed<z80_cycles_ed, z80_ed_handlers>();
    else if constexpr (Op == 0xDD)
        run_prefixed<z80_cycles_xy, z80_dd_handlers>();
    else if constexpr (Op == 0xFD)
        run_prefixed<z80_cycles_xy, z80_fd_handlers>();
    else
        exec<hl_regs, Op>();
}

// A count near 2^32 (a corrupt state) must not let an instruction wrap the counter to a small
// value and then run for billions of clocks: no run ends closer to the top than any one step of
// the loop can add. Real targets lie within a frame, far below this.
constexpr std::uint32_t z80_latest_target = 0xFFFFFFFFu - 0x10000u;

void z80_run(std::uint32_t target)
{
    if (target > z80_latest_target)
        target = z80_latest_target;
    if (z80_cpu.cycles >= target)
        return;
    // A hook may start a nested run (it returns at once); keep the outer target for it.
    std::uint32_t outer_target = z80_run_target;
    z80_run_target = target;
    while (z80_cpu.cycles < target) {
        if (z80_cpu.irq_line && z80_cpu.iff1 && !z80_cpu.ei_delay) {
            take_interrupt();
            if (z80_cpu.cycles >= target)
                break; // the handler's first instruction runs in the next slice
        }
        z80_cpu.ei_delay = 0;
        z80_cpu.r++;
        unsigned op = fetch8();
        z80_cpu.cycles += z80_cycles_op[op];
        switch (op) {
#define Z80_CASE(n)                                                                            \
    case n:                                                                                    \
        step<n>();                                                                             \
        break;
            Z80_OPCODES_256(Z80_CASE)
#undef Z80_CASE
        }
    }
    z80_run_target = outer_target;
}

void z80_set_irq_line(unsigned state)
{
    z80_cpu.irq_line = static_cast<std::uint8_t>(state);
}

void z80_set_nmi_line(unsigned state)
{
    std::uint8_t level = static_cast<std::uint8_t>(state);
    if (!z80_cpu.nmi_line && level) {
        leave_halt();
        z80_cpu.iff1 = 0; // IFF2 keeps the enable state for RETN
        push(z80_cpu.pc);
        z80_cpu.nmi_line = level;
        add_cycles(z80_cycles_op[0xFF]);
        z80_cpu.pc = z80_cpu.wz = 0x0066;
    } else {
        z80_cpu.nmi_line = level;
    }
}

std::uint8_t *z80_get_registers(std::uint8_t *buffer)
{
    if (!buffer)
        return nullptr;
    state_writer w{buffer};
    for (std::uint32_t v : {z80_cpu.pc, z80_cpu.sp, z80_cpu.af, z80_cpu.bc, z80_cpu.de, z80_cpu.hl,
                            z80_cpu.ix, z80_cpu.iy, z80_cpu.wz, z80_cpu.af_alt, z80_cpu.bc_alt,
                            z80_cpu.de_alt, z80_cpu.hl_alt})
        w.u32(v);
    for (std::uint8_t v : {z80_cpu.r, z80_cpu.r7, z80_cpu.iff1, z80_cpu.iff2, z80_cpu.halted,
                           z80_cpu.interrupt_mode, z80_cpu.i, z80_cpu.nmi_line, std::uint8_t{0},
                           z80_cpu.irq_line, z80_cpu.ei_delay, std::uint8_t{0}})
        w.u8(v);
    w.u32(z80_cpu.cycles);
    w.u32(0); // spare
    w.u32(0); // the acknowledge callback is a host pointer: never stored
    return buffer;
}

void z80_set_registers(const std::uint8_t *buffer)
{
    if (!buffer)
        return;
    state_reader rd{buffer, z80_register_block_size};
    // A loaded block is outside input: registers keep to 16 bits (the fetch indexes the read map
    // with pc), flip-flops to 0/1, the interrupt mode to 0-2 (any other value acted as mode 0).
    auto word = [&rd] { return rd.u32() & 0xFFFF; };
    auto flag = [&rd] { return static_cast<std::uint8_t>(rd.u8() != 0); };
    z80_cpu.pc = word();
    z80_cpu.sp = word();
    z80_cpu.af = word();
    z80_cpu.bc = word();
    z80_cpu.de = word();
    z80_cpu.hl = word();
    z80_cpu.ix = word();
    z80_cpu.iy = word();
    z80_cpu.wz = word();
    z80_cpu.af_alt = word();
    z80_cpu.bc_alt = word();
    z80_cpu.de_alt = word();
    z80_cpu.hl_alt = word();
    z80_cpu.r = rd.u8();
    z80_cpu.r7 = rd.u8() & 0x80;
    z80_cpu.iff1 = flag();
    z80_cpu.iff2 = flag();
    z80_cpu.halted = flag();
    std::uint8_t mode = rd.u8();
    z80_cpu.interrupt_mode = mode <= 2 ? mode : 0;
    z80_cpu.i = rd.u8();
    z80_cpu.nmi_line = rd.u8();
    rd.u8();
    z80_cpu.irq_line = rd.u8();
    z80_cpu.ei_delay = flag();
    rd.u8();
    z80_cpu.cycles = rd.u32();
    rd.u32(); // spare
    rd.u32(); // callback slot: the installed callback stays
}
