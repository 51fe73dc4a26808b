// 25xxx EEPROM on SPI (one Mega Drive board, written through its time area) and 93C46 on
// microwire (8-bit cartridges). Both shift bits in MSB first on rising clock edges; a deselect
// ends any command. Cells live in the backup RAM image from byte 0 on.
#include "core/cart/eeprom.h"

#include "core/cart/backup_ram.h"

// Emulates two serial chips from the line levels a game writes. Each write function compares the
// new clock level with the stored one and, on a rising edge, hands the data bit to a state machine
// that gathers a command, then an address or data, and reads or changes backup_ram.data. The read
// functions return the output level the last step left. One global state per chip carries a
// command across calls, so setup comes first. A command that ends by itself parks its machine in
// idle until a deselect.
spi_eeprom_state spi_eeprom;
microwire_eeprom_state microwire_eeprom;

namespace {

enum : std::int32_t { spi_idle = 0, spi_opcode = 1, spi_address = 2, spi_data_in = 3, spi_data_out = 4 };

enum : std::uint8_t {
    spi_write_status = 1,
    spi_write = 2,
    spi_read = 3,
    spi_write_disable = 4,
    spi_read_status = 5,
    spi_write_enable = 6,
};

constexpr std::uint8_t spi_status_wel = 0x02;

// Block protection (status bits 2-3) guards the top quarter, the top half or the whole chip.
bool spi_protected(std::uint16_t address, std::uint8_t status)
{
    // Status 0x04 selects case 1 and guards from 0xC000 up; 0x0C reaches the default and blocks
    // every cell.
    switch ((status >> 2) & 3) {
    case 0: return false;
    case 1: return address >= 0xC000;
    case 2: return address >= 0x8000;
    default: return true;
    }
}

// Takes one bit per rising clock edge; the early returns leave a field half gathered until its
// last bit arrives. cycles goes back to 0 after each field because the next one counts from there.
// The caller has already checked that backup_ram.data is not null.
void spi_clock_in(std::uint8_t si)
{
    spi_eeprom_state &e = spi_eeprom;
    switch (e.state) {
    case spi_opcode:
        e.opcode = static_cast<std::uint8_t>(e.opcode << 1 | si);
        if (++e.cycles < 8)
            return;
        e.cycles = 0;
        switch (e.opcode) {
        case spi_write_status:
            e.buffer = 0;
            e.state = spi_data_in;
            break;
        case spi_write:
        case spi_read:
            e.address = 0;
            e.state = spi_address;
            break;
        case spi_write_disable:
            e.status &= ~spi_status_wel;
            e.state = spi_idle;
            break;
        case spi_read_status:
            // The status is copied once, so clocking past eight bits repeats the same byte.
            e.buffer = e.status;
            e.state = spi_data_out;
            break;
        case spi_write_enable:
            e.status |= spi_status_wel;
            e.state = spi_idle;
            break;
        default: e.state = spi_idle; break;
        }
        break;
    case spi_address:
        e.address = static_cast<std::uint16_t>(e.address << 1 | si);
        if (++e.cycles < 16)
            return;
        e.cycles = 0;
        if (e.opcode == spi_read) {
            // The first byte is fetched along with the last address bit, so its top bit can go out
            // on the very next rising edge.
            e.buffer = backup_ram.data[e.address];
            e.state = spi_data_out;
        } else {
            e.buffer = 0;
            e.state = spi_data_in;
        }
        break;
    case spi_data_in:
        e.buffer = static_cast<std::uint8_t>(e.buffer << 1 | si);
        if (++e.cycles < 8)
            return;
        e.cycles = 0;
        if (e.opcode == spi_write_status) {
            // Only the protection bits come from the byte sent; the write-enable bit keeps its
            // value. With that bit set, 0xFF gives 0x0C | 0x02 = 0x0E.
            e.status = static_cast<std::uint8_t>((e.buffer & 0x0C) | (e.status & spi_status_wel));
            e.state = spi_idle;
            return;
        }
        // A disabled or protected write drops the byte, but the address below still advances.
        if ((e.status & spi_status_wel) && !spi_protected(e.address, e.status))
            backup_ram.data[e.address] = e.buffer;
        // The state stays spi_data_in, so more bytes may follow without a new address; after
        // 0x12FF comes 0x1280.
        e.buffer = 0;
        // A write stays within its 128-byte page.
        e.address = static_cast<std::uint16_t>((e.address & 0xFF80) | ((e.address + 1) & 0x7F));
        break;
    case spi_data_out:
        e.out = (e.buffer >> (7 - e.cycles)) & 1;
        if (++e.cycles < 8)
            return;
        e.cycles = 0;
        if (e.opcode == spi_read) {
            // Reads run on across pages, and the 16-bit address wraps from 0xFFFF to 0, which
            // keeps it inside the 64 KB image.
            ++e.address;
            e.buffer = backup_ram.data[e.address];
        }
        break;
    default: break;
    }
}

enum : std::uint32_t { mw_idle = 0, mw_start = 1, mw_command = 2, mw_data_in = 3, mw_data_out = 4 };

constexpr unsigned mw_cells = 64;

// Cell 5 is bytes 10 and 11, low byte first. The modulo keeps any n within the first 128 bytes.
std::uint16_t mw_cell(unsigned n)
{
    const std::uint8_t *p = backup_ram.data + 2 * (n % mw_cells);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void mw_set_cell(unsigned n, std::uint16_t value)
{
    std::uint8_t *p = backup_ram.data + 2 * (n % mw_cells);
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

void mw_clock_in(std::uint8_t di)
{
    microwire_eeprom_state &e = microwire_eeprom;
    switch (e.state) {
    case mw_start:
        // Zeros before the start bit are skipped, and the start bit itself is not shifted into the
        // opcode.
        if (di) {
            e.opcode = 0;
            e.cycles = 0;
            e.state = mw_command;
        }
        break;
    case mw_command: {
        e.opcode = static_cast<std::uint8_t>(e.opcode << 1 | di);
        if (++e.cycles < 8)
            return;
        const unsigned cell = e.opcode & 0x3F;
        // The top two bits pick the command: 0x85 is 10 000101, a READ of cell 5.
        switch (e.opcode >> 6) {
        case 2: // READ: a dummy 0 bit, then the cells from this one on
            e.data = mw_cell(cell);
            e.out = 0;
            e.cycles = 0;
            e.state = mw_data_out;
            break;
        case 3: // ERASE
            if (e.write_enable)
                mw_set_cell(cell, 0xFFFF);
            e.state = mw_idle;
            break;
        case 1: // WRITE
            e.cycles = 0;
            e.data = 0;
            e.state = mw_data_in;
            break;
        default:
            // With 00 on top, the upper two address bits pick the command and the low four are
            // ignored: 0x10 is WRAL, 0x20 ERAL.
            switch ((e.opcode >> 4) & 3) {
            case 1: // WRAL
                e.cycles = 0;
                e.data = 0;
                e.state = mw_data_in;
                break;
            case 2: // ERAL
                if (e.write_enable)
                    for (unsigned n = 0; n < mw_cells; ++n)
                        mw_set_cell(n, 0xFFFF);
                e.state = mw_idle;
                break;
            default: // EWEN (11) or EWDS (00)
                e.write_enable = (e.opcode >> 4) & 1;
                e.state = mw_idle;
                break;
            }
            break;
        }
        break;
    }
    case mw_data_in:
        e.data = static_cast<std::uint16_t>(e.data << 1 | di);
        if (++e.cycles < 16)
            return;
        // With writing disabled, the sixteen bits are still clocked in and then dropped.
        if (e.write_enable) {
            // Bit 6 is set in WRITE (01) and clear in WRAL (00), the two commands that lead here.
            if (e.opcode & 0x40) {
                mw_set_cell(e.opcode & 0x3F, e.data);
            } else {
                for (unsigned n = 0; n < mw_cells; ++n)
                    mw_set_cell(n, e.data);
            }
        }
        e.state = mw_idle;
        break;
    case mw_data_out:
        e.out = (e.data >> (15 - e.cycles)) & 1;
        if (++e.cycles < 16)
            return;
        e.cycles = 0;
        // The sequential read wraps from the last cell to the first.
        e.opcode = static_cast<std::uint8_t>((e.opcode & 0xC0) | ((e.opcode + 1) & 0x3F));
        // The command bits survive the step: 0xBF, cell 63, becomes 0x80, cell 0.
        e.data = mw_cell(e.opcode & 0x3F);
        break;
    default: break;
    }
}

} // namespace

// Starts in spi_opcode, so the first command needs no deselect before it.
void spi_eeprom_setup()
{
    spi_eeprom = {};
    spi_eeprom.out = 1;
    spi_eeprom.state = spi_opcode;
    backup_ram.enabled = 1;
    backup_ram.kind = 2;
}

void spi_eeprom_write(std::uint32_t lines)
{
    // Returning here leaves the stored clock alone, so the next edge is measured from the last
    // write that had bit 2 set.
    if (!(lines & 4) || !backup_ram.data)
        return;
    spi_eeprom_state &e = spi_eeprom;
    const std::uint8_t clk = (lines >> 1) & 1;
    const std::uint8_t cs = (lines >> 3) & 1;
    // A deselect drops a half-sent field but keeps status, so a write enable sent as its own
    // command holds for the next one.
    if (cs) {
        e.out = 1;
        e.opcode = 0;
        e.cycles = 0;
        e.state = spi_opcode;
    } else if (clk && !e.clk) {
        spi_clock_in(lines & 1);
    }
    // Stored while deselected too, so selecting the chip with the clock already high is not taken
    // for an edge.
    e.clk = clk;
    e.cs = cs;
}

std::uint32_t spi_eeprom_read() { return spi_eeprom.out; }

void microwire_eeprom_setup()
{
    // Clearing the state also disables writing until an EWEN arrives.
    microwire_eeprom = {};
    microwire_eeprom.out = 1;
    microwire_eeprom.state = mw_start;
    backup_ram.kind = 3;
}

void microwire_eeprom_write(std::uint32_t lines)
{
    microwire_eeprom_state &e = microwire_eeprom;
    const std::uint8_t clk = (lines >> 1) & 1;
    const std::uint8_t cs = (lines >> 2) & 1;
    // write_enable outlives the fall of CS. Output 1 stays until the next READ, so a game that
    // polls DO after a write sees the chip ready.
    if (!cs && e.cs) {
        e.out = 1;
        e.state = mw_start;
    } else if (cs && clk && !e.clk && backup_ram.data) {
        mw_clock_in(lines & 1);
    }
    e.clk = clk;
    e.cs = cs;
}

std::uint32_t microwire_eeprom_read()
{
    return static_cast<std::uint32_t>(microwire_eeprom.cs << 2 | 2 | microwire_eeprom.out);
}
