// Backup-RAM files.
// The write goes to "<name>.tmp" in the same folder, is flushed to the disk and then renamed
// over the old file: rename within one folder replaces the file in one step, so a crash or a
// full disk at any moment leaves either the old save or the new one. The new file gets the
// permission bits of the one it replaces. The rename gives the name a new file: another hard
// link to the old one keeps the old save.
// A save file that is a symbolic link (saves kept in a synced folder) is written through it: the
// temporary file goes beside the link's target and is renamed onto the target, and the link
// stays.
// Only regular files are read, renamed over or written into: a pipe waits for a writer when
// opened, and renaming over a device node (a link to /dev/null) would replace the node itself.
// Such a save is left alone and that is said once.
// The player "has" the file it loaded or last wrote, told by device, inode, size and
// modification time: a file put in its place since (a sync program renames its copy over it or
// writes into it, a folder mounted late brings one) differs in one of them. Such a file, and
// one the memory could not take whole (too long, of another size, unformatted), is copied to
// the first free "<name>.bak" ("<name>.bak.1", ...) before a save replaces it; a save that
// keeps failing is reported once.
// The periodic save copies the memories on the main thread and writes the copies on a worker
// thread. The worker blocks the signals the player quits on, so they reach the main loop and
// never cut a write short, and writes each message in one call, so lines arrive whole.
#include "backup_files.h"

#include "core/cart/backup_ram.h"
#include "core/cd/cd_unit.h"
#include "core/system.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

void (*backup_worker_hook)() = nullptr;
void (*backup_wait_hook)() = nullptr;

namespace {

// A regular file as the player last saw it; present is false when there was none.
struct file_identity {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
};

file_identity identity_of(const struct stat &info)
{
    return {true, info.st_dev, info.st_ino, info.st_size,
            std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

bool same_file(const file_identity &a, const file_identity &b)
{
    return a.present && b.present && a.device == b.device && a.inode == b.inode &&
           a.size == b.size && a.modified_ns == b.modified_ns;
}

// Reads up to size bytes from the open file; returns the count, short at the end or an error.
std::size_t read_all(int fd, std::uint8_t *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, data + done, size - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    return done;
}

// Writes every byte to the open file; 0 or the errno.
int write_all(int fd, const std::uint8_t *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            return errno;
    }
    return 0;
}

// What a node that is not a regular file is, as a message names it.
const char *node_kind(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISLNK(mode))
        return "a link";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// Reads up to size bytes of the regular file at path into data and notes the file they came
// from (not present when none was read). Anything else is left unopened: opening a pipe for
// reading waits for a writer, and opening a device can act on it. refused is then its file
// type, else 0. The open is non-blocking too, for a node put in the file's place meanwhile.
std::size_t read_noting(const char *path, std::uint8_t *data, std::size_t size,
                        file_identity &read, mode_t &refused)
{
    read = {};
    refused = 0;
    struct stat info;
    if (stat(path, &info) != 0)
        return 0;
    if (!S_ISREG(info.st_mode)) {
        refused = info.st_mode & S_IFMT;
        return 0;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        refused = info.st_mode & S_IFMT;
        close(fd);
        return 0;
    }
    read = identity_of(info);
    const std::size_t n = read_all(fd, data, size);
    close(fd);
    return n;
}

std::string error_text(int error)
{
    char buffer[128];
    return strerror_r(error, buffer, sizeof buffer); // the GNU form: returns the text
}

// One message on standard error in one write, so a line of the worker never mixes with
// another.
void say(const std::string &line) { std::fwrite(line.data(), 1, line.size(), stderr); }

} // namespace

std::size_t backup_file_read(const char *path, std::uint8_t *data, std::size_t size)
{
    file_identity ignored;
    mode_t refused;
    return read_noting(path, data, size, ignored, refused);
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

// The regular file at path, if there is one.
bool regular_file_at(const std::string &path, struct stat &info)
{
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The permission bits a new file at path takes over: those of the file there, -1 for none
// (a new file gets 0666 less the umask).
int mode_to_keep(const std::string &path)
{
    struct stat info;
    return regular_file_at(path, info) ? static_cast<int>(info.st_mode & 0777) : -1;
}

// Creates the file with the bytes (mode -1: 0666 less the umask), flushed to the disk; exclusive
// fails with EEXIST when the name is taken, else a regular file there is truncated. Nothing
// but a regular file is written into: a link, a pipe or a device at the name fails (EEXIST; a
// folder EISDIR) and is left as it is. Returns 0 or the errno (the file is then removed) and
// notes what was written.
int write_flushed_file(const std::string &path, const std::uint8_t *data, std::size_t size,
                       int mode, bool exclusive, file_identity &written)
{
    struct stat info;
    if (!exclusive && lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return S_ISDIR(info.st_mode) ? EISDIR : EEXIST;
    // Non-blocking and not through a link, for a node put at the name since.
    const int fd = open(path.c_str(),
                        O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK |
                            (exclusive ? O_EXCL : O_TRUNC),
                        0666);
    if (fd < 0)
        return errno == ELOOP ? EEXIST : errno;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return EEXIST;
    }
    // A file system without permission bits (FAT) refuses; the save goes on.
    if (mode >= 0)
        (void)fchmod(fd, static_cast<mode_t>(mode));
    int error = write_all(fd, data, size);
    if (!error && fsync(fd) != 0)
        error = errno;
    if (!error && fstat(fd, &info) != 0)
        error = errno;
    if (close(fd) != 0 && !error)
        error = errno;
    if (error) {
        unlink(path.c_str());
        return error;
    }
    written = identity_of(info);
    return 0;
}

// The name the save of path is written under before the rename.
std::string temporary_name(const std::string &path) { return path + ".tmp"; }

// What write_file_through_temporary returns for a path that holds something other than a
// regular file, which it neither replaces nor writes into.
constexpr int not_a_regular_file = -1;

// Writes the file through its temporary file beside it, with the permission bits of the file
// it replaces; returns 0, or the errno of the failure or not_a_regular_file (the old file is
// then untouched), and notes the file written.
int write_file_through_temporary(const std::string &path, const std::uint8_t *data,
                                 std::size_t size, file_identity &written)
{
    // Renaming over a device node or a pipe would replace the node itself (as root, a link to
    // /dev/null would take the system's one with it).
    struct stat found;
    if (lstat(path.c_str(), &found) == 0 && !S_ISREG(found.st_mode))
        return not_a_regular_file;
    const std::string temporary = temporary_name(path);
    file_identity made;
    int error = write_flushed_file(temporary, data, size, mode_to_keep(path), false, made);
    if (!error && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        std::remove(temporary.c_str());
    }
    if (!error)
        written = made; // rename keeps the inode and its modification time
    return error;
}

// The save's name in a message, with the file its links lead to.
std::string shown_name(const char *path, const std::string &target)
{
    return path + (target != path ? " (a link to " + target + ")" : "");
}

// A failed save of path, which target is the file of: the old file is untouched, if there is
// one.
void report_failed_save(const char *path, const std::string &target, int error)
{
    const std::string shown = shown_name(path, target);
    struct stat info = {};
    if (error == not_a_regular_file) {
        lstat(target.c_str(), &info);
        say(shown + " is " + node_kind(info.st_mode) + ", not a file: the save is not kept\n");
        return;
    }
    say("could not save " + shown + ": " + error_text(error) +
        (regular_file_at(target, info) ? "; the previous save is kept" : "") + "\n");
}

} // namespace

int backup_file_write(const char *path, const std::uint8_t *data, std::size_t size)
{
    std::string target;
    file_identity written;
    int error = save_target(path, target);
    if (!error)
        error = write_file_through_temporary(target, data, size, written);
    if (error)
        report_failed_save(path, target, error);
    return error == 0;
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
    std::uint8_t *copy; // where the periodic save copies the memory, of the memory's largest size
    std::size_t copy_size;
    const char *unfit; // why the file was not taken whole: it is kept as ".bak" before a save
    bool reported;     // a failed save has been reported
    file_identity has; // the file the player loaded or last wrote at the save's target
    bool said_not_a_file = false; // that the save's target is not a regular file has been said
};

// The worker's copies of the memories: no allocation at a save, nothing to destroy at exit.
std::uint8_t game_copy[backup_ram_max_size];
std::uint8_t cd_copy[cd_backup_ram_size];
constexpr std::size_t cart_max_size = 512 * 1024; // the RAM cartridge's largest size
std::uint8_t cart_copy[cart_max_size];

backup_file game_file{backup_game_path, game_copy, sizeof game_copy, nullptr, false, {}};
backup_file cd_file{backup_cd_path, cd_copy, sizeof cd_copy, nullptr, false, {}};
backup_file cart_file{backup_cart_path, cart_copy, sizeof cart_copy, nullptr, false, {}};

// Copies the file at target as it is to the first free "<target>.bak", "<target>.bak.1", ...
// beside it, so no earlier copy is overwritten, with the file's permission bits. Returns 0 or
// the errno of the failure; kept is the copy's name, empty when there was no file to copy, and
// copied the file it copied.
int keep_copy(const std::string &target, std::string &kept, file_identity &copied)
{
    kept.clear();
    copied = {};
    // Not held up by a pipe put in the file's place.
    const int fd = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? 0 : errno;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return 0;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    errno = 0;
    const bool whole = read_all(fd, bytes.data(), bytes.size()) == bytes.size();
    const int read_error = errno ? errno : EIO;
    close(fd);
    if (!whole)
        return read_error;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = target + ".bak" + (i ? "." + std::to_string(i) : "");
        file_identity written;
        const int failed = write_flushed_file(name, bytes.data(), bytes.size(),
                                              static_cast<int>(info.st_mode & 0777), true, written);
        if (failed == EEXIST)
            continue;
        if (!failed) {
            kept = name;
            copied = identity_of(info);
        }
        return failed;
    }
    return EEXIST;
}

// Why the file found at the target must be kept before a save replaces it, or null.
const char *reason_to_keep(const backup_file &f, const struct stat &found)
{
    if (f.unfit)
        return f.unfit;
    if (!f.has.present)
        return "appeared after start-up, so the game did not load it";
    if (!same_file(f.has, identity_of(found)))
        return "was replaced after start-up by a file the game did not load";
    return nullptr;
}

// Copies the file the player did not load before a save replaces it; false when the copy
// failed, and the file is then not saved over.
bool keep_file(backup_file &f, const std::string &target, const char *why)
{
    std::string kept;
    file_identity copied;
    if (const int error = keep_copy(target, kept, copied)) {
        if (!f.reported)
            say(std::string("could not keep a copy of ") + f.path + " (" + why + "): " +
                error_text(error) + "; it is not saved over\n");
        f.reported = true;
        return false;
    }
    if (!kept.empty())
        say(std::string(f.path) + " " + why + ": the previous file is kept as " + kept + "\n");
    // Kept: should this save fail, the next one does not copy the file again.
    f.unfit = nullptr;
    f.has = copied;
    return true;
}

void save_file(backup_file &f, const std::uint8_t *data, std::size_t size)
{
    std::string target;
    int error = save_target(f.path, target);
    struct stat found;
    const bool there = !error && lstat(target.c_str(), &found) == 0;
    if (there && !S_ISREG(found.st_mode)) {
        error = not_a_regular_file; // neither kept nor written
    } else if (there) {
        const char *why = reason_to_keep(f, found);
        if (why && !keep_file(f, target, why))
            return;
    } else if (!error) {
        f.unfit = nullptr; // no file there to keep
    }
    if (!error)
        error = write_file_through_temporary(target, data, size, f.has);
    if (error == not_a_regular_file) {
        if (!f.said_not_a_file)
            report_failed_save(f.path, target, error);
        f.said_not_a_file = true;
        return;
    }
    if (error) {
        if (!f.reported)
            report_failed_save(f.path, target, error);
        f.reported = true;
        return;
    }
    f.reported = false;
    f.said_not_a_file = false;
}

// A "<file>.tmp" beside the save's target at start-up is what a save cut short left (the player
// killed between the write and the rename): the save itself is whole. Only the player writes
// that name, and the next save would write over it, so a regular file there is removed, lest it
// pass for a save. Anything else there is left as it is, and said: saves fail while it stands.
void remove_stale_temporary(const backup_file &f)
{
    std::string target;
    if (save_target(f.path, target) != 0)
        return;
    const std::string temporary = temporary_name(target);
    struct stat info;
    if (lstat(temporary.c_str(), &info) != 0)
        return;
    if (S_ISREG(info.st_mode)) {
        unlink(temporary.c_str());
        return;
    }
    say(temporary + " is " + node_kind(info.st_mode) +
        ", not the player's temporary file: it is left as it is, and the saves of " + f.path +
        " fail while it is there\n");
}

// Reads the file of f into data and notes it, after clearing a stale temporary file away; what
// is not a regular file is not read, and that is said once.
void read_backup_file(backup_file &f, std::uint8_t *data, std::size_t size)
{
    remove_stale_temporary(f);
    mode_t refused;
    read_noting(f.path, data, size, f.has, refused);
    if (!refused)
        return;
    std::string target;
    save_target(f.path, target);
    say(shown_name(f.path, target) + " is " + node_kind(refused) +
        ", not a file: it is not read, and the game's saves are not kept\n");
    f.said_not_a_file = true;
}

std::size_t cd_cart_bytes() { return std::size_t{cd_unit.address_mask} + 1; }

// Length of the file read, -1 when there was none.
long length_read(const backup_file &f) { return f.has.present ? static_cast<long>(f.has.size) : -1; }

// A CD memory without the signature is formatted: the internal one keeps its bytes past the
// first 512, the RAM cartridge is cleared whole first.
void load_cd_memory(backup_file &f, std::uint8_t *data, std::size_t size, std::size_t clear)
{
    read_backup_file(f, data, size);
    const long length = length_read(f);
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

// One memory a save writes.
struct save_entry {
    backup_file *file;
    const std::uint8_t *data;
    std::size_t size;
};

// The memories a save writes now: the battery RAM while enabled, the CD memories while
// formatted.
int memories_to_save(save_entry entries[3])
{
    int n = 0;
    if (backup_ram.enabled && backup_ram.data)
        entries[n++] = {&game_file, backup_ram.data, backup_ram_image_size()};
    if (system_type == system_mcd) {
        if (backup_cd_is_formatted(cd_unit.backup_ram, sizeof cd_unit.backup_ram))
            entries[n++] = {&cd_file, cd_unit.backup_ram, sizeof cd_unit.backup_ram};
        if (cd_unit.size_code != 0 && backup_cd_is_formatted(cd_unit.storage, cd_cart_bytes()))
            entries[n++] = {&cart_file, cd_unit.storage, cd_cart_bytes()};
    }
    return n;
}

void save_entries(const save_entry *entries, int n)
{
    for (int i = 0; i < n; ++i)
        save_file(*entries[i].file, entries[i].data, entries[i].size);
}

// The periodic save's worker. Between its start and its join the worker alone touches the
// file records and the copies.
struct save_worker_state {
    pthread_t thread{};
    bool running = false;             // started and not yet joined
    std::atomic<bool> finished{true}; // the worker has written its last file
    bool due = false;                 // a periodic save waits for the one in flight
    save_entry entries[3] = {};
    int count = 0;
};
save_worker_state save_worker;

void *save_worker_main(void *)
{
    if (backup_worker_hook)
        backup_worker_hook();
    save_entries(save_worker.entries, save_worker.count);
    save_worker.finished.store(true, std::memory_order_release);
    return nullptr;
}

void join_save_worker()
{
    if (!save_worker.running)
        return;
    if (!save_worker.finished.load(std::memory_order_acquire) && backup_wait_hook)
        backup_wait_hook();
    pthread_join(save_worker.thread, nullptr);
    save_worker.running = false;
}

void start_save_worker()
{
    save_entry now[3];
    const int n = memories_to_save(now);
    for (int i = 0; i < n; ++i) {
        backup_file &f = *now[i].file;
        assert(now[i].size <= f.copy_size);
        std::memcpy(f.copy, now[i].data, now[i].size);
        save_worker.entries[i] = {&f, f.copy, now[i].size};
    }
    save_worker.count = n;
    if (n == 0)
        return;
    save_worker.finished.store(false, std::memory_order_relaxed);
    // The signals the player quits on go to the main thread, never to the worker's writes.
    sigset_t quit_signals, previous;
    sigemptyset(&quit_signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&quit_signals, signal);
    pthread_sigmask(SIG_BLOCK, &quit_signals, &previous);
    const int failed = pthread_create(&save_worker.thread, nullptr, save_worker_main, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (failed) {
        // No thread to be had: the save is written here, late rather than never.
        save_entries(save_worker.entries, n);
        save_worker.finished.store(true, std::memory_order_relaxed);
        return;
    }
    save_worker.running = true;
}

} // namespace

void app_load_backup_files()
{
    join_save_worker();
    save_worker.due = false;
    for (backup_file *f : {&game_file, &cd_file, &cart_file}) {
        f->unfit = nullptr;
        f->reported = false;
        f->said_not_a_file = false;
        f->has = {};
    }
    if (system_type == system_mcd) {
        load_cd_memory(cd_file, cd_unit.backup_ram, sizeof cd_unit.backup_ram, 512);
        if (cd_unit.size_code != 0)
            load_cd_memory(cart_file, cd_unit.storage, cd_cart_bytes(), cd_cart_bytes());
    }
    if (backup_ram.enabled && backup_ram.data) {
        // A short file fills the start of the memory.
        const std::size_t size = backup_ram_image_size();
        read_backup_file(game_file, backup_ram.data, size);
        if (length_read(game_file) > static_cast<long>(size))
            game_file.unfit = "is longer than the battery RAM";
    }
}

void app_save_backup_files()
{
    save_worker.due = false;
    join_save_worker();
    save_entry now[3];
    save_entries(now, memories_to_save(now));
}

void app_start_backup_save()
{
    save_worker.due = true;
    app_poll_backup_save();
}

void app_poll_backup_save()
{
    if (!save_worker.due)
        return;
    if (save_worker.running) {
        if (!save_worker.finished.load(std::memory_order_acquire))
            return;
        join_save_worker();
    }
    save_worker.due = false;
    start_save_worker();
}

void app_wait_for_backup_save() { join_save_worker(); }
