// Crash-safe save files.
// The write goes to a temporary file in the same folder, is flushed to the disk and then renamed
// over the old file: rename within one folder replaces the file in one step, so a crash or a
// full disk at any moment leaves either the old file or the new one. The new file gets the
// permission bits of the one it replaces. The rename gives the name a new file: another hard
// link to the old one keeps the old contents.
// The temporary file is created exclusively under a name that holds the writer's process id, so
// two writers never share one (a second one truncating the file the first has just renamed into
// place would leave the save empty), and nothing put at that name beforehand (a hard link to a
// user's file, a pipe) is ever written into: a name that is taken is passed over.
// The writer holds a lock on its temporary file from before its first byte until the rename, so
// a cleaner in any folder tells a save being written from one cut short: it passes over a file
// it cannot lock, and removes one only while it holds that file's lock.
// A name that is a symbolic link (saves kept in a synced folder) is written through it: the
// caller walks the chain with save_file_target, the temporary file goes beside the target and
// is renamed onto it, and the link stays.
// Only regular files are read, renamed over or written into: a pipe waits for a writer when
// opened, opening a device can act on it, and renaming over a device node (a link to
// /dev/null) would replace the node itself.
#include "save_file.h"

#include "core/host_services.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

void (*save_file_rename_hook)(const std::string &temporary) = nullptr;

save_file_identity save_file_identity_of(const struct stat &info)
{
    return {true, info.st_dev, info.st_ino, info.st_size,
            std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

bool save_file_same(const save_file_identity &a, const save_file_identity &b)
{
    return a.present && b.present && a.device == b.device && a.inode == b.inode &&
           a.size == b.size && a.modified_ns == b.modified_ns;
}

namespace {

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

} // namespace

std::size_t save_file_read(const char *path, std::uint8_t *data, std::size_t size,
                           save_file_identity &read, const char *&refused)
{
    read = {};
    const int fd = file_open_regular(path, &refused);
    if (fd < 0)
        return 0;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        close(fd);
        return 0;
    }
    read = save_file_identity_of(info);
    const std::size_t n = read_all(fd, data, size);
    close(fd);
    return n;
}

int save_file_target(const char *path, std::string &target)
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

std::string save_file_temporary_name(const std::string &path, unsigned attempt)
{
    return path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(attempt);
}

namespace {

// The folder that holds path, and the name in it.
void split_path(const std::string &path, std::string &folder, std::string &name)
{
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The writer's process id of a temporary name's tail "<pid>.<n>", 0 when the tail is not one.
long writer_of(const char *tail)
{
    char *end;
    errno = 0;
    const long pid = std::strtol(tail, &end, 10);
    if (errno || pid <= 0 || end == tail || *end != '.' || end[1] < '0' || end[1] > '9')
        return 0;
    std::strtoul(end + 1, &end, 10);
    return *end == '\0' ? pid : 0;
}

// Whether the writer may still be saving: another process that runs (EPERM: another user's).
// This process saves nothing while it clears its files away, so its own are stale too (a pid
// that came round again after a reboot).
bool still_runs(long pid)
{
    return pid != getpid() && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

} // namespace

namespace {

// What a cleaner finds of a temporary file's writer by the file's lock.
enum class writer_lock { held, free, unknown };

// Takes a shared lock on the temporary file (the writer's exclusive one excludes it; read access
// is all a shared lock needs, on a network file system too) and keeps it in fd while it is free,
// so the file cannot come to be written while the cleaner looks. unknown: no lock can be had
// here (a file system without locks, a file this user cannot read). A file that is no longer the
// one seen (a save renamed away and the name taken anew) counts as held: it is left alone.
writer_lock lock_temporary(int dir_fd, const char *name, const struct stat &seen, int &fd)
{
    fd = openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) // one gone since or changed into another node is no business of the cleaner's
        return errno == EACCES || errno == EPERM ? writer_lock::unknown : writer_lock::held;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        close(fd);
        fd = -1;
        return writer_lock::held;
    }
    int locked;
    while ((locked = flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked == 0)
        return writer_lock::free;
    const writer_lock found = errno == EWOULDBLOCK ? writer_lock::held : writer_lock::unknown;
    close(fd);
    fd = -1;
    return found;
}

} // namespace

void save_file_remove_stale_temporaries(const std::string &path, bool no_live_writer)
{
    std::string folder, name;
    split_path(path, folder, name);
    const std::string older = name + ".tmp", prefix = older + ".";
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    const int dir_fd = dirfd(dir);
    while (const dirent *entry = readdir(dir)) {
        const char *found = entry->d_name;
        long pid = 0;
        if (older != found) {
            if (std::strncmp(found, prefix.c_str(), prefix.size()) != 0)
                continue;
            pid = writer_of(found + prefix.size());
            if (pid == 0)
                continue;
        }
        struct stat info;
        if (fstatat(dir_fd, found, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        int fd;
        if (lock_temporary(dir_fd, found, info, fd) == writer_lock::held)
            continue; // being written
        if (pid == 0 || no_live_writer || !still_runs(pid))
            unlinkat(dir_fd, found, 0);
        if (fd >= 0)
            close(fd);
    }
    closedir(dir);
}

namespace {

// The permission bits a new file at path takes over: those of the file there, -1 for none
// (a new file gets 0666 less the umask).
int mode_to_keep(const std::string &path)
{
    struct stat info;
    return file_is_regular(path.c_str(), &info) ? static_cast<int>(info.st_mode & 0777) : -1;
}

// What write_new_file returns when a cleaner removed the new file before the writer locked it:
// the save goes on under the next name.
constexpr int removed_before_locked = -3;

// Takes the writer's lock on the new temporary file at fd, waiting for a cleaner that looks at
// it; a file system without locks saves without one. removed_before_locked when a cleaner took
// the file away first.
int lock_new_file(int fd)
{
    int locked;
    while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat info;
    if (locked == 0 && fstat(fd, &info) == 0 && info.st_nlink == 0)
        return removed_before_locked;
    return 0;
}

// Creates the file with the bytes (mode -1: 0666 less the umask), flushed to the disk. The
// name must be free: whatever has it (a file, a link, a pipe) fails with EEXIST and is left as
// it is. Returns 0 or the errno (the file is then removed) and notes what was written; on 0,
// lock is an open descriptor that holds the writer's lock until the caller closes it.
int write_new_file(const std::string &path, const std::uint8_t *data, std::size_t size, int mode,
                   save_file_identity &written, int &lock)
{
    // Not through a link, for a node put at the name since (O_EXCL refuses one anyway).
    const int fd = open(path.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0)
        return errno == ELOOP ? EEXIST : errno;
    int error = lock_new_file(fd);
    if (error) {
        close(fd);
        return error;
    }
    struct stat info;
    // A file system without permission bits (FAT) refuses; the save goes on.
    if (mode >= 0)
        (void)fchmod(fd, static_cast<mode_t>(mode));
    error = write_all(fd, data, size);
    if (!error && fsync(fd) != 0)
        error = errno;
    if (!error && fstat(fd, &info) != 0)
        error = errno;
    // The lock lives on in the duplicate: the close's own error (a network file system's late
    // write) is still seen before the rename.
    lock = -1;
    if (!error && (lock = fcntl(fd, F_DUPFD_CLOEXEC, 0)) < 0)
        error = errno;
    if (close(fd) != 0 && !error)
        error = errno;
    if (error) {
        unlink(path.c_str());
        if (lock >= 0)
            close(lock);
        return error;
    }
    written = save_file_identity_of(info);
    return 0;
}

} // namespace

int save_file_write(const std::string &path, const std::uint8_t *data, std::size_t size,
                    save_file_identity &written)
{
    // Renaming over a device node or a pipe would replace the node itself (as root, a link to
    // /dev/null would take the system's one with it).
    struct stat found;
    if (lstat(path.c_str(), &found) == 0 && !S_ISREG(found.st_mode))
        return save_file_not_regular;
    const int mode = mode_to_keep(path);
    for (unsigned attempt = 0; attempt < save_file_temporary_attempts; ++attempt) {
        const std::string temporary = save_file_temporary_name(path, attempt);
        save_file_identity made;
        int lock = -1;
        int error = write_new_file(temporary, data, size, mode, made, lock);
        if (error == EEXIST || error == removed_before_locked)
            continue;
        if (!error && save_file_rename_hook)
            save_file_rename_hook(temporary);
        if (!error && std::rename(temporary.c_str(), path.c_str()) != 0) {
            error = errno;
            unlink(temporary.c_str());
        }
        if (lock >= 0)
            close(lock);
        if (!error)
            written = made; // rename keeps the inode and its modification time
        return error;
    }
    return save_file_names_taken;
}

namespace {

int rename_noreplace(const char *from, const char *to)
{
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

} // namespace

int (*save_file_link_call)(const char *from, const char *to) = link;
int (*save_file_rename_noreplace_call)(const char *from, const char *to) = rename_noreplace;

namespace {

// Gives the file at path the new name as well, or moves it there where the file system has no
// hard links; never replaces a file at the new name (EEXIST). Where the file system has no
// rename that refuses to replace either (FAT and exFAT through FUSE, some network shares), the
// name is looked up first and then renamed to: the caller is the one saver of the file, so no
// other keep takes the name in between.
int keep_under(const std::string &path, const std::string &name)
{
    if (save_file_link_call(path.c_str(), name.c_str()) == 0)
        return 0;
    const int error = errno;
    if (error != EPERM && error != ENOTSUP && error != EMLINK && error != ENOSYS)
        return error;
    if (save_file_rename_noreplace_call(path.c_str(), name.c_str()) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat taken;
    if (lstat(name.c_str(), &taken) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return std::rename(path.c_str(), name.c_str()) == 0 ? 0 : errno;
}

} // namespace

int save_file_keep(const std::string &path, std::string &kept, save_file_identity &copied)
{
    kept.clear();
    copied = {};
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISREG(info.st_mode))
        return 0;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = path + ".bak" + (i ? "." + std::to_string(i) : "");
        const int failed = keep_under(path, name);
        if (failed == EEXIST)
            continue;
        if (!failed) {
            kept = name;
            struct stat as_kept;
            copied = save_file_identity_of(lstat(name.c_str(), &as_kept) == 0 ? as_kept : info);
        }
        return failed;
    }
    return EEXIST;
}
