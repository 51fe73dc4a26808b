// CD data controller: decoder, sector ring, controller registers, host reads and DMA chunks.
// Ring offsets are taken & 0x3FFF for storing and & 0x3FFE for transfers. A sector stored near
// the end runs on into the overflow area, which is then copied to the ring's start, so every
// transfer can simply wrap at 16 KB.
#include "core/cd/cd_data.h"

#include "core/cd/cd_drive.h"
#include "core/cd/cd_graphics.h"
#include "core/cd/cd_interrupt.h"
#include "core/cd/cd_pcm.h"
#include "core/cd/cd_sync.h"
#include "core/cd/cd_unit.h"
#include "core/cpu68000/m68000.h"
#include "core/state_io.h"

#include <array>
#include <cstring>

cd_data_controller cd_data_controller_state;

namespace {

cd_data_controller &dc = cd_data_controller_state;

constexpr unsigned data_level = 5;
constexpr std::uint16_t ring_store_mask = cd_data_ring_size - 1;
// Clears bit 0 as well, so a word read at a and a + 1 stays inside the ring.
constexpr std::uint16_t ring_word_mask = cd_data_ring_size - 2;

// The low three bits select where data goes, bit 6 says host data is ready and bit 7 that the
// transfer has ended.
std::uint8_t &destination() { return cd_register_byte(cd_reg_cdc_mode); }
std::uint8_t &register_address() { return cd_register_byte(cd_reg_cdc_address); }
std::uint8_t memory_mode() { return cd_register_byte(cd_reg_memory_mode); }

void raise_data_interrupt() { cd_raise_interrupt(data_level); }

void clear_data_interrupt()
{
    cd_unit.pending_interrupts = static_cast<std::uint8_t>(cd_unit.pending_interrupts & ~(1u << data_level));
    cd_update_interrupts();
}

void recompute_status2()
{
    // With control0 bit 4 set, bit 2 of the status comes from the sector itself: bit 5 of the
    // third subheader byte, shifted down by three. Otherwise both bits simply echo control1.
    if (dc.control0 & 0x10)
        dc.status2 = static_cast<std::uint8_t>(((dc.subheader[2] >> 3) & 0x04) | (dc.control1 & 0x08));
    else
        dc.status2 = dc.control1 & 0x0C;
}

// Shared ending of host reads and DMA. The interrupt flags in interface_status are active low, so
// clearing bit 6 marks the end as pending, while setting 0x0A shows the transfer as idle.
// Replacing the destination's upper bits drops host-ready, after which cd_data_read_host_word
// returns 0xFFFF.
void end_transfer()
{
    dc.transfer_count = 0xF000;
    dc.interface_status = static_cast<std::uint8_t>((dc.interface_status & ~0x40) | 0x0A);
    if (dc.interface_control & 0x40)
        raise_data_interrupt();
    destination() = static_cast<std::uint8_t>((destination() & 0x07) | 0x80);
}

// The targets belong to their memories; the save block names them by these ids.
struct dma_target_entry {
    // Stored in save states in place of the function pointer, so existing numbers must keep their
    // meaning. 0 is kept for no target.
    std::uint8_t id;
    cd_data_dma_target handler;
};

constexpr std::array<dma_target_entry, 5> dma_targets{{
    {1, cd_pcm_dma_write},
    {2, cd_program_ram_dma_write},
    {3, cd_graphics_dma_word_ram_1m_bank0},
    {4, cd_graphics_dma_word_ram_1m_bank1},
    {5, cd_graphics_dma_word_ram_2m},
}};

std::uint8_t dma_target_id(cd_data_dma_target t)
{
    for (const dma_target_entry &e : dma_targets)
        if (e.handler == t)
            return e.id;
    return 0;
}

cd_data_dma_target dma_target_of(std::uint8_t id)
{
    for (const dma_target_entry &e : dma_targets)
        if (e.id == id)
            return e.handler;
    // An unknown id loads as no target, which cd_data_run_dma treats as nothing to do.
    return nullptr;
}

void start_transfer()
{
    // Without the output enable in bit 1 the trigger is ignored and no state changes.
    if (!(dc.interface_control & 0x02))
        return;
    dc.interface_status &= static_cast<std::uint8_t>(~0x0A);
    // The count has 12 bits; this also removes the 0xF000 that end_transfer left behind.
    dc.transfer_count &= 0x0FFF;
    destination() &= 0x07;
    const std::uint8_t mode = memory_mode();
    // Host destinations only raise the ready bit and wait for word reads. The DMA destinations
    // pick a handler, and the data moves later in cd_data_run_dma.
    switch (destination()) {
    case 2:
    case 3: destination() |= 0x40; break; // host data ready
    case 4: dc.dma_target = cd_pcm_dma_write; break;
    case 5: dc.dma_target = cd_program_ram_dma_write; break;
    case 7:
        // In 1M mode the RET bit decides which of the two banks receives the data.
        if (mode & cd_mode_1m)
            dc.dma_target = mode & cd_mode_ret ? cd_graphics_dma_word_ram_1m_bank0
                                               : cd_graphics_dma_word_ram_1m_bank1;
        else if (mode & cd_mode_dmna)
            dc.dma_target = cd_graphics_dma_word_ram_2m;
        // 2M with DMNA clear: no target, so the transfer neither moves nor ends.
        break;
    default: break;
    }
}

void write_interface_control(std::uint8_t value)
{
    dc.interface_control = value;
    if (!(value & 0x02))
        dc.interface_status |= 0x0A;
    // An enable meeting a flag still pending raises the line again; anything else drops it.
    if (((value & 0x40) && !(dc.interface_status & 0x40)) ||
        ((value & 0x20) && !(dc.interface_status & 0x20)))
        raise_data_interrupt();
    else
        clear_data_interrupt();
}

void set_low(std::uint16_t &field, std::uint8_t v) { field = static_cast<std::uint16_t>((field & 0xFF00) | v); }
void set_high(std::uint16_t &field, std::uint8_t v) { field = static_cast<std::uint16_t>((field & 0x00FF) | v << 8); }

// Registers 1-14 step on to the next, 15 wraps to 0, 0 stays.
void step_register_address(unsigned r)
{
    // Register 0 is left out so that the address stays there until it is set again.
    if (r != 0)
        register_address() = static_cast<std::uint8_t>((r + 1) & 0x0F);
}

} // namespace

void cd_data_setup() { std::memset(&dc, 0, sizeof dc); }

void cd_data_reset()
{
    // The ring, the transfer count and address, the write address and the block pointer are not
    // touched here; cd_data_setup is what clears those.
    register_address() = 0;
    // All ones means nothing pending, since the flags are active low.
    dc.interface_status = 0xFF;
    dc.interface_control = 0;
    dc.control0 = dc.control1 = 0;
    dc.header[0] = dc.header[1] = dc.header[2] = 0;
    dc.header[3] = 1;
    std::memset(dc.subheader, 0, sizeof dc.subheader);
    dc.status0 = dc.status1 = dc.status2 = 0;
    dc.status3 = 0x80;
    dc.reserved = 0;
    dc.dma_target = nullptr;
    clear_data_interrupt();
}

void cd_data_write_register(std::uint8_t value)
{
    const unsigned r = register_address() & 0x0F;
    switch (r) {
    case 1: write_interface_control(value); break;
    case 2: set_low(dc.transfer_count, value); break;
    case 3: set_high(dc.transfer_count, value); break;
    case 4: set_low(dc.transfer_address, value); break;
    case 5: set_high(dc.transfer_address, value); break;
    // The value written does not matter: the write itself is the trigger.
    case 6: start_transfer(); break;
    case 7:
        // Acknowledges the end of a transfer by putting the active-low flag back to 1.
        dc.interface_status |= 0x40;
        dc.transfer_count &= 0x0FFF;
        break;
    case 8: set_low(dc.write_address, value); break;
    case 9: set_high(dc.write_address, value); break;
    case 10:
        dc.control0 = value;
        dc.status0 = value & 0x80;
        recompute_status2();
        break;
    case 11:
        dc.control1 = value;
        recompute_status2();
        break;
    case 12: set_low(dc.block_pointer, value); break;
    case 13: set_high(dc.block_pointer, value); break;
    case 15: cd_data_reset(); break;
    default: break;
    }
    step_register_address(r);
}

std::uint8_t cd_data_read_register()
{
    const unsigned r = register_address() & 0x0F;
    // Bit 0 of control1 decides whether registers 4-7 show the subheader or the header of the last
    // sector.
    const std::uint8_t *head = dc.control1 & 0x01 ? dc.subheader : dc.header;
    std::uint8_t v = 0;
    switch (r) {
    case 0: v = 0xFF; break;
    case 1: v = dc.interface_status; break;
    case 2: v = static_cast<std::uint8_t>(dc.transfer_count); break;
    case 3: v = static_cast<std::uint8_t>(dc.transfer_count >> 8); break;
    case 4: case 5: case 6: case 7: v = head[r - 4]; break;
    case 8: v = static_cast<std::uint8_t>(dc.block_pointer); break;
    case 9: v = static_cast<std::uint8_t>(dc.block_pointer >> 8); break;
    case 10: v = static_cast<std::uint8_t>(dc.write_address); break;
    case 11: v = static_cast<std::uint8_t>(dc.write_address >> 8); break;
    case 12: v = dc.status0; break;
    case 13: v = 0; break;
    case 14: v = dc.status2; break;
    case 15:
        // Reading this register acknowledges the decoder: the pending flag goes back to 1 and
        // status3 to 0x80, its value when no new sector has been decoded. v is taken first, so the
        // caller sees the state before that.
        v = dc.status3;
        dc.interface_status |= 0x20;
        dc.status3 = 0x80;
        break;
    }
    step_register_address(r);
    return v;
}

std::uint16_t cd_data_read_host_word()
{
    if (!(destination() & 0x40))
        return 0xFFFF;
    const unsigned a = dc.transfer_address & ring_word_mask;
    const auto word = static_cast<std::uint16_t>(dc.sector_buffer[a] << 8 | dc.sector_buffer[a + 1]);
    dc.transfer_address = static_cast<std::uint16_t>(dc.transfer_address + 2);
    // The test is signed so that a count of 1, which would go to -1, ends the transfer as well. A
    // count of 4 gives two words, and the second read ends it.
    if (static_cast<std::int16_t>(dc.transfer_count - 2) <= 0)
        end_transfer();
    else
        dc.transfer_count = static_cast<std::uint16_t>(dc.transfer_count - 2);
    return word;
}

void cd_data_decode_sector(const std::uint8_t *header)
{
    static constexpr std::uint8_t audio_header[4] = {0, 0, 0, 0};
    // A null header stands for an audio sector; its zero mode byte then takes one of the branches
    // that are not mode 1.
    if (!header)
        header = audio_header;
    if (!(dc.control0 & 0x80))
        return;
    dc.status3 = 0;
    dc.interface_status &= static_cast<std::uint8_t>(~0x20);
    std::memcpy(dc.header, header, sizeof dc.header);
    // Raised before the check of the write enable below, so decoding alone, with nothing stored,
    // still interrupts.
    if (dc.interface_control & 0x20)
        raise_data_interrupt();
    if (!(dc.control0 & 0x04))
        return;

    // Both pointers move on by one raw sector before storing, so afterwards block_pointer names
    // the sector just written. Their wrap at 65536 does no harm, as that is a multiple of the 16
    // KB ring.
    dc.block_pointer = static_cast<std::uint16_t>(dc.block_pointer + 2352);
    dc.write_address = static_cast<std::uint16_t>(dc.write_address + 2352);
    const unsigned p = dc.block_pointer & ring_store_mask;
    std::uint8_t *ring = dc.sector_buffer;
    std::memcpy(ring + p, dc.header, 4);
    unsigned end;
    if (dc.header[3] == 1) {
        cd_drive_read_sector(ring + p + 4, nullptr);
        // 4 header bytes plus 2048 data bytes. The other two layouts hold 4 + 8 + 2328 = 2340
        // bytes, with the subheader stored twice, and 4 + 2328 = 2332 without it.
        end = p + 2052;
    } else if (dc.control1 & 0x08) {
        cd_drive_read_sector(ring + p + 12, dc.subheader);
        std::memcpy(ring + p + 4, dc.subheader, 4);
        std::memcpy(ring + p + 8, dc.subheader, 4);
        end = p + 2340;
    } else {
        cd_drive_read_sector(ring + p + 4, dc.subheader);
        end = p + 2332;
    }
    // Must come after the sector read, which is handed dc.subheader; earlier it would use the
    // previous sector's bytes.
    if (dc.header[3] != 1 && (dc.control0 & 0x10))
        dc.status2 = static_cast<std::uint8_t>(((dc.subheader[2] >> 3) & 0x04) | (dc.control1 & 0x08));
    // A mode 1 sector stored at 15360 ends at 17412, so its last 1028 bytes are copied to the
    // start of the ring.
    if (end > cd_data_ring_size)
        std::memcpy(ring, ring + cd_data_ring_size, end - cd_data_ring_size);
}

void cd_data_run_dma()
{
    cd_data_dma_target target = dc.dma_target;
    if (!target)
        return;
    // Moves at most 256 words per call. A count of exactly 512 drops to 0 here, and the transfer
    // ends on the next call with a chunk of zero words.
    if (dc.transfer_count > 511) {
        target(256);
        dc.transfer_count = static_cast<std::uint16_t>(dc.transfer_count - 512);
        return;
    }
    // Rounds an odd byte count up: 5 bytes move as 3 words.
    target((dc.transfer_count + 1u) / 2);
    end_transfer();
    // A sub CPU sleeping in a poll of the destination register must wake now, because end_transfer
    // has just changed that register. Its clock is set to the start of the line.
    if (sub_cpu.stopped & cd_poll_destination) {
        sub_cpu.stopped &= 2; // a sub CPU held meanwhile stays held
        sub_cpu.cycles = cd_unit.line_start;
    }
    // Without this the next call would run the finished transfer again, using the 0xF000 left in
    // the count.
    dc.dma_target = nullptr;
}

std::size_t cd_data_save_state(std::uint8_t *buffer)
{
    // The order and widths of these fields are the save format, and cd_data_load_state must read
    // them in the same sequence.
    state_writer w{buffer};
    w.u8(dc.interface_status);
    w.u8(dc.interface_control);
    w.u16(dc.transfer_count);
    w.u16(dc.transfer_address);
    w.u16(dc.block_pointer);
    w.u16(dc.write_address);
    w.u8(dc.control0);
    w.u8(dc.control1);
    w.bytes(dc.header, sizeof dc.header);
    w.bytes(dc.subheader, sizeof dc.subheader);
    w.u8(dc.status0);
    w.u8(dc.status1);
    w.u8(dc.status2);
    w.u8(dc.status3);
    w.u32(dc.reserved);
    w.u32(0); // where the target's handler stood; its id follows the ring
    w.bytes(dc.sector_buffer, sizeof dc.sector_buffer);
    w.u8(dma_target_id(dc.dma_target));
    return w.size;
}

std::size_t cd_data_load_state(const std::uint8_t *buffer)
{
    state_reader r{buffer, cd_data_state_size};
    dc.interface_status = r.u8();
    dc.interface_control = r.u8();
    dc.transfer_count = r.u16();
    dc.transfer_address = r.u16();
    dc.block_pointer = r.u16();
    dc.write_address = r.u16();
    dc.control0 = r.u8();
    dc.control1 = r.u8();
    r.bytes(dc.header, sizeof dc.header);
    r.bytes(dc.subheader, sizeof dc.subheader);
    dc.status0 = r.u8();
    dc.status1 = r.u8();
    dc.status2 = r.u8();
    dc.status3 = r.u8();
    dc.reserved = r.u32();
    // Skips the placeholder word; the target is restored from the id after the ring.
    r.u32();
    r.bytes(dc.sector_buffer, sizeof dc.sector_buffer);
    dc.dma_target = dma_target_of(r.u8());
    return r.size;
}
