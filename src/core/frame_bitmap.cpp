// The picture record shared with the frontend.
#include "core/frame_bitmap.h"

frame_bitmap_record frame_bitmap;
