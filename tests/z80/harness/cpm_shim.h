// A tiny CP/M environment for the instruction exercisers: the program loads at 0x0100, a call of
// 0x0005 reaches a BDOS stub that hands functions 2 (print E) and 9 (print the string at DE up to
// '$') to a port hook, and a jump to 0x0000 ends the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct cpm_run_result {
    bool loaded = false;
    bool finished = false;      // reached 0x0000
    std::uint64_t tstates = 0;  // emulated T-states
    std::string output;         // everything the program printed
};

// Runs a .com file; `print` (optional) sees the output as it appears. Stops after max_tstates.
// The run goes in slices of `slice` master clocks, rebased every frame as the console does.
cpm_run_result cpm_run(const std::string &path, std::uint64_t max_tstates,
                       const std::function<void(const std::string &)> &print = nullptr,
                       std::uint32_t slice = 3420);

// Loads a .com file and the BDOS stub into the flat machine without running it.
bool cpm_load(const std::string &path);
// True once the program has jumped to 0x0000.
bool cpm_finished();
