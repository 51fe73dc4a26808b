// CD unit state, set-up and reset, and the data controller's DMA into program RAM.
// A hard reset comes with every console reset; a soft one from the sub CPU's reset bit, and it
// leaves the CPUs, word RAM and the maps alone.
#include "core/cd/cd_unit.h"

#include "core/cd/cd_cart.h"
#include "core/cd/cd_data.h"
#include "core/cd/cd_drive.h"
#include "core/cd/cd_graphics.h"
#include "core/cd/cd_memory.h"
#include "core/cd/cd_pcm.h"
#include "core/cpu68000/m68000.h"
#include "core/host_words.h"
#include "core/system.h"

#include <cstring>

cd_unit_record cd_unit;

namespace {

// The PCM chip counts the unit's time: cd_unit_clock_rate units pass per master_clock_rate
// master clocks, at whatever speed the frontend runs the frames.
void pcm_set_rate(double clock_rate, double output_rate)
{
    cd_pcm_set_rate(clock_rate / master_clock_rate * cd_unit_clock_rate, output_rate);
}

void pcm_finish_frame(std::int32_t samples)
{
    cd_pcm_finish_frame(static_cast<std::uint32_t>(samples));
}

// The audio tracks play at their own 44,100 Hz, whatever the console's clock.
void drive_set_rate(double, double output_rate)
{
    cd_drive_set_audio_rate(output_rate);
}

void drive_finish_frame(std::int32_t samples)
{
    cd_drive_render_audio(samples);
}

} // namespace

const system_audio_source cd_unit_audio_sources[2] = {
    {audio_slot_cd_pcm, pcm_set_rate, pcm_finish_frame},
    {audio_slot_cd_audio, drive_set_rate, drive_finish_frame},
};

namespace {

void set_rom_word(std::uint32_t offset, std::uint16_t v)
{
    host_word_write(main_cpu.memory_map[cd_unit.boot_bank].base, offset, v);
}

void reset_hard()
{
    cd_unit.word_ram_swap_request = 0;
    std::memset(cd_unit.registers, 0, sizeof cd_unit.registers);
    // The main CPU's level-4 vector: 0x00FF, then the word main register 0x06 shows, so the
    // horizontal-interrupt handler lies in work RAM.
    set_rom_word(0x70, 0x00FF);
    set_rom_word(0x72, 0xFFFF);
    cd_register_byte(cd_reg_sub_control) = cd_sub_sbrq; // held in reset, its bus requested
    cd_register_byte(cd_reg_memory_mode) = cd_mode_ret;  // 2M layout, no write protection
    cd_word_ram_join();
    cd_word_ram_map_2m();
    cd_program_ram_window_select(0);
    cd_program_ram_window_access(0);
    sub_cpu.cycles = 0;
    m68000_sub_reset();
    m68000_sub_halt();
    cd_unit.line_start = 0;
}

void clear_poll(m68000_cpu &cpu)
{
    cpu.poll_pc = 0;
    cpu.poll_cycle_limit = 0;
    cpu.poll_flags = 0;
}

} // namespace

int cd_setup()
{
    cd_cart_setup();
    cd_memory_map_setup();
    cd_data_setup();
    cd_graphics_setup();
    cd_unit.cycles_per_line =
        static_cast<std::uint32_t>(cd_unit_clock_rate / master_clock_rate * master_clocks_per_line);
    std::memset(cd_unit.program_ram, 0, sizeof cd_unit.program_ram);
    std::memset(cd_unit.word_ram_banks, 0, sizeof cd_unit.word_ram_banks);
    std::memset(cd_unit.word_ram_2m, 0, sizeof cd_unit.word_ram_2m);
    std::memset(cd_unit.backup_ram, 0, sizeof cd_unit.backup_ram);
    return 0;
}

void cd_reset(int hard)
{
    if (hard)
        reset_hard();
    else
        std::memset(cd_unit.registers + 2, 0, sizeof cd_unit.registers - 4);

    cd_register_word(cd_reg_host_data) = 0xFFFF;
    cd_register_word(cd_reg_dma_address) = 0xFFFF;
    cd_register_word(cd_reg_audio_gate) = 0x0100; // muted
    cd_register_word(cd_reg_report_extra) = 0x000F;
    for (std::uint32_t a = cd_reg_drive_command; a <= cd_reg_command_end; a += 2)
        cd_register_word(a) = 0xFFFF;
    cd_register_byte(cd_reg_cdc_data) = 0x01;

    cd_unit.stopwatch_base = sub_cpu.cycles;
    cd_drive.tick_accumulator = 3 * (cd_unit.line_start - sub_cpu.cycles);
    cd_unit.timer_countdown = 0;
    cd_unit.pending_interrupts = 0;
    clear_poll(main_cpu);
    clear_poll(sub_cpu);

    cd_drive_reset();
    cd_data_reset();
    cd_graphics_reset();
    cd_pcm_reset();
}

void cd_program_ram_dma_write(std::uint32_t count)
{
    std::uint16_t &dma_address = cd_register_word(cd_reg_dma_address);
    std::uint32_t d = std::uint32_t{dma_address} * 8;
    dma_address = static_cast<std::uint16_t>(dma_address + count / 4);
    cd_data_controller &dc = cd_data_controller_state;
    std::uint32_t q = dc.transfer_address & 0x3FFE;
    dc.transfer_address = static_cast<std::uint16_t>(dc.transfer_address + 2 * count);
    // A chunk that starts in the protected area is dropped whole.
    if (d < std::uint32_t{cd_register_byte(cd_reg_write_protect)} * 512)
        return;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto w = static_cast<std::uint16_t>(dc.sector_buffer[q] << 8 | dc.sector_buffer[q + 1]);
        host_word_write(cd_unit.program_ram, d, w);
        q = (q + 2) & 0x3FFE;
        d = (d + 2) & 0x7FFFE;
    }
}
