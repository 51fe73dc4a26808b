// The picture record shared by the core and the frontend. The frontend owns the pixel store and
// its size; the core renders rows into it and keeps the viewport fields.
// Pixels are 0xFF000000 | RGB, rows `pitch` bytes apart. The store must hold at least
// frame_store_width x frame_store_height pixels: an interlaced 240-line picture needs 480 rows
// and 14-pixel side borders widen a 400-pixel line to 428. `width` and `height` give the store's
// real size, and every row write of the renderer is clipped to them.
#pragma once

#include <cstdint>

inline constexpr int frame_store_width = 428;
inline constexpr int frame_store_height = 480;

struct frame_bitmap_record {
    std::uint32_t *pixels = nullptr;
    std::int32_t width = 0;  // store width in pixels (frame_store_width)
    std::int32_t height = 0; // store height in rows (frame_store_height)
    std::int32_t pitch = 0;  // bytes from one row to the next
    std::int32_t view_x = 0; // left border width (negative for the Game Gear crop)
    std::int32_t view_y = 0; // top border height
    std::int32_t view_w = 0; // active picture width
    std::int32_t view_h = 0; // active picture height (one field when interlaced)
    std::int32_t prev_view_w = 0;
    std::int32_t prev_view_h = 0;
    std::int32_t changed = 0; // frame_changed_* bits
};

// Bits of frame_bitmap.changed.
enum : std::int32_t {
    frame_changed_layout = 1,    // the frontend recomputes its layout
    frame_changed_viewport = 2,  // a display register was written: the VDP recomputes the
                                 // viewport at the next frame start
    frame_changed_interlace = 4, // set with the layout bit when interlace turned on or off
};

extern frame_bitmap_record frame_bitmap;

// The part of the store that a host shows, from the store's corner: the active picture with its
// borders (a negative border is a crop, whose window the renderer draws from the corner). The
// renderer doubles every row of an interlaced picture, borders included, so such a picture has
// 2 x (view_h + 2 x view_y) rows. Clipped to the store.
struct frame_bitmap_size {
    std::int32_t w = 0, h = 0;
};
frame_bitmap_size frame_bitmap_shown_size(const frame_bitmap_record &picture, bool interlaced);
