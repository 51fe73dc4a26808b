#include "host_input.h"

#include "app.h"
#include "config.h"
#include "core/input/input.h"
#include "frontend_fixtures.h"
#include "video.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
        for (auto &w : input_state.pad_buttons)
            w = 0;
    }
    void TearDown() override
    {
        video_mirror = 0;
        app_running = 1;
        SDL_Quit();
    }
    void load(const char *text)
    {
        if (text)
            folder.write("config.json", text);
        ASSERT_EQ(config_load(text ? "config.json" : nullptr), 1);
        host_input_load_binds();
    }
    scratch_folder folder;
};

TEST_F(Input, PadActionsSetAndClearButtonsOfTheirPad)
{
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

TEST_F(Input, ControllerBindsAreKeyedByInstanceAndButtonPlusOne)
{
    load(R"({"rom": {}, "binds": {"controller": {"1": {"1": ["pad_1_a", 5, "pad_1_b"]},
                                                  "3": {"7": ["pad_2_start"]},
                                                  "100": {"1": ["pad_3_a"]}}}})");
    host_input_on_controller_button(0, 0, 1);
    EXPECT_EQ(input_state.pad_buttons[0], 0x050) << "non-strings in the list are skipped";
    host_input_on_controller_button(0, 0, 0);
    EXPECT_EQ(input_state.pad_buttons[0], 0);
    host_input_on_controller_button(2, 6, 1);
    EXPECT_EQ(input_state.pad_buttons[1], 0x080);
    host_input_on_controller_button(99, 0, 1); // ids above 98 are ignored
    host_input_on_controller_button(0, 99, 1);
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

int attach_virtual_controller()
{
    return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                     SDL_CONTROLLER_BUTTON_MAX, 0);
}

TEST_F(Input, HotPluggedControllersFillSlotsAndFeedTheSticks)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    host_input_open_controllers();
    EXPECT_EQ(host_input_controllers[0], nullptr);
    const int first = attach_virtual_controller();
    ASSERT_GE(first, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(first));
    host_input_poll_events();
    ASSERT_NE(host_input_controllers[0], nullptr);
    const int second = attach_virtual_controller();
    ASSERT_GE(second, 0);
    host_input_poll_events();
    ASSERT_NE(host_input_controllers[1], nullptr);

    SDL_Joystick *stick = SDL_JoystickFromInstanceID(
        SDL_JoystickGetDeviceInstanceID(1));
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -30000);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickUpdate();
    host_input_poll_events(); // the button: instance 1 is "2" in the default binds
    host_input_read_sticks();
    EXPECT_EQ(input_state.pad_analog[1][0], 0);
    EXPECT_EQ(input_state.pad_analog[1][1], 31);
    EXPECT_EQ(input_state.pad_buttons[1], 0x080 | 0x004);

    // Unplugging the first: the count drops to 1, slot 0 keeps its old handle and slot 1 is
    // not visited, so the remaining controller's stick is no longer read.
    SDL_JoystickDetachVirtual(first);
    host_input_poll_events();
    EXPECT_EQ(SDL_NumJoysticks(), 1);
    EXPECT_NE(host_input_controllers[0], nullptr);
    SDL_JoystickDetachVirtual(0);
}

} // namespace
