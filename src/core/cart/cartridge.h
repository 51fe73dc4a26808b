// Mega Drive cartridge: the ROM store with its neighbouring areas, the board's registers and
// handlers, and the cartridge's side of the 68000 map and the Z80 bank window.
// The image is held as host-order 16-bit words (byte at address A at offset A ^ 1); banks are
// only ever pointed inside the storage block, whose layout is fixed below.
#pragma once

#include <cstddef>
#include <cstdint>

using cart_read_handler = std::uint32_t (*)(std::uint32_t address);
using cart_write_handler = void (*)(std::uint32_t address, std::uint32_t value);

// A 68000-side handler in the Z80 window's shapes, for boards whose bank the Z80 can reach.
template <cart_read_handler handler> std::uint8_t cart_window_read_of(std::uint32_t address)
{
    return static_cast<std::uint8_t>(handler(address));
}
template <cart_write_handler handler> void cart_window_write_of(std::uint32_t address, std::uint8_t value)
{
    handler(address, value);
}

struct cartridge_board {
    std::uint8_t regs[4];
    std::uint32_t mask[4]; // register window i: addresses A with (A & mask[i]) == match[i]
    std::uint32_t match[4];
    std::uint16_t mirror_last_8k; // every cartridge bank shows the image's 8 KB at 0x7E000
    std::uint16_t bank_reset;     // cart_reset restores the default bank mirroring
    cart_read_handler time_read;  // 0xA130xx area; null: the area's default read
    cart_write_handler time_write;
    cart_read_handler regs_read; // installed on the banks of the board's table row
    cart_write_handler regs_write;
};

// Offsets in the storage block.
inline constexpr std::size_t cart_max_image_size = 8u << 20;
inline constexpr std::size_t cart_svp_offset = 2u << 20;
inline constexpr std::size_t cart_sms_bios_offset = 4u << 20; // also banks 0x40-0x7F
inline constexpr std::size_t cart_sms_scratch_offset = (5u << 20) + 0x10000;
inline constexpr std::size_t cart_lockon_offset = 6u << 20;
inline constexpr std::size_t cart_lockon_size = 2u << 20;
inline constexpr std::size_t cart_backup_ram_offset = 8u << 20; // 512 KB
inline constexpr std::size_t cart_adapter_rom_offset = (8u << 20) + 0x80000; // 128 KB
inline constexpr std::size_t cart_adapter_ram_offset = (8u << 20) + 0xA0000; // 64 KB
inline constexpr std::size_t cart_lockon_chip2_offset = 9u << 20; // also the 8 KB mirror block
inline constexpr std::size_t cart_lockon_chip2_size = 256u << 10;
inline constexpr std::size_t cart_storage_size = cart_lockon_chip2_offset + cart_lockon_chip2_size;
static_assert(cart_storage_size % 0x10000 == 0, "banks map whole 64 KB blocks of the storage");
static_assert(cart_backup_ram_offset + 0x80000 <= cart_adapter_rom_offset &&
                  cart_adapter_ram_offset + 0x10000 <= cart_lockon_chip2_offset,
              "the battery RAM's 512 KB and the adapter's areas do not overlap");

struct md_cartridge {
    std::uint8_t *base;       // bank 0's cartridge base while the boot ROM is mapped there
    std::uint32_t rom_size;   // image length in bytes
    std::uint32_t rom_mask;   // mirror mask of the cartridge area
    std::uint8_t board_flags; // cart_board_* bits
    // The board cart_setup chose, as a save state names it: the board table's row + 1 (0
    // none) in the low byte, the board known by header text (cart_text_board) in the high.
    std::uint16_t board_id;
    cartridge_board board;
    std::uint8_t rom[cart_storage_size];
};

extern md_cartridge cartridge;

// Bits of cartridge.board_flags.
enum : std::uint8_t {
    cart_board_render_guard = 0x01, // 8-bit game table: a work-RAM flag holds the picture
    cart_board_tablet = 0x02,       // a drawing tablet in place of the pads
    cart_board_pad_sockets = 0x04,  // two pad sockets on the cartridge
    cart_board_lockon_chip2 = 0x08, // the lock-on cartridge's second chip is loaded
};

// Boards known by header text; the numbers stand in save states.
enum : std::uint8_t {
    cart_text_board_none = 0,
    cart_text_board_ssf = 1,
    cart_text_board_ssf2 = 2,
    cart_text_board_t5740 = 3,
    cart_text_board_sf001 = 4,
    cart_text_board_sf002 = 5,
    cart_text_board_sf004 = 6,
    cart_text_board_large_rom = 7, // over 4 MB, banks 0x40 up read straight from the image
};

// Size of the cartridge section of a save state without the SVP (the SVP adds svp_state_size).
inline constexpr std::size_t cart_state_size = 68;

void cart_setup();
void cart_reset(int hard);
std::size_t cart_save_state(std::uint8_t *buffer);
// Restores the section; returns 0 and changes nothing when a bank code does not name a block
// of the storage.
std::size_t cart_load_state(const std::uint8_t *buffer);

// Map helpers shared by the board set-up and the mappers (banks 0x00-0x7F only).
void cart_map_rom(unsigned bank, std::size_t storage_offset);
void cart_map_direct(unsigned bank);      // direct reads, ignored writes, default window entry
void cart_map_unmapped(unsigned bank);    // open-bus reads, ignored writes
void cart_map_backup_ram(unsigned bank, bool writable); // the bank's own page of the RAM
// Banks first-last inside the battery RAM's range show their pages.
void cart_map_backup_ram_range(unsigned first, unsigned last, bool writable);
bool cart_shows_backup_ram(unsigned bank);
void cart_map_default_banks();            // banks 0x00-0x3F: rom + ((b << 16) & rom_mask)
std::size_t cart_bank_offset(unsigned bank); // storage offset of a bank's base

// Board handlers (mappers).
std::uint32_t cart_bank_rotate_read(std::uint32_t address);
std::uint32_t cart_sf004_bank_read(std::uint32_t address);
std::uint32_t cart_sram2000_read(std::uint32_t address);
void cart_time_write(std::uint32_t address, std::uint32_t value);
void cart_ssf_bank_write(std::uint32_t address, std::uint32_t value);
void cart_ssf2_bank_write(std::uint32_t address, std::uint32_t value);
void cart_t5740_bank_write(std::uint32_t address, std::uint32_t value);
void cart_mirror_bank_write(std::uint32_t address, std::uint32_t value);
void cart_bank1m_write(std::uint32_t address, std::uint32_t value);
void cart_bank_transform_write(std::uint32_t address, std::uint32_t value);
void cart_sf001_write(std::uint32_t address, std::uint32_t value);
void cart_sf002_write(std::uint32_t address, std::uint32_t value);
void cart_sf004_write(std::uint32_t address, std::uint32_t value);
void cart_ram_protect_write(std::uint32_t address, std::uint32_t value);
void cart_sram2000_write(std::uint32_t address, std::uint32_t value);
void cart_ignore_time_write(std::uint32_t address, std::uint32_t value);
