// The image loader's disc branches: a disc image starts the CD unit with its region from the
// disc header and the boot ROM of that region; without that boot ROM the disc is closed again,
// and a cue sheet that yields no track loads nothing at all.
#include "core/cart/cartridge.h"
#include "core/cd/cd_drive.h"
#include "core/cd/cd_unit.h"
#include "core/core_settings.h"
#include "core/rom_loader.h"
#include "core/system.h"
#include "disc_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class CdDiscLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = std::filesystem::current_path();
        folder_ = disc_test_folder();
        std::filesystem::current_path(folder_); // the boot ROMs are read from here
        core_settings = {};
        boot_rom_flags = 0;
        system_type = system_md;
    }
    void TearDown() override
    {
        cd_drive_close_disc();
        std::filesystem::current_path(saved_);
    }
    std::filesystem::path saved_;
    std::string folder_;
};

TEST_F(CdDiscLoader, ADiscStartsTheUnitWithTheBootRomOfItsRegion)
{
    disc_write("bios_CD_E.bin", disc_bytes(0x20000, 0x11));
    struct {
        const char *why;
        std::uint8_t region_byte;
        int loaded;
        std::uint8_t region;
    } cases[] = {
        {"Europe, whose boot ROM is there", 0x64, 1, 0xC0},
        {"USA, whose boot ROM is missing: the disc is closed", 0x20, 0, 0x80},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        boot_rom_flags = 0;
        disc_write("disc.iso", disc_iso(300, "GM KRVX-0001", c.region_byte));
        EXPECT_EQ(rom_load_image("disc.iso", nullptr), c.loaded);
        EXPECT_EQ(console_region, c.region);
        EXPECT_EQ(cd_drive.disc_loaded, static_cast<std::uint32_t>(c.loaded));
        if (c.loaded) {
            EXPECT_EQ(system_type, system_mcd);
            EXPECT_EQ(cd_unit.boot_bank, 0);
            EXPECT_EQ(cartridge.rom_size, 1u);
            EXPECT_EQ(cd_drive.track_count, 99); // the data track and its dummy tracks
        } else {
            EXPECT_EQ(cd_drive.track_count, 0);
        }
    }
}

TEST_F(CdDiscLoader, ASheetWithoutTracksLoadsNothing)
{
    disc_write("bios_CD_U.bin", disc_bytes(0x20000, 0x11));
    disc_write_text("empty.cue", "REM no tracks\nFILE \"missing.bin\" BINARY\n  TRACK 01 MODE1/2048\n");
    cartridge.rom_size = 0;
    EXPECT_EQ(rom_load_image("empty.cue", nullptr), 0);
    EXPECT_EQ(cartridge.rom_size, 0u) << "the sheet's text is not a cartridge";
    EXPECT_EQ(cd_drive.disc_loaded, 0u);
}

} // namespace
