// CD register file from both sides. The main CPU sees bytes 0x00-0x3F at 0xA12000 (repeated
// through the page), the sub CPU all 512 at 0xFF8000 with the PCM chip below 0xFF8000.
// Register address A is byte A ^ 1 of the host-order word array. Accesses that need the other
// CPU's effects catch it up first; reads of the handshake registers feed the poll detector.
#include "core/cd/cd_registers.h"

#include "core/bus_m68k.h"
#include "core/cd/cd_data.h"
#include "core/cd/cd_drive.h"
#include "core/cd/cd_graphics.h"
#include "core/cd/cd_interrupt.h"
#include "core/cd/cd_pcm.h"
#include "core/cd/cd_sync.h"
#include "core/cd/cd_unit.h"
#include "core/cpu68000/m68000.h"
#include "core/host_words.h"

#include <cstring>

namespace {

// Serves register accesses from two CPUs that are emulated at separate times. A handler reduces
// the address to a register and, where the order of events matters, converts its own CPU's time to
// the other's clock and lets that side catch up or wakes it from a poll before the shared array is
// read or changed. Registers with side effects go through helpers common to the byte and word
// handlers, and plain ones go straight to the array. Main and sub have separate handlers because
// the same address can mean different things to them.
constexpr std::uint32_t vector_offset = 0x72; // low word of the boot ROM's level-4 vector

// Memory-mode bits: those the sub CPU writes (RET, MODE, PM), those of them but RET, and the
// five below the window bank that a sub write decides.
constexpr std::uint32_t mode_sub_bits = cd_mode_ret | cd_mode_1m | cd_mode_priority;
constexpr std::uint32_t mode_layout_bits = cd_mode_1m | cd_mode_priority;
constexpr std::uint32_t mode_flag_bits = mode_sub_bits | cd_mode_dmna;
static_assert(mode_sub_bits == 0x1D && mode_layout_bits == 0x1C && mode_flag_bits == 0x1F);

// The end is exclusive, so 0x20 counts as status and not as command.
bool in_range(std::uint32_t a, std::uint32_t first, std::uint32_t end)
{
    return a >= first && a < end;
}
bool is_command(std::uint32_t a) { return in_range(a, cd_reg_command, cd_reg_status); }
bool is_status(std::uint32_t a) { return in_range(a, cd_reg_status, cd_reg_main_end); }
bool is_font_data(std::uint32_t a) { return in_range(a, cd_reg_font_data, cd_reg_font_end); }

// The two CPUs count cycles on different clocks; the catch-up and wake calls below are given the
// other CPU's time.
std::uint32_t main_time_in_sub() { return cd_to_sub_time(main_cpu.cycles); }
std::uint32_t sub_time_in_main() { return cd_to_main_time(sub_cpu.cycles); }

std::uint32_t stopwatch(std::uint32_t now)
{
    // The register holds the count at stopwatch_base, and whole steps since then are added on
    // reading. It wraps at 12 bits: 0xFFE plus 3 steps reads 0x001.
    return (cd_register_word(cd_reg_stopwatch) + (now - cd_unit.stopwatch_base) / cd_timer_step) &
           0xFFF;
}

// Font data word k expands nibble 3 - k of the font bits, one colour nibble per bit.
std::uint32_t font_word(std::uint32_t a)
{
    const unsigned k = (a >> 1) & 3;
    // Word 0 takes the top nibble of the font bits and word 3 the lowest.
    const unsigned bits = (cd_register_word(cd_reg_font_bits) >> (4 * (3 - k))) & 0xF;
    const std::uint8_t colour = cd_register_byte(cd_reg_font_colour);
    // With colour 0xF1 and bits 1010 the word becomes 0xF1F1: a set bit gives F, a clear one 1.
    const unsigned set = colour >> 4, clear = colour & 0xF;
    std::uint32_t out = 0;
    for (unsigned j = 0; j < 4; ++j)
        out |= (bits >> j & 1 ? set : clear) << (4 * j);
    return out;
}

// The vector lives in the memory mapped at the main CPU's boot bank, not in the register array, so
// a write through the register changes what the main CPU fetches from there.
std::uint8_t *boot_bank_base() { return main_cpu.memory_map[cd_unit.boot_bank].base; }
std::uint32_t read_boot_vector() { return host_word_read(boot_bank_base(), vector_offset); }
void write_boot_vector(std::uint16_t w) { host_word_write(boot_bank_base(), vector_offset, w); }

// The word at the sub CPU's current pc; a byte read of an even PCM address returns its high half.
std::uint32_t sub_instruction_word()
{
    const std::uint32_t pc = sub_cpu.pc;
    return host_word_read(sub_cpu.memory_map[(pc >> 16) & 0xFF].base, pc & 0xFFFE);
}

bool level2_enabled() { return cd_register_byte(cd_reg_interrupt_mask) & cd_level_bit(2); }

// Callers test level2_enabled first; this sets the flag the main CPU reads back and raises the
// interrupt without looking at the mask.
void level2_request()
{
    cd_register_byte(cd_reg_main_interrupt) |= cd_main_ifl2;
    cd_raise_interrupt(2);
}

// Main write of the sub control byte: reset release (SRES) and bus request (SBRQ).
void sub_control(std::uint32_t v)
{
    std::uint8_t &control = cd_register_byte(cd_reg_sub_control);
    // Kept to see below whether the calls changed the running state.
    const std::uint32_t old = sub_cpu.stopped;
    if (v & cd_sub_sres) {
        // Only a change of SRES from 0 to 1 resets the CPU. Writing 1 over 1 just halts or resumes
        // it, so the stored byte must stay old until the end.
        if (!(control & cd_sub_sres))
            m68000_sub_reset();
        if (v & cd_sub_sbrq)
            m68000_sub_halt();
        else
            m68000_sub_resume();
    } else {
        // With SRES at 0 the CPU is held, whatever SBRQ says.
        m68000_sub_halt();
    }
    // Called only when the running state changed. The argument is true for SRES 1 with SBRQ 0, the
    // one combination that lets the sub CPU run.
    if (sub_cpu.stopped != old)
        cd_program_ram_window_access((v & (cd_sub_sres | cd_sub_sbrq)) == cd_sub_sres);
    control = static_cast<std::uint8_t>(v);
}

// The main CPU only asks for word RAM (DMNA) and picks the program-RAM window; it never changes
// the layout.
void main_memory_mode(std::uint32_t v)
{
    // The sub CPU has to reach this moment before the mode is read, or a change it made earlier
    // would be overwritten.
    cd_wake_sub(cd_poll_mode, main_time_in_sub());
    cd_program_ram_window_select((v & cd_mode_bank) >> cd_mode_bank_shift);
    std::uint8_t &mode = cd_register_byte(cd_reg_memory_mode);
    const std::uint32_t c = mode; // after the catch-up: the sub's own change counts
    // Only the bank bits come from the written value; everything else starts from the current
    // mode.
    std::uint32_t m = (c & ~std::uint32_t{cd_mode_bank}) | (v & cd_mode_bank);
    if (v & cd_mode_dmna) {
        // From RET alone (0x01) a written DMNA gives 0x02. In 1M the mode bits stay as they are
        // and only the request below is noted.
        if (!(c & cd_mode_1m)) // 2M: the request takes RET away
            m = (m & ~std::uint32_t{cd_mode_ret}) | cd_mode_dmna;
        // Kept apart from the DMNA bit, which in 1M also gets set by a written 0 and so cannot
        // tell whether a swap was asked for.
        cd_unit.word_ram_swap_request = 1;
    } else if (c & cd_mode_1m) {
        m |= cd_mode_dmna; // 1M: a written 0 reads back as DMNA set
    }
    mode = static_cast<std::uint8_t>(m);
}

// The sub CPU owns the layout (MODE) and hands word RAM back (RET).
void sub_memory_mode(std::uint32_t v)
{
    // Wakes the main CPU before the byte changes, so what it polled earlier is settled against the
    // old mode.
    cd_wake_main(cd_poll_mode, sub_time_in_main());
    std::uint8_t &mode = cd_register_byte(cd_reg_memory_mode);
    const std::uint32_t c = mode;
    // Bits 5-7 stay; MODE and PM are the sub's to write.
    const std::uint32_t kept = c & ~mode_flag_bits;
    // Takes MODE and PM from the write and leaves RET and DMNA as they were.
    const std::uint32_t layout_only = (c & ~mode_layout_bits) | (v & mode_layout_bits);
    std::uint32_t m;
    // With MODE and RET unchanged only the priority can differ, so no memory is moved or mapped.
    if (!((v ^ c) & (cd_mode_1m | cd_mode_ret))) {
        m = layout_only;
    } else if (v & cd_mode_1m) {
        // The split is done once, on entering 1M; later RET changes only map the banks again.
        if (!(c & cd_mode_1m))
            cd_word_ram_split();
        cd_word_ram_map_1m(v & cd_mode_ret);
        // RET set to 1 answers the main CPU's request; with RET 0 it stays pending.
        if (v & cd_mode_ret)
            cd_unit.word_ram_swap_request = 0;
        // DMNA is not among the sub's bits, so it drops out: 0x06 with 0x05 written becomes 0x05.
        m = kept | (v & mode_sub_bits);
    } else if (c & cd_mode_1m) {
        // Word RAM is joined again before it is mapped as a single 2M area.
        cd_word_ram_join();
        cd_word_ram_map_2m();
        // On leaving 1M word RAM goes to the main CPU unless a request is pending: 0x05 with 0x00
        // written gives 0x01 without a request and 0x02 with one.
        if ((v & cd_mode_ret) || !cd_unit.word_ram_swap_request) {
            cd_unit.word_ram_swap_request = 0;
            m = kept | ((v | cd_mode_ret) & mode_sub_bits);
        } else {
            m = kept | ((v | cd_mode_dmna) & mode_flag_bits); // the main CPU's request stays
        }
    } else if (v & cd_mode_ret) {
        // In 2M a RET change from 0 to 1 hands word RAM over and ends the request, clearing DMNA:
        // 0x02 becomes 0x01.
        cd_unit.word_ram_swap_request = 0;
        m = kept | (v & mode_sub_bits);
    } else {
        m = layout_only; // 2M: a written RET 0 leaves RET set
    }
    mode = static_cast<std::uint8_t>(m);
}

void mask_write(std::uint32_t v)
{
    cd_register_byte(cd_reg_interrupt_mask) = static_cast<std::uint8_t>(v);
    std::uint8_t &main_view = cd_register_byte(cd_reg_main_interrupt);
    // Mirrors mask bit 2 into bit 7 of the main view and keeps the other bits, among them a
    // pending IFL2.
    main_view = static_cast<std::uint8_t>((main_view & ~cd_main_ien2) |
                                          (v & cd_level_bit(2) ? cd_main_ien2 : 0));
    // A disabled level 1 goes.
    cd_unit.pending_interrupts &= static_cast<std::uint8_t>(v | ~std::uint32_t{cd_level_bit(1)});
    // The new mask can also let through a request that was already waiting.
    cd_update_interrupts();
}

void timer_write(std::uint32_t v)
{
    cd_unit.timer_countdown = static_cast<std::int32_t>(v * cd_timer_step);
    // Adding the part of the line already run makes the interval count from the write and not from
    // the line's start. A written 0 gets no such offset and leaves the countdown at 0.
    if (v)
        cd_unit.timer_countdown += static_cast<std::int32_t>(sub_cpu.cycles - cd_unit.line_start);
    cd_register_byte(cd_reg_timer) = static_cast<std::uint8_t>(v);
}

// HOCK rising raises level 4 and restarts the 75 Hz phase from the sub CPU's time.
void drive_control_write(std::uint32_t v)
{
    std::uint8_t &control = cd_register_byte(cd_reg_drive_control);
    // Compared with the stored byte, so writing HOCK 1 over 1 does nothing more.
    if ((v & cd_drive_control_hock) && !(control & cd_drive_control_hock)) {
        // The difference is the line's start minus the current time, so the accumulator begins
        // behind by the cycles already run in this line, times 3.
        cd_drive.tick_accumulator = 3 * (cd_unit.line_start - sub_cpu.cycles);
        cd_raise_interrupt(4);
    }
    control = static_cast<std::uint8_t>(v);
}

void stopwatch_clear()
{
    cd_register_word(cd_reg_stopwatch) = 0;
    // Moves the base by whole steps only. After 4,000 cycles it advances 3,072, and the other 928
    // still count toward the next step.
    cd_unit.stopwatch_base +=
        (sub_cpu.cycles - cd_unit.stopwatch_base) / cd_timer_step * cd_timer_step;
}

// Drops bit 0 and keeps 13 bits: 0xFF2001 gives 0x1000, the first byte of the wave-RAM window.
std::uint32_t pcm_index(std::uint32_t address) { return (address >> 1) & 0x1FFF; }
bool is_pcm(std::uint32_t address) { return !(address & 0x8000); }

} // namespace

// ---- main side ----

std::uint32_t cd_main_register_read8(std::uint32_t address)
{
    // The mask repeats the 64 registers through the page; the unmapped read still gets the full
    // address.
    const std::uint32_t a = address & 0x3F;
    if (a >= cd_reg_main_end)
        return bus_unmapped_read_byte(address);
    if (a == cd_reg_memory_mode) {
        cd_poll_main(cd_poll_mode);
    } else if (a == cd_reg_sub_flag) {
        // The sub CPU runs up to this moment first, so a flag it set earlier in emulated time is
        // seen.
        cd_catch_up_sub(main_time_in_sub());
        cd_poll_main(cd_poll_sub_flag);
    } else if (is_status(a)) {
        cd_poll_main(cd_poll_status_byte(a));
    }
    return cd_register_byte(a);
}

std::uint32_t cd_main_register_read16(std::uint32_t address)
{
    const std::uint32_t a = address & 0x3E;
    if (a >= cd_reg_main_end)
        return bus_unmapped_read_word(address);
    switch (a) {
    case cd_word_of(cd_reg_memory_mode):
        cd_poll_main(cd_poll_mode);
        break;
    case cd_word_of(cd_reg_led): // the main CPU sees the level-4 vector here
        return read_boot_vector();
    case cd_reg_host_data:
        return cd_data_read_host_word();
    case cd_reg_stopwatch:
        // The base is in sub cycles, so the main CPU's time is converted first.
        return stopwatch(main_time_in_sub());
    default:
        if (is_status(a)) {
            cd_catch_up_sub(main_time_in_sub());
            cd_poll_main(cd_poll_status_word(a));
        }
        break;
    }
    return cd_register_word(a);
}

void cd_main_register_write8(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0x3F;
    const std::uint8_t v = static_cast<std::uint8_t>(value);
    switch (a) {
    case cd_reg_main_interrupt:
        // The request is dropped while the sub CPU masks level 2, and writing 0 cancels nothing.
        if ((v & cd_main_ifl2) && level2_enabled()) {
            // Brings the sub CPU to the moment of the write before the interrupt is raised.
            cd_catch_up_sub(main_time_in_sub());
            level2_request();
        }
        return;
    case cd_reg_sub_control:
        sub_control(v);
        return;
    case cd_reg_write_protect:
        cd_register_byte(cd_reg_write_protect) = v;
        return;
    case cd_reg_memory_mode:
        main_memory_mode(v);
        return;
    // The main CPU owns only flag byte 0x0E, so a write to 0x0F lands there too.
    case cd_reg_main_flag:
    case cd_reg_sub_flag:
        // The wake comes before the store, so polls from before the write still met the old flag.
        cd_wake_sub(cd_poll_main_flag, main_time_in_sub());
        cd_register_byte(cd_reg_main_flag) = v;
        return;
    default:
        // Only the command bytes are left for the main CPU to store; a write to any other register
        // is ignored.
        if (is_command(a)) {
            cd_wake_sub(cd_poll_command_byte(a), main_time_in_sub());
            cd_register_byte(a) = v;
        }
        return;
    }
}

void cd_main_register_write16(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t a = address & 0x3E;
    const std::uint16_t v = static_cast<std::uint16_t>(value);
    switch (a) {
    case cd_reg_main_interrupt:
        // The sub control comes first; the level-2 request needs no catch-up here.
        sub_control(v & 0xFF);
        // The high half of the word is byte 0x00, so IFL2 is tested as 0x0100.
        if ((v & (cd_main_ifl2 << 8)) && level2_enabled())
            level2_request();
        return;
    case cd_word_of(cd_reg_memory_mode):
        // This brings the sub CPU up to date, so it runs to this point under the old write-protect
        // limit; the new one is stored afterwards.
        main_memory_mode(v & 0xFF);
        cd_register_byte(cd_reg_write_protect) = static_cast<std::uint8_t>(v >> 8);
        return;
    case cd_word_of(cd_reg_led):
        write_boot_vector(v);
        return;
    case cd_word_of(cd_reg_main_flag):
        cd_wake_sub(cd_poll_main_flag, main_time_in_sub());
        cd_register_byte(cd_reg_main_flag) = static_cast<std::uint8_t>(v); // the low byte
        return;
    default:
        if (is_command(a)) {
            cd_wake_sub(cd_poll_command_word(a), main_time_in_sub());
            cd_register_word(a) = v;
        }
        return;
    }
}

// ---- sub side ----

std::uint32_t cd_sub_register_read8(std::uint32_t address)
{
    if (is_pcm(address))
        return address & 1 ? cd_pcm_read_byte(pcm_index(address)) : sub_instruction_word() >> 8;
    const std::uint32_t a = address & 0x1FF;
    switch (a) {
    // Sub reads of byte 0x00 return the LED byte and not the main CPU's interrupt flags, which
    // share that array byte.
    case cd_reg_main_interrupt:
    case cd_reg_led:
        return cd_register_byte(cd_reg_led);
    case cd_reg_sub_control:
        // A constant: the main CPU's SRES and SBRQ bits in this byte are not shown to the sub CPU.
        return 1;
    case cd_reg_memory_mode:
        cd_poll_sub(cd_poll_mode);
        break;
    case cd_reg_cdc_mode:
        cd_poll_sub(cd_poll_destination);
        break;
    case cd_reg_cdc_data:
        return cd_data_read_register();
    case cd_reg_main_flag:
        cd_poll_sub(cd_poll_main_flag);
        break;
    case cd_reg_stamp_size:
        cd_poll_sub(cd_poll_graphics);
        break;
    default:
        // An even font address gives the word's high byte, and a mirror address reads the subcode
        // buffer 0x80 lower: 0x185 returns byte 0x105.
        if (is_command(a))
            cd_poll_sub(cd_poll_command_byte(a));
        else if (is_font_data(a))
            return a & 1 ? font_word(a) & 0xFF : font_word(a) >> 8;
        else if (a >= cd_reg_subcode_mirror)
            return cd_register_byte(a - cd_reg_subcode_mirror + cd_reg_subcode_buffer);
        break;
    }
    return cd_register_byte(a);
}

std::uint32_t cd_sub_register_read16(std::uint32_t address)
{
    // The chip's byte fills the low half of the word and the high half is zero.
    if (is_pcm(address))
        return cd_pcm_read_byte(pcm_index(address));
    const std::uint32_t a = address & 0x1FE;
    switch (a) {
    case cd_reg_main_interrupt:
        return cd_register_word(cd_reg_led);
    case cd_word_of(cd_reg_memory_mode):
        cd_poll_sub(cd_poll_mode);
        break;
    case cd_reg_host_data:
        return cd_data_read_host_word();
    case cd_reg_stopwatch:
        return stopwatch(sub_cpu.cycles);
    default:
        if (is_command(a)) {
            // The main CPU catches up first, so command words it wrote earlier in emulated time
            // are there to read.
            cd_catch_up_main(sub_time_in_main());
            cd_poll_sub(cd_poll_command_word(a));
        } else if (is_font_data(a)) {
            return font_word(a);
        } else if (a >= cd_reg_subcode_mirror) {
            return cd_register_word(a - cd_reg_subcode_mirror + cd_reg_subcode_buffer);
        }
        break;
    }
    return cd_register_word(a);
}

void cd_sub_register_write8(std::uint32_t address, std::uint32_t value)
{
    const std::uint8_t v = static_cast<std::uint8_t>(value);
    if (is_pcm(address)) {
        // The chip answers only at odd addresses; a byte written to an even one is dropped.
        if (address & 1)
            cd_pcm_write_byte(pcm_index(address), v);
        return;
    }
    const std::uint32_t a = address & 0x1FF;
    switch (a) {
    case cd_reg_main_interrupt:
        cd_register_byte(cd_reg_led) = v;
        return;
    case cd_reg_sub_control:
        // Active low: a written 0 resets, and a written 1 has no effect.
        if (!(v & cd_sub_res0))
            cd_reset(0);
        return;
    case cd_reg_memory_mode:
        sub_memory_mode(v);
        return;
    case cd_reg_cdc_data:
        cd_data_write_register(v);
        return;
    // Either byte address reaches the sub CPU's own flag; it cannot change the main flag.
    case cd_reg_main_flag:
    case cd_reg_sub_flag:
        cd_wake_main(cd_poll_sub_flag, sub_time_in_main());
        cd_register_byte(cd_reg_sub_flag) = v;
        return;
    case cd_reg_timer:
        timer_write(v);
        return;
    case cd_reg_interrupt_mask:
        mask_write(v);
        return;
    case cd_reg_drive_control:
        drive_control_write(v);
        return;
    default:
        if (is_command(a))
            return; // the main CPU's command words
        // Status bytes wake a polling main CPU before they change. Registers without a case of
        // their own are simply stored.
        if (is_status(a))
            cd_wake_main(cd_poll_status_byte(a), sub_time_in_main());
        cd_register_byte(a) = v;
        return;
    }
}

void cd_sub_register_write16(std::uint32_t address, std::uint32_t value)
{
    const std::uint16_t v = static_cast<std::uint16_t>(value);
    if (is_pcm(address)) {
        // Only the low byte reaches the chip; pcm_index drops bit 0, so the even address selects
        // the same register as the odd one.
        cd_pcm_write_byte(pcm_index(address), static_cast<std::uint8_t>(v));
        return;
    }
    const std::uint32_t a = address & 0x1FE;
    switch (a) {
    case cd_reg_main_interrupt:
        // One word holds both registers: the LED byte in the high half and the reset bit in the
        // low half.
        cd_register_byte(cd_reg_led) = static_cast<std::uint8_t>(v >> 8);
        if (!(v & cd_sub_res0))
            cd_reset(0);
        return;
    case cd_word_of(cd_reg_memory_mode):
        // The high half is the write-protect byte, which the sub CPU cannot change, so it is
        // dropped.
        sub_memory_mode(v & 0xFF);
        return;
    case cd_word_of(cd_reg_cdc_data):
        cd_data_write_register(static_cast<std::uint8_t>(v));
        return;
    case cd_reg_stopwatch:
        // The written value does not matter; any word write clears the count.
        stopwatch_clear();
        return;
    case cd_word_of(cd_reg_sub_flag):
        cd_wake_main(cd_poll_sub_flag, sub_time_in_main());
        cd_register_byte(cd_reg_sub_flag) = static_cast<std::uint8_t>(v);
        return;
    case cd_word_of(cd_reg_timer):
        timer_write(v & 0xFF);
        return;
    case cd_word_of(cd_reg_interrupt_mask):
        mask_write(v & 0xFF);
        return;
    case cd_reg_fader:
        cd_drive_write_fader(v); // sets the CD-audio volume; the word is not stored
        return;
    case cd_reg_command_end:
        // The written value is not kept. The word is zeroed before the command runs, which puts
        // byte 0x4B below 0x10, the sign that an answer is pending.
        cd_register_word(cd_reg_command_end) = 0;
        cd_drive_execute_command();
        return;
    case cd_reg_trace_table:
        // Stored before the start, so the register already holds the new table address when the
        // operation begins at the sub CPU's current time.
        cd_register_word(cd_reg_trace_table) = v;
        cd_graphics_begin(v, sub_cpu.cycles);
        return;
    default:
        if (is_command(a))
            return;
        if (is_status(a))
            cd_wake_main(cd_poll_status_word(a), sub_time_in_main());
        cd_register_word(a) = v;
        return;
    }
}
