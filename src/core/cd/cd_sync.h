// Keeping the two 68000s consistent around the register file: catch-up runs the other CPU up
// to the accessing one's time, poll detection puts a CPU that spins on one register to sleep,
// and a wake rewinds the sleeper to the writer's time. Times are in the target CPU's units:
// master clocks for main_cpu, CD units for sub_cpu.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t cd_main_poll_window = 840; // master clocks
inline constexpr std::uint32_t cd_sub_poll_window = 392;  // CD units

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
