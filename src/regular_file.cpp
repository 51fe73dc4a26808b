// Only regular files are read: the one check every reader of the player and its tools goes
// through. A pipe's open waits for a writer and its read for data, and a device may act on
// being opened or block its reader for good, so a node is looked at by stat before any open,
// and the open itself is non-blocking with the node checked again on the open descriptor: a
// pipe put in place between the look and the open cannot block either.
#include "core/host_services.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Paths whose refusal was said: a game asks for a sound file again at every request.
std::set<std::string> file_refused_paths;

} // namespace

const char *file_node_kind(mode_t mode)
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

bool file_is_regular(const char *path, struct stat *seen)
{
    struct stat info;
    if (!path || stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (seen)
        *seen = info;
    return true;
}

int file_open_regular(const char *path, const char **refused)
{
    if (refused)
        *refused = nullptr;
    struct stat info;
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        // Even a non-blocking open of a pipe lets a writer in for as long as it is held.
        if (refused)
            *refused = file_node_kind(info.st_mode);
        errno = EINVAL;
        return -1;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &info) != 0) {
        const int why = errno;
        close(fd);
        errno = why;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        if (refused)
            *refused = file_node_kind(info.st_mode);
        errno = EINVAL;
        return -1;
    }
    // A regular file's reads never wait for data: the readers may block as they expect.
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const int why = errno;
        close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

void file_report_refused(const char *path, const char *kind)
{
    if (file_refused_paths.insert(path).second)
        std::fprintf(stderr, "%s is %s, not a file: it is not read\n", path, kind);
}

int file_open_or_say(const char *path)
{
    const char *refused = nullptr;
    const int fd = file_open_regular(path, &refused);
    if (fd < 0 && refused)
        file_report_refused(path, refused);
    return fd;
}

std::FILE *file_open_for_reading(const char *path)
{
    const int fd = file_open_or_say(path);
    if (fd < 0)
        return nullptr;
    std::FILE *stream = fdopen(fd, "rb");
    if (!stream)
        close(fd);
    return stream;
}
