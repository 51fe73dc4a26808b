// Video display processor: the state the rest of the console reads. The image loader's
// region detection chooses PAL or NTSC timing here.
#pragma once

#include <cstdint>

extern std::uint8_t vdp_pal; // 1: 313-line PAL frames, 0: 262-line NTSC frames
