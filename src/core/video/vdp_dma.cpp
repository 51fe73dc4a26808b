// VDP DMA in mode 5: 68000 memory into VRAM, CRAM or VSRAM, VRAM fill and VRAM copy. A transfer
// runs in slices, as many units as the elapsed line time allows at the width's rate; the frame
// loop hands it each line's time. A 68000-source slice holds the 68000 until the slice ends.
#include "core/cart/svp.h"
#include "core/cd/cd_unit.h"
#include "core/console.h"
#include "core/cpu68000/m68000.h"
#include "core/frame_bitmap.h"
#include "core/host_words.h"
#include "core/io.h"
#include "core/system.h"
#include "core/video/render.h"
#include "core/video/vdp.h"
#include "core/video/vdp_internal.h"

#include <cstring>

namespace {

using dma_handler = void (*)(std::uint32_t units);

// The low 17 bits of the byte address come from vdp_dma_source, which counts words in a
// 68000-source transfer (0x8000 gives 0x10000), and the bits above from register 23. Register 23
// stays as written until finish_dma, so each slice finds the same upper bits.
std::uint32_t source_byte_address()
{
    return static_cast<std::uint32_t>(vdp_registers[23] & vdp_r23_sa) << vdp_r23_source_shift |
           static_cast<std::uint32_t>(vdp_dma_source) << 1;
}

std::uint16_t main_ram_word(std::uint32_t address)
{
    // Only the low 16 address bits count, so the same 64 KB repeats through the whole window.
    return host_word_read(main_ram, address & 0xFFFE);
}

// One word of a 68000-source transfer: through the FIFO into the memory the code selects.
void move_word(std::uint16_t data)
{
    vdp_fifo[vdp_fifo_index] = data;
    // The index wraps from 3 to 0, so it ends on the entry that the next word will overwrite.
    vdp_fifo_index = (vdp_fifo_index + 1) & 3;
    vdp_store_word_mode5(data);
    vdp_address = static_cast<std::uint16_t>(vdp_address + vdp_autoincrement());
}

// Work RAM and the I/O area: the source wraps inside its 128 KB window.
template <std::uint16_t (*read)(std::uint32_t)>
void dma_from_window(std::uint32_t units)
{
    const std::uint32_t window = source_byte_address() & 0xFE0000;
    std::uint32_t offset = source_byte_address() & 0x1FFFE;
    for (std::uint32_t i = 0; i < units; ++i) {
        // Stepping the offset alone keeps the window fixed: after 0x1FFFE comes 0, so a source at
        // 0xFFFFFE goes on at 0xFE0000.
        move_word(read(window | offset));
        offset = (offset + 2) & 0x1FFFE;
    }
    // The 16-bit word address drops the window bits, which register 23 still holds, and the next
    // slice resumes from here.
    vdp_dma_source = static_cast<std::uint16_t>((window | offset) >> 1);
}

std::uint16_t read_work_ram(std::uint32_t address) { return main_ram_word(address); }

std::uint16_t read_io_area(std::uint32_t address)
{
    if (address < 0xA10000)
        return z80_bus_state == 3 ? 0xFFFF : main_ram_word(address);
    if (address < 0xA10020) {
        // Registers sit at every second byte address, so 0xA10002 selects register 1; its byte
        // then fills both halves of the word, 0x3F becoming 0x3F3F.
        const std::uint16_t v = io_md_register_read((address >> 1) & 0xF);
        return static_cast<std::uint16_t>(v | v << 8);
    }
    return main_ram_word(address);
}

void dma_from_bus(std::uint32_t units)
{
    std::uint32_t address = source_byte_address();
    for (std::uint32_t i = 0; i < units; ++i) {
        // The bank is looked up for each word, because a slice can cross from one 64 KB bank into
        // the next.
        const m68000_memory_bank &bank = main_cpu.memory_map[(address >> 16) & 0xFF];
        std::uint16_t w;
        if (bank.read_word)
            w = static_cast<std::uint16_t>(bank.read_word(address & 0xFFFFFF));
        else
            w = host_word_read(bank.base, address & 0xFFFE);
        move_word(w);
        address += 2;
    }
    vdp_dma_source = static_cast<std::uint16_t>(vdp_dma_source + units);
}

void dma_fill(std::uint32_t units)
{
    switch (vdp_code_target_of(vdp_code)) {
    case vdp_target_vram_write: {
        // The fill byte is the high byte of the word written last.
        const std::uint8_t byte =
            static_cast<std::uint8_t>(vdp_fifo[(vdp_fifo_index - 1) & 3] >> 8);
        for (std::uint32_t i = 0; i < units; ++i) {
            vdp_store_vram_byte(vdp_address, byte);
            vdp_address = static_cast<std::uint16_t>(vdp_address + vdp_autoincrement());
        }
        break;
    }
    case vdp_target_cram_write: {
        // Unlike the VRAM fill, this takes the entry at the index, not the one before it: with the
        // index at 2, VRAM uses entry 1 and CRAM or VSRAM entry 2.
        const std::uint16_t colour = vdp_cram_from_port(vdp_fifo[vdp_fifo_index]);
        for (std::uint32_t i = 0; i < units; ++i) {
            const std::uint32_t index = (vdp_address & 0x7E) >> 1;
            // An unchanged colour skips the change notice, which matters when a long fill passes
            // over the same 64 entries repeatedly.
            if (vdp_cram[index] != colour) {
                vdp_cram[index] = colour;
                vdp_cram_changed_mode5(index, colour);
            }
            vdp_address = static_cast<std::uint16_t>(vdp_address + vdp_autoincrement());
        }
        break;
    }
    case vdp_target_vsram_write:
        for (std::uint32_t i = 0; i < units; ++i) {
            vdp_vsram[(vdp_address & 0x7E) >> 1] = vdp_fifo[vdp_fifo_index];
            vdp_address = static_cast<std::uint16_t>(vdp_address + vdp_autoincrement());
        }
        break;
    default:
        // Any other target stores nothing, yet the address ends where a real fill would leave it.
        vdp_address = static_cast<std::uint16_t>(vdp_address + vdp_autoincrement() * units);
        break;
    }
}

// Here vdp_dma_source counts VRAM bytes, not words. Bytes move one at a time, so an overlapping
// copy can read bytes it has just written. Without the copy bit nothing is stored and the
// destination stays put, but the source still advances.
void dma_copy(std::uint32_t units)
{
    if (vdp_code & vdp_code_copy) {
        for (std::uint32_t i = 0; i < units; ++i) {
            vdp_store_vram_byte(vdp_address, vdp_vram[(vdp_dma_source + i) & 0xFFFF]);
            vdp_address = static_cast<std::uint16_t>(vdp_address + vdp_autoincrement());
        }
    }
    vdp_dma_source = static_cast<std::uint16_t>(vdp_dma_source + units);
}

// By register 23 >> vdp_r23_handler_shift: 68000 space, work RAM, I/O area, fill, copy.
constexpr dma_handler dma_handlers[16] = {
    dma_from_bus,    dma_from_bus,    dma_from_bus,    dma_from_bus,
    dma_from_window<read_work_ram>, dma_from_window<read_io_area>,
    dma_from_window<read_work_ram>, dma_from_window<read_work_ram>,
    dma_fill,        dma_fill,        dma_fill,        dma_fill,
    dma_copy,        dma_copy,        dma_copy,        dma_copy,
};

void finish_dma()
{
    // The source registers move on by the programmed length, with the carry going into register
    // 23: 0xFFF0 plus 0x20 leaves 0x0010 and carries one. The sum must be taken before the length
    // registers are cleared.
    const std::uint32_t sum = (vdp_registers[21] | vdp_registers[22] << 8) +
                              (vdp_registers[19] | vdp_registers[20] << 8) +
                              (static_cast<std::uint32_t>(vdp_registers[23] & vdp_r23_sa22_17) << 16);
    vdp_registers[21] = static_cast<std::uint8_t>(sum);
    vdp_registers[22] = static_cast<std::uint8_t>(sum >> 8);
    vdp_registers[23] = static_cast<std::uint8_t>(((sum >> 16) & vdp_r23_sa22_17) |
                                                  (vdp_registers[23] & vdp_r23_dmd));
    vdp_registers[19] = vdp_registers[20] = 0;
    if (vdp_deferred_control >= 0) {
        const std::uint16_t word = static_cast<std::uint16_t>(vdp_deferred_control);
        // Cleared before the replay, so that a DMA started by the replayed word does not find the
        // same word waiting when it finishes.
        vdp_deferred_control = -1;
        vdp_m68k_write_control(word);
    }
}

} // namespace

void vdp_start_dma(std::uint32_t time)
{
    const unsigned kind = vdp_dma_mode();
    if (kind == vdp_dma_mode_fill) {
        vdp_status |= vdp_status_dma_busy;
        vdp_dma_type = 2;
        vdp_fill_pending = 1; // runs when its data word arrives
        // The end is unknown until the data word comes, so the busy flag gets an end clock that no
        // frame time reaches.
        vdp_dma_end_clock = 0xFFFFFFFF;
        return;
    }
    vdp_dma_length = vdp_dma_length_register();
    vdp_dma_source = static_cast<std::uint16_t>(vdp_registers[21] | vdp_registers[22] << 8);
    if (kind == vdp_dma_mode_copy) {
        vdp_dma_type = 3;
        vdp_update_dma(time);
        return;
    }
    vdp_dma_type = (vdp_code & vdp_code_memory) == 0 ? 1 : 0;
    // Word RAM and the SVP's DRAM answer one access late: the first unit is lost.
    const bool word_ram = system_type == system_mcd &&
                          (vdp_registers[23] & vdp_r23_sa23_21) == cd_unit.boot_bank / 2 + 0x10;
    const bool svp_dram = svp_state != nullptr && (vdp_registers[23] & vdp_r23_sa23_22) == 0;
    if (word_ram || svp_dram) {
        // The lost unit uses up one of the length and one destination step, but the source stays,
        // so the first word fetched lands one increment further on.
        vdp_dma_length -= 1;
        vdp_address = static_cast<std::uint16_t>(vdp_address + vdp_autoincrement());
    }
    // The slice starts from the 68000's own clock, the one vdp_update_dma moves forward to hold
    // it.
    vdp_update_dma(main_cpu.cycles);
}

void vdp_update_dma(std::uint32_t time)
{
    // Types 1 and 3, 68000 to VRAM and VRAM copy, run at half the table's rate: 8 units a line
    // instead of 16 in active H32.
    const unsigned shift = vdp_dma_type & 1;
    const unsigned w = vdp_h40_bit();
    std::uint32_t rate, end;
    if (vdp_status & vdp_status_vblank) {
        rate = vdp_dma_rates[w + 2] >> shift;
        // One slice covers the blanking up to its last line: 262 lines with a 224-line picture
        // give 37 x 3,420 = 126,540 clocks.
        end = (vdp_lines_per_frame - frame_bitmap.view_h - 1u) * vdp_line_clocks;
    } else {
        rate = vdp_dma_rates[w + (vdp_display_enabled() ? 0 : 2)] >> shift;
        end = frame_clock + vdp_line_clocks;
    }
    // Unsigned: a caller already past the slice's end wraps to a large count, which the
    // remaining length then caps.
    std::uint32_t units = (end - time) * rate / vdp_line_clocks;
    if (vdp_dma_length < units) {
        // The last slice ends early: 9 words to CRAM at 18 a line take 9 x 3,420 / 18 = 1,710
        // clocks.
        end = time + vdp_dma_length * vdp_line_clocks / rate;
        units = vdp_dma_length;
    }
    // Moving the 68000's clock to the slice's end is what holds it; fill and copy let it run on
    // and show the busy flag instead.
    if (vdp_dma_type < 2) {
        main_cpu.cycles = end;
    } else {
        vdp_dma_end_clock = end;
        vdp_status |= vdp_status_dma_busy;
    }
    // Too little time for one unit (100 clocks at rate 16) leaves the length for the next slice,
    // though the clocks above have already moved.
    if (units == 0)
        return;
    vdp_dma_length -= units;
    // The handler must run before finish_dma, which rewrites the register 23 bits that select the
    // handler and form its source address.
    dma_handlers[vdp_registers[23] >> vdp_r23_handler_shift](units);
    if (vdp_dma_length == 0)
        finish_dma();
}
