// Lines on standard error for the parts of config.json that do not act as written. jansson
// takes a member the player never reads as quietly as one it does, and of a member written
// twice in one object keeps the last and drops the first without a word: a user whose option
// or bind does nothing would never learn why. The reader, the binds and the start-up's
// diagnosis say it through these, each line beginning with the file's name (config_file).
#pragma once

#include <jansson.h>

#include <span>
#include <string>
#include <string_view>

// A configuration value as the file writes it, for the lines that report it.
std::string config_value_text(const json_t *value);

// The name that key most likely means, or null. Nearest is a name whose words key shortens
// word by word ("Kp 1" for "Keypad 1", "psg_pre" for psg_preamp; case, spaces and underscores
// count none), then one whose parts an underscore joins, of which key is one ("patch" for
// paths_patch), then one within two letters of key (a letter put in, left out, changed or two
// swapped counts one); of two alike, the fewer letters apart.
const char *config_nearest_name(const char *key, std::span<const char *const> names);

// One line on standard error for each member of object that is none of names, with the name
// it most likely means (config_nearest_name) when there is one: where is the object's place
// ("" for the file's own object, "rom", "binds.keyboard"), noun what its members are ("option",
// "member").
void config_report_unknown_members(const json_t *object, const char *where,
                                   std::span<const char *const> names, const char *noun);

// One line on standard error for a member that must be an object and is not; consequence says
// what it should hold or what is read instead.
void config_report_not_an_object(const char *name, const json_t *value, const char *consequence);

// One line on standard error for a member that must be a list of files and is not; consequence
// says what the player does instead ("no patch is applied").
void config_report_not_a_list(const char *name, const json_t *value, const char *consequence);

// One line for each member that text, which jansson has parsed, writes more than once in one
// object, at any depth: only the last is read.
void config_report_repeated_members(std::string_view text);
