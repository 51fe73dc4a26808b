// Game image loading in three steps: read the file (container, patch), fix its format (MDX
// coding, byte-swapped and copier dumps, the cut to the room), choose the console (header,
// region, CD unit, forced system, light-gun titles); and the boot ROMs.
// The whole image area is cleared before a load, so nothing of an earlier image survives
// past the new length; every fix is bounded by the loaded length, and an image that ends up
// empty (a bare copier header, a short MDX file) is "nothing read".
#include "core/rom_loader.h"

#include "core/cart/cartridge.h"
#include "core/cart/cheat_adapter.h"
#include "core/cd/cd_drive.h"
#include "core/cd/cd_unit.h"
#include "core/console.h"
#include "core/core_settings.h"
#include "core/host_services.h"
#include "core/input/input.h"
#include "core/system.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

std::uint8_t rom_system_type = system_md;
std::int32_t saved_port_system[2] = {-1, -1};
std::uint8_t boot_rom_flags = 0;
rom_load_report rom_last_load;

namespace {

constexpr std::size_t image_limit = 4u << 20;
constexpr std::size_t image_limit_with_disc = 8u << 20;
constexpr std::size_t copier_header_size = 512;
constexpr std::size_t interleaved_block_size = 0x4000; // two 8 KB halves: odd bytes, even bytes
static_assert(image_limit_with_disc <= cart_max_image_size);
static_assert(rom_patch_window == image_limit);

bool contains(const char *field, const char *text) { return std::strstr(field, text) != nullptr; }

// The 68000's words between file and host order: the bytes of every pair exchanged.
void swap_pairs(std::uint8_t *data, std::size_t length)
{
    for (std::size_t i = 0; i + 1 < length + (length & 1); i += 2)
        std::swap(data[i], data[i + 1]);
}

bool matches_swapped(const std::uint8_t *image, std::size_t length, const char *text)
{
    std::size_t n = std::strlen(text);
    if (length < 0x100 + n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (image[0x100 + (i ^ 1)] != static_cast<std::uint8_t>(text[i]))
            return false;
    return true;
}

bool ending_is(const char *ending, const char *tail)
{
    std::size_t n = std::strlen(ending), k = std::strlen(tail);
    if (n < k)
        return false;
    for (std::size_t i = 0; i < k; ++i)
        if (std::toupper(static_cast<unsigned char>(ending[n - k + i])) != tail[i])
            return false;
    return true;
}

// Applies the patch file; returns the new image length. A patch the patcher rejects has
// changed nothing, and the game runs unpatched rather than not at all.
std::size_t apply_patch_file(const char *patch_path, std::size_t length)
{
    auto *patch = static_cast<std::uint8_t *>(std::malloc(rom_patch_capacity));
    if (!patch)
        return length;
    std::size_t patch_length = file_load_image(patch_path, patch, rom_patch_capacity, nullptr);
    if (patch_length > 0) {
        std::int32_t end = ips_apply(cartridge.rom, rom_patch_window, patch, patch_length);
        if (end >= 0) {
            length = std::max(length, static_cast<std::size_t>(end));
            rom_last_load.patch_applied = true;
        }
    }
    std::free(patch);
    return length;
}

void apply_forced_system(bool cd_start)
{
    std::uint8_t forced = core_settings.forced_system;
    if (forced == 0)
        return;
    if (forced == system_md) {
        if (!cd_start && !system_is_md_hardware(system_type))
            system_type = system_pbc;
    } else if (forced == system_gg) {
        if (system_type != system_gg)
            system_type = system_gg_sms;
    } else {
        system_type = forced;
    }
}

struct light_gun_title {
    const char *name;
    std::uint8_t port2;
    std::int16_t x, y;
};
constexpr light_gun_title light_gun_titles[] = {
    {"MENACER", 3, 82, 0},
    {"T2 ; THE ARCADE GAME", 3, 133, -8},
    {"BODY COUNT", 3, 68, -24},
    {"CORPSE KILLER", 3, 64, -8},
    {"CRIME PATROL", 3, 61, 0},
    {"MAD DOG II THE LOST GOLD", 3, 70, 18},
    {"MAD DOG MCCREE", 3, 49, 0},
    {"WHO SHOT JOHNNY ROCK?", 3, 60, 30},
};

void save_port_systems()
{
    for (int p = 0; p < 2; ++p)
        if (saved_port_system[p] == -1)
            saved_port_system[p] = input_state.port_system[p];
}

void set_up_light_guns()
{
    for (int p = 0; p < 2; ++p)
        if (saved_port_system[p] != -1)
            input_state.port_system[p] = static_cast<std::uint8_t>(saved_port_system[p]);
    input_state.gun_offset_y = 0;
    input_state.gun_offset_x = input_state.port_system[1] == 3 ? 64 : 0;
    const char *name = rom_info.international_name;
    for (const light_gun_title &t : light_gun_titles) {
        if (contains(name, t.name)) {
            save_port_systems();
            input_state.port_system[0] = 1;
            input_state.port_system[1] = t.port2;
            input_state.gun_offset_x = t.x;
            input_state.gun_offset_y = t.y;
            return;
        }
    }
    if (contains(name, "LETHAL ENFORCERS") || contains(name, "SNATCHER")) {
        save_port_systems();
        input_state.port_system[0] = 1;
        input_state.port_system[1] = 4;
        input_state.gun_offset_x = contains(name, "GUN FIGHTERS") ? 24 : 0;
        input_state.gun_offset_y = 0;
    }
}

std::size_t load_limit() { return cd_drive.disc_loaded ? image_limit_with_disc : image_limit; }

// The marks at the start of the packed files that the file loader does not unpack.
struct packing_mark {
    const char *what;
    std::size_t size;
    std::uint8_t bytes[6];
};
constexpr packing_mark packing_marks[] = {
    {"xz-compressed", 6, {0xFD, '7', 'z', 'X', 'Z', 0x00}},
    {"zstd-compressed", 4, {0x28, 0xB5, 0x2F, 0xFD}},
    {"a 7z archive", 6, {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}},
    {"a RAR archive", 6, {'R', 'a', 'r', '!', 0x1A, 0x07}},
    {"LZ4-compressed", 4, {0x04, 0x22, 0x4D, 0x18}},
};

// An lzma file has no mark of its own: its header is the properties byte (0x5D for the
// usual settings), a dictionary size that is a power of two, and a 64-bit length that is
// either unknown (all ones) or far below 2^40.
bool is_lzma(const std::uint8_t *image, std::size_t length)
{
    if (length < 13 || image[0] != 0x5D)
        return false;
    const std::uint32_t dictionary = image[1] | image[2] << 8 | image[3] << 16 |
                                     static_cast<std::uint32_t>(image[4]) << 24;
    if (dictionary < (1u << 12) || (dictionary & (dictionary - 1)) != 0)
        return false;
    const bool unknown = image[10] == 0xFF && image[11] == 0xFF && image[12] == 0xFF;
    const bool small = image[10] == 0 && image[11] == 0 && image[12] == 0;
    return unknown || small;
}

const char *cd_boot_rom_file()
{
    return console_region == 0x80   ? "./bios_CD_U.bin"
           : console_region == 0xC0 ? "./bios_CD_E.bin"
                                    : "./bios_CD_J.bin";
}

// Nothing read, or nothing left once the format is fixed: the image area holds no BIOS either.
int nothing_read()
{
    boot_rom_flags &=
        static_cast<std::uint8_t>(~(boot_rom_gg_bios | boot_rom_sms_bios | boot_rom_cd));
    cartridge.rom_size = 0;
    return 0;
}

// A disc opened by the CD drive, its header in the cartridge storage.
int start_disc()
{
    system_type = system_mcd;
    cd_unit.boot_bank = 0;
    cartridge.rom_size = 1;
    rom_parse_header(cartridge.rom, cd_disc_header_size);
    rom_detect_region(cartridge.rom);
    rom_system_type = system_mcd;
    if (contains(rom_info.console_type, "SEGA PICO")) {
        system_type = rom_system_type = system_pico;
    } else if (rom_load_boot_rom(system_mcd) == 0) {
        rom_last_load.missing_boot_rom = cd_boot_rom_file();
        cd_drive_close_disc();
        return 0;
    }
    apply_forced_system(false);
    set_up_light_guns();
    return 1;
}

// The file as read into the cartridge storage, its patch applied.
struct read_file {
    std::size_t length = 0;
    char ending[4] = ""; // the file's or zip entry's name ending
    bool longer = false; // the file held more than was read
};

// A copier image is read with its header: a 4 MB game in that format is 4 MB and 512 bytes
// long and fits the room only once the header is off, so the cut to the room comes with the
// format fixes. Past the 4 MB room lies the 8-bit BIOS area, which the BIOS flags give up; the
// 8 MB room of a disc session has no space beyond it.
read_file read_image(const char *path, const char *patch_path, std::size_t limit)
{
    read_file file;
    const std::size_t room = std::min(limit + copier_header_size, cart_max_image_size);
    std::memset(cartridge.rom, 0, limit);
    file.length = file_load_image(path, cartridge.rom, room, file.ending);
    // Longer than what was read: the file's length, and so its copier header, is unknown.
    file.longer = file.length > 0 && file_load_cut;
    // A packed image is no image: not even a patch makes a game of it.
    if (rom_foreign_packing(cartridge.rom, file.length))
        file.length = 0;
    else if (patch_path)
        file.length = apply_patch_file(patch_path, file.length);
    if (file.length > image_limit)
        boot_rom_flags &= static_cast<std::uint8_t>(~(boot_rom_gg_bios | boot_rom_sms_bios));
    return file;
}

std::uint8_t console_by_ending(const char *ending)
{
    if (ending_is(ending, "SMS"))
        return system_sms2;
    if (ending_is(ending, "GG"))
        return system_gg;
    if (ending_is(ending, "SG"))
        return system_sg1000;
    return system_md;
}

// A 4-byte lead and a 1-byte tail around the XOR-coded image; returns the decoded length.
std::size_t decode_mdx(std::uint8_t *image, std::size_t length)
{
    const std::size_t n = length > 5 ? length - 5 : 0;
    for (std::size_t i = 0; i < n; ++i)
        image[i] = image[i + 4] ^ 0x40;
    std::memset(image + n, 0, length - n);
    return n;
}

// An image is a copier's when its length is an odd multiple of the header, unless the header's
// "SEGA" stands where a cartridge's does. A cut file's length says nothing.
bool has_copier_header(const std::uint8_t *image, std::size_t length, bool longer)
{
    const bool sega_at_100 = length >= 0x104 && std::memcmp(image + 0x100, "SEGA", 4) == 0;
    return !sega_at_100 && !longer && length % (2 * copier_header_size) == copier_header_size;
}

// Undoes the dump formats of the image read for a system_type console: MDX coding and
// byte-swapped dumps of the Mega Drive, copier headers of every console (with the Mega
// Drive's interleaved blocks), and cuts it to the room. Returns the length left.
std::size_t fix_format(std::uint8_t *image, const read_file &file, std::size_t limit)
{
    std::size_t length = file.length;
    if (system_type == system_md) {
        if (ending_is(file.ending, "MDX"))
            length = decode_mdx(image, length);
        if (matches_swapped(image, length, "SEGA MEGA DRIVE ") ||
            matches_swapped(image, length, "SEGA GENESIS"))
            swap_pairs(image, length);
    }
    if (has_copier_header(image, length, file.longer)) {
        length -= copier_header_size;
        std::memmove(image, image + copier_header_size, length);
        std::memset(image + length, 0, copier_header_size);
        rom_last_load.copier_image = true;
        if (system_type == system_md)
            for (std::size_t block = 0; block + interleaved_block_size <= length;
                 block += interleaved_block_size)
                rom_deinterleave_16k(image + block);
    }
    if (length > limit) {
        std::memset(image + limit, 0, length - limit);
        length = limit;
        rom_last_load.image_cut_to = limit;
    }
    if (file.longer)
        rom_last_load.image_cut_to = limit;
    return length;
}

// The console for the fixed image of length bytes: its header and region, then the CD unit
// when the image is its boot ROM, a disc waits in the drive or the title drives the unit.
int choose_console(const char *path, std::size_t length)
{
    std::uint8_t *image = cartridge.rom;
    cartridge.rom_size = static_cast<std::uint32_t>(length);
    rom_parse_header(image, length);
    rom_detect_region(image);

    if (system_type == system_md)
        swap_pairs(image, length);
    if (contains(rom_info.console_type, "SEGA PICO"))
        system_type = system_pico;
    rom_system_type = system_type;

    bool cd_start = false;
    if (contains(rom_info.rom_type, "BR")) {
        // The image is a CD boot ROM.
        system_type = system_mcd;
        cd_unit.boot_bank = 0;
        std::size_t n = std::min<std::size_t>(length, cd_bios_rom_size);
        std::memcpy(cd_unit.bios_rom, image, n);
        std::memset(cd_unit.bios_rom + n, 0, cd_bios_rom_size - n);
        boot_rom_flags = static_cast<std::uint8_t>(
            (boot_rom_flags & (boot_rom_md | boot_rom_gg_bios | boot_rom_sms_bios)) | boot_rom_cd |
            console_region >> 4);
        cd_start = true;
    } else if (length <= image_limit_with_disc && cd_drive.disc_loaded) {
        if (rom_load_boot_rom(system_mcd) == 0) {
            // The sheet is a disc for the CD unit, which cannot start without its boot ROM;
            // the cartridge alone would run without the disc and say nothing.
            rom_last_load.missing_boot_rom = cd_boot_rom_file();
            rom_last_load.missing_boot_rom_for_sheet = true;
            cd_drive_close_disc();
            return 0;
        }
        system_type = system_mcd;
        cd_unit.boot_bank = 64;
        cd_start = true;
    } else if ((contains(rom_info.domestic_name, "FLUX") ||
                contains(rom_info.domestic_name, "WONDER LIBRARY") ||
                contains(rom_info.product_code, "T-5740")) &&
               core_settings.forced_system == 0 && rom_load_boot_rom(system_mcd) != 0) {
        // Cartridges that drive the CD unit look for their disc beside the image; the unit
        // starts without a disc when there is none.
        std::string disc_path = rom_disc_path(path);
        cd_drive_open_disc(disc_path.c_str(), cd_data_state.sector_buffer);
        system_type = system_mcd;
        cd_unit.boot_bank = 64;
        cd_start = true;
    }

    apply_forced_system(cd_start);
    set_up_light_guns();
    return 1;
}

} // namespace

const char *rom_foreign_packing(const std::uint8_t *image, std::size_t length)
{
    for (const packing_mark &mark : packing_marks)
        if (length >= mark.size && std::memcmp(image, mark.bytes, mark.size) == 0)
            return mark.what;
    // "BZh" and the block size, 1 to 9 hundred kilobytes.
    if (length >= 4 && std::memcmp(image, "BZh", 3) == 0 && image[3] >= '1' && image[3] <= '9')
        return "bzip2-compressed";
    if (is_lzma(image, length))
        return "lzma-compressed";
    return nullptr;
}

void rom_load_md_boot_rom(const char *path)
{
    std::memset(boot_rom_image, 0xFF, boot_rom_size);
    std::FILE *file = file_open_for_reading(path);
    if (!file)
        return;
    (void)std::fread(boot_rom_image, 1, boot_rom_size, file);
    std::fclose(file);
    if (std::memcmp(boot_rom_image + 0x120, "GENESIS OS", 10) == 0)
        boot_rom_flags = boot_rom_md;
    swap_pairs(boot_rom_image, boot_rom_size);
}

// Read the file, fix its format, choose the console; a disc the CD drive opens goes straight
// to its console.
int rom_load_image(const char *path, const char *patch_path)
{
    game_genie_unload();
    action_replay_unload();
    rom_last_load = {};
    if (cartridge.rom_size > cart_max_image_size)
        cd_drive.disc_loaded = 0;

    const int disc = cd_drive_open_disc(path, cartridge.rom);
    if (disc < 0)
        return 0;
    if (disc > 0)
        return start_disc();

    const std::size_t limit = load_limit();
    const read_file file = read_image(path, patch_path, limit);
    std::size_t length = 0;
    if (file.length > 0) {
        system_type = console_by_ending(file.ending);
        length = fix_format(cartridge.rom, file, limit);
    }
    if (length == 0)
        return nothing_read();
    return choose_console(path, length);
}

std::string rom_disc_path(const char *image_path)
{
    std::string path(image_path);
    std::size_t slash = path.find_last_of("/\\");
    std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && dot > name)
        path.erase(dot);
    return path + ".iso";
}

void rom_deinterleave_16k(std::uint8_t *block)
{
    constexpr std::size_t half = interleaved_block_size / 2;
    std::uint8_t copy[interleaved_block_size];
    std::memcpy(copy, block, sizeof copy);
    for (std::size_t i = 0; i < half; ++i) {
        block[2 * i] = copy[half + i];
        block[2 * i + 1] = copy[i];
    }
}

int rom_load_boot_rom(std::uint8_t type)
{
    std::uint8_t region_bits = console_region >> 4;
    if (type == system_mcd) {
        if ((boot_rom_flags & boot_rom_cd) && (boot_rom_flags & boot_rom_region) == region_bits)
            return -1;
        const char *file = cd_boot_rom_file();
        std::size_t n = file_load_image(file, cd_unit.bios_rom, cd_bios_rom_size, nullptr);
        if (n == 0)
            return 0;
        cd_drive.fader_mode = 0;
        if (n >= 0x130) {
            if (std::memcmp(cd_unit.bios_rom + 0x120, "WONDER-MEGA BOOT", 16) == 0)
                cd_drive.fader_mode = 1;
            else if (std::memcmp(cd_unit.bios_rom + 0x120, "WONDERMEGA2 BOOT", 16) == 0)
                cd_drive.fader_mode = 2;
        }
        swap_pairs(cd_unit.bios_rom, n);
        boot_rom_flags = static_cast<std::uint8_t>(
            (boot_rom_flags & (boot_rom_md | boot_rom_gg_bios | boot_rom_sms_bios)) | boot_rom_cd |
            region_bits);
        return static_cast<int>(n);
    }
    std::uint8_t *bios = cartridge.rom + cart_sms_bios_offset;
    constexpr std::size_t bios_capacity = 4u << 20;
    if (type == system_gg || type == system_gg_sms) {
        if (boot_rom_flags & boot_rom_gg_bios)
            return -1;
        boot_rom_flags &= static_cast<std::uint8_t>(~(boot_rom_gg_bios | boot_rom_sms_bios));
        if (cartridge.rom_size > image_limit)
            return 0;
        std::size_t n = file_load_image("./bios.gg", bios, bios_capacity, nullptr);
        if (n)
            boot_rom_flags |= boot_rom_gg_bios;
        return static_cast<int>(n);
    }
    if (system_is_sms(type)) {
        if ((boot_rom_flags & boot_rom_sms_bios) && (boot_rom_flags & boot_rom_region) == region_bits)
            return -1;
        boot_rom_flags &= static_cast<std::uint8_t>(~(boot_rom_gg_bios | boot_rom_sms_bios));
        if (cartridge.rom_size > image_limit)
            return 0;
        const char *file = console_region == 0x80   ? "./bios_U.sms"
                           : console_region == 0xC0 ? "./bios_E.sms"
                                                    : "./bios_J.sms";
        std::size_t n = file_load_image(file, bios, bios_capacity, nullptr);
        if (n)
            boot_rom_flags = static_cast<std::uint8_t>(
                (boot_rom_flags & (boot_rom_md | boot_rom_cd)) | boot_rom_sms_bios | region_bits);
        return static_cast<int>(n);
    }
    boot_rom_flags &= static_cast<std::uint8_t>(~(boot_rom_gg_bios | boot_rom_sms_bios | boot_rom_cd));
    return 0;
}
