// Fuzzes the disc-image probe and the drive behind it. Input: one control byte, then the
// image. The control byte also serves the image as a sheet beside it (bit 0), as WAV tracks
// beside it (bit 1) and as its subcode file (bit 2), and steers the drive's workout.
#include "drive_workout.h"
#include "memory_files.h"

#include "core/cd/cd_drive.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    memory_files_install();
    const std::uint8_t control = data[0];
    const std::uint8_t *image = data + 1;
    const std::size_t image_size = size - 1;
    memory_files_add("d/disc.bin", image, image_size);
    if (control & 1)
        memory_files_add("d/disc.cue", image, image_size);
    if (control & 2) {
        memory_files_add("d/disc_02.wav", image, image_size);
        memory_files_add("d/disc_03.wav", image, image_size);
    }
    if (control & 4)
        memory_files_add("d/disc.sub", image, image_size);
    auto header = std::make_unique<std::uint8_t[]>(cd_disc_header_size);
    int result = cd_drive_open_disc("d/disc.bin", header.get());
    fuzz_check_disc(result);
    fuzz_drive_workout(data, size);
    memory_files_clear();
    return 0;
}
