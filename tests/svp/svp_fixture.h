// An SVP cartridge booted through the system driver: a generated 64 KB image whose
// international name starts the chip, a 68000 that branches to itself at 0x200, and a DSP
// program placed at image offset 0x800 (program word 0x400, where the DSP starts).
// Instruction words are built by the small encoder below, named after the DSP's mnemonics.
#pragma once

#include "console_fixture.h"

#include "core/cart/svp.h"

#include <initializer_list>
#include <vector>

namespace ssp {

using word = std::uint16_t;
using program = std::vector<word>;

// Register numbers.
constexpr unsigned blind = svp_reg_blind, X = svp_reg_x, Y = svp_reg_y, A = svp_reg_a,
                   ST = svp_reg_st, STACK = svp_reg_stack, PC = svp_reg_pc, P = svp_reg_p,
                   PM0 = svp_reg_pm0, PM1 = svp_reg_pm1, PM2 = svp_reg_pm2, XST = svp_reg_xst,
                   PM4 = svp_reg_pm4, PMC = svp_reg_pmc, AL = svp_reg_al;

// A pointer operand: register 0-3 of the bank (3 addresses RAM word <mode> directly), its
// post-modification mode 0-3, the bank 0-1.
constexpr word ptr(unsigned reg, unsigned mode, unsigned bank = 0)
{
    return static_cast<word>(reg | mode << 2 | bank << 8);
}

constexpr word top(unsigned bits) { return static_cast<word>(bits << 9); }

constexpr word ld(unsigned d, unsigned s) { return static_cast<word>(d << 4 | s); }
constexpr word ld_from_ptr(unsigned d, word p) { return top(0x01) | ld(d, 0) | p; }
constexpr word ld_to_ptr(word p, unsigned s) { return top(0x02) | ld(s, 0) | p; }
constexpr word ld_a_from_ram(unsigned adr) { return top(0x03) | static_cast<word>(adr); }
constexpr word ld_imm(unsigned d) { return top(0x04) | ld(d, 0); } // then the value
constexpr word ld_from_pptr(unsigned d, word p) { return top(0x05) | ld(d, 0) | p; }
constexpr word ld_ptr_imm(word p) { return top(0x06) | p; } // then the value
constexpr word ld_ram_from_a(unsigned adr) { return top(0x07) | static_cast<word>(adr); }
constexpr word ld_from_ri(unsigned d, word p) { return top(0x09) | ld(d, 0) | p; }
constexpr word ld_ri(word p, unsigned s) { return top(0x0A) | ld(s, 0) | p; }
constexpr word ld_ri_simm(unsigned r, unsigned v) { return top(0x0C) | static_cast<word>(r << 8 | v); }
constexpr word ld_from_program_at_a(unsigned d) { return top(0x25) | ld(d, 0); }

// Accumulator operations: the group's base and the operand form.
enum alu : unsigned { sub = 0x10, cmp = 0x30, add = 0x40, and_ = 0x50, or_ = 0x60, eor = 0x70 };
enum class form : unsigned { reg = 0x0, at_ptr = 0x1, at_ram = 0x3, imm = 0x4, at_pptr = 0x5, ri = 0x9, simm = 0xC };
constexpr word op(alu a, form f, unsigned low = 0)
{
    return top(a | static_cast<unsigned>(f)) | static_cast<word>(low);
}

// Conditions: always, Z equal to the flag bit, N equal to the flag bit (others never hold).
enum cond : unsigned { always = 0, zero = 5, negative = 7 };
constexpr word cond_bits(unsigned c, unsigned flag) { return static_cast<word>(flag << 8 | c << 4); }
constexpr word call(unsigned c, unsigned flag = 0) { return top(0x24) | cond_bits(c, flag); }
constexpr word bra(unsigned c, unsigned flag = 0) { return top(0x26) | cond_bits(c, flag); }
enum class mod_op : unsigned { flags_only = 0, shr = 2, shl = 3, neg = 6, abs = 7 };
constexpr word mod(unsigned c, unsigned flag, mod_op f)
{
    return top(0x48) | cond_bits(c, flag) | static_cast<word>(f);
}

// Multiply steps: X from a bank-0 pointer (register, mode), Y from a bank-1 pointer.
constexpr word multiply(unsigned bits, unsigned xr, unsigned xm, unsigned yr, unsigned ym)
{
    return top(bits) | static_cast<word>(xr | xm << 2 | yr << 4 | ym << 6);
}
constexpr word mpys(unsigned xr, unsigned xm, unsigned yr, unsigned ym) { return multiply(0x1B, xr, xm, yr, ym); }
constexpr word mpya(unsigned xr, unsigned xm, unsigned yr, unsigned ym) { return multiply(0x4B, xr, xm, yr, ym); }
constexpr word mld(unsigned xr, unsigned xm, unsigned yr, unsigned ym) { return multiply(0x5B, xr, xm, yr, ym); }

} // namespace ssp

// A Z80 window read of a 68000 address, as the bank window makes it.
inline std::uint32_t window_read_byte(std::uint32_t a)
{
    const unsigned bank = (a >> 16) & 0xFF;
    const z80_window_entry &e = z80_window_map[bank];
    return e.read ? e.read(a) : main_cpu.memory_map[bank].base[(a & 0xFFFF) ^ 1];
}

inline void set_international_name(bytes &img, const char *name)
{
    const std::size_t n = std::strlen(name);
    for (std::size_t i = 0; i < 48; ++i)
        img[0x150 + i] = i < n ? static_cast<std::uint8_t>(name[i]) : ' ';
}

class Svp : public Console {
protected:
    // A test that changes the chip's budget per line gives the next test the console's own.
    void SetUp() override { budget_ = svp_cycles_per_line; }
    void TearDown() override { svp_cycles_per_line = budget_; }

    // Boots the cartridge with the DSP program at word 0x400 (image offset 0x800).
    void start(const ssp::program &dsp_program, const char *title = "Virtua Racing",
               std::uint8_t pal = 0)
    {
        bytes img = program_image();
        set_international_name(img, title);
        for (std::size_t i = 0; i < dsp_program.size(); ++i) {
            img[0x800 + 2 * i] = static_cast<std::uint8_t>(dsp_program[i] >> 8);
            img[0x801 + 2 * i] = static_cast<std::uint8_t>(dsp_program[i]);
        }
        boot(img, system_md, pal);
        ASSERT_NE(svp_state, nullptr);
    }

    // More program words, straight into program memory.
    static void put(std::uint16_t address, std::initializer_list<ssp::word> words)
    {
        for (ssp::word w : words)
            svp_state->program[address++] = w;
    }

    static svp_dsp_record &dsp() { return svp_state->dsp; }
    static std::uint16_t reg(unsigned n) { return svp_high(svp_state->dsp.gr[n]); }
    static void set_reg(unsigned n, std::uint16_t v) { svp_set_high(svp_state->dsp.gr[n], v); }
    static std::uint16_t pc() { return reg(ssp::PC); }

private:
    std::int16_t budget_ = 0;
};
