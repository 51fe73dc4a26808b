// VDP state.
#include "core/video/vdp.h"

std::uint8_t vdp_pal = 0;
