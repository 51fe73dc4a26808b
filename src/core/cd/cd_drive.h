// CD drive: disc images and the track table. The image loader offers every game path to it
// first; a path that opens as a disc starts the CD unit instead of a cartridge.
// Until disc images are read here, every file that opens is reported as "not a disc".
#pragma once

#include <cstdint>

struct cd_drive_record {
    std::uint32_t disc_loaded = 0; // 1 while a disc image is open
    std::uint32_t fader_mode = 0;  // 0, 1 or 2, from the CD boot ROM's name
};

extern cd_drive_record cd_drive;

// Size of the header handed back by cd_drive_open_disc: the 16-byte sector header and 512
// bytes of the disc's first data sector.
inline constexpr std::uint32_t cd_disc_header_size = 528;

// -1 when the file cannot be opened, 0 when it is no disc image, 1 when a disc was opened (its
// first cd_disc_header_size bytes then stand in header).
int cd_drive_open_disc(const char *path, std::uint8_t *header);

// Closes the disc's files, clears the track table and marks the drive empty.
void cd_drive_close_disc();
