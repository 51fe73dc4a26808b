// Input: SDL keyboard and game-controller events turned into the console's pad words and into
// the reset, fullscreen and quit actions, through the bind tables of the configuration.
// The left stick of every open controller feeds the pad's analog values and, outside a dead
// zone, its direction buttons. This module is the only writer of input_state's pad words.
// Pad N is the Nth occupied console slot, so pad 2 is port 2's pad when port 1 holds one pad
// and the fifth pad when a multitap fills port 1; controller slot i feeds pad i + 1.
#pragma once

#include <SDL.h>
#include <jansson.h>

#include <cstdint>

inline constexpr int host_input_slots = 8;

// Open controllers; a new one takes the first free slot, one unplugged leaves its slot free.
extern SDL_GameController *host_input_controllers[host_input_slots];
extern const json_t *host_input_key_binds; // binds.keyboard of config_root
extern const json_t *host_input_pad_binds; // binds.controller of config_root
extern std::uint16_t host_input_bound_buttons[host_input_slots]; // per pad
extern std::uint16_t host_input_stick_dirs[host_input_slots];    // per controller slot

// Pad word bits for a button name ("a", "start", "up", ...), 0 for any other name.
std::uint16_t host_input_button_bit(const char *name);

int host_input_open_controllers();
// Fetches the bind tables and reports the binds that can never act.
void host_input_load_binds();
// One line on standard error for each part of the configuration file's binds that can never
// act: a key of binds.keyboard that is neither SDL's name of a key (SDL_GetKeyName, case and
// all, so "a" is reported) nor a decimal keycode of 0 to 9,999; a controller of
// binds.controller that is not "1" to "8" or whose value is no object, a button that is not
// "1" to SDL_CONTROLLER_BUTTON_MAX; a bind that is no list, an entry of one that is no string,
// and an action that does nothing ("pad_9_a", "pad_1_q", "jump"). Binds the built-in text
// gives are not reported.
void host_input_report_dead_binds();
int host_input_poll_events();
// Closes the slots whose controller is gone, releasing its stick, and opens every new one.
void host_input_rescan_controllers();
void host_input_read_stick(int slot);
// What host_input_poll_analog does: reads the stick of every open controller, and holds the
// stick of every pad without one at rest (31, 31).
void host_input_read_sticks();
// The console slot that pad index (0 for pad 1) drives, -1 when there are fewer pads.
int host_input_pad_slot(int index);
void host_input_merge_pad(int index);
// repeat: the event a held key sends again; it sets pad buttons but runs no action.
int host_input_on_key(const char *name, int pressed, int repeat = 0);
// Controller binds are keyed by the controller's slot + 1, so a controller plugged in again
// keeps its binds although SDL gives it a new instance id.
void host_input_on_controller_button(int instance_id, int button, int pressed);
void host_input_on_slot_button(int slot, int button, int pressed);
void host_input_dispatch_action(const char *name, int pressed, int repeat = 0);
int host_input_close();

// Analog value 0..63 of one stick axis, and the direction bits of a stick position.
std::int16_t host_input_axis_value(int v);
std::uint16_t host_input_stick_direction(int x, int y);

// The console reset the "reset" action runs (the console's hard reset unless a test swaps it).
extern void (*host_input_reset_console)();
