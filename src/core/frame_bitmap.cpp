// The picture record shared with the frontend.
#include "core/frame_bitmap.h"

#include <algorithm>

frame_bitmap_record frame_bitmap;

frame_bitmap_size frame_bitmap_shown_size(const frame_bitmap_record &picture, bool interlaced)
{
    // With view_w 320 and view_x 14 the width is 348; 240 interlaced rows without borders give
    // 480.
    const std::int32_t rows = picture.view_h + 2 * picture.view_y;
    return {std::clamp(picture.view_w + 2 * picture.view_x, 0, picture.width),
            std::clamp(interlaced ? 2 * rows : rows, 0, picture.height)};
}
