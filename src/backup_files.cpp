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
    bool held_elsewhere = false;  // another player holds the folder its save leads to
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

// The folders this player saves in, each locked: the working folder and every folder that a
// save's links lead to. The player that holds a folder's lock is the one that writes saves there,
// so two players never save over each other, in one folder or through links from two. The lock
// is a flock on the folder itself, which puts no file of its own there (the save's file need not
// exist yet) and which the kernel drops with the process however it ends (kill -9 included); a
// message box's forked child shares it while it lives, and it dies with the player. A folder
// that a link leads into only later (a drive plugged in) is locked by the first save that
// reaches it.
struct folder_lock {
    int fd;
    dev_t device;
    ino_t inode;
};
// The working folder and the three saves' folders, with room for links that change in a run.
constexpr int max_folder_locks = 8;
folder_lock folder_locks[max_folder_locks];
int folder_lock_count = 0;
bool locks_taken = false;
bool writes_saves = true; // holds the locks, or could not tell (no lock on this file system)
// Where another player keeps the saves of a player that writes none: empty for the working
// folder, else the folder a save's links lead to.
std::string held_folder;
const char *held_save = nullptr; // the save that leads there

enum class folder_lock_result { ours, another_players, unknown };

// The folder that holds target, as a path to open.
std::string folder_of(const std::string &target)
{
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? "." : target.substr(0, slash + 1);
}

// The folder in a message: its path without the closing slash.
std::string shown_folder(const std::string &target)
{
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
}

// Takes the lock of the folder for this player, or finds it held already. Two locks of one
// process on one folder would exclude each other: the folder is matched by device and inode.
// unknown: no lock can be had (no folder there, a file system without locks, every slot used).
folder_lock_result lock_folder(const std::string &folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        if (fd >= 0)
            close(fd);
        return folder_lock_result::unknown;
    }
    for (int i = 0; i < folder_lock_count; ++i) {
        if (folder_locks[i].device == info.st_dev && folder_locks[i].inode == info.st_ino) {
            close(fd);
            return folder_lock_result::ours;
        }
    }
    if (folder_lock_count < max_folder_locks && flock(fd, LOCK_EX | LOCK_NB) == 0) {
        folder_locks[folder_lock_count++] = {fd, info.st_dev, info.st_ino};
        return folder_lock_result::ours;
    }
    const bool another = folder_lock_count < max_folder_locks && errno == EWOULDBLOCK;
    close(fd);
    return another ? folder_lock_result::another_players : folder_lock_result::unknown;
}

void drop_folder_locks()
{
    for (int i = 0; i < folder_lock_count; ++i)
        close(folder_locks[i].fd);
    folder_lock_count = 0;
}

// Whether this player holds the lock of the folder that holds target: no save of another is
// then being written there.
bool in_locked_folder(const std::string &target)
{
    struct stat folder;
    if (stat(folder_of(target).c_str(), &folder) != 0)
        return false;
    for (int i = 0; i < folder_lock_count; ++i)
        if (folder_locks[i].device == folder.st_dev && folder_locks[i].inode == folder.st_ino)
            return true;
    return false;
}

// The line of a player that does not write the saves named, for another holds where they go.
std::string held_line(const std::string &folder, const char *save, const std::string &names)
{
    if (folder.empty())
        return "another player running in this folder keeps its saves: this one does not write " +
               names + "\n";
    return "another player running saves in " + folder + ", where " + save +
           " leads: this one does not write " + names + "\n";
}

void save_backup_file(backup_file &f, const std::uint8_t *data, std::size_t size)
{
    std::string target;
    int error = save_file_target(f.path, target);
    if (!error && lock_folder(folder_of(target)) == folder_lock_result::another_players) {
        if (!f.held_elsewhere)
            say(held_line(shown_folder(target), f.path, f.path));
        f.held_elsewhere = true;
        return;
    }
    f.held_elsewhere = false;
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

// A temporary file beside the save's target at start-up is what a save cut short left (a player
// killed between the write and the rename): the save itself is whole. It is removed lest it pass
// for a save, unless its writer still holds its lock (save_file.h); where no such lock can be had,
// unless a process of its writer's id runs and the folder is not one this player holds.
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
    if (writes_saves)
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

// The files of the memories present, which this player may write in its run.
int files_of_memories(backup_file *files[3])
{
    int n = 0;
    if (backup_ram.enabled && backup_ram.data)
        files[n++] = &game_file;
    if (system_type == system_mcd) {
        files[n++] = &cd_file;
        if (cd_unit.size_code != 0)
            files[n++] = &cart_file;
    }
    return n;
}

// The files' names, as "a, b and c".
std::string names_of(backup_file *const *files, int n)
{
    std::string names;
    for (int i = 0; i < n; ++i)
        names += std::string(i == 0 ? "" : i + 1 < n ? ", " : " and ") + files[i]->path;
    return names;
}

// The names of the files a save writes now.
std::string names_saved()
{
    save_entry now[3];
    backup_file *files[3];
    const int n = memories_to_save(now);
    for (int i = 0; i < n; ++i)
        files[i] = now[i].file;
    return names_of(files, n);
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
        f->held_elsewhere = false;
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
    if (writes_saves)
        return;
    if (const std::string names = names_saved(); !names.empty())
        say(held_line(held_folder, held_save, names));
}

bool app_lock_backup_files()
{
    if (locks_taken)
        return writes_saves;
    locks_taken = true;
    drop_folder_locks(); // those its saves took before (a test's process saves in many folders)
    backup_file *files[3];
    const int n = files_of_memories(files);
    // A folder that cannot be locked cannot tell: the player saves there as it would alone.
    if (lock_folder(".") == folder_lock_result::another_players) {
        writes_saves = false;
        return n == 0; // a game without backup memory loses nothing
    }
    for (int i = 0; i < n; ++i) {
        std::string target;
        if (save_file_target(files[i]->path, target) == 0 &&
            lock_folder(folder_of(target)) == folder_lock_result::another_players) {
            // A player that writes none of its saves holds no folder either.
            drop_folder_locks();
            held_folder = shown_folder(target);
            held_save = files[i]->path;
            return writes_saves = false;
        }
    }
    return writes_saves = true;
}

void app_save_backup_files()
{
    periodic_save.due = false;
    join_save_worker();
    if (!writes_saves)
        return;
    save_entry now[3];
    save_entries(now, memories_to_save(now));
}

void app_start_backup_save()
{
    periodic_save.due = writes_saves;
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

void app_report_saves_not_written()
{
    std::string names;
    if (!writes_saves) {
        names = names_saved();
    } else {
        backup_file *held[3];
        int n = 0;
        for (backup_file *f : {&game_file, &cd_file, &cart_file})
            if (f->held_elsewhere)
                held[n++] = f;
        names = names_of(held, n);
    }
    if (!names.empty())
        say("this run's play is not saved: another player keeps " + names + "\n");
}
