// The start-up's diagnosis on standard error: why a patch or a game image named to the player
// gives nothing (each file looked at as the loader would read it, never opened when it is not
// a regular file), and what the loader did to the image it loaded. The boxes say less; these
// lines name the files.
#include "app_diagnosis.h"

#include "config.h"
#include "config_report.h"
#include "core/cart/cartridge.h"
#include "core/cd/cd_disc.h"
#include "core/host_services.h"
#include "core/rom_loader.h"
#include "ips_patch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *rom_missing_text =
    "You're missing a ROM file. Check your config.json if you're looking for where the ROM "
    "should be placed.";

// Why path gives a loader no bytes, or null when it is a file with bytes to read: it is opened
// and read as the loader would, so a pipe or a device is not opened for a look, which could
// wait for good.
const char *file_problem(const char *path)
{
    const char *refused = nullptr;
    const int fd = file_open_regular(path, &refused);
    if (fd < 0) {
        if (!refused)
            return std::strerror(errno);
        if (std::strcmp(refused, file_node_kind(S_IFDIR)) == 0)
            return "it is a folder";
        static std::string why;
        why = std::string("it is ") + refused + ", not a file";
        return why.c_str();
    }
    std::uint8_t first;
    const ssize_t n = read(fd, &first, 1);
    const int read_error = n < 0 ? errno : 0;
    close(fd);
    if (read_error)
        return std::strerror(read_error);
    if (n == 0)
        return "the file is empty";
    return nullptr;
}

// Why rom_load_image gave nothing for path.
std::string image_problem(const char *path)
{
    if (const char *why = file_problem(path))
        return why;
    if (rom_last_load.missing_boot_rom) {
        const char *why = file_problem(rom_last_load.missing_boot_rom);
        return std::string(rom_last_load.missing_boot_rom_for_sheet
                               ? "the cue sheet beside it is a CD disc, and a CD disc"
                               : "a CD disc") +
               " needs the CD boot ROM " + rom_last_load.missing_boot_rom + ": " +
               (why ? why : "it is not a boot ROM");
    }
    const std::size_t n = std::strlen(path);
    if (n >= 4 &&
        (std::strcmp(path + n - 4, ".cue") == 0 || std::strcmp(path + n - 4, ".CUE") == 0)) {
        // The sheet's tracks end at its first FILE that gives no file.
        if (cd_disc_unread_file.empty())
            return "the cue sheet gives no track that can be read";
        const std::string file = "the cue sheet's FILE " + cd_disc_unread_file;
        if (const char *why = file_problem(cd_disc_unread_file.c_str()))
            return file + " cannot be read: " + why;
        return file + " is no RIFF WAVE file, which a FILE of a type other than BINARY or " +
               "MOTOROLA must be";
    }
    std::vector<std::uint8_t> image(cart_max_image_size);
    const std::size_t length = file_load_image(path, image.data(), image.size(), nullptr);
    if (length == 0)
        return "nothing could be unpacked from it";
    if (const char *packing = rom_foreign_packing(image.data(), length)) {
        // A zip's entry is what the packer made, not the archive.
        const std::string what =
            file_load_entry.empty() ? "it" : "the zip's entry " + file_load_entry;
        return what + " is " + packing +
               ", which the player does not unpack; unpack it and name the image it holds";
    }
    return "no game is left of it once its header is taken off";
}

} // namespace

// The loader skips a patch it cannot read or apply and the game runs unpatched, which the
// player must not keep quiet. The patch is read and checked as the loader will.
void app_report_patch_problem(const char *path)
{
    const char *why = file_problem(path);
    // One byte more than the loader reads tells a patch that it cuts short.
    std::vector<std::uint8_t> patch(rom_patch_capacity + 1);
    const std::size_t n = why ? 0 : file_load_image(path, patch.data(), patch.size(), nullptr);
    if (!why && n == 0)
        why = "nothing could be unpacked from it"; // a damaged or empty archive
    if (why) {
        std::fprintf(stderr, "patch %s could not be read (%s); it is not applied\n", path, why);
        return;
    }
    char fault[256];
    if (ips_check(patch.data(), std::min(n, rom_patch_capacity), rom_patch_window, fault,
                  sizeof fault))
        return;
    std::fprintf(stderr, "patch %s is malformed (%s%s); it is not applied\n", path, fault,
                 n > rom_patch_capacity
                     ? "; it is larger than 4 MB, and a patch is read up to 4 MB only"
                     : "");
}

// No patch in config.json's rom.paths_patch is there: the game would run unpatched without a
// word. The list's first file that is there is the one used, so a missing one is reported only
// when none is.
void app_report_listed_patches_missing()
{
    const json_t *list = json_object_get(json_object_get(config_root, "rom"), "paths_patch");
    if (!list || config_member_is_builtin("rom"))
        return;
    if (!json_is_array(list)) {
        config_report_not_a_list("rom.paths_patch", list, "no patch is applied");
        return;
    }
    std::size_t index;
    const json_t *entry;
    json_array_foreach(list, index, entry)
    {
        const char *path = json_string_value(entry);
        if (!path) {
            std::fprintf(stderr, "%s: entry %s of rom.paths_patch is not a file name\n",
                         config_file, config_value_text(entry).c_str());
            continue;
        }
        const char *why = file_problem(path);
        std::fprintf(stderr, "patch %s listed in %s is not used (%s); the game runs unpatched\n",
                     path, config_file, why ? why : "it is not a regular file");
    }
}

// The "ROM Missing" box names no file: standard error says which ones were tried and why each
// gave nothing, or that nothing names a game and how to name one.
void app_report_rom_missing(const app_options &options, const char *rom_path)
{
    const char *config = options.config_path.c_str();
    if (rom_path || !options.rom_path.empty()) {
        const char *path = rom_path ? rom_path : options.rom_path.c_str();
        std::fprintf(stderr, "game image %s could not be loaded (%s)\n", path,
                     image_problem(path).c_str());
        return;
    }
    const json_t *rom = json_object_get(config_root, "rom");
    const json_t *list = json_object_get(rom, "paths");
    bool listed = false;
    std::size_t index;
    const json_t *entry;
    json_array_foreach(list, index, entry)
    {
        if (const char *path = json_string_value(entry)) {
            std::fprintf(stderr, "game image %s listed in %s could not be loaded (%s)\n", path,
                         config, image_problem(path).c_str());
            listed = true;
        }
    }
    if (listed)
        return;
    // The whole object: the "rom" member alone, pasted as the file, is no JSON text.
    const char *how = "name one on the command line (--rom GAME) or in";
    const char *example = "{\"rom\": {\"paths\": [\"GAME\"]}}";
    if (!config_file) {
        std::fprintf(stderr,
                     "no game named (the built-in configuration names none); %s %s, as in %s\n",
                     how, config, example);
        return;
    }
    // A file without "rom" runs with the built-in one, which lists no game: say what the file
    // lacks.
    const json_t *paths = json_object_get(rom, "paths");
    const char *why = !rom || config_member_is_builtin("rom") ? "it has no \"rom\" object"
                      : !json_is_object(rom)                  ? "its \"rom\" is not an object"
                      : paths && !json_is_array(paths)
                          ? "its \"rom\" object's \"paths\" is not a list"
                          : "its \"rom\" object lists none under \"paths\"";
    std::fprintf(stderr, "%s names no game (%s); %s %s, as in %s\n", config, why, how, config,
                 example);
}

std::string app_rom_missing_text(const char *rom_path)
{
    // A disc without its boot ROM: the box names the file, which no configuration lists.
    if (rom_path && rom_last_load.missing_boot_rom)
        return std::string("You're missing the CD boot ROM ") + rom_last_load.missing_boot_rom +
               ", which a CD game needs. Put it in the folder the player runs in.";
    return rom_missing_text;
}

void app_report_loaded_image(const char *rom_path, const char *patch_path)
{
    // A patch from config.json applies to a game named on the command line as well: say which.
    if (rom_last_load.patch_applied) {
        std::fprintf(stderr, "patch %s is applied to game image %s\n", patch_path, rom_path);
        if (rom_last_load.copier_image)
            std::fprintf(stderr,
                         "game image %s is a copier's image: the patch is applied to the file as "
                         "it is, before its 512-byte header is taken off and its blocks are put "
                         "in order, so a patch made for the plain image does not fit it\n",
                         rom_path);
    }
    if (rom_last_load.image_cut_to)
        std::fprintf(stderr,
                     "game image %s is longer than the %zu MB that the cartridge takes; only its "
                     "first %zu MB are loaded\n",
                     rom_path, rom_last_load.image_cut_to >> 20, rom_last_load.image_cut_to >> 20);
}
