// Cartridge port of the CD unit and its RAM cartridge.
// The RAM cartridge's banks are all handlers; their bases point at the shared dummy store so
// that a fetch or an open-bus read there never meets a null base.
#include "core/cd/cd_cart.h"

#include "core/bus_m68k.h"
#include "core/bus_z80.h"
#include "core/cart/backup_ram.h"
#include "core/cart/cartridge.h"
#include "core/cd/cd_unit.h"
#include "core/cpu68000/m68000.h"

#include <cstring>

namespace {

// Bank numbers are address bits 16-23, so bank 0x60 starts at 0x600000.
constexpr unsigned size_banks = 0x40, data_banks = 0x60, enable_banks = 0x70, end_banks = 0x80;
constexpr std::uint8_t ram_cart_size_code = 6; // 512 KB
// Works as a wrap-around mask only because the size is a power of two.
constexpr std::uint32_t ram_cart_address_mask = cd_cart_ram_size - 1;
static_assert(cd_cart_ram_size <= cart_storage_size, "the RAM cartridge lives in the store");

// Each stored byte takes up two addresses: 0x600001 gives index 0, 0x600003 index 1 and 0x6FFFFF
// the last, 0x7FFFF.
std::uint32_t index_of(std::uint32_t a) { return (a >> 1) & cd_unit.address_mask; }

// Adapts a 68000 handler to the byte-wide signature of the Z80 window. With the handler as a
// template argument, each result is a plain function that fits the table.
template <m68000_read8_handler handler> std::uint8_t window_read(std::uint32_t a)
{
    return static_cast<std::uint8_t>(handler(a));
}
template <m68000_write8_handler handler> void window_write(std::uint32_t a, std::uint8_t v)
{
    handler(a, v);
}

// Fills both maps in one pass so that the 68000 and the Z80 window see the same device in a bank.
void map_banks(unsigned first, unsigned end, m68000_memory_bank bank, z80_window_entry window)
{
    for (unsigned b = first; b < end; ++b) {
        main_cpu.memory_map[b] = bank;
        z80_window_map[b] = window;
    }
}

// Swaps the write handlers of the data banks instead of testing the flag on each write. Only bit 0
// decides, but the whole byte is kept for reading back. Changing cd_unit.write_enable alone would
// leave the old handlers in place.
void switch_write_enable(std::uint32_t v)
{
    bool on = v & 1;
    for (unsigned b = data_banks; b < enable_banks; ++b) {
        main_cpu.memory_map[b].write_byte = on ? cd_cart_ram_write8 : bus_ignore_write_byte;
        main_cpu.memory_map[b].write_word = on ? cd_cart_ram_write16 : bus_ignore_write_word;
        z80_window_map[b].write = on ? window_write<cd_cart_ram_write8> : z80_window_ignore_write;
    }
    cd_unit.write_enable = static_cast<std::uint8_t>(v);
}

} // namespace

void cd_cart_setup()
{
    // With a ROM cartridge the normal cartridge set-up does the mapping, and size code 0 marks the
    // RAM cartridge as absent.
    if (cd_unit.boot_bank != 0) {
        cd_unit.size_code = 0;
        cart_setup();
        return;
    }
    backup_ram = backup_ram_info{};
    std::memset(cd_unit.storage, 0, cart_storage_size);
    cd_unit.address_mask = ram_cart_address_mask;
    cd_unit.size_code = ram_cart_size_code;
    map_banks(size_banks, data_banks,
              {m68000_dummy_page, cd_cart_size_read8, cd_cart_size_read16, bus_ignore_write_byte,
               bus_ignore_write_word},
              {window_read<cd_cart_size_read8>, z80_window_ignore_write});
    // The write entries stay null only until the switch_write_enable call at the end of this
    // function fills them, so that call must come after this mapping.
    map_banks(data_banks, enable_banks,
              {m68000_dummy_page, cd_cart_ram_read8, cd_cart_ram_read16, nullptr, nullptr},
              {window_read<cd_cart_ram_read8>, nullptr});
    map_banks(enable_banks, end_banks,
              {m68000_dummy_page, cd_cart_write_enable_read8, cd_cart_write_enable_read16,
               cd_cart_write_enable_write8, cd_cart_write_enable_write16},
              {window_read<cd_cart_write_enable_read8>, window_write<cd_cart_write_enable_write8>});
    switch_write_enable(1);
}

std::uint32_t cd_cart_size_read8(std::uint32_t a) { return a & 1 ? cd_unit.size_code : 0xFF; }
std::uint32_t cd_cart_size_read16(std::uint32_t) { return 0xFF00u | cd_unit.size_code; }
std::uint32_t cd_cart_ram_read8(std::uint32_t a) { return a & 1 ? cd_unit.storage[index_of(a)] : 0xFF; }
// The memory is one byte wide on the low half of the bus, so the high byte reads as 0xFF. Byte
// reads at even addresses give 0xFF for the same reason, and byte writes there are dropped.
std::uint32_t cd_cart_ram_read16(std::uint32_t a) { return 0xFF00u | cd_unit.storage[index_of(a)]; }
void cd_cart_ram_write8(std::uint32_t a, std::uint32_t v)
{
    if (a & 1)
        cd_unit.storage[index_of(a)] = static_cast<std::uint8_t>(v);
}
void cd_cart_ram_write16(std::uint32_t a, std::uint32_t v)
{
    // Only the low byte of the word is stored; the high byte has no memory behind it.
    cd_unit.storage[index_of(a)] = static_cast<std::uint8_t>(v);
}
std::uint32_t cd_cart_write_enable_read8(std::uint32_t a) { return a & 1 ? cd_unit.write_enable : 0xFF; }
std::uint32_t cd_cart_write_enable_read16(std::uint32_t) { return 0xFF00u | cd_unit.write_enable; }
void cd_cart_write_enable_write8(std::uint32_t a, std::uint32_t v)
{
    if (a & 1)
        switch_write_enable(v & 0xFF);
}
void cd_cart_write_enable_write16(std::uint32_t, std::uint32_t v) { switch_write_enable(v & 0xFF); }
