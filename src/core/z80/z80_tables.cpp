// Z80 cycle and flag tables, computed at compile time from the published T-state counts (the two
// large arithmetic flag tables at z80_init, from a rule checked at compile time).
// Deliberate differences from silicon: the undocumented IXH/IXL forms cost one T-state more than
// the prefix + unprefixed time, and INI/IND (every INIR/INDR iteration) add 4 T-states.
#include "core/z80/z80_tables.h"

namespace {

constexpr unsigned T = 15; // master clocks per T-state

// Published T-states of the unprefixed opcodes; conditionals at their not-taken time, the four
// prefix bytes 0 because the prefixed tables hold the whole instruction.
constexpr std::uint8_t op_tstates[256] = {
    // 0  1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    4,  10, 7,  6,  4,  4,  7,  4,  4,  11, 7,  6,  4,  4,  7,  4,  // 0x
    8,  10, 7,  6,  4,  4,  7,  4,  12, 11, 7,  6,  4,  4,  7,  4,  // 1x
    7,  10, 16, 6,  4,  4,  7,  4,  7,  11, 16, 6,  4,  4,  7,  4,  // 2x
    7,  10, 13, 6,  11, 11, 10, 4,  7,  11, 13, 6,  4,  4,  7,  4,  // 3x
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 4x
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 5x
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 6x
    7,  7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7,  4,  // 7x
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 8x
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 9x
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // Ax
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // Bx
    5,  10, 10, 10, 10, 11, 7,  11, 5,  10, 10, 0,  10, 17, 7,  11, // Cx
    5,  10, 10, 11, 10, 11, 7,  11, 5,  4,  10, 11, 10, 0,  7,  11, // Dx
    5,  10, 10, 19, 10, 11, 7,  11, 5,  4,  10, 4,  10, 0,  7,  11, // Ex
    5,  10, 10, 4,  10, 11, 7,  11, 5,  6,  10, 4,  10, 0,  7,  11, // Fx
};

constexpr z80_cycle_table make_op()
{
    z80_cycle_table t{};
    for (unsigned n = 0; n < 256; n++)
        t[n] = static_cast<std::uint16_t>(op_tstates[n] * T);
    return t;
}

constexpr z80_cycle_table make_cb()
{
    z80_cycle_table t{};
    for (unsigned n = 0; n < 256; n++) {
        bool memory = (n & 7) == 6;
        bool bit = (n & 0xC0) == 0x40;
        t[n] = static_cast<std::uint16_t>((memory ? (bit ? 12 : 15) : 8) * T);
    }
    return t;
}

constexpr z80_cycle_table make_ed()
{
    z80_cycle_table t{};
    for (unsigned n = 0; n < 256; n++) {
        unsigned ts = 8; // undefined codes and the 8-T forms
        if (n >= 0x40 && n < 0x80) {
            switch (n & 7) {
            case 0: case 1: ts = 12; break;                       // IN r,(C) / OUT (C),r
            case 2: ts = 15; break;                               // SBC / ADC HL,rr
            case 3: ts = 20; break;                               // LD (nn),rr / LD rr,(nn)
            case 4: ts = 8; break;                                // NEG
            case 5: ts = 14; break;                               // RETN / RETI
            case 6: ts = 8; break;                                // IM
            case 7: ts = n == 0x77 || n == 0x7F ? 8 : (n >= 0x67 ? 18 : 9); break; // RRD RLD / LD I,R
            }
        } else if (n >= 0xA0 && n < 0xC0 && (n & 7) < 4) {
            ts = 16; // the sixteen block instructions
        }
        t[n] = static_cast<std::uint16_t>(ts * T);
    }
    return t;
}

constexpr bool xy_uses_half(unsigned n)
{
    // The undocumented forms on IXH/IXL: INC, DEC, LD n, LD r,half / LD half,r, ALU with a half.
    switch (n) {
    case 0x24: case 0x25: case 0x26: case 0x2C: case 0x2D: case 0x2E:
        return true;
    }
    unsigned y = (n >> 3) & 7, z = n & 7;
    if (n >= 0x40 && n < 0x80 && n != 0x76) {
        if (y == 6 || z == 6)
            return false; // (IX+d) forms keep H and L
        return y == 4 || y == 5 || z == 4 || z == 5;
    }
    if (n >= 0x80 && n < 0xC0)
        return z == 4 || z == 5;
    return false;
}

constexpr bool xy_uses_indexed_memory(unsigned n)
{
    if (n == 0x34 || n == 0x35 || n == 0x36)
        return true;
    if (n >= 0x40 && n < 0xC0 && n != 0x76)
        return (n & 7) == 6 || (n >= 0x70 && n < 0x78);
    return false;
}

constexpr z80_cycle_table make_xy()
{
    z80_cycle_table t{};
    for (unsigned n = 0; n < 256; n++) {
        unsigned ts = op_tstates[n] + 4; // the prefix alone costs 4 T-states
        if (xy_uses_indexed_memory(n))
            ts = n == 0x34 || n == 0x35 ? 23 : 19;
        else if (xy_uses_half(n))
            ts += 1;
        if (n == 0xCB)
            ts = 0; // the whole DD CB time is in z80_cycles_xycb
        t[n] = static_cast<std::uint16_t>(ts * T);
    }
    return t;
}

constexpr z80_cycle_table make_xycb()
{
    z80_cycle_table t{};
    for (unsigned n = 0; n < 256; n++)
        t[n] = static_cast<std::uint16_t>(((n & 0xC0) == 0x40 ? 20 : 23) * T);
    return t;
}

constexpr z80_cycle_table make_extra()
{
    z80_cycle_table t{};
    t[0x10] = 5 * T; // DJNZ taken
    for (unsigned n : {0x20u, 0x28u, 0x30u, 0x38u})
        t[n] = 5 * T; // JR cc taken
    for (unsigned cc = 0; cc < 8; cc++) {
        t[0xC0 + cc * 8] = 6 * T; // RET cc taken
        t[0xC4 + cc * 8] = 7 * T; // CALL cc taken
    }
    for (unsigned n : {0xB0u, 0xB1u, 0xB2u, 0xB3u, 0xB8u, 0xB9u, 0xBAu, 0xBBu})
        t[n] = 5 * T; // block repeat
    t[0xA2] = 4 * T;  // INI, IND
    t[0xAA] = 4 * T;
    t[0xFF] = 2 * T;  // interrupt acceptance on top of the imitated instruction
    return t;
}

constexpr unsigned sz53(unsigned v)
{
    return (v & 0xA8) | (v == 0 ? z80_flag_z : 0);
}

constexpr unsigned parity_even(unsigned v)
{
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return (v & 1) == 0;
}

// Flags of an 8-bit add or subtract from carry-in, old A and result (the operand follows).
template <bool Sub>
constexpr std::uint8_t arith_flags(unsigned c, unsigned a, unsigned r)
{
    unsigned f = sz53(r);
    if constexpr (Sub) {
        unsigned v = (a - r - c) & 0xFF;
        f |= (a ^ v ^ r) & z80_flag_h;
        if (((a ^ v) & 0x80) && ((a ^ r) & 0x80))
            f |= z80_flag_pv;
        f |= z80_flag_n;
        if (static_cast<int>(a) - static_cast<int>(v) - static_cast<int>(c) < 0)
            f |= z80_flag_c;
    } else {
        unsigned v = (r - a - c) & 0xFF;
        f |= (a ^ v ^ r) & z80_flag_h;
        if (!((a ^ v) & 0x80) && ((a ^ r) & 0x80))
            f |= z80_flag_pv;
        if (a + v + c > 255)
            f |= z80_flag_c;
    }
    return static_cast<std::uint8_t>(f);
}

template <typename F>
constexpr std::array<std::uint8_t, 256> make_byte_table(F rule)
{
    std::array<std::uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; v++)
        t[v] = static_cast<std::uint8_t>(rule(v));
    return t;
}

constexpr auto cycles_op = make_op();
constexpr auto cycles_cb = make_cb();
constexpr auto cycles_ed = make_ed();
constexpr auto cycles_xy = make_xy();
constexpr auto cycles_xycb = make_xycb();
constexpr auto cycles_extra = make_extra();

// Entries a reader would otherwise have to trust.
static_assert(cycles_op[0x00] == 60 && cycles_op[0x46] == 105 && cycles_op[0x76] == 60);
static_assert(cycles_op[0x18] == 180 && cycles_op[0x20] == 105 && cycles_op[0x10] == 120);
static_assert(cycles_op[0xCD] == 255 && cycles_op[0xC4] == 150 && cycles_op[0xC9] == 150);
static_assert(cycles_op[0xC0] == 75 && cycles_op[0xFF] == 165 && cycles_op[0xE3] == 285);
static_assert(cycles_op[0xDB] == 165 && cycles_op[0xD3] == 165);
static_assert(cycles_op[0xCB] == 0 && cycles_op[0xDD] == 0 && cycles_op[0xED] == 0 &&
              cycles_op[0xFD] == 0);
static_assert(cycles_cb[0x00] == 120 && cycles_cb[0x06] == 225 && cycles_cb[0x46] == 180 &&
              cycles_cb[0xFE] == 225);
static_assert(cycles_ed[0x40] == 180 && cycles_ed[0x70] == 180 && cycles_ed[0x71] == 180);
static_assert(cycles_ed[0x42] == 225 && cycles_ed[0x43] == 300 && cycles_ed[0x7B] == 300);
static_assert(cycles_ed[0x44] == 120 && cycles_ed[0x7C] == 120 && cycles_ed[0x45] == 210 &&
              cycles_ed[0x7D] == 210 && cycles_ed[0x46] == 120 && cycles_ed[0x7E] == 120);
static_assert(cycles_ed[0x47] == 135 && cycles_ed[0x5F] == 135 && cycles_ed[0x67] == 270 &&
              cycles_ed[0x6F] == 270 && cycles_ed[0x77] == 120 && cycles_ed[0x7F] == 120);
static_assert(cycles_ed[0xA0] == 240 && cycles_ed[0xBB] == 240 && cycles_ed[0xA4] == 120 &&
              cycles_ed[0x9F] == 120 && cycles_ed[0xBC] == 120 && cycles_ed[0x00] == 120);
static_assert(cycles_xy[0x09] == 225 && cycles_xy[0x21] == 210 && cycles_xy[0x22] == 300 &&
              cycles_xy[0x2A] == 300 && cycles_xy[0x23] == 150 && cycles_xy[0xF9] == 150);
static_assert(cycles_xy[0x34] == 345 && cycles_xy[0xE3] == 345 && cycles_xy[0x36] == 285 &&
              cycles_xy[0x7E] == 285 && cycles_xy[0x77] == 285 && cycles_xy[0xBE] == 285);
static_assert(cycles_xy[0xE1] == 210 && cycles_xy[0xE5] == 225 && cycles_xy[0xE9] == 120);
static_assert(cycles_xy[0x00] == 120 && cycles_xy[0x01] == 210 && cycles_xy[0x18] == 240 &&
              cycles_xy[0xCD] == 315 && cycles_xy[0xFF] == 225 && cycles_xy[0x20] == 165);
static_assert(cycles_xy[0xCB] == 0 && cycles_xy[0xDD] == 60 && cycles_xy[0xED] == 60 &&
              cycles_xy[0xFD] == 60);
static_assert(cycles_xy[0x24] == 135 && cycles_xy[0x26] == 180 && cycles_xy[0x2E] == 180 &&
              cycles_xy[0x44] == 135 && cycles_xy[0x64] == 135 && cycles_xy[0x6F] == 135 &&
              cycles_xy[0x7D] == 135 && cycles_xy[0xBD] == 135);
static_assert(cycles_xy[0x66] == 285 && cycles_xy[0x74] == 285 && cycles_xy[0x7F] == 120 &&
              cycles_xy[0x47] == 120 && cycles_xy[0x80] == 120);
static_assert(cycles_xycb[0x00] == 345 && cycles_xycb[0x40] == 300 && cycles_xycb[0x7F] == 300 &&
              cycles_xycb[0x80] == 345);
static_assert(cycles_extra[0x10] == 75 && cycles_extra[0xC0] == 90 && cycles_extra[0xFC] == 105 &&
              cycles_extra[0xB0] == 75 && cycles_extra[0xBB] == 75 && cycles_extra[0xA2] == 60 &&
              cycles_extra[0xAA] == 60 && cycles_extra[0xFF] == 30 && cycles_extra[0x18] == 0);

constexpr std::size_t largest(const z80_cycle_table &t)
{
    std::size_t m = 0;
    for (auto v : t)
        m = v > m ? v : m;
    return m;
}
// The longest instruction stays far below a line, so one slice never overshoots by much.
static_assert(largest(cycles_op) == 19 * T && largest(cycles_xy) == 23 * T &&
              largest(cycles_xycb) == 23 * T && largest(cycles_ed) == 20 * T);

constexpr auto flags_inc = make_byte_table([](unsigned r) {
    return sz53(r) | ((r & 0x0F) == 0 ? z80_flag_h : 0) | (r == 0x80 ? z80_flag_pv : 0);
});
constexpr auto flags_dec = make_byte_table([](unsigned r) {
    return sz53(r) | ((r & 0x0F) == 0x0F ? z80_flag_h : 0) | (r == 0x7F ? z80_flag_pv : 0) |
           z80_flag_n;
});
constexpr auto flags_szp =
    make_byte_table([](unsigned v) { return sz53(v) | (parity_even(v) ? z80_flag_pv : 0); });
constexpr auto flags_sz = make_byte_table([](unsigned v) { return sz53(v); });
constexpr auto flags_szbit =
    make_byte_table([](unsigned v) { return v ? (v & 0xA8) : (z80_flag_z | z80_flag_pv); });

static_assert(arith_flags<false>(0, 0x7F, 0x80) == 0x94);
static_assert(arith_flags<false>(1, 0xFF, 0xFF) == 0xB9);
static_assert(arith_flags<true>(0, 0x80, 0x7F) == 0x3E);
static_assert(arith_flags<true>(0, 0x00, 0x00) == 0x42);
static_assert(arith_flags<true>(0, 0x00, 0xFF) == 0xBB);
static_assert(flags_inc[0x80] == 0x94 && flags_inc[0x00] == 0x50);
static_assert(flags_dec[0x7F] == 0x3E && flags_dec[0xFF] == 0xBA);
static_assert(flags_szp[0x00] == 0x44 && flags_szp[0x01] == 0x00 && flags_sz[0x00] == 0x40);
static_assert(flags_szbit[0x80] == 0x80 && flags_szbit[0x00] == 0x44);

} // namespace

const z80_cycle_table z80_cycles_op = cycles_op;
const z80_cycle_table z80_cycles_cb = cycles_cb;
const z80_cycle_table z80_cycles_ed = cycles_ed;
const z80_cycle_table z80_cycles_xy = cycles_xy;
const z80_cycle_table z80_cycles_xycb = cycles_xycb;
const z80_cycle_table z80_cycles_extra = cycles_extra;
const z80_cycle_table *const z80_cycle_tables[6] = {&z80_cycles_op, &z80_cycles_cb,
                                                    &z80_cycles_ed, &z80_cycles_xy,
                                                    &z80_cycles_xycb, &z80_cycles_extra};

// The two 128 KB tables are too large for every compiler's constant evaluator; z80_init fills
// them from the same rule the static_asserts above check.
std::array<std::uint8_t, 2 * 256 * 256> z80_flags_add;
std::array<std::uint8_t, 2 * 256 * 256> z80_flags_sub;

void z80_build_flag_tables()
{
    static bool built; // the contents never change, so one build serves every later set-up
    if (built)
        return;
    built = true;
    for (unsigned c = 0; c < 2; c++)
        for (unsigned a = 0; a < 256; a++)
            for (unsigned r = 0; r < 256; r++) {
                z80_flags_add[z80_flags_index(c, a, r)] = arith_flags<false>(c, a, r);
                z80_flags_sub[z80_flags_index(c, a, r)] = arith_flags<true>(c, a, r);
            }
}const std::array<std::uint8_t, 256> z80_flags_inc = flags_inc;
const std::array<std::uint8_t, 256> z80_flags_dec = flags_dec;
const std::array<std::uint8_t, 256> z80_flags_szp = flags_szp;
const std::array<std::uint8_t, 256> z80_flags_szbit = flags_szbit;
const std::array<std::uint8_t, 256> z80_flags_sz = flags_sz;
