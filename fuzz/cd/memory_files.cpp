// Named files in memory behind stdio handles (fopencookie), one cursor per handle.
#include "memory_files.h"

#include "core/cd/cd_disc.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace {

struct memory_file {
    const std::uint8_t *data;
    std::size_t size;
};

struct cursor {
    // A copy of the map entry, so clearing or replacing the name leaves an open handle's view
    // intact, provided the bytes themselves still exist.
    memory_file file;
    std::int64_t pos;
};

std::map<std::string, memory_file> files;
// Clearing the files does not reset this, so a leaked handle still shows in later inputs.
int open_handles = 0;

ssize_t read_cookie(void *c, char *buffer, std::size_t n)
{
    auto *k = static_cast<cursor *>(c);
    // Seeks may land past the end, so this test must precede the unsigned subtraction, which would
    // wrap. With 10 bytes, position 8 and a request for 4, 2 are read; at position 12, none.
    if (k->pos >= static_cast<std::int64_t>(k->file.size))
        return 0;
    std::size_t left = k->file.size - static_cast<std::size_t>(k->pos);
    if (n > left)
        n = left;
    std::memcpy(buffer, k->file.data + k->pos, n);
    k->pos += static_cast<std::int64_t>(n);
    return static_cast<ssize_t>(n);
}

int seek_cookie(void *c, off64_t *offset, int whence)
{
    auto *k = static_cast<cursor *>(c);
    std::int64_t base = whence == SEEK_SET   ? 0
                        : whence == SEEK_CUR ? k->pos
                                             : static_cast<std::int64_t>(k->file.size);
    std::int64_t to = base + *offset;
    // A target before the start fails and leaves the position unchanged.
    if (to < 0)
        return -1;
    // fopencookie expects the resulting absolute position back through offset.
    k->pos = to;
    *offset = to;
    return 0;
}

int close_cookie(void *c)
{
    delete static_cast<cursor *>(c);
    if (--open_handles < 0)
        __builtin_trap(); // closed twice
    return 0;
}

std::FILE *open_memory_file(const char *path)
{
    auto it = files.find(path);
    if (it == files.end())
        return nullptr;
    cookie_io_functions_t io = {read_cookie, nullptr, seek_cookie, close_cookie};
    auto *k = new cursor{it->second, 0};
    std::FILE *f = fopencookie(k, "rb", io);
    // Without a stream, close_cookie will never run, so the cursor is freed here and not counted.
    if (!f) {
        delete k;
        return nullptr;
    }
    ++open_handles;
    return f;
}

} // namespace

void memory_files_add(const std::string &path, const std::uint8_t *data, std::size_t size)
{
    // Adding a path again replaces the earlier entry.
    files[path] = {data, size};
}

void memory_files_clear() { files.clear(); }
int memory_files_open_count() { return open_handles; }
void memory_files_install() { cd_disc_open_file = open_memory_file; }
