// The periodic save on its worker: written apart from the frames from a copy of the memory,
// one at a time, and the save at exit after the one in flight.
#include "backup_files.h"
#include "backup_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {


// The periodic save writes a copy of the memory taken when it starts, on a thread of its own;
// a save that falls due while one is still being written waits for it and then writes the
// memory as it is then, so two saves never run side by side.
TEST(SaveWorker, APeriodicSaveIsWrittenApartAndTheNextOneWaitsForIt)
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
TEST(SaveWorker, TheSaveAtExitWaitsForTheOneInFlightAndComesLast)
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
    EXPECT_EQ(temporaries_in(), std::vector<std::string>{});
}

} // namespace
