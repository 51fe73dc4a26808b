// 68000 instruction decoding at compile time: every opcode word maps to a form (mnemonic, size,
// operand modes, condition, and whether a byte (An)+ / -(An) operand is A7, which steps by 2).
// Register fields are left free, so opcodes of one form share one handler. The cycle table
// follows from the form alone: published times, base cases only (handlers add the rest).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace m68k {

// Effective-address modes in the order of the mode/register fields.
enum ea_mode : std::uint8_t {
    // The order is load-bearing: ea_of casts modes 0 to 6 straight from the opcode and adds the
    // mode-7 register to ea_abs_w, the set_ masks use the value as a bit number, and the timing
    // arrays use it as an index. ea_none is 15 so that it still fits the four bits it gets in
    // form::key.
    ea_dn, ea_an, ea_ind, ea_postinc, ea_predec, ea_disp, ea_index,
    ea_abs_w, ea_abs_l, ea_pc_disp, ea_pc_index, ea_imm, ea_none = 15,
};

enum op_kind : std::uint8_t {
    k_illegal, k_line_a, k_line_f,
    // data movement
    k_move, k_movea, k_moveq, k_movem_store, k_movem_load, k_movep_load, k_movep_store, k_lea, k_pea,
    k_exg, k_swap, k_ext, k_clr,
    // system
    k_move_to_sr, k_move_from_sr, k_move_to_ccr, k_andi_ccr, k_ori_ccr, k_eori_ccr, k_andi_sr,
    k_ori_sr, k_eori_sr, k_move_to_usp, k_move_from_usp, k_stop, k_reset, k_rte, k_trap, k_trapv,
    // program control
    k_bcc, k_bra, k_bsr, k_dbcc, k_scc, k_jmp, k_jsr, k_rts, k_rtr, k_nop, k_link, k_unlk,
    // arithmetic
    k_add_to_reg, k_add_to_mem, k_sub_to_reg, k_sub_to_mem, k_cmp, k_adda, k_suba, k_cmpa, k_addi,
    k_subi, k_cmpi, k_addq, k_subq, k_addx, k_subx, k_cmpm, k_neg, k_negx, k_tst,
    // logical
    k_and_to_reg, k_and_to_mem, k_or_to_reg, k_or_to_mem, k_eor, k_andi, k_ori, k_eori, k_not,
    // multiply, divide, CHK, BCD
    k_mulu, k_muls, k_divu, k_divs, k_chk, k_abcd, k_sbcd, k_nbcd,
    // shifts, rotates, bits
    k_shift_reg, k_shift_mem, k_bit_dynamic, k_bit_static, k_tas,
    k_count
};

// One instruction form. `a7` bit 0: the source (or only) byte operand is (A7)+ / -(A7);
// bit 1: the destination is. `x` is family-specific: the shift kind and direction, the bit
// operation, the branch variant (0 .B, 1 .W, 2 .B by -1), the EXG variant, the MOVEM/MOVEP/ABCD
// memory flag, the shift count source.
struct form {
    // A default form is the illegal one, so each decoder refuses a word by returning form{}.
    std::uint8_t kind = k_illegal;
    std::uint8_t size = 0; // 1, 2, 4 bytes, 0 none
    std::uint8_t m1 = ea_none, m2 = ea_none;
    std::uint8_t a7 = 0, cond = 0, x = 0;

    // The fields pack without overlap into 32 bits, so equal keys mean equal forms. Kind sits on
    // top, which makes sorted keys group by kind and puts the illegal form at position 0. A new
    // field value must fit its width: size 3 bits, modes 4, a7 2, cond 4, x 7.
    constexpr std::uint32_t key() const
    {
        return std::uint32_t(kind) << 24 | std::uint32_t(size) << 21 | std::uint32_t(m1) << 17 |
               std::uint32_t(m2) << 13 | std::uint32_t(a7) << 11 | std::uint32_t(cond) << 7 | x;
    }
    // Exact inverse of key(); shifts and masks must change in step with it, because the cycle
    // table recovers each form from its stored key.
    static constexpr form from_key(std::uint32_t k)
    {
        form f;
        f.kind = std::uint8_t(k >> 24);
        f.size = std::uint8_t(k >> 21 & 7);
        f.m1 = std::uint8_t(k >> 17 & 15);
        f.m2 = std::uint8_t(k >> 13 & 15);
        f.a7 = std::uint8_t(k >> 11 & 3);
        f.cond = std::uint8_t(k >> 7 & 15);
        f.x = std::uint8_t(k & 127);
        return f;
    }
};

// Mode of the 6-bit field (mode in bits 5-3, register in 2-0); ea_none for the unused mode-7 codes.
constexpr std::uint8_t ea_of(unsigned field)
{
    unsigned m = field >> 3 & 7, r = field & 7;
    if (m < 7)
        return std::uint8_t(m);
    // Mode 7 uses the register bits as a submode: field 0x3C has r = 4, giving 7 + 4 = 11, ea_imm.
    // Registers 5 to 7 name no mode.
    return r <= 4 ? std::uint8_t(ea_abs_w + r) : std::uint8_t(ea_none);
}

// Bit n of a set stands for ea_mode n, so 0xFFF covers ea_dn (0) to ea_imm (11) and leaves out
// ea_none.
constexpr unsigned set_all = 0xFFF;                          // every mode
constexpr unsigned set_data = set_all & ~(1u << ea_an);      // no An
constexpr unsigned set_alterable = 0x1FF;                    // Dn, An, memory alterable
constexpr unsigned set_data_alt = 0x1FD;                     // Dn, memory alterable
constexpr unsigned set_mem_alt = 0x1FC;                      // memory alterable
constexpr unsigned set_control = 1u << ea_ind | 1u << ea_disp | 1u << ea_index | 1u << ea_abs_w |
                                 1u << ea_abs_l | 1u << ea_pc_disp | 1u << ea_pc_index;
constexpr unsigned set_control_alt = set_control & ~(1u << ea_pc_disp | 1u << ea_pc_index);

constexpr bool in_set(std::uint8_t mode, unsigned set) { return mode != ea_none && (set >> mode & 1); }

// Byte operands through (A7)+ / -(A7) keep A7 even and have their own handlers.
constexpr std::uint8_t a7_byte(unsigned size, std::uint8_t mode, unsigned reg)
{
    // Yields 0 or 1; callers with two operands shift the destination's result left by one to form
    // the two-bit a7 field.
    return size == 1 && (mode == ea_postinc || mode == ea_predec) && reg == 7;
}

constexpr form make(std::uint8_t kind, unsigned size = 0, std::uint8_t m1 = ea_none,
                    std::uint8_t m2 = ea_none, unsigned a7 = 0, unsigned cond = 0, unsigned x = 0)
{
    form f;
    f.kind = kind;
    f.size = std::uint8_t(size);
    f.m1 = m1;
    f.m2 = m2;
    f.a7 = std::uint8_t(a7);
    f.cond = std::uint8_t(cond);
    f.x = std::uint8_t(x);
    return f;
}

// Field value 3 gives 0, meaning no size; in most opcode groups that slot holds a different
// instruction.
constexpr unsigned size_of_field(unsigned s) { return s == 0 ? 1 : s == 1 ? 2 : s == 2 ? 4 : 0; }

// Single-operand instruction on the 6-bit field with a size in bits 7-6 (NEG, CLR, TST, ...).
constexpr form unary(std::uint8_t kind, unsigned op, unsigned set)
{
    unsigned size = size_of_field(op >> 6 & 3);
    std::uint8_t m = ea_of(op & 63);
    if (!size || !in_set(m, set))
        return form{};
    return make(kind, size, m, ea_none, a7_byte(size, m, op & 7));
}

// Bit 8 separates the register-numbered bit operations and MOVEP from the immediate group, where
// bits 11-9 select the operation.
constexpr form decode_line0(unsigned op)
{
    std::uint8_t m = ea_of(op & 63);
    unsigned reg = op & 7;
    if (op & 0x100) {
        // MOVEP occupies the An mode slot that the bit operations cannot use, so it has to be
        // picked out before the mode test refuses it.
        if ((op >> 3 & 7) == 1) // MOVEP: 00 W load, 01 L load, 10 W store, 11 L store
            return make(op & 0x80 ? k_movep_store : k_movep_load, op & 0x40 ? 4 : 2);
        unsigned bop = op >> 6 & 3;
        // Operation 0, BTST, only reads its operand, so it also takes PC-relative and immediate
        // modes; the other three write back and need an alterable one.
        unsigned set = bop == 0 ? set_data : set_data_alt;
        if (!in_set(m, set))
            return form{};
        // A data register is operated on as a long, memory as a byte. The size is therefore chosen
        // by the mode here and not by an opcode field.
        return make(k_bit_dynamic, m == ea_dn ? 4 : 1, m, ea_none, a7_byte(1, m, reg), 0, bop);
    }
    unsigned group = op >> 9 & 7;
    if (group == 4) {
        unsigned bop = op >> 6 & 3;
        // The static BTST takes PC-relative operands but, unlike the dynamic one, no immediate
        // operand.
        unsigned set = bop == 0 ? set_data & ~(1u << ea_imm) : set_data_alt;
        if (!in_set(m, set))
            return form{};
        return make(k_bit_static, m == ea_dn ? 4 : 1, m, ea_none, a7_byte(1, m, reg), 0, bop);
    }
    if (group == 7)
        return form{};
    unsigned sf = op >> 6 & 3;
    if (group == 0 || group == 1 || group == 5) {
        // This must come before unary(), which would refuse the immediate mode as a destination.
        // For example, 0x023C has group 1 and size field 0, so it becomes ANDI to CCR; 0x027C has
        // size field 1 and goes to SR.
        if ((op & 63) == 0x3C && sf <= 1) { // to CCR / to SR
            const std::uint8_t ccr[] = {k_ori_ccr, k_andi_ccr, 0, 0, 0, k_eori_ccr};
            const std::uint8_t sr[] = {k_ori_sr, k_andi_sr, 0, 0, 0, k_eori_sr};
            return make(sf == 0 ? ccr[group] : sr[group]);
        }
    }
    // Indexed by bits 11-9. Groups 4 and 7 have already returned, so the 0 at index 4 is only a
    // placeholder.
    const std::uint8_t kinds[] = {k_ori, k_andi, k_subi, k_addi, 0, k_eori, k_cmpi};
    return unary(kinds[group], op, set_data_alt);
}

constexpr form decode_move(unsigned op)
{
    // MOVE has its own size encoding: 1 is byte, 3 is word and 2 is long, so size_of_field does
    // not apply.
    unsigned size = (op >> 12 & 3) == 1 ? 1 : (op >> 12 & 3) == 3 ? 2 : 4;
    std::uint8_t src = ea_of(op & 63);
    // The destination field is stored with register and mode swapped, so it is reassembled into
    // the usual layout. For 0x1F00, bits 8-6 give mode 4 and bits 11-9 give register 7, making
    // field 0x27, which is -(A7).
    std::uint8_t dst = ea_of((op >> 3 & 0x38) | (op >> 9 & 7));
    if (src == ea_none || (size == 1 && src == ea_an))
        return form{};
    // An address-register destination is MOVEA, which has no byte size. Only the source mode is
    // kept, since the destination mode is implied by the kind.
    if (dst == ea_an)
        return size == 1 ? form{} : make(k_movea, size, src);
    if (!in_set(dst, set_data_alt))
        return form{};
    // For 0x1F00, MOVE.B D0,-(A7), the source adds 0 and the destination 1 << 1, so a7 is 2.
    unsigned a7 = a7_byte(size, src, op & 7) | a7_byte(size, dst, op >> 9 & 7) << 1;
    return make(k_move, size, src, dst, a7);
}

// With bit 8 set only CHK and LEA exist; otherwise bits 11-8 choose the group. In several groups
// size field 3 is a separate instruction, so it is tested before unary() would refuse it.
constexpr form decode_line4(unsigned op)
{
    std::uint8_t m = ea_of(op & 63);
    unsigned reg = op & 7;
    if (op & 0x100) {
        unsigned om = op >> 6 & 7;
        if (om == 6)
            return in_set(m, set_data) ? make(k_chk, 2, m) : form{};
        if (om == 7)
            return in_set(m, set_control) ? make(k_lea, 4, m) : form{};
        return form{};
    }
    switch (op >> 8 & 0xF) {
    case 0x0:
        if ((op & 0xC0) == 0xC0)
            return in_set(m, set_data_alt) ? make(k_move_from_sr, 2, m) : form{};
        return unary(k_negx, op, set_data_alt);
    case 0x2:
        return (op & 0xC0) == 0xC0 ? form{} : unary(k_clr, op, set_data_alt);
    case 0x4:
        if ((op & 0xC0) == 0xC0)
            return in_set(m, set_data) ? make(k_move_to_ccr, 2, m) : form{};
        return unary(k_neg, op, set_data_alt);
    case 0x6:
        if ((op & 0xC0) == 0xC0)
            return in_set(m, set_data) ? make(k_move_to_sr, 2, m) : form{};
        return unary(k_not, op, set_data_alt);
    case 0x8:
        switch (op >> 6 & 3) {
        case 0:
            return in_set(m, set_data_alt) ? make(k_nbcd, 1, m, ea_none, a7_byte(1, m, reg)) : form{};
        case 1:
            // SWAP takes the data-register slot of PEA, which needs a control mode and so can
            // never use it.
            if (m == ea_dn)
                return make(k_swap);
            return in_set(m, set_control) ? make(k_pea, 4, m) : form{};
        default: {
            // Size fields 2 and 3 both arrive here, and bit 6 alone tells word from long. EXT
            // takes the data-register slot and MOVEM the memory modes.
            unsigned size = op & 0x40 ? 4 : 2;
            if (m == ea_dn)
                return make(k_ext, size);
            // Storing allows -(An) but not (An)+, and no PC-relative target. Loading, in group
            // 0xC, is the mirror case: it allows (An)+ and PC-relative sources but not -(An).
            return in_set(m, set_control_alt | 1u << ea_predec) ? make(k_movem_store, size, m) : form{};
        }
        }
    case 0xA:
        if (op == 0x4AFC)
            return form{}; // ILLEGAL: the illegal-instruction handler, with a table time of 4
        if ((op & 0xC0) == 0xC0)
            return in_set(m, set_data_alt) ? make(k_tas, 1, m, ea_none, a7_byte(1, m, reg)) : form{};
        return unary(k_tst, op, set_data_alt);
    case 0xC:
        if ((op & 0x80) == 0)
            return form{};
        return in_set(m, set_control | 1u << ea_postinc) ? make(k_movem_load, op & 0x40 ? 4 : 2, m)
                                                         : form{};
    case 0xE:
        if ((op & 0xF0) == 0x40)
            return make(k_trap);
        // For LINK and UNLK the a7 field has a different sense: it marks that the named register
        // is A7 itself, so that case gets its own handler. No byte operand is involved.
        if ((op & 0xF8) == 0x50)
            return make(k_link, 0, ea_none, ea_none, reg == 7);
        if ((op & 0xF8) == 0x58)
            return make(k_unlk, 0, ea_none, ea_none, reg == 7);
        if ((op & 0xF8) == 0x60)
            return make(k_move_to_usp);
        if ((op & 0xF8) == 0x68)
            return make(k_move_from_usp);
        // These words have no operand fields and must match exactly. Others in the range, such as
        // 0x4E74, drop through both tests below and end as illegal.
        switch (op) {
        case 0x4E70: return make(k_reset);
        case 0x4E71: return make(k_nop);
        case 0x4E72: return make(k_stop);
        case 0x4E73: return make(k_rte);
        case 0x4E75: return make(k_rts);
        case 0x4E76: return make(k_trapv);
        case 0x4E77: return make(k_rtr);
        default: break;
        }
        if ((op & 0xC0) == 0x80)
            return in_set(m, set_control) ? make(k_jsr, 0, m) : form{};
        if ((op & 0xC0) == 0xC0)
            return in_set(m, set_control) ? make(k_jmp, 0, m) : form{};
        return form{};
    default:
        return form{};
    }
}

constexpr form decode_line5(unsigned op)
{
    std::uint8_t m = ea_of(op & 63);
    // Size field 3 is not an ADDQ/SUBQ size: it marks DBcc in the An mode slot and Scc elsewhere.
    // The condition goes into the form, so each condition has its own handler.
    if ((op & 0xC0) == 0xC0) {
        unsigned cond = op >> 8 & 15;
        if (m == ea_an)
            return make(k_dbcc, 0, ea_none, ea_none, 0, cond);
        return in_set(m, set_data_alt) ? make(k_scc, 1, m, ea_none, a7_byte(1, m, op & 7), cond)
                                       : form{};
    }
    unsigned size = size_of_field(op >> 6 & 3);
    // ADDQ and SUBQ accept An, but not as a byte. The count in bits 11-9 stays out of the form;
    // the handler reads it, with 0 standing for 8.
    if (!in_set(m, set_alterable) || (size == 1 && m == ea_an))
        return form{};
    return make(op & 0x100 ? k_subq : k_addq, size, m, ea_none, a7_byte(size, m, op & 7));
}

constexpr form decode_line6(unsigned op)
{
    unsigned cond = op >> 8 & 15;
    unsigned disp = op & 0xFF;
    // A low byte of 0 means that a displacement word follows. 0xFF is kept apart because a step of
    // -1 from an even address gives an odd target. Other displacement values share variant 0.
    unsigned variant = disp == 0 ? 1 : disp == 0xFF ? 2 : 0;
    std::uint8_t kind = cond == 0 ? k_bra : cond == 1 ? k_bsr : k_bcc;
    return make(kind, 0, ea_none, ea_none, 0, cond, variant);
}

// Lines 8, 9, B, C, D: register/ea arithmetic and logic with an opmode in bits 8-6.
constexpr form decode_alu(unsigned op)
{
    unsigned line = op >> 12;
    unsigned om = op >> 6 & 7;
    std::uint8_t m = ea_of(op & 63);
    unsigned mf = op >> 3 & 7;
    unsigned ry = op & 7, rx = op >> 9 & 7;
    // Opmodes 0-2 and 4-6 carry the size in their low two bits. Opmodes 3 and 7 give 0 here and
    // are handled next with fixed sizes.
    unsigned size = size_of_field(om & 3);
    if (om == 3 || om == 7) {
        switch (line) {
        case 0x8: return in_set(m, set_data) ? make(om == 3 ? k_divu : k_divs, 2, m) : form{};
        case 0xC: return in_set(m, set_data) ? make(om == 3 ? k_mulu : k_muls, 2, m) : form{};
        // The address-register forms accept every defined mode, An and immediates included. Opmode
        // 3 is the word form and 7 the long form.
        case 0x9: return m != ea_none ? make(k_suba, om == 3 ? 2 : 4, m) : form{};
        case 0xD: return m != ea_none ? make(k_adda, om == 3 ? 2 : 4, m) : form{};
        default: return m != ea_none ? make(k_cmpa, om == 3 ? 2 : 4, m) : form{};
        }
    }
    if (om < 3) { // ea to Dn
        if (m == ea_none || (size == 1 && m == ea_an))
            return form{};
        std::uint8_t kind = line == 0x8 ? k_or_to_reg : line == 0x9 ? k_sub_to_reg
                          : line == 0xB ? k_cmp : line == 0xC ? k_and_to_reg : k_add_to_reg;
        // AND and OR have no An source, while ADD, SUB and CMP accept one for words and longs.
        if ((kind == k_or_to_reg || kind == k_and_to_reg) && m == ea_an)
            return form{};
        return make(kind, size, m, ea_none, a7_byte(size, m, ry));
    }
    // opmodes 4-6: Dn to ea, or the register-pair forms in modes 0 and 1
    if (mf <= 1) {
        // Mode 0 selects the data-register pair and mode 1 the memory pair, so the mode field
        // doubles as the form's memory flag.
        unsigned mem = mf;
        // Ay is the source and sets bit 0, Ax the destination and sets bit 1. ABCD.B -(A7),-(A0)
        // thus has a7 = 1, and a register pair always has 0.
        unsigned a7 = mem ? (a7_byte(size, ea_predec, ry) | a7_byte(size, ea_predec, rx) << 1) : 0;
        switch (line) {
        case 0x8: return om == 4 ? make(k_sbcd, 1, ea_none, ea_none, a7, 0, mem) : form{};
        case 0xC:
            if (om == 4)
                return make(k_abcd, 1, ea_none, ea_none, a7, 0, mem);
            if (om == 5)
                return make(k_exg, 4, ea_none, ea_none, 0, 0, mem); // 0 Dx,Dy  1 Ax,Ay
            return mem ? make(k_exg, 4, ea_none, ea_none, 0, 0, 2) : form{}; // Dx,Ay
        case 0x9: return make(k_subx, size, ea_none, ea_none, a7, 0, mem);
        case 0xD: return make(k_addx, size, ea_none, ea_none, a7, 0, mem);
        default:
            if (mem) {
                // CMPM steps both addresses upward, so its A7 flags are asked for with the
                // postincrement mode.
                unsigned a7m = a7_byte(size, ea_postinc, ry) | a7_byte(size, ea_postinc, rx) << 1;
                return make(k_cmpm, size, ea_none, ea_none, a7m);
            }
            return make(k_eor, size, ea_dn);
        }
    }
    unsigned set = line == 0xB ? set_data_alt : set_mem_alt;
    if (!in_set(m, set))
        return form{};
    std::uint8_t kind = line == 0x8 ? k_or_to_mem : line == 0x9 ? k_sub_to_mem
                      : line == 0xB ? k_eor : line == 0xC ? k_and_to_mem : k_add_to_mem;
    return make(kind, size, m, ea_none, a7_byte(size, m, ry));
}

constexpr form decode_line_e(unsigned op)
{
    if ((op & 0xC0) == 0xC0) {
        std::uint8_t m = ea_of(op & 63);
        // Bit 11 must be clear in the memory form. The operand is always a word, so no A7 byte
        // case arises and a7 stays 0.
        if ((op & 0x800) || !in_set(m, set_mem_alt))
            return form{};
        // x: kind (bits 10-9) * 2 + direction
        return make(k_shift_mem, 2, m, ea_none, 0, 0, (op >> 9 & 3) << 1 | (op >> 8 & 1));
    }
    // Size field 3 was the memory form, so the size is nonzero here. For 0xE3A8, LSL.L D1,D0, the
    // kind is 1, the direction 1 and bit 5 is set, so x = 2 + 1 + 8 = 11.
    unsigned size = size_of_field(op >> 6 & 3);
    // x: kind (bits 4-3) * 2 + direction, + 8 for a count in a register
    unsigned x = (op >> 3 & 3) << 1 | (op >> 8 & 1) | (op >> 5 & 1) << 3;
    return make(k_shift_reg, size, ea_none, ea_none, 0, 0, x);
}

// Bits 15-12 select the decoder. Every 16-bit word gets a form, and undefined ones get the illegal
// form, so tables built from this have no gaps.
constexpr form decode(unsigned op)
{
    switch (op >> 12) {
    case 0x0: return decode_line0(op);
    case 0x1: case 0x2: case 0x3: return decode_move(op);
    case 0x4: return decode_line4(op);
    case 0x5: return decode_line5(op);
    case 0x6: return decode_line6(op);
    case 0x7: return op & 0x100 ? form{} : make(k_moveq);
    case 0xA: return make(k_line_a);
    case 0xF: return make(k_line_f);
    case 0xE: return decode_line_e(op);
    default: return decode_alu(op);
    }
}

// ---- cycle table (68000 cycles; the instance multiplies by its unit) ----

constexpr unsigned ea_time(std::uint8_t m, unsigned size)
{
    // Byte and word times, indexed by ea_mode. A long adds 4 for the second bus access on memory
    // and immediate operands: ea_abs_l takes 12 as a word and 16 as a long.
    constexpr unsigned bw[] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
    // Forms without an operand carry ea_none and cost nothing here; the test also keeps 15 from
    // indexing past the array.
    if (m >= ea_none || m > ea_imm)
        return 0;
    return bw[m] + (size == 4 && m >= ea_ind ? 4 : 0);
}

constexpr unsigned form_cycles(const form &f)
{
    const unsigned s = f.size;
    const bool l = s == 4;
    const auto e1 = ea_time(f.m1, s);
    const bool reg_or_imm = f.m1 == ea_dn || f.m1 == ea_an || f.m1 == ea_imm;
    switch (f.kind) {
    case k_illegal: return 0; // undefined words; 0x4AFC is set apart by the table builder
    case k_line_a: case k_line_f: return 4;
    case k_move: {
        // A predecrement destination is charged like (An), without the 2 extra cycles it costs as
        // a source. MOVE.W D0,-(A0) is 4 + 0 + 4 = 8.
        unsigned dst = f.m2 == ea_predec ? ea_time(ea_ind, s) : ea_time(f.m2, s);
        return 4 + e1 + dst;
    }
    case k_movea: return 4 + e1;
    case k_moveq: case k_swap: case k_ext: return 4;
    case k_exg: return 6;
    case k_lea: case k_pea: {
        // These times already include the address calculation, so ea_time is not added. Zeros mark
        // modes the decoder refuses; widening a mode set in the decoder means filling in or
        // extending the matching array here.
        constexpr unsigned lea[] = {0, 0, 4, 0, 0, 8, 12, 8, 12, 8, 12};
        return lea[f.m1] + (f.kind == k_pea ? 8 : 0);
    }
    case k_clr: return f.m1 == ea_dn ? (l ? 6 : 4) : (l ? 12 : 8) + e1;
    case k_movep_load: case k_movep_store: return l ? 24 : 16;
    case k_movem_store: {
        // Base time with no registers transferred, since the register list is in the next word and
        // unknown at this point.
        constexpr unsigned t[] = {0, 0, 8, 0, 8, 12, 14, 12, 16};
        return t[f.m1];
    }
    case k_movem_load: {
        constexpr unsigned t[] = {0, 0, 12, 12, 0, 16, 18, 16, 20, 16, 18};
        return t[f.m1];
    }
    case k_move_to_sr: case k_move_to_ccr: return 12 + e1;
    case k_move_from_sr: return f.m1 == ea_dn ? 6 : 8 + e1;
    case k_andi_ccr: case k_ori_ccr: case k_eori_ccr:
    case k_andi_sr: case k_ori_sr: case k_eori_sr: return 20;
    case k_move_to_usp: case k_move_from_usp: return 4;
    case k_stop: case k_trap: case k_trapv: return 4;
    // A zero base time does not mean an undefined opcode: RESET is valid and also has 0.
    case k_reset: return 0;
    case k_rte: return 20;
    case k_bcc: case k_bra: return 10;
    case k_bsr: return 18;
    case k_dbcc: return 12;
    case k_scc:
        // ST is the one condition known from the form to be true, so it gets the 2 extra cycles
        // here. For the others the outcome depends on the flags at run time, so the base is 4.
        if (f.m1 == ea_dn)
            return f.cond == 0 ? 6 : 4;
        return 8 + e1;
    case k_jmp: case k_jsr: {
        constexpr unsigned t[] = {0, 0, 8, 0, 0, 10, 14, 10, 12, 10, 14};
        return t[f.m1] + (f.kind == k_jsr ? 8 : 0);
    }
    case k_rts: return 16;
    case k_rtr: return 20;
    case k_nop: return 4;
    case k_link: return 16;
    case k_unlk: return 12;
    case k_add_to_reg: case k_sub_to_reg: case k_and_to_reg: case k_or_to_reg:
        // A long from a register or an immediate costs 2 more than one from memory before the
        // operand time: ADD.L D0,D1 is 8 + 0 = 8, and ADD.L (A0),D1 is 6 + 8 = 14.
        if (l)
            return (reg_or_imm && !(f.m1 == ea_an && (f.kind == k_and_to_reg || f.kind == k_or_to_reg)) ? 8 : 6) + e1;
        return 4 + e1;
    case k_add_to_mem: case k_sub_to_mem: case k_and_to_mem: case k_or_to_mem:
        return (l ? 12 : 8) + e1;
    case k_eor: return f.m1 == ea_dn ? (l ? 8 : 4) : (l ? 12 : 8) + e1;
    case k_cmp: return (l ? 6 : 4) + e1;
    case k_adda: case k_suba: return (l ? (reg_or_imm ? 8 : 6) : 8) + e1;
    case k_cmpa: return 6 + e1;
    case k_addi: case k_subi: case k_ori: case k_eori: case k_andi:
        if (f.m1 == ea_dn)
            return l ? (f.kind == k_andi ? 14 : 16) : 8;
        return (l ? 20 : 12) + e1;
    case k_cmpi: return f.m1 == ea_dn ? (l ? 14 : 8) : (l ? 12 : 8) + e1;
    case k_addq: case k_subq:
        if (f.m1 == ea_dn)
            return l ? 8 : 4;
        if (f.m1 == ea_an)
            return 8;
        return (l ? 12 : 8) + e1;
    case k_addx: case k_subx: return f.x ? (l ? 30 : 18) : (l ? 8 : 4);
    case k_cmpm: return l ? 20 : 12;
    case k_neg: case k_negx: case k_not: return f.m1 == ea_dn ? (l ? 6 : 4) : (l ? 12 : 8) + e1;
    case k_tst: return 4 + e1;
    // Only the operand fetch is fixed by the form; the rest of the time is not part of this entry.
    case k_mulu: case k_muls: case k_divu: case k_divs: return e1;
    case k_chk: return 10 + e1;
    case k_abcd: case k_sbcd: return f.x ? 18 : 6;
    case k_nbcd: return f.m1 == ea_dn ? 6 : 8 + e1;
    // The shift count is not in the form, whether it comes from a register or from bits 11-9, so
    // the part that grows with it is left out.
    case k_shift_reg: return l ? 8 : 6;
    case k_shift_mem: return 8 + e1;
    case k_bit_dynamic: {
        unsigned bop = f.x;
        if (f.m1 == ea_dn)
            return bop == 0 ? 6 : bop == 2 ? 10 : 8;
        // Only BTST reaches this. The general formula below would give 4 + 4 = 8.
        if (f.m1 == ea_imm)
            return 10;
        return (bop == 0 ? 4 : 8) + ea_time(f.m1, 1);
    }
    case k_bit_static: {
        unsigned bop = f.x;
        if (f.m1 == ea_dn)
            return bop == 0 ? 10 : bop == 2 ? 14 : 12;
        return (bop == 0 ? 8 : 12) + ea_time(f.m1, 1);
    }
    case k_tas: return f.m1 == ea_dn ? 4 : 14 + ea_time(f.m1, 1);
    default: return 0;
    }
}

// ---- the partition of the opcode space ----
// Built in separate constant evaluations (forms, then the opcode index), each well inside the
// compilers' evaluation limits. Plain arrays: std::array subscripts cost several times more.

struct form_list {
    // The capacity exceeds the 1701 forms in use. If the count outgrew it, the out-of-range write
    // would stop the constant evaluation and so the build.
    std::uint32_t keys[2048]; // sorted distinct form keys
    unsigned count = 0;
    unsigned undefined = 0;       // words that are no 68000 instruction
    unsigned illegal_entries = 0; // words served by the illegal handler: those and ILLEGAL
};

struct opcode_index {
    std::uint16_t form[65536]; // opcode -> position in form_list::keys
};

// Position of key in the sorted keys, or of the first larger key.
constexpr unsigned find_key(const form_list &p, std::uint32_t key)
{
    // Lower-bound binary search over the first count keys. It needs them sorted and returns count
    // when every key is smaller, so a caller unsure that the key exists must check the result
    // before comparing.
    unsigned lo = 0, hi = p.count;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (p.keys[mid] < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

constexpr form_list make_form_list()
{
    form_list p{};
    // No form packs to this value, since its kind byte would be 255, so the first word is never
    // mistaken for a repeat.
    std::uint32_t last = ~0u;
    for (unsigned op = 0; op < 65536; op++) {
        form f = decode(op);
        std::uint32_t key = f.key();
        // Counting has to come before the repeat test below, or runs of neighbouring illegal words
        // would be counted once.
        if (f.kind == k_illegal) {
            p.illegal_entries++;
            if (op != 0x4AFC)
                p.undefined++;
        }
        if (key == last) // neighbouring words mostly differ only in a register field
            continue;
        last = key;
        unsigned at = find_key(p, key);
        // The same form can return after a different one, so a repeat that is not adjacent is
        // caught by the search.
        if (at < p.count && p.keys[at] == key)
            continue;
        // Shift from the end downwards so that no key is overwritten before it is copied; the list
        // stays sorted for the next search.
        for (unsigned i = p.count; i > at; i--)
            p.keys[i] = p.keys[i - 1];
        p.keys[at] = key;
        p.count++;
    }
    return p;
}

constexpr opcode_index make_opcode_index(const form_list &p)
{
    opcode_index x{};
    unsigned last_index = 0;
    std::uint32_t last = ~0u;
    for (unsigned op = 0; op < 65536; op++) {
        std::uint32_t key = decode(op).key();
        if (key != last) {
            last = key;
            // Each key was inserted by make_form_list from the same decode(), so the search always
            // finds an exact match and needs no check.
            last_index = find_key(p, key);
        }
        x.form[op] = std::uint16_t(last_index);
    }
    return x;
}

// The index is computed from this list, so the list has to be defined first.
inline constexpr form_list forms = make_form_list();
inline constexpr opcode_index opcode_forms = make_opcode_index(forms);

// These totals pin the whole partition: a change to a decoder or to the form fields that adds,
// merges or loses forms stops the build here.
static_assert(forms.count == 1701, "one handler per instruction form");
static_assert(forms.undefined == 11528, "words that are no 68000 instruction");
static_assert(forms.illegal_entries == 11529, "the undefined words and ILLEGAL");

// Cycle-table entry of an opcode, in 68000 cycles.
constexpr unsigned opcode_cycles(unsigned op)
{
    // ILLEGAL shares its form with the undefined words, whose time is 0, so its 4 cycles can only
    // be told apart by the opcode.
    return op == 0x4AFC ? 4 : form_cycles(form::from_key(forms.keys[opcode_forms.form[op]]));
}

} // namespace m68k
