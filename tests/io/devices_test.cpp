// The controller devices other than pads, driven through the I/O controller's data and control
// registers the way a game talks to them: each table row is one register write (or none) and
// the value the game then reads from the data port.
#include "core/console.h"
#include "core/core_settings.h"
#include "core/cpu68000/m68000.h"
#include "core/frame_bitmap.h"
#include "core/input/devices.h"
#include "core/input/input.h"
#include "core/io.h"
#include "core/system.h"
#include "core/video/vdp.h"
#include "core/z80/z80.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct step {
    int data;             // value written to the data register first, or -1 for a bare read
    std::uint8_t expect;  // what the data register then reads
    const char *what;
};

class Devices : public ::testing::Test {
protected:
    void SetUp() override
    {
        core_settings = core_settings_record{};
        input_state = input_record{};
        system_type = system_md;
        console_region = 0x80;
        frame_bitmap = frame_bitmap_record{};
        frame_bitmap.view_w = 400;
        frame_bitmap.view_h = 224;
        std::memset(vdp_registers, 0, sizeof vdp_registers);
        vdp_hv_latch = 0;
        vdp_line = 0;
        main_cpu.interrupt_level = 0;
        main_cpu.interrupt_mask = 0x700; // nothing is taken during the test
    }
    void TearDown() override
    {
        system_type = system_md;
        console_region = 0x80;
    }
    // Plugs the port system into a port and resets the console's I/O as a power-on does.
    void plug(unsigned port, std::uint8_t code)
    {
        input_state.port_system[port] = code;
        io_setup();
        io_reset_registers();
    }
    // Port 1 or 2: control register (pins the console drives), then the steps in order.
    static void drive(unsigned port, std::uint8_t control, const step *steps, std::size_t n)
    {
        io_md_register_write(3 + port, control);
        for (std::size_t i = 0; i < n; ++i) {
            if (steps[i].data >= 0)
                io_md_register_write(port, static_cast<std::uint8_t>(steps[i].data));
            EXPECT_EQ(io_md_register_read(port), steps[i].expect)
                << "step " << i << ": " << steps[i].what;
        }
    }
    template <std::size_t N> static void drive(unsigned port, std::uint8_t control, const step (&s)[N])
    {
        drive(port, control, s, N);
    }
};

// TH and TR are outputs; the mouse answers on lines 0-3 and hands shakes on TL (bit 4), which
// follows TR after two busy reads. Reads carry the driven TH and TR back in bits 5 and 6.
TEST_F(Devices, MouseSendsItsPacketOneNibblePerTrToggle)
{
    plug(0, port_mouse);
    input_state.pad_analog[0][0] = 0x5C;  // X right
    input_state.pad_analog[0][1] = -0x13; // Y negative: low byte 0xED
    input_state.pad_buttons[0] = pad_a | pad_start;
    const step s[] = {
        {0x60, 0x60, "setting up toggled TH and TR: busy"},
        {-1, 0x60, "busy"},
        {-1, 0x70, "idle: TL at TR's level"},
        {0x20, 0x3B, "TH fall: the ID nibble 0xB, TL at TR's level"},
        {0x00, 0x1F, "TR low, busy: TL still high"},
        {-1, 0x1F, "busy"},
        {-1, 0x0F, "answered: TL low, 0xF"},
        {0x20, 0x2F, "busy"}, {-1, 0x2F, "busy"}, {-1, 0x3F, "0xF"},
        {0x00, 0x12, "busy"}, {-1, 0x12, "busy"}, {-1, 0x02, "signs: Y negative"},
        {0x20, 0x2C, "busy"}, {-1, 0x2C, "busy"}, {-1, 0x3C, "buttons: A and START"},
        {0x00, 0x15, "busy"}, {-1, 0x15, "busy"}, {-1, 0x05, "X high"},
        {0x20, 0x2C, "busy"}, {-1, 0x2C, "busy"}, {-1, 0x3C, "X low"},
        {0x00, 0x1E, "busy"}, {-1, 0x1E, "busy"}, {-1, 0x0E, "Y high"},
        {0x20, 0x2D, "busy"}, {-1, 0x2D, "busy"}, {-1, 0x3D, "Y low"},
        {0x00, 0x1D, "busy"}, {-1, 0x1D, "busy"}, {-1, 0x0D, "the last nibble stays"},
        {0x60, 0x60, "TH rise ends the transfer"}, {-1, 0x60, "busy"}, {-1, 0x70, "idle"},
    };
    drive(1, 0x60, s);
}

TEST_F(Devices, ActivatorSendsFourSensorsPerStep)
{
    plug(0, port_activator);
    input_state.pad_buttons[0] = 0x8421; // one sensor in each group of four
    // Bit 0 and TH are outputs; bit 1 echoes bit 0.
    const step s[] = {
        {0x00, 0x04, "TH low: counter 0 marker"},
        {0x01, 0x3B, "step 1: sensors 0-3 (sensor 0 held)"},
        {0x00, 0x34, "step 2: sensors 4-7 (sensor 5 held)"},
        {0x01, 0x2F, "step 3: sensors 8-11 (sensor 10 held)"},
        {0x00, 0x1C, "step 4: sensors 12-15 (sensor 15 held)"},
        {0x01, 0x1F, "the counter stops at the last group"},
        {0x41, 0x47, "TH rise restarts"},
    };
    drive(1, 0x41, s);
}

TEST_F(Devices, AnalogJoystickHoldsEachNibbleThroughItsBusyReads)
{
    plug(0, port_analog_joystick);
    input_state.pad_analog[0][0] = 0x3A;
    input_state.pad_analog[0][1] = 0xC5;
    input_state.pad_analog[1][0] = 0x7E; // throttle
    input_state.pad_buttons[0] = 0;
    const step s[] = {
        {0x00, 0x2F, "TH fall: phase 0, busy"},
        {-1, 0x2F, "busy"},
        {-1, 0x0F, "phase 0 ready: no buttons (active low)"},
        {-1, 0x0F, "phase 0 again, the joystick moves on"},
        {-1, 0x3F, "phase 1 busy (odd phase: bit 4)"},
        {-1, 0x3F, "busy"},
        {-1, 0x1F, "phase 1 ready"},
        {-1, 0x1F, "phase 1 again"},
        {-1, 0x23, "phase 2: X high nibble, busy"},
        {-1, 0x23, "busy"},
        {-1, 0x03, "X high"},
        {-1, 0x03, "X high again"},
        {-1, 0x3C, "phase 3: Y high nibble, busy"},
    };
    drive(1, 0x40, s);
}

TEST_F(Devices, PaddleGivesBothNibblesByThOrByItselfInJapan)
{
    plug(0, port_paddle);
    input_state.pad_analog[0][0] = 0xA7;
    input_state.pad_buttons[0] = pad_b;
    const step exported[] = {
        {0x40, 0x6A, "TH high: high nibble, button held (bit 4 low)"},
        {0x00, 0x07, "TH low: low nibble, bit 5 low"},
    };
    drive(1, 0x40, exported);

    console_region = 0x00;
    plug(0, port_paddle);
    input_state.pad_analog[0][0] = 0xA7;
    // TH is an input here: the paddle flips its halves on every read.
    const step japan[] = {
        {-1, 0x57, "first read: low nibble"},
        {-1, 0x7A, "second read: high nibble"},
        {-1, 0x57, "and round again"},
    };
    drive(1, 0x00, japan);
}

TEST_F(Devices, SportsPadStepsXHighXLowYHighYLowOnThEdges)
{
    plug(0, port_sports_pad);
    input_state.pad_analog[0][0] = 0x1E;
    input_state.pad_analog[0][1] = 0xF2;
    input_state.pad_buttons[0] = pad_c;
    const step s[] = {
        // Making TH an output and raising it were the first two edges.
        {0x40, 0x5E, "X low, button 2 held"},
        {0x00, 0x1F, "Y high"},
        {0x40, 0x52, "Y low"},
        {0x00, 0x11, "X high"},
        {0x40, 0x5E, "X low"},
    };
    drive(1, 0x40, s);
}

TEST_F(Devices, GraphicBoardSendsButtonsThenPenPosition)
{
    plug(0, port_graphic_board);
    input_state.pad_analog[0][0] = 0x9B;
    input_state.pad_analog[0][1] = 0x46;
    input_state.pad_buttons[0] = 0x1; // pen down
    const step s[] = {
        {0x60, 0x60, "TR high: idle"},
        {0x40, 0x4E, "TR low: buttons, active low"},
        {0x00, 0x0F, "1"},
        {0x40, 0x4F, "2"},
        {0x00, 0x09, "X high"},
        {0x40, 0x4B, "X low"},
        {0x00, 0x04, "Y high"},
        {0x40, 0x46, "Y low"},
        {0x60, 0x60, "TR high again"},
    };
    drive(1, 0x60, s);
}

TEST_F(Devices, LightGunButtonsOnPort2)
{
    plug(1, port_light_gun);
    input_state.pad_buttons[4] = pad_b | pad_start;
    EXPECT_EQ(io_md_register_read(2) & 0x4F, 0x49) << "trigger and START, active high";

    plug(1, port_light_gun_dual);
    input_state.pad_buttons[4] = pad_a;
    input_state.pad_buttons[5] = pad_start;
    const step s[] = {
        {0x60, 0x70, "TH high: nothing (0x30)"},
        {0x00, 0x12, "TH low, TR low: gun 1's A, active low"},
        {0x20, 0x31, "TR high: gun 2's START"},
    };
    drive(2, 0x60, s);
}

// The beam crosses the aim on its line: with TH interrupts enabled on port 2 the HV counter is
// latched there, and level 2 is raised when register 11 asks for external interrupts.
TEST_F(Devices, LightGunLatchesTheCounterOnItsLine)
{
    plug(1, port_light_gun);
    io_md_register_write(5, 0x80); // TH interrupt enable
    vdp_registers[11] = 0x08;
    vdp_registers[12] = 0x01; // H40
    input_state.pad_analog[4][0] = 200;
    input_state.pad_analog[4][1] = 100;
    vdp_line = 99;
    input_scanline_update();
    EXPECT_EQ(vdp_hv_latch, 0u);
    EXPECT_EQ(main_cpu.interrupt_level, 0u);
    vdp_line = 100;
    input_scanline_update();
    // 200 pixels scaled to the single gun's 289/320 is 180, half of that 90.
    EXPECT_EQ(vdp_hv_latch, 0x20000u | 100u << 8 | 90u);
    EXPECT_EQ(main_cpu.interrupt_level, 0x200u);
    vdp_line = 101;
    input_scanline_update();
    EXPECT_EQ(vdp_hv_latch, 0u) << "a latch of the gun's own kind clears on the next line";
}

TEST_F(Devices, LightGunCounterWrapsInsideTheVisibleStretchForEitherSign)
{
    const struct {
        int k;
        bool h40;
        std::uint8_t h;
    } cases[] = {
        {0, true, 0x00},     {182, true, 0xB6},   {183, true, 0xE5},   {209, true, 0xFF},
        {210, true, 0x00},   {-1, true, 0xFF},    {-20, true, 0xEC},   {-210, true, 0x00},
        {-211, true, 0xFF},  {-100, true, 0x6E},  {-100, false, 0x47}, {147, false, 0x93},  {148, false, 0xE9},  {170, false, 0xFF},
        {171, false, 0x00},  {-1, false, 0xFF},   {-172, false, 0xFF},
    };
    for (const auto &c : cases)
        EXPECT_EQ(light_gun_h_counter(c.k, c.h40), c.h) << c.k << (c.h40 ? " H40" : " H32");

    // The same through the beam: a negative offset carries the line's left edge below 0.
    plug(1, port_light_gun_dual);
    io_md_register_write(5, 0x80);
    vdp_registers[12] = 0x01;
    input_state.gun_offset_x = -100;
    input_state.pad_analog[4][0] = 0;
    input_state.pad_analog[4][1] = 50;
    vdp_line = 50;
    input_scanline_update();
    EXPECT_EQ(vdp_hv_latch & 0xFF, 0x6Eu);
}

TEST_F(Devices, SmsLightGunPullsThLowAtTheBeamAndLatchesEverySecondHit)
{
    system_type = system_sms;
    plug(0, port_light_gun_sms);
    io_registers[15] = 0x02; // port 1 TH is an input
    input_state.pad_buttons[0] = pad_a;
    z80_cpu.cycles = 3420 * 10 + 1000;
    const int h = vdp_hcounter_table[(z80_cpu.cycles + 530) % 3420];
    input_state.pad_analog[0][0] = static_cast<std::int16_t>(2 * h + 30);
    input_state.pad_analog[0][1] = 80;
    vdp_line = 84;
    EXPECT_EQ(light_gun_sms_read_port1(), 0x2F) << "trigger and TH low";
    EXPECT_EQ(vdp_hv_latch, 0u) << "the first hit only arms the latch";
    EXPECT_EQ(light_gun_sms_read_port1(), 0x2F);
    EXPECT_EQ(vdp_hv_latch, 0x10000u | (((2 * h + 30) >> 1) & 0xFF));
    vdp_line = 86; // six lines away: no hit
    EXPECT_EQ(light_gun_sms_read_port1(), 0x6F);
    io_registers[15] = 0x00; // TH an output: the gun is not sensed
    vdp_line = 80;
    EXPECT_EQ(light_gun_sms_read_port1(), 0x6F);
}

TEST_F(Devices, TabletReadsTheAxisTheCartridgeChose)
{
    tablet_reset();
    input_state.pad_analog[0][0] = 0x123;
    input_state.pad_analog[0][1] = 0x045;
    EXPECT_EQ(tablet_read(0), 0x8000 | 0x100 | 0x45) << "after reset: Y, fresh, B released";
    EXPECT_EQ(tablet_read(0), 0x100 | 0x45) << "no longer fresh";
    tablet_write(1);
    input_state.pad_buttons[0] = pad_b;
    EXPECT_EQ(tablet_read(0), 0x8000 | 0x123) << "X, B held";
}

} // namespace

namespace {

// The probe program on the whole console: its own read loop with the TL handshake, and its
// level-2 handler reading the latched counter.
class DeviceProbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        input_state = input_record{};
        input_state.port_system[0] = port_mouse;
        input_state.port_system[1] = port_light_gun;
        std::string error;
        const std::string path = std::string(KRVX_IO_FIXTURES) + "/devices_probe.bin";
        ASSERT_TRUE(headless_start(path.c_str(), error)) << error;
    }
    void TearDown() override
    {
        headless_stop();
        input_state = input_record{};
    }
    static std::uint8_t ram8(std::uint32_t a) { return main_ram[(a & 0xFFFF) ^ 1]; }
    static std::uint16_t ram16(std::uint32_t a) { return static_cast<std::uint16_t>(ram8(a) << 8 | ram8(a + 1)); }
};

TEST_F(DeviceProbe, AProgramReadsTheMousePacketThroughTheHandshake)
{
    input_state.pad_analog[0][0] = 0x5C;
    input_state.pad_analog[0][1] = -0x13;
    input_state.pad_buttons[0] = pad_a | pad_start;
    for (int f = 0; f < 3; ++f)
        headless_run_frame();
    const std::uint8_t expected[9] = {0xB, 0xF, 0xF, 0x2, 0xC, 0x5, 0xC, 0xE, 0xD};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ram8(0xFF0000 + i), expected[i]) << "nibble " << i;
}

TEST_F(DeviceProbe, AProgramTakesTheGunInterruptOnceAFrameAtTheAim)
{
    // 180 after the single gun's scaling, halved, plus the loader's offset of 64 for this gun.
    ASSERT_EQ(input_state.gun_offset_x, 64);
    input_state.pad_analog[4][0] = 200;
    input_state.pad_analog[4][1] = 100;
    for (int f = 0; f < 4; ++f)
        headless_run_frame();
    EXPECT_EQ(ram16(0xFF0010), 100 << 8 | (90 + 64));
    const std::uint16_t hits = ram16(0xFF0012);
    headless_run_frame();
    EXPECT_EQ(ram16(0xFF0012), hits + 1);
}

} // namespace
