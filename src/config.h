// The player's configuration: one JSON file (config.json by default), or a built-in default
// text when the file is missing, not valid JSON or not a JSON object. A top-level member that
// the file leaves out is the built-in text's (its binds and its rom object, which names no game;
// it has no system object). The parsed tree lives for the whole run; the binds, the system
// flags and the path strings below are borrowed from it.
#pragma once

#include <jansson.h>

extern json_t *config_root;
extern const char *const config_default_text;
extern const char *config_file; // the file config_root came from, null for the built-in text

// Parses path (or the default text) and fills core_settings. Returns 0 only when neither
// parses, leaving config_root null and the settings untouched. A file at path that exists but
// cannot be used (a folder, unreadable, not valid JSON) is reported on standard error; a
// missing one only when the user named it (named); so is a file that holds no JSON object.
int config_load(const char *path, bool named = false);
void config_apply_defaults();
void config_apply_system_options();

// The first string of rom.paths / rom.paths_patch that names a regular file, or null.
const char *config_find_rom_path();
const char *config_find_patch_path();

// True when config_root's top-level member name came from the built-in text: no file could be
// used, or the file left the member out.
bool config_member_is_builtin(const char *name);

// True when member name of object is JSON true (a null object counts as false).
bool config_flag(const json_t *object, const char *name);
