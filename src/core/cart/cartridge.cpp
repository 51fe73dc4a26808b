// Mega Drive cartridge set-up: ROM size and mirroring, battery RAM placement, the board table
// keyed by header and computed checksums, boards recognised by header text, the lock-on
// cartridge, reset, and the cartridge's save-state section.
// The cartridge owns banks 0x00-0x7F of the 68000 map and their Z80 window entries; nothing
// here touches the console's banks from 0x80 up.
#include "core/cart/cartridge.h"

#include "core/bus_m68k.h"
#include "core/bus_z80.h"
#include "core/cart/backup_ram.h"
#include "core/cart/cheat_adapter.h"
#include "core/cart/eeprom.h"
#include "core/cart/svp.h"
#include "core/core_settings.h"
#include "core/cpu68000/m68000.h"
#include "core/host_services.h"
#include "core/console.h"
#include "core/rom_loader.h"

#include <array>
#include <cassert>
#include <cstring>

// Fills in the global cartridge state and the first 0x80 entries of main_cpu.memory_map and
// z80_window_map. cart_setup needs the image and rom_info in place; it lays down plain ROM banks,
// then battery RAM, SVP, adapter, checksum-table board and header-text board, so a later step can
// overwrite an earlier one. cart_reset works on that result and puts switched banks back. In each
// bank the base says which storage is shown and the handlers say how it is accessed, a null read
// handler meaning straight from the base. The two are set separately, so changing a bank's kind
// takes both.
md_cartridge cartridge;

namespace {

constexpr unsigned cart_banks = 0x80; // banks 0x00-0x7F belong to the cartridge

bool contains(const char *field, const char *text) { return std::strstr(field, text) != nullptr; }

// The assert catches a bank of 0x80 or more, which would otherwise change an entry the cartridge
// does not own.
m68000_memory_bank &bank_entry(unsigned bank)
{
    assert(bank < cart_banks);
    return main_cpu.memory_map[bank];
}

// The Z80 window calls the board's register handlers through these.
std::uint8_t window_regs_read(std::uint32_t address)
{
    // The handler is looked up in cartridge.board at each call, so one function serves every table
    // board. It needs a non-null regs_read, which install_board_row checks before installing it.
    return static_cast<std::uint8_t>(cartridge.board.regs_read(address));
}
void window_regs_write(std::uint32_t address, std::uint8_t value)
{
    cartridge.board.regs_write(address, value);
}

// The handler is fixed at compile time, so each instance is a plain function that fits a window
// entry.
template <cart_write_handler handler> void window_write_of(std::uint32_t address, std::uint8_t value)
{
    handler(address, value);
}

// Byte and word writes share one handler, which therefore cannot tell the widths apart. The base
// and the read side of bank 0 stay as they were.
void set_bank0_writes(cart_write_handler handler, z80_window_write_handler window)
{
    main_cpu.memory_map[0].write_byte = handler;
    main_cpu.memory_map[0].write_word = handler;
    z80_window_map[0].write = window;
}

// Both checksums must match: several rows share a header value such as 0x0000, and only the
// computed one tells them apart. The bank range is inclusive and matters only to boards with a
// regs handler.
struct board_row {
    std::uint16_t header_checksum;
    std::uint16_t computed_checksum;
    std::uint8_t first_bank;
    std::uint8_t last_bank;
    cartridge_board board;
};

constexpr cartridge_board board_of(cart_read_handler time_read, cart_read_handler regs_read,
                                   cart_write_handler time_write, cart_write_handler regs_write,
                                   std::uint16_t mirror_last_8k, std::uint16_t bank_reset)
{
    // The values are positional and the struct's order differs from the parameters': time_write
    // comes before regs_read here.
    return cartridge_board{{}, {}, {}, mirror_last_8k, bank_reset,
                           time_read, time_write, regs_read, regs_write};
}

// In these presets a null time_write is filled in by the end of cart_setup, while a null regs
// handler leaves that side of the row's banks alone.
constexpr cartridge_board mirror_board = board_of(nullptr, nullptr, nullptr, cart_mirror_bank_write, 1, 0);
constexpr cartridge_board rotate_reset_board = board_of(cart_bank_rotate_read, nullptr, nullptr, nullptr, 0, 1);
constexpr cartridge_board rotate_board = board_of(cart_bank_rotate_read, nullptr, nullptr, nullptr, 0, 0);
constexpr cartridge_board bank1m_board = board_of(nullptr, nullptr, nullptr, cart_bank1m_write, 0, 1);
constexpr cartridge_board transform_board = board_of(nullptr, nullptr, nullptr, cart_bank_transform_write, 0, 1);
constexpr cartridge_board protect_board = board_of(nullptr, nullptr, cart_ram_protect_write, nullptr, 0, 0);
constexpr cartridge_board sram2000_board = board_of(nullptr, cart_sram2000_read, nullptr, cart_sram2000_write, 0, 0);

// A row's position plus 1 becomes the low byte of board_id, so inserting or moving rows renumbers
// the boards after them. Rows whose board has no regs handler name bank 0x00 only as a filler;
// install_board_row changes nothing there.
constexpr std::array<board_row, 18> cart_board_table{{
    {0x0000, 0x06AB, 0x40, 0x40, mirror_board},
    {0xFFFF, 0xF863, 0x40, 0x40, mirror_board},
    {0xFFFF, 0x44FB, 0x40, 0x40, mirror_board},
    {0x0000, 0xC0CD, 0x40, 0x40, mirror_board},
    {0x0000, 0x2326, 0x00, 0x00, rotate_reset_board},
    {0x24F4, 0xFC84, 0x00, 0x00, rotate_board},
    {0x104F, 0x32E9, 0x00, 0x00, rotate_board},
    {0x9490, 0x8180, 0x40, 0x6F, bank1m_board},
    {0x4EB9, 0x5D8B, 0x60, 0x7F, transform_board},
    {0x00FF, 0x5D34, 0x60, 0x7F, transform_board},
    {0x0404, 0x1B40, 0x60, 0x7F, transform_board},
    {0x47F9, 0x17E5, 0x60, 0x7F, transform_board},
    {0x0000, 0x507C, 0x60, 0x7F, transform_board},
    {0x0000, 0x7D6E, 0x60, 0x7F, transform_board},
    {0x0000, 0x6FF8, 0x60, 0x7F, transform_board},
    {0x0000, 0x843C, 0x70, 0x7F, transform_board},
    {0x0000, 0xF9D1, 0x00, 0x00, protect_board},
    {0xFFFF, 0x3632, 0x20, 0x20, sram2000_board},
}};
// Checked at compile time because the loop in install_board_row also indexes z80_window_map, which
// has no check of its own.
static_assert([] {
    for (const board_row &r : cart_board_table)
        if (r.first_bank > r.last_bank || r.last_bank >= cart_banks)
            return false;
    return true;
}(), "board rows name cartridge banks only");
static_assert(cart_board_table.size() < 0x100, "a row + 1 fits the board id's low byte");

// Replaces cartridge.board whole, so it has to run before set_up_text_boards, which sets single
// fields. A board with only a write handler keeps the reads its banks already had.
void install_board_row(const board_row &row)
{
    cartridge.board = row.board;
    for (unsigned b = row.first_bank; b <= row.last_bank; ++b) {
        m68000_memory_bank &e = bank_entry(b);
        if (row.board.regs_read) {
            e.read_byte = row.board.regs_read;
            e.read_word = row.board.regs_read;
            z80_window_map[b].read = window_regs_read;
        }
        if (row.board.regs_write) {
            e.write_byte = row.board.regs_write;
            e.write_word = row.board.regs_write;
            z80_window_map[b].write = window_regs_write;
        }
    }
    if (row.board.mirror_last_8k) {
        // Eight copies of the 8 KB fill one 64 KB block, so addresses 0x0010 and 0x2010 of a bank
        // both show image offset 0x7E010. The block shares its storage with the lock-on
        // cartridge's second chip.
        std::uint8_t *block = cartridge.rom + cart_lockon_chip2_offset;
        for (std::size_t i = 0; i < 0x10000; i += 0x2000)
            std::memcpy(block + i, cartridge.rom + 0x7E000, 0x2000);
        for (unsigned b = 0; b < 0x40; ++b)
            cart_map_rom(b, cart_lockon_chip2_offset);
    }
}

// "./vb.bin" (2 MB, its name at 0x120) and "./vb2chip.bin" (256 KB) plug in on top.
void set_up_lock_on()
{
    // The lock-on image is loaded 6 MB into the storage, where it would overwrite the end of a
    // longer cartridge image.
    if (cartridge.rom_size > (6u << 20))
        return;
    std::uint8_t *lockon = cartridge.rom + cart_lockon_offset;
    std::uint8_t *chip2 = cartridge.rom + cart_lockon_chip2_offset;
    if (file_load_image("./vb.bin", lockon, cart_lockon_size, nullptr) != cart_lockon_size)
        return;
    // Compared before the swap below, while the text still lies in plain byte order.
    if (std::memcmp(lockon + 0x120, "VELOX & BRAMBLES", 16) != 0)
        return;
    if (file_load_image("./vb2chip.bin", chip2, cart_lockon_chip2_size, nullptr) !=
        cart_lockon_chip2_size)
        return;
    // Reached only when both files have loaded in full, so a missing chip file leaves the
    // cartridge's own banks in view.
    for (unsigned b = 0; b < 0x20; ++b)
        cart_map_rom(b, cart_lockon_offset + (std::size_t{b} << 16));
    for (std::size_t i = 0; i < cart_lockon_size; i += 2)
        std::swap(lockon[i], lockon[i + 1]);
    for (std::size_t i = 0; i < cart_lockon_chip2_size; i += 2)
        std::swap(chip2[i], chip2[i + 1]);
    // cart_reset tests this flag before it puts banks 0x30-0x3F back.
    cartridge.board_flags |= cart_board_lockon_chip2;
}

// Boards recognised by header text; the first that applies wins.
void set_up_text_boards()
{
    // Fields are set on top of what install_board_row left, so a table board keeps the handlers
    // not replaced here.
    cartridge_board &board = cartridge.board;
    // The id goes above the table row's number: a low byte of 5 with cart_text_board_ssf gives
    // 0x0105. The OR relies on a high byte of zero, which holds because at most one board is named
    // per set-up.
    const auto named = [](std::uint8_t id) { cartridge.board_id |= std::uint16_t{id} << 8; };
    if (contains(rom_info.console_type, "SEGA SSF")) {
        named(cart_text_board_ssf);
        board.time_write = cart_ssf_bank_write;
        board.bank_reset = 1;
        return;
    }
    if (contains(rom_info.domestic_name, "SUPER STREET FIGHTER2")) {
        named(cart_text_board_ssf2);
        board.time_write = cart_ssf2_bank_write;
        board.bank_reset = 1;
        return;
    }
    if (contains(rom_info.product_code, "T-5740")) {
        named(cart_text_board_t5740);
        board.bank_reset = 1;
        board.time_read = [](std::uint32_t) { return spi_eeprom_read(); };
        board.time_write = cart_t5740_bank_write;
        spi_eeprom_setup();
        return;
    }
    if (contains(rom_info.rom_type, "SF")) {
        if (contains(rom_info.product_code, "001")) {
            named(cart_text_board_sf001);
            set_bank0_writes(cart_sf001_write, window_write_of<cart_sf001_write>);
            // Being non-null, this also keeps cart_setup from installing cart_time_write.
            board.time_write = cart_ignore_time_write;
            // These four banks take their image offsets without rom_mask, and cart_map_direct
            // drops any handlers an earlier step put on them.
            for (unsigned b = 0x3C; b < 0x40; ++b) {
                cart_map_rom(b, std::size_t{b} << 16);
                cart_map_direct(b);
            }
            return;
        }
        if (contains(rom_info.product_code, "002")) {
            named(cart_text_board_sf002);
            set_bank0_writes(cart_sf002_write, window_write_of<cart_sf002_write>);
            board.time_write = cart_ignore_time_write;
            return;
        }
        if (contains(rom_info.product_code, "004")) {
            named(cart_text_board_sf004);
            set_bank0_writes(cart_sf004_write, window_write_of<cart_sf004_write>);
            board.time_read = cart_sf004_bank_read;
            board.time_write = cart_ignore_time_write;
            // The first 256 KB repeats through 2 MB: bank 0x05 shows offset 0x10000, as bank 0x01
            // does.
            for (unsigned b = 0; b < 0x20; ++b)
                cart_map_rom(b, std::size_t{b & 3} << 16);
            for (unsigned b = 0x20; b < 0x40; ++b) {
                cart_map_unmapped(b);
                // The base points at the RAM while the handlers still give open bus, so
                // cart_shows_backup_ram already counts these banks and a save state stores them as
                // 0xFF.
                if (b < 0x30)
                    bank_entry(b).base = backup_ram.data;
            }
            return;
        }
    }
    // An "SF" header with another product code also arrives here. A 5 MB image gives end = 0x50,
    // so banks 0x40-0x4F open up; one of exactly 4 MB already fits in banks 0x00-0x3F.
    if (cartridge.rom_size > (4u << 20)) {
        named(cart_text_board_large_rom);
        // Only banks the image really fills: never past the storage or into the console's
        // banks from 0x80 up.
        unsigned end = (cartridge.rom_size + 0xFFFF) >> 16;
        for (unsigned b = 0x40; b < 0xA0 && b < end && b < cart_banks; ++b) {
            cart_map_rom(b, std::size_t{b} << 16);
            // Null replaces the open-bus reads from cart_setup. The write handlers stay, so a
            // table board's registers in these banks still take writes.
            bank_entry(b).read_byte = nullptr;
            bank_entry(b).read_word = nullptr;
            z80_window_map[b].read = nullptr;
        }
    }
}

} // namespace

// Moves the base only. A bank that had RAM or open-bus handlers keeps them until cart_map_direct
// or the like replaces them.
void cart_map_rom(unsigned bank, std::size_t storage_offset)
{
    assert(storage_offset + 0x10000 <= cart_storage_size);
    bank_entry(bank).base = cartridge.rom + storage_offset;
}

void cart_map_direct(unsigned bank)
{
    // The base is not touched, so this can be called before or after cart_map_rom.
    m68000_memory_bank &e = bank_entry(bank);
    e.read_byte = nullptr;
    e.read_word = nullptr;
    e.write_byte = bus_ignore_write_byte;
    e.write_word = bus_ignore_write_word;
    z80_window_map[bank] = {nullptr, z80_window_ignore_write};
}

void cart_map_unmapped(unsigned bank)
{
    m68000_memory_bank &e = bank_entry(bank);
    e.read_byte = bus_unmapped_read_byte;
    e.read_word = bus_unmapped_read_word;
    e.write_byte = bus_ignore_write_byte;
    e.write_word = bus_ignore_write_word;
    z80_window_map[bank] = {z80_window_unused_read, z80_window_ignore_write};
}

void cart_map_backup_ram(unsigned bank, bool writable)
{
    m68000_memory_bank &e = bank_entry(bank);
    // The handlers serve the accesses; the base, cut down to a 64 KB page, is what marks the bank
    // as RAM for cart_shows_backup_ram.
    e.base = backup_ram.data + (backup_ram_offset(bank << 16) & ~0xFFFFu);
    e.read_byte = backup_ram_read_byte;
    e.read_word = backup_ram_read_word;
    e.write_byte = writable ? backup_ram_write_byte : bus_ignore_write_byte;
    e.write_word = writable ? backup_ram_write_word : bus_ignore_write_word;
    z80_window_map[bank] = {backup_ram_window_read,
                            writable ? backup_ram_window_write : z80_window_ignore_write};
}

void cart_map_backup_ram_range(unsigned first, unsigned last, bool writable)
{
    // The RAM counts in whole 64 KB pages: a start of 0x200000 and a size of 0x20000 give banks
    // 0x20-0x21, and the loop maps their overlap with first-last.
    const unsigned start = backup_ram.start >> 16;
    const unsigned end = start + (backup_ram.size >> 16) - 1;
    for (unsigned b = first > start ? first : start; b <= last && b <= end && b < cart_banks; ++b)
        cart_map_backup_ram(b, writable);
}

bool cart_shows_backup_ram(unsigned bank)
{
    // Judged by the base alone, whatever the handlers do; without RAM the null data pointer makes
    // the answer false.
    const std::uint8_t *base = bank_entry(bank).base;
    return backup_ram.data && base >= backup_ram.data && base < backup_ram.data + backup_ram.size;
}

void cart_map_default_banks()
{
    // With a 1 MB image (mask 0xFFFFF) bank 0x13 shows offset 0x30000.
    for (unsigned b = 0; b < 0x40; ++b)
        cart_map_rom(b, (std::size_t{b} << 16) & cartridge.rom_mask);
}

std::size_t cart_bank_offset(unsigned bank)
{
    const std::uint8_t *base = bank_entry(bank).base;
    // A base outside the storage has no offset, so callers must sort out such banks first, as
    // cart_save_state does for the boot ROM.
    assert(base >= cartridge.rom && base < cartridge.rom + cart_storage_size);
    return static_cast<std::size_t>(base - cartridge.rom);
}

void cart_setup()
{
    std::uint32_t size = cartridge.rom_size;
    // p becomes the smallest power of two, at least 64 KB, that holds the image: 0xC0000 bytes
    // give 0x100000 and a mask of 0xFFFFF. The gap up to p, or up to 4 MB if that is less, is
    // filled with 0xFF.
    std::uint32_t p = 0x10000;
    while (p < size)
        p <<= 1;
    std::uint32_t fill_end;
    if (contains(rom_info.international_name, "VELOX & BRAMBLES")) {
        // This title gets the full 4 MB range whatever its length, so the space past the image
        // reads 0xFF instead of a mirror.
        cartridge.rom_mask = 0x3FFFFF;
        fill_end = 0x400000;
    } else {
        cartridge.rom_mask = p - 1;
        fill_end = p < 0x400000 ? p : 0x400000;
    }
    if (size < fill_end) {
        // Host-order words: the byte after an odd-length image shares the last word.
        std::uint32_t from = size;
        // With 5 bytes, the last one (address 4) is stored at offset 5. Offset 4 is the unused
        // half and gets 0xFF, and the fill goes on from 6.
        if (size & 1) {
            cartridge.rom[size - 1] = 0xFF;
            ++from;
        }
        if (from < fill_end)
            std::memset(cartridge.rom + from, 0xFF, fill_end - from);
    }

    cartridge.board_flags = 0;
    cartridge.board_id = 0;
    cartridge.board = {};
    for (unsigned b = 0; b < 0x40; ++b) {
        cart_map_rom(b, (std::size_t{b} << 16) & cartridge.rom_mask);
        cart_map_direct(b);
    }
    for (unsigned b = 0x40; b < cart_banks; ++b) {
        // This works out as b << 16, so the base is valid even though the open-bus handlers answer
        // for now.
        cart_map_rom(b, cart_sms_bios_offset + (std::size_t{b - 0x40} << 16));
        cart_map_unmapped(b);
    }

    // The two 256 KB halves take turns every 1 MB: bank 0x05 shows block 1 and bank 0x12 shows
    // block 6.
    if (contains(rom_info.product_code, "00004054-01") && size == 0x80000)
        for (unsigned b = 0; b < 0x40; ++b)
            cart_map_rom(b, std::size_t{(b & 0x10 ? 4u : 0u) + (b & 3)} << 16);

    backup_ram_setup();
    i2c_eeprom_setup();

    // RAM that starts past the image is mapped at once. Where it overlaps the image the ROM stays
    // in view, except for the two product codes below.
    if (backup_ram.enabled && backup_ram.kind == 0) {
        if (backup_ram.start >= size) {
            // A range from the header may name any bank; only the cartridge's own are used.
            cart_map_backup_ram_range(0, cart_banks - 1, true);
        } else if (contains(rom_info.product_code, "T-172026") ||
                   contains(rom_info.product_code, "T-172116")) {
            for (unsigned b = 0x20; b < 0x30; ++b)
                cart_map_backup_ram(b, true);
        }
    }

    // Reset and the save-state functions take a non-null svp_state to mean an SVP is present, so
    // the last cartridge's must not linger.
    svp_state = nullptr;
    if (contains(rom_info.international_name, "Virtua Racing"))
        svp_setup();

    game_genie_unload();
    action_replay_unload();
    // The adapters take over banks, so they need the default map in place first.
    switch (core_settings.adapter_type) {
    case 2: action_replay_setup(); break;
    case 3: set_up_lock_on(); break;
    case 1: game_genie_setup(); break;
    default: break;
    }

    for (std::size_t i = 0; i < cart_board_table.size(); ++i) {
        const board_row &row = cart_board_table[i];
        if (row.header_checksum == rom_info.header_checksum &&
            row.computed_checksum == rom_info.computed_checksum) {
            install_board_row(row);
            cartridge.board_id = static_cast<std::uint16_t>(i + 1);
            break;
        }
    }

    // Runs after the table, whose install would wipe the fields set here. The default time_write
    // comes last because either step may supply one.
    set_up_text_boards();
    backup_ram_setup_done();
    if (!cartridge.board.time_write)
        cartridge.board.time_write = cart_time_write;
}

void cart_reset(int hard)
{
    // Only the bases go back to the default mirroring; the handlers stay.
    if (cartridge.board.bank_reset)
        cart_map_default_banks();
    // The handler's address serves as the board's identity here.
    if (cartridge.board.time_write == cart_ssf_bank_write ||
        cartridge.board.time_write == cart_ssf2_bank_write)
        cartridge.board.regs[0] = 0; // the regions' own pages again
    if (svp_state)
        svp_restart();
    switch (core_settings.adapter_type) {
    case 2: action_replay_reset_registers(hard); break;
    case 1: game_genie_reset_registers(hard); break;
    case 3:
        // Shows the cartridge's own pages again: with a 512 KB image, bank 0x39 gets 0x390000 &
        // 0x7FFFF = 0x10000.
        if (cartridge.board_flags & cart_board_lockon_chip2)
            for (unsigned k = 0; k < 0x10; ++k)
                cart_map_rom(0x30 + k, (0x300000 + (std::size_t{k} << 16)) & cartridge.rom_mask);
        break;
    default: break;
    }
}

std::size_t cart_save_state(std::uint8_t *buffer)
{
    // One byte per bank: 0xFF for RAM, 0xFE for the boot ROM, otherwise the 64 KB block number.
    // The storage has 0x94 blocks, so a block number cannot collide with the two special codes.
    // Handlers are not saved.
    for (unsigned b = 0; b < 0x40; ++b) {
        // A RAM bank's page follows from its number.
        const std::uint8_t *base = main_cpu.memory_map[b].base;
        // Tested first because the storage layout has a battery RAM area of its own, whose pages
        // would otherwise be stored as plain block numbers.
        if (cart_shows_backup_ram(b))
            buffer[b] = 0xFF;
        else if (base == boot_rom_bank)
            buffer[b] = 0xFE;
        else
            buffer[b] = static_cast<std::uint8_t>(cart_bank_offset(b) >> 16);
    }
    std::memcpy(buffer + 0x40, cartridge.board.regs, 4);
    if (svp_state)
        return cart_state_size + svp_save_state(buffer + cart_state_size);
    return cart_state_size;
}

std::size_t cart_load_state(const std::uint8_t *buffer)
{
    // A state is outside input: every code must name a 64 KB block that exists.
    for (unsigned b = 0; b < 0x40; ++b) {
        std::uint8_t code = buffer[b];
        // All codes are checked before the first bank changes, so a refusal leaves the map intact.
        // Code 0x93 is the last block; 0x94 is refused.
        if (code == 0xFF ? !backup_ram.data
                         : code != 0xFE && (std::size_t{code} << 16) + 0x10000 > cart_storage_size)
            return 0;
    }
    for (unsigned b = 0; b < 0x40; ++b) {
        std::uint8_t code = buffer[b];
        if (code == 0xFF) {
            cart_map_backup_ram(b, true);
            continue;
        }
        // The RAM handlers must go when the bank turns back to ROM, and the test has to come
        // before the new base is set, since it reads the old one.
        if (cart_shows_backup_ram(b))
            cart_map_direct(b);
        if (code == 0xFE) {
            boot_rom_fill_bank();
            main_cpu.memory_map[b].base = boot_rom_bank;
        } else {
            cart_map_rom(b, std::size_t{code} << 16);
        }
    }
    std::memcpy(cartridge.board.regs, buffer + 0x40, 4);
    if (svp_state)
        return cart_state_size + svp_load_state(buffer + cart_state_size);
    return cart_state_size;
}
