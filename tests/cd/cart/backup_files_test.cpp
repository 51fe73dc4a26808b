// The frontend's CD backup files: "./scd.brm" for the unit's internal memory and "./cart.brm"
// for the RAM cartridge, formatted when they lack the signature and saved only while formatted.
#include "backup_files.h"
#include "core/cd/cd_backup_format.h"

#include "core/cd/cd_unit.h"
#include "core/system.h"
#include "frontend_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks what app_load_backup_files and app_save_backup_files do between the two memories in
// cd_unit and their files. Each test works in a scratch_folder of its own, puts files there if it
// needs them, loads, and then compares the memories or saves and compares the files. Expected
// images come from cd_backup_format_write, so these tests check when a memory is formatted, not
// the bytes of the format block. The memories and system_type are globals, which is why the
// fixture sets them again before each test.
constexpr std::size_t internal_size = 8192, cart_size = 512 * 1024;

// Only the block at the end replaces the fill, so a non-zero fill shows whether the rest of a
// memory was kept or cleared.
std::vector<std::uint8_t> formatted(std::size_t size, std::uint8_t fill)
{
    std::vector<std::uint8_t> v(size, fill);
    cd_backup_format_write(v.data(), size);
    return v;
}
std::string as_text(const std::vector<std::uint8_t> &v) { return {v.begin(), v.end()}; }
std::vector<std::uint8_t> internal_memory()
{
    return {cd_unit.backup_ram, cd_unit.backup_ram + internal_size};
}
std::vector<std::uint8_t> cart_memory() { return {cd_unit.storage, cd_unit.storage + cart_size}; }

struct CdBackupFiles : testing::Test {
    // Taken when the fixture object is built, before SetUp changes the type, so a test may call
    // SetUp again without losing the value to restore.
    std::uint8_t saved_type = system_type;
    void SetUp() override
    {
        system_type = system_mcd;
        // These two describe a 512 KB RAM cartridge: the mask 0x7FFFF is cart_size - 1.
        cd_unit.size_code = 6;
        cd_unit.address_mask = 0x7FFFF;
        // Zeroing removes a signature left by an earlier test, which would make the memory look
        // formatted already.
        std::memset(cd_unit.backup_ram, 0, internal_size);
        std::memset(cd_unit.storage, 0, cart_size);
    }
    void TearDown() override { system_type = saved_type; }
};

TEST_F(CdBackupFiles, AFirstRunFormatsBothMemoriesAndSavesThem)
{
    scratch_folder folder;
    app_load_backup_files();
    EXPECT_EQ(internal_memory(), formatted(internal_size, 0));
    EXPECT_EQ(cart_memory(), formatted(cart_size, 0));
    app_save_backup_files();
    EXPECT_EQ(folder.read("scd.brm"), as_text(formatted(internal_size, 0)));
    EXPECT_EQ(folder.read("cart.brm"), as_text(formatted(cart_size, 0)));
}

TEST_F(CdBackupFiles, FormattedFilesLoadAndSaveUnchanged)
{
    scratch_folder folder;
    // Different fills, so that a mix-up of the two memories would show.
    const auto internal = formatted(internal_size, 0x3C);
    const auto cart = formatted(cart_size, 0xC3);
    folder.write("scd.brm", as_text(internal));
    folder.write("cart.brm", as_text(cart));
    app_load_backup_files();
    EXPECT_EQ(internal_memory(), internal);
    EXPECT_EQ(cart_memory(), cart);
    // With the files gone, the reads below can only find what the save wrote.
    ASSERT_EQ(unlink("scd.brm"), 0);
    ASSERT_EQ(unlink("cart.brm"), 0);
    app_save_backup_files();
    EXPECT_EQ(folder.read("scd.brm"), as_text(internal));
    EXPECT_EQ(folder.read("cart.brm"), as_text(cart));
}

TEST_F(CdBackupFiles, DamagedFilesAreFormattedTheInternalOneKeepingItsMiddle)
{
    scratch_folder folder;
    folder.write("scd.brm", std::string(internal_size, '\x5A'));
    folder.write("cart.brm", std::string(cart_size, '\x5A'));
    app_load_backup_files();
    auto internal = formatted(internal_size, 0x5A);
    // The internal memory loses its first 512 bytes and gets a new block in its last 64, so bytes
    // 512 to 8127 still hold 0x5A from the file.
    std::memset(internal.data(), 0, 512);
    EXPECT_EQ(internal_memory(), internal);
    EXPECT_EQ(cart_memory(), formatted(cart_size, 0)) << "the RAM cartridge is cleared whole";
}

// A file the memory could not take as it is (another size, no signature) is formatted afresh,
// and kept once as "<name>.bak" before the first save writes the fresh one over it; a file read
// whole gets no copy.
TEST_F(CdBackupFiles, AFileFormattedAfreshIsKeptAsBakBeforeTheFirstSave)
{
    const struct {
        const char *name;
        std::string content;
        bool kept;
    } cases[] = {
        {"cart.brm", as_text(formatted(64 * 1024, 0x11)), true}, // a 64 KB cartridge's file
        {"cart.brm", std::string(cart_size, '\x22'), true},
        {"scd.brm", std::string(internal_size, '\x33'), true},
        {"scd.brm", as_text(formatted(internal_size * 2, 0x44)), true},
        {"scd.brm", as_text(formatted(internal_size, 0x55)), false},
        {"cart.brm", as_text(formatted(cart_size, 0x66)), false},
    };
    for (const auto &c : cases) {
        // The framework runs SetUp once for the whole test, so each case must clear the memories
        // left by the one before.
        SetUp();
        scratch_folder folder;
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.content.size()));
        folder.write(c.name, c.content);
        app_load_backup_files();
        // Captured around the first save, because that is the one expected to name the copy it
        // makes.
        testing::internal::CaptureStderr();
        app_save_backup_files();
        const std::string message = testing::internal::GetCapturedStderr();
        const std::string bak = std::string(c.name) + ".bak";
        const bool internal = std::string(c.name) == "scd.brm";
        const std::string now = internal ? as_text(internal_memory()) : as_text(cart_memory());
        EXPECT_EQ(folder.read(c.name), now);
        if (c.kept) {
            EXPECT_EQ(folder.read(bak), c.content);
            EXPECT_NE(message.find("./" + bak), std::string::npos) << message;
            EXPECT_NE(now, c.content);
        } else {
            EXPECT_EQ(folder.read(bak), "");
            EXPECT_EQ(now, c.content);
        }
        // A marker in place of the copy: if the second save made another copy, the marker would be
        // lost.
        folder.write(bak, "copy");
        app_save_backup_files();
        EXPECT_EQ(folder.read(bak), "copy") << "kept once";
    }
}

TEST_F(CdBackupFiles, AMemoryTheGameUnformatsIsNoLongerSaved)
{
    scratch_folder folder;
    app_load_backup_files();
    // The last byte belongs to the signature, so flipping it is enough to make a memory count as
    // unformatted while its data stays.
    cd_unit.backup_ram[internal_size - 1] ^= 0xFF;
    cd_unit.storage[cart_size - 1] ^= 0xFF;
    app_save_backup_files();
    EXPECT_EQ(folder.read("scd.brm"), "");
    EXPECT_EQ(folder.read("cart.brm"), "");
}

TEST_F(CdBackupFiles, ARomCartridgeAndOtherConsolesLeaveTheFilesAlone)
{
    scratch_folder folder;
    folder.write("cart.brm", "keep");
    cd_unit.size_code = 0;
    app_load_backup_files();
    // Had the file been loaded, the 'k' of "keep" would stand here.
    EXPECT_EQ(cd_unit.storage[0], 0);
    app_save_backup_files();
    EXPECT_EQ(folder.read("cart.brm"), "keep");
    // The internal memory does not depend on the cartridge, so its file is still written.
    EXPECT_NE(folder.read("scd.brm"), "");

    scratch_folder other;
    system_type = system_md;
    // The RAM cartridge is back, so only the console type can explain that no file appears.
    cd_unit.size_code = 6;
    app_load_backup_files();
    app_save_backup_files();
    EXPECT_EQ(other.read("scd.brm"), "");
    EXPECT_EQ(other.read("cart.brm"), "");
}

} // namespace
