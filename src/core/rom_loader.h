// Game image loading: reads the image (zip, gzip or plain) into the cartridge storage,
// applies the IPS patch, undoes copier headers, interleaving, byte-swapped dumps and MDX
// coding, parses the header into rom_info and settles the console type and region.
// Header parsing reads the image in file byte order, and never past the loaded length; the
// 68000 family's image is converted to host-order words afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct rom_header_info {
    char console_type[18];
    char maker_date[18];
    char domestic_name[50];
    char international_name[50];
    char rom_type[4];
    char product_code[14];
    std::uint16_t header_checksum;
    std::uint16_t computed_checksum;
    std::uint32_t rom_start; // file-order bytes, unconverted
    std::uint32_t rom_end;
    char country[18];
    std::uint16_t peripherals;
};

extern rom_header_info rom_info;
extern std::uint8_t rom_system_type;     // console type as recognised from the image
extern std::uint8_t rom_detected_region; // region from the image, before the settings
extern std::int32_t saved_port_system[2]; // port systems before a light-gun title, -1 none

// The boot ROMs loaded: boot_rom_* bits. rom_load_md_boot_rom sets boot_rom_md, for the
// frontend's load before the game's; rom_load_boot_rom keeps it.
extern std::uint8_t boot_rom_flags;
enum : std::uint8_t {
    boot_rom_md = 0x80,       // Mega Drive boot ROM present (set by rom_load_md_boot_rom)
    boot_rom_gg_bios = 0x40,  // Game Gear BIOS loaded
    boot_rom_sms_bios = 0x20, // Master System BIOS loaded
    boot_rom_cd = 0x10,       // CD boot ROM loaded
    boot_rom_region = 0x0C,   // console_region >> 4 of the Master System BIOS or CD boot ROM
};

// The frontend's load of the Mega Drive boot ROM before the game's: fills the console's
// boot_rom_image from path (0xFF where the file ends), sets boot_rom_flags to boot_rom_md for a
// "GENESIS OS" image (the test is on the file's byte order) and swaps the image into host-order
// words. A missing file leaves 0xFF, unswapped, and the flags as they were.
void rom_load_md_boot_rom(const char *path);

// Most bytes of an IPS patch file read; a longer file is cut. A patch writes into the first
// rom_patch_window bytes of the image, the room of a cartridge without a disc.
inline constexpr std::size_t rom_patch_capacity = 4u << 20;
inline constexpr std::size_t rom_patch_window = 4u << 20;

// What the last rom_load_image did that the player tells the user about.
struct rom_load_report {
    // The CD boot ROM file that a disc needed and could not load, or null: the player names it
    // when the game does not start. The disc is a cue sheet beside a cartridge image when
    // missing_boot_rom_for_sheet is set.
    const char *missing_boot_rom = nullptr;
    bool missing_boot_rom_for_sheet = false;
    // The room the game image was cut to because the image was longer, or 0 when it fitted:
    // the player says so, and the cut image still runs.
    std::size_t image_cut_to = 0;
    // Whether the patch was applied, and whether the image was a copier's (a 512-byte header
    // before interleaved 16 KB blocks). The patch applies to the file as read, so a copier
    // image is patched before its header is taken off and its blocks put in order.
    bool patch_applied = false;
    bool copier_image = false;
};
extern rom_load_report rom_last_load;

// What an image is when its first bytes are the mark of an archive or compressor the loader
// does not unpack ("xz-compressed", "a 7z archive", ...), else null. Such an image is refused:
// run as raw bytes, it would be garbage over the RAM.
const char *rom_foreign_packing(const std::uint8_t *image, std::size_t length);

// 1 when a console can start, 0 when not; rom_last_load tells what it did. A patch file that
// gives no bytes, or that the patcher rejects, is skipped: the image stays as loaded.
int rom_load_image(const char *path, const char *patch_path);
void rom_parse_header(const std::uint8_t *image, std::size_t length);
// With null re-applies rom_detected_region and the settings only.
void rom_detect_region(const std::uint8_t *image);
// Bytes loaded, 0 when none was loaded, -1 when the right one is loaded already.
int rom_load_boot_rom(std::uint8_t type);
void rom_deinterleave_16k(std::uint8_t *block);
const char *rom_company_name();
// Path of the disc image beside a cartridge image: the last component's extension replaced
// by ".iso", or ".iso" appended when it has none.
std::string rom_disc_path(const char *image_path);
const char *rom_peripheral_name(int index);
