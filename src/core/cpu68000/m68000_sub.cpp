// The CD unit's 68000 (sub_cpu): 4 CD-unit units per cycle, no address errors and no fault
// bookkeeping, a 6-bit pending-level input and the CD unit's acknowledge. TAS on memory writes
// the byte back with bit 7 set.
#include "core/cd/cd_interrupt.h"
#include "core/cpu68000/m68000_run.h"

// Both tables are built at compile time and must stand above sub_traits, which takes their
// addresses.
constexpr std::array<std::uint8_t, 65536> m68000_sub_cycle_table = m68k::make_cycle_table<4>();
constexpr std::array<std::uint16_t, 256> m68000_sub_exception_cycle_table = m68k::make_exception_cycle_table<4>();

// The dearest opcode costs 36 cycles, and 36 x 4 = 144 fits the 8-bit entries.
static_assert(*std::max_element(m68000_sub_cycle_table.begin(), m68000_sub_cycle_table.end()) == 144);
// 10 cycles x 4 = 40 for the opcode, 54 x 4 = 216 for the vector.
static_assert(m68000_sub_cycle_table[0x0F3C] == 40 && m68000_sub_exception_cycle_table[25] == 216);

namespace {

// Entry i: the number of the highest set bit of i counted from 1.
constexpr std::array<std::uint8_t, 64> make_priority_table()
{
    std::array<std::uint8_t, 64> t{};
    // Starts at 1, so entry 0 stays 0: no request, no level. Index 0x24 has bits 2 and 5 set, and
    // the higher one gives 6.
    for (unsigned i = 1; i < 64; i++)
        t[i] = std::uint8_t(std::bit_width(i));
    return t;
}
constexpr auto interrupt_priority_table = make_priority_table();
static_assert(interrupt_priority_table[1] == 1 && interrupt_priority_table[3] == 2 &&
              interrupt_priority_table[0x24] == 6 && interrupt_priority_table[0] == 0);

struct sub_traits {
    static constexpr m68000_cpu *cpu = &sub_cpu;
    static constexpr unsigned unit = 4;
    // Compiles out the recovery point in run_until and the fault and delay fields in reset.
    static constexpr bool is_main = false;
    static constexpr const std::uint8_t *cycle_table = m68000_sub_cycle_table.data();
    static constexpr const std::uint16_t *exception_cycle_table = m68000_sub_exception_cycle_table.data();
    // Only declared here: the table is built from handlers instantiated over this very type, which
    // must be complete first.
    static const m68k::handler *opcode_table();
    static void acknowledge(unsigned level) { cd_acknowledge_interrupt(level); }
};

} // namespace

constexpr std::array<m68000_handler, 65536> m68000_sub_opcode_table = m68k::make_opcode_table<sub_traits>();

inline const m68k::handler *sub_traits::opcode_table() { return m68000_sub_opcode_table.data(); }

using T = sub_traits;

void m68000_sub_run_until(std::uint32_t target) { m68k::run_until<T>(target); }
void m68000_sub_reset() { m68k::reset<T>(); }
// Halt uses bit 1 and STOP bit 0, so the two stay independent: a CPU halted during STOP holds 3,
// and resuming leaves 1, still stopped.
void m68000_sub_halt() { sub_cpu.stopped |= 2; }
void m68000_sub_resume() { sub_cpu.stopped &= ~2u; }
std::uint32_t m68000_sub_get_register(std::uint32_t id) { return m68k::get_register<T>(id); }
void m68000_sub_set_register(std::uint32_t id, std::uint32_t value) { m68k::set_register<T>(id, value); }
// The plain table cost of the opcode last fetched, without cycle_ratio applied.
std::uint32_t m68000_sub_current_instruction_cycles() { return m68000_sub_cycle_table[sub_cpu.opcode & 0xFFFF]; }
// 0x100000 is a ratio of 1.0.
void m68000_sub_reset_cycle_ratio() { sub_cpu.cycle_ratio = 0x100000; }
void m68000_sub_set_status_register(std::uint32_t value) { m68k::set_status_register<T>(value & 0xFFFF); }
std::size_t m68000_sub_save_register_block(std::uint8_t *out) { return m68k::save_register_block<T>(out); }

std::size_t m68000_sub_load_register_block(const std::uint8_t *data, std::size_t length)
{
    return m68k::load_register_block<T>(data, length);
}

void m68000_set_pending_interrupts(unsigned mask)
{
    // The highest request replaces the previous level, and a mask of 0 clears it: 0x24 gives 6,
    // stored as 0x600. Nothing is taken here; the level is compared when a run starts or SR is
    // written.
    sub_cpu.interrupt_level = std::uint32_t(interrupt_priority_table[mask & 63]) << 8;
}
