// A recording stand-in for the band-limited step buffer (linked instead of the real one).
#pragma once

#include "core/sound/step_buffer.h"

#include <array>
#include <cstdint>
#include <vector>

struct recorded_step {
    std::uint32_t time;
    std::int32_t left, right;
};

struct recorded_steps {
    std::vector<recorded_step> steps;
    std::vector<std::uint32_t> advances;
    double clock_rate = 0, sample_rate = 0;
    void clear() { *this = {}; }
    // The output level at each input clock of one frame, starting from level `from`.
    std::vector<std::array<std::int32_t, 2>> levels(std::uint32_t frames,
                                                   std::array<std::int32_t, 2> from = {0, 0}) const;
};

extern recorded_steps recording;
