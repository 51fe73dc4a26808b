// Pads and multitaps: device assignment per port system and pad kind, the 6-button sequence
// with its line timeout and TH latency, the Master System tap, the 4-pad tap, the Team Player
// and the cartridge sockets; and the shared pad probes, which read a 6-button pad with nothing
// pressed once every three frames, with TH left low or high between the reads.
#include "core/cart/cartridge.h"
#include "core/console.h"
#include "core/core_settings.h"
#include "core/cpu68000/m68000.h"
#include "core/input/input.h"
#include "core/io.h"
#include "core/rom_loader.h"
#include "core/system.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

class Pads : public ::testing::Test {
protected:
    void SetUp() override
    {
        core_settings = core_settings_record{};
        input_state = input_record{};
        system_type = system_md;
        rom_system_type = system_md;
        rom_info.peripherals = 0;
        cartridge.board_flags = 0;
        main_cpu.cycles = 0;
        start();
    }
    void TearDown() override
    {
        cartridge.board_flags = 0;
        main_cpu.cycles = 0;
        input_state = input_record{};
    }
    static void start()
    {
        io_setup();
        io_reset_registers();
    }
    static std::array<std::uint8_t, 8> slots()
    {
        std::array<std::uint8_t, 8> s;
        for (int i = 0; i < 8; ++i)
            s[i] = input_state.slot_device[i];
        return s;
    }
    // Port 1 with TH driven: write the level, read the lines.
    static std::uint8_t th(bool high)
    {
        io_port_handlers[0].write(high ? 0x40 : 0x00, 0x40);
        return io_port_handlers[0].read();
    }
};

constexpr std::uint8_t N = device_none;

TEST_F(Pads, DevicesAreAssignedByPortSystemAndPadKind)
{
    struct row {
        const char *why;
        std::uint8_t port1, port2;
        std::array<std::uint8_t, 8> kinds;
        std::uint8_t type, board_flags;
        std::uint16_t peripherals;
        std::array<std::uint8_t, 8> devices;
    };
    const row rows[] = {
        {"default: two 6-button pads", 1, 1, {1, 1, 1, 1, 1, 1, 1, 1}, system_md, 0, 0,
         {1, N, N, N, 1, N, N, N}},
        {"kinds in order", 1, 1, {0, 2, 1, 1, 1, 1, 1, 1}, system_md, 0, 0,
         {0, N, N, N, 2, N, N, N}},
        {"automatic: header without 6", 1, 1, {3, 3, 1, 1, 1, 1, 1, 1}, system_md, 0, 0x01,
         {0, N, N, N, 0, N, N, N}},
        {"automatic: header with 6", 1, 1, {3, 3, 1, 1, 1, 1, 1, 1}, system_md, 0, 0x02,
         {1, N, N, N, 1, N, N, N}},
        {"multitaps take kind & 1", 12, 11, {2, 3, 0, 1, 1, 1, 1, 1}, system_md, 0, 0,
         {0, 0, 0, 1, 2, 2, 2, 2}},
        {"4-pad tap uses port 1's indexes only", 13, 13, {1, 0, 1, 0, 2, 1, 1, 1}, system_md, 0,
         0, {1, 0, 1, 0, N, N, N, N}},
        {"single devices", 2, 3, {1, 1, 1, 1, 1, 1, 1, 1}, system_md, 0, 0,
         {device_mouse, N, N, N, device_light_gun, N, N, N}},
        {"dual light gun takes two slots", 0, 4, {1, 1, 1, 1, 1, 1, 1, 1}, system_md, 0, 0,
         {N, N, N, N, device_light_gun, device_light_gun, N, N}},
        {"the Pico has its own device", 1, 1, {1, 1, 1, 1, 1, 1, 1, 1}, system_pico, 0, 0,
         {device_pico, N, N, N, N, N, N, N}},
        {"tablet cartridge", 1, 1, {1, 1, 1, 1, 1, 1, 1, 1}, system_md, 0x02, 0,
         {device_tablet, N, N, N, N, N, N, N}},
        {"cartridge sockets take slots 5 and 6", 1, 1, {1, 0, 0, 1, 1, 1, 1, 1}, system_md,
         0x04, 0, {1, N, N, N, 0, 0, 1, N}},
        {"sockets with no index left", 12, 12, {1, 1, 1, 1, 1, 1, 1, 1}, system_md, 0x04, 0,
         {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const row &r : rows) {
        input_state.port_system[0] = r.port1;
        input_state.port_system[1] = r.port2;
        for (int i = 0; i < 8; ++i)
            core_settings.pad_kind[i] = r.kinds[i];
        system_type = r.type;
        cartridge.board_flags = r.board_flags;
        rom_info.peripherals = r.peripherals;
        start();
        EXPECT_EQ(slots(), r.devices) << r.why;
    }
    // An 8-bit image's automatic pad is a 2-button pad.
    rom_system_type = system_sms;
    input_state.port_system[0] = input_state.port_system[1] = 1;
    core_settings.pad_kind = {3, 3, 3, 3, 3, 3, 3, 3};
    system_type = system_md;
    cartridge.board_flags = 0;
    start();
    EXPECT_EQ(input_state.slot_device[0], device_pad2);
}

TEST_F(Pads, SixButtonSequenceReturnsEachFormInTurn)
{
    input_state.pad_buttons[0] = pad_up | pad_left | pad_a | pad_c | pad_x | pad_mode;
    input_state.pad_analog[0][0] = 0x2A;
    input_state.pad_analog[0][1] = 0x15;
    const std::uint8_t high_form = 0x7F & ~(pad_up | pad_left | pad_c); // UDLR B C
    const std::uint8_t low_form = 0x3F & ~(0x01 | 0x10 | 0x0C);         // U D 0 0 A START
    const struct {
        bool th;
        std::uint8_t value;
        const char *form;
    } steps[] = {
        {true, high_form, "TH high"},
        {false, low_form, "TH low"},
        {true, high_form, "TH high after the first rise"},
        {false, 0x2A, "analog X"},
        {true, 0x15, "analog Y"},
        {false, 0x3F & ~(0x0F | 0x10), "directions all low"},
        {true, 0x7F & ~(0x20 | 0x04 | 0x08), "C, then X and MODE in bits 2 and 3"},
        {false, 0xFF & ~0x10, "directions all high"},
        {true, high_form, "ninth write"},
        {false, low_form, "tenth write"},
    };
    for (const auto &s : steps)
        EXPECT_EQ(th(s.th), s.value) << s.form;
}

// Until a host writes a stick, both its values are 31, the middle of 0-63: a stick at 0, 0
// would be pushed into a corner, and a game reading the stick phases would see buttons held.
TEST_F(Pads, StickRestsInTheMiddleBeforeAnyHostMovesIt)
{
    const struct {
        bool th;
        std::uint8_t port1, port2;
        const char *form;
    } steps[] = {
        {true, 0x7F, 0x7F, "TH high"},
        {false, 0x33, 0x33, "TH low"},
        {true, 0x7F, 0x7F, "TH high after the first rise"},
        {false, 0x1F, 0x1F, "stick X at rest"},
        {true, 0x1F, 0x1F, "stick Y at rest"},
    };
    for (const auto &s : steps) {
        io_port_handlers[0].write(s.th ? 0x40 : 0x00, 0x40);
        io_port_handlers[1].write(s.th ? 0x40 : 0x00, 0x40);
        EXPECT_EQ(io_port_handlers[0].read(), s.port1) << "port 1, " << s.form;
        EXPECT_EQ(io_port_handlers[1].read(), s.port2) << "port 2, " << s.form;
    }
}

TEST_F(Pads, ThreeButtonPadNeverLeavesTheFirstStep)
{
    core_settings.pad_kind[0] = 0;
    start();
    input_state.pad_buttons[0] = pad_a | pad_b;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(th(true), 0x7F & ~pad_b);
        EXPECT_EQ(th(false), 0x3F & ~(0x0C | 0x10));
    }
}

TEST_F(Pads, SequenceRestartsAfter26WholeLinesWithoutARise)
{
    input_state.pad_analog[0][0] = 0x2A;
    for (int lines : {26, 27}) {
        start();
        th(true);
        th(false);
        th(true); // counted rise: step 2
        for (int i = 0; i < lines; ++i)
            input_scanline_update();
        std::uint8_t v = th(false);
        if (lines == 26)
            EXPECT_EQ(v, 0x2A) << "the sequence survives 26 lines";
        else
            EXPECT_EQ(v, 0x33) << "the sequence restarted";
    }
}

// The restart at the timeout's edge with TH left low or high between reads; after it the
// program's next reads walk a full 6-button read from its first high phase.
TEST_F(Pads, SequenceRestartedWithThLowOrHighStartsAtTheFirstHighPhase)
{
    input_state.pad_analog[0][0] = 0x2A;
    input_state.pad_analog[0][1] = 0x15;
    const std::uint8_t high_form = 0x7F & ~(pad_up | pad_left | pad_c);
    const std::uint8_t low_form = 0x3F & ~(0x01 | 0x10 | 0x0C);
    const std::uint8_t marker = 0x3F & ~(0x0F | 0x10);
    const std::uint8_t extra = 0x7F & ~(0x20 | 0x04 | 0x08);
    const std::uint8_t all_high = 0xFF & ~0x10;
    // A fresh pad's full read, from its first high phase.
    const std::vector<std::uint8_t> full = {high_form, low_form, high_form, 0x2A, 0x15,
                                            marker,    extra,    all_high};
    const struct {
        bool idle_th;
        int lines;
        std::vector<std::uint8_t> reads; // writes alternate from the level opposite idle_th
        const char *why;
    } cases[] = {
        {false, 26, {0x15, marker, extra, all_high}, "TH low, 26 lines: step 2 goes on to Y"},
        {false, 27, full, "TH low, 27 lines: the rise is the first high phase"},
        {true, 26, {0x2A, 0x15, marker, extra}, "TH high, 26 lines: step 2 goes on to X"},
        {true, 27, {low_form, high_form, 0x2A, 0x15, marker, extra, all_high},
         "TH high, 27 lines: the fall is the first low phase"},
    };
    for (const auto &c : cases) {
        start();
        input_state.pad_buttons[0] = pad_up | pad_left | pad_a | pad_c | pad_x | pad_mode;
        th(true);
        th(false);
        th(true); // counted rise: step 2
        if (!c.idle_th)
            th(false);
        for (int i = 0; i < c.lines; ++i)
            input_scanline_update();
        if (!c.idle_th) {
            EXPECT_EQ(th(false), c.lines == 26 ? 0x2A : low_form) << c.why << ": idle read";
        }
        std::vector<std::uint8_t> reads;
        bool level = !c.idle_th;
        for (std::size_t i = 0; i < c.reads.size(); ++i, level = !level)
            reads.push_back(th(level));
        EXPECT_EQ(reads, c.reads) << c.why;
    }
    // A released TH floats high: that rise is the first high phase, so the next driven one
    // is counted.
    start();
    th(true);
    th(false);
    for (int i = 0; i < 27; ++i)
        input_scanline_update();
    io_port_handlers[0].write(0x00, 0x00);
    EXPECT_EQ(th(false), 0x33);
    EXPECT_EQ(th(true), 0x7F);
    EXPECT_EQ(th(false), 0x2A) << "the driven rise after the floating one is step 2";
}

TEST_F(Pads, ReleasedThIsSeenHighOnly172ClocksLater)
{
    input_state.pad_buttons[0] = pad_a | pad_up;
    const std::uint8_t low_form = 0x3F & ~(0x01 | 0x10 | 0x0C);
    const std::uint8_t high_form = 0x7F & ~0x01;
    main_cpu.cycles = 10000;
    th(false);
    io_port_handlers[0].write(0x00, 0x00); // TH becomes an input and floats high
    EXPECT_EQ(joypad_state[0].latency_end, 10172u);
    main_cpu.cycles = 10171;
    EXPECT_EQ(io_port_handlers[0].read(), low_form | 0x40);
    main_cpu.cycles = 10172;
    EXPECT_EQ(io_port_handlers[0].read(), high_form);
    // The frame end moves the latency along with the clock, and drops a past one.
    input_rebase_timers(8000);
    EXPECT_EQ(joypad_state[0].latency_end, 2172u);
    input_rebase_timers(8000);
    EXPECT_EQ(joypad_state[0].latency_end, 0u);
}

TEST_F(Pads, MasterSystemTapSelectsTheNextPadOnEachThFall)
{
    input_state.port_system[0] = port_ms_tap;
    start();
    for (int i = 0; i < 4; ++i)
        input_state.pad_buttons[i] = static_cast<std::uint16_t>(1u << i);
    // A 2-button pad only ever answers the TH-high form.
    std::vector<std::uint8_t> reads;
    for (int i = 0; i < 5; ++i) {
        reads.push_back(io_port_handlers[0].read());
        io_port_handlers[0].write(0x40, 0x40);
        io_port_handlers[0].write(0x00, 0x40);
    }
    const std::vector<std::uint8_t> expected = {0x7E, 0x7D, 0x7B, 0x77, 0x7E};
    EXPECT_EQ(reads, expected);
}

TEST_F(Pads, FourWayTapSelectsThePadThroughPort2)
{
    input_state.port_system[0] = input_state.port_system[1] = port_four_way;
    start();
    for (int i = 0; i < 4; ++i)
        input_state.pad_buttons[i] = static_cast<std::uint16_t>(1u << i);
    const struct {
        std::uint8_t data, mask;
        std::uint8_t read;
    } cases[] = {
        {0x00, 0x7F, 0x7E}, // index 0
        {0x20, 0x7F, 0x7B}, // index 2
        {0x21, 0x7F, 0x7B}, // bits 0-1 not both low: no change
        {0x30, 0x7F, 0x77}, // index 3
        {0x40, 0x7F, 0x7C}, // index 4: no pad
        {0x10, 0x73, 0x7D}, // bits 2-3 undriven read high, 0 and 1 driven low: index 1
    };
    for (const auto &c : cases) {
        io_port_handlers[1].write(c.data, c.mask);
        EXPECT_EQ(io_port_handlers[0].read(), c.read) << std::hex << int(c.data);
    }
    EXPECT_EQ(io_port_handlers[1].read(), 0x7F);
}

TEST_F(Pads, TeamPlayerSendsIdsThenNibblesAndNothingPastItsTable)
{
    input_state.port_system[0] = input_state.port_system[1] = port_team_player;
    core_settings.pad_kind = {0, 1, 0, 1, 1, 1, 1, 1};
    start();
    EXPECT_EQ(team_player_state[0].table_size, 10);
    EXPECT_EQ(team_player_state[1].table_size, 12);
    input_state.pad_buttons[0] = pad_up | pad_start;    // nibbles 1, 8
    input_state.pad_buttons[1] = pad_b | pad_z | pad_mode; // 0, 1, 9
    auto &port = io_port_handlers[0];
    std::vector<std::uint8_t> reads;
    port.write(0x60, 0x60);
    reads.push_back(port.read());
    port.write(0x20, 0x60); // TH low starts the count
    reads.push_back(port.read());
    std::uint8_t tr = 0x20;
    for (int i = 0; i < 16; ++i) {
        tr ^= 0x20;
        port.write(tr, 0x60);
        reads.push_back(port.read() & 0x0F);
    }
    const std::vector<std::uint8_t> expected = {
        0x13,             // TH high: counter 0, TR echoed in bit 4
        0x1F,             // counter 1
        0x0, 0x0,         // 2, 3
        0x0, 0x1, 0x0, 0x1, // pad kinds of the four pads
        0xE, 0x7,         // pad 0: UP, START
        0xF, 0xE, 0x6,    // pad 1: B, then Z and MODE
        0xF, 0xF,         // pad 2
        0xF, 0xF, 0xF,    // pad 3
    };
    ASSERT_GE(reads.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(reads[i], expected[i]) << "read " << i;
    for (int i = 0; i < 300; ++i) { // the counter never walks off the table
        tr ^= 0x20;
        port.write(tr, 0x60);
        EXPECT_EQ(port.read() & 0x0F, 0x0F);
    }
}

TEST_F(Pads, CartridgeSocketsAnswerBothPadsInOneWord)
{
    cartridge.board_flags = 0x04;
    core_settings.pad_kind = {1, 1, 1, 0, 1, 1, 1, 1};
    start();
    ASSERT_EQ(input_state.slot_device[5], device_pad6);
    ASSERT_EQ(input_state.slot_device[6], device_pad3);
    input_state.pad_buttons[5] = pad_right;
    input_state.pad_buttons[6] = pad_down | pad_a;
    input_state.pad_analog[5][0] = 0x2B;
    joypad_socket_write(0, 1);
    EXPECT_EQ(joypad_socket_read(0), (0x7F & ~pad_right) | ((0x3F & ~pad_down) << 8));
    joypad_socket_write(0, 0);
    EXPECT_EQ(joypad_socket_read(0), (0x33) | ((0x33 & ~0x02 & ~0x10) << 8));
    joypad_socket_write(0, 1); // counted rise on the 6-button pad only
    joypad_socket_write(0, 0);
    EXPECT_EQ(joypad_socket_read(0) & 0xFF, 0x2B);
}

// Each probe stores its six reads as words from 0xFF0100; a pad with nothing pressed answers
// the TH-low form, 0x33, to every one of them on the console.
class PadProbe : public testing::TestWithParam<const char *> {};

TEST_P(PadProbe, EveryThLowReadOfAnIdlePadIsTheThLowForm)
{
#ifndef KRVX_PAD_PROBES
    GTEST_SKIP() << "the pad probes are not built (no m68k binutils or no probe sources)";
#else
    const std::string path = std::string(KRVX_PAD_PROBES) + "/" + GetParam() + ".bin";
    core_settings = core_settings_record{};
    input_state = input_record{};
    std::string error;
    ASSERT_TRUE(headless_start(path.c_str(), error)) << error;
    ASSERT_EQ(input_state.slot_device[0], device_pad6);
    for (int i = 0; i < 30; ++i)
        headless_run_frame();
    std::vector<int> reads;
    for (unsigned k = 0; k < 6; ++k)
        reads.push_back(main_ram[(0x0101 + 2 * k) ^ 1]); // the word's low byte
    headless_stop();
    EXPECT_EQ(reads, std::vector<int>(6, 0x33));
#endif
}

INSTANTIATE_TEST_SUITE_P(Probes, PadProbe, testing::Values("padhi", "padidle"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
