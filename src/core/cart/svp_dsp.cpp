// SSP1601 interpreter: one instruction per budget unit, dispatched on the top seven bits of the
// opcode word. Registers 0-4 are read straight from gr; the others go through handler tables,
// since reading or writing them has side effects (stack, PC, the programmable-memory ports).
// PM0-PM4 reach the cartridge ROM, the DRAM and the program RAM through address-and-mode words
// latched by a PMC set-up; waits on the 68000 end the line's run instead of spinning.
#include "core/cart/svp.h"

#include "core/cart/cartridge.h"
#include "core/host_words.h"

#include <array>
#include <cassert>
#include <cstring>

namespace {

svp_dsp_record *dsp = nullptr; // the record the last svp_dsp_reset selected

// Run state of svp_dsp_run, visible to the register handlers.
std::uint16_t pc;         // address of the next program word
std::uint16_t op;         // the instruction word being executed
// Kept apart from pc because fetch has already moved pc on when a handler runs; the poll checks
// and svp_al_read need the address of the instruction itself.
std::uint16_t op_address; // its address
// Loses one unit per instruction in svp_dsp_run and a second one for a taken jump, a taken call or
// a write to PC. It can therefore step past zero, which is why the loop tests for > 0 and not for
// equality.
int budget_left;

// Compared against the whole address-and-mode word, so the mode half must lie in 0x0800-0x080F and
// its low four bits supply the top of a 20-bit ROM word index.
constexpr std::uint32_t rom_window_first = 0x08000000; // PM address modes
constexpr std::uint32_t rom_window_last = 0x080FFFFF;
constexpr std::uint32_t mode_overwrite = 1u << 26;

// Instruction addresses at which the title's DSP program polls the 68000.
constexpr std::uint16_t poll_xst_a = 0x0400;
constexpr std::uint16_t poll_xst_b = 0xC28F;
constexpr std::uint16_t poll_fe08 = 0x042A;
constexpr std::uint16_t poll_fe06 = 0x2789;

std::uint16_t st() { return svp_high(dsp->gr[svp_reg_st]); }
void set_st(std::uint32_t v) { svp_set_high(dsp->gr[svp_reg_st], v); }
std::uint32_t &acc() { return dsp->gr[svp_reg_a]; }

// Multiplies X and Y as signed 16-bit values and doubles the result: 0x4000 times 0x4000 gives
// 0x20000000. The doubling is done unsigned, so 0x8000 times 0x8000 becomes 0x80000000 without
// signed overflow. Loading X or Y leaves P stale, so code that needs P calls this instead of
// reading the slot.
std::uint32_t product()
{
    const std::int32_t x = static_cast<std::int16_t>(svp_high(dsp->gr[svp_reg_x]));
    const std::int32_t y = static_cast<std::int16_t>(svp_high(dsp->gr[svp_reg_y]));
    dsp->gr[svp_reg_p] = static_cast<std::uint32_t>(x * y) << 1;
    return dsp->gr[svp_reg_p];
}

std::uint32_t zero_or_negative(std::uint32_t result)
{
    // Bit 13 is the zero flag and needs all 32 bits clear; bit 15 copies the sign. A result of
    // 0x00000001 sets neither, although its high half is zero.
    return result == 0 ? 0x2000 : (result >> 16) & 0x8000;
}
// Arithmetic clears ST bits 12-15; logic keeps bits 12 and 14.
void set_arith_flags(std::uint32_t result) { set_st((st() & 0x0FFF) | zero_or_negative(result)); }
void set_logic_flags(std::uint32_t result) { set_st((st() & 0x5FFF) | zero_or_negative(result)); }

// Either of ST bits 5 and 6 turns PM0-PM2 and XST from plain registers into memory ports. PM4 is a
// port whatever these bits say.
bool programmable_access_on() { return st() & 0x60; }

// A move between the blind register "-" and another: how the PM ports latch their set-up.
bool blind_move() { return (op & 0xFF0F) == 0 || op < 16; }

std::uint16_t rom_word(std::uint32_t index)
{
    return host_word_read(cartridge.rom, (index & 0xFFFFF) * 2);
}

// ---- pointer registers ----

std::uint8_t wrap_in_modulo(std::uint8_t old, unsigned next)
{
    // ST bits 0-2 give the modulo as a power of two; the bits above it stay put. With n = 3,
    // stepping up from 0x17 gives 0x10, and with n = 0 the pointer runs through the whole 256-word
    // bank.
    const unsigned n = st() & 7;
    if (n == 0)
        return static_cast<std::uint8_t>(next);
    const unsigned mask = (1u << n) - 1;
    return static_cast<std::uint8_t>((old & ~mask) | (next & mask));
}

std::uint16_t svp_ptr_read(unsigned reg, unsigned mode, unsigned bank)
{
    std::uint16_t *ram = dsp->ram + bank * 256;
    // Register field 3 names no pointer: the mode bits then address words 0-3 of the bank
    // directly, and nothing steps.
    if (reg == 3)
        return ram[mode];
    std::uint8_t &r = dsp->r[bank * 4 + reg];
    // The word is taken before the pointer moves, so the modes are post-increment and
    // post-decrement. Mode 1 ignores the modulo; modes 2 and 3 obey it.
    const std::uint16_t value = ram[r];
    switch (mode) {
    case 1: ++r; break;
    case 2: r = wrap_in_modulo(r, r - 1u); break;
    case 3: r = wrap_in_modulo(r, r + 1u); break;
    default: break;
    }
    return value;
}

void svp_ptr_write(unsigned reg, unsigned mode, unsigned bank, std::uint16_t value)
{
    std::uint16_t *ram = dsp->ram + bank * 256;
    if (reg == 3) {
        ram[mode] = value;
        return;
    }
    std::uint8_t &r = dsp->r[bank * 4 + reg];
    ram[r] = value;
    // Steps after a write run over the full 256-word bank and take no account of the modulo in ST,
    // unlike those in svp_ptr_read.
    if (mode == 1 || mode == 3)
        ++r;
    else if (mode == 2)
        --r;
}

// ((ri)): the RAM word names a program address and counts on.
std::uint16_t svp_ptr_program_read(unsigned reg, unsigned mode, unsigned bank)
{
    std::uint16_t *ram = dsp->ram + bank * 256;
    std::uint16_t *word;
    if (reg == 3)
        word = &ram[mode];
    else if (mode == 0)
        word = &ram[dsp->r[bank * 4 + reg]];
    else
        return 0;
    // The RAM word steps, not the pointer register, so repeating the instruction walks through
    // program memory: a word of 0x1234 reads program[0x1234] and is left as 0x1235. Being 16 bits
    // wide, it cannot index outside the 0x10000 words.
    return svp_state->program[(*word)++];
}

// The operand fields of an instruction word: register bits 0-1, mode bits 2-3, bank bit 8.
unsigned op_reg() { return op & 3; }
unsigned op_mode() { return (op >> 2) & 3; }
unsigned op_bank() { return (op >> 8) & 1; }
// Field 3 reaches r[3] or r[7] here, plain slots of the array, and not the direct RAM form that
// svp_ptr_read gives it.
std::uint8_t &op_pointer() { return dsp->r[op_bank() * 4 + op_reg()]; }
// May move the pointer, so an instruction must call it just once.
std::uint16_t read_op_pointer() { return svp_ptr_read(op_reg(), op_mode(), op_bank()); }

// mpys, mpya and mld load X through a bank-0 pointer and Y through a bank-1 pointer.
void load_multiplier_operands()
{
    // The low nibble holds the X pointer's fields and the next nibble the Y pointer's. The banks
    // are fixed, so bit 8 plays no part.
    const std::uint16_t x = svp_ptr_read(op & 3, (op >> 2) & 3, 0);
    const std::uint16_t y = svp_ptr_read((op >> 4) & 3, (op >> 6) & 3, 1);
    svp_set_high(dsp->gr[svp_reg_x], x);
    svp_set_high(dsp->gr[svp_reg_y], y);
}

// ---- programmable memory ----

void advance(std::uint32_t &v)
{
    // Bits 27-29 code the step: 1 to 6 mean 1, 2, 4, 8, 16 and 32 words, 7 means 128, 0 means
    // stay. Bit 31 makes it count down, so 0x20180100 becomes 0x20180108 and 0xA0180100 becomes
    // 0xA01800F8. The sum covers the whole word, so stepping past address 0xFFFF carries into the
    // mode half.
    const unsigned n = (v >> 27) & 7;
    if (n == 0)
        return;
    const std::uint32_t step = n == 7 ? 128u : 1u << (n - 1);
    v = v & 0x80000000 ? v - step : v + step;
}

void dram_store(std::uint32_t v, std::uint16_t value)
{
    std::uint16_t &word = svp_state->dram[v & 0xFFFF];
    if (!(v & mode_overwrite)) {
        word = value;
        return;
    }
    // Overwrite mode: zero nibbles of the value are transparent.
    std::uint16_t mask = 0;
    // Builds a mask covering the value's non-zero nibbles. Storing 0x0A0B over 0x1234 gives mask
    // 0x0F0F and leaves 0x1A3B.
    for (unsigned shift = 0; shift < 16; shift += 4)
        if ((value >> shift) & 0xF)
            mask = static_cast<std::uint16_t>(mask | 0xF << shift);
    word = static_cast<std::uint16_t>((word & ~mask) | (value & mask));
}

// v is the port's latched word itself, so the step made here carries over to the next access. The
// DRAM test masks out the direction and step bits, which only advance uses. A word in no known
// mode reads as 0 and does not step.
std::uint16_t programmable_read(std::uint32_t &v)
{
    std::uint16_t value = 0;
    if (v >= rom_window_first && v <= rom_window_last) {
        value = rom_word(v);
        v += 1;
    } else if (((v >> 16) & 0x47FF) == 0x0018) {
        value = svp_state->dram[v & 0xFFFF];
        advance(v);
    }
    return value;
}

void programmable_write(std::uint32_t &v, std::uint16_t value)
{
    const std::uint32_t mode = v >> 16;
    // This mask also ignores bit 10 of the mode, the overwrite flag, because dram_store deals with
    // it. The program RAM branch below still requires that bit to be clear.
    if ((mode & 0x43FF) == 0x0018) {
        dram_store(v, value);
        advance(v);
    } else if ((mode & 0xFBFF) == 0x4018) {
        dram_store(v, value);
        // Cell order: two neighbouring words, then the pair 32 words further on. Starting at 0x100
        // the writes go to 0x100, 0x101, 0x120, 0x121. The step bits must be zero in this mode, so
        // advance is not involved.
        v += v & 1 ? 31 : 1;
    } else if ((mode & 0x47FF) == 0x001C) {
        svp_state->program[v & 0x3FF] = value;
        advance(v);
    }
}

void set_xst_status(std::uint32_t bits) { dsp->gr[svp_reg_pm0] |= bits << 16; }

// Port i: 0-2 PM0-PM2, 3 XST, 4 PM4 (register 8 + i).
template <unsigned i> std::uint32_t pm_read()
{
    svp_dsp_record &d = *dsp;
    std::uint32_t value;
    // After a complete PMC set-up, the first blind move through a port only latches address and
    // mode for that port. It touches no memory, returns 0 and uses up the flag, so one set-up
    // serves one port in one direction.
    if ((d.emu_status & svp_status_pmc_set) && blind_move()) {
        d.pmac_read[i] = d.gr[svp_reg_pmc];
        d.emu_status &= ~svp_status_pmc_set;
        value = 0;
    } else {
        // An ordinary port access abandons a half-done PMC set-up, so the next PMC write is taken
        // as an address again.
        d.emu_status &= ~svp_status_pmc_address;
        if (i == 4 || programmable_access_on()) {
            value = programmable_read(d.pmac_read[i]);
            // PMC follows the stepped address, which lets the program read back where the port now
            // stands.
            d.gr[svp_reg_pmc] = d.pmac_read[i];
        } else if (i == 0) {
            const std::uint16_t status = svp_high(d.gr[svp_reg_pm0]);
            // Reading the status consumes bit 1, but the caller still receives the value from
            // before the clearing, so it sees each 68000 write once. If the bit was not set and
            // this is a known poll, the wait flag ends the line's run after this instruction.
            svp_set_high(d.gr[svp_reg_pm0], status & ~2u);
            if (!(status & 2) && (op_address == poll_xst_a || op_address == poll_xst_b))
                d.emu_status |= svp_status_wait_xst;
            value = status;
        } else {
            value = svp_high(d.gr[svp_reg_pm0 + i]);
        }
    }
    // PM4 polls a DRAM word for a non-zero value. The wait is raised only at the two known
    // addresses, so zeros read elsewhere go through as normal data.
    if (i == 4 && value == 0) {
        if (op_address == poll_fe08)
            d.emu_status |= svp_status_wait_fe08;
        else if (op_address == poll_fe06)
            d.emu_status |= svp_status_wait_fe06;
    }
    return value;
}

template <unsigned i> void pm_write(std::uint32_t value)
{
    svp_dsp_record &d = *dsp;
    // Mirrors the latch in pm_read but fills the write side; the value being moved is discarded.
    if ((d.emu_status & svp_status_pmc_set) && blind_move()) {
        d.pmac_write[i] = d.gr[svp_reg_pmc];
        d.emu_status &= ~svp_status_pmc_set;
        return;
    }
    d.emu_status &= ~svp_status_pmc_address;
    const bool programmable = i == 4 || programmable_access_on();
    if (programmable) {
        programmable_write(d.pmac_write[i], static_cast<std::uint16_t>(value));
        d.gr[svp_reg_pmc] = d.pmac_write[i];
        if ((value & 0xFFFF) != 0xFFFF)
            return;
    }
    svp_set_high(d.gr[svp_reg_pm0 + i], value);
    // Port 3 is XST: bit 0 of the status word tells the 68000 that a new value is there.
    if (i == 3)
        set_xst_status(1);
}

// ---- register handlers ----

std::uint32_t svp_reg_read_zero() { return 0; }
void svp_reg_write_none(std::uint32_t) {}

void svp_st_write(std::uint32_t v) { set_st(v); }

// The stack pointer counts the entries in use, so it is lowered before the read. Popping an empty
// stack wraps to entry 5 instead of leaving the array.
std::uint32_t svp_stack_pop()
{
    unsigned sp = svp_high(dsp->gr[svp_reg_stack]);
    sp = sp == 0 ? 5 : sp - 1;
    svp_set_high(dsp->gr[svp_reg_stack], sp);
    return dsp->stack[sp];
}

void svp_stack_push(std::uint32_t v)
{
    unsigned sp = svp_high(dsp->gr[svp_reg_stack]);
    if (sp > 5)
        sp = 0; // a seventh push overwrites the first entry
    dsp->stack[sp] = static_cast<std::uint16_t>(v);
    svp_set_high(dsp->gr[svp_reg_stack], sp + 1);
}

// pc is already past the instruction word, so the program reads the address of the word that
// follows.
std::uint32_t svp_pc_read() { return pc; }
void svp_pc_write(std::uint32_t v)
{
    pc = static_cast<std::uint16_t>(v);
    --budget_left;
}

// Yields only the high half. The full 32 bits are reached as an accumulator operand or by the
// 0x0037 move.
std::uint32_t svp_p_read() { return product() >> 16; }

// Reads go through the same two phases as writes: the first returns the address, the second a
// shuffled form of it and completes the set-up, so two reads also arm the next blind move. For
// address 0x1234 the second read returns 0x2343.
std::uint32_t svp_pmc_read()
{
    svp_dsp_record &d = *dsp;
    const std::uint32_t address = d.gr[svp_reg_pmc] & 0xFFFF;
    if (d.emu_status & svp_status_pmc_address) {
        d.emu_status = (d.emu_status & ~svp_status_pmc_address) | svp_status_pmc_set;
        return ((address >> 4) & 0xF) | ((address << 4) & 0xFFF0);
    }
    d.emu_status |= svp_status_pmc_address;
    return address;
}

// The first write supplies the address, the second the mode. Only then is the set-up complete and
// ready for a blind move to latch.
void svp_pmc_write(std::uint32_t v)
{
    svp_dsp_record &d = *dsp;
    if (!(d.emu_status & svp_status_pmc_address)) {
        d.gr[svp_reg_pmc] = (d.gr[svp_reg_pmc] & 0xFFFF0000) | (v & 0xFFFF);
        d.emu_status |= svp_status_pmc_address;
    } else {
        svp_set_high(d.gr[svp_reg_pmc], v);
        d.emu_status = (d.emu_status & ~svp_status_pmc_address) | svp_status_pmc_set;
    }
}

std::uint32_t svp_al_read()
{
    // 0x000F is the move from AL to the blind register. When that word stands just before this
    // instruction in program memory, reading AL drops a PMC set-up in either phase. The cast lets
    // address 0 look back to 0xFFFF without leaving the array.
    if (svp_state->program[static_cast<std::uint16_t>(op_address - 1)] == 0x000F)
        dsp->emu_status &= ~(svp_status_pmc_address | svp_status_pmc_set);
    return acc() & 0xFFFF;
}
void svp_al_write(std::uint32_t v) { acc() = (acc() & 0xFFFF0000) | (v & 0xFFFF); }

using reg_read_fn = std::uint32_t (*)();
using reg_write_fn = void (*)(std::uint32_t);

// Indexed by svp_register, so the order must match that enum. read_reg serves registers 0-4
// itself, and the first five entries only keep the numbering.
constexpr std::array<reg_read_fn, 16> reg_reads{
    svp_reg_read_zero, svp_reg_read_zero, svp_reg_read_zero, svp_reg_read_zero,
    svp_reg_read_zero, svp_stack_pop,     svp_pc_read,       svp_p_read,
    pm_read<0>,        pm_read<1>,        pm_read<2>,        pm_read<3>,
    pm_read<4>,        svp_reg_read_zero, svp_pmc_read,      svp_al_read,
};
constexpr std::array<reg_write_fn, 16> reg_writes{
    svp_reg_write_none, svp_reg_write_none, svp_reg_write_none, svp_reg_write_none,
    svp_st_write,       svp_stack_push,     svp_pc_write,       svp_reg_write_none,
    pm_write<0>,        pm_write<1>,        pm_write<2>,        pm_write<3>,
    pm_write<4>,        svp_reg_write_none, svp_pmc_write,      svp_al_write,
};

std::uint16_t read_reg(unsigned s)
{
    // The blind register's slot is set to 0xFFFF in its high half by svp_dsp_reset and write_reg
    // does not change it, so it reads as 0xFFFF.
    if (s < 5)
        return svp_high(dsp->gr[s]);
    return static_cast<std::uint16_t>(reg_reads[s]());
}

void write_reg(unsigned d, std::uint32_t v)
{
    // Only the value is dropped: the source was read before this call, and that read's side
    // effects, such as latching a port, are the point of many moves to the blind register.
    if (d == 0)
        return;
    if (d < 4)
        svp_set_high(dsp->gr[d], v);
    else
        reg_writes[d](v);
}

std::uint16_t fetch() { return svp_state->program[pc++]; }

bool condition_holds()
{
    // Bit 8 is the flag value wanted and bits 4-7 select the flag: 5 tests zero, 7 tests the sign.
    // So 0x4D50 jumps when the zero flag is set and 0x4C50 when it is clear. Other selectors count
    // as not met.
    const unsigned expected = (op >> 8) & 1;
    switch ((op >> 4) & 0xF) {
    case 0: return true;
    case 5: return ((st() >> 13) & 1) == expected;
    case 7: return ((st() >> 15) & 1) == expected;
    default: return false;
    }
}

// ---- accumulator operations ----

enum class alu { sub, cmp, add, op_and, op_or, op_eor };

// The operand of an accumulator operation, by the low four bits of the top seven: A and P as
// register operands take all 32 bits, everything else is a 16-bit value in the high half.
std::uint32_t alu_operand(unsigned form)
{
    // Several forms have side effects (a fetch moves pc, a pointer steps, a port access advances),
    // so accumulate calls this once and keeps the result.
    switch (form) {
    case 0x0: {
        const unsigned s = op & 0xF;
        if (s == svp_reg_a)
            return acc();
        if (s == svp_reg_p)
            return product();
        return static_cast<std::uint32_t>(read_reg(s)) << 16;
    }
    case 0x1: return static_cast<std::uint32_t>(read_op_pointer()) << 16;
    case 0x3: return static_cast<std::uint32_t>(dsp->ram[op & 0x1FF]) << 16;
    case 0x4: return static_cast<std::uint32_t>(fetch()) << 16;
    case 0x5: return static_cast<std::uint32_t>(svp_ptr_program_read(op_reg(), op_mode(), op_bank())) << 16;
    case 0x9: return static_cast<std::uint32_t>(op_pointer()) << 16;
    default: return static_cast<std::uint32_t>(op & 0xFF) << 16; // 0xC: simm
    }
}

template <alu kind> void accumulate(unsigned form)
{
    const std::uint32_t operand = alu_operand(form);
    std::uint32_t &a = acc();
    switch (kind) {
    case alu::sub: a -= operand; set_arith_flags(a); break;
    case alu::cmp: set_arith_flags(a - operand); break;
    case alu::add: a += operand; set_arith_flags(a); break;
    case alu::op_and: a &= operand; set_logic_flags(a); break;
    case alu::op_or: a |= operand; set_logic_flags(a); break;
    case alu::op_eor: a ^= operand; set_logic_flags(a); break;
    }
}

void modify_accumulator()
{
    if (!condition_holds())
        return;
    std::uint32_t &a = acc();
    switch (op & 7) {
    // The shift goes through a signed type so that the sign bit is kept.
    case 2: a = static_cast<std::uint32_t>(static_cast<std::int32_t>(a) >> 1); break;
    case 3: a <<= 1; break;
    case 6: a = 0u - a; break;
    case 7:
        // Negating 0x80000000 gives the same value back, so the result of this form can still set
        // the sign flag.
        if (static_cast<std::int32_t>(a) < 0)
            a = 0u - a;
        break;
    default: break;
    }
    set_logic_flags(a);
}

void jump_if(bool call)
{
    // Fetched before the condition is tested, so that a jump not taken still skips its second
    // word. By the same order, the pc pushed for a call is the word after the target.
    const std::uint16_t target = fetch();
    if (!condition_holds())
        return;
    if (call)
        svp_stack_push(pc);
    pc = target;
    --budget_left;
}

void execute()
{
    const unsigned d = (op >> 4) & 0xF;
    const unsigned s = op & 0xF;
    switch (op >> 9) {
    case 0x00:
        // The one register move that carries all 32 bits of P into A; other moves pass 16 bits
        // through read_reg and write_reg.
        if (op == 0x0037)
            acc() = product();
        else if (op != 0)
            write_reg(d, read_reg(s));
        break;
    case 0x01: write_reg(d, read_op_pointer()); break;
    case 0x02: svp_ptr_write(op_reg(), op_mode(), op_bank(), read_reg(d)); break;
    case 0x03: svp_set_high(acc(), dsp->ram[op & 0x1FF]); break;
    case 0x04: write_reg(d, fetch()); break;
    case 0x05: write_reg(d, svp_ptr_program_read(op_reg(), op_mode(), op_bank())); break;
    case 0x06: svp_ptr_write(op_reg(), op_mode(), op_bank(), fetch()); break;
    case 0x07: dsp->ram[op & 0x1FF] = svp_high(acc()); break;
    case 0x09: write_reg(d, op_pointer()); break;
    case 0x0A: op_pointer() = static_cast<std::uint8_t>(read_reg(d)); break;
    case 0x0C: case 0x0D: case 0x0E: case 0x0F:
        // Bits 8-10 pick one of the eight pointer slots and the low byte is the value: 0x1A40 sets
        // r[2] to 0x40.
        dsp->r[(op >> 8) & 7] = static_cast<std::uint8_t>(op);
        break;
    case 0x10: case 0x11: case 0x13: case 0x14: case 0x15: case 0x19: case 0x1C:
        accumulate<alu::sub>((op >> 9) & 0xF);
        break;
    case 0x1B:
        // The product of the old X and Y is used first, then the next pair is loaded. This order
        // lets a run of such instructions work as a pipeline; swapping the steps would multiply
        // the wrong operands.
        acc() -= product();
        set_logic_flags(acc());
        load_multiplier_operands();
        break;
    case 0x24: jump_if(true); break;
    case 0x25: write_reg(d, svp_state->program[svp_high(acc())]); break;
    case 0x26: jump_if(false); break;
    case 0x30: case 0x31: case 0x33: case 0x34: case 0x35: case 0x39: case 0x3C:
        accumulate<alu::cmp>((op >> 9) & 0xF);
        break;
    case 0x40: case 0x41: case 0x43: case 0x44: case 0x45: case 0x49: case 0x4C:
        accumulate<alu::add>((op >> 9) & 0xF);
        break;
    case 0x48: modify_accumulator(); break;
    case 0x4B:
        acc() += product();
        set_logic_flags(acc());
        load_multiplier_operands();
        break;
    case 0x50: case 0x51: case 0x53: case 0x54: case 0x55: case 0x59: case 0x5C:
        accumulate<alu::op_and>((op >> 9) & 0xF);
        break;
    case 0x5B:
        // Clears the flags outright instead of deriving them, so the zero flag ends up clear
        // although A becomes 0.
        set_st(st() & 0x0FFF);
        acc() = 0;
        load_multiplier_operands();
        break;
    case 0x60: case 0x61: case 0x63: case 0x64: case 0x65: case 0x69: case 0x6C:
        accumulate<alu::op_or>((op >> 9) & 0xF);
        break;
    case 0x70: case 0x71: case 0x73: case 0x74: case 0x75: case 0x79: case 0x7C:
        accumulate<alu::op_eor>((op >> 9) & 0xF);
        break;
    default: break; // unassigned words only cost their cycle
    }
}

} // namespace

void svp_dsp_reset(svp_dsp_record *record)
{
    dsp = record;
    // 0x400 is the first word after the program RAM. Data RAM, X, Y, A and the latched port
    // addresses are left as they were.
    svp_set_high(record->gr[svp_reg_pc], 0x400);
    record->emu_status = 0;
    record->gr[svp_reg_blind] = 0xFFFF0000;
    svp_set_high(record->gr[svp_reg_stack], 0);
    svp_set_high(record->gr[svp_reg_st], 0);
}

// Copies PC out of the record and back at the end, so the record's PC is out of date while
// instructions run. The loop tests at the bottom: at least one instruction runs, even with a zero
// budget or a wait flag still set, and a polling instruction is completed before the run stops.
std::uint32_t svp_dsp_run(int budget)
{
    assert(dsp && "svp_dsp_reset selects the record first");
    pc = svp_high(dsp->gr[svp_reg_pc]);
    budget_left = budget;
    do {
        op_address = pc;
        op = fetch();
        execute();
        --budget_left;
    } while (budget_left > 0 && !(dsp->emu_status & svp_status_waits));
    svp_set_high(dsp->gr[svp_reg_pc], pc);
    return product();
}
