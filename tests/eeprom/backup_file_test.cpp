// What a game writes into its EEPROM is what the frontend saves as "./game.srm".
#include "backup_files.h"
#include "cart_fixture.h"
#include "serial_master.h"

#include "core/cart/eeprom.h"

namespace {

TEST_F(Cartridge, EepromCellsWrittenByTheGameAreInTheSavedBackupFile)
{
    scratch_dir dir;
    load(make_md_image(0x20000, "EEPROM CART", "GM MK-1228 -00"));
    ASSERT_EQ(backup_ram.kind, 1);
    i2c_master m{[](int scl, int sda) { map_write_byte(0x200001, static_cast<std::uint32_t>(scl << 1 | sda)); },
                 [] { return static_cast<int>(map_read_byte(0x200001) & 1); }};
    m.send({0x04 << 1, 'S', 'A', 'V', 'E'}); // one 4-byte page
    m.stop();

    app_save_backup_files();
    const bytes saved = read_file(dir.path("game.srm"));
    ASSERT_EQ(saved.size(), backup_ram_size);
    EXPECT_EQ(std::string(saved.begin() + 4, saved.begin() + 8), "SAVE");
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), backup_ram.data));
}

} // namespace
