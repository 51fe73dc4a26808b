// Save state writer and reader. A load resets the console and restores every block in the
// order of the buffer. The buffer is outside input: its length is checked against the layout
// before the reset, and every loaded field used as an index, shift or pointer is masked.
#include "core/save_state.h"

#include "core/sound/audio_output.h"
#include "core/bus_m68k.h"
#include "core/bus_z80.h"
#include "core/cart/backup_ram.h"
#include "core/cart/cartridge.h"
#include "core/cart/sms_cart.h"
#include "core/cart/svp.h"
#include "core/cd/cd_state.h"
#include "core/cd/cd_unit.h"
#include "core/console.h"
#include "core/core_settings.h"
#include "core/cpu68000/m68000.h"
#include "core/io.h"
#include "core/sound/psg.h"
#include "core/sound/sound.h"
#include "core/state_io.h"
#include "core/system.h"
#include "core/video/vdp.h"
#include "core/z80/z80.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr char cd_section_tag[4] = {'S', 'C', 'D', '!'};
constexpr std::size_t z80_console_ram_size = 0x2000;
constexpr std::size_t io_register_count = sizeof io_registers;

// Bytes from the tag to the cartridge section, by family.
constexpr std::size_t md_fixed_size = save_state_header_size + main_ram_size + z80_ram_size + 1 + 4 +
                                      io_register_count + vdp_state_size + sound_save_size_68k +
                                      m68000_register_block_size + z80_register_block_size;
constexpr std::size_t z80_console_fixed_size = save_state_header_size + z80_console_ram_size +
                                               io_register_count + vdp_state_size +
                                               sound_save_size_z80 + z80_register_block_size;
static_assert(save_state_header_size + main_ram_size + z80_ram_size + 1 + 4 + io_register_count ==
              73774);
static_assert(md_fixed_size + cart_state_size + svp_state_size < save_state_capacity,
              "an SVP state fits");
static_assert(md_fixed_size + sizeof cd_section_tag + cd_state_fixed_size + cart_state_size <=
                  save_state_capacity,
              "a CD state with a cartridge fits");

// Scratch for a state refused by a section's own loader: the console before the call.
std::vector<std::uint8_t> &rollback_buffer()
{
    static std::vector<std::uint8_t> buffer(save_state_capacity);
    return buffer;
}

bool is_md_family() { return system_is_68k_family(system_type); }

// Bytes 0-9 name the format, byte 10 is a blank; the version digits at 11, 13 and 15 must be
// above 0, 7 and 4 (as signed bytes): 1.7.x states carry no console identity.
bool tag_accepted(const std::uint8_t *buffer)
{
    if (std::memcmp(buffer, save_state_tag, 10) != 0 || buffer[10] != ' ')
        return false;
    auto digit = [buffer](int i) { return static_cast<std::int8_t>(buffer[i]); };
    return digit(11) > 0x30 && digit(13) > 0x37 && digit(15) > 0x34;
}

// The cartridge hardware the sections describe, as one number. 68000 family: the board id
// in bits 0-15, the board flags in 16-23, an SVP in bit 24, the adapter type in 25-26, and
// bit 31 for the CD unit with its RAM cartridge instead of a ROM one. Z80 consoles: the
// cartridge slot's mapper in bits 0-7, the BIOS slot's in 8-15, the board flags in 16-23 and
// a BIOS in bit 24.
std::uint32_t board_identity()
{
    const std::uint32_t flags = std::uint32_t{cartridge.board_flags} << 16;
    if (!is_md_family())
        return sms_cart_main_slot.mapper | std::uint32_t{sms_cart_bios_slot.mapper} << 8 | flags |
               std::uint32_t{sms_cart_bios_slot.pages != 0} << 24;
    if (system_type == system_mcd && !cd_unit.boot_bank)
        return 0x80000000u;
    return cartridge.board_id | flags | std::uint32_t{svp_state != nullptr} << 24 |
           std::uint32_t{core_settings.adapter_type & 3u} << 25;
}

// The battery RAM image the cartridge brings, 0 without one.
std::uint32_t battery_ram_bytes() { return backup_ram.enabled ? backup_ram_image_size() : 0; }

void write_header(state_writer &w)
{
    w.bytes(save_state_tag, save_state_tag_size);
    w.u8(system_type);
    w.u32(board_identity());
    w.u32(battery_ram_bytes());
}

// A state's sections mean something only to the console that wrote them.
bool same_console(const std::uint8_t *buffer)
{
    state_reader r{buffer, save_state_header_size, save_state_tag_size};
    return r.u8() == system_type && r.u32() == board_identity() &&
           r.u32() == battery_ram_bytes();
}

// The last section: the cartridge's, the 8-bit cartridge slot's, or the CD unit's behind its
// tag. A load returns the bytes read, 0 when the section refuses them.
struct tail_section {
    std::size_t (*write)(std::uint8_t *buffer);
    std::size_t (*load)(const std::uint8_t *buffer, std::size_t length);
};

constexpr tail_section cart_section{
    cart_save_state, [](const std::uint8_t *b, std::size_t) { return cart_load_state(b); }};
constexpr tail_section slot_section{sms_cart_save_state, sms_cart_load_state};
constexpr tail_section cd_section{cd_save_state, cd_load_state};

const tail_section &tail()
{
    if (!is_md_family())
        return slot_section;
    return system_type == system_mcd ? cd_section : cart_section;
}

bool tail_has_tag() { return system_type == system_mcd; }

// Length of the last section the running console reads: the one it writes, whose size depends
// only on the hardware loaded (an SVP adds its memories), never on the bytes of a state.
std::size_t tail_size()
{
    if (tail_has_tag())
        return sizeof cd_section_tag + cd_state_size();
    static std::array<std::uint8_t, 256u << 10> scratch;
    return tail().write(scratch.data());
}

// The memory-control register names the slot the Z80 sees (its enable bits are active low).
void sms_slot_after_load()
{
    sms_cart_select_slot(static_cast<std::uint8_t>(~io_registers[14]));
}

// The audio output stage is the host's stream, not the console: a load keeps its sample grid,
// filter histories and pending steps, so the sound goes on without the restart a reset gives
// it (a click and a shifted sample grid). The FM's last level goes with it: the next FM step
// is taken from the level the stream holds.
struct output_stage_copy {
    step_buffer buffers[audio_slot_count];
    std::vector<std::int64_t> deltas[audio_slot_count][2];
    std::int16_t low_pass[2];
    three_band_eq equalizers[2];
    std::int32_t fm_prev_out[2];
};

void keep_output_stage(output_stage_copy &c)
{
    for (int i = 0; i < audio_slot_count; ++i) {
        const step_buffer *b = system_audio.buffers[i];
        if (!b)
            continue;
        c.buffers[i] = *b;
        const std::size_t n = static_cast<std::size_t>(b->capacity) + stepbuf_guard_entries;
        c.deltas[i][0].assign(b->deltas_l, b->deltas_l + n);
        c.deltas[i][1].assign(b->deltas_r, b->deltas_r + n);
    }
    std::memcpy(c.low_pass, low_pass_history, sizeof c.low_pass);
    std::memcpy(c.equalizers, system_audio_equalizers, sizeof c.equalizers);
    std::memcpy(c.fm_prev_out, sound_mixer.fm_prev_out, sizeof c.fm_prev_out);
}

void put_back_output_stage(const output_stage_copy &c)
{
    for (int i = 0; i < audio_slot_count; ++i) {
        step_buffer *b = system_audio.buffers[i];
        if (!b)
            continue;
        std::int64_t *l = b->deltas_l, *r = b->deltas_r;
        *b = c.buffers[i];
        b->deltas_l = l;
        b->deltas_r = r;
        std::copy(c.deltas[i][0].begin(), c.deltas[i][0].end(), l);
        std::copy(c.deltas[i][1].begin(), c.deltas[i][1].end(), r);
    }
    std::memcpy(low_pass_history, c.low_pass, sizeof c.low_pass);
    std::memcpy(system_audio_equalizers, c.equalizers, sizeof c.equalizers);
    std::memcpy(sound_mixer.fm_prev_out, c.fm_prev_out, sizeof c.fm_prev_out);
}

void map_vdp_banks()
{
    for (unsigned b : {0xC0u, 0xC8u, 0xD0u, 0xD8u}) {
        m68000_memory_bank &bank = main_cpu.memory_map[b];
        bank.read_byte = bus_vdp_read_byte;
        bank.read_word = bus_vdp_read_word;
        bank.write_byte = bus_vdp_write_byte;
        bank.write_word = bus_vdp_write_word;
        z80_window_map[b] = {z80_window_vdp_read, z80_window_vdp_write};
    }
}

void map_z80_area(bool open)
{
    m68000_memory_bank &bank = main_cpu.memory_map[0xA0];
    if (open) {
        bank.read_byte = bus_z80_area_read_byte;
        bank.read_word = bus_z80_area_read_word;
        bank.write_byte = bus_z80_area_write_byte;
        bank.write_word = bus_z80_area_write_word;
    } else {
        bank.read_byte = bus_unmapped_read_byte;
        bank.read_word = bus_unmapped_read_word;
        bank.write_byte = bus_ignore_write_byte;
        bank.write_word = bus_ignore_write_word;
    }
}

// Restores everything after the reset. The length has been checked against the layout, so
// only a section's own checks can fail here (false: some blocks are already restored).
bool restore(const std::uint8_t *buffer, std::size_t length, std::size_t &consumed)
{
    state_reader r{buffer, length, save_state_header_size};
    const bool md = is_md_family();
    map_vdp_banks();
    if (md) {
        r.bytes(main_ram, main_ram_size);
        r.bytes(z80_ram, z80_ram_size);
        // Bit 0 reset released, bit 1 bus requested; the Pico has no Z80 to run or reach.
        z80_bus_state = system_type == system_pico ? 0 : r.u8() & 3;
        if (system_type == system_pico)
            r.u8();
        z80_bank_base = r.u32() & 0xFF8000u;
        r.bytes(io_registers, io_register_count);
        map_z80_area(z80_bus_state == (z80_bus_running | z80_bus_requested));
        std::uint8_t version = console_region | (core_settings.boot_rom_mode & boot_rom_mode_start);
        if (system_type != system_mcd)
            version |= 0x20;
        io_registers[0] = version;
    } else {
        r.bytes(main_ram, z80_console_ram_size);
        r.bytes(io_registers, io_register_count);
        io_registers[0] = static_cast<std::uint8_t>((console_region >> 1) | 0x80);
    }

    std::size_t n = vdp_load_state(r.data + r.size, r.length - r.size);
    if (!n)
        return false;
    r.size += n;
    int s = sound_load_state(r.data + r.size, r.length - r.size);
    if (s <= 0)
        return false;
    r.size += static_cast<std::size_t>(s);
    psg_set_output(0, core_settings.psg_preamp, md ? 0xFF : io_registers[6]);

    if (md) {
        n = m68000_load_register_block(r.data + r.size, r.length - r.size);
        if (!n)
            return false;
        r.size += n;
    }
    if (!r.has(z80_register_block_size))
        return false;
    z80_set_registers(r.data + r.size);
    z80_cpu.irq_callback = console_z80_interrupt_ack;
    r.size += z80_register_block_size;

    if (tail_has_tag()) {
        std::uint8_t tag[sizeof cd_section_tag];
        r.bytes(tag, sizeof tag);
        if (!r.ok || std::memcmp(tag, cd_section_tag, sizeof tag) != 0)
            return false;
    }
    // An empty section has nothing to refuse.
    std::size_t want = tail_size() - (tail_has_tag() ? sizeof cd_section_tag : 0);
    if (want) {
        if (!r.has(want))
            return false;
        n = tail().load(r.data + r.size, want);
        if (!n)
            return false;
        r.size += n;
    }
    if (!md)
        sms_slot_after_load();
    consumed = r.size;
    return r.ok;
}

} // namespace

std::size_t save_state_write(std::uint8_t *buffer)
{
    state_writer w{buffer};
    write_header(w);
    const bool md = is_md_family();
    if (md) {
        w.bytes(main_ram, main_ram_size);
        w.bytes(z80_ram, z80_ram_size);
        w.u8(z80_bus_state);
        w.u32(z80_bank_base);
    } else {
        w.bytes(main_ram, z80_console_ram_size);
    }
    w.bytes(io_registers, io_register_count);
    w.size += vdp_save_state(w.data + w.size);
    w.size += static_cast<std::size_t>(sound_save_state(w.data + w.size));
    if (md)
        w.size += m68000_save_register_block(w.data + w.size);
    z80_get_registers(w.data + w.size);
    w.size += z80_register_block_size;
    if (tail_has_tag())
        w.bytes(cd_section_tag, sizeof cd_section_tag);
    w.size += tail().write(w.data + w.size);
    return w.size;
}

std::size_t save_state_size()
{
    return (is_md_family() ? md_fixed_size : z80_console_fixed_size) + tail_size();
}

std::size_t save_state_read(const std::uint8_t *buffer, std::size_t length)
{
    if (!buffer || length < save_state_header_size || !tag_accepted(buffer) ||
        !same_console(buffer))
        return 0;
    // A truncated buffer is refused before the reset too.
    const std::size_t expected = save_state_size();
    if (length < expected)
        return 0;
    if (tail_has_tag() &&
        std::memcmp(buffer + md_fixed_size, cd_section_tag, sizeof cd_section_tag) != 0)
        return 0;

    static output_stage_copy stage;
    keep_output_stage(stage);
    std::vector<std::uint8_t> &before = rollback_buffer();
    const std::size_t before_size = save_state_write(before.data());
    system_hard_reset();
    std::size_t consumed = 0;
    if (!restore(buffer, length, consumed)) {
        // A section refused its bytes after others were restored: put the console back.
        system_hard_reset();
        restore(before.data(), before_size, consumed);
        consumed = 0;
    }
    put_back_output_stage(stage);
    return consumed;
}
