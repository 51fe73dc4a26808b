// The console's 68000 (main_cpu): 7 master clocks per cycle, address errors, the delayed
// interrupt input, and the VDP's acknowledge. TAS on memory writes nothing back.
#include "core/bus_m68k.h"
#include "core/cpu68000/m68000_run.h"
#include "core/video/vdp.h"

// Entries are in master clocks, seven per 68000 cycle, and must fit a byte. The 36-cycle maximum
// gives 252; a 37-cycle entry would need 259.
constexpr std::array<std::uint8_t, 65536> m68000_cycle_table = m68k::make_cycle_table<7>();
constexpr std::array<std::uint16_t, 256> m68000_exception_cycle_table = m68k::make_exception_cycle_table<7>();

static_assert(*std::max_element(m68000_cycle_table.begin(), m68000_cycle_table.end()) == 252,
              "largest entry: MOVE.L and ADDI.L / SUBI.L between absolute longs, 36 cycles");
static_assert(m68000_cycle_table[0x0F3C] == 70 && m68000_cycle_table[0x0F3D] == 0,
              "BTST Dn,#imm holds 10 cycles; the word after it is undefined");
// ILLEGAL is 4 x 7 = 28, while RESET has a base time of 0, so a zero entry alone does not identify
// an undefined word.
static_assert(m68000_cycle_table[0x4AFC] == 28 && m68000_cycle_table[0x4E70] == 0);

namespace {

struct main_traits {
    static constexpr m68000_cpu *cpu = &main_cpu;
    static constexpr unsigned unit = 7;
    static constexpr bool is_main = true;
    static constexpr const std::uint8_t *cycle_table = m68000_cycle_table.data();
    static constexpr const std::uint16_t *exception_cycle_table = m68000_exception_cycle_table.data();
    // Only declared here: the table is itself built from main_traits, so the definition has to
    // follow it below.
    static const m68k::handler *opcode_table();
    // The interrupt level is ignored, as the VDP's acknowledge takes no argument.
    static void acknowledge(unsigned) { vdp_m68k_acknowledge_interrupt(); }
    static std::uint32_t poll_steady_until(std::uint32_t address, std::uint32_t mask, std::uint32_t value,
                                           std::uint32_t time)
    {
        return bus_m68k_poll_steady_until(address, mask, value, time);
    }
};

} // namespace

constexpr std::array<m68000_handler, 65536> m68000_opcode_table = m68k::make_opcode_table<main_traits>();

inline const m68k::handler *main_traits::opcode_table() { return m68000_opcode_table.data(); }

using T = main_traits;

bool m68000_skip_polls = true;

void m68000_run_until(std::uint32_t target) { m68k::run_until<T>(target); }
void m68000_reset() { m68k::reset<T>(); }
// Halting uses bit 1 of stopped alone, and resuming clears just that bit, so other stop reasons
// survive both calls.
void m68000_halt() { main_cpu.stopped |= 2; }
void m68000_resume() { main_cpu.stopped &= ~2u; }
std::uint32_t m68000_get_register(std::uint32_t id) { return m68k::get_register<T>(id); }
void m68000_set_register(std::uint32_t id, std::uint32_t value) { m68k::set_register<T>(id, value); }
// Base time from the table in master clocks, without what handlers add at run time.
std::uint32_t m68000_current_instruction_cycles() { return m68000_cycle_table[main_cpu.opcode & 0xFFFF]; }
// The same value that the initial CPU record starts with.
void m68000_reset_cycle_ratio() { main_cpu.cycle_ratio = 0x100000; }
// The level is kept in bits 8-10, where the status register holds its interrupt mask: level 6 is
// stored as 0x600.
void m68000_set_interrupt_level(unsigned level) { main_cpu.interrupt_level = (level & 7) << 8; }
// Bits are ORed in, so a merge never lowers the level: merging 4 into a pending 6 leaves 6.
void m68000_merge_interrupt_level(unsigned level) { main_cpu.interrupt_level |= (level & 7) << 8; }
void m68000_set_interrupt_level_delayed(unsigned level) { m68k::set_interrupt_level_delayed<T>(level); }

void m68000_set_status_register(std::uint32_t value)
{
    // Only the low 16 bits are passed on, the width of the status register.
    m68k::guarded<T>([value] { m68k::set_status_register<T>(value & 0xFFFF); });
}

std::uint32_t m68000_begin_exception() { return m68k::begin_exception<T>(); }
std::size_t m68000_save_register_block(std::uint8_t *out) { return m68k::save_register_block<T>(out); }

std::size_t m68000_load_register_block(const std::uint8_t *data, std::size_t length)
{
    return m68k::load_register_block<T>(data, length);
}
