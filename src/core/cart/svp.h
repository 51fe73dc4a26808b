// SVP cartridge chip: an SSP1601 DSP with 128 KB of DRAM and a view of the cartridge ROM.
// Its block lives in the cartridge storage at cart_svp_offset and exists only while an SVP
// cartridge is loaded (svp_state non-null). Program memory and DRAM hold host-order 16-bit
// words, so the 68000 sees the DRAM through plain banks; the DSP runs once per video line.
#pragma once

#include <cstddef>
#include <cstdint>

// The DSP's register record. Each 16-bit register is the high half of its gr slot; A and P are
// 32-bit (AH the high, AL the low half of A); the PMC slot holds the address in its low half and
// the mode in its high half; PM0's slot holds the XST status word (bit 0 the DSP wrote XST,
// bit 1 the 68000 wrote it); STACK's slot holds the stack pointer (0-6).
struct svp_dsp_record {
    std::uint16_t ram[512];        // RAM bank 0 (words 0-255) and bank 1 (256-511)
    std::uint32_t gr[16];          // -, X, Y, A, ST, STACK, PC, P, PM0, PM1, PM2, XST, PM4, -, PMC,
                                   // and AL, which is read and written as the low half of A
    std::uint8_t r[8];             // pointer registers r0-r2 (bank 0), r4-r6 (bank 1)
    std::uint16_t stack[6];
    std::uint32_t pmac_read[6];    // address and mode of PM0-PM4 reads
    std::uint32_t pmac_write[6];
    std::uint32_t emu_status;      // svp_status_* bits
    std::uint8_t unused[0x78];
};

inline constexpr std::uint32_t svp_status_pmc_address = 0x0001; // next PMC write is the mode
inline constexpr std::uint32_t svp_status_pmc_set = 0x0002;     // next blind PM access latches
inline constexpr std::uint32_t svp_status_wait_xst = 0x2000;    // until the 68000 writes XST
inline constexpr std::uint32_t svp_status_wait_fe06 = 0x4000;   // until 0x30FE06 is non-zero
inline constexpr std::uint32_t svp_status_wait_fe08 = 0x8000;   // until 0x30FE08 is non-zero
inline constexpr std::uint32_t svp_status_waits = 0xF000;       // any of these ends a line's run

// The 16-bit value a gr slot holds in its high half.
inline std::uint16_t svp_high(std::uint32_t slot) { return static_cast<std::uint16_t>(slot >> 16); }
inline void svp_set_high(std::uint32_t &slot, std::uint32_t value)
{
    slot = (slot & 0xFFFF) | (value & 0xFFFF) << 16;
}

// Register numbers of gr.
enum svp_register : unsigned {
    svp_reg_blind, svp_reg_x, svp_reg_y, svp_reg_a, svp_reg_st, svp_reg_stack, svp_reg_pc,
    svp_reg_p, svp_reg_pm0, svp_reg_pm1, svp_reg_pm2, svp_reg_xst, svp_reg_pm4, svp_reg_none,
    svp_reg_pmc, svp_reg_al,
};

inline constexpr std::size_t svp_program_words = 0x10000; // words 0-0x3FF are the program RAM
inline constexpr std::size_t svp_iram_words = 0x400;
inline constexpr std::size_t svp_dram_words = 0x10000;

struct svp_block {
    std::uint16_t program[svp_program_words];
    std::uint16_t dram[svp_dram_words];
    svp_dsp_record dsp;
};

extern svp_block *svp_state;

// Size of the SVP's part of the cartridge save section: program RAM, DRAM, DSP record.
inline constexpr std::size_t svp_dsp_state_size = 0x500;
inline constexpr std::size_t svp_state_size = svp_iram_words * 2 + svp_dram_words * 2 +
                                              svp_dsp_state_size;

void svp_setup();   // by cart_setup for the SVP title: clears the block, maps banks 0x30-0x3A
void svp_restart(); // by cart_reset: program memory from the image, then svp_dsp_reset

// 68000 handlers of the DRAM (bank 0x30 word writes) and the cell-arranged views (0x39, 0x3A).
void svp_dram_write_word(std::uint32_t address, std::uint32_t value);
std::uint32_t svp_cell_view1_read_word(std::uint32_t address);
std::uint32_t svp_cell_view2_read_word(std::uint32_t address);
std::uint32_t svp_view_read_byte(std::uint32_t address);

// The 68000's side of XST at 0xA15000-0xA15005 (word value; the bus takes the byte it needs).
// Reading offsets 4-5 returns the status word and clears its bit 0.
std::uint16_t svp_exchange_read(std::uint32_t address);
void svp_exchange_write(std::uint16_t value); // word writes to offsets 0 and 2

// Save section pieces, little-endian; loading masks what the DSP uses as an index.
std::size_t svp_save_state(std::uint8_t *buffer);
std::size_t svp_load_state(const std::uint8_t *buffer);

// SSP1601 interpreter.
void svp_dsp_reset(svp_dsp_record *record); // also makes record the one svp_dsp_run uses
std::uint32_t svp_dsp_run(int budget);      // at most budget instructions; returns P
