// VDP control and data ports as the 68000 and the Z80 see them. The data-port handlers sit in
// the four pointers that the mode switches install. Writes compare before storing, so an
// unchanged word or colour causes no pattern decode or palette update.
#include "core/cart/cartridge.h"
#include "core/console.h"
#include "core/cpu68000/m68000.h"
#include "core/frame_bitmap.h"
#include "core/host_words.h"
#include "core/system.h"
#include "core/video/render.h"
#include "core/video/vdp.h"
#include "core/video/vdp_internal.h"
#include "core/z80/z80.h"

#include <cstring>

namespace {

// The shift runs in int, so the cast drops the bits above 15: 0x1234 gives 0x123400 | 0x12, cut to
// 0x3412.
std::uint16_t swap_bytes(std::uint16_t v) { return static_cast<std::uint16_t>(v << 8 | v >> 8); }

// The sum wraps at 16 bits. The mode-4 data ports pass an extra 1, so they move on by one byte
// even with register 15 at 0.
void advance_address(unsigned extra = 0)
{
    vdp_address = static_cast<std::uint16_t>(vdp_address + vdp_autoincrement() + extra);
}

// Outside vertical blanking with the display on, writes wait for the line's access slots.
void fifo_take_write()
{
    if ((vdp_status & vdp_status_vblank) || !vdp_display_enabled())
        return;
    // The queue is brought up to the 68000's clock before the flags and the count below are used,
    // so the count tested is the current one.
    vdp_update_fifo(main_cpu.cycles);
    vdp_status &= ~vdp_status_fifo_empty;
    if (vdp_fifo_count > 3) {
        // Full: the 68000 waits until the oldest write has gone out.
        if (vdp_fifo_next_clock > main_cpu.cycles)
            main_cpu.cycles = vdp_fifo_next_clock;
        // The count stays at 4, as the new write takes the place of the one that went out. The
        // slot position moves by 2 for a VRAM word (cost 1) and by 1 for other targets (cost 0).
        vdp_fifo_slot += static_cast<std::int32_t>(vdp_fifo_slot_cost) + 1;
    } else if (++vdp_fifo_count == 4) {
        vdp_status |= vdp_status_fifo_full;
    }
}

// The mode-5 data ports call this last, so the fill begins with the written data stored and
// vdp_address already advanced past it. The length is read from the registers here, not when the
// command was given.
void start_pending_fill(std::uint32_t time)
{
    if (!vdp_fill_pending)
        return;
    // Cleared first, so that one data write starts the fill and the writes after it are plain
    // ones.
    vdp_fill_pending = 0;
    vdp_dma_length = vdp_dma_length_register();
    vdp_update_dma(time);
}

// The mode-4 VRAM layout as the 68000 sees it in words.
std::uint32_t mode4_word_offset(std::uint32_t a)
{
    // Bits 10-13 stay, bits 1-8 move up by one, bit 9 drops to bit 1 and bit 0 is lost. For a =
    // 0x0202 the parts are 0, 0x004 and 2, giving offset 0x006.
    return (a & 0x3C00) | ((a << 1) & 0x3FC) | ((a >> 8) & 2);
}

void store_cram_mode4(std::uint32_t index, std::uint16_t colour)
{
    // Callers pass the whole address, so the index wraps here to the 32 colours of mode 4.
    index &= 0x1F;
    if (vdp_cram[index] == colour)
        return;
    vdp_cram[index] = colour;
    render_update_palette_mode4(static_cast<int>(index), colour);
    // The backdrop takes its pen from the second palette, entries 16-31, and has a palette entry
    // of its own that must follow the colour. With backdrop pen 3, a write to entry 0x13 updates
    // both.
    if (index == ((vdp_border & vdp_r7_backdrop_pen) | 0x10u))
        render_update_palette_mode4(render_border_index, colour);
}

void store_vram_mode4(std::uint8_t byte)
{
    // The data ports let vdp_address run past 0x3FFF, so the wrap to 16 KB is made at each store.
    const std::uint16_t a = vdp_address & 0x3FFF;
    if (vdp_vram[a] != byte) {
        vdp_vram[a] = byte;
        // A pattern is 32 bytes and a row 4: address 0x1234 is row 5 of pattern 0x91.
        vdp_mark_dirty((a >> 5) & 0x1FF, (a >> 2) & 7);
    }
}

} // namespace

void vdp_store_word_mode5(std::uint16_t data)
{
    switch (vdp_code_target_of(vdp_code)) {
    case vdp_target_vram_write: {
        // An odd address stores the word swapped at the even address below it: 0x1234 written to
        // 0x0101 puts 0x3412 at 0x0100.
        if (vdp_address & 1)
            data = swap_bytes(data);
        const std::uint16_t a = vdp_address & 0xFFFE;
        // This comes before the comparison with VRAM, so the sprite cache takes the word even when
        // VRAM already holds it.
        if (vdp_in_sprite_table(a))
            host_word_write(vdp_sprite_cache, a & vdp_sprite_index_mask, data);
        if (vdp_vram_word(a) != data) {
            vdp_set_vram_word(a, data);
            vdp_mark_dirty(a >> 5, (a >> 2) & 7);
        }
        break;
    }
    case vdp_target_cram_write: {
        const std::uint16_t colour = vdp_cram_from_port(data);
        // Each colour takes two addresses and the index wraps after 64 colours: address 0x82
        // selects entry 1.
        const std::uint32_t index = (vdp_address >> 1) & 0x3F;
        if (vdp_cram[index] != colour) {
            vdp_cram[index] = colour;
            vdp_cram_changed_mode5(index, colour);
            if (vdp_line_is_active() && vdp_display_enabled() &&
                vdp_early_in_line(main_cpu.cycles))
                render_remap_line(vdp_line);
        }
        break;
    }
    case vdp_target_vsram_write:
        vdp_vsram[(vdp_address & 0x7E) >> 1] = data;
        // The line is drawn again only with column scrolling on. The word is stored whole, and the
        // 68000's read handler cuts it to 11 bits.
        if (vdp_column_vscroll() && vdp_line_is_active() && vdp_display_enabled() &&
            vdp_early_in_line(main_cpu.cycles))
            render_line(vdp_line);
        break;
    default: main_cpu.cycles += 2; break;
    }
}

// ---- control ports ----

void vdp_m68k_write_control(std::uint16_t word)
{
    // Zero means that a first word is due. While a 68000-source transfer (type 0 or 1) still has
    // length left, that word is only held, and neither address nor code changes.
    if (vdp_pending == 0) {
        if (vdp_dma_length != 0 && vdp_dma_type < 2) {
            vdp_deferred_control = word; // replayed when the transfer ends
            return;
        }
        // 0x8F02 writes 2 to register 15 and leaves no second word due. Any other word in mode 5
        // sets vdp_pending to the M5 bit, 4; here only its being nonzero matters.
        if ((word & vdp_command_kind) == vdp_command_register)
            vdp_write_register((word >> 8) & 0x1F, static_cast<std::uint8_t>(word), main_cpu.cycles);
        else
            vdp_pending = vdp_registers[1] & vdp_r1_m5; // mode 4 commands are a single word
        // A register write passes through here too and so replaces the low address bits and
        // CD1-CD0. The top two address bits stay those of the last second word.
        vdp_address = static_cast<std::uint16_t>((word & 0x3FFF) | vdp_address_high);
        vdp_code = static_cast<std::uint8_t>((vdp_code & vdp_code_second_word) | (word >> 14));
    } else {
        // The second word gives address bits 14-15 from its bits 0-1 and CD5-CD2 from its bits
        // 4-7. 0x4000 then 0x0003 is a VRAM write at 0xC000; 0x0080 as second word sets CD5, the
        // DMA bit.
        vdp_pending = 0;
        vdp_address_high = static_cast<std::uint16_t>(word << 14);
        vdp_address = static_cast<std::uint16_t>((vdp_address & 0x3FFF) | vdp_address_high);
        vdp_code = static_cast<std::uint8_t>((vdp_code & vdp_code_first_word) |
                                             ((word >> 2) & vdp_code_second_word));
        if ((vdp_code & vdp_code_dma) && vdp_dma_enabled())
            vdp_start_dma(main_cpu.cycles);
    }
    // Worked out after each command for fifo_take_write, which adds one slot to it.
    vdp_fifo_slot_cost = vdp_code_is_vram(vdp_code) ? 1 : 0;
}

// The Z80 sends a command byte by byte, and vdp_pending counts the bytes taken. vdp_address_high
// serves as a holding place for the first and third bytes until the next one arrives.
void vdp_z80_write_control_mode5(std::uint8_t byte)
{
    switch (vdp_pending) {
    case 0:
        vdp_address_high = byte;
        vdp_pending = 1;
        break;
    case 1:
        vdp_address = static_cast<std::uint16_t>((vdp_address & 0xC000) | vdp_address_high |
                                                 ((byte << 8) & 0x3F00));
        vdp_code = static_cast<std::uint8_t>((vdp_code & vdp_code_second_word) | (byte >> 6));
        // Code 2 ends the command after two bytes, also in mode 5: 0x04 then 0x81 writes 4 to
        // register 1.
        if ((vdp_code & vdp_code_first_word) == vdp_target_register) {
            vdp_write_register(byte & 0x1F, static_cast<std::uint8_t>(vdp_address_high),
                               z80_cpu.cycles);
            vdp_pending = 0;
            break;
        }
        vdp_pending = (vdp_registers[1] & vdp_r1_m5) >> 1; // 2: mode 5 takes two more bytes
        // Outside mode 5 the command is complete here, so a read code fetches its first byte at
        // once. vdp_z80_read_data_mode4 then returns that byte and fetches the next.
        if (vdp_pending == 0 && (vdp_code & vdp_code_first_word) == vdp_target_vram_read) {
            vdp_fifo[0] = vdp_vram[vdp_address & 0x3FFF];
            advance_address(1);
        }
        break;
    case 2:
        vdp_address_high = byte;
        vdp_pending = 3;
        break;
    default:
        // The address and code extensions both come from the held third byte: bits 0-1 become
        // address bits 14-15, bits 4-7 become CD5-CD2. The fourth byte completes the command
        // without its value being used.
        vdp_pending = 0;
        vdp_address = static_cast<std::uint16_t>((vdp_address_high << 14) | (vdp_address & 0x3FFF));
        vdp_code = static_cast<std::uint8_t>((vdp_code & vdp_code_first_word) |
                                             ((vdp_address_high >> 2) & vdp_code_second_word));
        if ((vdp_code & vdp_code_dma) && vdp_dma_enabled()) {
            // From this port only fills and copies start; a 68000-source mode leaves the command
            // as a plain address and code setup.
            const unsigned kind = vdp_dma_mode();
            if (kind == vdp_dma_mode_fill || kind == vdp_dma_mode_copy)
                vdp_start_dma(z80_cpu.cycles);
        }
        break;
    }
    vdp_fifo_slot_cost = vdp_code_is_vram(vdp_code) ? 1 : 0;
}

namespace {

// The second byte of an 8-bit command: code and address; a read code fetches ahead.
void command_second_byte(std::uint8_t byte)
{
    vdp_pending = 0;
    vdp_code = byte >> 6;
    // The low byte was held by the first write. 0x34 then 0x52 gives code 1 and address 0x1234,
    // the code bits being masked off.
    vdp_address = static_cast<std::uint16_t>(((byte << 8) | (vdp_address_high & 0xFF)) & 0x3FFF);
    if (vdp_code == vdp_target_vram_read) {
        vdp_fifo[0] = vdp_vram[vdp_address];
        vdp_address = (vdp_address + 1) & 0x3FFF;
    }
}

} // namespace

namespace {

// A register write that changed the mode bits: picture height, background and sprite stages.
void mode4_mode_changed(unsigned old_mode, unsigned new_mode)
{
    if (system_has_tall_mode4(system_type)) {
        // The revised 8-bit VDP's taller screens, chosen by mode bits with M4 set.
        unsigned index = vdp_pal & 1;
        std::int32_t height = 192;
        if (new_mode == vdp_mode_240_lines) {
            index += 6;
            height = 240;
        } else if (new_mode == vdp_mode_224_lines) {
            index += 2;
            height = 224;
        }
        vdp_jump_line = vdp_jump_lines[index];
        // Only a flag is set, because view_h keeps the height of the running frame until
        // vdp_start_frame applies the new one.
        if (height != frame_bitmap.view_h)
            frame_bitmap.changed |= frame_changed_viewport; // applied at the next frame start
    }
    render_stage_background = render_tms_background(new_mode);
    // The background follows any mode change, but the sprite stages, dirty list and palette need
    // work only when M4 itself flips.
    if ((old_mode ^ new_mode) & vdp_r0_m4) {
        if (new_mode & vdp_r0_m4) {
            render_stage_parse_sprites = render_parse_sprites_mode4;
            render_stage_sprites = render_sprites_mode4;
            // All 512 patterns of the 16 KB are marked because the TMS data port stores bytes
            // without marking them dirty.
            vdp_mark_all_dirty(512);
        } else {
            render_stage_parse_sprites = render_parse_sprites_tms;
            render_stage_sprites = render_sprites_tms;
            // Rows and count must be cleared together: vdp_mark_dirty lists a pattern only when
            // its row mask is 0, so a mask left set with the list emptied would keep that pattern
            // off the list.
            std::memset(vdp_dirty_rows, 0, sizeof vdp_dirty_rows);
            vdp_dirty_count = 0;
        }
        vdp_rebuild_palette_mode4();
    }
}

} // namespace

void vdp_z80_write_control_mode4(std::uint8_t byte)
{
    if (vdp_pending == 0) {
        vdp_address_high = byte;
        vdp_pending = 1;
        // The first byte already replaces the low half of the address, before the second arrives;
        // the TMS port leaves the address alone until then.
        vdp_address = static_cast<std::uint16_t>((vdp_address & 0x3F00) | byte);
        return;
    }
    command_second_byte(byte);
    if (vdp_code == vdp_target_register) {
        // The mode is taken on both sides of the register write, so that writes which leave the
        // mode bits alone skip the stage changes.
        const unsigned old_mode = vdp_mode();
        vdp_write_register(byte & 0xF, static_cast<std::uint8_t>(vdp_address_high), z80_cpu.cycles);
        const unsigned new_mode = vdp_mode();
        if (new_mode != old_mode)
            mode4_mode_changed(old_mode, new_mode);
    }
}

void vdp_z80_write_control_tms(std::uint8_t byte)
{
    if (vdp_pending == 0) {
        vdp_address_high = byte;
        vdp_pending = 1;
        return;
    }
    command_second_byte(byte);
    // Codes 2 and 3 both write a register here, and only three bits of the number count, so 0x87
    // and 0xC7 both reach register 7.
    if (vdp_code >= vdp_target_register) {
        const unsigned index = byte & 7;
        vdp_write_register(index, static_cast<std::uint8_t>(vdp_address_high), z80_cpu.cycles);
        // Registers 0 and 1 hold the mode bits, so a write to either picks the background stage
        // again.
        if (index <= 1)
            render_stage_background = render_tms_background(vdp_tms_mode());
    }
}

// ---- data ports, mode 5 ----

void vdp_m68k_write_data_mode5(std::uint16_t data)
{
    // A data access drops a half-given command, so the next control word counts as a first one.
    vdp_pending = 0;
    // The wait comes before the store because vdp_store_word_mode5 judges by the 68000's clock
    // whether the write still reaches the current line.
    fifo_take_write();
    vdp_fifo[vdp_fifo_index] = data;
    // After the step the index points at the oldest of the four words, the one the 68000's read
    // handler takes its unused bits from.
    vdp_fifo_index = (vdp_fifo_index + 1) & 3;
    vdp_store_word_mode5(data);
    advance_address();
    start_pending_fill(main_cpu.cycles);
}

void vdp_z80_write_data_mode5(std::uint16_t data)
{
    const std::uint8_t byte = static_cast<std::uint8_t>(data);
    vdp_pending = 0;
    vdp_fifo[vdp_fifo_index] = static_cast<std::uint16_t>(byte << 8);
    vdp_fifo_index = (vdp_fifo_index + 1) & 3;
    switch (vdp_code_target_of(vdp_code)) {
    case vdp_target_vram_write: vdp_store_vram_byte(vdp_address, byte); break;
    case vdp_target_cram_write: {
        const std::uint32_t index = (vdp_address & 0x7E) >> 1;
        std::uint16_t colour = vdp_cram[index];
        // The odd byte replaces colour bits 6-8 and the even byte bits 0-5, the other part being
        // kept. 0x0E at an odd address sets 0x1C0; 0xEE at an even one sets 0x3F.
        if (vdp_address & 1)
            colour = static_cast<std::uint16_t>((colour & 0x3F) | ((byte << 5) & 0x1C0));
        else
            colour = static_cast<std::uint16_t>((colour & 0x1C0) | ((byte >> 2) & 0x38) |
                                                ((byte >> 1) & 7));
        if (vdp_cram[index] != colour) {
            vdp_cram[index] = colour;
            vdp_cram_changed_mode5(index, colour);
        }
        break;
    }
    case vdp_target_vsram_write: reinterpret_cast<std::uint8_t *>(vdp_vsram)[vdp_address & 0x7F] = byte; break;
    default: break;
    }
    advance_address();
    start_pending_fill(z80_cpu.cycles);
}

// Bits that the memory read does not supply come from the oldest queued word. A code that is no
// read target returns 0 but still advances the address.
std::uint16_t vdp_m68k_read_data_mode5()
{
    std::uint16_t result = 0;
    const std::uint16_t latched = vdp_fifo[vdp_fifo_index];
    switch (vdp_code & vdp_code_read_target) {
    case vdp_target_vram_read: result = vdp_vram_word(vdp_address); break;
    case vdp_target_vsram_read: {
        const std::uint32_t offset = vdp_address & 0x7E;
        // Entries from offset 0x50 up, past the first 40 words, read as entry 0.
        const std::uint16_t word = offset >= 0x50 ? vdp_vsram[0] : vdp_vsram[offset >> 1];
        result = static_cast<std::uint16_t>((latched & 0xF800) | (word & 0x7FF));
        break;
    }
    case vdp_target_cram_read:
        // A colour fills only the bits of 0x0EEE (0x1FF becomes 0x0EEE), so the mask 0xF111 takes
        // just the others from the queue.
        result = static_cast<std::uint16_t>(vdp_cram_to_port(vdp_cram[(vdp_address >> 1) & 0x3F]) |
                                            (latched & 0xF111));
        break;
    case vdp_target_vram_read_8bit:
        result = static_cast<std::uint16_t>((latched & 0xFF00) | vdp_vram[vdp_address]);
        break;
    default: break;
    }
    vdp_pending = 0;
    advance_address();
    return result;
}

std::uint16_t vdp_z80_read_data_mode5()
{
    std::uint16_t result = 0;
    switch (vdp_code & vdp_code_read_target) {
    case vdp_target_vram_read: result = vdp_vram[vdp_address]; break;
    case vdp_target_vsram_read: result = reinterpret_cast<const std::uint8_t *>(vdp_vsram)[vdp_address & 0x7F]; break;
    case vdp_target_cram_read: {
        const std::uint16_t port = vdp_cram_to_port(vdp_cram[(vdp_address & 0x7E) >> 1]);
        // The halves match the Z80's write handler: the odd address holds the port word's high
        // byte.
        result = (vdp_address & 1) ? port >> 8 : port & 0xFF;
        break;
    }
    default: break;
    }
    advance_address();
    return result;
}

// ---- data ports, mode 4 and the 8-bit consoles ----

void vdp_m68k_write_data_mode4(std::uint16_t data)
{
    vdp_pending = 0;
    fifo_take_write();
    if (vdp_code & vdp_code_8bit_cram) {
        // Bits 0-5 stay in place and bits 9-11 move to 6-8: 0x0E3F is stored as 0x1FF.
        store_cram_mode4(vdp_address,
                         static_cast<std::uint16_t>(((data >> 3) & 0x1C0) | (data & 0x3F)));
    } else {
        if (vdp_address & 1)
            data = swap_bytes(data);
        const std::uint32_t offset = mode4_word_offset(vdp_address);
        if (vdp_vram_word(offset) != data) {
            vdp_set_vram_word(offset, data);
            // Address bits 1-3 became offset bits 2-4 in the remapping, so this is the row of the
            // remapped offset.
            vdp_mark_dirty(offset >> 5, (vdp_address >> 1) & 7);
        }
    }
    advance_address(1);
}

std::uint16_t vdp_m68k_read_data_mode4()
{
    const std::uint16_t w = vdp_vram_word(mode4_word_offset(vdp_address));
    vdp_pending = 0;
    advance_address(1);
    return w;
}

std::uint16_t vdp_z80_read_data_mode4()
{
    // Reads run one byte behind: the byte fetched earlier is returned, and the buffer is refilled
    // from the current address before that advances.
    const std::uint16_t result = vdp_fifo[0];
    vdp_fifo[0] = vdp_vram[vdp_address & 0x3FFF];
    advance_address(1);
    vdp_pending = 0;
    return result;
}

void vdp_z80_write_data_mode4(std::uint16_t data)
{
    const std::uint8_t byte = static_cast<std::uint8_t>(data);
    vdp_pending = 0;
    if (vdp_code & vdp_code_8bit_cram)
        store_cram_mode4(vdp_address, byte);
    else
        store_vram_mode4(byte);
    advance_address(1);
}

namespace {

void cram_byte_sms(std::uint8_t byte) { store_cram_mode4(vdp_address, byte); }

// Game Gear colours are 12-bit words: the even byte waits in the latch for its odd half.
void cram_byte_gg(std::uint8_t byte)
{
    // The even byte changes no colour by itself. 0x0F at address 0x20, then 0x05 at 0x21, stores
    // 0x050F in entry 0x10.
    if (vdp_address & 1)
        store_cram_mode4(vdp_address >> 1,
                         static_cast<std::uint16_t>((byte << 8) | (vdp_deferred_control & 0xFF)));
    else
        vdp_deferred_control = byte;
}

// A VRAM write past the line's end first renders the next line, which still shows old data.
template <void (*cram_byte)(std::uint8_t)>
void write_data_8bit(std::uint16_t data)
{
    const std::uint8_t byte = static_cast<std::uint8_t>(data);
    vdp_pending = 0;
    // Only code 3 goes to CRAM; every other code, the read code included, stores to VRAM.
    if (vdp_code == vdp_target_cram_write) {
        cram_byte(byte);
    } else {
        vdp_render_next_line(z80_cpu.cycles);
        store_vram_mode4(byte);
    }
    // The write also replaces the read-ahead byte that command_second_byte fetched.
    vdp_fifo[0] = byte;
    vdp_address = static_cast<std::uint16_t>(vdp_address + 1);
}

} // namespace

void vdp_z80_write_data_sms(std::uint16_t data) { write_data_8bit<cram_byte_sms>(data); }
void vdp_z80_write_data_gg(std::uint16_t data) { write_data_8bit<cram_byte_gg>(data); }

// The byte goes to VRAM whatever the code, with no comparison or dirty mark; mode4_mode_changed
// makes up for that when M4 is set.
void vdp_z80_write_data_tms(std::uint16_t data)
{
    vdp_pending = 0;
    vdp_vram[vdp_address & 0x3FFF] = static_cast<std::uint8_t>(data);
    vdp_address = static_cast<std::uint16_t>(vdp_address + 1);
}
