// Fuzzes the cue-sheet reader and the drive behind it. Input: the sheet's text up to the first
// zero byte, then files as records (name length u8, name, size u16 little-endian, bytes),
// served from memory beside the sheet; the last 8 bytes also steer the drive's workout.
#include "drive_workout.h"
#include "memory_files.h"

#include "core/cd/cd_drive.h"

#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    memory_files_install();
    const auto *end = static_cast<const std::uint8_t *>(std::memchr(data, 0, size));
    std::size_t sheet_size = end ? static_cast<std::size_t>(end - data) : size;
    memory_files_add("d/disc.cue", data, sheet_size);
    std::size_t p = sheet_size + 1;
    while (p < size) {
        std::size_t name_size = data[p++];
        if (p + name_size + 2 > size)
            break;
        std::string name(reinterpret_cast<const char *>(data + p), name_size);
        p += name_size;
        std::size_t file_size = data[p] | data[p + 1] << 8;
        p += 2;
        if (file_size > size - p)
            file_size = size - p;
        memory_files_add("d/" + name, data + p, file_size);
        p += file_size;
    }
    // Exactly the header's size, so a read past it shows.
    auto header = std::make_unique<std::uint8_t[]>(cd_disc_header_size);
    int result = cd_drive_open_disc("d/disc.cue", header.get());
    fuzz_check_disc(result);
    if (result == 0)
        __builtin_trap(); // a sheet gives a disc or nothing at all
    fuzz_drive_workout(size >= 8 ? data + size - 8 : data, size >= 8 ? 8 : size);
    memory_files_clear();
    return 0;
}
