// The CD unit's register file by name: the byte addresses 0x000-0x1FF as the sub CPU sees them
// (the main CPU sees 0x00-0x3F), the bits of the bytes whose bits mean different things, and
// the step of the unit's timers. A register word at even address A holds byte A in its high
// half and byte A + 1 in its low half; cd_register_byte and cd_register_word reach them.
#pragma once

#include <cstdint>

// ---- addresses; a name for a byte of a word means the word is reached at the even address
inline constexpr std::uint32_t cd_reg_main_interrupt = 0x00; // main view: IFL2, IEN2
inline constexpr std::uint32_t cd_reg_sub_control = 0x01;    // main's reset and bus request
inline constexpr std::uint32_t cd_reg_write_protect = 0x02;  // program RAM below it x 512
inline constexpr std::uint32_t cd_reg_memory_mode = 0x03;
inline constexpr std::uint32_t cd_reg_cdc_mode = 0x04;       // data controller destination
inline constexpr std::uint32_t cd_reg_cdc_address = 0x05;    // data controller register address
inline constexpr std::uint32_t cd_reg_led = 0x06;            // sub view of byte 0x00
inline constexpr std::uint32_t cd_reg_cdc_data = 0x07;       // data controller register data
inline constexpr std::uint32_t cd_reg_host_data = 0x08;      // word
inline constexpr std::uint32_t cd_reg_dma_address = 0x0A;    // word, units of 8 bytes
inline constexpr std::uint32_t cd_reg_stopwatch = 0x0C;      // word, 12 bits
inline constexpr std::uint32_t cd_reg_main_flag = 0x0E;      // communication flags
inline constexpr std::uint32_t cd_reg_sub_flag = 0x0F;
inline constexpr std::uint32_t cd_reg_command = 0x10;        // 0x10-0x1F, main to sub
inline constexpr std::uint32_t cd_reg_status = 0x20;         // 0x20-0x2F, sub to main
inline constexpr std::uint32_t cd_reg_main_end = 0x30;       // the main CPU reads open bus from here
inline constexpr std::uint32_t cd_reg_timer = 0x31;          // interval in cd_timer_steps
inline constexpr std::uint32_t cd_reg_interrupt_mask = 0x33; // bit n enables level n
inline constexpr std::uint32_t cd_reg_fader = 0x34;          // word
inline constexpr std::uint32_t cd_reg_audio_gate = 0x36;     // nonzero mutes CD audio
inline constexpr std::uint32_t cd_reg_drive_control = 0x37;
inline constexpr std::uint32_t cd_reg_drive_status = 0x38;   // status registers 0x38-0x41
inline constexpr std::uint32_t cd_reg_report_type = 0x39;
// One digit or code a byte, times as tens and units of minutes, seconds and frames.
inline constexpr std::uint32_t cd_reg_report_minutes = 0x3A;
inline constexpr std::uint32_t cd_reg_report_seconds = 0x3C;
inline constexpr std::uint32_t cd_reg_report_frames = 0x3E;
inline constexpr std::uint32_t cd_reg_report_extra = 0x40;
inline constexpr std::uint32_t cd_reg_drive_check = 0x41;    // check nibble over 0x38-0x40
inline constexpr std::uint32_t cd_reg_drive_command = 0x42;  // command registers 0x42-0x4B
inline constexpr std::uint32_t cd_reg_command_minutes = 0x44;
inline constexpr std::uint32_t cd_reg_command_seconds = 0x46;
inline constexpr std::uint32_t cd_reg_command_frames = 0x48;
inline constexpr std::uint32_t cd_reg_command_end = 0x4A;    // word; its write runs the command
inline constexpr std::uint32_t cd_reg_command_done = 0x4B;   // below 0x10: an answer is pending
inline constexpr std::uint32_t cd_reg_font_colour = 0x4D;
inline constexpr std::uint32_t cd_reg_font_bits = 0x4E;      // word
inline constexpr std::uint32_t cd_reg_font_data = 0x50;      // 0x50-0x57, computed from the two
inline constexpr std::uint32_t cd_reg_font_end = 0x58;
inline constexpr std::uint32_t cd_reg_stamp_size = 0x58;     // graphics ASIC words 0x58-0x66
inline constexpr std::uint32_t cd_reg_stamp_map = 0x5A;
inline constexpr std::uint32_t cd_reg_image_height = 0x5C;
inline constexpr std::uint32_t cd_reg_image_start = 0x5E;
inline constexpr std::uint32_t cd_reg_image_offset = 0x60;
inline constexpr std::uint32_t cd_reg_image_width = 0x62;
inline constexpr std::uint32_t cd_reg_image_lines = 0x64;
inline constexpr std::uint32_t cd_reg_trace_table = 0x66;   // its word write starts the ASIC
inline constexpr std::uint32_t cd_reg_subcode_address = 0x69;
inline constexpr std::uint32_t cd_reg_subcode_buffer = 0x100; // 0x100-0x17F
inline constexpr std::uint32_t cd_reg_subcode_mirror = 0x180; // 0x180-0x1FF reads 0x100-0x17F

// The word that holds register byte a.
constexpr std::uint32_t cd_word_of(std::uint32_t a) { return a & ~1u; }

// ---- bits
// Byte 0x00, main view.
inline constexpr std::uint8_t cd_main_ifl2 = 0x01; // level-2 request pending
inline constexpr std::uint8_t cd_main_ien2 = 0x80; // copy of mask bit 2
// Byte 0x01.
inline constexpr std::uint8_t cd_sub_sres = 0x01; // sub CPU released from reset
inline constexpr std::uint8_t cd_sub_sbrq = 0x02; // sub CPU's bus requested
inline constexpr std::uint8_t cd_sub_res0 = 0x01; // sub view: a 0 written resets the peripherals
// Byte 0x03, the memory mode.
inline constexpr std::uint8_t cd_mode_ret = 0x01;      // 2M: word RAM given to the main CPU
inline constexpr std::uint8_t cd_mode_dmna = 0x02;     // the main CPU asks for a swap
inline constexpr std::uint8_t cd_mode_1m = 0x04;       // MODE: the 1M layout
inline constexpr std::uint8_t cd_mode_priority = 0x18; // PM1-PM0, the ASIC's write priority
inline constexpr std::uint8_t cd_mode_bank = 0xC0;     // BK1-BK0, the main program-RAM window
inline constexpr unsigned cd_mode_priority_shift = 3;
inline constexpr unsigned cd_mode_bank_shift = 6;
// Byte 0x37: the drive link's clock; its rising edge raises level 4.
inline constexpr std::uint8_t cd_drive_control_hock = 0x04;
// Word 0x58: the graphics ASIC at work; the low bits pick the stamp and map sizes.
inline constexpr std::uint16_t cd_stamp_busy = 0x8000;
inline constexpr std::uint16_t cd_stamp_repeat = 0x0001;
inline constexpr std::uint16_t cd_stamp_32 = 0x0002;
// Mask byte 0x33 and cd_unit.pending_interrupts: bit n stands for level n.
constexpr std::uint8_t cd_level_bit(unsigned level) { return static_cast<std::uint8_t>(1u << level); }

// The interval timer counts down and the stopwatch up in steps of 1,536 CD units (30.72 us).
inline constexpr std::uint32_t cd_timer_step = 1536;
