// The console's audio output record: the step buffers the sound sources write into and the
// rates they were opened with. Buffer 0 takes the FM and PSG steps; on the CD unit buffer 1 is
// the PCM chip's and buffer 2 the CD audio's (outside the CD unit both are null).
#pragma once

#include "core/sound/step_buffer.h"

#include <cstdint>

struct system_audio_state {
    std::int32_t sample_rate;
    double frame_rate; // frames per second, as the frontend paces them
    std::int32_t enabled;
    step_buffer *buffers[3];
};

extern system_audio_state system_audio;
