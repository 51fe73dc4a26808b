// The Z80 consoles' ports: the pads and the HV latch through the I/O control port, the FM unit
// detection, the port decoding of each console family and the Game Gear's registers.
#include "core/io.h"
#include "core/video/vdp.h"
#include "sms_fixture.h"

#include <cstdio>
#include <string>

namespace {

TEST_F(EightBit, PadsReadThroughPortsDCAndDD)
{
    const bytes image = fixture("pad_latch.bin");
    ASSERT_FALSE(image.empty());
    core_settings.region_detect = 1; // a Japanese console keeps no output levels
    boot(image);
    headless_set_buttons(1, pad_up | pad_b);
    headless_set_buttons(2, pad_down | pad_right | pad_c);
    run(3);
    // Port 1: up and button 1 low; port 2: down in bit 7, right and button 2 in port 0xDD.
    EXPECT_EQ(main_ram[0], 0x6E);
    EXPECT_EQ(main_ram[1], 0xF5);
    // While TH-A is an output its level reads back in bit 6 of port 0xDD.
    EXPECT_EQ(main_ram[5] & 0x40, 0x40);
    EXPECT_EQ(main_ram[6] & 0x40, 0x00);
}

TEST_F(EightBit, RisingThLatchesTheHCounterAndAHighLevelKeepsTheLatch)
{
    const bytes image = fixture("pad_latch.bin");
    ASSERT_FALSE(image.empty());
    core_settings.region_detect = 1;
    boot(image);
    run(2);
    const std::uint8_t first = main_ram[2], second = main_ram[3], kept = main_ram[4];
    // The two latches were 60 T-states (900 master clocks) apart on one 256-pixel line.
    bool consistent = false;
    for (std::uint32_t c = 0; c < 3420 && !consistent; ++c)
        consistent = vdp_hcounter_h32[c] == first && vdp_hcounter_h32[(c + 900) % 3420] == second;
    EXPECT_TRUE(consistent) << std::hex << int(first) << " then " << int(second);
    EXPECT_EQ(kept, second);
}

struct latch_case {
    const char *name;
    std::uint8_t region, before, value;
    bool latches;
};

const latch_case latch_cases[] = {
    {"ThARises", 0x80, 0x0D, 0x2D, true},
    {"ThBRises", 0x80, 0x07, 0x87, true},
    {"ThStaysHigh", 0x80, 0xAD, 0xAD, false},
    {"TrRisesOnly", 0x80, 0x0F, 0x5F, false},
    {"JapanKeepsNoLevelsSoEveryHighLevelRises", 0x00, 0x2D, 0x2D, true},
};

class HvLatch : public EightBit, public ::testing::WithParamInterface<latch_case> {};

TEST_P(HvLatch, LatchesOnlyOnARisingThLevel)
{
    const latch_case &c = GetParam();
    core_settings.region_detect = c.region ? 1 : 3;
    boot(bytes(0x2000, 0));
    io_sms_control_write(1, c.before, 0);
    vdp_hv_latch = 0;
    io_sms_control_write(1, c.value, 1000);
    if (c.latches)
        EXPECT_EQ(vdp_hv_latch, vdp_hcounter_h32[1000] | 0x10000u);
    else
        EXPECT_EQ(vdp_hv_latch, 0u);
    EXPECT_EQ(io_registers[15], c.region ? c.value : (c.value & 0x0F));
}

INSTANTIATE_TEST_SUITE_P(Levels, HvLatch, ::testing::ValuesIn(latch_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct fm_case {
    const char *name;
    std::uint8_t region_detect, ym2413_mode;
    std::uint8_t read1, read2, detected;
};

const fm_case fm_cases[] = {
    {"JapanWithTheUnit", 3, 2, 1, 2, 1},
    {"JapanWithoutTheUnit", 3, 0, 3, 3, 0},
    {"ExportMirrorsThePads", 1, 2, 3, 3, 0},
    {"ExportUnitIsAnFmPort", 1, 1, 1, 0, 0},
};

class FmUnit : public EightBit, public ::testing::WithParamInterface<fm_case> {};

TEST_P(FmUnit, IsFoundOnlyWhereAudioControlKeepsItsValue)
{
    const fm_case &c = GetParam();
    const bytes image = fixture("fm_detect.bin");
    ASSERT_FALSE(image.empty());
    core_settings.region_detect = c.region_detect;
    core_settings.ym2413_mode = c.ym2413_mode;
    boot(image);
    run(2);
    EXPECT_EQ(main_ram[0], c.read1);
    EXPECT_EQ(main_ram[1], c.read2);
    EXPECT_EQ(main_ram[2], c.detected);
}

INSTANTIATE_TEST_SUITE_P(Consoles, FmUnit, ::testing::ValuesIn(fm_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EightBit, JapaneseAudioControlMutesThePsgWhenItsBitsDiffer)
{
    core_settings.region_detect = 3;
    boot(bytes(0x2000, 0));
    ASSERT_EQ(core_settings.ym2413_mode, 3);
    port_write(0xF2, 0x01);
    EXPECT_EQ(port_read(0xF2), 0x01);
    EXPECT_EQ(io_registers[6], 0x01);
}

TEST_F(EightBit, IoControlIsReachedThroughEveryLowPortOutsideJapanOnly)
{
    core_settings.region_detect = 1;
    boot(bytes(0x2000, 0));
    port_write(0x01, 0x5F);
    EXPECT_EQ(io_registers[15], 0x5F);
    port_write(0x3D, 0xFF);
    EXPECT_EQ(io_registers[15], 0xFF);

    core_settings.region_detect = 3;
    boot(bytes(0x2000, 0));
    port_write(0x01, 0x5F);
    EXPECT_EQ(io_registers[15], 0xFF);
    port_write(0x3F, 0x5F);
    EXPECT_EQ(io_registers[15], 0x0F);
}

TEST_F(EightBit, MemoryControlDisablingTheCartridgeLeavesOpenBus)
{
    core_settings.region_detect = 1;
    boot(paged_image(32 << 10));
    EXPECT_EQ(io_registers[14], 0xA8);
    port_write(0x3E, 0xE8); // cartridge and BIOS disabled
    EXPECT_EQ(z80_read(0x0400), 0xFF);
    EXPECT_EQ(z80_read(0xC000), main_ram[0]) << "system RAM stays";
}

TEST_F(EightBit, SgPsgWritesHoldTheZ80In480Clocks)
{
    boot(bytes(0x2000, 0), "sg");
    const std::uint32_t before = z80_cpu.cycles;
    port_write(0x7F, 0x9F);
    EXPECT_EQ(z80_cpu.cycles, before + 480);
    boot(bytes(0x2000, 0));
    const std::uint32_t sms_before = z80_cpu.cycles;
    port_write(0x7F, 0x9F);
    EXPECT_EQ(z80_cpu.cycles, sms_before);
}

TEST_F(EightBit, UndecodedPortsOfTheFirstMasterSystemReadTheLastFetchedByte)
{
    core_settings.forced_system = 0x20;
    bytes image(0x2000, 0);
    image[0x123] = 0x9C;
    boot(image);
    ASSERT_EQ(system_type, 0x20);
    z80_cpu.pc = 0x124;
    EXPECT_EQ(port_read(0x00), 0x9C);
    core_settings.forced_system = 0;
    boot(image);
    EXPECT_EQ(port_read(0x00), 0xFF);
}

struct gg_start_case {
    const char *name;
    std::uint16_t buttons;
    std::uint8_t reg0;
};

TEST_F(EightBit, GameGearRegister0ShowsRegionAndStart)
{
    const gg_start_case cases[] = {{"released", 0, 0xC0}, {"held", pad_start, 0x40}};
    for (const gg_start_case &c : cases) {
        SCOPED_TRACE(c.name);
        core_settings.region_detect = 1;
        boot(bytes(0x2000, 0), "gg");
        ASSERT_EQ(system_type, system_gg);
        input_state.pad_buttons[0] = c.buttons;
        EXPECT_EQ(port_read(0x00), c.reg0);
    }
    port_write(0x06, 0x0F);
    EXPECT_EQ(io_registers[6], 0x0F);
    port_write(0x02, 0x12);
    port_write(0x01, 0x81);
    EXPECT_EQ(port_read(0x01), 0x93);
    EXPECT_EQ(port_read(0x07), 0xFF);
}

TEST_F(EightBit, CompatibilityModeTakesOnlyIoControl)
{
    core_settings.forced_system = 0x80;
    core_settings.region_detect = 1;
    boot(bytes(0x2000, 0));
    ASSERT_EQ(system_type, system_pbc);
    port_write(0x3E, 0x00);
    EXPECT_EQ(io_registers[14], 0x00);
    port_write(0x3F, 0x5F);
    EXPECT_EQ(io_registers[15], 0x5F);
}

} // namespace
