// Command-line parsing on glibc's getopt_long, which takes "--rom X", "--rom=X", "-r X", "-rX"
// and "--", and moves the non-option arguments to the end of argv in their order. Nothing on
// the command line is ignored: a word past the game's name is an error, as an unknown option
// is, and so is a file option given twice (one of the two would be dropped).
#include "app_options.h"

#include <getopt.h>

namespace {

constexpr const char *usage_text =
    "Usage: krvx-panorama [--help] [--rom GAME] [--patch PATCH.ips] [--config FILE] [GAME]\n";

constexpr const char *option_text = "\nKRVX Panorama\n"
                                    "\n"
                                    "Optional arguments:\n"
                                    "  -h, --help    show this help message and exit\n"
                                    "  -r, --rom     Path to ROM file\n"
                                    "  -p, --patch   Path to IPS patch file\n"
                                    "  -c, --config  Path to config file\n";

constexpr option long_options[] = {
    {"help", no_argument, nullptr, 'h'},
    {"rom", required_argument, nullptr, 'r'},
    {"patch", required_argument, nullptr, 'p'},
    {"config", required_argument, nullptr, 'c'},
    {nullptr, 0, nullptr, 0},
};

// An option whose value is empty names no file; the player must not fall back to another.
int reject_empty_value(const char *option, std::FILE *err)
{
    std::fprintf(err, "error: option %s names no file\n", option);
    std::fputs(usage_text, err);
    return 1;
}

// The player takes one game, one patch and one configuration: a second value would leave one
// of the two unused without a word.
int reject_repeat(const char *option, const std::string &first, const char *second, std::FILE *err)
{
    std::fprintf(err, "error: option %s is given twice (%s, then %s); give it once\n", option,
                 first.c_str(), second);
    std::fputs(usage_text, err);
    return 1;
}

} // namespace

int app_parse_options(int argc, char **argv, app_options &options, std::FILE *out,
                      std::FILE *err)
{
    // optind 0 makes glibc start a fresh scan, so the parser can run more than once.
    optind = 0;
    opterr = 0;
    bool rom_given = false, patch_given = false;
    for (;;) {
        int index = 0;
        const int c = getopt_long(argc, argv, ":hr:p:c:", long_options, &index);
        if (c == -1)
            break;
        switch (c) {
        case 'h':
            std::fputs(usage_text, out);
            std::fputs(option_text, out);
            return 0;
        case 'r':
            if (*optarg == '\0')
                return reject_empty_value("--rom", err);
            if (rom_given)
                return reject_repeat("--rom", options.rom_path, optarg, err);
            options.rom_path = optarg;
            rom_given = true;
            break;
        case 'p':
            if (*optarg == '\0')
                return reject_empty_value("--patch", err);
            if (patch_given)
                return reject_repeat("--patch", options.patch_path, optarg, err);
            options.patch_path = optarg;
            patch_given = true;
            break;
        case 'c':
            if (*optarg == '\0')
                return reject_empty_value("--config", err);
            if (options.config_given)
                return reject_repeat("--config", options.config_path, optarg, err);
            options.config_path = optarg;
            options.config_given = true;
            break;
        case ':':
            std::fprintf(err, "error: option %s needs a value\n", argv[optind - 1]);
            std::fputs(usage_text, err);
            return 1;
        default:
            if (optopt != 0)
                std::fprintf(err, "error: unknown option -%c\n", optopt);
            else
                std::fprintf(err, "error: unknown option %s\n", argv[optind - 1]);
            std::fputs(usage_text, err);
            return 1;
        }
    }
    // The first word names the game when --rom does not; any other word would be dropped.
    int word = optind;
    if (!rom_given && word < argc)
        options.rom_path = argv[word++];
    if (word < argc) {
        std::fprintf(err, "error: extra argument %s (the game is named already: %s)\n",
                     argv[word], options.rom_path.c_str());
        std::fputs(usage_text, err);
        return 1;
    }
    return -1;
}
