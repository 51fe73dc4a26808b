// CD register file from both sides. The main CPU sees bytes 0x00-0x3F at 0xA12000 (repeated
// through the page), the sub CPU all 512 at 0xFF8000 with the PCM chip below 0xFF8000.
// Register address A is byte A ^ 1 of the host-order word array. Accesses that need the other
// CPU's effects catch it up first; reads of the handshake registers feed the poll detector.
#include "core/cd/cd_registers.h"

#include "core/bus_m68k.h"
#include "core/cd/cd_data.h"
#include "core/cd/cd_drive.h"
#include "core/cd/cd_graphics.h"
#include "core/cd/cd_interrupt.h"
#include "core/cd/cd_pcm.h"
#include "core/cd/cd_sync.h"
#include "core/cd/cd_unit.h"
#include "core/cpu68000/m68000.h"

#include <cstring>

namespace {

constexpr std::uint32_t stopwatch_step = 1536;
constexpr std::uint32_t timer_step = 1536;
constexpr std::uint32_t vector_offset = 0x72; // low word of the boot ROM's level-4 vector

// Poll and wake masks. The communication words map onto bits 16-31.
constexpr std::uint32_t mask_mode = 0x8;
constexpr std::uint32_t mask_destination = 0x10;
constexpr std::uint32_t mask_graphics = 0x100;
constexpr std::uint32_t mask_main_flag = 0x4000;
constexpr std::uint32_t mask_sub_flag = 0x8000;
constexpr std::uint32_t command_byte(std::uint32_t a) { return 1u << (a & 0x1F); }
constexpr std::uint32_t command_word(std::uint32_t a) { return 3u << (a & 0x1E); }
constexpr std::uint32_t status_byte(std::uint32_t a) { return 1u << (a - 0x10); }
constexpr std::uint32_t status_word(std::uint32_t a) { return 3u << (a - 0x10); }
static_assert(status_word(0x2E) == 0xC0000000u && command_byte(0x1F) == 0x80000000u);

std::uint8_t &reg(std::uint32_t a) { return cd_register_byte(a); }
std::uint16_t &word(std::uint32_t a) { return cd_unit.registers[(a & 0x1FE) >> 1]; }

std::uint32_t main_time_in_sub() { return cd_to_sub_time(main_cpu.cycles); }
std::uint32_t sub_time_in_main() { return cd_to_main_time(sub_cpu.cycles); }

std::uint32_t stopwatch(std::uint32_t now)
{
    return (word(0x0C) + (now - cd_unit.stopwatch_base) / stopwatch_step) & 0xFFF;
}

// Word 0x50 + 2k expands nibble 3 - k of the font bits, one colour nibble per bit.
std::uint32_t font_word(std::uint32_t a)
{
    const unsigned k = (a >> 1) & 3;
    const unsigned bits = (word(0x4E) >> (4 * (3 - k))) & 0xF;
    const unsigned set = reg(0x4D) >> 4, clear = reg(0x4D) & 0xF;
    std::uint32_t out = 0;
    for (unsigned j = 0; j < 4; ++j)
        out |= (bits >> j & 1 ? set : clear) << (4 * j);
    return out;
}

std::uint8_t *boot_vector_word() { return main_cpu.memory_map[cd_unit.boot_bank].base + vector_offset; }

std::uint32_t read_boot_vector()
{
    std::uint16_t w;
    std::memcpy(&w, boot_vector_word(), 2);
    return w;
}

void write_boot_vector(std::uint16_t w) { std::memcpy(boot_vector_word(), &w, 2); }

std::uint32_t sub_instruction_word()
{
    const std::uint32_t pc = sub_cpu.pc;
    const std::uint8_t *base = sub_cpu.memory_map[(pc >> 16) & 0xFF].base;
    std::uint16_t w;
    std::memcpy(&w, base + (pc & 0xFFFE), 2);
    return w;
}

void level2_request()
{
    reg(0x00) |= 1;
    cd_raise_interrupt(2);
}

// Main write of byte 0x01: reset release (bit 0) and bus request (bit 1) of the sub CPU.
void sub_control(std::uint32_t v)
{
    const std::uint32_t old = sub_cpu.stopped;
    if (v & 1) {
        if (!(reg(0x01) & 1))
            m68000_sub_reset();
        if (v & 2)
            m68000_sub_halt();
        else
            m68000_sub_resume();
    } else {
        m68000_sub_halt();
    }
    if (sub_cpu.stopped != old)
        cd_program_ram_window_access((v & 3) == 1);
    reg(0x01) = static_cast<std::uint8_t>(v);
}

// The main CPU only asks for word RAM (DMNA) and picks the program-RAM window; it never changes
// the layout.
void main_memory_mode(std::uint32_t v)
{
    cd_wake_sub(mask_mode, main_time_in_sub());
    cd_program_ram_window_select((v >> 6) & 3);
    const std::uint32_t c = reg(0x03); // after the catch-up: the sub's own change counts
    std::uint32_t mode;
    if (c & 0x04) // 1M
        mode = v & 2 ? (c & 0x3F) | (v & 0xC0) : (c & 0x3D) | (v & 0xC0) | 0x02;
    else
        mode = v & 2 ? (c & 0x3C) | (v & 0xC2) : (c & 0x3F) | (v & 0xC0);
    if (v & 2)
        cd_unit.word_ram_swap_request = 1;
    reg(0x03) = static_cast<std::uint8_t>(mode);
}

// The sub CPU owns the layout (MODE) and hands word RAM back (RET).
void sub_memory_mode(std::uint32_t v)
{
    cd_wake_main(mask_mode, sub_time_in_main());
    const std::uint32_t c = reg(0x03);
    std::uint32_t mode;
    if (!((v ^ c) & 0x05)) {
        mode = (c & 0xE3) | (v & 0x1C);
    } else if (v & 0x04) {
        if (!(c & 0x04))
            cd_word_ram_split();
        cd_word_ram_map_1m(v & 1);
        if (v & 1)
            cd_unit.word_ram_swap_request = 0;
        mode = (c & 0xE0) | (v & 0x1D);
    } else if (c & 0x04) {
        cd_word_ram_join();
        cd_word_ram_map_2m();
        if ((v & 1) || !cd_unit.word_ram_swap_request) {
            cd_unit.word_ram_swap_request = 0;
            mode = (c & 0xE0) | ((v | 0x01) & 0x1D);
        } else {
            mode = (c & 0xE0) | ((v | 0x02) & 0x1F); // the main CPU's request stays
        }
    } else if (v & 1) {
        cd_unit.word_ram_swap_request = 0;
        mode = (c & 0xE0) | (v & 0x1D);
    } else {
        mode = (c & 0xE3) | (v & 0x1C);
    }
    reg(0x03) = static_cast<std::uint8_t>(mode);
}

void mask_write(std::uint32_t v)
{
    reg(0x33) = static_cast<std::uint8_t>(v);
    reg(0x00) = static_cast<std::uint8_t>((reg(0x00) & 0x7F) | ((v & 0x04) << 5));
    cd_unit.pending_interrupts &= static_cast<std::uint8_t>(v | 0xFD); // a disabled level 1 goes
    cd_update_interrupts();
}

void timer_write(std::uint32_t v)
{
    cd_unit.timer_countdown = static_cast<std::int32_t>(v * timer_step);
    if (v)
        cd_unit.timer_countdown += static_cast<std::int32_t>(sub_cpu.cycles - cd_unit.line_start);
    reg(0x31) = static_cast<std::uint8_t>(v);
}

// Bit 2 rising raises level 4 and restarts the 75 Hz phase from the sub CPU's time.
void drive_control_write(std::uint32_t v)
{
    if ((v & 0x04) && !(reg(0x37) & 0x04)) {
        cd_drive.tick_accumulator = 3 * (cd_unit.line_start - sub_cpu.cycles);
        cd_raise_interrupt(4);
    }
    reg(0x37) = static_cast<std::uint8_t>(v);
}

void stopwatch_clear()
{
    word(0x0C) = 0;
    cd_unit.stopwatch_base += (sub_cpu.cycles - cd_unit.stopwatch_base) / stopwatch_step * stopwatch_step;
}

std::uint32_t pcm_index(std::uint32_t address) { return (address >> 1) & 0x1FFF; }
bool is_pcm(std::uint32_t address) { return !(address & 0x8000); }

} // namespace

// ---- main side ----

std::uint32_t cd_main_register_read8(std::uint32_t address)
{
    const std::uint32_t a = address & 0x3F;
    if (a >= 0x30)
        return bus_unmapped_read_byte(address);
    if (a == 0x03) {
        cd_poll_main(mask_mode);
    } else if (a == 0x0F) {
        cd_catch_up_sub(main_time_in_sub());
        cd_poll_main(mask_sub_flag);
    } else if (a >= 0x20) {
        cd_poll_main(status_byte(a));
    }
    return reg(a);
}

std::uint32_t cd_main_register_read16(std::uint32_t address)
{
    const std::uint32_t a = address & 0x3E;
    if (a >= 0x30)
        return bus_unmapped_read_word(address);
    switch (a) {
    case 0x02:
        cd_poll_main(mask_mode);
        break;
    case 0x06:
        return read_boot_vector();
    case 0x08:
        return cd_data_read_host_word();
    case 0x0C:
        return stopwatch(main_time_in_sub());
    default:
        if (a >= 0x20) {
            cd_catch_up_sub(main_time_in_sub());
            cd_poll_main(status_word(a));
        }
        break;
    }
    return word(a);
}

void cd_main_register_write8(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0x3F;
    const std::uint8_t v = static_cast<std::uint8_t>(value);
    switch (a) {
    case 0x00:
        if ((v & 1) && (reg(0x33) & 0x04)) {
            cd_catch_up_sub(main_time_in_sub());
            level2_request();
        }
        return;
    case 0x01:
        sub_control(v);
        return;
    case 0x02:
        reg(0x02) = v;
        return;
    case 0x03:
        main_memory_mode(v);
        return;
    case 0x0E:
    case 0x0F:
        cd_wake_sub(mask_main_flag, main_time_in_sub());
        reg(0x0E) = v;
        return;
    default:
        if (a >= 0x10 && a < 0x20) {
            cd_wake_sub(command_byte(a), main_time_in_sub());
            reg(a) = v;
        }
        return;
    }
}

void cd_main_register_write16(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0x3E;
    const std::uint16_t v = static_cast<std::uint16_t>(value);
    switch (a) {
    case 0x00:
        // The sub control comes first; the level-2 request needs no catch-up here.
        sub_control(v & 0xFF);
        if ((v & 0x100) && (reg(0x33) & 0x04))
            level2_request();
        return;
    case 0x02:
        main_memory_mode(v & 0xFF);
        reg(0x02) = static_cast<std::uint8_t>(v >> 8);
        return;
    case 0x06:
        write_boot_vector(v);
        return;
    case 0x0E:
        cd_wake_sub(mask_main_flag, main_time_in_sub());
        reg(0x0E) = static_cast<std::uint8_t>(v); // the low byte, not the high one
        return;
    default:
        if (a >= 0x10 && a < 0x20) {
            cd_wake_sub(command_word(a), main_time_in_sub());
            word(a) = v;
        }
        return;
    }
}

// ---- sub side ----

std::uint32_t cd_sub_register_read8(std::uint32_t address)
{
    if (is_pcm(address))
        return address & 1 ? cd_pcm_read_byte(pcm_index(address)) : sub_instruction_word() >> 8;
    const std::uint32_t a = address & 0x1FF;
    switch (a) {
    case 0x00:
    case 0x06:
        return reg(0x06);
    case 0x01:
        return 1;
    case 0x03:
        cd_poll_sub(mask_mode);
        break;
    case 0x04:
        cd_poll_sub(mask_destination);
        break;
    case 0x07:
        return cd_data_read_register();
    case 0x0E:
        cd_poll_sub(mask_main_flag);
        break;
    case 0x58:
        cd_poll_sub(mask_graphics);
        break;
    default:
        if (a >= 0x10 && a < 0x20)
            cd_poll_sub(command_byte(a));
        else if (a >= 0x50 && a < 0x58)
            return a & 1 ? font_word(a) & 0xFF : font_word(a) >> 8;
        else if (a >= 0x180)
            return reg(a - 0x80);
        break;
    }
    return reg(a);
}

std::uint32_t cd_sub_register_read16(std::uint32_t address)
{
    if (is_pcm(address))
        return cd_pcm_read_byte(pcm_index(address));
    const std::uint32_t a = address & 0x1FE;
    switch (a) {
    case 0x00:
        return word(0x06);
    case 0x02:
        cd_poll_sub(mask_mode);
        break;
    case 0x08:
        return cd_data_read_host_word();
    case 0x0C:
        return stopwatch(sub_cpu.cycles);
    default:
        if (a >= 0x10 && a < 0x20) {
            cd_catch_up_main(sub_time_in_main());
            cd_poll_sub(command_word(a));
        } else if (a >= 0x50 && a < 0x58) {
            return font_word(a);
        } else if (a >= 0x180) {
            return word(a - 0x80);
        }
        break;
    }
    return word(a);
}

void cd_sub_register_write8(std::uint32_t address, std::uint32_t value)
{
    const std::uint8_t v = static_cast<std::uint8_t>(value);
    if (is_pcm(address)) {
        if (address & 1)
            cd_pcm_write_byte(pcm_index(address), v);
        return;
    }
    const std::uint32_t a = address & 0x1FF;
    switch (a) {
    case 0x00:
        reg(0x06) = v;
        return;
    case 0x01:
        if (!(v & 1))
            cd_reset(0);
        return;
    case 0x03:
        sub_memory_mode(v);
        return;
    case 0x07:
        cd_data_write_register(v);
        return;
    case 0x0E:
    case 0x0F:
        cd_wake_main(mask_sub_flag, sub_time_in_main());
        reg(0x0F) = v;
        return;
    case 0x31:
        timer_write(v);
        return;
    case 0x33:
        mask_write(v);
        return;
    case 0x37:
        drive_control_write(v);
        return;
    default:
        if (a >= 0x10 && a < 0x20)
            return; // the main CPU's command words
        if (a >= 0x20 && a < 0x30)
            cd_wake_main(status_byte(a), sub_time_in_main());
        reg(a) = v;
        return;
    }
}

void cd_sub_register_write16(std::uint32_t address, std::uint32_t value)
{
    const std::uint16_t v = static_cast<std::uint16_t>(value);
    if (is_pcm(address)) {
        cd_pcm_write_byte(pcm_index(address), static_cast<std::uint8_t>(v));
        return;
    }
    const std::uint32_t a = address & 0x1FE;
    switch (a) {
    case 0x00:
        reg(0x06) = static_cast<std::uint8_t>(v >> 8);
        if (!(v & 1))
            cd_reset(0);
        return;
    case 0x02:
        sub_memory_mode(v & 0xFF);
        return;
    case 0x06:
        cd_data_write_register(static_cast<std::uint8_t>(v));
        return;
    case 0x0C:
        stopwatch_clear();
        return;
    case 0x0E:
        cd_wake_main(mask_sub_flag, sub_time_in_main());
        reg(0x0F) = static_cast<std::uint8_t>(v);
        return;
    case 0x30:
        timer_write(v & 0xFF);
        return;
    case 0x32:
        mask_write(v & 0xFF);
        return;
    case 0x34:
        cd_drive_write_fader(v); // sets the CD-audio volume; the word is not stored
        return;
    case 0x4A:
        word(0x4A) = 0;
        cd_drive_execute_command();
        return;
    case 0x66:
        word(0x66) = v;
        cd_graphics_begin(v, sub_cpu.cycles);
        return;
    default:
        if (a >= 0x10 && a < 0x20)
            return;
        if (a >= 0x20 && a < 0x30)
            cd_wake_main(status_word(a), sub_time_in_main());
        word(a) = v;
        return;
    }
}
