// The start-up's diagnosis on standard error, for the files the player is given: a patch that
// is not applied and why, every game image tried that gave nothing and why, and what the loader
// did to the image it loaded (patched, a copier's, cut to the cartridge).
#pragma once

#include "app_options.h"

#include <string>

// A named patch that cannot be read or is malformed: the loader skips it, the game runs
// unpatched, and this says why.
void app_report_patch_problem(const char *path);
// No patch of config.json's rom.paths_patch is there: each one listed, and why it is not used.
void app_report_listed_patches_missing();
// Before the "ROM Missing" box: the game images tried and why each gave nothing, or that
// nothing names a game and how to name one.
void app_report_rom_missing(const app_options &options, const char *rom_path);
// The "ROM Missing" box's text; it names the CD boot ROM a disc lacks.
std::string app_rom_missing_text(const char *rom_path);
// After a load: the patch applied and to which game (and that a copier's image is patched as
// read), and an image cut to the cartridge's room.
void app_report_loaded_image(const char *rom_path, const char *patch_path);
