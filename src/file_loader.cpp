// File loader for game images, boot ROMs and patches: one entry of a zip archive, or a plain
// or gzip-compressed file (zlib's gz reader passes plain files through unchanged).
// The name ending handed back is the last three characters of the zip entry's name, or of the
// path without a closing ".gz", not the text after a dot. A damaged container fails as a
// whole: a truncated gzip stream or a zip entry whose data or CRC is wrong gives 0 bytes,
// never a partial image. Every file is opened through file_open_or_say (regular_file.cpp), once:
// the archive and the gzip reader read the descriptor that was checked, not the path again.
#include "core/host_services.h"

#include <unzip.h>
#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>

bool file_load_cut = false;
std::string file_load_entry;

namespace {

// Endings of the game images an archive may hold besides a readme or a picture.
constexpr const char *game_image_endings[] = {".bin", ".md",  ".gen", ".smd", ".mdx",
                                              ".68k", ".sms", ".gg",  ".sg",  ".sc"};

// Archives whose choice of entry was reported: start-up reads a patch or a failed game twice.
std::set<std::string> file_reported_archives;

bool ends_with_nocase(const std::string &name, const char *tail)
{
    const std::size_t k = std::strlen(tail);
    if (name.size() < k)
        return false;
    for (std::size_t i = 0; i < k; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - k + i])) !=
            static_cast<unsigned char>(tail[i]))
            return false;
    return true;
}

void copy_name_ending(const std::string &name, char *name_ending)
{
    const std::size_t k = name.size() < 3 ? name.size() : 3;
    std::memcpy(name_ending, name.data() + name.size() - k, k);
    name_ending[k] = '\0';
}

bool file_starts_with_pk(int fd)
{
    unsigned char magic[2] = {0, 0};
    return pread(fd, magic, 2, 0) == 2 && magic[0] == 'P' && magic[1] == 'K';
}

// minizip opens the archive through this: the file opened and checked already is the stream.
voidpf ZCALLBACK zip_open_stream(voidpf opened, const void *, int) { return opened; }

// The current entry's information and whole name (minizip does not terminate a name that
// fills the buffer, so the name is read at the length the entry gives).
bool zip_current_entry(unzFile zip, unz_file_info64 &info, std::string &name)
{
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    name.assign(info.size_filename, '\0');
    if (info.size_filename > 0 &&
        unzGetCurrentFileInfo64(zip, &info, name.data(), info.size_filename, nullptr, 0, nullptr,
                                0) != UNZ_OK)
        return false;
    return true;
}

bool zip_entry_is_folder(const std::string &name)
{
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

bool zip_entry_is_game_image(const std::string &name)
{
    for (const char *ending : game_image_endings)
        if (ends_with_nocase(name, ending))
            return true;
    return false;
}

// Makes the entry to read the current one: the first file whose name ends as a game image's,
// else the first file. An archive made of a folder holds it as an entry before its files, and
// one may hold a readme before the game.
bool zip_choose_entry(unzFile zip, const char *path, unz_file_info64 &info, std::string &name)
{
    unz64_file_pos first_file{};
    bool have_file = false, have_game = false;
    std::uint64_t entries = 0;
    std::string entry;
    unz_file_info64 entry_info;
    int status = unzGoToFirstFile(zip);
    for (; status == UNZ_OK; status = unzGoToNextFile(zip), ++entries) {
        if (!zip_current_entry(zip, entry_info, entry))
            return false;
        if (have_game || zip_entry_is_folder(entry))
            continue; // the rest is only counted
        if (zip_entry_is_game_image(entry)) {
            have_game = true;
        } else if (have_file) {
            continue;
        }
        if (unzGetFilePos64(zip, &first_file) != UNZ_OK)
            return false;
        have_file = true;
        info = entry_info;
        name = entry;
    }
    if (status != UNZ_END_OF_LIST_OF_FILE || !have_file ||
        unzGoToFilePos64(zip, &first_file) != UNZ_OK)
        return false;
    if (entries > 1 && file_reported_archives.insert(path).second)
        std::fprintf(stderr, "%s holds %llu entries; reading %s\n", path,
                     static_cast<unsigned long long>(entries), name.c_str());
    return true;
}

std::size_t load_zip_entry(const char *path, int fd, std::uint8_t *buffer, std::size_t max_size,
                           char *name_ending)
{
    std::FILE *stream = fdopen(fd, "rb");
    if (!stream) {
        close(fd);
        return 0;
    }
    zlib_filefunc64_def calls;
    fill_fopen64_filefunc(&calls);
    calls.zopen64_file = zip_open_stream;
    calls.opaque = stream;
    // On a failure minizip closes the stream itself.
    unzFile zip = unzOpen2_64(path, &calls);
    if (!zip)
        return 0;
    unz_file_info64 info{};
    std::string name;
    if (!zip_choose_entry(zip, path, info, name) || unzOpenCurrentFile(zip) != UNZ_OK) {
        unzClose(zip);
        return 0;
    }
    file_load_cut = info.uncompressed_size > max_size;
    std::size_t want = file_load_cut ? max_size : static_cast<std::size_t>(info.uncompressed_size);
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
    file_load_entry = name;
    return got;
}

std::size_t load_plain_or_gzip(const char *path, int fd, std::uint8_t *buffer,
                               std::size_t max_size, char *name_ending)
{
    gzFile f = gzdopen(fd, "rb");
    if (!f) {
        close(fd);
        return 0;
    }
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
    if (!failed && got == max_size) {
        std::uint8_t more;
        file_load_cut = gzread(f, &more, 1) == 1;
    }
    // A truncated or corrupt stream may still have handed out bytes; it fails all the same.
    int errnum = Z_OK;
    gzerror(f, &errnum);
    if (errnum != Z_OK && errnum != Z_STREAM_END)
        failed = true;
    gzclose(f);
    if (failed)
        return 0;
    if (name_ending) {
        // game.sms.gz is a Master System game: the console goes by the name inside.
        std::string name(path);
        if (ends_with_nocase(name, ".gz"))
            name.resize(name.size() - 3);
        copy_name_ending(name, name_ending);
    }
    return got;
}

} // namespace

std::size_t file_load_image(const char *path, std::uint8_t *buffer, std::size_t max_size,
                            char *name_ending)
{
    file_load_cut = false;
    file_load_entry.clear();
    if (!path || !buffer)
        return 0;
    const int fd = file_open_or_say(path);
    if (fd < 0)
        return 0;
    if (file_starts_with_pk(fd))
        return load_zip_entry(path, fd, buffer, max_size, name_ending);
    return load_plain_or_gzip(path, fd, buffer, max_size, name_ending);
}
