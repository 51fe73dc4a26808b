/*
 * Puts a chosen backup memory in place for a test, builds and reads its save files, imitates other
 * programs that touch a save, and pauses a child process at its rename. The memory fixtures record
 * the emulator's globals before changing them and write them back in their destructors. File
 * helpers use relative names, so they act on the working directory. The pause goes through a
 * process-wide hook and two pipes, which have to exist before the fork so that both processes
 * share them.
 */
#include "backup_fixtures.h"

#include "backup_files.h"
#include "save_file.h"
#include "core/cd/cd_backup_format.h"
#include "core/cd/cd_unit.h"
#include "core/system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The i >> 8 term keeps neighbouring 256-byte blocks from being equal: i * 7 alone repeats every
// 256 bytes, but byte 256 is seed + 1792 + 1, which wraps to seed + 1.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed)
{
    std::vector<std::uint8_t> v(size);
    for (std::size_t i = 0; i < size; ++i)
        v[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

std::vector<std::uint8_t> file_bytes(const scratch_folder &folder, const char *name)
{
    const std::string s = folder.read(name);
    return {s.begin(), s.end()};
}

std::vector<std::string> temporaries_in(const std::string &folder)
{
    std::vector<std::string> found;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return found;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::size_t at = name.find(".tmp");
        // Accepts "game.srm.tmp" and "game.srm.tmp.12.3" but not "game.srm.tmpx"; the length test
        // comes first, so the index stays inside the name.
        if (at != std::string::npos && (at + 4 == name.size() || name[at + 4] == '.'))
            found.push_back(name);
    }
    closedir(dir);
    // readdir promises no order, so sorting lets a test compare against a fixed list.
    std::sort(found.begin(), found.end());
    return found;
}

battery_ram_in_test::battery_ram_in_test(std::vector<std::uint8_t> &ram, std::uint32_t size,
                                         std::uint8_t kind)
{
    // The member saved has already copied the old record by now. Only a pointer to ram is stored,
    // so the vector must outlive this object and not be resized.
    backup_ram.data = ram.data();
    backup_ram.enabled = 1;
    backup_ram.size = size;
    backup_ram.kind = kind;
}

battery_ram_in_test::~battery_ram_in_test() { backup_ram = saved; }

std::string load_change_and_save(std::vector<std::uint8_t> &ram)
{
    app_load_backup_files();
    ram[0] ^= 0xFF;
    testing::internal::CaptureStderr();
    app_save_backup_files();
    return testing::internal::GetCapturedStderr();
}

backup_memory_in_test::backup_memory_in_test(backup_memory which)
    : ram(backup_ram_size, 0xEE), saved_ram(backup_ram), saved_type(system_type),
      saved_size_code(cd_unit.size_code), saved_mask(cd_unit.address_mask)
{
    // Off for the CD memories; only the game case turns it on again.
    backup_ram.enabled = 0;
    system_type = which == backup_memory::game ? system_md : system_mcd;
    cd_unit.size_code = which == backup_memory::cart ? 6 : 0;
    cd_unit.address_mask = 0x7FFFF;
    switch (which) {
    case backup_memory::game:
        name = "game.srm";
        backup_ram.data = ram.data();
        backup_ram.enabled = 1;
        backup_ram.size = backup_ram_size;
        backup_ram.kind = 0;
        data = ram.data();
        size = ram.size();
        break;
    case backup_memory::internal:
        name = "scd.brm";
        data = cd_unit.backup_ram;
        size = sizeof cd_unit.backup_ram;
        break;
    case backup_memory::cart:
        name = "cart.brm";
        data = cd_unit.storage;
        size = 512 * 1024;
        break;
    }
    std::memset(data, 0, size);
}

// Runs before the member ram is destroyed, so backup_ram does not keep a pointer into freed
// memory.
backup_memory_in_test::~backup_memory_in_test()
{
    backup_ram = saved_ram;
    system_type = saved_type;
    cd_unit.size_code = saved_size_code;
    cd_unit.address_mask = saved_mask;
}

std::string backup_memory_in_test::save_file(std::uint8_t seed) const
{
    std::vector<std::uint8_t> v = pattern(size, seed);
    cd_backup_format_write(v.data(), v.size());
    return {v.begin(), v.end()};
}

// Members initialise in declaration order, so folder and target are ready for shown. Link
// "sync/save" with game.srm gives target "sync/save-game.srm"; the link may dangle until a test
// creates that file.
save_in_test::save_in_test(backup_memory which, const char *link)
    : memory(which), name(memory.name), target(link ? std::string(link) + "-" + name : name),
      shown(link ? folder.path() + "/" + target : "./" + name)
{
    EXPECT_EQ(mkdir("sync", 0700), 0);
    if (link) {
        EXPECT_EQ(symlink(shown.c_str(), name.c_str()), 0);
    }
}

void rename_over(const scratch_folder &folder, const std::string &name,
                 const std::string &content)
{
    // Renaming replaces the name itself, even a symbolic link, so a linked save needs its target
    // passed here.
    folder.write(name + ".part", content);
    ASSERT_EQ(rename((name + ".part").c_str(), name.c_str()), 0);
}

void write_into(const std::string &path, const std::string &content)
{
    // Without O_CREAT or O_TRUNC the file must exist, stays the same inode, and keeps any tail
    // beyond the new content.
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    const timespec remote[2] = {{1000000000, 0}, {1000000000, 0}};
    // Set after the write, which would otherwise update the modification time again.
    ASSERT_EQ(futimens(fd, remote), 0);
    close(fd);
}

namespace {

int held_said = -1, held_go_on = -1;

void hold_at_rename(const std::string &)
{
    const char byte = 1;
    if (held_said < 0 || write(held_said, &byte, 1) != 1)
        return;
    char answer;
    // The read ends with 0 bytes once every write end of the pipe is closed, and clearing
    // held_said then lets later saves pass without stopping.
    if (read(held_go_on, &answer, 1) != 1)
        held_said = -1; // told to go on for good
}

} // namespace

rename_hold::rename_hold()
{
    EXPECT_EQ(pipe(said_), 0);
    EXPECT_EQ(pipe(go_on_), 0);
}

rename_hold::~rename_hold()
{
    for (const int fd : {said_[0], said_[1], go_on_[0], go_on_[1]})
        if (fd >= 0)
            close(fd);
}

void rename_hold::hold_here()
{
    close(said_[0]);
    // If the child kept its own copy of this write end, its read would never see the end of the
    // pipe.
    close(go_on_[1]);
    said_[0] = go_on_[1] = -1;
    held_said = said_[1];
    held_go_on = go_on_[0];
    save_file_rename_hook = hold_at_rename;
}

bool rename_hold::wait_until_held()
{
    if (said_[1] >= 0) { // the child's end: a child that ends closes the pipe
        close(said_[1]);
        said_[1] = -1;
    }
    char byte;
    return read(said_[0], &byte, 1) == 1;
}

void rename_hold::go_on()
{
    // Closing rather than sending a byte releases the current wait and is a lasting signal; a
    // second call does nothing.
    if (go_on_[1] >= 0)
        close(go_on_[1]);
    go_on_[1] = -1;
}
