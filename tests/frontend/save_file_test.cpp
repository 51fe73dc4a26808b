// The save files as written: through links, never into anything but a regular file of no
// other name, with the permission bits kept, and whole or not at all.
#include "backup_files.h"
#include "backup_fixtures.h"
#include "save_file.h"

#include "core/cart/backup_ram.h"

#include <gtest/gtest.h>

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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {


// Saves kept elsewhere through a symbolic link (a synced folder, say) are written through it:
// the link stays and its target gets the save, through a temporary file beside the target. A
// link that points nowhere makes the file where it points, when that folder exists.
TEST(SaveFile, ASaveThatIsALinkIsWrittenThroughIt)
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
        EXPECT_EQ(temporaries_in(), std::vector<std::string>{});
    }
}


// A link into a folder that is not there cannot be saved through: that is said, and the link
// and the memory stay as they are for the next save.
TEST(SaveFile, ALinkIntoNoFolderIsReportedAndKept)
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

// A write cut short by a full disk (here the file-size limit, which stops it after 4 KB; with
// SIGXFSZ ignored the write fails) leaves the previous save as it was and no partial file.
TEST(SaveFile, AWriteThatFailsMidwayKeepsThePreviousSave)
{
    scratch_folder folder;
    const std::vector<std::uint8_t> old_save = pattern(backup_ram_size, 1);
    const std::vector<std::uint8_t> new_save = pattern(backup_ram_size, 9);
    save_file_identity written;
    ASSERT_EQ(save_file_write("./game.srm", old_save.data(), old_save.size(), written), 0);

    rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = save_file_write("./game.srm", new_save.data(), new_save.size(), written);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(result, EFBIG);
    EXPECT_EQ(file_bytes(folder, "game.srm"), old_save);
    EXPECT_EQ(temporaries_in(), std::vector<std::string>{}) << "the partial file is removed";
}

TEST(SaveFile, AFolderThatCannotBeWrittenKeepsThePreviousSave)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    scratch_folder folder;
    const std::vector<std::uint8_t> old_save = pattern(256, 1);
    save_file_identity written;
    ASSERT_EQ(save_file_write("./game.srm", old_save.data(), old_save.size(), written), 0);
    ASSERT_EQ(chmod(folder.path().c_str(), 0500), 0);
    const std::vector<std::uint8_t> new_save = pattern(256, 2);
    EXPECT_EQ(save_file_write("./game.srm", new_save.data(), new_save.size(), written), EACCES);
    chmod(folder.path().c_str(), 0700);
    EXPECT_EQ(file_bytes(folder, "game.srm"), old_save);
}


// A save keeps the permission bits of the file it replaces (the umask does not take any away),
// and so does a copy kept as ".bak"; a new file gets 0666 less the umask.
TEST(SaveFile, ASaveKeepsThePermissionBitsOfTheFileItReplaces)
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
TEST(SaveFile, ASaveFileWithASecondHardLinkGetsAFileOfItsOwn)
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
TEST(SaveFile, ASaveLinkToAPipeIsNeitherOpenedNorReadAtStartUp)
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
TEST(SaveFile, ASaveLeadingToADeviceOrAPipeLeavesTheNodeAndSaysTheSaveIsNotKept)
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
            EXPECT_EQ(temporaries_in(), std::vector<std::string>{}) << "a temporary file is left";
            EXPECT_NE(access((name + ".bak").c_str(), F_OK), 0);
        }
    }
}

// The pid of a process that has ended, which no temporary file's writer can be.
pid_t an_ended_process()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    int status;
    waitpid(pid, &status, 0);
    return pid;
}

// A save cut short (the player killed after writing its temporary file, before renaming it)
// leaves that file beside the file the save goes to; the save itself is whole. Start-up removes
// such a regular file whose writer no longer runs, and the plain "<name>.tmp" of older saves.
// One whose writer still runs (a player in another folder that saves through a link to the same
// file) is left to it, and so is anything but a regular file: no save writes into it or needs
// its name, so nothing is said and the saves go on.
TEST(SaveFile, AStaleTemporaryFileIsRemovedAtStartUp)
{
    enum class writer { older, ended, running };
    enum class leftover { file, link, folder };
    const struct {
        const char *why;
        const char *link; // the save is a link to this file of the folder, or null
        writer by;
        leftover kind;
        bool removed;
    } cases[] = {
        {"an older save's beside the save", nullptr, writer::older, leftover::file, true},
        {"an ended player's beside the save", nullptr, writer::ended, leftover::file, true},
        {"an ended player's beside the file a link leads to", "sync/save", writer::ended,
         leftover::file, true},
        {"a running player's beside the file a link leads to", "sync/save", writer::running,
         leftover::file, false},
        {"a link to another file at the older name", nullptr, writer::older, leftover::link,
         false},
        {"a folder at an ended player's name", nullptr, writer::ended, leftover::folder, false},
    };
    const pid_t ended = an_ended_process();
    for (const backup_memory which : every_backup_memory) {
        for (const auto &c : cases) {
            save_in_test in_test(which, c.link);
            auto &[memory, folder, name, target, shown] = in_test;
            SCOPED_TRACE(name + ": " + c.why);
            const std::string whole = memory.save_file(1);
            folder.write(target, whole);
            const std::string temporary =
                target + ".tmp" +
                (c.by == writer::older
                     ? ""
                     : "." + std::to_string(c.by == writer::ended ? ended : getppid()) + ".0");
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
            EXPECT_TRUE(memory.bytes() == whole) << "the save was not loaded";
            struct stat info;
            EXPECT_EQ(lstat(temporary.c_str(), &info) != 0, c.removed);
            memory.data[0] ^= 0x5A;
            app_save_backup_files();
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_TRUE(folder.read(target) == memory.bytes()) << "not saved";
            if (c.removed)
                continue;
            ASSERT_EQ(lstat(temporary.c_str(), &info), 0) << "removed by the save";
            EXPECT_EQ(c.kind == leftover::file, S_ISREG(info.st_mode));
            EXPECT_EQ(c.kind == leftover::link, S_ISLNK(info.st_mode));
            EXPECT_EQ(c.kind == leftover::folder, S_ISDIR(info.st_mode));
            if (c.kind == leftover::link) {
                EXPECT_EQ(folder.read("other"), "another file");
            }
        }
    }
}

// A save between its write and its rename is not one cut short, though its temporary file looks
// the same: a cleaner that runs meanwhile (another player's start-up) leaves it, even one told
// that nobody saves there (a player whose lock covers the folder while the writer came through a
// link), and the save lands whole.
TEST(SaveFile, ASaveBeingWrittenIsNeverTakenForOneCutShort)
{
    const struct {
        const char *why;
        bool no_live_writer;
    } cases[] = {
        {"a cleaner that asks whether the writer runs", false},
        {"a cleaner told that nobody saves there", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        scratch_folder folder;
        folder.write("game.srm", "the previous save");
        const std::vector<std::uint8_t> ram = pattern(backup_ram_size, 12);
        const std::string save(ram.begin(), ram.end());
        rename_hold hold;
        const pid_t writer = fork();
        if (writer == 0) {
            hold.hold_here();
            save_file_identity written;
            _exit(save_file_write("./game.srm", ram.data(), ram.size(), written));
        }
        ASSERT_GT(writer, 0);
        ASSERT_TRUE(hold.wait_until_held()) << "the writer did not reach its rename";
        const std::vector<std::string> written = temporaries_in();
        ASSERT_EQ(written.size(), 1u);
        save_file_remove_stale_temporaries("./game.srm", c.no_live_writer);
        EXPECT_EQ(temporaries_in(), written) << "the save being written was removed";
        hold.go_on();
        int status;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save failed";
        EXPECT_TRUE(folder.read("game.srm") == save) << "not saved";
        EXPECT_EQ(temporaries_in(), std::vector<std::string>{});
    }
}

// Whatever has a temporary file's name before the save neither is written into nor stops the
// save. `ln user.dat game.srm.tmp` during a run would otherwise get the save written into the
// user's file, since O_NOFOLLOW stops symbolic links only: a save creates its temporary file
// exclusively under a name of its own and passes a taken name over, so it never writes into a
// file that has another name, and a link or a pipe there is left as it is.
TEST(SaveFile, ASaveNeverWritesIntoWhatHasItsTemporaryName)
{
    enum class node { hard_link, symbolic_link, pipe };
    const struct {
        const char *why;
        bool older_name; // the plain "game.srm.tmp", else the first name this player tries
        node kind;
    } cases[] = {
        {"a hard link to a user's file at the older name", true, node::hard_link},
        {"a hard link to a user's file at the first name", false, node::hard_link},
        {"a symbolic link to a user's file at the first name", false, node::symbolic_link},
        {"a pipe at the first name", false, node::pipe},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        scratch_folder folder;
        folder.write("user.dat", "the user's own file");
        std::vector<std::uint8_t> ram = pattern(backup_ram_size, 21);
        battery_ram_in_test in_test(ram);
        app_load_backup_files();
        const std::string name =
            c.older_name ? "./game.srm.tmp" : save_file_temporary_name("./game.srm", 0);
        switch (c.kind) {
        case node::hard_link:
            ASSERT_EQ(link("user.dat", name.c_str()), 0);
            break;
        case node::symbolic_link:
            ASSERT_EQ(symlink("user.dat", name.c_str()), 0);
            break;
        case node::pipe:
            ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
            break;
        }
        testing::internal::CaptureStderr();
        app_save_backup_files();
        app_start_backup_save();
        app_wait_for_backup_save();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(folder.read("user.dat") == "the user's own file") << "the save went into it";
        EXPECT_TRUE(file_bytes(folder, "game.srm") == ram) << "not saved";
        struct stat info;
        ASSERT_EQ(lstat(name.c_str(), &info), 0);
        EXPECT_EQ(c.kind == node::pipe, S_ISFIFO(info.st_mode));
        EXPECT_EQ(c.kind == node::symbolic_link, S_ISLNK(info.st_mode));
        ASSERT_EQ(stat("game.srm", &info), 0);
        EXPECT_EQ(info.st_nlink, 1u) << "the save has another name";
    }
}

} // namespace
