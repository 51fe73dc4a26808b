// Cheat adapters. Both sit on bank 0 after a reset with their own ROM, and switch the
// cartridge back in once the codes are entered; a code replaces the host-order word at its
// byte offset in the image. Every replaced word is saved first, so that switching off, a hard
// reset or unloading leaves the image exactly as it was loaded.
#include "core/cart/cheat_adapter.h"

#include "core/bus_m68k.h"
#include "core/bus_z80.h"
#include "core/cart/cartridge.h"
#include "core/cpu68000/m68000.h"
#include "core/host_services.h"
#include "core/host_words.h"

#include <array>
#include <cstring>

// Emulates two cheat devices that share one storage area for their ROMs, only one being chosen at
// set-up. Setup loads and recognises the ROM, the reset function shows it in bank 0, and writes
// from the running program then fill the registers. A write to the mode register, or 0xFFFF in
// register 3 of the RAM adapter, turns the registers into addresses and data and patches the
// image. Setup clears the saved words, so unload has to come before it.
game_genie_state game_genie;
action_replay_state action_replay;

namespace {

// An adapter fits only while the cartridge leaves the storage above its image free.
constexpr std::uint32_t adapter_image_limit = (8u << 20) + 0x10000;
// Half a bank; setup stores the ROM twice to fill all 64 KB.
constexpr std::size_t game_genie_rom_size = 0x8000;
// The largest ROM ends exactly where the adapter's RAM area begins.
constexpr std::size_t action_replay_rom_max = 0x20000;

// Offsets reach 0x3FFFFF from the code patcher and 0x7FFFFE from the RAM adapter, both inside the
// storage.
std::uint16_t image_word(std::uint32_t offset) { return host_word_read(cartridge.rom, offset); }
void set_image_word(std::uint32_t offset, std::uint16_t w)
{
    host_word_write(cartridge.rom, offset, w);
}

void swap_to_host_words(std::uint8_t *p, std::size_t size)
{
    // An odd last byte has no partner and stays where it is.
    for (std::size_t i = 0; i + 1 < size; i += 2)
        std::swap(p[i], p[i + 1]);
}

// Null handlers make reads come straight from base. The write side is separate, so registers can
// still take writes while the view changes.
void set_bank0_reads(std::uint8_t *base, cart_read_handler byte, cart_read_handler word,
                     z80_window_read_handler window)
{
    m68000_memory_bank &b = main_cpu.memory_map[0];
    b.base = base;
    b.read_byte = byte;
    b.read_word = word;
    z80_window_map[0].read = window;
}

void set_bank0_writes(cart_write_handler byte, cart_write_handler word, z80_window_write_handler window)
{
    main_cpu.memory_map[0].write_byte = byte;
    main_cpu.memory_map[0].write_word = word;
    z80_window_map[0].write = window;
}

void show_cartridge_at_bank0() { set_bank0_reads(cartridge.rom, nullptr, nullptr, nullptr); }

// --- Code patcher ---------------------------------------------------------------------------

constexpr std::uint16_t gg_lock = 0x0100;     // take the codes, ignore further writes
// Has effect only while gg_show_cart is clear, as gg_write_mode tests that bit first.
constexpr std::uint16_t gg_show_regs = 0x0200; // bank 0 reads the registers
constexpr std::uint16_t gg_show_cart = 0x0400;

// The old word must be read before it is replaced, or the original is lost.
void gg_patch(int n)
{
    game_genie.old[n] = image_word(game_genie.addr[n]);
    set_image_word(game_genie.addr[n], game_genie.data[n]);
}

// From code 5 down, so that two codes on one word leave the first code's saved word last.
void gg_write_back()
{
    // Say codes 0 and 1 both name a word holding 0x1111, with data 0x2222 and 0x3333. Their saved
    // words are 0x1111 and 0x2222, so undoing 1 and then 0 ends on 0x1111.
    for (int n = 5; n >= 0; --n)
        if (game_genie.regs[0] & (1u << n))
            set_image_word(game_genie.addr[n], game_genie.old[n]);
}

void gg_restore()
{
    // Codes are in effect only once the mode register has locked them; before that the saved
    // words are not the image's and must not be written back.
    if (game_genie.regs[0] & gg_lock)
        gg_write_back();
}

void gg_write_mode()
{
    // Each write to register 0 comes through here: the view of bank 0 changes at once, but codes
    // are taken only with the lock bit.
    const std::uint16_t mode = game_genie.regs[0];
    if (mode & gg_show_cart)
        show_cartridge_at_bank0();
    else if (mode & gg_show_regs)
        set_bank0_reads(game_genie.rom, game_genie_read_byte, game_genie_read_word,
                        cart_window_read_of<game_genie_read_byte>);
    else
        set_bank0_reads(game_genie.rom, nullptr, nullptr, nullptr);
    if (!(mode & gg_lock))
        return;
    // Each code takes three registers from 2 up: address bits 16-21, the low 16 address bits, and
    // the data. Values 0x0001, 0x2346 and 0x4E71 put 0x4E71 at offset 0x012346.
    for (int n = 0; n < 6; ++n) {
        game_genie.addr[n] = static_cast<std::uint32_t>(game_genie.regs[2 + 3 * n] & 0x3F) << 16 |
                             game_genie.regs[3 + 3 * n];
        game_genie.data[n] = game_genie.regs[4 + 3 * n];
    }
    // From here the registers are frozen until game_genie_reset_registers installs the write
    // handlers again.
    set_bank0_writes(bus_ignore_write_byte, bus_ignore_write_word, z80_window_ignore_write);
    for (int n = 0; n < 6; ++n)
        if (mode & (1u << n))
            gg_patch(n);
}

void gg_write_register(std::uint32_t address, std::uint16_t value)
{
    const unsigned index = (address >> 1) & 0x1F;
    // Bit 0 of register 1 stays set whatever is written. The value is stored before the mode runs,
    // because gg_write_mode reads it back from regs[0].
    game_genie.regs[index] = index == 1 ? static_cast<std::uint16_t>(value | 1) : value;
    if (index == 0)
        gg_write_mode();
}

// --- RAM adapter ----------------------------------------------------------------------------

struct ar_code_registers {
    std::uint8_t high, low, data; // address bits 16-21 in high's low byte (shifted by 8), 1-16
};
// Register 3 belongs to no code: action_replay_register_write uses it as the trigger.
constexpr std::array<ar_code_registers, 4> ar_codes{{{2, 1, 0}, {6, 5, 4}, {9, 8, 7}, {12, 11, 10}}};
constexpr unsigned ar_saved = 13;  // registers 13-16 hold the replaced words
constexpr unsigned ar_copies = 17; // registers 17-20 the codes' data

void ar_restore()
{
    // Valid only with status 1, since otherwise the addresses and saved words do not describe the
    // image. Codes on one word all saved the same original, so the order does not matter.
    for (unsigned n = 0; n < 4; ++n)
        set_image_word(action_replay.addr[n], action_replay.regs[ar_saved + n]);
}

void ar_clear_registers()
{
    std::memset(action_replay.regs, 0, sizeof action_replay.regs);
    std::memset(action_replay.addr, 0, sizeof action_replay.addr);
}

bool text_at(const std::uint8_t *p, std::size_t offset, const char *text)
{
    // Compares just the text's length, as text inside a ROM has no terminating zero.
    return std::memcmp(p + offset, text, std::strlen(text)) == 0;
}

} // namespace

void game_genie_setup()
{
    // Clears enabled too, so after either early return the reset and unload functions do nothing.
    game_genie = {};
    if (cartridge.rom_size > adapter_image_limit)
        return;
    game_genie.rom = cartridge.rom + cart_adapter_rom_offset;
    if (file_load_image(game_genie_rom_path, game_genie.rom, game_genie_rom_size, nullptr) == 0)
        return;
    swap_to_host_words(game_genie.rom, game_genie_rom_size);
    // The second copy lets bank 0 show the 32 KB ROM at both 0x0000 and 0x8000.
    std::memcpy(game_genie.rom + game_genie_rom_size, game_genie.rom, game_genie_rom_size);
    game_genie.enabled = 1;
}

void game_genie_unload()
{
    if (!game_genie.enabled)
        return;
    gg_restore();
    game_genie.enabled = 0;
}

void game_genie_reset_registers(int hard)
{
    if (!game_genie.enabled)
        return;
    // The words go back before the clearing, because gg_restore works from the mode, addresses and
    // saved words wiped below.
    if (hard) {
        gg_restore();
        std::memset(game_genie.regs, 0, sizeof game_genie.regs);
        std::memset(game_genie.old, 0, sizeof game_genie.old);
        std::memset(game_genie.data, 0, sizeof game_genie.data);
        std::memset(game_genie.addr, 0, sizeof game_genie.addr);
    }
    set_bank0_reads(game_genie.rom, nullptr, nullptr, nullptr);
    set_bank0_writes(game_genie_write_byte, game_genie_write_word, cart_window_write_of<game_genie_write_byte>);
}

void game_genie_apply(int on)
{
    // The registers keep the codes while they are off, so switching on can patch again. Patching
    // saves the words anew, which needs the image to hold its own words at that point.
    if (!on) {
        gg_write_back();
        return;
    }
    for (int n = 0; n < 6; ++n)
        if (game_genie.regs[0] & (1u << n))
            gg_patch(n);
}

std::uint32_t game_genie_read_word(std::uint32_t address)
{
    // The 32 registers repeat every 64 bytes: address 0x46 reads register 3.
    return game_genie.regs[(address & 0x3E) >> 1];
}

std::uint32_t game_genie_read_byte(std::uint32_t address)
{
    const std::uint16_t r = game_genie.regs[(address & 0x3E) >> 1];
    // Big-endian, as on the 68000: the even address is the high byte.
    return address & 1 ? r & 0xFF : r >> 8;
}

void game_genie_write_byte(std::uint32_t address, std::uint32_t value)
{
    const std::uint16_t r = game_genie.regs[(address >> 1) & 0x1F];
    // Merges the byte into the register's other half: with 0x1234 stored, 0xAB gives 0xAB34 at the
    // even address and 0x12AB at the odd one.
    const std::uint16_t v = address & 1 ? static_cast<std::uint16_t>((r & 0xFF00) | (value & 0xFF))
                                        : static_cast<std::uint16_t>((r & 0x00FF) | (value & 0xFF) << 8);
    gg_write_register(address, v);
}

void game_genie_write_word(std::uint32_t address, std::uint32_t value)
{
    gg_write_register(address, static_cast<std::uint16_t>(value));
}

void action_replay_setup()
{
    action_replay = {};
    if (cartridge.rom_size > adapter_image_limit)
        return;
    std::uint8_t *rom = cartridge.rom + cart_adapter_rom_offset;
    const std::size_t n = file_load_image(action_replay_rom_path, rom, action_replay_rom_max, nullptr);
    // The type is told by length, first byte and text together, all read before the swap at the
    // end. With no match type stays 0, which the other functions take as no adapter.
    const bool large = n == 0x10000 || n == 0x20000;
    if (n == 0x8000 && text_at(rom, 0x120, "ACTION REPLAY   ")) {
        action_replay.type = 0x02;
    } else if (large && rom[0] == 'B' && text_at(rom, 0x120, "ACTION REPLAY 2 ")) {
        action_replay.type = 0x12;
    } else if (large && rom[0] == 0x60 && text_at(rom, 0x3C6, "ACTION REPLAY II")) {
        action_replay.type = 0x22;
    } else {
        return;
    }
    action_replay.rom = rom;
    if (action_replay.type == 0x22) {
        // The switch acts only on 0xFFFF, which only a word write carries.
        main_cpu.memory_map[0x10].write_byte = action_replay_pro_switch_write;
        main_cpu.memory_map[0x10].write_word = action_replay_pro_switch_write;
    } else {
        // Codes arrive as word writes to bank 1, and only these two types listen there.
        main_cpu.memory_map[1].write_word = action_replay_register_write;
    }
    if (action_replay.type != 0x02) {
        action_replay.ram = cartridge.rom + cart_adapter_ram_offset;
        // The ROM's first byte doubles as the number of the bank that shows the RAM. It has to be
        // read before the swap, which would put the second byte here.
        const unsigned bank = rom[0]; // 0x42 or 0x60, both cartridge banks
        m68000_memory_bank &b = main_cpu.memory_map[bank];
        b.base = action_replay.ram;
        b.read_byte = nullptr;
        b.read_word = nullptr;
        b.write_byte = action_replay_ram_write_byte;
        // Null lets words go straight to the RAM; only byte writes need a handler.
        b.write_word = nullptr;
        z80_window_map[bank] = {nullptr, cart_window_write_of<action_replay_ram_write_byte>};
    }
    swap_to_host_words(rom, n);
}

void action_replay_unload()
{
    if (!action_replay.type)
        return;
    // Status 1 means the image holds the codes' data; in the other states there is nothing to put
    // back.
    if (action_replay.status == 1)
        ar_restore();
    action_replay.status = 0;
    action_replay.type = 0;
}

void action_replay_reset_registers(int hard)
{
    if (!action_replay.type)
        return;
    // A soft reset brings the adapter's ROM back only from status 2; otherwise the codes and bank
    // 0 stay as they are.
    if (!hard && action_replay.status != 2)
        return;
    // Clearing the registers loses the saved words: put them back first.
    if (action_replay.status == 1) {
        ar_restore();
        action_replay.status = 0;
    }
    ar_clear_registers();
    set_bank0_reads(action_replay.rom, nullptr, nullptr, nullptr);
    if (hard && action_replay.ram)
        std::memset(action_replay.ram, 0xFF, 0x10000);
}

// -1 keeps "no adapter" apart from status 0, an adapter whose codes are off.
int action_replay_get_mode() { return action_replay.type ? action_replay.status : -1; }

int action_replay_set_mode(int mode)
{
    action_replay_state &ar = action_replay;
    if (!ar.type)
        return ar.status;
    if (mode == 1) {
        if (ar.status == 1)
            return ar.status;
        // All four words are read before any is replaced, so codes on one word restore it.
        for (unsigned n = 0; n < 4; ++n) {
            const ar_code_registers &c = ar_codes[n];
            // Bits 8-13 of the high register become word address bits 16-21, and doubling gives a
            // byte offset. High 0x0100 and low 0x0010 give 2 * 0x010010 = 0x020020. The result is
            // even and below 8 MB.
            ar.addr[n] = 2 * (((std::uint32_t{ar.regs[c.high]} << 8) & 0x3F0000) | ar.regs[c.low]);
            ar.regs[ar_saved + n] = image_word(ar.addr[n]);
            ar.regs[ar_copies + n] = ar.regs[c.data];
        }
        for (unsigned n = 0; n < 4; ++n)
            set_image_word(ar.addr[n], ar.regs[ar_copies + n]);
        ar.status = 1;
    } else if (mode == 0 || mode == 2) {
        if (ar.status == 1)
            ar_restore();
        // Type 0x02 has no status 2, so a request for it ends in 0. The returned status tells the
        // caller what was really set.
        ar.status = ar.type == 0x02 ? 0 : static_cast<std::uint8_t>(mode);
    }
    return ar.status;
}

void action_replay_register_write(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t offset = address & 0xFFFF;
    // Only registers 0-12 can be written from the 68000 side; a higher offset would overwrite the
    // saved words and data copies from register 13 on.
    if (offset >= 26)
        return;
    action_replay.regs[offset >> 1] = static_cast<std::uint16_t>(value);
    // Offset 6 is register 3. It is tested after each accepted write, so while it holds 0xFFFF a
    // write to another register applies the codes again.
    if (action_replay.regs[3] != 0xFFFF)
        return;
    // action_replay_set_mode(1) does nothing when status is already 1. Restoring first lets the
    // new codes take effect and save the image's own words, not the old codes' data.
    if (action_replay.status == 1) {
        ar_restore();
        action_replay.status = 0;
    }
    action_replay_set_mode(1);
    show_cartridge_at_bank0();
}

void action_replay_ram_write_byte(std::uint32_t address, std::uint32_t value)
{
    std::uint8_t *p = action_replay.ram + (address & 0xFFFE);
    // A byte write fills both halves of its word, as the 68000 drives a byte on both halves of its
    // data bus: writing 0x5A to offset 3 sets bytes 2 and 3.
    p[0] = p[1] = static_cast<std::uint8_t>(value);
}

void action_replay_pro_switch_write(std::uint32_t address, std::uint32_t value)
{
    // Only the low address byte counts, so the switch repeats every 256 bytes through bank 0x10.
    if ((address & 0xFF) == 0x78 && value == 0xFFFF)
        show_cartridge_at_bank0();
}
