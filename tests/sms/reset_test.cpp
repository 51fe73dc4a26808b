// What the Z80 consoles hold right after power-on, before the first instruction: the stack and
// registers the BIOS (or the Mega Drive's start-up in its Master System mode) would have left,
// and the RAM pattern of the consoles whose RAM comes up filled.
#include "sms_fixture.h"

#include <filesystem>
#include <string>

namespace {

struct reset_case {
    const char *name;
    const char *ending;
    std::uint8_t forced_system, region_detect;
    std::uint8_t type;
    int sp;             // -1: not preset (no value to check)
    int hl, r;          // -1: not preset
    std::uint8_t fill;  // the RAM
    std::uint8_t first; // its first byte: the memory-control value a BIOS leaves there
};

// Region settings: 1 USA, 3 Japan.
const reset_case reset_cases[] = {
    {"MasterSystemExport", "sms", 0, 1, 0x21, 0xDFF0, -1, -1, 0x00, 0xA8},
    {"MasterSystemJapan", "sms", 0, 3, 0x21, 0xDFF0, -1, -1, 0xF0, 0xA8},
    {"FirstMasterSystemExport", "sms", 0x20, 1, 0x20, 0xDFF0, -1, -1, 0x00, 0xA8},
    {"FirstMasterSystemJapan", "sms", 0x20, 3, 0x20, 0xDFF0, -1, -1, 0xF0, 0xA8},
    {"GameGearJapan", "gg", 0, 3, 0x40, 0xDFF0, -1, -1, 0x00, 0x00},
    {"GameGearInMasterSystemMode", "sms", 0x40, 1, 0x41, 0xDFF0, -1, -1, 0x00, 0x00},
    {"MegaDriveInMasterSystemMode", "sms", 0x80, 1, 0x81, 0xDFFF, 0xE001, 4, 0x00, 0x00},
    {"Sg1000", "sg", 0, 3, 0x10, -1, -1, -1, 0x00, 0x00},
    {"Sg1000WithMode4EvenOutsideJapan", "sg", 0x12, 1, 0x12, -1, -1, -1, 0xF0, 0xF0},
};

void PrintTo(const reset_case &c, std::ostream *os) { *os << c.name; }

class ResetPresets : public EightBit, public ::testing::WithParamInterface<reset_case> {};

TEST_P(ResetPresets, LeaveTheRegistersAndRamOfThePowerOn)
{
    const reset_case &c = GetParam();
    core_settings.forced_system = c.forced_system;
    core_settings.region_detect = c.region_detect;
    boot(bytes(0x2000, 0), c.ending);
    ASSERT_EQ(system_type, c.type);
    EXPECT_EQ(z80_cpu.pc, 0u);
    if (c.sp >= 0) {
        EXPECT_EQ(z80_cpu.sp, static_cast<std::uint32_t>(c.sp));
    }
    if (c.hl >= 0) {
        EXPECT_EQ(z80_cpu.hl, static_cast<std::uint32_t>(c.hl));
    }
    if (c.r >= 0) {
        EXPECT_EQ(z80_cpu.r, c.r);
    }
    EXPECT_EQ(main_ram[0], c.first);
    std::size_t other = 0;
    for (std::size_t i = 1; i < sizeof main_ram; ++i)
        other += main_ram[i] != c.fill;
    EXPECT_EQ(other, 0u) << "bytes not " << int(c.fill);
}

INSTANTIATE_TEST_SUITE_P(Consoles, ResetPresets, ::testing::ValuesIn(reset_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// With its BIOS in use the Master System starts the BIOS, which sets up its own stack: the
// console presets nothing. (The BIOS here is a stand-in: a jump to itself.)
TEST_F(EightBit, AMasterSystemRunningItsBiosGetsNoStackPreset)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / ("krvx_bios_" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        bytes bios(0x2000, 0);
        bios[0] = 0x18; // jr to itself
        bios[1] = 0xFE;
        std::FILE *f = std::fopen((dir / "bios_U.sms").c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bios.data(), 1, bios.size(), f);
        std::fclose(f);
    }
    const fs::path before = fs::current_path();
    fs::current_path(dir); // the BIOS is read from the working folder
    core_settings.region_detect = 1;
    core_settings.boot_rom_mode = 1;
    boot(bytes(0x2000, 0));
    fs::current_path(before);
    fs::remove_all(dir);
    ASSERT_EQ(boot_rom_flags & 0x20, 0x20) << "the BIOS was not loaded";
    EXPECT_NE(z80_cpu.sp, 0xDFF0u);
    EXPECT_EQ(z80_read(0x0000), 0x18) << "the BIOS is mapped at 0";
}

} // namespace
