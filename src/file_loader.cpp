// File loader for game images, boot ROMs and patches: the first entry of a zip archive, or a
// plain or gzip-compressed file (zlib's gz reader passes plain files through unchanged).
// The name ending handed back is the last three characters of the path or of the zip entry's
// name, not the text after a dot. A damaged container fails as a whole: a truncated gzip
// stream or a zip entry whose data or CRC is wrong gives 0 bytes, never a partial image.
#include "core/host_services.h"

#include <unzip.h>
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Zip entry names are bounded; longer names are cut, which only matters for the name ending.
constexpr unsigned zip_name_capacity = 256;

void copy_name_ending(const char *name, char *name_ending)
{
    std::size_t n = std::strlen(name);
    const char *tail = n > 3 ? name + n - 3 : name;
    std::size_t k = std::strlen(tail);
    std::memcpy(name_ending, tail, k);
    name_ending[k] = '\0';
}

bool file_starts_with_pk(const char *path)
{
    std::FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    unsigned char magic[2] = {0, 0};
    std::size_t n = std::fread(magic, 1, 2, f);
    std::fclose(f);
    return n == 2 && magic[0] == 'P' && magic[1] == 'K';
}

std::size_t load_zip_first_entry(const char *path, std::uint8_t *buffer, std::size_t max_size,
                                 char *name_ending)
{
    unzFile zip = unzOpen64(path);
    if (!zip)
        return 0;
    unz_file_info64 info;
    char name[zip_name_capacity + 1];
    if (unzGoToFirstFile(zip) != UNZ_OK ||
        unzGetCurrentFileInfo64(zip, &info, name, zip_name_capacity, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
        unzClose(zip);
        return 0;
    }
    // minizip does not terminate a name that fills the buffer.
    name[zip_name_capacity] = '\0';
    if (info.size_filename < zip_name_capacity)
        name[info.size_filename] = '\0';
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        unzClose(zip);
        return 0;
    }
    std::size_t want = info.uncompressed_size < max_size
                           ? static_cast<std::size_t>(info.uncompressed_size)
                           : max_size;
    std::size_t got = 0;
    while (got < want) {
        std::size_t chunk = want - got;
        if (chunk > 1u << 20)
            chunk = 1u << 20;
        int n = unzReadCurrentFile(zip, buffer + got, static_cast<unsigned>(chunk));
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // Closing the entry checks its CRC once the whole entry was read.
    int close_entry = unzCloseCurrentFile(zip);
    int close_zip = unzClose(zip);
    if (got != want || close_entry != UNZ_OK || close_zip != UNZ_OK)
        return 0;
    if (name_ending)
        copy_name_ending(name, name_ending);
    return got;
}

std::size_t load_plain_or_gzip(const char *path, std::uint8_t *buffer, std::size_t max_size,
                               char *name_ending)
{
    gzFile f = gzopen(path, "rb");
    if (!f)
        return 0;
    std::size_t got = 0;
    bool failed = false;
    while (got < max_size) {
        std::size_t chunk = max_size - got;
        if (chunk > 1u << 20)
            chunk = 1u << 20;
        int n = gzread(f, buffer + got, static_cast<unsigned>(chunk));
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // A truncated or corrupt stream may still have handed out bytes; it fails all the same.
    int errnum = Z_OK;
    gzerror(f, &errnum);
    if (errnum != Z_OK && errnum != Z_STREAM_END)
        failed = true;
    gzclose(f);
    if (failed)
        return 0;
    if (name_ending)
        copy_name_ending(path, name_ending);
    return got;
}

} // namespace

std::size_t file_load_image(const char *path, std::uint8_t *buffer, std::size_t max_size,
                            char *name_ending)
{
    if (!path || !buffer)
        return 0;
    if (file_starts_with_pk(path))
        return load_zip_first_entry(path, buffer, max_size, name_ending);
    return load_plain_or_gzip(path, buffer, max_size, name_ending);
}
