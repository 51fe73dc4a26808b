// Input, binds and actions.
// Keys are looked up by SDL's key name, then (names not bound) by the decimal keycode;
// controller binds by the decimal controller slot + 1 and game-controller button + 1.
// Buttons are level-based: every bound press sets its bit and every release clears it; SDL
// releases the buttons of a controller that is unplugged before it reports the removal.
#include "host_input.h"

#include "app.h"
#include "config.h"
#include "config_report.h"
#include "core/host_services.h"
#include "core/input/input.h"
#include "core/system.h"
#include "message_box.h"
#include "video.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

SDL_GameController *host_input_controllers[host_input_slots] = {};
const json_t *host_input_key_binds = nullptr;
const json_t *host_input_pad_binds = nullptr;
std::uint16_t host_input_bound_buttons[host_input_slots] = {};
std::uint16_t host_input_stick_dirs[host_input_slots] = {};
void (*host_input_reset_console)() = system_hard_reset;

namespace {

struct button_name {
    std::string_view name;
    std::uint16_t bit;
};

constexpr std::array<button_name, 12> button_names{{
    {"a", pad_a},
    {"b", pad_b},
    {"c", pad_c},
    {"start", pad_start},
    {"x", pad_x},
    {"y", pad_y},
    {"z", pad_z},
    {"mode", pad_mode},
    {"up", pad_up},
    {"down", pad_down},
    {"left", pad_left},
    {"right", pad_right},
}};

// SDL instance id of each controller slot's device, -1 for an empty slot.
SDL_JoystickID slot_instance[host_input_slots] = {-1, -1, -1, -1, -1, -1, -1, -1};

constexpr int stick_dead_zone = 10000;
constexpr double stick_range = 12767.0;

void dispatch_list(const json_t *list, int pressed, int repeat)
{
    std::size_t index;
    const json_t *action;
    json_array_foreach(list, index, action)
    {
        if (const char *name = json_string_value(action))
            host_input_dispatch_action(name, pressed, repeat);
    }
}

const json_t *system_object() { return json_object_get(config_root, "system"); }

int slot_of_instance(SDL_JoystickID id)
{
    for (int slot = 0; slot < host_input_slots; ++slot)
        if (host_input_controllers[slot] && slot_instance[slot] == id)
            return slot;
    return -1;
}

// The stick's values go to pads only: the other devices keep positions of their own there.
bool slot_has_pad(int slot)
{
    const std::uint8_t d = input_state.slot_device[slot];
    return d == device_pad3 || d == device_pad6 || d == device_pad2;
}

void empty_slots()
{
    for (int slot = 0; slot < host_input_slots; ++slot) {
        host_input_controllers[slot] = nullptr;
        slot_instance[slot] = -1;
    }
}

// The stick values of the pad that controller slot drives; null when that is no pad.
std::int16_t *pad_stick(int slot)
{
    const int console_slot = host_input_pad_slot(slot);
    if (console_slot < 0 || !slot_has_pad(console_slot))
        return nullptr;
    return input_state.pad_analog[console_slot];
}

// A pad without a controller has its stick at rest: at 0, 0 it would be pushed into a corner,
// and a game reading the pad's stick phases would see buttons held.
void rest_stick(int slot)
{
    if (std::int16_t *stick = pad_stick(slot)) {
        stick[0] = pad_stick_rest;
        stick[1] = pad_stick_rest;
    }
}

// A controller that is gone lets go of its stick; its buttons SDL has released already.
void close_slot(int slot)
{
    SDL_GameControllerClose(host_input_controllers[slot]);
    host_input_controllers[slot] = nullptr;
    slot_instance[slot] = -1;
    host_input_stick_dirs[slot] = 0;
    rest_stick(slot);
    host_input_merge_pad(slot);
}

} // namespace

std::uint16_t host_input_button_bit(const char *name)
{
    for (const button_name &b : button_names)
        if (b.name == name)
            return b.bit;
    return 0;
}

int host_input_open_controllers()
{
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_GameControllerEventState(SDL_ENABLE);
    // Read as every file is, so a pipe in its place cannot hold the start-up.
    if (std::FILE *mappings = file_open_for_reading("./gamecontrollerdb.txt"))
        SDL_GameControllerAddMappingsFromRW(SDL_RWFromFP(mappings, SDL_TRUE), 1);
    empty_slots();
    host_input_rescan_controllers();
    return 1;
}

void host_input_load_binds()
{
    const json_t *binds = json_object_get(config_root, "binds");
    if (!binds)
        return;
    host_input_key_binds = json_object_get(binds, "keyboard");
    host_input_pad_binds = json_object_get(binds, "controller");
    for (int i = 0; i < host_input_slots; ++i) {
        host_input_bound_buttons[i] = 0;
        host_input_stick_dirs[i] = 0;
    }
    host_input_report_dead_binds();
}

namespace {

// True when text is a number from low to high written as the player writes it: decimal, no
// sign, no leading zero. Keycodes, controllers and buttons are looked up in that form.
bool is_decimal_in(const char *text, long low, long high)
{
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < low || value > high)
        return false;
    char written[24];
    std::snprintf(written, sizeof written, "%ld", value);
    return std::strcmp(written, text) == 0;
}

// The decimal form a key is looked up by when its name is not bound.
bool is_keycode_text(const char *name) { return is_decimal_in(name, 0, 9999); }

// The pad index (0 for pad 1) of a "pad_N_b" action, -1 when it names no pad. The pad number
// reads like strtol with base 0: decimal, 0x hexadecimal, 0 octal.
int pad_action_index(const char *name)
{
    if (std::strncmp(name, "pad", 3) != 0 || std::strlen(name) <= 6)
        return -1;
    char *end = nullptr;
    errno = 0;
    const long n = std::strtol(name + 4, &end, 0);
    if (end == name + 4 || errno != 0 || n < 1 || n > 8)
        return -1;
    return static_cast<int>(n) - 1;
}

// The pad index and button bit of a "pad_N_b" action, false for a name that presses nothing.
// The button name starts at the seventh character.
bool parse_pad_action(const char *name, int &index, std::uint16_t &bit)
{
    index = pad_action_index(name);
    bit = index >= 0 ? host_input_button_bit(name + 6) : 0;
    return bit != 0;
}

bool is_action(const char *name)
{
    int index;
    std::uint16_t bit;
    return parse_pad_action(name, index, bit) || std::strcmp(name, "reset") == 0 ||
           std::strcmp(name, "fullscreen") == 0 || std::strcmp(name, "quit") == 0;
}

// What an action that does nothing should have been.
const char *action_hint(const char *name)
{
    if (std::strncmp(name, "pad", 3) != 0)
        return "the actions are pad_N_BUTTON, reset, fullscreen and quit";
    if (pad_action_index(name) >= 0)
        return "a pad's buttons are a, b, c, x, y, z, start, mode, up, down, left and right";
    return "a pad action is pad_N_BUTTON with N from 1 to 8";
}

// One line for each part of a bind that can never act: a value that is no list, an entry that
// is no string, a string that names no action. where says whose bind it is.
void report_bind_list(const json_t *list, const std::string &where)
{
    if (!json_is_array(list)) {
        const std::string value = config_value_text(list);
        if (json_is_string(list))
            std::fprintf(stderr, "%s: %s is bound to %s, not to a list; write [%s]\n",
                         config_file, where.c_str(), value.c_str(), value.c_str());
        else
            std::fprintf(stderr,
                         "%s: %s is bound to %s, not to a list; a bind is a list of actions "
                         "such as [\"pad_1_a\"]\n",
                         config_file, where.c_str(), value.c_str());
        return;
    }
    std::size_t index;
    const json_t *action;
    json_array_foreach(list, index, action)
    {
        const char *name = json_string_value(action);
        if (!name)
            std::fprintf(stderr,
                         "%s: entry %s of %s names no action; an action is a string such as "
                         "\"pad_1_a\"\n",
                         config_file, config_value_text(action).c_str(), where.c_str());
        else if (!is_action(name))
            std::fprintf(stderr, "%s: action \"%s\" of %s names no action; %s\n", config_file,
                         name, where.c_str(), action_hint(name));
    }
}

// SDL's names of the keys, to name the one a misspelt key means: each scancode's name that is
// also its key's name, from SDL's built-in tables (no video needed).
const std::vector<const char *> &key_names()
{
    static const std::vector<const char *> names = [] {
        std::vector<const char *> list;
        for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
            const char *name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
            if (*name && std::strcmp(SDL_GetKeyName(SDL_GetKeyFromName(name)), name) == 0)
                list.push_back(name);
        }
        return list;
    }();
    return names;
}

// Keys are matched by SDL's name exactly, so "q", "a" or "escape" never fire: SDL's names
// of letter keys are capitals.
void report_key(const char *name)
{
    if (is_keycode_text(name))
        return;
    const SDL_Keycode code = SDL_GetKeyFromName(name);
    const char *sdl_name = SDL_GetKeyName(code);
    if (code != SDLK_UNKNOWN && std::strcmp(sdl_name, name) == 0)
        return;
    if (code != SDLK_UNKNOWN)
        std::fprintf(stderr,
                     "%s: key \"%s\" in binds.keyboard names no key; SDL's name for it is "
                     "\"%s\"\n",
                     config_file, name, sdl_name);
    else if (const char *near = config_nearest_name(name, key_names()))
        std::fprintf(stderr,
                     "%s: key \"%s\" in binds.keyboard names no key; did you mean \"%s\"?\n",
                     config_file, name, near);
    else
        std::fprintf(stderr, "%s: key \"%s\" in binds.keyboard names no key\n", config_file,
                     name);
}

void report_key_binds(const json_t *keys)
{
    if (!keys)
        return;
    if (!json_is_object(keys)) {
        config_report_not_an_object("binds.keyboard", keys, "write it as {\"Q\": [\"quit\"]}");
        return;
    }
    const char *name;
    const json_t *list;
    json_object_foreach(const_cast<json_t *>(keys), name, list)
    {
        report_key(name);
        report_bind_list(list, std::string("key \"") + name + "\" in binds.keyboard");
    }
}

// Controllers are numbered by slot from "1"; buttons are SDL's game-controller buttons plus one.
void report_controller_binds(const json_t *pads)
{
    if (!pads)
        return;
    if (!json_is_object(pads)) {
        config_report_not_an_object("binds.controller", pads,
                                    "write it as {\"1\": {\"1\": [\"pad_1_a\"]}}");
        return;
    }
    const char *controller;
    const json_t *buttons;
    json_object_foreach(const_cast<json_t *>(pads), controller, buttons)
    {
        const std::string place =
            std::string("controller \"") + controller + "\" in binds.controller";
        if (!is_decimal_in(controller, 1, host_input_slots))
            std::fprintf(stderr,
                         "%s: %s names no controller; controllers are \"1\" to \"%d\", \"1\" the "
                         "first one plugged in\n",
                         config_file, place.c_str(), host_input_slots);
        if (!json_is_object(buttons)) {
            std::fprintf(stderr,
                         "%s: %s is bound to %s, not to an object of buttons; write it as "
                         "{\"1\": [\"pad_1_a\"]}\n",
                         config_file, place.c_str(), config_value_text(buttons).c_str());
            continue;
        }
        const char *button;
        const json_t *list;
        json_object_foreach(const_cast<json_t *>(buttons), button, list)
        {
            const std::string where = std::string("button \"") + button + "\" of " + place;
            if (!is_decimal_in(button, 1, SDL_CONTROLLER_BUTTON_MAX))
                std::fprintf(stderr,
                             "%s: %s names no button; buttons are \"1\" to \"%d\", SDL's "
                             "game-controller button plus one\n",
                             config_file, where.c_str(), SDL_CONTROLLER_BUTTON_MAX);
            report_bind_list(list, where);
        }
    }
}

} // namespace

void host_input_report_dead_binds()
{
    // The built-in binds are not the user's to mend (its lower-case letters never fire).
    if (config_member_is_builtin("binds"))
        return;
    const json_t *binds = json_object_get(config_root, "binds");
    if (!json_is_object(binds)) {
        config_report_not_an_object("binds", binds, "it holds \"keyboard\" and \"controller\"");
        return;
    }
    constexpr std::array<const char *, 2> tables{"keyboard", "controller"};
    config_report_unknown_members(binds, "binds", tables, "member");
    report_key_binds(host_input_key_binds);
    report_controller_binds(host_input_pad_binds);
}

int host_input_poll_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            app_running = 0;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int pressed = event.type == SDL_KEYDOWN;
            const int repeat = event.key.repeat != 0;
            const SDL_Keycode code = event.key.keysym.sym;
            if (!host_input_on_key(SDL_GetKeyName(code), pressed, repeat) && code >= 0 &&
                code <= 9999) {
                char text[8];
                std::snprintf(text, sizeof text, "%d", static_cast<int>(code));
                host_input_on_key(text, pressed, repeat);
            }
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            host_input_on_controller_button(event.cbutton.which, event.cbutton.button,
                                            event.cbutton.state == SDL_PRESSED);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEREMAPPED:
            host_input_rescan_controllers();
            break;
        default:
            break;
        }
    }
    return 1;
}

void host_input_rescan_controllers()
{
    // Device indexes shift down when a device goes, so slots follow the instance ids.
    for (int slot = 0; slot < host_input_slots; ++slot)
        if (host_input_controllers[slot] &&
            !SDL_GameControllerGetAttached(host_input_controllers[slot]))
            close_slot(slot);
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (!SDL_IsGameController(i) || slot_of_instance(SDL_JoystickGetDeviceInstanceID(i)) >= 0)
            continue;
        int slot = 0;
        while (slot < host_input_slots && host_input_controllers[slot])
            ++slot;
        if (slot == host_input_slots)
            return;
        host_input_controllers[slot] = SDL_GameControllerOpen(i);
        if (!host_input_controllers[slot])
            continue;
        slot_instance[slot] = SDL_JoystickInstanceID(
            SDL_GameControllerGetJoystick(host_input_controllers[slot]));
        std::printf("New Controller: %i\n", slot);
    }
}

std::int16_t host_input_axis_value(int v)
{
    const int a = v < 0 ? -v : v;
    double m = (a - stick_dead_zone) / stick_range;
    m = m < 0.0 ? 0.0 : (m > 1.0 ? 1.0 : m);
    if (v < 0)
        m = -m;
    return static_cast<std::int16_t>((m + 1.0) * 31.5);
}

std::uint16_t host_input_stick_direction(int x, int y)
{
    const double r = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
    if (r <= stick_dead_zone)
        return 0;
    // 0 points left, 90 degrees up; each direction covers 101.25 degrees about its axis.
    const double a = std::atan2(static_cast<double>(y), static_cast<double>(x)) + std::numbers::pi;
    std::uint16_t bits = 0;
    if (a < 0.8835729338221293 || a > 5.399612373357457)
        bits |= pad_left;
    if (a > 2.2580197197676637 && a < 4.025165587411922)
        bits |= pad_right;
    if (a > 0.6872233929727672 && a < 2.454369260617026)
        bits |= pad_up;
    if (a > 3.8288160465625602 && a < 5.595961914206819)
        bits |= pad_down;
    return bits;
}

void host_input_read_sticks()
{
    // Every frame, before the console runs, so a pad's stick is at rest from the first frame.
    for (int slot = 0; slot < host_input_slots; ++slot) {
        if (host_input_controllers[slot])
            host_input_read_stick(slot);
        else
            rest_stick(slot);
    }
}

void host_input_read_stick(int slot)
{
    SDL_GameController *pad = host_input_controllers[slot];
    const int x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    const int y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    if (std::int16_t *stick = pad_stick(slot)) {
        stick[0] = host_input_axis_value(x);
        stick[1] = host_input_axis_value(y);
    }
    host_input_stick_dirs[slot] = host_input_stick_direction(x, y);
    host_input_merge_pad(slot);
}

int host_input_pad_slot(int index)
{
    // Slots fill in the order in which the ports and taps take pad positions.
    for (int slot = 0; slot < host_input_slots; ++slot)
        if (input_state.slot_device[slot] != device_none && index-- == 0)
            return slot;
    return -1;
}

void host_input_merge_pad(int index)
{
    const int slot = host_input_pad_slot(index);
    if (slot < 0)
        return;
    std::uint16_t w = host_input_bound_buttons[index] | host_input_stick_dirs[index];
    if (video_mirror) {
        const std::uint16_t sides = w & (pad_left | pad_right);
        // LEFT and RIGHT are neighbouring bits: swap them, leaving both or neither as they are.
        w = static_cast<std::uint16_t>((w & ~(pad_left | pad_right)) |
                                       ((sides & pad_left) << 1) | ((sides & pad_right) >> 1));
    }
    input_state.pad_buttons[slot] = w;
}

int host_input_on_key(const char *name, int pressed, int repeat)
{
    std::printf("Name: %s, Pressed: %i\n", name ? name : "(null)", pressed);
    if (!name || !host_input_key_binds)
        return 0;
    const json_t *list = json_object_get(host_input_key_binds, name);
    if (!json_is_array(list))
        return 0;
    dispatch_list(list, pressed, repeat);
    return 1;
}

void host_input_on_controller_button(int instance_id, int button, int pressed)
{
    std::printf("Joynum: %i, Button: %i, Pressed: %i\n", instance_id, button, pressed);
    const int slot = slot_of_instance(instance_id);
    if (slot >= 0)
        host_input_on_slot_button(slot, button, pressed);
}

void host_input_on_slot_button(int slot, int button, int pressed)
{
    if (!host_input_pad_binds)
        return;
    char key[12]; // room for any int
    std::snprintf(key, sizeof key, "%d", slot + 1);
    const json_t *pad = json_object_get(host_input_pad_binds, key);
    if (!pad || button > 98 || button < -1)
        return;
    std::snprintf(key, sizeof key, "%d", button + 1);
    const json_t *list = json_object_get(pad, key);
    if (json_is_array(list))
        dispatch_list(list, pressed, 0);
}

void host_input_dispatch_action(const char *name, int pressed, int repeat)
{
    if (std::strncmp(name, "pad", 3) == 0) {
        int index;
        std::uint16_t bit;
        if (!parse_pad_action(name, index, bit))
            return;
        if (pressed)
            host_input_bound_buttons[index] |= bit;
        else
            host_input_bound_buttons[index] &= static_cast<std::uint16_t>(~bit);
        host_input_merge_pad(index);
        return;
    }
    // A held key repeats: an action runs once per press, not a dozen times a second.
    if (!pressed || repeat)
        return;
    if (std::strcmp(name, "reset") == 0) {
        if (!config_flag(system_object(), "confirm_reset") ||
            message_box_yes_no("Reset", "Are you sure you want to reset?", message_icon::warning))
            host_input_reset_console();
    } else if (std::strcmp(name, "fullscreen") == 0) {
        video_toggle_fullscreen();
    } else if (std::strcmp(name, "quit") == 0) {
        if (!config_flag(system_object(), "confirm_quit") ||
            message_box_yes_no("Quit", "Are you sure you want to quit?", message_icon::question))
            app_running = 0;
    }
}

int host_input_close()
{
    for (int slot = 0; slot < host_input_slots; ++slot)
        if (host_input_controllers[slot])
            SDL_GameControllerClose(host_input_controllers[slot]);
    empty_slots();
    return 1;
}
