// Shared fixtures of the backup-file tests: the memories put in for a test, the files a test
// puts beside them and what other programs do to a save behind the player's back.
#pragma once

#include "core/cart/backup_ram.h"
#include "frontend_fixtures.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed);
std::vector<std::uint8_t> file_bytes(const scratch_folder &folder, const char *name);

// The names in the folder (the working one by default) that a save's temporary file has, or had
// in older saves: "<name>.tmp" and "<name>.tmp.<pid>.<n>".
std::vector<std::string> temporaries_in(const std::string &folder = ".");

// Puts ram in as the cartridge's battery RAM (enabled, of the given size and kind) for one
// test, and the console's own record back when the test ends, however it ends.
struct battery_ram_in_test {
    explicit battery_ram_in_test(std::vector<std::uint8_t> &ram,
                                 std::uint32_t size = backup_ram_size, std::uint8_t kind = 0);
    ~battery_ram_in_test();
    battery_ram_in_test(const battery_ram_in_test &) = delete;
    battery_ram_in_test &operator=(const battery_ram_in_test &) = delete;
    const backup_ram_info saved = backup_ram;
};

// Loads the battery RAM ram (in the folder's game.srm), changes it as a game does and saves;
// returns what the save said.
std::string load_change_and_save(std::vector<std::uint8_t> &ram);

// One of the three backup memories in a test, put back as it was when the test ends.
enum class backup_memory { game, internal, cart };
inline constexpr backup_memory every_backup_memory[] = {
    backup_memory::game, backup_memory::internal, backup_memory::cart};

struct backup_memory_in_test {
    explicit backup_memory_in_test(backup_memory which);
    ~backup_memory_in_test();
    backup_memory_in_test(const backup_memory_in_test &) = delete;
    backup_memory_in_test &operator=(const backup_memory_in_test &) = delete;

    std::string bytes() const { return {data, data + size}; }
    // A file the memory takes whole (the CD memories' formatted).
    std::string save_file(std::uint8_t seed) const;

    const char *name = nullptr;
    std::uint8_t *data = nullptr;
    std::size_t size = 0;
    std::vector<std::uint8_t> ram;
    const backup_ram_info saved_ram;
    const std::uint8_t saved_type;
    const std::uint8_t saved_size_code;
    const std::uint32_t saved_mask;
};

// A memory's save in a scratch folder of its own, which holds a folder "sync": the save is the
// memory's own name there, or a link to "<link>-<name>" in the folder; target is the file the
// save lands in, shown the save's name in the messages.
struct save_in_test {
    save_in_test(backup_memory which, const char *link);
    backup_memory_in_test memory;
    scratch_folder folder;
    const std::string name, target, shown;
};

// What another program does to the save behind the player's back: a sync program renames its
// copy over the file, or writes into it and gives it the remote copy's time.
void rename_over(const scratch_folder &folder, const std::string &name,
                 const std::string &content);
void write_into(const std::string &path, const std::string &content);

// Holds the saves of a child process of the test between their write and their rename: the child
// says so on a pipe and waits until told to go on. Made before the fork.
class rename_hold {
public:
    rename_hold();
    ~rename_hold();
    rename_hold(const rename_hold &) = delete;
    rename_hold &operator=(const rename_hold &) = delete;
    void hold_here();       // in the child: each of its saves waits at its rename from now
    bool wait_until_held(); // returns once a save is held; false when the child ended first
    void go_on();           // lets the held save and every later one go

private:
    int said_[2] = {-1, -1};
    int go_on_[2] = {-1, -1};
};
