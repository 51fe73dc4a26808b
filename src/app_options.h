// The player's command line: --rom/-r, --patch/-p, --config/-c and --help/-h, parsed with
// getopt_long. The first argument that is not an option names the game when --rom is absent;
// a further one is an error, as is a file option given twice.
#pragma once

#include <cstdio>
#include <string>

struct app_options {
    std::string rom_path;   // empty: none given
    std::string patch_path; // empty: none given
    std::string config_path = "./config.json";
    bool config_given = false; // --config named the file
};

// Parses argv into options. Returns -1 when the program goes on, otherwise the exit status:
// 0 after --help (help printed on out), 1 for an unknown option, a missing or empty value, a
// --rom, --patch or --config given twice or an argument past the game's name (error line and
// usage printed on err).
int app_parse_options(int argc, char **argv, app_options &options, std::FILE *out,
                      std::FILE *err);
