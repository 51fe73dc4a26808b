// Backup-RAM files: raw images of the battery-backed memories in the working folder, read once
// before the console's first reset and written every 1,800 frames and at shutdown. Each is
// written crash-safe and through its links (save_file.h); anything but a regular file at the
// end (a pipe, a device) is neither read nor written. A file the player did not load whole (one
// the memory could not take, one that appeared or was put in place of the loaded one since
// start-up) is kept under the first free "<name>.bak" ("<name>.bak.1", ...) before a save
// replaces it. The periodic save writes a copy of the memories on the save worker
// (save_worker.h), one save at a time; the save at exit waits for it and then writes once more.
// One player writes the files of a folder, the working one or one that a save's links lead to:
// a second one started there, or whose saves lead there, writes none of its files.
// The app_* names here are the player's own (the main loop and the shutdown call them); this
// module owns them.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr const char *backup_game_path = "./game.srm";
inline constexpr const char *backup_cd_path = "./scd.brm";   // the CD unit's internal memory
inline constexpr const char *backup_cart_path = "./cart.brm"; // the CD unit's RAM cartridge

// Start-up, once the console is set up and before the files are read: makes this player the
// one that writes its backup files, by a lock on the working folder and on each folder that the
// saves of the memories present lead to, which the system drops with the process. While another
// running player holds one of them, this one writes none of its files (app_load_backup_files
// says so once, and app_report_saves_not_written at the quit); returns false when another player
// keeps the files this one would write.
bool app_lock_backup_files();

// Start-up: reads the files of the memories that are present (on the CD unit its backup RAM
// and RAM cartridge, formatting each that lacks the signature; the cartridge's battery RAM,
// at its size, while it is enabled), and notes which file each was read from. The temporary
// files that saves cut short left beside them are removed first, by the player that writes
// them.
void app_load_backup_files();
// Writes the backup files of the memories that are present (CD memories only while formatted),
// on the calling thread, after waiting for a save in flight: the save at shutdown, on a signal
// and when the display goes away. A file that cannot be written is reported once, at its first
// failed save.
void app_save_backup_files();

// The periodic save: copies the memories that are present and writes the copies on the worker;
// returns at once. While the previous save is still being written (a slow or stalled disk) no
// second one starts beside it: this one is started by app_poll_backup_save once that save has
// ended, with the memories as they are then, so saves never pile up and the newest is written.
void app_start_backup_save();
// Called every frame that runs: starts a save that waited for the previous one.
void app_poll_backup_save();
// Returns once no save is being written.
void app_wait_for_backup_save();
// At the quit: says on standard error which files this run's play is not saved in, for another
// player keeps them; nothing when it saved them all.
void app_report_saves_not_written();

// Test seams, null in the player: called on the worker as it takes a save, before it writes,
// and on a thread that is about to wait for a save in flight.
extern void (*backup_worker_hook)();
extern void (*backup_wait_hook)();
