// I/O controller: power-on registers per console, the data and control port rules with the
// device handlers, the port-system handler table and the 8-bit port and Game Gear registers.
#include "core/core_settings.h"
#include "core/input/input.h"
#include "core/io.h"
#include "core/system.h"
#include "core/video/vdp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct port_call {
    std::uint8_t data, mask;
    bool operator==(const port_call &) const = default;
};
std::vector<port_call> port_calls;
std::uint8_t fake_lines = 0x3F;

void recording_write(std::uint8_t data, std::uint8_t mask) { port_calls.push_back({data, mask}); }
std::uint8_t recording_read() { return fake_lines; }

class Io : public ::testing::Test {
protected:
    void SetUp() override
    {
        core_settings = core_settings_record{};
        input_state = input_record{};
        system_type = system_md;
        console_region = 0x80;
        io_setup();
        io_reset_registers();
        port_calls.clear();
        fake_lines = 0x3F;
    }
    void TearDown() override
    {
        system_type = system_md;
        console_region = 0x80;
    }
    static void plug_recorder(unsigned port) { io_port_handlers[port] = {recording_write, recording_read}; }
};

TEST_F(Io, VersionRegisterCarriesRegionAndExpansionBit)
{
    struct row {
        std::uint8_t type, region, boot_mode, version;
    };
    const row rows[] = {
        {system_md, 0x80, 0, 0xA0},   // USA: no expansion unit
        {system_md, 0xC0, 0, 0xE0},   // Europe
        {system_md, 0x00, 0, 0x20},   // Japan
        {system_md, 0x80, 1, 0xA1},   // started through the boot ROM
        {system_mcd, 0x80, 0, 0x80},  // the CD unit is the expansion
        {system_pico, 0x40, 0, 0x60},
    };
    for (const row &r : rows) {
        system_type = r.type;
        console_region = r.region;
        core_settings.boot_rom_mode = r.boot_mode;
        io_reset_registers();
        EXPECT_EQ(io_md_register_read(0), r.version) << int(r.type) << " " << int(r.region);
    }
}

TEST_F(Io, MegaDriveResetValuesAndWriteRules)
{
    const std::uint8_t reset[16] = {0xA0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFB, 0, 0};
    for (unsigned i = 4; i < 16; ++i)
        EXPECT_EQ(io_md_register_read(i), reset[i]) << i;
    // Transmit registers store, serial control keeps bits 3-7, receive and version ignore.
    const std::pair<unsigned, std::uint8_t> writes[] = {{7, 0x12}, {9, 0xFF}, {8, 0x55},
                                                        {0, 0x00}, {12, 0x0F}, {14, 0x33}};
    const std::uint8_t after[] = {0x12, 0xF8, 0x00, 0xA0, 0x08, 0x00};
    for (std::size_t k = 0; k < std::size(writes); ++k) {
        io_md_register_write(writes[k].first, writes[k].second);
        EXPECT_EQ(io_md_register_read(writes[k].first), after[k]) << writes[k].first;
    }
    // Only address bits 4-1 select a register.
    io_md_register_write(16 + 7, 0x34);
    EXPECT_EQ(io_md_register_read(7), 0x34);
}

TEST_F(Io, ControlWriteReachesTheDeviceOnlyWhenTheValueChanges)
{
    plug_recorder(0);
    io_md_register_write(1, 0x25);
    io_md_register_write(4, 0x40);
    io_md_register_write(4, 0x40);
    io_md_register_write(4, 0x60);
    const std::vector<port_call> expected = {{0x25, 0x00}, {0x25, 0x40}, {0x25, 0x60}};
    EXPECT_EQ(port_calls, expected);
}

TEST_F(Io, DataPortMergesOutputLatchWithDeviceInputs)
{
    plug_recorder(0);
    io_md_register_write(4, 0x40);
    io_md_register_write(1, 0x40);
    ASSERT_FALSE(port_calls.empty());
    EXPECT_EQ(port_calls.back(), (port_call{0x40, 0x40}));
    // Bits 6 and 7 from the register, 0-5 from the device, whatever it drives on them.
    fake_lines = 0x15;
    EXPECT_EQ(io_md_register_read(1), 0x55);
    fake_lines = 0xFF;
    io_md_register_write(1, 0x00);
    EXPECT_EQ(io_md_register_read(1), 0x3F);
    // An input TH comes from the device, bit 7 still from the register.
    io_md_register_write(4, 0x00);
    io_md_register_write(1, 0x80);
    fake_lines = 0x00;
    EXPECT_EQ(io_md_register_read(1), 0x80);
}

TEST_F(Io, PortSystemCodesChooseHandlers)
{
    struct row {
        std::uint8_t port1, port2;
        std::uint8_t read1, read2; // reads with TH high and nothing pressed
    };
    const row rows[] = {
        {port_none, port_none, 0x7F, 0x7F},
        {port_pad, port_pad, 0x7F, 0x7F},
        {port_four_way, port_four_way, 0x7F, 0x7F}, // port 2 of the tap reads high
        {0xE0, 0x20, 0x7F, 0x7F},                   // unknown codes: empty ports
    };
    for (const row &r : rows) {
        input_state.port_system[0] = r.port1;
        input_state.port_system[1] = r.port2;
        io_setup();
        io_reset_registers();
        EXPECT_EQ(io_port_handlers[0].read(), r.read1) << int(r.port1);
        EXPECT_EQ(io_port_handlers[1].read(), r.read2) << int(r.port2);
        EXPECT_EQ(io_port_handlers[2].read, io_no_device_read);
    }
    // A 2-button pad has no TH line: its port write does nothing.
    input_state.port_system[0] = port_pad;
    core_settings.pad_kind[0] = 2;
    io_setup();
    EXPECT_EQ(io_port_handlers[0].write, io_no_device_write);
}

TEST_F(Io, Z80ConsoleResetValues)
{
    struct row {
        std::uint8_t type, region;
        std::uint8_t r0, r13, r14, r15;
    };
    const row rows[] = {
        {system_sms, 0x80, 0xC0, 0x30, 0xA8, 0xFF},
        {system_gg, 0x00, 0x80, 0x30, 0xA8, 0xFF},
        {system_pbc, 0xC0, 0xE0, 0x10, 0x00, 0xFF},
        {system_sg1000, 0x00, 0x80, 0x30, 0x00, 0xF5},
    };
    for (const row &r : rows) {
        system_type = r.type;
        console_region = r.region;
        io_reset_registers();
        EXPECT_EQ(io_registers[0], r.r0) << int(r.type);
        EXPECT_EQ(io_registers[13], r.r13) << int(r.type);
        EXPECT_EQ(io_registers[14], r.r14) << int(r.type);
        EXPECT_EQ(io_registers[15], r.r15) << int(r.type);
        EXPECT_EQ(io_registers[2], 0xFF);
        EXPECT_EQ(io_registers[6], 0xFF);
    }
}

TEST_F(Io, MasterSystemIoControlDrivesThAndTrOfBothPorts)
{
    system_type = system_sms;
    io_reset_registers();
    plug_recorder(0);
    plug_recorder(1);
    // TH-A output high, TR-A input; TH-B output low, TR-B output high.
    io_sms_control_write(1, 0x61, 0);
    const std::vector<port_call> expected = {{0x40, 0x40}, {0x20, 0x60}};
    EXPECT_EQ(port_calls, expected);
}

TEST_F(Io, IoControlThRiseLatchesTheHCounter)
{
    system_type = system_sms;
    io_reset_registers();
    io_sms_control_write(1, 0x00, 0); // TH levels low
    vdp_hv_latch = 0;
    io_sms_control_write(1, 0x20, 1000);
    EXPECT_EQ(vdp_hv_latch, vdp_hcounter_table[1000] | 0x10000u);
    vdp_hv_latch = 0;
    io_sms_control_write(1, 0x20, 2000); // no rise: nothing latched
    EXPECT_EQ(vdp_hv_latch, 0u);
    io_sms_control_write(1, 0xA0, 3420 + 7); // TH-B rises; the time wraps per line
    EXPECT_EQ(vdp_hv_latch, vdp_hcounter_table[7] | 0x10000u);
}

TEST_F(Io, JapaneseMasterSystemKeepsNoPortLevelsInIoControl)
{
    system_type = system_sms;
    plug_recorder(0);
    plug_recorder(1);
    fake_lines = 0x3F; // both THs low at the devices
    const std::pair<std::uint8_t, std::uint8_t> regions[] = {{0x80, 0x80}, {0x00, 0x00}};
    for (auto [region, th_b] : regions) {
        console_region = region;
        io_reset_registers();
        plug_recorder(0);
        plug_recorder(1);
        io_sms_control_write(1, 0xF5, 0); // TH-B an output at level high
        EXPECT_EQ(io_sms_port_read(1) & 0x80, th_b) << int(region);
    }
}

TEST_F(Io, MasterSystemPortReadsGatherBothPads)
{
    system_type = system_sms;
    io_reset_registers();
    plug_recorder(0);
    plug_recorder(1);
    fake_lines = 0x7F ^ 0x01 ^ 0x08; // UP and bit 3 pressed on both pads
    std::uint8_t dc = io_sms_port_read(0);
    EXPECT_EQ(dc, 0x36 | 0x80); // port 2's UP pressed: bit 6 low
    std::uint8_t dd = io_sms_port_read(1);
    // Port 2's bits 2-5 in 0-3, TH-A in 6, TH-B in 7; register 13's bit 4 set after the read.
    EXPECT_EQ(dd, 0x30 | 0x40 | ((0x76 >> 2) & 0x0F) | 0x80);
    EXPECT_EQ(io_registers[13] & 0x10, 0x10);
}

TEST_F(Io, GameGearStartButtonClearsBit7OfRegister0)
{
    system_type = system_gg;
    console_region = 0x80;
    io_reset_registers();
    EXPECT_EQ(io_gg_register_read(0), 0xC0);
    input_state.pad_buttons[0] = pad_start;
    EXPECT_EQ(io_gg_register_read(0), 0x40);
    io_gg_register_write(1, 0x81);
    io_gg_register_write(2, 0xF0);
    io_gg_register_write(5, 0xFF);
    EXPECT_EQ(io_gg_register_read(1), 0xF1);
    EXPECT_EQ(io_gg_register_read(5), 0xF8);
    EXPECT_EQ(io_gg_register_read(7), 0xFF);
}

} // namespace
