#include "host_input.h"

#include "app.h"
#include "config.h"
#include "core/cart/cartridge.h"
#include "core/core_settings.h"
#include "core/input/input.h"
#include "core/io.h"
#include "core/rom_loader.h"
#include "core/system.h"
#include "frontend_fixtures.h"
#include "video.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int resets = 0;
void count_reset() { ++resets; }

// Binds from a configuration text, and SDL's joystick subsystem with virtual controllers.
class Input : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        resets = 0;
        host_input_reset_console = count_reset;
        load(nullptr);
        input_state = input_record{};
    }
    void TearDown() override
    {
        video_mirror = 0;
        app_running = 1;
        host_input_close();
        SDL_Quit();
        input_state = input_record{};
        cartridge.board_flags = 0;
    }
    void load(const char *text)
    {
        if (text)
            folder.write("config.json", text);
        ASSERT_EQ(config_load(text ? "config.json" : nullptr), 1);
        host_input_load_binds();
    }
    // The console's devices as the system set-up places them for these port systems.
    static void plug_ports(std::uint8_t port1, std::uint8_t port2, std::uint8_t board_flags = 0)
    {
        core_settings = core_settings_record{};
        system_type = rom_system_type = system_md;
        rom_info.peripherals = 0;
        cartridge.board_flags = board_flags;
        input_state.port_system[0] = port1;
        input_state.port_system[1] = port2;
        io_setup();
        io_reset_registers();
    }
    // A key event through SDL's queue; repeat marks the events a held key sends.
    static void key(SDL_Keycode code, Uint32 type, int repeat = 0)
    {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = code;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = static_cast<Uint8>(repeat);
        SDL_PushEvent(&e);
        host_input_poll_events();
    }
    scratch_folder folder;
};

// The lines of port 1 or 2 (0 or 1) with TH driven high: UP, DOWN, LEFT, RIGHT, B, C in bits
// 0-5, active low.
std::uint8_t port_lines(unsigned port)
{
    io_md_register_write(4 + port, 0x40);
    io_md_register_write(1 + port, 0x40);
    return io_md_register_read(1 + port) & 0x3F;
}

TEST_F(Input, PadActionsSetAndClearButtonsOfTheirPad)
{
    plug_ports(port_team_player, port_team_player); // eight pads, pad N in slot N - 1
    const struct {
        const char *action;
        int pad;
        std::uint16_t bit;
    } cases[] = {
        {"pad_1_a", 0, 0x040},     {"pad_1_b", 0, 0x010},     {"pad_1_c", 0, 0x020},
        {"pad_1_start", 0, 0x080}, {"pad_2_x", 1, 0x400},     {"pad_3_y", 2, 0x200},
        {"pad_4_z", 3, 0x100},     {"pad_8_mode", 7, 0x800},  {"pad_1_up", 0, 0x001},
        {"pad_1_down", 0, 0x002},  {"pad_1_left", 0, 0x004},  {"pad_1_right", 0, 0x008},
        {"pad_0x2_a", 1, 0}, // N reads as hexadecimal, but the button name starts at "2_a"
    };
    for (const auto &c : cases) {
        host_input_dispatch_action(c.action, 1);
        EXPECT_EQ(input_state.pad_buttons[c.pad], c.bit) << c.action;
        host_input_dispatch_action(c.action, 0);
        EXPECT_EQ(input_state.pad_buttons[c.pad], 0) << c.action;
    }
    // Malformed names, pads outside 1 to 8 and unknown buttons do nothing.
    for (const char *action : {"pad_1_", "pad_0_a", "pad_9_a", "pad_1_q", "pad", "pad_x_a",
                               "pad_-1_a", "jump", ""}) {
        host_input_dispatch_action(action, 1);
        for (int i = 0; i < host_input_slots; ++i)
            EXPECT_EQ(input_state.pad_buttons[i], 0) << action;
    }
}

TEST_F(Input, PadNumbersFollowTheSlotsThePortsFill)
{
    const struct {
        const char *why;
        std::uint8_t port1, port2, board_flags;
        int slots[8]; // console slot of pads 1 to 8, -1 none
    } rows[] = {
        {"a pad on each port", port_pad, port_pad, 0, {0, 4, -1, -1, -1, -1, -1, -1}},
        {"Team Player on port 1", port_team_player, port_pad, 0, {0, 1, 2, 3, 4, -1, -1, -1}},
        {"Team Player on port 2", port_pad, port_team_player, 0, {0, 4, 5, 6, 7, -1, -1, -1}},
        {"4-pad tap on both ports", port_four_way, port_four_way, 0,
         {0, 1, 2, 3, -1, -1, -1, -1}},
        {"two 4-pad taps", port_ms_tap, port_ms_tap, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"port 1 empty", port_none, port_pad, 0, {4, -1, -1, -1, -1, -1, -1, -1}},
        {"cartridge sockets", port_pad, port_pad, 0x04, {0, 4, 5, 6, -1, -1, -1, -1}},
    };
    for (const auto &r : rows) {
        plug_ports(r.port1, r.port2, r.board_flags);
        for (int pad = 1; pad <= 8; ++pad) {
            const std::string action = "pad_" + std::to_string(pad) + "_b";
            host_input_dispatch_action(action.c_str(), 1);
            for (int slot = 0; slot < 8; ++slot)
                EXPECT_EQ(input_state.pad_buttons[slot], slot == r.slots[pad - 1] ? pad_b : 0)
                    << r.why << ", pad " << pad << ", slot " << slot;
            host_input_dispatch_action(action.c_str(), 0);
        }
    }
}

TEST_F(Input, ButtonsAreLevelsNotCounts)
{
    // Two keys bound to one button: releasing either clears it.
    EXPECT_EQ(host_input_on_key("a", 1), 1);
    EXPECT_EQ(host_input_on_key("A", 1), 1);
    EXPECT_EQ(input_state.pad_buttons[0], 0x040);
    EXPECT_EQ(host_input_on_key("A", 0), 1);
    EXPECT_EQ(input_state.pad_buttons[0], 0);
}

TEST_F(Input, DefaultKeysAndUnboundNames)
{
    const struct {
        const char *key;
        std::uint16_t bit;
    } cases[] = {{"Return", 0x080}, {"Up", 0x001}, {"Down", 0x002}, {"Left", 0x004},
                 {"Right", 0x008},  {"a", 0x040},  {"s", 0x010},    {"d", 0x020},
                 {"w", 0x200},      {"257", 0x080}};
    for (const auto &c : cases) {
        EXPECT_EQ(host_input_on_key(c.key, 1), 1) << c.key;
        EXPECT_EQ(input_state.pad_buttons[0], c.bit) << c.key;
        host_input_on_key(c.key, 0);
    }
    EXPECT_EQ(host_input_on_key("Q", 1), 0);
    EXPECT_EQ(host_input_on_key(nullptr, 1), 0);
    EXPECT_EQ(host_input_on_key("Tab", 1), 1);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(host_input_on_key("Tab", 0), 1);
    EXPECT_EQ(resets, 1) << "reset acts on press only";
    EXPECT_EQ(app_running, 1);
}

// The table's "256" is no SDL keycode, so Escape is what quits with the built-in binds.
TEST_F(Input, EscapeQuitsWithTheBuiltInBinds)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    host_input_poll_events();
    EXPECT_EQ(app_running, 0);
}

TEST_F(Input, KeyEventsFallBackToTheDecimalKeycode)
{
    load(R"({"rom": {}, "binds": {"keyboard": {"97": ["pad_1_a"], "B": [], "98": ["pad_1_b"],
                                                "1073741882": ["pad_1_c"]}}})");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    auto key = [](SDL_Keycode code, Uint32 type) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = code;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
        host_input_poll_events();
    };
    key(SDLK_a, SDL_KEYDOWN); // "A" is not bound: "97" is
    EXPECT_EQ(input_state.pad_buttons[0], 0x040);
    key(SDLK_a, SDL_KEYUP);
    EXPECT_EQ(input_state.pad_buttons[0], 0);
    key(SDLK_b, SDL_KEYDOWN); // "B" is bound to nothing, so "98" is not tried
    EXPECT_EQ(input_state.pad_buttons[0], 0);
    key(SDLK_F1, SDL_KEYDOWN); // keycodes above 9,999 have no decimal form
    EXPECT_EQ(input_state.pad_buttons[0], 0);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    host_input_poll_events();
    EXPECT_EQ(app_running, 0);
}

TEST_F(Input, ConfirmedActionsAskFirst)
{
    load(R"({"rom": {}, "binds": {"keyboard": {"q": ["quit"], "r": ["reset"]}},
             "system": {"confirm_reset": true, "confirm_quit": true}})");
    {
        fake_message_box boxes({0, 0});
        host_input_on_key("r", 1);
        host_input_on_key("q", 1);
        EXPECT_EQ(resets, 0);
        EXPECT_EQ(app_running, 1);
        ASSERT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(boxes.boxes[0].title, "Reset");
        EXPECT_EQ(boxes.boxes[0].text, "Are you sure you want to reset?");
        EXPECT_EQ(boxes.boxes[0].icon, message_icon::warning);
        EXPECT_EQ(boxes.boxes[1].title, "Quit");
        EXPECT_EQ(boxes.boxes[1].text, "Are you sure you want to quit?");
        EXPECT_EQ(boxes.boxes[1].icon, message_icon::question);
        EXPECT_EQ(boxes.boxes[1].buttons, message_buttons::yes_no);
    }
    fake_message_box yes({1, 1});
    host_input_on_key("r", 1);
    host_input_on_key("q", 1);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(app_running, 0);

    // Without the flags nothing asks.
    load(R"({"rom": {}, "binds": {"keyboard": {"q": ["quit"], "r": ["reset"]}}})");
    app_running = 1;
    host_input_on_key("r", 1);
    host_input_on_key("q", 1);
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(app_running, 0);
    EXPECT_EQ(yes.boxes.size(), 2u);
}

TEST_F(Input, ControllerBindsAreKeyedBySlotAndButtonPlusOne)
{
    plug_ports(port_team_player, port_team_player);
    load(R"({"rom": {}, "binds": {"controller": {"1": {"1": ["pad_1_a", 5, "pad_1_b"],
                                                         "100": ["pad_3_a"]},
                                                  "3": {"7": ["pad_2_start"]}}}})");
    host_input_on_slot_button(0, 0, 1);
    EXPECT_EQ(input_state.pad_buttons[0], 0x050) << "non-strings in the list are skipped";
    host_input_on_slot_button(0, 0, 0);
    EXPECT_EQ(input_state.pad_buttons[0], 0);
    host_input_on_slot_button(2, 6, 1);
    EXPECT_EQ(input_state.pad_buttons[1], 0x080);
    host_input_on_slot_button(0, 99, 1); // buttons above 98 are ignored
    host_input_on_controller_button(0, 0, 1); // no controller has that instance id
    EXPECT_EQ(input_state.pad_buttons[0], 0);
    EXPECT_EQ(input_state.pad_buttons[2], 0);
}

TEST(InputStick, AxisValuesAndDirections)
{
    const struct {
        int x, y;
        std::int16_t ax, ay;
        std::uint16_t dirs;
    } cases[] = {
        {0, 0, 31, 31, 0},
        {15000, 0, 43, 31, 0x008},          // right
        {-32768, 0, 0, 31, 0x004},          // left, full
        {0, 32767, 31, 63, 0x002},          // down (Y grows downwards)
        {0, -22767, 31, 0, 0x001},          // up, at the end of the range
        {8000, 8000, 31, 31, 0x008 | 0x002}, // diagonal overlap, each axis inside the dead zone
        {-8000, -8000, 31, 31, 0x004 | 0x001},
        {7000, 7000, 31, 31, 0},            // r = 9,899: inside the dead zone
        {20000, -3000, 56, 31, 0x008},          // 10,000 / 12,767 of the range,
    };
    for (const auto &c : cases) {
        EXPECT_EQ(host_input_axis_value(c.x), c.ax) << c.x;
        EXPECT_EQ(host_input_axis_value(c.y), c.ay) << c.y;
        EXPECT_EQ(host_input_stick_direction(c.x, c.y), c.dirs) << c.x << "," << c.y;
    }
}

TEST_F(Input, MirrorSwapsLeftAndRight)
{
    video_mirror = 1;
    host_input_stick_dirs[0] = 0x004;
    host_input_merge_pad(0);
    EXPECT_EQ(input_state.pad_buttons[0], 0x008);
    host_input_dispatch_action("pad_1_right", 1);
    EXPECT_EQ(input_state.pad_buttons[0], 0x00C) << "both stay both";
    host_input_stick_dirs[0] = 0;
    host_input_dispatch_action("pad_1_up", 1);
    EXPECT_EQ(input_state.pad_buttons[0], 0x005);
    host_input_stick_dirs[0] = 0;
}

// A game controller on SDL's virtual joystick driver, plugged in until unplug().
class virtual_pad {
public:
    virtual_pad() { plug(); }
    void plug()
    {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                                    SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        ASSERT_TRUE(SDL_IsGameController(index));
        id = SDL_JoystickGetDeviceInstanceID(index);
        host_input_poll_events();
    }
    void unplug()
    {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
        host_input_poll_events();
    }
    // Sets the stick and the buttons, delivers the events, and runs the frame's stick poll.
    void set(int x, int y, std::initializer_list<SDL_GameControllerButton> held = {})
    {
        SDL_Joystick *stick = SDL_JoystickFromInstanceID(id);
        ASSERT_NE(stick, nullptr) << "the player has not opened this controller";
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(x));
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(y));
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
            int down = 0;
            for (SDL_GameControllerButton h : held)
                down |= h == b;
            SDL_JoystickSetVirtualButton(stick, b, static_cast<Uint8>(down));
        }
        SDL_JoystickUpdate();
        host_input_poll_events();
        host_input_read_sticks();
    }
    SDL_JoystickID id = -1;
};

constexpr int stick_left = -30000, stick_right = 30000;

// Both players' pads with the built-in binds, read through the I/O controller's data ports.
TEST_F(Input, EachControllerDrivesItsOwnPort)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    plug_ports(port_pad, port_pad);
    host_input_open_controllers();
    virtual_pad first, second;
    second.set(stick_right, 0, {SDL_CONTROLLER_BUTTON_B});
    EXPECT_EQ(port_lines(1), 0x3F & ~(pad_b | pad_right)) << "port 2";
    EXPECT_EQ(port_lines(0), 0x3F) << "port 1";
    first.set(stick_left, 0, {SDL_CONTROLLER_BUTTON_B});
    EXPECT_EQ(port_lines(0), 0x3F & ~(pad_b | pad_left)) << "port 1";
    second.set(0, 0);
    EXPECT_EQ(port_lines(1), 0x3F) << "port 2 released";
    EXPECT_EQ(input_state.pad_analog[4][0], 31);
    EXPECT_EQ(input_state.pad_analog[0][0], 0);
}

// A game's full 6-button read of both pads with nobody at the controls, through the I/O
// controller as a game makes it: TH idles high, is driven low and high four times, and each
// phase is read once. The stick phases carry the stick at rest, 31 (0x1F).
TEST_F(Input, APadWithoutAControllerHasItsStickAtRest)
{
    plug_ports(port_pad, port_pad);
    host_input_read_sticks(); // the frame's stick poll, before the game runs
    const struct {
        const char *phase;
        std::uint8_t value;
    } phases[] = {
        {"first TH high: C, B, Right, Left, Down, Up", 0x7F},
        {"first TH low: Start, A, the pad's two low bits, Down, Up", 0x33},
        {"second TH high", 0x7F},
        {"second TH low: the stick's X", 0x1F},
        {"third TH high: the stick's Y", 0x40 | 0x1F},
        {"third TH low: the 6-button mark, four low bits", 0x30},
        {"fourth TH high: C, B, Mode, X, Y, Z", 0x7F},
        {"fourth TH low: four high bits", 0x3F},
    };
    for (unsigned port = 0; port < 2; ++port) {
        io_md_register_write(1 + port, 0x40); // TH high while it is still an input
        io_md_register_write(4 + port, 0x40); // TH an output
        std::uint8_t reads[std::size(phases)];
        for (unsigned i = 0; i < std::size(phases); ++i) {
            io_md_register_write(1 + port, i & 1 ? 0x00 : 0x40);
            reads[i] = io_md_register_read(1 + port);
            EXPECT_EQ(reads[i], phases[i].value) << "port " << port + 1 << ", " << phases[i].phase;
        }
        // A game that takes the mark one phase early and X, Y, Z and Mode from the third high
        // phase's low bits, as the stick values stand there, sees no mark and so nothing held.
        EXPECT_NE(reads[3] & 0x0F, 0) << "port " << port + 1 << ": the stick's X reads as the mark";
        EXPECT_EQ(~reads[4] & 0x0F, 0) << "port " << port + 1 << ": X, Y, Z or Mode held";
    }
}

// Every pad's stick rests when no controller drives it, whatever the ports hold; the other
// devices keep their own positions there, and a controller's stick is its own.
TEST_F(Input, EveryPadWithoutAControllerRestsItsStick)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const struct {
        const char *why;
        std::uint8_t port1, port2, board_flags;
    } rows[] = {
        {"a pad on each port", port_pad, port_pad, 0},
        {"two Team Players", port_team_player, port_team_player, 0},
        {"cartridge sockets", port_pad, port_pad, 0x04},
        {"a light gun on port 2", port_pad, port_light_gun, 0},
        {"a mouse on port 1", port_mouse, port_pad, 0},
    };
    for (const auto &r : rows) {
        plug_ports(r.port1, r.port2, r.board_flags);
        std::int16_t before[8][2];
        std::memcpy(before, input_state.pad_analog, sizeof before);
        host_input_read_sticks();
        for (int slot = 0; slot < 8; ++slot) {
            const std::uint8_t d = input_state.slot_device[slot];
            const bool pad = d == device_pad3 || d == device_pad6 || d == device_pad2;
            for (int axis = 0; axis < 2; ++axis)
                EXPECT_EQ(input_state.pad_analog[slot][axis], pad ? 31 : before[slot][axis])
                    << r.why << ", slot " << slot << ", axis " << axis;
        }
    }
    plug_ports(port_pad, port_pad);
    host_input_open_controllers();
    virtual_pad first;
    first.set(stick_left, 32767);
    EXPECT_EQ(input_state.pad_analog[0][0], 0);
    EXPECT_EQ(input_state.pad_analog[0][1], 63);
    EXPECT_EQ(input_state.pad_analog[4][0], 31);
    EXPECT_EQ(input_state.pad_analog[4][1], 31);
}

// A light gun's aim lies in the same analog values; the second controller's stick keeps off it.
TEST_F(Input, AStickLeavesAGunsAimAlone)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    plug_ports(port_pad, port_light_gun);
    host_input_open_controllers();
    const std::int16_t aim_x = input_state.pad_analog[4][0], aim_y = input_state.pad_analog[4][1];
    virtual_pad first, second;
    second.set(stick_right, stick_right);
    EXPECT_EQ(input_state.pad_analog[4][0], aim_x);
    EXPECT_EQ(input_state.pad_analog[4][1], aim_y);
}

TEST_F(Input, ARepluggedControllerWorksAgain)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    plug_ports(port_pad, port_pad);
    host_input_open_controllers();
    virtual_pad pad;
    ASSERT_NE(host_input_controllers[0], nullptr);
    pad.set(stick_left, 0, {SDL_CONTROLLER_BUTTON_A});
    EXPECT_EQ(input_state.pad_buttons[0], pad_left | pad_a);
    // Unplugged while held: nothing of it stays pressed.
    pad.unplug();
    EXPECT_EQ(host_input_controllers[0], nullptr);
    host_input_read_sticks();
    EXPECT_EQ(input_state.pad_buttons[0], 0);
    EXPECT_EQ(input_state.pad_analog[0][0], 31);
    pad.plug();
    ASSERT_NE(host_input_controllers[0], nullptr) << "the first free slot";
    pad.set(0, stick_right, {SDL_CONTROLLER_BUTTON_START});
    EXPECT_EQ(input_state.pad_buttons[0], pad_down | pad_start);
    EXPECT_EQ(input_state.pad_analog[0][1], 63);
}

TEST_F(Input, TheSecondControllerOutlivesTheFirst)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    plug_ports(port_pad, port_pad);
    host_input_open_controllers();
    virtual_pad first, second;
    first.set(0, stick_left, {SDL_CONTROLLER_BUTTON_X});
    second.set(stick_left, 0, {SDL_CONTROLLER_BUTTON_Y});
    ASSERT_EQ(port_lines(1), 0x3F & ~pad_left);
    first.unplug();
    EXPECT_EQ(SDL_NumJoysticks(), 1);
    EXPECT_EQ(port_lines(0), 0x3F) << "the first's stick and C are released";
    // The second keeps its slot and its binds, and lets go of what it held.
    second.set(stick_right, 0, {SDL_CONTROLLER_BUTTON_A});
    EXPECT_EQ(input_state.pad_buttons[4], pad_right | pad_a);
    second.set(0, 0);
    EXPECT_EQ(input_state.pad_buttons[4], 0);
    EXPECT_EQ(port_lines(1), 0x3F);
    // A controller plugged in now takes the free first slot and so the first pad.
    virtual_pad third;
    third.set(stick_right, 0);
    EXPECT_EQ(input_state.pad_buttons[0], pad_right);
    EXPECT_EQ(input_state.pad_buttons[4], 0);
}

TEST_F(Input, HeldKeysFireActionsOnceButKeepPadButtonsSet)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    key(SDLK_TAB, SDL_KEYDOWN);
    for (int i = 0; i < 5; ++i)
        key(SDLK_TAB, SDL_KEYDOWN, 1);
    EXPECT_EQ(resets, 1);
    key(SDLK_TAB, SDL_KEYUP);
    key(SDLK_TAB, SDL_KEYDOWN);
    EXPECT_EQ(resets, 2);

    // A repeat still counts as a press for the pad: "a" held sets A again after "A" let go.
    key(SDLK_a, SDL_KEYDOWN);
    EXPECT_EQ(host_input_on_key("A", 1), 1);
    EXPECT_EQ(host_input_on_key("A", 0), 1);
    EXPECT_EQ(input_state.pad_buttons[0], 0);
    key(SDLK_a, SDL_KEYDOWN, 1);
    EXPECT_EQ(input_state.pad_buttons[0], pad_a);

    // With the confirmation, one box per press.
    load(R"({"rom": {}, "binds": {"keyboard": {"Tab": ["reset"], "Q": ["quit"]}},
             "system": {"confirm_reset": true, "confirm_quit": true}})");
    fake_message_box boxes({0, 0});
    key(SDLK_TAB, SDL_KEYDOWN);
    key(SDLK_TAB, SDL_KEYDOWN, 1);
    key(SDLK_q, SDL_KEYDOWN);
    key(SDLK_q, SDL_KEYDOWN, 1);
    EXPECT_EQ(boxes.titles(), (std::vector<std::string>{"Reset", "Quit"}));
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(app_running, 1);
}

TEST_F(Input, KeyNamesThatNoKeyHasAreReportedOnePerLine)
{
    const struct {
        const char *name;
        const char *line; // null: the name is used, nothing is said
    } cases[] = {
        {"Q", nullptr},
        {"Escape", nullptr},
        {"Left Shift", nullptr},
        {"Keypad 1", nullptr},
        {"97", nullptr}, // the decimal keycode form
        {"0", nullptr},
        {"256", nullptr},
        // Names the built-in binds hold too: SDL gives "A", never "a".
        {"a", "config.json: key \"a\" in binds.keyboard names no key; SDL's name for it is \"A\""},
        {"s", "config.json: key \"s\" in binds.keyboard names no key; SDL's name for it is \"S\""},
        {"return", "config.json: key \"return\" in binds.keyboard names no key; SDL's name for "
                   "it is \"Return\""},
        {"q", "config.json: key \"q\" in binds.keyboard names no key; SDL's name for it is \"Q\""},
        {"escape", "config.json: key \"escape\" in binds.keyboard names no key; SDL's name for "
                   "it is \"Escape\""},
        {"left shift", "config.json: key \"left shift\" in binds.keyboard names no key; SDL's "
                       "name for it is \"Left Shift\""},
        {"Enter", "config.json: key \"Enter\" in binds.keyboard names no key"},
        // Misspelt, with the key it is nearest to.
        {"Escpae", "config.json: key \"Escpae\" in binds.keyboard names no key; did you mean "
                   "\"Escape\"?"},
        {"Left Shfit", "config.json: key \"Left Shfit\" in binds.keyboard names no key; did you "
                       "mean \"Left Shift\"?"},
        {"Spcae", "config.json: key \"Spcae\" in binds.keyboard names no key; did you mean "
                  "\"Space\"?"},
        // Shortened words, each standing for a word of SDL's name in order; a word of the name
        // alone names no key of its own.
        {"Kp 1", "config.json: key \"Kp 1\" in binds.keyboard names no key; did you mean "
                 "\"Keypad 1\"?"},
        {"KP_Enter", "config.json: key \"KP_Enter\" in binds.keyboard names no key; did you "
                     "mean \"Keypad Enter\"?"},
        {"Keypad1", "config.json: key \"Keypad1\" in binds.keyboard names no key; did you "
                    "mean \"Keypad 1\"?"},
        {"Esc", "config.json: key \"Esc\" in binds.keyboard names no key; did you mean "
                "\"Escape\"?"},
        {"L Shift", "config.json: key \"L Shift\" in binds.keyboard names no key; did you "
                    "mean \"Left Shift\"?"},
        {"PgUp", "config.json: key \"PgUp\" in binds.keyboard names no key; did you mean "
                 "\"PageUp\"?"},
        {"Shift", "config.json: key \"Shift\" in binds.keyboard names no key"},
        {"0097", "config.json: key \"0097\" in binds.keyboard names no key"},
        {"10000", "config.json: key \"10000\" in binds.keyboard names no key"},
    };
    std::string keys;
    std::string expected;
    for (const auto &c : cases) {
        keys += std::string(keys.empty() ? "" : ", ") + "\"" + c.name + "\": [\"pad_1_b\"]";
        if (c.line)
            expected += std::string(c.line) + "\n";
    }
    testing::internal::CaptureStderr();
    load(("{\"binds\": {\"keyboard\": {" + keys + "}}}").c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    // One line each, in the file's order.
    EXPECT_EQ(err, expected);

    // The built-in binds say nothing of their own dead entries, also where a file that leaves
    // binds out takes them.
    for (const char *text : {static_cast<const char *>(nullptr), R"({"rom": {"paths": []}})"}) {
        testing::internal::CaptureStderr();
        load(text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << (text ? text : "built-in");
    }
}

// Every other part of a bind that can never act, one line each, each case in a file of its own.
TEST_F(Input, BindsThatCanNeverActAreReportedOnePerLine)
{
    const std::string list_form = "; a bind is a list of actions such as [\"pad_1_a\"]";
    const std::string entry_form = "; an action is a string such as \"pad_1_a\"";
    const std::string controllers =
        " names no controller; controllers are \"1\" to \"8\", \"1\" the first one plugged in";
    const std::string buttons =
        " names no button; buttons are \"1\" to \"21\", SDL's game-controller button plus one";
    const struct {
        const char *binds;
        std::vector<std::string> lines; // after "config.json: "
    } cases[] = {
        // A value that is no list, and entries that are no strings.
        {R"({"keyboard": {"Z": "pad_1_z"}})",
         {"key \"Z\" in binds.keyboard is bound to \"pad_1_z\", not to a list; write "
          "[\"pad_1_z\"]"}},
        {R"({"keyboard": {"Z": 5}})",
         {"key \"Z\" in binds.keyboard is bound to 5, not to a list" + list_form}},
        {R"({"keyboard": {"Z": {"a": 1}}})",
         {"key \"Z\" in binds.keyboard is bound to {\"a\":1}, not to a list" + list_form}},
        {R"({"keyboard": {"M": [5, "pad_1_mode", null]}})",
         {"entry 5 of key \"M\" in binds.keyboard names no action" + entry_form,
          "entry null of key \"M\" in binds.keyboard names no action" + entry_form}},
        {R"({"keyboard": {"q": "quit"}})", // the key first, then its bind
         {"key \"q\" in binds.keyboard names no key; SDL's name for it is \"Q\"",
          "key \"q\" in binds.keyboard is bound to \"quit\", not to a list; write [\"quit\"]"}},
        {R"({"controller": {"1": {"2": "pad_1_b", "3": [["pad_1_c"]]}}})",
         {"button \"2\" of controller \"1\" in binds.controller is bound to \"pad_1_b\", not to "
          "a list; write [\"pad_1_b\"]",
          "entry [\"pad_1_c\"] of button \"3\" of controller \"1\" in binds.controller names "
          "no action" +
              entry_form}},
        // Controllers and buttons the player never meets.
        {R"({"controller": {"0": {}, "first": {}, "9": {}, "01": {}, "A": {}}})",
         {"controller \"0\" in binds.controller" + controllers,
          "controller \"first\" in binds.controller" + controllers,
          "controller \"9\" in binds.controller" + controllers,
          "controller \"01\" in binds.controller" + controllers,
          "controller \"A\" in binds.controller" + controllers}},
        {R"({"controller": {"8": {"0": [], "99": [], "A": [], "22": [], " 1": [], "21": []}}})",
         {"button \"0\" of controller \"8\" in binds.controller" + buttons,
          "button \"99\" of controller \"8\" in binds.controller" + buttons,
          "button \"A\" of controller \"8\" in binds.controller" + buttons,
          "button \"22\" of controller \"8\" in binds.controller" + buttons,
          "button \" 1\" of controller \"8\" in binds.controller" + buttons}},
        {R"({"controller": {"first": {"x": ["jump"]}}})",
         {"controller \"first\" in binds.controller" + controllers,
          "button \"x\" of controller \"first\" in binds.controller" + buttons,
          "action \"jump\" of button \"x\" of controller \"first\" in binds.controller names "
          "no action; the actions are pad_N_BUTTON, reset, fullscreen and quit"}},
        {R"({"controller": {"1": ["pad_1_a"], "2": 7}})",
         {"controller \"1\" in binds.controller is bound to [\"pad_1_a\"], not to an object of "
          "buttons; write it as {\"1\": [\"pad_1_a\"]}",
          "controller \"2\" in binds.controller is bound to 7, not to an object of buttons; "
          "write it as {\"1\": [\"pad_1_a\"]}"}},
        // Tables that are no objects.
        {R"({"keyboard": ["Q", "quit"]})",
         {"binds.keyboard is [\"Q\",\"quit\"], not an object; write it as {\"Q\": [\"quit\"]}"}},
        {R"({"controller": 1})",
         {"binds.controller is 1, not an object; write it as {\"1\": {\"1\": [\"pad_1_a\"]}}"}},
        {R"([])", {"binds is [], not an object; it holds \"keyboard\" and \"controller\""}},
        // Tables the player does not read: with them no key acts, Escape included.
        {R"({"keyboards": {"Escape": ["quit"]}, "Keyboard": {}, "pads": {}})",
         {"binds.keyboards is no member; did you mean keyboard?",
          "binds.Keyboard is no member; did you mean keyboard?",
          "binds.pads is no member; binds holds keyboard and controller"}},
        // A key or a button bound twice: the last bind acts.
        {R"({"keyboard": {"Q": ["quit"], "Q": ["reset"]},
             "controller": {"1": {"1": ["pad_1_a"], "2": [], "1": ["pad_1_b"]}}})",
         {"\"Q\" is written twice in binds.keyboard; only the last, on line 1, is read",
          "\"1\" is written twice in binds.controller.1; only the last, on line 2, is read"}},
        // Nothing to say: every part of these can act.
        {R"({})", {}},
        {R"({"keyboard": {"Q": [], "113": ["quit"]}, "controller": {"8": {"21": ["pad_2_a"]}}})",
         {}},
    };
    for (const auto &c : cases) {
        std::string expected;
        for (const std::string &line : c.lines)
            expected += "config.json: " + line + "\n";
        testing::internal::CaptureStderr();
        load((std::string(R"({"rom": {}, "binds": )") + c.binds + "}").c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected) << c.binds;
    }

    // What is reported does nothing: a string bind presses nothing, a list still acts by its
    // strings, and a controller that is no object takes no button.
    plug_ports(port_pad, port_pad);
    load(R"({"rom": {}, "binds": {"keyboard": {"Z": "pad_1_z", "M": [5, "pad_1_mode"]},
                                   "controller": {"1": ["pad_1_a"]}}})");
    EXPECT_EQ(host_input_on_key("Z", 1), 0);
    host_input_on_slot_button(0, 0, 1);
    EXPECT_EQ(input_state.pad_buttons[0], 0);
    EXPECT_EQ(host_input_on_key("M", 1), 1);
    EXPECT_EQ(input_state.pad_buttons[0], pad_mode);
}

// The file the "names no game" message tells a new user to write keeps the built-in keys; a
// file that wants none says "binds": {}.
TEST_F(Input, AFileWithoutBindsPlaysWithTheBuiltInOnes)
{
    plug_ports(port_pad, port_pad);
    load(R"({"rom": {"paths": ["game.bin"]}})");
    EXPECT_EQ(host_input_on_key("Return", 1), 1);
    EXPECT_EQ(input_state.pad_buttons[0], pad_start);
    host_input_on_slot_button(1, 0, 1); // the second controller's A
    EXPECT_EQ(input_state.pad_buttons[4], pad_a);
    EXPECT_EQ(host_input_on_key("Tab", 1), 1);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(host_input_on_key("Escape", 1), 1);
    EXPECT_EQ(app_running, 0);

    app_running = 1;
    input_state.pad_buttons[0] = input_state.pad_buttons[4] = 0;
    load(R"({"rom": {"paths": ["game.bin"]}, "binds": {}})");
    EXPECT_EQ(host_input_on_key("Return", 1), 0);
    EXPECT_EQ(host_input_on_key("Escape", 1), 0);
    host_input_on_slot_button(0, 0, 1);
    EXPECT_EQ(input_state.pad_buttons[0], 0);
    EXPECT_EQ(app_running, 1);
}

// An action that does nothing is said once per list entry, with the key or the controller's
// button whose list has it and what such an action looks like.
TEST_F(Input, BindsThatNameNoActionAreReportedOnePerLine)
{
    testing::internal::CaptureStderr();
    load(R"({"binds": {
        "keyboard": {"Q": ["pad_1_a", "nosuchaction", 7, "reset"], "W": ["pad_9_a"],
                     "E": ["pad_1_q", "pad_0x1_b", "pad_8_mode", "fullscreen", "quit"],
                     "R": ["Reset", "pad_1_A"], "T": ["pad"]},
        "controller": {"1": {"1": ["pad_1_a", "pad_0_a"], "3": ["jump"]}, "2": {"7": []}}}})");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string pad_form = "; a pad action is pad_N_BUTTON with N from 1 to 8\n";
    const std::string buttons =
        "; a pad's buttons are a, b, c, x, y, z, start, mode, up, down, left and right\n";
    const std::string actions = "; the actions are pad_N_BUTTON, reset, fullscreen and quit\n";
    const std::string prefix = "config.json: action ";
    EXPECT_EQ(err,
              prefix + "\"nosuchaction\" of key \"Q\" in binds.keyboard names no action" + actions +
                  "config.json: entry 7 of key \"Q\" in binds.keyboard names no action; an "
                  "action is a string such as \"pad_1_a\"\n" +
                  prefix + "\"pad_9_a\" of key \"W\" in binds.keyboard names no action" + pad_form +
                  prefix + "\"pad_1_q\" of key \"E\" in binds.keyboard names no action" + buttons +
                  prefix + "\"pad_0x1_b\" of key \"E\" in binds.keyboard names no action" +
                  buttons + prefix + "\"Reset\" of key \"R\" in binds.keyboard names no action" +
                  actions + prefix + "\"pad_1_A\" of key \"R\" in binds.keyboard names no action" +
                  buttons + prefix + "\"pad\" of key \"T\" in binds.keyboard names no action" +
                  pad_form + prefix +
                  "\"pad_0_a\" of button \"1\" of controller \"1\" in binds.controller names "
                  "no action" +
                  pad_form + prefix +
                  "\"jump\" of button \"3\" of controller \"1\" in binds.controller names no "
                  "action" +
                  actions);

    // What is reported is what does nothing: the same names pressed change no pad.
    plug_ports(1, 1);
    for (const char *name : {"nosuchaction", "pad_9_a", "pad_1_q", "pad_0x1_b", "Reset", "pad"})
        host_input_dispatch_action(name, 1);
    EXPECT_EQ(input_state.pad_buttons[0], 0);
    EXPECT_EQ(resets, 0);
    host_input_dispatch_action("pad_8_mode", 1);
    host_input_dispatch_action("pad_1_a", 1);
    EXPECT_EQ(input_state.pad_buttons[0], pad_a);
}

} // namespace
