// Backup-RAM files: the save policy, what is read, kept, copied and said.
// The player "has" the file it loaded or last wrote, told by device, inode, size and
// modification time: a file put in its place since (a sync program renames its copy over it or
// writes into it, a folder mounted late brings one) differs in one of them. Such a file, and
// one the memory could not take whole (too long, of another size, unformatted), is kept under
// the first free "<name>.bak" ("<name>.bak.1", ...) before a save replaces it; a save that
// keeps failing is reported once. A save whose file is not a regular file (a pipe, a device) is
// neither read nor written, and that is said once.
// The periodic save copies the memories on the main thread and writes the copies on the save
// worker; each message goes out in one call, so the worker's lines arrive whole.
#include "backup_files.h"

#include "core/cart/backup_ram.h"
#include "core/cd/cd_backup_format.h"
#include "core/cd/cd_cart.h"
#include "core/cd/cd_unit.h"
#include "core/host_services.h"
#include "core/system.h"
#include "save_file.h"
#include "save_worker.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

void (*backup_worker_hook)() = nullptr;
void (*backup_wait_hook)() = nullptr;

namespace {

std::string error_text(int error)
{
    char buffer[128];
    return strerror_r(error, buffer, sizeof buffer); // the GNU form: returns the text
}

// One message on standard error in one write, so a line of the worker never mixes with
// another.
void say(const std::string &line) { std::fwrite(line.data(), 1, line.size(), stderr); }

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
    if (error == save_file_not_regular) {
        lstat(target.c_str(), &info);
        say(shown + " is " + file_node_kind(info.st_mode) +
            ", not a file: the save is not kept\n");
        return;
    }
    const std::string why =
        error == save_file_names_taken
            ? "other files have every name it is written under first (" +
                  save_file_temporary_name(target, 0) + " to ." +
                  std::to_string(save_file_temporary_attempts - 1) + ")"
            : error_text(error);
    say("could not save " + shown + ": " + why +
        (file_is_regular(target.c_str(), &info) ? "; the previous save is kept" : "") + "\n");
}

} // namespace

namespace {

// What the frontend remembers of a file between its load and its saves.
struct backup_file {
    const char *path;
    std::uint8_t *copy; // where the periodic save copies the memory, of the memory's largest size
    std::size_t copy_size;
    const char *unfit; // why the file was not taken whole: it is kept as ".bak" before a save
    bool reported;     // a failed save has been reported
    save_file_identity has; // the file the player loaded or last wrote at the save's target
    bool said_not_a_file = false; // that the save's target is not a regular file has been said
};

// The worker's copies of the memories: no allocation at a save, nothing to destroy at exit.
std::uint8_t game_copy[backup_ram_max_size];
std::uint8_t cd_copy[cd_backup_ram_size];
std::uint8_t cart_copy[cd_cart_ram_size];

backup_file game_file{backup_game_path, game_copy, sizeof game_copy, nullptr, false, {}};
backup_file cd_file{backup_cd_path, cd_copy, sizeof cd_copy, nullptr, false, {}};
backup_file cart_file{backup_cart_path, cart_copy, sizeof cart_copy, nullptr, false, {}};

// Why the file found at the target must be kept before a save replaces it, or null.
const char *reason_to_keep(const backup_file &f, const struct stat &found)
{
    if (f.unfit)
        return f.unfit;
    if (!f.has.present)
        return "appeared after start-up, so the game did not load it";
    if (!save_file_same(f.has, save_file_identity_of(found)))
        return "was replaced after start-up by a file the game did not load";
    return nullptr;
}

// Keeps the file the player did not load under a name of its own before a save replaces it;
// false when that failed, and the file is then not saved over.
bool keep_file(backup_file &f, const std::string &target, const char *why)
{
    std::string kept;
    save_file_identity copied;
    if (const int error = save_file_keep(target, kept, copied)) {
        if (!f.reported)
            say(std::string("could not keep ") + f.path + " (" + why + "): " +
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

void save_backup_file(backup_file &f, const std::uint8_t *data, std::size_t size)
{
    std::string target;
    int error = save_file_target(f.path, target);
    struct stat found;
    const bool there = !error && lstat(target.c_str(), &found) == 0;
    if (there && !S_ISREG(found.st_mode)) {
        error = save_file_not_regular; // neither kept nor written
    } else if (there) {
        const char *why = reason_to_keep(f, found);
        if (why && !keep_file(f, target, why))
            return;
    } else if (!error) {
        f.unfit = nullptr; // no file there to keep
    }
    if (!error)
        error = save_file_write(target, data, size, f.has);
    if (error == save_file_not_regular) {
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

// The working folder's lock: the player that holds it writes the folder's backup files, and a
// second player started there writes none, so two never save over each other. The lock is a
// flock on the folder itself, which puts no file of its own there and which the kernel drops
// with the process however it ends (kill -9 included); a message box's forked child shares it
// while it lives, and it dies with the player.
int folder_lock = -1;
bool saves_written = true; // holds the lock, or could not tell (no lock on this file system)

// Whether the folder that holds target is the locked one: no save of this player or of another
// is then being written there.
bool in_locked_folder(const std::string &target)
{
    struct stat locked, folder;
    const std::size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    return folder_lock >= 0 && fstat(folder_lock, &locked) == 0 &&
           stat(name.c_str(), &folder) == 0 && locked.st_dev == folder.st_dev &&
           locked.st_ino == folder.st_ino;
}

// A temporary file beside the save's target at start-up is what a save cut short left (a player
// killed between the write and the rename): the save itself is whole. It is removed lest it pass
// for a save, unless its writer may still run: a player in another folder that saves through a
// link to the same place.
void remove_stale_temporaries(const backup_file &f)
{
    std::string target;
    if (save_file_target(f.path, target) == 0)
        save_file_remove_stale_temporaries(target, in_locked_folder(target));
}

// Reads the file of f into data and notes it, after clearing stale temporary files away; what
// is not a regular file is not read, and that is said once.
void read_backup_file(backup_file &f, std::uint8_t *data, std::size_t size)
{
    if (saves_written)
        remove_stale_temporaries(f);
    const char *refused;
    save_file_read(f.path, data, size, f.has, refused);
    if (!refused)
        return;
    std::string target;
    save_file_target(f.path, target);
    say(shown_name(f.path, target) + " is " + refused +
        ", not a file: it is not read, and the game's saves are not kept\n");
    f.said_not_a_file = true;
}

// A file shorter than its memory fills only the memory's start, which a game may not expect of
// its save: say so, and what the rest of the memory starts as.
void say_short_file(const backup_file &f, const std::uint8_t *data, std::size_t length,
                    std::size_t size)
{
    const std::uint8_t rest = data[length];
    const bool uniform =
        std::all_of(data + length, data + size, [rest](std::uint8_t b) { return b == rest; });
    char fill[32] = "";
    if (uniform)
        std::snprintf(fill, sizeof fill, ", 0x%02X bytes", rest);
    say(std::string(f.path) + " is shorter than the battery RAM (" + std::to_string(length) +
        " of " + std::to_string(size) + " bytes): it fills the RAM's start, and the rest starts " +
        "as a fresh RAM" + fill + "\n");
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
    const bool formatted = cd_backup_format_present(data, size);
    if (length > 0 && static_cast<std::size_t>(length) != size)
        f.unfit = "is not of the memory's size";
    else if (length > 0 && !formatted)
        f.unfit = "is not formatted";
    if (formatted)
        return;
    std::memset(data, 0, clear);
    cd_backup_format_write(data, size);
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
        if (cd_backup_format_present(cd_unit.backup_ram, sizeof cd_unit.backup_ram))
            entries[n++] = {&cd_file, cd_unit.backup_ram, sizeof cd_unit.backup_ram};
        if (cd_unit.size_code != 0 && cd_backup_format_present(cd_unit.storage, cd_cart_bytes()))
            entries[n++] = {&cart_file, cd_unit.storage, cd_cart_bytes()};
    }
    return n;
}

void save_entries(const save_entry *entries, int n)
{
    for (int i = 0; i < n; ++i)
        save_backup_file(*entries[i].file, entries[i].data, entries[i].size);
}

// The periodic save. Between the worker's start and its join the worker alone touches the
// file records and the copies.
struct periodic_save_state {
    bool due = false; // a periodic save waits for the one in flight
    save_entry entries[3] = {};
    int count = 0;
};
periodic_save_state periodic_save;

void write_periodic_save()
{
    if (backup_worker_hook)
        backup_worker_hook();
    save_entries(periodic_save.entries, periodic_save.count);
}

void join_save_worker()
{
    if (!save_worker_running())
        return;
    if (!save_worker_finished() && backup_wait_hook)
        backup_wait_hook();
    save_worker_join();
}

void start_save_worker()
{
    save_entry now[3];
    const int n = memories_to_save(now);
    for (int i = 0; i < n; ++i) {
        backup_file &f = *now[i].file;
        assert(now[i].size <= f.copy_size);
        std::memcpy(f.copy, now[i].data, now[i].size);
        periodic_save.entries[i] = {&f, f.copy, now[i].size};
    }
    periodic_save.count = n;
    if (n == 0)
        return;
    // No thread to be had: the save is written here, late rather than never.
    if (!save_worker_start(write_periodic_save))
        save_entries(periodic_save.entries, n);
}

} // namespace

void app_load_backup_files()
{
    join_save_worker();
    periodic_save.due = false;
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
        const long length = length_read(game_file);
        if (length > static_cast<long>(size))
            game_file.unfit = "is longer than the battery RAM";
        else if (length >= 0 && length < static_cast<long>(size))
            say_short_file(game_file, backup_ram.data, static_cast<std::size_t>(length), size);
    }
    save_entry now[3];
    const int n = memories_to_save(now);
    if (saves_written || n == 0)
        return;
    std::string names = now[0].file->path;
    for (int i = 1; i < n; ++i)
        names += std::string(i + 1 < n ? ", " : " and ") + now[i].file->path;
    say("another player running in this folder keeps its saves: this one does not write " + names +
        "\n");
}

bool app_lock_backup_files()
{
    if (folder_lock >= 0)
        return true;
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return saves_written = true; // cannot tell: saves as it would alone
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        folder_lock = fd;
        return saves_written = true;
    }
    const int error = errno;
    close(fd);
    return saves_written = error != EWOULDBLOCK;
}

void app_save_backup_files()
{
    periodic_save.due = false;
    join_save_worker();
    if (!saves_written)
        return;
    save_entry now[3];
    save_entries(now, memories_to_save(now));
}

void app_start_backup_save()
{
    periodic_save.due = saves_written;
    app_poll_backup_save();
}

void app_poll_backup_save()
{
    if (!periodic_save.due)
        return;
    if (save_worker_running()) {
        if (!save_worker_finished())
            return;
        join_save_worker();
    }
    periodic_save.due = false;
    start_save_worker();
}

void app_wait_for_backup_save() { join_save_worker(); }
