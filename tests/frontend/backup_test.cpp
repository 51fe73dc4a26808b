#include "backup_files.h"
#include "cd_backup_format.h"

#include "core/cart/backup_ram.h"
#include "core/cd/cd_unit.h"
#include "core/system.h"
#include "frontend_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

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

// Puts ram in as the cartridge's battery RAM (enabled, of the given size and kind) for one
// test, and the console's own record back when the test ends, however it ends.
struct battery_ram_in_test {
    explicit battery_ram_in_test(std::vector<std::uint8_t> &ram,
                                 std::uint32_t size = backup_ram_size, std::uint8_t kind = 0)
    {
        backup_ram.data = ram.data();
        backup_ram.enabled = 1;
        backup_ram.size = size;
        backup_ram.kind = kind;
    }
    ~battery_ram_in_test() { backup_ram = saved; }
    battery_ram_in_test(const battery_ram_in_test &) = delete;
    battery_ram_in_test &operator=(const battery_ram_in_test &) = delete;
    const backup_ram_info saved = backup_ram;
};

TEST(BackupFiles, GameSaveRoundTripsOnlyWhileBatteryRamIsEnabled)
{
    scratch_folder folder;
    std::vector<std::uint8_t> ram = pattern(backup_ram_size, 3);
    battery_ram_in_test in_test(ram);

    backup_ram.enabled = 0;
    app_save_backup_files();
    EXPECT_EQ(folder.read("game.srm"), "") << "no battery RAM: no file";

    backup_ram.enabled = 1;
    app_save_backup_files();
    EXPECT_EQ(file_bytes(folder, "game.srm"), ram);
    EXPECT_EQ(folder.read("game.srm.tmp"), "");

    std::vector<std::uint8_t> loaded(backup_ram_size, 0xEE);
    backup_ram.data = loaded.data();
    app_load_backup_files();
    EXPECT_EQ(loaded, ram);

    // A short file fills what it has and leaves the rest of the memory alone; it is saved
    // over at the memory's size without a copy.
    folder.write("game.srm", "ABC");
    std::fill(loaded.begin(), loaded.end(), 0xEE);
    app_load_backup_files();
    EXPECT_EQ(std::memcmp(loaded.data(), "ABC", 3), 0);
    EXPECT_EQ(loaded[3], 0xEE);
    app_save_backup_files();
    EXPECT_EQ(file_bytes(folder, "game.srm"), loaded);
    EXPECT_EQ(folder.read("game.srm.bak"), "");
}

// The file holds the battery RAM at its size: 64 KB for the EEPROMs and the RAMs of at most
// 64 KB, the declared size of a longer RAM (a tracker keeps its songs in 512 KB).
TEST(BackupFiles, GameSaveHoldsTheBatteryRamAtItsSize)
{
    const struct {
        std::uint32_t size;
        std::uint8_t kind;
        std::size_t file;
    } cases[] = {{0x10000, 0, 65536}, {0x80000, 0, 524288}, {0x40000, 0, 262144}, {0x80000, 1, 65536}};
    for (const auto &c : cases) {
        scratch_folder folder;
        SCOPED_TRACE(c.file);
        std::vector<std::uint8_t> ram = pattern(backup_ram_max_size, c.kind + 5);
        battery_ram_in_test in_test(ram, c.size, c.kind);
        app_save_backup_files();
        const std::vector<std::uint8_t> written = file_bytes(folder, "game.srm");
        EXPECT_EQ(written.size(), c.file);
        EXPECT_TRUE(std::equal(written.begin(), written.end(), ram.begin()));

        std::vector<std::uint8_t> loaded(backup_ram_max_size, 0xEE);
        backup_ram.data = loaded.data();
        app_load_backup_files();
        EXPECT_TRUE(std::equal(written.begin(), written.end(), loaded.begin()));
        if (c.file < loaded.size()) {
            EXPECT_EQ(loaded[c.file], 0xEE) << "nothing past the RAM";
        }
    }
}

// A file longer than the battery RAM is read up to the RAM's size and kept once as
// "game.srm.bak" before the first save cuts it.
TEST(BackupFiles, AGameSaveLongerThanTheRamIsKeptAsBakBeforeTheFirstSave)
{
    scratch_folder folder;
    const std::vector<std::uint8_t> old_file = pattern(backup_ram_size + 100, 4);
    folder.write("game.srm", std::string(old_file.begin(), old_file.end()));
    std::vector<std::uint8_t> ram(backup_ram_size, 0xEE);
    battery_ram_in_test in_test(ram);
    app_load_backup_files();
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), old_file.begin()));

    ram[0] ^= 0xFF;
    testing::internal::CaptureStderr();
    app_save_backup_files();
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("./game.srm.bak"), std::string::npos) << message;
    EXPECT_EQ(file_bytes(folder, "game.srm.bak"), old_file);
    EXPECT_EQ(file_bytes(folder, "game.srm"), ram);

    // Once: later saves leave the copy alone.
    folder.write("game.srm.bak", "copy");
    testing::internal::CaptureStderr();
    app_save_backup_files();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(folder.read("game.srm.bak"), "copy");
}

// Every file the player could not take whole keeps a copy of its own: an earlier copy is never
// written over, and the message names the copy's file.
TEST(BackupFiles, EachFileThatCannotBeTakenWholeGetsACopyOfItsOwn)
{
    scratch_folder folder;
    folder.write("game.srm.bak", "first copy");
    std::vector<std::uint8_t> ram(backup_ram_size, 0xEE);
    battery_ram_in_test in_test(ram);
    for (const char *kept : {"game.srm.bak.1", "game.srm.bak.2"}) {
        SCOPED_TRACE(kept);
        const std::string old_file = std::string(backup_ram_size + 1, 'x') + kept;
        folder.write("game.srm", old_file);
        app_load_backup_files();
        testing::internal::CaptureStderr();
        app_save_backup_files();
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(message, std::string("./game.srm is longer than the battery RAM: the previous "
                                       "file is kept as ./") +
                               kept + "\n");
        EXPECT_EQ(folder.read(kept), old_file);
        EXPECT_EQ(file_bytes(folder, "game.srm"), ram);
    }
    EXPECT_EQ(folder.read("game.srm.bak"), "first copy");
}

// Saves kept elsewhere through a symbolic link (a synced folder, say) are written through it:
// the link stays and its target gets the save, through a temporary file beside the target. A
// link that points nowhere makes the file where it points, when that folder exists.
TEST(BackupFiles, ASaveThatIsALinkIsWrittenThroughIt)
{
    const struct {
        const char *why;
        std::vector<std::pair<const char *, const char *>> links; // name, what it points to
        const char *target;                                       // inside the scratch folder
        bool target_exists;
    } cases[] = {
        {"relative link", {{"game.srm", "sync/game.srm"}}, "sync/game.srm", true},
        {"absolute link", {{"game.srm", "@/sync/saved.srm"}}, "sync/saved.srm", true},
        {"chain of links",
         {{"game.srm", "sync/link.srm"}, {"sync/link.srm", "deeper/game.srm"}},
         "sync/deeper/game.srm",
         true},
        {"link to no file yet", {{"game.srm", "sync/new.srm"}}, "sync/new.srm", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        scratch_folder folder;
        ASSERT_EQ(mkdir("sync", 0700), 0);
        ASSERT_EQ(mkdir("sync/deeper", 0700), 0);
        const std::vector<std::uint8_t> old_save = pattern(backup_ram_size, 2);
        if (c.target_exists)
            folder.write(c.target, std::string(old_save.begin(), old_save.end()));
        for (const auto &[name, to] : c.links) {
            const std::string where = to[0] == '@' ? folder.path() + (to + 1) : to;
            ASSERT_EQ(symlink(where.c_str(), name), 0);
        }
        std::vector<std::uint8_t> ram(backup_ram_size, 0xEE);
        battery_ram_in_test in_test(ram);
        app_load_backup_files();
        if (c.target_exists) {
            EXPECT_EQ(ram, old_save) << "read through the link";
        }
        ram[0] ^= 0x5A;
        testing::internal::CaptureStderr();
        app_save_backup_files();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        for (const auto &link : c.links) {
            struct stat info;
            ASSERT_EQ(lstat(link.first, &info), 0);
            EXPECT_TRUE(S_ISLNK(info.st_mode)) << link.first << " is still a link";
        }
        EXPECT_EQ(file_bytes(folder, c.target), ram);
        EXPECT_EQ(folder.read(std::string(c.target) + ".tmp"), "");
        EXPECT_EQ(folder.read("game.srm.tmp"), "");
    }
}

// A link into a folder that is not there cannot be saved through: that is said, and the link
// and the memory stay as they are for the next save.
TEST(BackupFiles, ALinkIntoNoFolderIsReportedAndKept)
{
    scratch_folder folder;
    const std::string where = folder.path() + "/unplugged/game.srm";
    ASSERT_EQ(symlink(where.c_str(), "game.srm"), 0);
    std::vector<std::uint8_t> ram = pattern(backup_ram_size, 8);
    battery_ram_in_test in_test(ram);
    app_load_backup_files();
    EXPECT_EQ(ram, pattern(backup_ram_size, 8));
    testing::internal::CaptureStderr();
    app_save_backup_files();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "could not save ./game.srm (a link to " + where + "): " + std::strerror(ENOENT) +
                  "\n");
    struct stat info;
    ASSERT_EQ(lstat("game.srm", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    // The folder comes back (a drive plugged in again): the next save reaches it.
    ASSERT_EQ(mkdir("unplugged", 0700), 0);
    app_save_backup_files();
    EXPECT_EQ(file_bytes(folder, "unplugged/game.srm"), ram);
}

// The periodic save reports a file it cannot write at its first failure, with the reason, and
// not again every 1,800 frames. The temporary file's name taken by a folder stops root too.
TEST(BackupFiles, ASaveThatKeepsFailingIsReportedOnce)
{
    scratch_folder folder;
    std::vector<std::uint8_t> ram = pattern(backup_ram_size, 6);
    battery_ram_in_test in_test(ram);
    app_load_backup_files();
    ASSERT_EQ(mkdir("game.srm.tmp", 0700), 0);

    testing::internal::CaptureStderr();
    app_save_backup_files();
    const std::string first = testing::internal::GetCapturedStderr();
    EXPECT_NE(first.find(std::string("could not save ./game.srm: ") + std::strerror(EISDIR)),
              std::string::npos)
        << first;
    EXPECT_EQ(first.find("previous save"), std::string::npos) << "there was none: " << first;
    testing::internal::CaptureStderr();
    app_save_backup_files();
    app_save_backup_files();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(folder.read("game.srm"), "");

    // The periodic saves' worker reports the same, whole, once in a run.
    app_load_backup_files();
    testing::internal::CaptureStderr();
    for (int save = 0; save < 3; ++save) {
        app_start_backup_save();
        app_wait_for_backup_save();
    }
    app_save_backup_files();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("could not save ./game.srm: ") + std::strerror(EISDIR) + "\n");
}

TEST(BackupFiles, AWriteThatFailsMidwayKeepsThePreviousSave)
{
    scratch_folder folder;
    const std::vector<std::uint8_t> old_save = pattern(backup_ram_size, 1);
    const std::vector<std::uint8_t> new_save = pattern(backup_ram_size, 9);
    ASSERT_EQ(backup_file_write("./game.srm", old_save.data(), old_save.size()), 1);

    // The file-size limit stops the write after 4 KB (with SIGXFSZ ignored, write fails).
    rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    const int result = backup_file_write("./game.srm", new_save.data(), new_save.size());
    const std::string message = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(result, 0);
    EXPECT_NE(message.find("could not save ./game.srm"), std::string::npos) << message;
    EXPECT_NE(message.find("the previous save is kept"), std::string::npos) << message;
    EXPECT_EQ(file_bytes(folder, "game.srm"), old_save);
    EXPECT_EQ(folder.read("game.srm.tmp"), "") << "the partial file is removed";
}

TEST(BackupFiles, AFolderThatCannotBeWrittenKeepsThePreviousSave)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    scratch_folder folder;
    const std::vector<std::uint8_t> old_save = pattern(256, 1);
    ASSERT_EQ(backup_file_write("./game.srm", old_save.data(), old_save.size()), 1);
    ASSERT_EQ(chmod(folder.path().c_str(), 0500), 0);
    testing::internal::CaptureStderr();
    const std::vector<std::uint8_t> new_save = pattern(256, 2);
    EXPECT_EQ(backup_file_write("./game.srm", new_save.data(), new_save.size()), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("could not save"), std::string::npos);
    chmod(folder.path().c_str(), 0700);
    EXPECT_EQ(file_bytes(folder, "game.srm"), old_save);
}

TEST(BackupFiles, CdFormatBlockAndSignature)
{
    const struct {
        std::size_t size;
        std::uint16_t n;
    } cases[] = {{8192, 125}, {512 * 1024, 8189}};
    for (const auto &c : cases) {
        std::vector<std::uint8_t> memory(c.size, 0xAA);
        EXPECT_FALSE(backup_cd_is_formatted(memory.data(), memory.size()));
        backup_cd_write_format_block(memory.data(), memory.size());
        EXPECT_TRUE(backup_cd_is_formatted(memory.data(), memory.size()));
        const std::uint8_t *block = memory.data() + c.size - 64;
        const std::uint8_t n_hi = static_cast<std::uint8_t>(c.n >> 8);
        const std::uint8_t n_lo = static_cast<std::uint8_t>(c.n);
        const std::uint8_t expected[64] = {
            '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', 0, 0, 0, 0, 0x40,
            n_hi, n_lo, n_hi, n_lo, n_hi, n_lo, n_hi, n_lo, 0, 0, 0, 0, 0, 0, 0, 0,
            'S', 'E', 'G', 'A', '_', 'C', 'D', '_', 'R', 'O', 'M', 0, 1, 0, 0, 0,
            'R', 'A', 'M', '_', 'C', 'A', 'R', 'T', 'R', 'I', 'D', 'G', 'E', '_', '_', '_'};
        EXPECT_EQ(std::memcmp(block, expected, 64), 0) << c.size;
        EXPECT_EQ(memory[c.size - 65], 0xAA) << "only the last 64 bytes are written";
        memory[c.size - 1] ^= 1;
        EXPECT_FALSE(backup_cd_is_formatted(memory.data(), memory.size()));
        // The first half of the block is not part of the signature.
        memory[c.size - 1] ^= 1;
        memory[c.size - 60] = 0;
        EXPECT_TRUE(backup_cd_is_formatted(memory.data(), memory.size()));
    }
}

// The periodic save writes a copy of the memory taken when it starts, on a thread of its own;
// a save that falls due while one is still being written waits for it and then writes the
// memory as it is then, so two saves never run side by side.
TEST(BackupFiles, APeriodicSaveIsWrittenApartAndTheNextOneWaitsForIt)
{
    scratch_folder folder;
    std::vector<std::uint8_t> ram = pattern(backup_ram_size, 11);
    battery_ram_in_test in_test(ram);
    app_load_backup_files();
    held_backup_save hold;
    app_start_backup_save();
    hold.wait_until_taken(1);
    EXPECT_FALSE(hold.taken_on_own_thread()) << "the save ran on the caller's thread";
    const std::vector<std::uint8_t> at_start = ram;
    const std::vector<std::uint8_t> later = pattern(backup_ram_size, 12);
    std::copy(later.begin(), later.end(), ram.begin());

    app_start_backup_save();
    app_poll_backup_save();
    EXPECT_EQ(hold.taken(), 1) << "a second save beside the one in flight";
    EXPECT_EQ(folder.read("game.srm"), "") << "the held save is written";
    hold.release();
    app_wait_for_backup_save();
    EXPECT_TRUE(file_bytes(folder, "game.srm") == at_start) << "not the memory at the start";

    app_poll_backup_save();
    hold.wait_until_taken(2);
    app_wait_for_backup_save();
    EXPECT_TRUE(file_bytes(folder, "game.srm") == later) << "not the memory at the poll";
    app_poll_backup_save();
    EXPECT_EQ(hold.taken(), 2) << "one save for the two that fell due";
}

// Quitting right after a periodic save: the save at exit waits for it and then writes the
// memory as it is at the quit, whole, so nothing of the last frames is lost.
TEST(BackupFiles, TheSaveAtExitWaitsForTheOneInFlightAndComesLast)
{
    scratch_folder folder;
    std::vector<std::uint8_t> ram = pattern(backup_ram_size, 13);
    battery_ram_in_test in_test(ram);
    app_load_backup_files();
    held_backup_save hold;
    app_start_backup_save();
    hold.wait_until_taken(1);
    const std::vector<std::uint8_t> at_quit = pattern(backup_ram_size, 14);
    std::copy(at_quit.begin(), at_quit.end(), ram.begin());
    app_save_backup_files();
    EXPECT_TRUE(hold.waited()) << "the save at exit did not wait for the one in flight";
    hold.release();
    app_wait_for_backup_save();
    EXPECT_TRUE(file_bytes(folder, "game.srm") == at_quit) << "not the memory at the quit";
    EXPECT_EQ(folder.read("game.srm.tmp"), "");
}

// One of the three backup memories in a test, put back as it was when the test ends.
enum class backup_memory { game, internal, cart };
constexpr backup_memory every_backup_memory[] = {backup_memory::game, backup_memory::internal,
                                                 backup_memory::cart};

struct backup_memory_in_test {
    explicit backup_memory_in_test(backup_memory which) : ram(backup_ram_size, 0xEE)
    {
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
    ~backup_memory_in_test()
    {
        backup_ram = saved_ram;
        system_type = saved_type;
        cd_unit.size_code = saved_size_code;
        cd_unit.address_mask = saved_mask;
    }
    backup_memory_in_test(const backup_memory_in_test &) = delete;
    backup_memory_in_test &operator=(const backup_memory_in_test &) = delete;

    std::string bytes() const { return {data, data + size}; }
    // A file the memory takes whole (the CD memories' formatted).
    std::string save_file(std::uint8_t seed) const
    {
        std::vector<std::uint8_t> v = pattern(size, seed);
        backup_cd_write_format_block(v.data(), v.size());
        return {v.begin(), v.end()};
    }

    const char *name = nullptr;
    std::uint8_t *data = nullptr;
    std::size_t size = 0;
    std::vector<std::uint8_t> ram;
    const backup_ram_info saved_ram = backup_ram;
    const std::uint8_t saved_type = system_type;
    const std::uint8_t saved_size_code = cd_unit.size_code;
    const std::uint32_t saved_mask = cd_unit.address_mask;
};

// A memory's save in a scratch folder of its own, which holds a folder "sync": the save is the
// memory's own name there, or a link to "<link>-<name>" in the folder; target is the file the
// save lands in, shown the save's name in the messages.
struct save_in_test {
    save_in_test(backup_memory which, const char *link)
        : memory(which), name(memory.name),
          target(link ? std::string(link) + "-" + name : name),
          shown(link ? folder.path() + "/" + target : "./" + name)
    {
        EXPECT_EQ(mkdir("sync", 0700), 0);
        if (link) {
            EXPECT_EQ(symlink(shown.c_str(), name.c_str()), 0);
        }
    }
    backup_memory_in_test memory;
    scratch_folder folder;
    const std::string name, target, shown;
};

// What another program does to the save behind the player's back: a sync program renames its
// copy over the file, or writes into it and gives it the remote copy's time.
void rename_over(const scratch_folder &folder, const std::string &name,
                 const std::string &content)
{
    folder.write(name + ".part", content);
    ASSERT_EQ(rename((name + ".part").c_str(), name.c_str()), 0);
}

void write_into(const std::string &path, const std::string &content)
{
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    const timespec remote[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(futimens(fd, remote), 0);
    close(fd);
}

// A save never writes over a file the player did not load: one that appeared at the save's
// place since start-up (a link into a folder mounted late, a file a sync program puts in
// place), or that replaced the loaded one, is kept first as the first free ".bak" beside it,
// and that is said once. The file the player wrote is then the one it has: its next save makes
// no copy.
TEST(BackupFiles, AFileThatAppearedOrWasReplacedSinceStartUpIsKeptBeforeASave)
{
    enum class step { none, save, appear_in_late_folder, appear, rename_over, write_into };
    const struct {
        const char *why;
        const char *link;       // the save is a link to this file of the folder, or null
        bool file_at_start;     // the player loads a file that it takes whole
        step before_save;       // after start-up
        step before_next_save;  // after the player's first save
        const char *reason;     // of the message, null when nothing is kept
    } cases[] = {
        {"a link into a folder missing at start, back holding a save", "late/save", false,
         step::save, step::appear_in_late_folder, "appeared after start-up"},
        {"a link whose file a sync program puts in place", "sync/save", false, step::appear,
         step::none, "appeared after start-up"},
        {"a link whose file a sync program replaces after a save", "sync/save", false,
         step::save, step::rename_over, "was replaced after start-up"},
        {"a loaded file replaced by a rename", nullptr, true, step::rename_over, step::none,
         "was replaced after start-up"},
        {"a loaded file written into with another time", nullptr, true, step::write_into,
         step::none, "was replaced after start-up"},
        {"a file that appears where there was none", nullptr, false, step::appear, step::none,
         "appeared after start-up"},
        {"the loaded file, untouched", nullptr, true, step::none, step::none, nullptr},
    };
    for (const backup_memory which : every_backup_memory) {
        for (const auto &c : cases) {
            save_in_test in_test(which, c.link);
            auto &[memory, folder, name, target, shown] = in_test;
            SCOPED_TRACE(name + ": " + c.why);
            const std::string loaded = memory.save_file(1), foreign = memory.save_file(2);
            if (c.file_at_start)
                folder.write(name, loaded);
            app_load_backup_files();
            if (c.file_at_start) {
                EXPECT_TRUE(memory.bytes() == loaded) << "not loaded whole";
            }
            memory.data[0] ^= 0x5A; // the game plays on
            const auto act = [&](step s) {
                switch (s) {
                case step::none:
                    break;
                case step::save:
                    app_save_backup_files();
                    break;
                case step::appear_in_late_folder:
                    ASSERT_EQ(mkdir("late", 0700), 0);
                    [[fallthrough]];
                case step::appear:
                    folder.write(target, foreign);
                    break;
                case step::rename_over:
                    rename_over(folder, target, foreign);
                    break;
                case step::write_into:
                    write_into(target, foreign);
                    break;
                }
            };
            testing::internal::CaptureStderr();
            act(c.before_save);
            app_save_backup_files();
            act(c.before_next_save);
            app_save_backup_files();
            std::string message = testing::internal::GetCapturedStderr();
            // The first save through a link into no folder fails, and says so.
            if (c.before_save == step::save && c.link && std::string(c.link) == "late/save") {
                const std::size_t end = message.find('\n');
                EXPECT_NE(message.find("could not save"), std::string::npos) << message;
                message.erase(0, end + 1);
            }
            if (c.reason) {
                EXPECT_EQ(message, "./" + name + " " + c.reason +
                                       (c.reason[0] == 'a' ? ", so the game did not load it"
                                                           : " by a file the game did not load") +
                                       ": the previous file is kept as " + shown + ".bak\n");
                EXPECT_TRUE(folder.read(target + ".bak") == foreign) << "not kept";
            } else {
                EXPECT_EQ(message, "");
            }
            EXPECT_TRUE(folder.read(target) == memory.bytes()) << "not saved";

            // The player's own save is the file it has now.
            memory.data[1] ^= 0x5A;
            testing::internal::CaptureStderr();
            app_save_backup_files();
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(folder.read(target + ".bak.1"), "");
            EXPECT_TRUE(folder.read(target) == memory.bytes()) << "not saved";
        }
    }
}

// Loads the battery RAM ram (in the folder's game.srm), changes it as a game does and saves;
// returns what the save said.
std::string load_change_and_save(std::vector<std::uint8_t> &ram)
{
    app_load_backup_files();
    ram[0] ^= 0xFF;
    testing::internal::CaptureStderr();
    app_save_backup_files();
    return testing::internal::GetCapturedStderr();
}

// A save keeps the permission bits of the file it replaces (the umask does not take any away),
// and so does a copy kept as ".bak"; a new file gets 0666 less the umask.
TEST(BackupFiles, ASaveKeepsThePermissionBitsOfTheFileItReplaces)
{
    const mode_t umask_before = umask(022);
    const struct {
        mode_t mode; // of the file at start, 0 for none
        std::size_t length;
        mode_t saved;
    } cases[] = {{0600, backup_ram_size, 0600},
                 {0660, backup_ram_size, 0660},
                 {0400, backup_ram_size, 0400},
                 {0600, backup_ram_size + 1, 0600}, // kept as ".bak" first
                 {0, 0, 0644}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        scratch_folder folder;
        if (c.mode) {
            folder.write("game.srm", std::string(c.length, 'x'));
            ASSERT_EQ(chmod("game.srm", c.mode), 0);
        }
        std::vector<std::uint8_t> ram(backup_ram_size, 0xEE);
        battery_ram_in_test in_test(ram);
        load_change_and_save(ram);
        app_save_backup_files();
        struct stat info;
        ASSERT_EQ(stat("game.srm", &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.saved);
        EXPECT_TRUE(file_bytes(folder, "game.srm") == ram) << "not saved";
        if (c.length > backup_ram_size) {
            ASSERT_EQ(stat("game.srm.bak", &info), 0);
            EXPECT_EQ(info.st_mode & 0777, c.mode);
        }
    }
    umask(umask_before);
}

// The save is a new file renamed into the old one's name: a second hard link to the old file
// keeps the save as it was and is no longer written, and the save file has no other name.
TEST(BackupFiles, ASaveFileWithASecondHardLinkGetsAFileOfItsOwn)
{
    scratch_folder folder;
    const std::vector<std::uint8_t> old_save = pattern(backup_ram_size, 16);
    folder.write("game.srm", std::string(old_save.begin(), old_save.end()));
    ASSERT_EQ(link("game.srm", "other.srm"), 0);
    std::vector<std::uint8_t> ram(backup_ram_size, 0xEE);
    battery_ram_in_test in_test(ram);
    EXPECT_EQ(load_change_and_save(ram), "") << "the loaded file: no copy";
    EXPECT_TRUE(file_bytes(folder, "game.srm") == ram) << "not saved";
    EXPECT_TRUE(file_bytes(folder, "other.srm") == old_save) << "the other name changed";
    struct stat info;
    ASSERT_EQ(stat("game.srm", &info), 0);
    EXPECT_EQ(info.st_nlink, 1u);
}

// A save that leads to a pipe (mkfifo pipe; ln -s pipe game.srm) is never opened: opening a pipe
// for reading waits for a writer, and the player would hang before its first frame. It is not
// read, and that is said once.
TEST(BackupFiles, ASaveLinkToAPipeIsNeitherOpenedNorReadAtStartUp)
{
    for (const backup_memory which : every_backup_memory) {
        backup_memory_in_test memory(which);
        SCOPED_TRACE(memory.name);
        scratch_folder folder;
        ASSERT_EQ(mkfifo("pipe", 0600), 0);
        ASSERT_EQ(symlink("pipe", memory.name), 0);
        testing::internal::CaptureStderr();
        std::atomic<bool> loaded{false};
        std::thread load([&] {
            app_load_backup_files();
            loaded = true;
        });
        // Waits for the load to end or to open the pipe: a reader waiting in open lets a
        // writer's non-blocking open in, and the writer's close then lets that reader go on.
        bool opened = false;
        while (!loaded && !opened) {
            const int fd = open("pipe", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                opened = true;
                close(fd);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        load.join();
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(opened) << "the load opened the pipe and waited for a writer";
        EXPECT_EQ(message, "./" + std::string(memory.name) +
                               " (a link to ./pipe) is a pipe, not a file: it is not read, and "
                               "the game's saves are not kept\n");
        struct stat info;
        ASSERT_EQ(lstat("pipe", &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
}

// A save never replaces nor writes into what is not a regular file: a link to a device node (a
// link to /dev/null throws the saves away; as root, renaming over it would replace the node) or
// to a pipe keeps its node, whether it was there at start-up or came since, and that the save is
// not kept is said once. The node here is a copy of /dev/null's in the test's own folder.
TEST(BackupFiles, ASaveLeadingToADeviceOrAPipeLeavesTheNodeAndSaysTheSaveIsNotKept)
{
    enum class node { device, pipe };
    const struct {
        const char *why;
        node kind;
        bool at_start; // the node is there when the files are loaded
        bool linked;   // the save is a link to the node, else the node itself
    } cases[] = {
        {"a link to a device node at start-up", node::device, true, true},
        {"a link to a device node made since start-up", node::device, false, true},
        {"a device node in the save's place", node::device, true, false},
        {"a link to a pipe made since start-up", node::pipe, false, true},
    };
    for (const backup_memory which : every_backup_memory) {
        for (const auto &c : cases) {
            backup_memory_in_test memory(which);
            SCOPED_TRACE(std::string(memory.name) + ": " + c.why);
            scratch_folder folder;
            const std::string name = memory.name;
            const std::string node_name = c.linked ? "node" : name;
            const auto make_node = [&] {
                if (c.kind == node::pipe)
                    return mkfifo(node_name.c_str(), 0600) == 0;
                return mknod(node_name.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
            };
            testing::internal::CaptureStderr();
            if (!c.at_start)
                app_load_backup_files(); // no file yet: nothing to read
            if (!make_node()) {
                testing::internal::GetCapturedStderr();
                GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
            }
            if (c.linked) {
                ASSERT_EQ(symlink("node", name.c_str()), 0);
            }
            if (c.at_start)
                app_load_backup_files();
            memory.data[0] ^= 0x5A; // the game plays on
            app_save_backup_files();
            app_start_backup_save();
            app_wait_for_backup_save();
            app_save_backup_files();
            const std::string message = testing::internal::GetCapturedStderr();

            const std::string shown = "./" + name + (c.linked ? " (a link to ./node)" : "") +
                                      (c.kind == node::pipe ? " is a pipe" : " is a device") +
                                      ", not a file: ";
            EXPECT_EQ(message, shown + (c.at_start ? "it is not read, and the game's saves are "
                                                     "not kept\n"
                                                   : "the save is not kept\n"));
            struct stat info;
            ASSERT_EQ(lstat(node_name.c_str(), &info), 0);
            if (c.kind == node::device) {
                EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the node was replaced";
                EXPECT_EQ(info.st_rdev, makedev(1, 3));
            } else {
                EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe was replaced";
            }
            if (c.linked) {
                ASSERT_EQ(lstat(name.c_str(), &info), 0);
                EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
            }
            EXPECT_NE(access((node_name + ".tmp").c_str(), F_OK), 0) << "a temporary file is left";
            EXPECT_NE(access((name + ".bak").c_str(), F_OK), 0);
        }
    }
}

// A save cut short (the player killed after writing "<name>.tmp", before renaming it) leaves
// the temporary file beside the file the save goes to; the save itself is whole. Start-up
// removes a regular file of that name, which only the player writes; anything else there is
// left as it is, and said, for saves cannot be written while it stands.
TEST(BackupFiles, AStaleTemporaryFileIsRemovedAtStartUp)
{
    enum class leftover { file, link, folder };
    const struct {
        const char *why;
        const char *link; // the save is a link to this file of the folder, or null
        leftover kind;
        const char *said; // what start-up says of it after the name, or null
    } cases[] = {
        {"beside the save", nullptr, leftover::file, nullptr},
        {"beside the file a link leads to", "sync/save", leftover::file, nullptr},
        {"a link to another file", nullptr, leftover::link,
         " is a link, not the player's temporary file: it is left as it is, and the saves of "},
        {"a folder", nullptr, leftover::folder,
         " is a folder, not the player's temporary file: it is left as it is, and the saves of "},
    };
    for (const backup_memory which : every_backup_memory) {
        for (const auto &c : cases) {
            save_in_test in_test(which, c.link);
            auto &[memory, folder, name, target, shown] = in_test;
            SCOPED_TRACE(name + ": " + c.why);
            const std::string whole = memory.save_file(1);
            folder.write(target, whole);
            const std::string temporary = target + ".tmp";
            switch (c.kind) {
            case leftover::file:
                folder.write(temporary, whole.substr(0, 4096)); // cut short
                break;
            case leftover::link:
                folder.write("other", "another file");
                ASSERT_EQ(symlink("other", temporary.c_str()), 0);
                break;
            case leftover::folder:
                ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
                break;
            }
            testing::internal::CaptureStderr();
            app_load_backup_files();
            const std::string message = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(memory.bytes() == whole) << "the save was not loaded";
            struct stat info;
            if (!c.said) {
                EXPECT_EQ(message, "");
                EXPECT_NE(lstat(temporary.c_str(), &info), 0) << "the stale file is left";
                memory.data[0] ^= 0x5A;
                app_save_backup_files();
                EXPECT_TRUE(folder.read(target) == memory.bytes()) << "not saved";
                continue;
            }
            EXPECT_EQ(message, shown + ".tmp" + c.said + "./" + name + " fail while it is there\n");
            ASSERT_EQ(lstat(temporary.c_str(), &info), 0);
            EXPECT_EQ(c.kind == leftover::link, S_ISLNK(info.st_mode));
            EXPECT_EQ(c.kind == leftover::folder, S_ISDIR(info.st_mode));
            // The save is refused rather than written through the name or renamed from it.
            memory.data[0] ^= 0x5A;
            testing::internal::CaptureStderr();
            app_save_backup_files();
            EXPECT_NE(testing::internal::GetCapturedStderr().find("could not save ./" + name),
                      std::string::npos);
            ASSERT_EQ(lstat(target.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode)) << "the save was replaced by the name";
            EXPECT_TRUE(folder.read(target) == whole) << "the previous save is not kept";
            if (c.kind == leftover::link) {
                EXPECT_EQ(folder.read("other"), "another file");
            }
        }
    }
}

} // namespace
