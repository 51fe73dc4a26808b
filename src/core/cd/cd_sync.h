// Keeping the two 68000s consistent around the register file: catch-up runs the other CPU up
// to the accessing one's time, poll detection puts a CPU that spins on one register to sleep,
// and a wake rewinds the sleeper to the writer's time. Times are in the target CPU's units:
// master clocks for main_cpu, CD units for sub_cpu.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t cd_main_poll_window = 840; // master clocks
inline constexpr std::uint32_t cd_sub_poll_window = 392;  // CD units

// Poll and wake masks, one bit or pair per register a CPU may wait on; they are also the
// `stopped` value of a CPU asleep on them. The communication words map onto bits 16-31.
inline constexpr std::uint32_t cd_poll_mode = 0x8;           // memory mode
inline constexpr std::uint32_t cd_poll_destination = 0x10;   // data controller destination
inline constexpr std::uint32_t cd_poll_graphics = 0x100;     // stamp size (busy)
inline constexpr std::uint32_t cd_poll_main_flag = 0x4000;
inline constexpr std::uint32_t cd_poll_sub_flag = 0x8000;
constexpr std::uint32_t cd_poll_command_byte(std::uint32_t a) { return 1u << (a & 0x1F); }
constexpr std::uint32_t cd_poll_command_word(std::uint32_t a) { return 3u << (a & 0x1E); }
constexpr std::uint32_t cd_poll_status_byte(std::uint32_t a) { return 1u << (a - 0x10); }
constexpr std::uint32_t cd_poll_status_word(std::uint32_t a) { return 3u << (a - 0x10); }
static_assert(cd_poll_status_word(0x2E) == 0xC0000000u &&
              cd_poll_command_byte(0x1F) == 0x80000000u);

// Runs the other CPU up to t unless it is stopped, keeping its cycle_target, so that a STOP or
// a poll sleep inside the catch-up ends only the catch-up.
void cd_catch_up_main(std::uint32_t t);
void cd_catch_up_sub(std::uint32_t t);

// Catch-up, then ends a sleep on any register of mask at t; clears mask from both CPUs' poll
// flags.
void cd_wake_main(std::uint32_t mask, std::uint32_t t);
void cd_wake_sub(std::uint32_t mask, std::uint32_t t);

// A read of the registers in mask; the third read from one instruction within the window
// puts the reader to sleep, ending its current run.
void cd_poll_main(std::uint32_t mask);
void cd_poll_sub(std::uint32_t mask);
