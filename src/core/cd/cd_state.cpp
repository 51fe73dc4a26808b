// CD unit save-state section. The console's loader calls it behind the "SCD!" tag after a hard
// reset, so the unit is set up for the same boot_bank. A section is outside input: it is
// checked whole before anything changes, and the maps come only from the loaded registers
// 0x01 and 0x03, so a load is self-consistent whatever the unit held before.
#include "core/cd/cd_state.h"

#include "core/cart/cartridge.h"
#include "core/cart/svp.h"
#include "core/cd/cd_data.h"
#include "core/cd/cd_drive.h"
#include "core/cd/cd_graphics.h"
#include "core/cd/cd_pcm.h"
#include "core/cd/cd_unit.h"
#include "core/cpu68000/m68000.h"
#include "core/host_words.h"
#include "core/state_io.h"
#include "core/video/vdp.h"

#include <cstring>

namespace {

// Offsets of the section's parts.
constexpr std::size_t unit_fields_size = 2 * cd_register_words + 4 + 4 + 4 + 1 + 1;
constexpr std::size_t graphics_at = unit_fields_size;
constexpr std::size_t data_at = graphics_at + cd_graphics_state_size;
constexpr std::size_t drive_at = data_at + cd_data_state_size;
constexpr std::size_t pcm_at = drive_at + cd_drive_state_size;
constexpr std::size_t program_ram_at = pcm_at + cd_pcm_state_size;
constexpr std::size_t word_ram_at = program_ram_at + cd_program_ram_size;
constexpr std::size_t poll_at = word_ram_at + cd_word_ram_size;
constexpr std::size_t vector_at = poll_at + 2 * 12;
constexpr std::size_t sub_cpu_at = vector_at + 2;
static_assert(graphics_at == 526 && drive_at == 19323 && pcm_at == 19348 &&
              program_ram_at == 85020 && word_ram_at == 609308 && poll_at == 871452 &&
              sub_cpu_at == 871478);
static_assert(sub_cpu_at + m68000_register_block_size == cd_state_fixed_size);

// Within the drive block: tick, latency, then the track index (s32).
constexpr std::size_t drive_track_index_at = 8;
// Within the sub CPU's block: 17 registers, SR, USP and SSP, then cycles.
constexpr std::size_t sub_cycles_at = 17 * 4 + 2 + 4 + 4;

// The boot ROM's level-4 vector low word; main register 0x06 reads and writes it.
constexpr std::size_t level4_vector_low = 0x72;

std::uint32_t le32(const std::uint8_t *p)
{
    return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
           static_cast<std::uint32_t>(p[3]) << 24;
}

std::size_t cart_section_size()
{
    if (!cd_unit.boot_bank)
        return 0;
    return cart_state_size + (svp_state ? svp_state_size : 0);
}

// A memory of host-order 16-bit words, written as little-endian words.
void write_words(state_writer &w, const std::uint8_t *store, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; i += 2) {
        w.u16(host_word_read(store, i));
    }
}

void read_words(state_reader &r, std::uint8_t *store, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; i += 2) {
        host_word_write(store, i, r.u16());
    }
}

// Fields that index, or that set how far a CPU runs, must be those of a running unit: a
// track index beyond the table, a time beyond one frame of CD time, or graphics pointers and
// size fields no draw could have produced would read outside memory or run for minutes.
bool section_plausible(const std::uint8_t *section)
{
    const std::uint32_t lines = vdp_pal ? 313 : 262;
    const std::uint64_t frame = std::uint64_t{cd_unit.cycles_per_line} * lines;
    const std::uint32_t line_start = le32(section + 2 * cd_register_words);
    const auto track_index = static_cast<std::int32_t>(le32(section + drive_at + drive_track_index_at));
    const std::uint32_t sub_cycles = le32(section + sub_cpu_at + sub_cycles_at);
    return line_start <= frame && sub_cycles <= frame && track_index >= 0 &&
           track_index <= cd_drive.track_count && cd_graphics_state_valid(section + graphics_at);
}

} // namespace

std::size_t cd_state_size() { return cd_state_fixed_size + cart_section_size(); }

std::size_t cd_save_state(std::uint8_t *buffer)
{
    state_writer w{buffer};
    for (std::uint16_t word : cd_unit.registers)
        w.u16(word);
    w.u32(cd_unit.line_start);
    w.u32(cd_unit.stopwatch_base);
    w.u32(static_cast<std::uint32_t>(cd_unit.timer_countdown));
    w.u8(cd_unit.pending_interrupts);
    w.u8(cd_unit.word_ram_swap_request);
    w.size += cd_graphics_save_state(w.data + w.size);
    w.size += cd_data_save_state(w.data + w.size);
    w.size += cd_drive_save_state(w.data + w.size);
    w.size += cd_pcm_save_state(w.data + w.size);
    write_words(w, cd_unit.program_ram, sizeof cd_unit.program_ram);
    if (cd_register_byte(cd_reg_memory_mode) & cd_mode_1m)
        write_words(w, &cd_unit.word_ram_banks[0][0], sizeof cd_unit.word_ram_banks);
    else
        write_words(w, cd_unit.word_ram_2m, sizeof cd_unit.word_ram_2m);
    for (const m68000_cpu *cpu : {&main_cpu, &sub_cpu}) {
        w.u32(cpu->poll_pc);
        w.u32(cpu->poll_cycle_limit);
        w.u32(cpu->poll_flags);
    }
    // Main bank boot_bank shows the boot ROM image.
    w.u16(host_word_read(cd_unit.bios_rom, level4_vector_low));
    w.size += m68000_sub_save_register_block(w.data + w.size);
    if (cd_unit.boot_bank)
        w.size += cart_save_state(w.data + w.size);
    return w.size;
}

std::size_t cd_load_state(const std::uint8_t *buffer, std::size_t length)
{
    const std::size_t size = cd_state_size();
    if (!buffer || length < size || !section_plausible(buffer))
        return 0;
    // The cartridge's loader checks its bank codes before it changes anything, and its banks
    // lie below the unit's, so it goes first: a refusal there leaves the unit untouched.
    if (cd_unit.boot_bank && !cart_load_state(buffer + cd_state_fixed_size))
        return 0;

    state_reader r{buffer, length};
    for (std::uint16_t &word : cd_unit.registers)
        word = r.u16();
    cd_unit.line_start = r.u32();
    cd_unit.stopwatch_base = r.u32();
    cd_unit.timer_countdown = static_cast<std::int32_t>(r.u32());
    cd_unit.pending_interrupts = r.u8();
    cd_unit.word_ram_swap_request = r.u8();
    r.size += cd_graphics_load_state(r.data + r.size);
    r.size += cd_data_load_state(r.data + r.size);
    r.size += cd_drive_load_state(r.data + r.size);
    r.size += cd_pcm_load_state(r.data + r.size);

    const std::uint8_t mode = cd_register_byte(cd_reg_memory_mode);
    read_words(r, cd_unit.program_ram, sizeof cd_unit.program_ram);
    cd_program_ram_window_select(mode >> cd_mode_bank_shift);
    const std::uint8_t control = cd_register_byte(cd_reg_sub_control);
    cd_program_ram_window_access((control & (cd_sub_sres | cd_sub_sbrq)) == cd_sub_sres);
    if (mode & cd_mode_1m) {
        read_words(r, &cd_unit.word_ram_banks[0][0], sizeof cd_unit.word_ram_banks);
        cd_word_ram_map_1m(mode & cd_mode_ret);
    } else {
        read_words(r, cd_unit.word_ram_2m, sizeof cd_unit.word_ram_2m);
        cd_word_ram_map_2m();
    }
    for (m68000_cpu *cpu : {&main_cpu, &sub_cpu}) {
        cpu->poll_pc = r.u32();
        cpu->poll_cycle_limit = r.u32();
        cpu->poll_flags = r.u32();
    }
    host_word_write(cd_unit.bios_rom, level4_vector_low, r.u16());
    // Restoring SR compares the CPU's pending level with the new mask: none may be pending
    // from before the load, or the load itself would take an interrupt.
    sub_cpu.interrupt_level = 0;
    r.size += m68000_sub_load_register_block(r.data + r.size, m68000_register_block_size);
    r.size += cart_section_size();
    return r.size;
}
