// CD drive: disc opening and closing. Disc images, cue sheets and the track table come with
// the CD unit; for now every readable file is "not a disc".
#include "core/cd/cd_drive.h"

#include <cstdio>

cd_drive_record cd_drive;

int cd_drive_open_disc(const char *path, std::uint8_t *header)
{
    (void)header;
    std::FILE *f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return -1;
    std::fclose(f);
    return 0;
}

void cd_drive_close_disc() { cd_drive.disc_loaded = 0; }
