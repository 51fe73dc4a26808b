// 24Cxx EEPROMs on the cartridges' two-wire bus, the product database that finds them and the
// board wirings that put SCL and SDA on data bits of the 0x200000-0x3FFFFF area.
// Bits are sampled on SCL rising edges and the byte clock counts falling edges; START and STOP
// are SDA edges while SCL stays high. Cell n is backup RAM image byte n.
#include "core/cart/eeprom.h"

#include "core/bus_m68k.h"
#include "core/bus_z80.h"
#include "core/cart/backup_ram.h"
#include "core/cart/cartridge.h"
#include "core/cpu68000/m68000.h"
#include "core/input/input.h"
#include "core/rom_loader.h"

#include <array>
#include <cstring>

// Decodes two-wire EEPROM traffic from a game's bus writes and answers its reads. At setup the
// product code picks a table row, which fixes the chip's geometry and installs handlers in the
// 68000 map and the Z80 window. From then on the line handlers put new levels into i2c_eeprom and
// call i2c_eeprom_step, which turns the change into a START, a STOP, a sampled bit or a clock
// count. Reads work out SDA from that same state without changing it.
i2c_eeprom_state i2c_eeprom;

namespace {

enum class i2c_wiring : std::uint8_t { upper_bits, lower_bits, bank20, rom_switch, pad_sockets };

struct i2c_board_row {
    const char *product; // substring of the header's product code
    std::uint32_t rom_long; // first long of the image; 0 matches any
    std::uint16_t header_checksum; // 0 matches any
    i2c_wiring wiring;
    std::int32_t type; // row of eeprom_types, -1 for a board without EEPROM
};

using enum i2c_wiring;

// find_board_row scans from the last row to the first and takes the first full match, so row order
// matters when a product code contains more than one of these strings. Rows that share "00000000"
// are told apart by first long and checksum.
constexpr std::array<i2c_board_row, 33> i2c_board_table{{
    {"T-50176", 0, 0, upper_bits, 0},
    {"T-50396", 0, 0, upper_bits, 0},
    {"T-50446", 0, 0, upper_bits, 0},
    {"T-50516", 0, 0, upper_bits, 0},
    {"T-50606", 0, 0, upper_bits, 0},
    {" T-12046", 0, 0, lower_bits, 0},
    {" T-12053", 0, 0, lower_bits, 0},
    {"MK-1215", 0, 0, lower_bits, 0},
    {"MK-1228", 0, 0, lower_bits, 0},
    {"G-5538", 0, 0, lower_bits, 0},
    {"PR-1993", 0, 0, lower_bits, 0},
    {" G-4060", 0, 0, lower_bits, 0},
    {"00001211", 0, 0, lower_bits, 0},
    {"00004076", 0, 0, lower_bits, 0},
    {"G-4524", 0, 0, lower_bits, 0},
    {"00054503", 0, 0, lower_bits, 0},
    {"T-81033", 0, 0, bank20, 1},
    {"T-081326", 0, 0, bank20, 1},
    {"T-081276", 0, 0, rom_switch, 3},
    {"T-81406", 0, 0, rom_switch, 4},
    {"T-081586", 0, 0, rom_switch, 6},
    {"T-81476", 0, 0, rom_switch, 9},
    {"T-81576", 0, 0, rom_switch, 9},
    {"T-120106", 0, 0, pad_sockets, 5},
    {"00000000", 0x444E4C44, 0x168B, pad_sockets, 5},
    {"00000000", 0x444E4C44, 0x165E, pad_sockets, 6},
    {"T-120096", 0, 0, pad_sockets, 6},
    {"T-120146", 0, 0, pad_sockets, 9},
    {"00000000", 0xFFFFFFFC, 0x168B, pad_sockets, -1},
    {"00000000", 0xFFFFFFFC, 0x165E, pad_sockets, -1},
    {"T-120066", 0, 0, pad_sockets, -1},
    {"T-123456", 0, 0, pad_sockets, -1},
    {"XXXXXXXX", 0, 0xDF39, pad_sockets, -1},
}};
// use_type indexes eeprom_types without a check of its own, so a bad row has to fail here.
static_assert([] {
    for (const i2c_board_row &r : i2c_board_table)
        if (r.type < -1 || r.type >= static_cast<std::int32_t>(eeprom_types.size()))
            return false;
    return true;
}(), "every EEPROM row names a chip type");

// Block bits and word address are joined with OR. Needs backup_ram.data, which i2c_eeprom_setup
// checks before it installs a handler.
std::uint8_t &cell()
{
    // Both parts are 16 bits wide: the device-select bits of the 16-bit-address chips are
    // shifted out, so no chip type can address past the 64 KB image.
    return backup_ram.data[(i2c_eeprom.slave_address | i2c_eeprom.word_address) & 0xFFFF];
}

// Clears the bit before placing the new level, so a leftover address cannot show through. level
// must be 0 or 1.
void set_bit16(std::uint16_t &field, unsigned bit, std::uint8_t level)
{
    field = static_cast<std::uint16_t>((field & ~(1u << bit)) | (unsigned{level} << bit));
}

// Also serves a repeated START in mid-transfer. On chips with a device select the word address is
// kept, which lets a game write an address, send START again and read from there. With cycles at
// 0, the SCL fall that follows begins clock 1.
void i2c_start()
{
    i2c_eeprom_state &e = i2c_eeprom;
    e.cycles = 0;
    if (e.address_bits == 7) {
        e.state = i2c_word_address_7;
        e.word_address = 0;
    } else {
        e.state = i2c_device_select;
        e.slave_address = 0;
    }
}

void i2c_sample()
{
    i2c_eeprom_state &e = i2c_eeprom;
    const unsigned c = e.cycles;
    switch (e.state) {
    case i2c_device_select:
        // Clocks 5 to 7 fill bits 2 to 0 with the block number. The device code in clocks 1 to 4
        // is not compared, so any code is accepted.
        if (c >= 5 && c <= 7)
            set_bit16(e.slave_address, 7 - c, e.sda);
        else if (c == 8)
            e.rw = e.sda;
        break;
    case i2c_word_address_7:
        // One byte holds both: 0x0B is 0000101 1, a read of cell 5.
        if (c >= 1 && c <= 7)
            set_bit16(e.word_address, 7 - c, e.sda);
        else if (c == 8)
            e.rw = e.sda;
        break;
    case i2c_word_address_high:
    case i2c_word_address_low:
        if (c >= 1 && c <= 8) {
            // n is the address bit this clock carries: 15 to 8 in the high byte, 7 to 0 in the low
            // one. For 128 cells with an 8-bit address, clock 1 gives n = 7; 0x7F is below 0x80,
            // so the bit is dropped and block bits 0x100 become 0x80.
            const unsigned n = (e.state == i2c_word_address_high ? 16 : 8) - c;
            // Address bits above the chip's size move the block bits down instead.
            if (e.size_mask < (1u << n))
                e.slave_address >>= 1;
            else
                set_bit16(e.word_address, n, e.sda);
        }
        break;
    case i2c_write_data:
        if (c >= 1 && c <= 8) {
            e.buffer = static_cast<std::uint8_t>((e.buffer & ~(1u << (8 - c))) | e.sda << (8 - c));
        } else if (c == 9) {
            // The cell changes on the ninth rising edge, not at STOP. The SCL rise ahead of a STOP
            // puts a stray bit into buffer, but it reaches no cell because the byte stays
            // incomplete.
            cell() = e.buffer;
            e.buffer = 0;
            // Only the bits under page_mask count up: with mask 0x03, 0x07 is followed by 0x04.
            e.word_address = static_cast<std::uint16_t>(((e.word_address + 1) & e.page_mask) |
                                                        (e.word_address & ~e.page_mask));
        }
        break;
    case i2c_read_data:
        if (c == 9) {
            // The master drives SDA in this clock: low asks for the next byte, high ends the read.
            // The address then steps under size_mask, not page_mask, so a long read crosses pages.
            if (e.sda)
                e.state = i2c_wait_stop; // no acknowledge: the master is done
            else
                e.word_address = static_cast<std::uint16_t>((e.word_address + 1) & e.size_mask);
        }
        break;
    default: break;
    }
}

// Byte-level state changes wait for the fall that ends the ninth clock, so the acknowledge is
// still given under the old state.
void i2c_clock_fall()
{
    i2c_eeprom_state &e = i2c_eeprom;
    if (e.cycles != 9) {
        ++e.cycles;
        return;
    }
    // This fall already opens the next byte, so the count restarts at 1 and not 0.
    e.cycles = 1;
    switch (e.state) {
    case i2c_device_select:
        // With 8 address bits, block 3 becomes 0x300. With 16, the shift pushes the block bits out
        // of the 16-bit field and leaves 0.
        e.slave_address = static_cast<std::uint16_t>(e.slave_address << e.address_bits);
        // A read keeps the word address from before, and bit 7 of the cell is on SDA from this
        // moment, ahead of the next SCL rise.
        if (e.rw) {
            e.state = i2c_read_data;
        } else {
            e.word_address = 0;
            e.state = e.address_bits == 8 ? i2c_word_address_low : i2c_word_address_high;
        }
        break;
    case i2c_word_address_7:
        // write_data stays in force from byte to byte, since the default below changes nothing; a
        // START or STOP ends it.
        e.buffer = 0;
        e.state = e.rw ? i2c_read_data : i2c_write_data;
        break;
    case i2c_word_address_high: e.state = i2c_word_address_low; break;
    case i2c_word_address_low:
        e.buffer = 0;
        e.state = i2c_write_data;
        break;
    default: break;
    }
}

// The level the chip leaves on SDA: the cell's bits while a read byte goes out, the
// acknowledge in the ninth clock of every other byte, else the master's own level.
std::uint32_t i2c_output_bit()
{
    const i2c_eeprom_state &e = i2c_eeprom;
    // Clock 1 carries bit 7: a cell of 0xA5 gives 1, 0, 1, 0 in clocks 1 to 4.
    if (e.state == i2c_read_data && e.cycles <= 8)
        return (cell() >> (8 - e.cycles)) & 1;
    if (e.cycles == 9)
        return 0;
    return e.sda;
}

// One signature fits the byte, word and Z80 window slots alike.
void pad_socket_write(std::uint32_t address, std::uint32_t value)
{
    joypad_socket_write(address, static_cast<std::uint16_t>(value));
}

// Map installers for banks 0x20-0x3F and their Z80 window entries.
void set_reads(unsigned first, unsigned last, cart_read_handler byte, cart_read_handler word,
               z80_window_read_handler window)
{
    // Both ends are included. The 68000 map and the Z80 window change together, so both processors
    // see the same device. Null handlers give the banks back to plain ROM reads.
    for (unsigned b = first; b <= last; ++b) {
        main_cpu.memory_map[b].read_byte = byte;
        main_cpu.memory_map[b].read_word = word;
        z80_window_map[b].read = window;
    }
}

void set_writes(unsigned first, unsigned last, cart_write_handler byte, cart_write_handler word,
                z80_window_write_handler window)
{
    for (unsigned b = first; b <= last; ++b) {
        main_cpu.memory_map[b].write_byte = byte;
        main_cpu.memory_map[b].write_word = word;
        z80_window_map[b].write = window;
    }
}

// The positions live in i2c_eeprom, so this must run after setup has cleared that structure.
void set_lines(std::uint8_t scl_bit, std::uint8_t sda_in_bit, std::uint8_t sda_out_bit)
{
    i2c_eeprom.scl_bit = scl_bit;
    i2c_eeprom.sda_in_bit = sda_in_bit;
    i2c_eeprom.sda_out_bit = sda_out_bit;
}

// Under lower_bits a write of 0x03 raises both lines and 0x02 leaves SCL high with SDA low; under
// upper_bits the same pair is 0xC0 and 0x40.
void wire_data_bits(std::uint8_t scl_bit, std::uint8_t sda_in_bit, std::uint8_t sda_out_bit)
{
    set_reads(0x20, 0x3F, i2c_read_byte, i2c_read_word, cart_window_read_of<i2c_read_byte>);
    set_writes(0x20, 0x3F, i2c_write_byte, i2c_write_word, cart_window_write_of<i2c_write_byte>);
    set_lines(scl_bit, sda_in_bit, sda_out_bit);
}

void wire_board(i2c_wiring wiring)
{
    switch (wiring) {
    case upper_bits: wire_data_bits(6, 7, 7); break;
    case lower_bits: wire_data_bits(1, 0, 0); break;
    case bank20:
        set_reads(0x20, 0x21, i2c_read_byte, i2c_read_word, cart_window_read_of<i2c_read_byte>);
        // Byte writes use the word handler here, so even addresses drive the lines as well.
        set_writes(0x20, 0x21, i2c_write_word, i2c_write_word, cart_window_write_of<i2c_write_word>);
        set_lines(1, 0, 1);
        break;
    case rom_switch:
        // The ROM reads through until the first switch word.
        set_writes(0x20, 0x2F, i2c_line_write, i2c_rom_switch_write_word,
                   cart_window_write_of<i2c_line_write>);
        cartridge.board.bank_reset = 1;
        // Bit 0 is where SDA is read back; i2c_line_write tells the two lines apart by address,
        // not by these positions.
        set_lines(0, 0, 0);
        break;
    case pad_sockets: {
        // Relies on use_type having run before: kind is still 0 for a row without a chip, and then
        // no line writes are installed.
        if (backup_ram.kind != 0)
            set_writes(0x30, 0x37, i2c_write_word, i2c_write_word, cart_window_write_of<i2c_write_word>);
        const char *code = rom_info.product_code;
        // These two codes get only the EEPROM in the upper banks, with writes ignored; the other
        // rows share those banks with the pad sockets.
        if (std::strstr(code, "T-120106") || std::strstr(code, "T-120146")) {
            set_reads(0x38, 0x3F, i2c_read_byte, i2c_read_word, cart_window_read_of<i2c_read_byte>);
            set_writes(0x38, 0x3F, bus_ignore_write_byte, bus_ignore_write_word,
                       z80_window_ignore_write);
        } else {
            cartridge.board_flags |= cart_board_pad_sockets;
            set_reads(0x38, 0x3F, i2c_pad_read_byte, i2c_pad_read_word,
                      cart_window_read_of<i2c_pad_read_byte>);
            set_writes(0x38, 0x3F, pad_socket_write, pad_socket_write,
                       cart_window_write_of<pad_socket_write>);
        }
        // SDA is written on bit 0 but read on bit 7, where the pad handlers merge it in.
        set_lines(1, 0, 7);
        break;
    }
    }
}

// The i ^ 1 undoes the host order of the image words: stored bytes 4E 44 44 4C give 0x444E4C44.
// Bytes past the end of a short image count as 0.
std::uint32_t image_first_long()
{
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < 4; ++i)
        v = v << 8 | (i < cartridge.rom_size ? cartridge.rom[i ^ 1] : 0);
    return v;
}

// Returns null when no row fits. A spaced code with a real RAM range ends the whole search, so no
// earlier row can claim the board.
const i2c_board_row *find_board_row()
{
    const bool ram_range = backup_ram.end - backup_ram.start >= 3;
    for (std::size_t i = i2c_board_table.size(); i-- > 0;) {
        const i2c_board_row &row = i2c_board_table[i];
        if (!std::strstr(rom_info.product_code, row.product))
            continue;
        // A code with a leading space also names releases with plain battery RAM.
        if (ram_range && row.product[0] == ' ')
            return nullptr;
        if (row.header_checksum != 0 && row.header_checksum != rom_info.header_checksum)
            continue;
        if (row.rom_long == 0 || row.rom_long == image_first_long())
            return &row;
    }
    return nullptr;
}

// type must be a valid row; the caller filters out -1. Setting kind to 1 is what wire_board and
// i2c_eeprom_setup later test.
void use_type(std::int32_t type)
{
    const eeprom_type &t = eeprom_types[static_cast<std::size_t>(type)];
    i2c_eeprom.address_bits = t.address_bits;
    i2c_eeprom.size_mask = t.size_mask;
    i2c_eeprom.page_mask = t.page_mask;
    backup_ram.enabled = 1;
    backup_ram.kind = 1;
}

} // namespace

void i2c_eeprom_setup()
{
    backup_ram.kind = 0;
    i2c_eeprom = {};
    // Both lines idle high. From here a first write of SCL 1 and SDA 0 is seen as a START, and one
    // with both lines high changes nothing.
    i2c_eeprom.sda = i2c_eeprom.scl = i2c_eeprom.old_sda = i2c_eeprom.old_scl = 1;
    if (!backup_ram.data)
        return; // an image too large for the storage has no backup RAM image either

    if (const i2c_board_row *row = find_board_row()) {
        // The type goes in before the wiring because the pad_sockets case looks at kind.
        if (row->type >= 0)
            use_type(row->type);
        wire_board(row->wiring);
        // A row without a chip does not end the setup; the header test below may still find one
        // and then replaces the handlers of all these banks.
        if (backup_ram.kind != 0)
            return;
    }
    // A header that declares a one- or two-byte RAM, or the EEPROM type byte, means the
    // 7-bit-address chip on the low data bits.
    const std::uint32_t range = backup_ram.end - backup_ram.start;
    // The difference is 0 for one byte and 1 for two. The ^ 1 fetches header byte 0x1B2 from the
    // host-order image.
    if (backup_ram.detected && (cartridge.rom[0x1B2 ^ 1] == 0xE8 || range <= 1)) {
        use_type(0);
        wire_data_bits(1, 0, 0);
    }
}

// Does at most one thing per call. START and STOP need SCL high both before and after, so when
// both lines change in one write the clock edge wins: SCL rising while SDA falls samples a 0.
// After a refused acknowledge a START is ignored until a STOP arrives.
void i2c_eeprom_step()
{
    i2c_eeprom_state &e = i2c_eeprom;
    const bool scl_held_high = e.old_scl && e.scl;
    const bool start = scl_held_high && e.old_sda && !e.sda;
    const bool stop = scl_held_high && !e.old_sda && e.sda;
    if (start && e.state != i2c_wait_stop)
        i2c_start();
    else if (stop && e.state != i2c_standby)
        e.state = i2c_standby;
    else if (!e.old_scl && e.scl)
        i2c_sample();
    else if (e.old_scl && !e.scl)
        i2c_clock_fall();
    // Saving the levels makes a repeated write of the same value do nothing.
    e.old_sda = e.sda;
    e.old_scl = e.scl;
}

std::uint32_t i2c_read_byte(std::uint32_t address)
{
    // The data lines sit on the low byte, which is the odd address; an even one reads as unmapped.
    if (!(address & 1))
        return bus_unmapped_read_byte(address);
    return i2c_output_bit() << i2c_eeprom.sda_out_bit;
}

std::uint32_t i2c_read_word(std::uint32_t) { return i2c_output_bit() << i2c_eeprom.sda_out_bit; }

// Sets both lines before the single step, so they count as changing at once. The address plays no
// part.
void i2c_write_word(std::uint32_t, std::uint32_t value)
{
    i2c_eeprom.scl = (value >> i2c_eeprom.scl_bit) & 1;
    i2c_eeprom.sda = (value >> i2c_eeprom.sda_in_bit) & 1;
    i2c_eeprom_step();
}

void i2c_write_byte(std::uint32_t address, std::uint32_t value)
{
    if (address & 1)
        i2c_write_word(address, value);
}

void i2c_line_write(std::uint32_t address, std::uint32_t value)
{
    // A byte write moves one line and the other keeps its last level, so each step sees a change
    // on one line at most.
    if (address & 1)
        i2c_eeprom.sda = value & 1;
    else
        i2c_eeprom.scl = value & 1;
    i2c_eeprom_step();
}

void i2c_rom_switch_write_word(std::uint32_t, std::uint32_t value)
{
    // Only reads are switched. The write handlers stay, so the chip can still be clocked while the
    // ROM is visible.
    if (value & 1)
        set_reads(0x20, 0x2F, nullptr, nullptr, nullptr);
    else
        set_reads(0x20, 0x2F, i2c_read_byte, i2c_read_word, cart_window_read_of<i2c_read_byte>);
}

std::uint32_t i2c_pad_read_byte(std::uint32_t address)
{
    // Bit 7 of the pad value gives way to SDA. On a board without a chip no line writes arrive,
    // the bus stays idle and the bit reads 1.
    return (joypad_socket_read(address) & 0x7F) | i2c_output_bit() << 7;
}

std::uint32_t i2c_pad_read_word(std::uint32_t address)
{
    return joypad_socket_read(address) | i2c_output_bit() << 7;
}
