// SVP memory: the block in the cartridge storage, the 68000's DRAM bank and cell-arranged
// views, the 68000 side of the XST exchange, set-up, restart and the save-section pieces.
// The DRAM is one host-order word array: bank 0x30 shows its first 64 KB, bank 0x31 the rest.
#include "core/cart/svp.h"

#include "core/bus_z80.h"
#include "core/cart/cartridge.h"
#include "core/cpu68000/m68000.h"
#include "core/state_io.h"

#include <cstring>

// The block keeps the DSP's register record at fixed offsets inside the storage.
static_assert(sizeof(svp_dsp_record) == svp_dsp_state_size);
static_assert(offsetof(svp_dsp_record, gr) == 0x400 && offsetof(svp_dsp_record, r) == 0x440 &&
              offsetof(svp_dsp_record, stack) == 0x448 &&
              offsetof(svp_dsp_record, pmac_read) == 0x454 &&
              offsetof(svp_dsp_record, pmac_write) == 0x46C &&
              offsetof(svp_dsp_record, emu_status) == 0x484);
static_assert(sizeof(svp_block) == 0x40500 && offsetof(svp_block, dram) == 0x20000 &&
              offsetof(svp_block, dsp) == 0x40000);
static_assert(cart_svp_offset + sizeof(svp_block) <= cart_sms_bios_offset);
static_assert(offsetof(md_cartridge, rom) % alignof(svp_block) == 0 &&
              cart_svp_offset % alignof(svp_block) == 0,
              "the block is addressed in place inside the storage");
static_assert(svp_state_size == 134400);

svp_block *svp_state = nullptr;

namespace {

constexpr unsigned dram_bank = 0x30;
constexpr unsigned view1_bank = 0x39;
constexpr unsigned view2_bank = 0x3A;

// The DSP waits on these DRAM words; the 68000 releases it by writing them non-zero.
constexpr std::uint32_t release_fe06 = 0x30FE06;
constexpr std::uint32_t release_fe08 = 0x30FE08;

std::uint16_t dram_word_at(std::uint32_t byte_offset)
{
    return svp_state->dram[(byte_offset & 0x1FFFE) >> 1];
}

std::uint8_t window_view_read(std::uint32_t address)
{
    return static_cast<std::uint8_t>(svp_view_read_byte(address));
}

} // namespace

void svp_setup()
{
    svp_state = reinterpret_cast<svp_block *>(cartridge.rom + cart_svp_offset);
    std::memset(svp_state, 0, sizeof(svp_block));

    std::uint8_t *dram = reinterpret_cast<std::uint8_t *>(svp_state->dram);
    m68000_memory_bank &low = main_cpu.memory_map[dram_bank];
    low = {dram, nullptr, nullptr, nullptr, svp_dram_write_word};
    main_cpu.memory_map[dram_bank + 1] = {dram + 0x10000, nullptr, nullptr, nullptr, nullptr};
    z80_window_map[dram_bank] = {nullptr, nullptr};
    z80_window_map[dram_bank + 1] = {nullptr, nullptr};

    main_cpu.memory_map[view1_bank].read_byte = svp_view_read_byte;
    main_cpu.memory_map[view1_bank].read_word = svp_cell_view1_read_word;
    main_cpu.memory_map[view2_bank].read_byte = svp_view_read_byte;
    main_cpu.memory_map[view2_bank].read_word = svp_cell_view2_read_word;
    z80_window_map[view1_bank].read = window_view_read;
    z80_window_map[view2_bank].read = window_view_read;
}

void svp_restart()
{
    // Image words 0x400-0xFFFF; the program RAM below them is the DSP's own.
    std::memcpy(svp_state->program + svp_iram_words, cartridge.rom + svp_iram_words * 2,
                (svp_program_words - svp_iram_words) * 2);
    svp_dsp_reset(&svp_state->dsp);
}

void svp_dram_write_word(std::uint32_t address, std::uint32_t value)
{
    svp_state->dram[(address & 0x1FFFE) >> 1] = static_cast<std::uint16_t>(value);
    if (value & 0xFFFF) {
        address &= 0xFFFFFF;
        if (address == release_fe06)
            svp_state->dsp.emu_status &= ~svp_status_wait_fe06;
        else if (address == release_fe08)
            svp_state->dsp.emu_status &= ~svp_status_wait_fe08;
    }
}

// The views rearrange the DRAM so that the 68000 can read 8x8 cells the DSP drew in lines.
std::uint32_t svp_cell_view1_read_word(std::uint32_t a)
{
    return dram_word_at(((a >> 5) & 0xFC) | ((a << 6) & 0x1F00) | (a & 0xE002));
}

std::uint32_t svp_cell_view2_read_word(std::uint32_t a)
{
    return dram_word_at(((a >> 4) & 0xFC) | ((a << 6) & 0x0F00) | (a & 0xF002));
}

std::uint32_t svp_view_read_byte(std::uint32_t address)
{
    const std::uint32_t word = ((address >> 16) & 0xFF) == view2_bank
                                   ? svp_cell_view2_read_word(address & ~1u)
                                   : svp_cell_view1_read_word(address & ~1u);
    return address & 1 ? word & 0xFF : word >> 8;
}

std::uint16_t svp_exchange_read(std::uint32_t address)
{
    svp_dsp_record &dsp = svp_state->dsp;
    if ((address & 0xFF) < 4)
        return svp_high(dsp.gr[svp_reg_xst]);
    const std::uint16_t status = svp_high(dsp.gr[svp_reg_pm0]);
    svp_set_high(dsp.gr[svp_reg_pm0], status & ~1u);
    return status;
}

void svp_exchange_write(std::uint16_t value)
{
    svp_dsp_record &dsp = svp_state->dsp;
    svp_set_high(dsp.gr[svp_reg_xst], value);
    dsp.gr[svp_reg_pm0] |= 2u << 16;
    dsp.emu_status &= ~svp_status_wait_xst;
}

std::size_t svp_save_state(std::uint8_t *buffer)
{
    state_writer w{buffer};
    for (std::size_t i = 0; i < svp_iram_words; ++i)
        w.u16(svp_state->program[i]);
    for (std::uint16_t word : svp_state->dram)
        w.u16(word);
    const svp_dsp_record &dsp = svp_state->dsp;
    for (std::uint16_t word : dsp.ram)
        w.u16(word);
    for (std::uint32_t reg : dsp.gr)
        w.u32(reg);
    w.bytes(dsp.r, sizeof dsp.r);
    for (std::uint16_t entry : dsp.stack)
        w.u16(entry);
    for (std::uint32_t v : dsp.pmac_read)
        w.u32(v);
    for (std::uint32_t v : dsp.pmac_write)
        w.u32(v);
    w.u32(dsp.emu_status);
    while (w.size < svp_state_size)
        w.u8(0);
    return w.size;
}

std::size_t svp_load_state(const std::uint8_t *buffer)
{
    state_reader rd{buffer, svp_state_size};
    for (std::size_t i = 0; i < svp_iram_words; ++i)
        svp_state->program[i] = rd.u16();
    for (std::uint16_t &word : svp_state->dram)
        word = rd.u16();
    svp_dsp_record &dsp = svp_state->dsp;
    for (std::uint16_t &word : dsp.ram)
        word = rd.u16();
    for (std::uint32_t &reg : dsp.gr)
        reg = rd.u32();
    rd.bytes(dsp.r, sizeof dsp.r);
    for (std::uint16_t &entry : dsp.stack)
        entry = rd.u16();
    for (std::uint32_t &v : dsp.pmac_read)
        v = rd.u32();
    for (std::uint32_t &v : dsp.pmac_write)
        v = rd.u32();
    dsp.emu_status = rd.u32();

    // A saved state is outside input. The stack pointer indexes a six-entry stack (0-6 are the
    // values the DSP itself leaves); the pointer registers are bytes into 256-word banks, the
    // PC and AH 16-bit program addresses, and the PM addresses are masked where they are used.
    if ((dsp.gr[svp_reg_stack] >> 16) > 6)
        dsp.gr[svp_reg_stack] = 0;
    dsp.gr[svp_reg_stack] &= 0xFFFF0000;
    return svp_state_size;
}
