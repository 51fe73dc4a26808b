// The 8-bit cartridge slot: each mapper type's bank switching on images forged to hit a row
// of the known-image table, the on-cartridge RAM, page counts of images smaller than a bank,
// what a row decides besides the mapper, and the slot's save section.
#include "core/cart/backup_ram.h"
#include "core/cart/cartridge.h"
#include "core/io.h"
#include "core/video/vdp.h"
#include "sms_fixture.h"

#include <cstring>

namespace {

// Boots synthetic cartridge images on the emulated Z80 consoles and checks what the Z80 then sees.
// A typical test builds an image, forges its CRC to that of a known row, and boots it, which
// settles the mapper and console for that image. Z80 writes then drive the mapper, and the outcome
// is read back as an image offset, a RAM byte or a register. Forging has to follow the last change
// to the image, and settings such as the forced console are made before booting.
struct bank_case {
    const char *name;
    // Selects the table row and so the mapper; two cases with equal size and writes can differ
    // through this value alone.
    std::uint32_t crc;
    std::size_t size;
    // Applied in order before the first offset is looked at, so a case checks the combined final
    // state of its registers.
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> seen; // Z80 address, image offset
};

// An expected offset is the bank number times the bank size, plus the position in the window: 3 in
// 0xFFFF gives 3 * 0x4000 = 0xC000 at 0x8000. Where the bank shift applies, 1 in 0xFFFC adds 8, so
// the same 3 becomes bank 11, while the row without it stays at 3. With 0x12 in 0x3FFE, bank 4 in
// 0xBFFF takes over the 0x10 and becomes 20. The first kilobyte case expects offset 0 at 0x0000
// although 0x0400 already shows bank 5.
const bank_case bank_cases[] = {
    {"Sega16kSlot2FromFFFF", 0xC9DD4E5F, 256 << 10, {{0xFFFF, 3}},
     {{0x0000, 0}, {0x0400, 0x0400}, {0x4000, 0x4000}, {0x8000, 0xC000}}},
    {"Sega16kBankShiftAddsItsOffset", 0xC9DD4E5F, 256 << 10, {{0xFFFC, 1}, {0xFFFF, 3}},
     {{0x8000, 11 * 0x4000}}},
    {"Sega16kSlot0KeepsItsFirstKilobyte", 0xC9DD4E5F, 256 << 10, {{0xFFFD, 5}},
     {{0x0000, 0}, {0x0400, 5 * 0x4000 + 0x400}, {0x3C00, 5 * 0x4000 + 0x3C00}}},
    {"Sega16kWithoutBankShift", 0x23BAC434, 256 << 10, {{0xFFFC, 1}, {0xFFFF, 3}},
     {{0x8000, 3 * 0x4000}}},
    {"Registers0000_4000_8000", 0xEA5C3A6F, 512 << 10, {{0x0000, 2}, {0x4000, 5}, {0x8000, 7}},
     {{0x0000, 2 * 0x4000}, {0x4000, 5 * 0x4000}, {0x8000, 7 * 0x4000}}},
    {"Registers3FFE_7FFF_BFFF", 0xA67F2A5C, 512 << 10, {{0x3FFE, 2}, {0x7FFF, 3}, {0xBFFF, 4}},
     {{0x0000, 2 * 0x4000}, {0x4000, 3 * 0x4000}, {0x8000, 4 * 0x4000}}},
    {"RegisterBFFFAddsRegister1HighBits", 0xA67F2A5C, 512 << 10, {{0x3FFE, 0x12}, {0xBFFF, 4}},
     {{0x0000, 18 * 0x4000}, {0x8000, 20 * 0x4000}}},
    {"RegisterA000", 0x89B79E77, 256 << 10, {{0xA000, 6}}, {{0x8000, 6 * 0x4000}}},
    {"SegaExtended4000And8000", 0x76C5BDFB, 256 << 10, {{0x4000, 5}, {0x8000, 6}},
     {{0x4000, 5 * 0x4000}, {0x8000, 6 * 0x4000}}},
    {"SegaExtendedStillTakesFFFE", 0x76C5BDFB, 256 << 10, {{0xFFFE, 2}}, {{0x4000, 2 * 0x4000}}},
    {"Banks8kAtTheirWindows", 0x192949D5, 256 << 10,
     {{0x4000, 3}, {0x6000, 4}, {0x8000, 5}, {0xA000, 6}},
     {{0x4000, 3 * 0x2000}, {0x6000, 4 * 0x2000}, {0x8000, 5 * 0x2000}, {0xA000, 6 * 0x2000}}},
    {"Banks8kPairsFromFFFEAndFFFF", 0x192949D5, 256 << 10, {{0xFFFE, 2}, {0xFFFF, 3}},
     {{0x4000, 4 * 0x2000}, {0x6000, 5 * 0x2000}, {0x8000, 6 * 0x2000}, {0xA000, 7 * 0x2000}}},
    {"Banks8kFromLowRegisters", 0x445525E2, 256 << 10, {{0x0002, 3}, {0x0003, 4}, {0x0000, 5}},
     {{0x4000, 3 * 0x2000}, {0x6000, 4 * 0x2000}, {0x8000, 5 * 0x2000}}},
    {"LowRegistersWithFixedFirst8k", 0xE316C06D, 256 << 10, {{0x0001, 7}},
     {{0x0000, 0x1E000}, {0x1C00, 0x1FC00}, {0x2000, 0x2000}, {0xA000, 7 * 0x2000}}},
    {"Bank32kFromFFFF", 0x98AF0236, 256 << 10, {{0xFFFF, 2}},
     {{0x0000, 2 * 0x8000}, {0x7C00, 2 * 0x8000 + 0x7C00}, {0x8000, 2 * 0x8000}}},
    // Images smaller than one bank of their mapper: one page, every bank wraps onto it.
    {"Tiny16kImageWraps", 0xC9DD4E5F, 20 << 10, {{0xFFFF, 3}}, {{0x8000, 0x4000}}},
    {"Tiny32kImageHasOnePage", 0x98AF0236, 8 << 10, {{0xFFFF, 5}}, {{0x0000, 0}}},
    {"Tiny8kImageHasOnePage", 0x192949D5, 4 << 10, {{0x8000, 9}}, {{0x8000, 0}}},
};

class BankSwitch : public EightBit, public ::testing::WithParamInterface<bank_case> {};

TEST_P(BankSwitch, MapsTheImageOffsetTheRegistersName)
{
    const bank_case &c = GetParam();
    bytes image = paged_image(c.size);
    forge_crc(image, c.crc);
    boot(image);
    for (auto [address, value] : c.writes)
        z80_write(address, value);
    for (auto [address, offset] : c.seen)
        EXPECT_EQ(seen_offset(address), offset) << std::hex << "at 0x" << address;
}

// GoogleTest builds the test names from this function, so case names have to be unique within the
// table and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Mappers, BankSwitch, ::testing::ValuesIn(bank_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// An image whose CRC is not forged finds no row and gets mapper 0, which counts pages of 1 KB: 32
// KB gives 32, the last one at 0x7C00.
TEST_F(EightBit, UnknownSmallImageRepeatsAndReadsOpenAbove32k)
{
    boot(paged_image(32 << 10));
    EXPECT_EQ(sms_cart_current.mapper, 0);
    EXPECT_EQ(sms_cart_current.pages, 32);
    EXPECT_EQ(seen_offset(0x7C00), 0x7C00u);
    EXPECT_EQ(z80_read(0x8000), 0xFF);
    EXPECT_EQ(z80_read(0xBFFF), 0xFF);
    // Kept from before the write, so the check works whatever byte the image holds there.
    const std::uint8_t before = z80_read(0x1000);
    z80_write(0x1000, 0x99);
    z80_write(0x9000, 0x99);
    EXPECT_EQ(z80_read(0x1000), before);
    EXPECT_EQ(z80_read(0x9000), 0xFF);
}

// The register write also lands in system RAM, whose 8 KB repeat: 0xFFFF and 0xDFFF are 0x2000
// apart and name the same byte. The slot keeps the value under the low two address bits, here
// index 3.
TEST_F(EightBit, SegaRegistersMirrorIntoRam)
{
    bytes image = paged_image(256 << 10);
    forge_crc(image, 0xC9DD4E5F);
    boot(image);
    z80_write(0xFFFF, 3);
    EXPECT_EQ(z80_read(0xDFFF), 3);
    EXPECT_EQ(sms_cart_current.registers[3], 3);
}

TEST_F(EightBit, ControlBit3MapsBatteryRamAndClearingRestoresTheBank)
{
    bytes image = paged_image(256 << 10);
    forge_crc(image, 0xC9DD4E5F);
    boot(image);
    // A bank other than the default is chosen first, so that the last check can tell a restored
    // bank from a reset one.
    z80_write(0xFFFF, 3);
    z80_write(0xFFFC, 0x08);
    z80_write(0x8123, 0x42);
    EXPECT_EQ(backup_ram.data[0x123], 0x42);
    EXPECT_EQ(z80_read(0x8123), 0x42);
    z80_write(0xFFFC, 0x0C); // the second 16 KB of the battery RAM
    // 0x0C is the enable bit 0x08 plus 0x04, which moves the window up by 0x4000. Comparing with
    // the array itself avoids assuming what the RAM was filled with.
    EXPECT_EQ(z80_read(0x8123), backup_ram.data[0x4123]);
    z80_write(0xFFFC, 0x00);
    EXPECT_EQ(seen_offset(0x8000), 3u * 0x4000);
}

// The RAM position counts from 0x8000 although the RAM appears at 0xA000: address 0xA010 reaches
// byte 0x2010. Once the bit is cleared, the upper half of bank 7 is back in that window.
TEST_F(EightBit, Mapper19Register2Bit7MapsBatteryRamAtA000)
{
    bytes image = paged_image(512 << 10);
    forge_crc(image, 0xEA5C3A6F);
    boot(image);
    z80_write(0x8000, 7);
    // 0x82 carries two things, bit 7 for the RAM and bank 2 for the window at 0x4000, which must
    // still switch as usual.
    z80_write(0x4000, 0x82);
    z80_write(0xA010, 0x5A);
    EXPECT_EQ(backup_ram.data[0x2010], 0x5A);
    EXPECT_EQ(seen_offset(0x4000), 2u * 0x4000);
    z80_write(0x4000, 0x02);
    EXPECT_EQ(seen_offset(0xA000), 7u * 0x4000 + 0x2000);
}

TEST_F(EightBit, Bank8kReadsBitReversedWhileRegisterBit7IsSet)
{
    bytes image = paged_image(256 << 10);
    // Patched before forging, as a later change would alter the CRC and lose the row. 0x01 is not
    // its own mirror image, so the reversal to 0x80 is visible.
    image[3 * 0x2000 + 2] = 0x01;
    forge_crc(image, 0x192949D5);
    boot(image);
    z80_write(0x4000, 3);
    EXPECT_EQ(z80_read(0x4002), 0x01);
    // Same bank 3 with bit 7 added: the flag must change how bytes read, not which bank is chosen.
    z80_write(0x4000, 0x83);
    EXPECT_EQ(z80_read(0x4002), 0x80);
}

TEST_F(EightBit, EepromMapperAnswersAt8000OnlyWhileEnabled)
{
    bytes image = paged_image(256 << 10);
    forge_crc(image, 0x36EBCD6D);
    boot(image);
    EXPECT_EQ(backup_ram.kind, 3);
    // Bank 4 is set before the EEPROM is enabled and must show again once it is disabled, so
    // enabling may not disturb the bank register.
    z80_write(0xFFFF, 4);
    EXPECT_EQ(seen_offset(0x8000), 4u * 0x4000);
    z80_write(0xFFFC, 0x08);
    EXPECT_EQ(z80_read(0x8000), 0x03); // idle lines: data out high, chip not selected
    z80_write(0x8000, 0x04);           // select the chip
    EXPECT_EQ(z80_read(0x8000), 0x07);
    z80_write(0xFFFC, 0x00);
    EXPECT_EQ(seen_offset(0x8000), 4u * 0x4000);
}

struct ram_case {
    const char *name;
    std::uint32_t crc;
    std::uint16_t write, mirror; // a byte written at one address reads back at the other
};

// The address pairs give the repeat distance: 0x8810 - 0x8010 is 0x800 for 2 KB, 0xA010 - 0x8010
// is 0x2000 for 8 KB. The last case reads back at the address it wrote, so it checks storage
// without a mirror.
const ram_case ram_cases[] = {
    {"TwoKilobytesRepeatAt8000", 0xAF4F14BC, 0x8010, 0x8810},
    {"EightKilobytesTwiceAt8000", 0x092F29D6, 0x8010, 0xA010},
    {"EightKilobytesAt2000", 0xCE5648C3, 0x2010, 0x2010},
};

class CartridgeRam : public EightBit, public ::testing::WithParamInterface<ram_case> {};

TEST_P(CartridgeRam, HoldsWhatTheZ80Writes)
{
    bytes image = paged_image(32 << 10);
    forge_crc(image, GetParam().crc);
    boot(image, "sg");
    z80_write(GetParam().write, 0xA5);
    EXPECT_EQ(z80_read(GetParam().mirror), 0xA5);
    // Cartridge RAM is kept in main_ram from 0x2000 on, behind the 8 KB of system RAM. Each case
    // writes 0x10 bytes into its window, so they all end up at 0x2010.
    EXPECT_EQ(main_ram[0x2010], 0xA5);
}

INSTANTIATE_TEST_SUITE_P(Mappers, CartridgeRam, ::testing::ValuesIn(ram_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EightBit, SgConsolesRepeatTheirSmallRamUnlessTheBoardWidensIt)
{
    boot(paged_image(32 << 10), "sg");
    ASSERT_EQ(system_type, 0x10);
    z80_write(0xC005, 0x11);
    EXPECT_EQ(z80_read(0xC405), 0x11); // 1 KB
    bytes image = paged_image(32 << 10);
    forge_crc(image, 0x69FC1494); // type 0x11 with the larger RAM layout
    boot(image, "sg");
    ASSERT_EQ(system_type, 0x11);
    z80_write(0xC005, 0x22);
    // With a 1 KB or 2 KB repeat this address, 0x800 further on, would show the same byte.
    EXPECT_NE(z80_read(0xC805), 0x22);
    EXPECT_EQ(z80_read(0xE005), 0x22); // 8 KB, twice
}

struct row_case {
    const char *name;
    std::uint32_t crc;
    // A forced value of 0 leaves the console choice to the image; port1 is the device expected on
    // the first controller port.
    std::uint8_t forced, type, region, port1;
    std::int16_t gun_x;
};

// Forcing 0x40 on an image whose row says 0x41 still has to give 0x41. Region 0xC0 is the one
// value here that also expects PAL timing.
const row_case row_cases[] = {
    {"JapaneseMasterSystem", 0xC9DD4E5F, 0, 0x20, 0x00, 1, 20},
    {"EuropeanMasterSystem", 0x72420F38, 0, 0x21, 0xC0, 1, 20},
    {"GameGearInMasterSystemMode", 0x59840FD6, 0, 0x41, 0x80, 1, 20},
    {"ForcedGameGearKeepsMasterSystemMode", 0x59840FD6, 0x40, 0x41, 0x80, 1, 20},
    {"GraphicBoardOnPort1", 0x276AA542, 0, 0x20, 0x80, 10, 20},
    {"LightGunWithItsOwnOffset", 0x5359762D, 0, 0x20, 0x80, 7, 16},
};

class TableRow : public EightBit, public ::testing::WithParamInterface<row_case> {};

TEST_P(TableRow, SetsConsoleRegionAndControllers)
{
    const row_case &c = GetParam();
    core_settings.forced_system = c.forced;
    bytes image = paged_image(128 << 10);
    forge_crc(image, c.crc);
    boot(image);
    EXPECT_EQ(system_type, c.type);
    EXPECT_EQ(console_region, c.region);
    EXPECT_EQ(vdp_pal, c.region == 0xC0 ? 1 : 0);
    EXPECT_EQ(input_state.port_system[0], c.port1);
    EXPECT_EQ(input_state.gun_offset_x, c.gun_x);
}

INSTANTIATE_TEST_SUITE_P(Rows, TableRow, ::testing::ValuesIn(row_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EightBit, ANextImageWithoutARowGetsPort1Back)
{
    bytes image = paged_image(128 << 10);
    forge_crc(image, 0x276AA542);
    boot(image);
    // Without this step the final check would pass even if no row had ever changed the port.
    ASSERT_EQ(input_state.port_system[0], 10);
    boot(paged_image(128 << 10));
    EXPECT_EQ(input_state.port_system[0], 1);
}

TEST(GameTable, FindsRowsByCrc)
{
    const sms_game_row *row = sms_game_find(0xE316C06D);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->mapper, 34);
    EXPECT_EQ(sms_game_find(0x12345678), nullptr);
    EXPECT_EQ(sms_game_find(0x10DBBEF4)->system, 0x41);
}

class SlotState : public EightBit {
protected:
    // The default 512 KB hold 32 banks of 16 KB, enough for the bank numbers 6 and 9 used below.
    void boot_mapper(std::uint32_t crc, std::size_t size = 512 << 10)
    {
        bytes image = paged_image(size);
        forge_crc(image, crc);
        boot(image);
    }
};

TEST_F(SlotState, RegistersComeBackThroughSaveAndLoad)
{
    boot_mapper(0xC9DD4E5F);
    z80_write(0xFFFE, 6);
    z80_write(0xFFFF, 9);
    std::uint8_t section[16];
    ASSERT_EQ(sms_cart_save_state(section), 4u);
    // Different banks are set in between, so the final offsets can come only from the loaded
    // section.
    z80_write(0xFFFE, 1);
    z80_write(0xFFFF, 2);
    ASSERT_EQ(sms_cart_load_state(section, sizeof section), 4u);
    // The disable bits in register 14 are active when set, and the slot choice takes them
    // inverted: 0xA8 becomes 0x57. Selecting the slot comes after loading and before the Z80's
    // view is examined.
    sms_cart_select_slot(static_cast<std::uint8_t>(~io_registers[14]));
    EXPECT_EQ(seen_offset(0x4000), 6u * 0x4000);
    EXPECT_EQ(seen_offset(0x8000), 9u * 0x4000);
}

TEST_F(SlotState, CartridgeRamTravelsWithTheRegisters)
{
    bytes image = paged_image(32 << 10);
    forge_crc(image, 0x092F29D6);
    boot(image, "sg");
    z80_write(0x8100, 0x77);
    // Four register bytes plus 8 KB of RAM: 4 + 0x2000 = 0x2004, or 8196.
    std::vector<std::uint8_t> section(0x2004);
    ASSERT_EQ(sms_cart_save_state(section.data()), 8196u);
    z80_write(0x8100, 0x00);
    ASSERT_EQ(sms_cart_load_state(section.data(), section.size()), 8196u);
    EXPECT_EQ(z80_read(0x8100), 0x77);
}

TEST_F(SlotState, BanksBeyondTheImageOrAShortSectionAreRejectedWithNothingChanged)
{
    boot_mapper(0xC9DD4E5F, 256 << 10); // 16 banks
    z80_write(0xFFFF, 5);
    // One byte per register, in index order. Banks run from 0 to 15 here, so 16 in the last byte
    // is the first value to be refused.
    const std::uint8_t beyond[4] = {0, 0, 1, 16};
    EXPECT_EQ(sms_cart_load_state(beyond, sizeof beyond), 0u);
    const std::uint8_t fine[4] = {0, 0, 1, 15};
    // The same bytes are accepted below at full length, so only the length of 3 can cause this
    // refusal.
    EXPECT_EQ(sms_cart_load_state(fine, 3), 0u);
    EXPECT_EQ(sms_cart_main_slot.registers[3], 5);
    EXPECT_EQ(sms_cart_load_state(fine, sizeof fine), 4u);
    EXPECT_EQ(sms_cart_main_slot.registers[3], 15);
}

TEST_F(SlotState, FlagBitsOfA8kMapperAreNotBankBits)
{
    boot_mapper(0x192949D5, 256 << 10); // 32 banks of 8 KB
    // Taken whole, 0x83 would be bank 131 and out of range; without bit 7 it is bank 3 of 32 and
    // must load.
    const std::uint8_t reversed[4] = {0x83, 4, 0x85, 6};
    EXPECT_EQ(sms_cart_load_state(reversed, sizeof reversed), 4u);
}

} // namespace
