// What the CD fuzz targets do with a disc once it is open: a read or seek to a time taken from
// the input, ticks over data, audio and scanning, sector reads and a frame of CD audio, then
// the close, after which no file may stay open.
#pragma once

#include <cstddef>
#include <cstdint>

void fuzz_drive_workout(const std::uint8_t *control, std::size_t size);
// Aborts unless the track table is one the disc code can leave behind.
void fuzz_check_disc(int result);
