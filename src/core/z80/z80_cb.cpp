// CB-prefixed instructions and the indexed bit instructions DD CB d op / FD CB d op.
// The (HL) forms read once and write once through the hooks; BIT n,(HL) takes bits 5 and 3 from
// the high byte of wz. The indexed forms also copy the result into the register the low three
// bits name (the undocumented forms), and BIT takes bits 5 and 3 from the effective address.
#include "core/z80/z80_internal.h"

#include <utility>

using namespace z80;

namespace {

template <unsigned Op>
void cb_op()
{
    constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, mask = 1u << y;
    if constexpr (z == 6) {
        unsigned address = z80_cpu.hl;
        unsigned v = rd(address);
        if constexpr (x == 1) {
            bit_test(v, mask, hi(z80_cpu.wz));
        } else {
            unsigned r;
            if constexpr (x == 0) r = rotate_shift<y>(v);
            else if constexpr (x == 2) r = v & ~mask;
            else r = v | mask;
            wr(address, r);
        }
    } else {
        unsigned v = get_r8<hl_regs, z>();
        if constexpr (x == 0) set_r8<hl_regs, z>(rotate_shift<y>(v));
        else if constexpr (x == 1) bit_test(v, mask, v);
        else if constexpr (x == 2) set_r8<hl_regs, z>(v & ~mask);
        else set_r8<hl_regs, z>(v | mask);
    }
}

template <unsigned Op>
void xycb_op()
{
    constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, mask = 1u << y;
    unsigned ea = z80_effective_address;
    unsigned v = rd(ea);
    if constexpr (x == 1) {
        bit_test(v, mask, ea >> 8);
    } else {
        unsigned r;
        if constexpr (x == 0) r = rotate_shift<y>(v);
        else if constexpr (x == 2) r = v & ~mask;
        else r = v | mask;
        if constexpr (z != 6)
            set_r8<hl_regs, z>(r); // H and L of HL, not the index halves
        wr(ea, r);
    }
}

template <std::size_t... N>
constexpr std::array<z80_handler, 256> make_cb(std::index_sequence<N...>)
{
    return {{&cb_op<N>...}};
}
template <std::size_t... N>
constexpr std::array<z80_handler, 256> make_xycb(std::index_sequence<N...>)
{
    return {{&xycb_op<N>...}};
}

} // namespace

const std::array<z80_handler, 256> z80_cb_handlers = make_cb(std::make_index_sequence<256>{});
const std::array<z80_handler, 256> z80_xycb_handlers = make_xycb(std::make_index_sequence<256>{});
