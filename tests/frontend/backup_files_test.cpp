// The backup files' policy: which memory is read and saved, at what size, what is kept under
// ".bak" before a save replaces it, what is said, and which player of a folder saves.
#include "backup_files.h"
#include "backup_fixtures.h"
#include "save_file.h"

#include "core/cart/backup_ram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {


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
    EXPECT_EQ(temporaries_in(), std::vector<std::string>{});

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


// A file shorter than the battery RAM fills its start: the load says so once, and what the rest
// starts as; a file that fills the RAM, or none, is loaded without a word.
TEST(BackupFiles, AGameSaveShorterThanTheRamIsSaidAtLoad)
{
    const struct {
        const char *file; // null: no file
        std::size_t length;
        std::string said;
    } cases[] = {
        {"ABC", 3,
         "./game.srm is shorter than the battery RAM (3 of 65536 bytes): it fills the RAM's "
         "start, and the rest starts as a fresh RAM, 0xEE bytes\n"},
        {"", 0,
         "./game.srm is shorter than the battery RAM (0 of 65536 bytes): it fills the RAM's "
         "start, and the rest starts as a fresh RAM, 0xEE bytes\n"},
        {"x", backup_ram_size, ""},
        {nullptr, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        scratch_folder folder;
        if (c.file)
            folder.write("game.srm",
                         std::string(c.file).append(c.length - std::strlen(c.file), 'x'));
        std::vector<std::uint8_t> ram(backup_ram_size, 0xEE);
        battery_ram_in_test in_test(ram);
        testing::internal::CaptureStderr();
        app_load_backup_files();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        testing::internal::CaptureStderr();
        app_save_backup_files();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said again at the save";
    }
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

// The periodic save reports a file it cannot write at its first failure, with the reason, and
// not again every 1,800 frames; the previous save, when there is one, is kept and that is said.
// Here other files have every temporary name the save tries (folders, which stop root too).
TEST(BackupFiles, ASaveThatKeepsFailingIsReportedOnce)
{
    for (const bool previous : {false, true}) {
        SCOPED_TRACE(previous ? "after a save" : "before any save");
        scratch_folder folder;
        std::vector<std::uint8_t> ram = pattern(backup_ram_size, 6);
        battery_ram_in_test in_test(ram);
        app_load_backup_files();
        if (previous)
            app_save_backup_files();
        const std::vector<std::uint8_t> saved = ram;
        for (unsigned n = 0; n < 16; ++n)
            ASSERT_EQ(mkdir(save_file_temporary_name("./game.srm", n).c_str(), 0700), 0);
        const std::string said =
            "could not save ./game.srm: other files have every name it is written under first "
            "(./game.srm.tmp." +
            std::to_string(getpid()) + ".0 to .15)" +
            (previous ? "; the previous save is kept\n" : "\n");
        ram[0] ^= 0xFF;

        testing::internal::CaptureStderr();
        app_save_backup_files();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
        testing::internal::CaptureStderr();
        app_save_backup_files();
        app_save_backup_files();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(folder.read("game.srm") ==
                    (previous ? std::string(saved.begin(), saved.end()) : ""));

        // The periodic saves' worker reports the same, whole, once in a run.
        app_load_backup_files();
        testing::internal::CaptureStderr();
        for (int save = 0; save < 3; ++save) {
            app_start_backup_save();
            app_wait_for_backup_save();
        }
        app_save_backup_files();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
    }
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
            // Plain references, not a structured binding: the lambda below uses them, and clang
            // before 16 cannot capture a binding.
            backup_memory_in_test &memory = in_test.memory;
            const scratch_folder &folder = in_test.folder;
            const std::string &name = in_test.name, &target = in_test.target,
                              &shown = in_test.shown;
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

// A game.srm far larger than memory (1 TB, sparse) is kept as it is, under its ".bak" name,
// without being read or copied: the save neither aborts for want of memory nor fills the disk.
TEST(BackupFiles, AGameSaveOfATerabyteIsKeptWithoutBeingRead)
{
    scratch_folder folder;
    folder.write("game.srm", "start of the file");
    if (truncate("game.srm", 1099511627776) != 0)
        GTEST_SKIP() << "no 1 TB sparse file here: " << std::strerror(errno);
    std::vector<std::uint8_t> ram(backup_ram_size, 0xEE);
    battery_ram_in_test in_test(ram);
    EXPECT_EQ(load_change_and_save(ram), "./game.srm is longer than the battery RAM: the previous "
                                         "file is kept as ./game.srm.bak\n");
    struct stat info;
    ASSERT_EQ(stat("game.srm.bak", &info), 0);
    EXPECT_EQ(info.st_size, 1099511627776);
    EXPECT_TRUE(file_bytes(folder, "game.srm") == ram) << "not saved";
}

// A file system without hard links and without a rename that refuses to replace (FAT and exFAT
// through FUSE): the link fails with EPERM and the no-replace rename with EINVAL, as there.
struct fat_file_system_in_test {
    fat_file_system_in_test()
    {
        save_file_link_call = [](const char *, const char *) { return errno = EPERM, -1; };
        save_file_rename_noreplace_call = [](const char *, const char *) {
            return errno = EINVAL, -1;
        };
    }
    ~fat_file_system_in_test()
    {
        save_file_link_call = link_call;
        save_file_rename_noreplace_call = rename_call;
    }
    decltype(save_file_link_call) link_call = save_file_link_call;
    decltype(save_file_rename_noreplace_call) rename_call = save_file_rename_noreplace_call;
};

// There a file that must be kept is renamed to the first free ".bak" name, an earlier copy
// left as it is, and the save goes on.
TEST(BackupFiles, WithoutHardLinksOrANoReplaceRenameAFileIsKeptByRenameAndTheSaveGoesOn)
{
    const struct {
        const char *earlier_copy; // already beside the file, or null
        const char *kept;
    } cases[] = {{nullptr, "game.srm.bak"}, {"game.srm.bak", "game.srm.bak.1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kept);
        scratch_folder folder;
        fat_file_system_in_test fat;
        if (c.earlier_copy)
            folder.write(c.earlier_copy, "earlier copy");
        const std::string old_file(70000, 'o');
        folder.write("game.srm", old_file);
        std::vector<std::uint8_t> ram(backup_ram_size, 0xEE);
        battery_ram_in_test in_test(ram);
        EXPECT_EQ(load_change_and_save(ram),
                  std::string("./game.srm is longer than the battery RAM: the previous file is "
                              "kept as ./") +
                      c.kept + "\n");
        EXPECT_TRUE(folder.read(c.kept) == old_file) << "not kept whole";
        if (c.earlier_copy) {
            EXPECT_EQ(folder.read(c.earlier_copy), "earlier copy");
        }
        EXPECT_TRUE(file_bytes(folder, "game.srm") == ram) << "not saved";
    }
}

// The players' battery RAM: 512 KB, so a save's write lasts long enough to be caught at.
constexpr std::uint32_t player_ram_size = 0x80000;

// A player in a child process of the test, working in folder (of the test's folder): it takes
// its locks, loads, says so on the pipe whose read end is returned in said, then saves its RAM
// (marked with the player's number and a count) as fast as it can, saying so after each save,
// until it is killed. Its standard error goes to "player-<number>.err" in the test's folder.
pid_t start_player(int number, int &said, const char *folder = ".")
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid != 0) {
        close(ends[1]); // a player that ends closes the pipe
        said = ends[0];
        return pid;
    }
    close(ends[0]);
    const std::string err = "player-" + std::to_string(number) + ".err";
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 2) < 0 || chdir(folder) != 0)
        _exit(1);
    std::vector<std::uint8_t> ram(player_ram_size, 0);
    battery_ram_in_test in_test(ram, player_ram_size);
    app_lock_backup_files();
    app_load_backup_files();
    for (unsigned count = 0;; ++count) {
        const char byte = 1;
        if (write(ends[1], &byte, 1) != 1)
            _exit(1);
        const std::vector<std::uint8_t> now =
            pattern(player_ram_size, static_cast<std::uint8_t>(number * 64 + count % 64));
        std::copy(now.begin(), now.end(), ram.begin());
        app_save_backup_files();
    }
}

// The player whose RAM the file holds whole, 0 for none (a pattern's first byte is its seed).
int whose_save(const std::string &file)
{
    if (file.empty())
        return 0;
    const std::uint8_t seed = static_cast<std::uint8_t>(file[0]);
    const std::vector<std::uint8_t> ram = pattern(player_ram_size, seed);
    return file == std::string(ram.begin(), ram.end()) ? seed / 64 : 0;
}

// Reads the bytes a player writes on its pipe until it has said so that many times or ended.
void wait_for(int pipe, int times)
{
    for (char byte; times > 0 && read(pipe, &byte, 1) == 1;)
        --times;
}

// How many times the player has said so since the last call, without waiting.
int said_since(int pipe)
{
    char bytes[64];
    const ssize_t n = read(pipe, bytes, sizeof bytes);
    return n > 0 ? static_cast<int>(n) : 0;
}

// Starts player 1 in first and, once it has loaded, player 2 in second; lets both save as fast
// as they can and kills them together mid-save, as soon as file is seen cut short or after 20
// saves each.
void let_two_players_save(const char *first, const char *second, const std::string &file)
{
    int said[2];
    pid_t players[2];
    players[0] = start_player(1, said[0], first);
    ASSERT_GT(players[0], 0);
    wait_for(said[0], 1);
    players[1] = start_player(2, said[1], second);
    ASSERT_GT(players[1], 0);
    wait_for(said[1], 1);
    fcntl(said[0], F_SETFL, O_NONBLOCK);
    fcntl(said[1], F_SETFL, O_NONBLOCK);
    int saves[2] = {0, 0};
    struct stat info;
    while ((saves[0] < 20 || saves[1] < 20) &&
           (stat(file.c_str(), &info) != 0 || info.st_size == player_ram_size)) {
        saves[0] += said_since(said[0]);
        saves[1] += said_since(said[1]);
    }
    kill(players[0], SIGKILL);
    kill(players[1], SIGKILL);
    int status;
    waitpid(players[0], &status, 0);
    waitpid(players[1], &status, 0);
    close(said[0]);
    close(said[1]);
}

// Two players of one game started in one folder: the first writes the folder's saves, and the
// second runs without writing them, which it says once at start-up. Writing both, each save of
// one would take the other's file for one put in its place and keep it as a ".bak" (hundreds an
// hour, then no save at all), and two saves sharing one temporary file could truncate the file
// that the other had just renamed into place, which a kill then left empty. Both players save
// as fast as they can and are killed together mid-save, as soon as game.srm is seen cut short
// or after 20 saves each, over and over: game.srm is always the first player's save, whole,
// and there is no ".bak". A temporary file that no player can own (the lock holder's folder
// has no other writer) is removed at the lock holder's start-up.
TEST(BackupFiles, TwoPlayersInOneFolderKeepOneWholeSave)
{
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE(trial);
        scratch_folder folder;
        // Its writer's pid is this test's, which runs: only the lock says it is not in use.
        const std::string stale = "game.srm.tmp." + std::to_string(getpid()) + ".0";
        folder.write(stale, "cut short");
        let_two_players_save(".", ".", "game.srm");
        EXPECT_NE(access(stale.c_str(), F_OK), 0) << "the stale temporary file is left";
        const std::string saved = folder.read("game.srm");
        EXPECT_EQ(whose_save(saved), 1) << saved.size() << " bytes";
        EXPECT_NE(access("game.srm.bak", F_OK), 0) << "a .bak appeared";
        EXPECT_EQ(folder.read("player-1.err"), "");
        EXPECT_EQ(folder.read("player-2.err"),
                  "another player running in this folder keeps its saves: this one does not "
                  "write ./game.srm\n");
        if (HasFailure())
            break;
    }
}

// Two folders whose saves lead to one file through symbolic links (a synced folder that two
// copies of the game save in, or one folder's save linked into another's): the lock follows the
// save, so the player that reaches the file second writes nothing, as in one folder. Writing
// both, each save would keep the other's file as a ".bak" and the file would flip between the
// two games. The folder is locked whether the file is there yet or not, and wherever the links
// lead (here through a link to the folder too).
TEST(BackupFiles, TwoPlayersWhoseSavesLinkToOneFileKeepOneWholeSave)
{
    const std::string second_of_one_folder =
        "another player running in this folder keeps its saves: this one does not write "
        "./game.srm\n";
    const struct {
        const char *why;
        const char *first, *second; // the players' folders
        std::vector<std::pair<const char *, const char *>> links; // name, what it points to
        const char *file;                                       // where the saves go
        bool file_there;
        std::string second_says;
    } cases[] = {
        {"both through links to a file",
         "f1", "f2",
         {{"f1/game.srm", "../shared/save.srm"}, {"f2/game.srm", "../shared/save.srm"}},
         "shared/save.srm", true,
         "another player running saves in ./../shared, where ./game.srm leads: this one does not "
         "write ./game.srm\n"},
        {"both through links to no file yet",
         "f1", "f2",
         {{"f1/game.srm", "../shared/save.srm"}, {"f2/game.srm", "../shared/save.srm"}},
         "shared/save.srm", false,
         "another player running saves in ./../shared, where ./game.srm leads: this one does not "
         "write ./game.srm\n"},
        {"one through a link to the folder",
         "f1", "f2",
         {{"alias", "shared"}, {"f1/game.srm", "../shared/save.srm"},
          {"f2/game.srm", "../alias/save.srm"}},
         "shared/save.srm", true,
         "another player running saves in ./../alias, where ./game.srm leads: this one does not "
         "write ./game.srm\n"},
        {"the second in the folder the first's link leads to",
         "x", "y", {{"x/game.srm", "../y/game.srm"}}, "y/game.srm", true, second_of_one_folder},
        {"the second through a link into the first's folder",
         "y", "x", {{"x/game.srm", "../y/game.srm"}}, "y/game.srm", true,
         "another player running saves in ./../y, where ./game.srm leads: this one does not write "
         "./game.srm\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        scratch_folder folder;
        for (const char *name : {"f1", "f2", "shared", "x", "y"})
            ASSERT_EQ(mkdir(name, 0700), 0);
        for (const auto &[name, to] : c.links)
            ASSERT_EQ(symlink(to, name), 0);
        if (c.file_there) {
            const std::vector<std::uint8_t> old_save = pattern(player_ram_size, 0);
            folder.write(c.file, std::string(old_save.begin(), old_save.end()));
        }
        let_two_players_save(c.first, c.second, c.file);
        const std::string saved = folder.read(c.file);
        EXPECT_EQ(whose_save(saved), 1) << saved.size() << " bytes";
        EXPECT_NE(access((std::string(c.file) + ".bak").c_str(), F_OK), 0) << "a .bak appeared";
        EXPECT_EQ(folder.read("player-1.err"), "");
        EXPECT_EQ(folder.read("player-2.err"), c.second_says);
    }
}

// Every memory's save takes the lock of the folder it leads to: a second player whose one linked
// save (of the three) leads into the folder that the first player's link leads to writes none of
// its saves, the ones in its own folder included, and names them.
TEST(BackupFiles, EachMemorysSaveLocksTheFolderItsLinkLeadsTo)
{
    const struct {
        backup_memory which;
        const char *not_written;
    } cases[] = {
        {backup_memory::game, "./game.srm"},
        {backup_memory::internal, "./scd.brm"},
        {backup_memory::cart, "./scd.brm and ./cart.brm"},
    };
    for (const auto &c : cases) {
        backup_memory_in_test memory(c.which);
        SCOPED_TRACE(memory.name);
        scratch_folder folder;
        for (const char *name : {"f1", "f2", "shared"})
            ASSERT_EQ(mkdir(name, 0700), 0);
        const std::string to = std::string("../shared/") + memory.name;
        for (const char *name : {"f1/", "f2/"})
            ASSERT_EQ(symlink(to.c_str(), (name + std::string(memory.name)).c_str()), 0);
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        pid_t players[2];
        for (int i = 0; i < 2; ++i) {
            players[i] = fork();
            if (players[i] == 0) {
                const std::string err = "player-" + std::to_string(i + 1) + ".err";
                const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || dup2(fd, 2) < 0 || chdir(i == 0 ? "f1" : "f2") != 0)
                    _exit(1);
                const char saves = app_lock_backup_files() ? 1 : 0;
                app_load_backup_files();
                if (write(started[1], &saves, 1) != 1)
                    _exit(1);
                if (i == 0)
                    pause(); // holds its locks until killed
                _exit(0);
            }
            ASSERT_GT(players[i], 0);
            char saves = -1;
            ASSERT_EQ(read(started[0], &saves, 1), 1);
            EXPECT_EQ(saves, i == 0 ? 1 : 0) << "player " << i + 1 << " writes its saves";
        }
        int status;
        waitpid(players[1], &status, 0);
        kill(players[0], SIGKILL);
        waitpid(players[0], &status, 0);
        close(started[0]);
        close(started[1]);
        EXPECT_EQ(folder.read("player-1.err"), "");
        EXPECT_EQ(folder.read("player-2.err"),
                  std::string("another player running saves in ./../shared, where ./") +
                      memory.name + " leads: this one does not write " + c.not_written + "\n");
    }
}

// A second player in a folder whose game has no backup memory loses nothing to the first: it
// is not told that it saves nothing (its title stays the game's name), and says nothing.
TEST(BackupFiles, ASecondPlayerOfAGameWithoutBackupMemoryLosesNothing)
{
    scratch_folder folder;
    int said;
    const pid_t first = start_player(1, said);
    ASSERT_GT(first, 0);
    wait_for(said, 1);
    const pid_t second = fork();
    if (second == 0) {
        const int err = open("player-2.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, 2) < 0)
            _exit(1);
        backup_memory_in_test memory(backup_memory::game);
        backup_ram.enabled = 0;
        const bool loses_nothing = app_lock_backup_files();
        app_load_backup_files();
        app_save_backup_files();
        app_report_saves_not_written();
        _exit(loses_nothing ? 0 : 2);
    }
    ASSERT_GT(second, 0);
    int status, first_status;
    ASSERT_EQ(waitpid(second, &status, 0), second);
    kill(first, SIGKILL);
    waitpid(first, &first_status, 0);
    close(said);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "told it saves nothing";
    EXPECT_EQ(folder.read("player-2.err"), "");
}

// A save whose link comes to lead into a folder only after start-up (a drive plugged in, a link
// set anew) takes that folder's lock at its first save there; while another player holds it the
// save is not written, which is said once, and again at the quit.
TEST(BackupFiles, ASaveThatComesToLeadIntoAnotherPlayersFolderIsNotWritten)
{
    scratch_folder folder;
    for (const char *name : {"f1", "f2", "shared"})
        ASSERT_EQ(mkdir(name, 0700), 0);
    ASSERT_EQ(symlink("../shared/save.srm", "f1/game.srm"), 0);
    ASSERT_EQ(symlink("../later/save.srm", "f2/game.srm"), 0);
    int said;
    const pid_t first = start_player(1, said, "f1");
    ASSERT_GT(first, 0);
    wait_for(said, 1);
    int loaded[2], go_on[2];
    ASSERT_EQ(pipe(loaded), 0);
    ASSERT_EQ(pipe(go_on), 0);
    const pid_t second = fork();
    if (second == 0) {
        const int err = open("player-2.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, 2) < 0 || chdir("f2") != 0)
            _exit(1);
        std::vector<std::uint8_t> ram = pattern(player_ram_size, 2 * 64);
        battery_ram_in_test in_test(ram, player_ram_size);
        app_lock_backup_files();
        app_load_backup_files();
        char byte = 1;
        if (write(loaded[1], &byte, 1) != 1 || read(go_on[0], &byte, 1) != 1)
            _exit(1);
        app_save_backup_files();
        app_save_backup_files();
        app_report_saves_not_written();
        _exit(0);
    }
    ASSERT_GT(second, 0);
    close(loaded[1]);
    close(go_on[0]);
    char byte;
    ASSERT_EQ(read(loaded[0], &byte, 1), 1);
    ASSERT_EQ(symlink("shared", "later"), 0);
    ASSERT_EQ(write(go_on[1], &byte, 1), 1);
    int status;
    ASSERT_EQ(waitpid(second, &status, 0), second);
    kill(first, SIGKILL);
    waitpid(first, &status, 0);
    close(said);
    close(loaded[0]);
    close(go_on[1]);
    EXPECT_EQ(folder.read("player-2.err"),
              "another player running saves in ./../later, where ./game.srm leads: this one does "
              "not write ./game.srm\n"
              "this run's play is not saved: another player keeps ./game.srm\n");
    EXPECT_NE(access("shared/save.srm.bak", F_OK), 0) << "a .bak appeared";
    EXPECT_NE(whose_save(folder.read("shared/save.srm")), 2);
}

// A player's start-up clears away the temporary files that saves cut short left beside its
// saves, never one that a running player is writing: here player A, in x, saves through
// x/game.srm, a link to y/game.srm, and is held between the write and the rename of its save
// while player B starts in y. A's save is written whole, and B leaves the saves to A.
TEST(BackupFiles, AStartUpLeavesASaveThatAnotherPlayerIsWriting)
{
    scratch_folder folder;
    ASSERT_EQ(mkdir("x", 0700), 0);
    ASSERT_EQ(mkdir("y", 0700), 0);
    ASSERT_EQ(symlink("../y/game.srm", "x/game.srm"), 0);
    const std::vector<std::uint8_t> a_ram = pattern(backup_ram_size, 64);
    rename_hold hold;
    const pid_t a = fork();
    if (a == 0) {
        const int err = open("a.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, 2) < 0 || chdir("x") != 0)
            _exit(1);
        std::vector<std::uint8_t> ram(backup_ram_size, 0);
        battery_ram_in_test in_test(ram);
        app_lock_backup_files();
        app_load_backup_files();
        hold.hold_here();
        std::copy(a_ram.begin(), a_ram.end(), ram.begin());
        app_save_backup_files(); // the save at A's quit
        _exit(0);
    }
    ASSERT_GT(a, 0);
    ASSERT_TRUE(hold.wait_until_held()) << "A did not reach its rename: " << folder.read("a.err");
    const pid_t b = fork();
    if (b == 0) {
        const int err = open("b.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, 2) < 0 || chdir("y") != 0)
            _exit(1);
        std::vector<std::uint8_t> ram(backup_ram_size, 0);
        battery_ram_in_test in_test(ram);
        app_lock_backup_files();
        app_load_backup_files();
        _exit(0);
    }
    ASSERT_GT(b, 0);
    int status;
    ASSERT_EQ(waitpid(b, &status, 0), b);
    EXPECT_EQ(temporaries_in("y").size(), 1u) << "B's start-up removed A's save";
    hold.go_on();
    ASSERT_EQ(waitpid(a, &status, 0), a);
    EXPECT_EQ(folder.read("a.err"), "");
    EXPECT_TRUE(file_bytes(folder, "y/game.srm") == a_ram) << "A's save is lost";
    EXPECT_EQ(temporaries_in("y"), std::vector<std::string>{});
    EXPECT_EQ(folder.read("b.err"), "another player running in this folder keeps its saves: "
                                    "this one does not write ./game.srm\n");
}

// A player killed while it keeps a file it did not load (here one longer than the RAM) leaves
// the kept file whole or not there at all, never cut short, and game.srm whole: the old file or
// the new save. The kill comes as soon as the ".bak" name appears.
TEST(BackupFiles, AKillWhileAFileIsKeptLeavesItWhole)
{
    const std::vector<std::uint8_t> old_vector = pattern(16 << 20, 31);
    const std::string old_file(old_vector.begin(), old_vector.end());
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE(trial);
        scratch_folder folder;
        folder.write("game.srm", old_file);
        std::vector<std::uint8_t> ram(backup_ram_size, 0xEE);
        battery_ram_in_test in_test(ram);
        const pid_t player = fork();
        if (player == 0) {
            const int err = open("player.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || dup2(err, 2) < 0)
                _exit(1);
            app_load_backup_files();
            ram[0] ^= 0xFF;
            app_save_backup_files();
            _exit(0);
        }
        int status;
        bool ended = false;
        while (access("game.srm.bak", F_OK) != 0 && !ended)
            ended = waitpid(player, &status, WNOHANG) == player;
        if (!ended) {
            kill(player, SIGKILL);
            waitpid(player, &status, 0);
        }
        if (access("game.srm.bak", F_OK) == 0) {
            EXPECT_TRUE(folder.read("game.srm.bak") == old_file) << "the kept file is cut short";
        }
        const std::string now = folder.read("game.srm");
        EXPECT_TRUE(now == old_file || now.size() == backup_ram_size) << now.size() << " bytes";
        if (HasFailure())
            break;
    }
}

} // namespace
