// Port maps of the Z80-based consoles. The console decodes only bits 7, 6 and 0 of the port
// (p & 0xC1): 0x00/0x01 I/O control, 0x40/0x41 counters and PSG, 0x80/0x81 VDP, 0xC0/0xC1 pads
// (and the Master System's FM unit). Times passed on are the Z80's cycle count; the I/O
// controller sees its writes a little later, when the Z80's write cycle actually drives the
// pins.
#include "core/bus_z80.h"

#include "core/core_settings.h"
#include "core/io.h"
#include "core/sound/psg.h"
#include "core/sound/sound.h"
#include "core/system.h"
#include "core/video/vdp.h"
#include "core/z80/z80.h"

namespace {

constexpr std::uint32_t open_bus = 0xFF;
constexpr std::uint32_t io_write_delay = 530;
constexpr std::uint32_t io_write_delay_pbc = 560;
constexpr std::uint32_t sg_psg_wait = 480; // the SG-1000's PSG holds the Z80 in wait

std::uint32_t now() { return z80_cpu.cycles; }

bool fm_unit() { return core_settings.ym2413_mode & 1; }

// The Master System's data bus keeps the last byte fetched: the opcode's operand at PC - 1.
std::uint32_t sms_open_bus()
{
    const std::uint32_t a = (z80_cpu.pc - 1) & 0xFFFF;
    return z80_read_map[a >> 10][a & 0x3FF];
}

std::uint32_t fm_status(std::uint32_t p)
{
    return static_cast<std::uint32_t>(sound_mixer.fm_status_hook(static_cast<std::int32_t>(now()),
                                                                 static_cast<std::int32_t>(p))) &
           0xFF;
}

void fm_write(std::uint32_t p, std::uint32_t value)
{
    sound_mixer.fm_write_hook(static_cast<std::int32_t>(now()), static_cast<std::int32_t>(p),
                              static_cast<std::int32_t>(value & 0xFF));
}

std::uint32_t vcounter(std::uint32_t time) { return (vdp_read_hv_counter(time) >> 8) & 0xFF; }
std::uint32_t hcounter(std::uint32_t time) { return vdp_read_hv_counter(time) & 0xFF; }

bool io_disabled() { return io_registers[14] & 0x04; }

// The VDP and the PSG decode alike on every console but the control-port flavour.
using control_write = void (*)(std::uint8_t);

bool common_write(std::uint32_t p, std::uint32_t value, control_write control)
{
    switch (p & 0xC1) {
    case 0x80: vdp_z80_data_write(static_cast<std::uint16_t>(value & 0xFF)); return true;
    case 0x81: control(static_cast<std::uint8_t>(value)); return true;
    case 0x40:
    case 0x41: psg_write_port(now(), static_cast<std::uint8_t>(value)); return true;
    default: return false;
    }
}

// Reads of the VDP ports and counters; system_pbc sees the counters one Z80 clock earlier.
bool common_read(std::uint32_t p, std::uint32_t &result, std::uint32_t counter_lag = 0)
{
    switch (p & 0xC1) {
    case 0x80: result = vdp_z80_data_read() & 0xFF; return true;
    case 0x81: result = vdp_z80_read_status(now()) & 0xFF; return true;
    case 0x40: result = vcounter(now() - counter_lag); return true;
    case 0x41: result = hcounter(now() - counter_lag); return true;
    default: return false;
    }
}

bool pad_port(std::uint32_t p)
{
    p &= 0xFF;
    return p == 0xC0 || p == 0xC1 || p == 0xDC || p == 0xDD;
}

} // namespace

// SG-1000 and SC-3000 (system_sg1000, system_sc3000): TMS control port, pads on every
// 0xC0/0xC1 port.
void z80_bus_sg_port_write(std::uint32_t port, std::uint32_t value)
{
    const std::uint32_t p = port & 0xFF;
    if ((p & 0xC1) == 0x40 || (p & 0xC1) == 0x41) {
        psg_write_port(now(), static_cast<std::uint8_t>(value));
        z80_cpu.cycles += sg_psg_wait;
        return;
    }
    common_write(p, value, vdp_z80_write_control_tms);
}

std::uint32_t z80_bus_sg_port_read(std::uint32_t port)
{
    const std::uint32_t p = port & 0xFF;
    switch (p & 0xC1) {
    case 0x80: return vdp_z80_data_read() & 0xFF;
    case 0x81: return vdp_z80_read_status(now()) & 0xFF;
    case 0xC0:
    case 0xC1: return io_sms_port_read(p & 1);
    default: return open_bus;
    }
}

// Mark III (system_mark3): the SG-1000's ports with the mode-4 VDP and the FM unit.
void z80_bus_sg_mode4_port_write(std::uint32_t port, std::uint32_t value)
{
    const std::uint32_t p = port & 0xFF;
    if (common_write(p, value, vdp_z80_write_control_mode4))
        return;
    if ((p & 0xC0) == 0xC0 && !(p & 4))
        fm_write(p, value);
}

std::uint32_t z80_bus_sg_mode4_port_read(std::uint32_t port)
{
    const std::uint32_t p = port & 0xFF;
    std::uint32_t r;
    if (common_read(p, r))
        return r;
    if ((p & 0xC0) == 0xC0) {
        if (!(p & 4) && fm_unit())
            return fm_status(p);
        return io_sms_port_read(p & 1);
    }
    return open_bus;
}

// Master System (system_sms, system_sms2). Outside Japan every even/odd port below 0x40
// reaches memory and I/O control; the FM unit answers at 0xF0-0xF2 in Japan and on every
// 0xC0-0xFF port with bit 2 clear elsewhere.
void z80_bus_sms_port_write(std::uint32_t port, std::uint32_t value)
{
    const std::uint32_t p = port & 0xFF;
    if (common_write(p, value, vdp_z80_write_control_mode4))
        return;
    if ((p & 0xC0) == 0x00) {
        if (console_region != 0 || p == 0x3E || p == 0x3F)
            io_sms_control_write(p & 1, static_cast<std::uint8_t>(value), now() + io_write_delay);
        return;
    }
    if (!fm_unit())
        return;
    if (console_region != 0) {
        if (!(p & 4))
            fm_write(p, value);
        return;
    }
    if (p == 0xF0 || p == 0xF1) {
        fm_write(p, value);
    } else if (p == 0xF2) {
        // Audio control: the PSG sounds when both bits agree (both off or both on).
        const bool psg_on = (value & 1) == ((value >> 1) & 1);
        psg_set_output(now(), core_settings.psg_preamp, psg_on ? 0xFF : 0x00);
        fm_write(2, value);
        io_registers[6] = static_cast<std::uint8_t>(value);
    }
}

std::uint32_t z80_bus_sms_port_read(std::uint32_t port)
{
    const std::uint32_t p = port & 0xFF;
    std::uint32_t r;
    if (common_read(p, r))
        return r;
    const std::uint32_t open = system_type == system_sms ? sms_open_bus() : open_bus;
    if ((p & 0xC0) != 0xC0)
        return open;
    if (console_region != 0) {
        r = 0xFF;
        if (!(p & 4) && fm_unit())
            r = fm_status(p);
        if (!io_disabled())
            r &= io_sms_port_read(p & 1);
        return r;
    }
    if (p == 0xF2)
        return io_registers[6] & 3;
    if (pad_port(p) && !io_disabled())
        return io_sms_port_read(p & 1);
    return open;
}

// Game Gear (system_gg, system_gg_sms): its own registers at ports 0-6 in Game Gear mode.
void z80_bus_gg_port_write(std::uint32_t port, std::uint32_t value)
{
    const std::uint32_t p = port & 0xFF;
    if (common_write(p, value, vdp_z80_write_control_mode4))
        return;
    if ((p & 0xC0) != 0x00)
        return;
    if (p <= 6 && system_type == system_gg)
        io_gg_register_write(p, static_cast<std::uint8_t>(value));
    else if (p == 0x3E || p == 0x3F)
        io_sms_control_write(p & 1, static_cast<std::uint8_t>(value), now() + io_write_delay);
}

std::uint32_t z80_bus_gg_port_read(std::uint32_t port)
{
    const std::uint32_t p = port & 0xFF;
    std::uint32_t r;
    if (common_read(p, r))
        return r;
    if ((p & 0xC0) == 0x00)
        return (p <= 6 && system_type == system_gg) ? io_gg_register_read(p) : open_bus;
    if ((p & 0xC0) == 0xC0 && pad_port(p))
        return io_sms_port_read(p & 1);
    return open_bus;
}

// The Mega Drive in Master System mode (system_pbc): a mode-5 capable VDP, only the
// I/O-control half of port 0x3F, and the FM unit at 0xF0 and up.
void z80_bus_compat_port_write(std::uint32_t port, std::uint32_t value)
{
    const std::uint32_t p = port & 0xFF;
    if (common_write(p, value, vdp_z80_write_control_mode5))
        return;
    if ((p & 0xC1) == 0x01)
        io_sms_control_write(1, static_cast<std::uint8_t>(value), now() + io_write_delay_pbc);
    else if ((p & 0xC0) == 0xC0 && p >= 0xF0 && fm_unit())
        fm_write(p, value);
}

std::uint32_t z80_bus_compat_port_read(std::uint32_t port)
{
    const std::uint32_t p = port & 0xFF;
    std::uint32_t r;
    if (common_read(p, r, master_clocks_per_z80_tstate))
        return r;
    if ((p & 0xC0) == 0xC0) {
        if (pad_port(p))
            return io_sms_port_read(p & 1);
        if (p >= 0xF0 && fm_unit())
            return fm_status(p);
    }
    return open_bus;
}
