// The test card as the player loads it: through the image loader, whose header parse and
// checksum must agree with what the build wrote.
#include "core/cart/cartridge.h"
#include "core/system.h"

#include "testcard_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Loads the built test card before each test, then compares what the loader parsed from the header
// with the raw image. SetUp skips the test when no image was built and fails it when loading
// fails, so the bodies can use rom_info and cartridge directly. The address ranges and vectors are
// read from the ROM store through image_long.
class Testcard : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testcard_path)
            GTEST_SKIP() << "the test card is not built (no m68k binutils)";
        ASSERT_EQ(testcard_load(), 1) << testcard_path;
    }
};

// A long of the loaded image in the 68000's (big-endian) order; the store holds host-order words.
std::uint32_t image_long(std::size_t offset)
{
    std::uint32_t v = 0;
    // Flipping bit 0 undoes the byte swap inside each word: offsets 0 to 3 read bytes 1, 0, 3, 2,
    // so a store of FF 00 00 FE gives 0x00FFFE00.
    for (std::size_t i = 0; i < 4; i++)
        v = v << 8 | cartridge.rom[(offset + i) ^ 1];
    return v;
}

TEST_F(Testcard, HeaderNamesAMegaDriveProgramForEveryRegion)
{
    EXPECT_EQ(system_type, system_md);
    EXPECT_STREQ(rom_info.console_type, "SEGA MEGA DRIVE ");
    // Searching backwards from position 0 can only match at the start, so any padding after the
    // name is ignored.
    EXPECT_EQ(std::string(rom_info.domestic_name).rfind("KRVX PANORAMA TEST CARD", 0), 0u)
        << rom_info.domestic_name;
    EXPECT_EQ(std::string(rom_info.international_name).rfind("KRVX PANORAMA TEST CARD", 0), 0u)
        << rom_info.international_name;
    EXPECT_STREQ(rom_info.rom_type, "GM");
    EXPECT_EQ(std::string(rom_info.country).substr(0, 3), "JUE");
    EXPECT_TRUE(rom_info.peripherals & 0x0001) << "3-button pad";
    EXPECT_TRUE(rom_info.peripherals & 0x0002) << "6-button pad";
}

TEST_F(Testcard, ChecksumAndRomRangeCoverTheWholeImage)
{
    // Without this, two zero checksums would pass the comparison below.
    EXPECT_NE(rom_info.computed_checksum, 0);
    EXPECT_EQ(rom_info.header_checksum, rom_info.computed_checksum);
    EXPECT_EQ(cartridge.rom_size, 0x10000u);
    EXPECT_EQ(image_long(0x1A0), 0u);
    EXPECT_EQ(image_long(0x1A4), cartridge.rom_size - 1);
    EXPECT_EQ(image_long(0x1A8), 0x00FF0000u);
    EXPECT_EQ(image_long(0x1AC), 0x00FFFFFFu);
}

TEST_F(Testcard, VectorsPointIntoTheProgramAndTheStackIntoWorkRam)
{
    EXPECT_EQ(image_long(0), 0x00FFFE00u);
    const std::uint32_t reset = image_long(4);
    EXPECT_EQ(reset, 0x200u) << "the code starts right after the header";
    // Vectors 2 to 63 fill bytes 0x008 to 0x0FF, and each must be even because the 68000 cannot
    // execute from an odd address.
    for (std::size_t vector = 2; vector < 64; vector++) {
        std::uint32_t target = image_long(vector * 4);
        EXPECT_TRUE(target >= 0x200 && target < cartridge.rom_size && target % 2 == 0)
            << "vector " << vector << " -> " << std::hex << target;
    }
}

} // namespace
