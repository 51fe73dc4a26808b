// Console buses: set-up of the 68000 map, the Z80 hooks and the bank window by console type,
// the hard reset, the Z80 bus-request, reset and bank lines of the Mega Drive, and its boot ROM
// with the switch that maps it at address 0.
#include "core/console.h"

#include "core/bus_m68k.h"
#include "core/bus_z80.h"
#include "core/cart/cartridge.h"
#include "core/cart/sms_cart.h"
#include "core/cd/cd_unit.h"
#include "core/core_settings.h"
#include "core/cpu68000/m68000.h"
#include "core/rom_loader.h"
#include "core/sound/sound.h"
#include "core/system.h"
#include "core/video/vdp.h"
#include "core/z80/z80.h"

#include <cstring>

std::uint8_t main_ram[main_ram_size];
std::uint8_t z80_ram[z80_ram_size];
std::uint8_t z80_bus_state = 0;
std::uint32_t z80_bank_base = 0;
std::uint8_t pico_page = 0;
std::uint8_t boot_rom_image[boot_rom_size];
std::uint8_t boot_rom_bank[0x10000];

namespace {

constexpr std::uint8_t z80_bus_open = z80_bus_running | z80_bus_requested;

void set_bank(unsigned bank, std::uint8_t *base, m68000_read8_handler rb, m68000_read16_handler rw,
              m68000_write8_handler wb, m68000_write16_handler ww)
{
    main_cpu.memory_map[bank] = {base, rb, rw, wb, ww};
}

void set_bank_handlers(unsigned bank, m68000_read8_handler rb, m68000_read16_handler rw,
                       m68000_write8_handler wb, m68000_write16_handler ww)
{
    set_bank(bank, main_cpu.memory_map[bank].base, rb, rw, wb, ww);
}

// Bank 0xA0: the Z80's RAM, FM chip and bank register while the 68000 holds the bus, else open
// bus.
void map_z80_area(bool open)
{
    if (open)
        set_bank_handlers(0xA0, bus_z80_area_read_byte, bus_z80_area_read_word,
                          bus_z80_area_write_byte, bus_z80_area_write_word);
    else
        set_bank_handlers(0xA0, bus_unmapped_read_byte, bus_unmapped_read_word,
                          bus_ignore_write_byte, bus_ignore_write_word);
}

// The Z80 does not execute the time it was stopped: it resumes on its own clock grid.
std::uint32_t z80_clock_after(std::uint32_t time)
{
    std::uint64_t t = (std::uint64_t{time} + master_clocks_per_z80_tstate - 1) /
                      master_clocks_per_z80_tstate * master_clocks_per_z80_tstate;
    return t > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(t);
}

void fm_reset(std::uint32_t time)
{
    if (sound_mixer.fm_reset_hook)
        sound_mixer.fm_reset_hook(static_cast<std::int32_t>(time));
}

void setup_68k_family()
{
    m68000_reset_cycle_ratio();
    main_cpu.address_error_enabled = core_settings.addr_error;

    // Everything from 0x80 up locks up unless claimed below; fetches there read work RAM.
    for (unsigned b = 0x80; b < 0xE0; ++b) {
        set_bank(b, main_ram, bus_lockup_read_byte, bus_lockup_read_word, bus_lockup_write_byte,
                 bus_lockup_write_word);
        z80_window_map[b] = {z80_window_lockup_read, z80_window_lockup_write};
    }
    for (unsigned b : {0xC0u, 0xC8u, 0xD0u, 0xD8u}) {
        set_bank_handlers(b, bus_vdp_read_byte, bus_vdp_read_word, bus_vdp_write_byte,
                          bus_vdp_write_word);
        z80_window_map[b] = {z80_window_vdp_read, z80_window_vdp_write};
    }
    // Work RAM: the Z80 window can write it but reads 0xFF.
    for (unsigned b = 0xE0; b < 0x100; ++b) {
        set_bank(b, main_ram, nullptr, nullptr, nullptr, nullptr);
        z80_window_map[b] = {z80_window_unused_read, nullptr};
    }

    if (system_type == system_pico) {
        set_bank_handlers(0x80, bus_pico_io_read_byte, bus_pico_io_read_word, bus_ignore_write_byte,
                          bus_ignore_write_word);
        set_bank_handlers(0xA1, bus_unmapped_read_byte, bus_unmapped_read_word,
                          bus_ignore_write_byte, bus_ignore_write_word);
        pico_page = 0;
        cart_setup();
        return;
    }

    set_bank_handlers(0xA1, bus_control_read_byte, bus_control_read_word, bus_control_write_byte,
                      bus_control_write_word);
    z80_window_map[0xA1] = {z80_window_control_read, z80_window_control_write};
    // Fetches see the 8 KB RAM repeated through the whole 64 KB.
    for (unsigned p = 0; p < 64; ++p)
        z80_read_map[p] = z80_ram + (p & 7) * 0x400;
    z80_memory_read = z80_bus_md_memory_read;
    z80_memory_write = z80_bus_md_memory_write;
    z80_port_read = z80_bus_port_unused_read;
    z80_port_write = z80_bus_port_unused_write;
    if (system_type == system_mcd) {
        // The CD unit sets its cartridge port up itself.
        m68000_sub_reset_cycle_ratio();
        cd_setup();
    } else {
        cart_setup();
    }
}

// Maps the boot ROM at address 0, keeping the cartridge's bank for the switch. A reset while
// the boot ROM is still mapped keeps the cartridge's bank saved at the earlier one.
void map_boot_rom()
{
    m68000_memory_bank &bank0 = main_cpu.memory_map[0];
    if (bank0.base != boot_rom_bank)
        cartridge.base = bank0.base;
    boot_rom_fill_bank();
    bank0.base = boot_rom_bank;
}

struct port_hooks {
    std::uint8_t type;
    z80_write_hook write;
    z80_read_hook read;
};

constexpr port_hooks z80_console_ports[] = {
    {system_sg1000, z80_bus_sg_port_write, z80_bus_sg_port_read},
    {system_sc3000, z80_bus_sg_port_write, z80_bus_sg_port_read},
    {system_mark3, z80_bus_sg_mode4_port_write, z80_bus_sg_mode4_port_read},
    {system_sms, z80_bus_sms_port_write, z80_bus_sms_port_read},
    {system_sms2, z80_bus_sms_port_write, z80_bus_sms_port_read},
    {system_gg, z80_bus_gg_port_write, z80_bus_gg_port_read},
    {system_gg_sms, z80_bus_gg_port_write, z80_bus_gg_port_read},
    {system_pbc, z80_bus_compat_port_write, z80_bus_compat_port_read},
};

// The slot installs the memory hooks and pages (and may settle the console type from its
// table of known images); the ports follow the type.
void setup_z80_console()
{
    sms_cart_setup();
    for (const port_hooks &h : z80_console_ports) {
        if (h.type == system_type) {
            z80_port_write = h.write;
            z80_port_read = h.read;
        }
    }
}

bool bios_in_use()
{
    return (core_settings.boot_rom_mode & boot_rom_mode_start) &&
           (boot_rom_flags & (boot_rom_gg_bios | boot_rom_sms_bios));
}

void reset_z80_console()
{
    if (system_type == system_mark3 || (system_is_sms(system_type) && console_region == 0))
        std::memset(main_ram, 0xF0, sizeof main_ram);
    sms_cart_reset_slots();
    m68000_halt();
}

// What the BIOS (or, for system_pbc, the Mega Drive's start-up) leaves in the registers.
void preset_z80_registers()
{
    if (system_type == system_pbc) {
        z80_cpu.r = 4;
        z80_cpu.hl = 0xE001;
        z80_cpu.sp = 0xDFFF;
    } else if (system_is_sms_or_gg(system_type) && !bios_in_use()) {
        z80_cpu.sp = 0xDFF0;
    }
}

} // namespace

void console_setup()
{
    z80_init(console_z80_interrupt_ack);
    if (!system_is_68k_family(system_type))
        setup_z80_console();
    else
        setup_68k_family();
}

void console_reset(int hard)
{
    if (!hard) {
        fm_reset(0);
        return;
    }
    std::memset(main_ram, 0, sizeof main_ram);
    std::memset(z80_ram, 0, sizeof z80_ram);

    const std::uint32_t lines = vdp_pal ? 313 : 262;
    if (system_is_68k_family(system_type)) {
        if (system_type == system_mcd)
            cd_reset(1);
        cart_reset(1);
        z80_bus_state = 0;
        z80_bank_base = 0;
        map_z80_area(false);
        if ((core_settings.boot_rom_mode & boot_rom_mode_start) && system_type == system_md &&
            (boot_rom_flags & boot_rom_md))
            map_boot_rom();
        m68000_reset();
        // Set after the reset sequence, whose own 40 cycles would otherwise move the start.
        main_cpu.cycles = console_m68k_start_clock(lines, vdp_pal);
    } else if (!system_is_68k_family(system_type)) {
        reset_z80_console();
    }
    z80_cpu.cycles = console_z80_start_clock(lines, vdp_pal);
    z80_reset();
    preset_z80_registers();
}

void console_z80_bus_request(int request, std::uint32_t time)
{
    if (request) {
        if (z80_bus_state == z80_bus_running) {
            z80_run(time);
            map_z80_area(true);
        }
        z80_bus_state |= z80_bus_requested;
    } else if (z80_bus_state == z80_bus_open) {
        z80_bus_state = z80_bus_running;
        z80_cpu.cycles = z80_clock_after(time);
        map_z80_area(false);
    } else {
        z80_bus_state &= static_cast<std::uint8_t>(~z80_bus_requested);
    }
}

void console_z80_reset_line(int run, std::uint32_t time)
{
    switch (z80_bus_state & z80_bus_open) {
    case 0:
        if (run) {
            z80_cpu.cycles = z80_clock_after(time);
            z80_reset();
            z80_bus_state = z80_bus_running;
        }
        fm_reset(time);
        break;
    case z80_bus_running:
        if (!run) {
            z80_run(time);
            fm_reset(time);
            z80_bus_state = 0;
        }
        break;
    case z80_bus_requested:
        if (run) {
            map_z80_area(true);
            z80_reset();
            z80_bus_state = z80_bus_open;
        }
        fm_reset(time);
        break;
    default:
        if (!run) {
            map_z80_area(false);
            fm_reset(time);
            z80_bus_state = z80_bus_requested;
        }
        break;
    }
}

void console_z80_bank_shift(std::uint32_t value)
{
    z80_bank_base = ((z80_bank_base >> 1) | ((value & 1u) << 23)) & 0xFF8000u;
}

void boot_rom_fill_bank()
{
    for (std::size_t i = 0; i < sizeof boot_rom_bank; i += boot_rom_size)
        std::memcpy(boot_rom_bank + i, boot_rom_image, boot_rom_size);
}

void console_boot_rom_switch_write(std::uint32_t value)
{
    if (!(boot_rom_flags & boot_rom_md))
        return;
    m68000_memory_bank &bank0 = main_cpu.memory_map[0];
    if (value & 1) {
        if (bank0.base == boot_rom_bank && cartridge.base)
            bank0.base = cartridge.base;
    } else if (bank0.base != boot_rom_bank) {
        map_boot_rom();
    }
}

std::uint8_t console_boot_rom_switch_read()
{
    if (!(boot_rom_flags & boot_rom_md))
        return 0xFF;
    return main_cpu.memory_map[0].base == boot_rom_bank ? 0 : 1;
}

std::uint32_t console_z80_interrupt_ack(int)
{
    return 0xFFFFFFFFu;
}
