// Backup-RAM files.
// The write goes to "<name>.tmp" in the same folder, is flushed to the disk and then renamed
// over the old file: rename within one folder replaces the file in one step, so a crash or a
// full disk at any moment leaves either the old save or the new one.
// A save file that is a symbolic link (saves kept in a synced folder) is written through it: the
// temporary file goes beside the link's target and is renamed onto the target, and the link
// stays.
// A file the memory could not take whole (too long, of another size, unformatted) is copied to
// the first free "<name>.bak" ("<name>.bak.1", ...) before the first save replaces it; a save
// that keeps failing is reported once.
#include "backup_files.h"

#include "core/cart/backup_ram.h"
#include "core/cd/cd_unit.h"
#include "core/system.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::size_t backup_file_read(const char *path, std::uint8_t *data, std::size_t size)
{
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return 0;
    const std::size_t n = std::fread(data, 1, size, file);
    std::fclose(file);
    return n;
}

namespace {

// The file a save of path lands in: path itself, or, when path is a symbolic link, the end of
// its chain of links, which need not exist yet. Returns 0, or the errno that stops the walk.
int save_target(const char *path, std::string &target)
{
    target = path;
    for (int hops = 0; hops < 40; ++hops) { // the kernel's own limit on a chain of links
        struct stat info;
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return 0;
        char link[PATH_MAX];
        const ssize_t n = readlink(target.c_str(), link, sizeof link);
        if (n < 0)
            return errno;
        if (static_cast<std::size_t>(n) >= sizeof link)
            return ENAMETOOLONG;
        std::string next(link, static_cast<std::size_t>(n));
        // A relative link is relative to the folder that holds it.
        const std::size_t slash = target.rfind('/');
        if (next.front() != '/' && slash != std::string::npos)
            next = target.substr(0, slash + 1) + next;
        target = next;
    }
    return ELOOP;
}

// Length of the file, -1 when there is none.
long file_length(const char *path)
{
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<long>(info.st_size);
}

// Writes the file through its temporary file beside it; returns 0, or the errno of the failure
// (the old file is then untouched).
int write_file_through_temporary(const std::string &path, const std::uint8_t *data,
                                 std::size_t size)
{
    const std::string temporary = path + ".tmp";
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return errno;
    bool ok = std::fwrite(data, 1, size, file) == size;
    ok = ok && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    int error = ok ? 0 : errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        return error ? error : EIO;
    }
    return 0;
}

// A failed save of path, which target is the file of: the old file is untouched, if there is
// one.
void report_failed_save(const char *path, const std::string &target, int error)
{
    const std::string link = target != path ? " (a link to " + target + ")" : "";
    std::fprintf(stderr, "could not save %s%s: %s%s\n", path, link.c_str(), std::strerror(error),
                 file_length(target.c_str()) >= 0 ? "; the previous save is kept" : "");
}

// Saves path, through its links; 0 or the errno, reported when report is set.
int save_through_links(const char *path, const std::uint8_t *data, std::size_t size, bool report)
{
    std::string target;
    int error = save_target(path, target);
    if (!error)
        error = write_file_through_temporary(target, data, size);
    if (error && report)
        report_failed_save(path, target, error);
    return error;
}

} // namespace

int backup_file_write(const char *path, const std::uint8_t *data, std::size_t size)
{
    return save_through_links(path, data, size, true) == 0;
}

namespace {

// The block's second half is the signature.
void fill_format_block(std::uint8_t block[backup_format_block_size], std::uint16_t n)
{
    std::memset(block, 0, backup_format_block_size);
    std::memset(block, 0x5F, 11);
    block[0x0F] = 0x40;
    for (int i = 0; i < 4; ++i) {
        block[0x10 + 2 * i] = static_cast<std::uint8_t>(n >> 8);
        block[0x11 + 2 * i] = static_cast<std::uint8_t>(n);
    }
    std::memcpy(block + 0x20, "SEGA_CD_ROM", 11);
    block[0x2C] = 0x01;
    std::memcpy(block + 0x30, "RAM_CARTRIDGE___", 16);
}

} // namespace

bool backup_cd_is_formatted(const std::uint8_t *data, std::size_t size)
{
    if (size < backup_format_block_size)
        return false;
    std::uint8_t block[backup_format_block_size];
    fill_format_block(block, 0);
    return std::memcmp(data + size - backup_signature_size, block + backup_signature_size,
                       backup_signature_size) == 0;
}

void backup_cd_write_format_block(std::uint8_t *data, std::size_t size)
{
    if (size < backup_format_block_size)
        return;
    fill_format_block(data + size - backup_format_block_size,
                      static_cast<std::uint16_t>(size / 64 - 3));
}

namespace {

// What the frontend remembers of a file between its load and its saves.
struct backup_file {
    const char *path;
    const char *unfit; // why the file was not taken whole: it is kept as ".bak" before a save
    bool reported;     // a failed save has been reported
};

backup_file game_file{backup_game_path, nullptr, false};
backup_file cd_file{backup_cd_path, nullptr, false};
backup_file cart_file{backup_cart_path, nullptr, false};

// Writes bytes to a file that does not exist yet; 0, or the errno (EEXIST when it exists).
int write_new_file(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0)
        return errno;
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size() && !error) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            error = errno;
    }
    if (!error && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && !error)
        error = errno;
    if (error)
        unlink(path.c_str());
    return error;
}

// Copies the file as it is to the first free "<target>.bak", "<target>.bak.1", ... beside the
// file the path leads to, so no earlier copy is overwritten. Returns 0 or the errno of the
// failure; kept is the copy's name, empty when there was no file to copy.
int keep_copy(const char *path, std::string &kept)
{
    kept.clear();
    std::string target;
    if (const int error = save_target(path, target))
        return error;
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return errno == ENOENT ? 0 : errno;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const int error = std::ferror(file) ? EIO : 0;
    std::fclose(file);
    if (error)
        return error;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = target + ".bak" + (i ? "." + std::to_string(i) : "");
        const int failed = write_new_file(name, bytes);
        if (failed == EEXIST)
            continue;
        if (!failed)
            kept = name;
        return failed;
    }
    return EEXIST;
}

void save_file(backup_file &f, const std::uint8_t *data, std::size_t size)
{
    if (f.unfit) {
        // Never replace a file the player could not take without a copy of it.
        std::string kept;
        if (const int error = keep_copy(f.path, kept)) {
            if (!f.reported)
                std::fprintf(stderr, "could not keep a copy of %s (%s): %s; it is not saved over\n",
                             f.path, f.unfit, std::strerror(error));
            f.reported = true;
            return;
        }
        if (!kept.empty())
            std::fprintf(stderr, "%s %s: the previous file is kept as %s\n", f.path, f.unfit,
                         kept.c_str());
        f.unfit = nullptr;
    }
    if (save_through_links(f.path, data, size, !f.reported)) {
        f.reported = true;
        return;
    }
    f.reported = false;
}

std::size_t cd_cart_bytes() { return std::size_t{cd_unit.address_mask} + 1; }

// A CD memory without the signature is formatted: the internal one keeps its bytes past the
// first 512, the RAM cartridge is cleared whole first.
void load_cd_memory(backup_file &f, std::uint8_t *data, std::size_t size, std::size_t clear)
{
    const long length = file_length(f.path);
    backup_file_read(f.path, data, size);
    const bool formatted = backup_cd_is_formatted(data, size);
    if (length > 0 && static_cast<std::size_t>(length) != size)
        f.unfit = "is not of the memory's size";
    else if (length > 0 && !formatted)
        f.unfit = "is not formatted";
    if (formatted)
        return;
    std::memset(data, 0, clear);
    backup_cd_write_format_block(data, size);
}

void save_cd_memory(backup_file &f, const std::uint8_t *data, std::size_t size)
{
    if (backup_cd_is_formatted(data, size))
        save_file(f, data, size);
}

} // namespace

void app_load_backup_files()
{
    for (backup_file *f : {&game_file, &cd_file, &cart_file}) {
        f->unfit = nullptr;
        f->reported = false;
    }
    if (system_type == system_mcd) {
        load_cd_memory(cd_file, cd_unit.backup_ram, sizeof cd_unit.backup_ram, 512);
        if (cd_unit.size_code != 0)
            load_cd_memory(cart_file, cd_unit.storage, cd_cart_bytes(), cd_cart_bytes());
    }
    if (backup_ram.enabled && backup_ram.data) {
        // A short file fills the start of the memory.
        const std::size_t size = backup_ram_image_size();
        if (file_length(backup_game_path) > static_cast<long>(size))
            game_file.unfit = "is longer than the battery RAM";
        backup_file_read(backup_game_path, backup_ram.data, size);
    }
}

void app_save_backup_files()
{
    if (backup_ram.enabled && backup_ram.data)
        save_file(game_file, backup_ram.data, backup_ram_image_size());
    if (system_type == system_mcd) {
        save_cd_memory(cd_file, cd_unit.backup_ram, sizeof cd_unit.backup_ram);
        if (cd_unit.size_code != 0)
            save_cd_memory(cart_file, cd_unit.storage, cd_cart_bytes());
    }
}
