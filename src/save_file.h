// Crash-safe save files: a file is written whole to a temporary file of its own beside it
// ("<name>.tmp.<pid>.<n>", created exclusively), flushed to the disk and renamed over the old
// one, so a crash or a full disk at any moment leaves either the old file or the new one. A name
// that is a symbolic link is written through it onto the end of its chain of links. Only regular
// files are read, renamed over or written into, and no file is written that has another name.
// Every call returns 0 or an errno and leaves the old file as it was on failure; none prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>

// A regular file as it was seen; present is false when there was none. Another program that
// puts a file in its place (renames one over it, or writes into it) changes one of the fields.
struct save_file_identity {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
};

save_file_identity save_file_identity_of(const struct stat &info);
bool save_file_same(const save_file_identity &a, const save_file_identity &b);

// What save_file_write returns when the name holds something other than a regular file (a
// pipe, a device node, a folder), which it neither replaces nor writes into.
inline constexpr int save_file_not_regular = -1;
// What save_file_write returns when every temporary name it tries is taken by other files.
inline constexpr int save_file_names_taken = -2;
// The temporary names a save tries, attempt 0 first.
inline constexpr unsigned save_file_temporary_attempts = 16;

// Reads up to size bytes of the regular file at path into data; returns the count, short at
// the end of the file, and notes the file read (not present when none was). Anything else is
// left unread, and refused is then the kind of node it is (file_open_regular's), else null.
std::size_t save_file_read(const char *path, std::uint8_t *data, std::size_t size,
                           save_file_identity &read, const char *&refused);

// The file a save of path lands in: path itself, or, when path is a symbolic link, the end of
// its chain of links, which need not exist yet.
int save_file_target(const char *path, std::string &target);

// The name a save of path by this process is written under before the rename, at its attempt
// (the next one when a file already has the name).
std::string save_file_temporary_name(const std::string &path, unsigned attempt);

// Removes the temporary files that saves of path cut short left beside it: regular files under
// the names save_file_temporary_name gives (and the plain "<path>.tmp" of older saves) whose
// writer no longer runs, or every one of them when no_live_writer (the caller knows that nobody
// saves path now). A file whose writer holds its lock (a save between its write and its rename)
// is never removed, whatever the caller knows. Anything else under such a name is left as it is.
void save_file_remove_stale_temporaries(const std::string &path, bool no_live_writer);

// Writes the bytes to path through its temporary file, locked while it is written, with the permission bits of the file it
// replaces (a new file gets 0666 less the umask); returns 0, an errno or save_file_not_regular,
// and notes the file written. path is a save's target: no link is followed.
int save_file_write(const std::string &path, const std::uint8_t *data, std::size_t size,
                    save_file_identity &written);

// Keeps the file at path as it is under the first free "<path>.bak", "<path>.bak.1", ... beside
// it, so no earlier copy is overwritten: a second name (a hard link), or a rename where the file
// system has no hard links (one that refuses to replace, or, where it has none, a rename to a
// name looked up first: the caller must be the one saver of path). Nothing is copied, so the
// kept file is whole at every moment and of any size. kept is the new name, empty when there
// was no regular file to keep, and copied the file kept.
int save_file_keep(const std::string &path, std::string &kept, save_file_identity &copied);

// Test seams, the system's link and no-replace rename in the player (0, or -1 with errno set).
extern int (*save_file_link_call)(const char *from, const char *to);
extern int (*save_file_rename_noreplace_call)(const char *from, const char *to);
// Test seam, null in the player: called between a save's write and its rename, with the name of
// the temporary file that holds the save.
extern void (*save_file_rename_hook)(const std::string &temporary);
