// The picture store the VDP fuzz targets render into, with the renderer's tables built once.
#pragma once

#include "core/frame_bitmap.h"
#include "core/video/render.h"

#include <cstdint>
#include <vector>

inline void fuzz_attach_frame_store()
{
    static std::vector<std::uint32_t> store(frame_store_width * frame_store_height);
    static bool tables = false;
    if (!tables) {
        render_init();
        tables = true;
    }
    frame_bitmap.pixels = store.data();
    frame_bitmap.width = frame_store_width;
    frame_bitmap.height = frame_store_height;
    frame_bitmap.pitch = frame_store_width * 4;
}
