// CD register file and the two 68000s' lock step: both sides' accesses and their effects, the
// memory-mode hand-over, interrupts, the interval timer, the stopwatch, the 75 Hz drive tick,
// catch-up, poll sleep and wake, and the end-of-frame rebase. Tiny programs for both CPUs run
// from their bank 0 (words hand-assembled beside their mnemonics); the register pages go
// through the real handlers, wrapped to log each access with its CPU's time.
#include "core/bus_m68k.h"
#include "core/cd/cd_graphics.h"
#include "core/cd/cd_interrupt.h"
#include "core/cd/cd_pcm.h"
#include "core/cd/cd_registers.h"
#include "core/cd/cd_sync.h"
#include "core/cd/cd_unit.h"
#include "core/cpu68000/m68000.h"
#include "core/host_words.h"
#include "core/system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Sub-side time units in one NTSC line. The main CPU counts the same line as 3,420 master clocks,
// so half a line is 1,592 units here and 1,710 clocks there, and a time from one CPU must be
// converted before it is compared with the other's.
constexpr std::uint32_t ntsc_line_units = 3184;
// Clear of everything else placed in bank 0: the sub reset vectors in bytes 0 to 7 and the level-4
// vector word at 0x72.
constexpr std::uint32_t program_at = 0x100;
// Open-bus reads return the instruction word at the CPU's pc, so a test points pc here to get a
// known value. The address lies beyond the test programs, which start at 0x100 and take a few
// words.
constexpr std::uint32_t open_bus_pc = 0x200;
constexpr std::uint16_t open_bus_word = 0xABCD;

// One whole 64 KB bank per CPU, mapped as its bank 0. Tests reach the programs, vectors and stack
// through these arrays without going through a handler.
alignas(4) std::uint8_t main_store[65536];
alignas(4) std::uint8_t sub_store[65536];

// Copies words in the host's own byte order, the order the CPU's direct word fetch expects. The
// destination is a plain byte array, hence memcpy instead of a cast.
void put_words(std::uint8_t *store, std::uint32_t at, std::initializer_list<std::uint16_t> words)
{
    for (std::uint16_t w : words) {
        std::memcpy(store + at, &w, 2);
        at += 2;
    }
}

struct access {
    char cpu; // 'm' main, 's' sub
    bool write;
    std::uint32_t address;
    // Main entries are in master clocks and sub entries in sub units, so entries of different CPUs
    // compare only after cd_to_main_time or cd_to_sub_time.
    std::uint32_t time; // the accessing CPU's cycles
};
// Shared by both CPUs and in order of the calls, not of time: an access that catches the other CPU
// up is logged before the accesses made during that catch-up, even if those carry earlier times.
std::vector<access> accesses;

// Handlers that log each access with the accessing CPU's time, then pass it on.
template <char Cpu, std::uint32_t (*Read)(std::uint32_t)> std::uint32_t logged_read(std::uint32_t a)
{
    // Logged before the real handler runs, because the handler can move the clock: a read that
    // goes to sleep sets cycles to the end of the run, and the log needs the time the read began.
    accesses.push_back({Cpu, false, a, (Cpu == 'm' ? main_cpu : sub_cpu).cycles});
    return Read(a);
}
template <char Cpu, void (*Write)(std::uint32_t, std::uint32_t)>
void logged_write(std::uint32_t a, std::uint32_t v)
{
    // The same order as for reads. The writer's own time is what a sleeping CPU is later expected
    // to wake at, so it is taken before the write has any effect.
    accesses.push_back({Cpu, true, a, (Cpu == 'm' ? main_cpu : sub_cpu).cycles});
    Write(a, v);
}

// Puts a CPU at program_at with time 0 and no trace of earlier polling, interrupts or sleep. Only
// bank 0 is mapped here; the register page is added by SetUp.
void clear_cpu(m68000_cpu &c, std::uint8_t *store)
{
    // The null entries mean bank 0 has no handlers, so fetches and data accesses go straight to
    // the store and never appear in the log.
    c.memory_map[0] = {store, nullptr, nullptr, nullptr, nullptr};
    c.cycles = 0;
    c.cycle_target = 0;
    // A set of bits: 1 after a STOP instruction, 2 while held by reset or bus request, and 1
    // shifted by the register's offset while asleep on it. Waiting on register 0x0E gives 1 << 14
    // = 0x4000. The CPU runs only when it is 0.
    c.stopped = 0;
    // Left-over poll history could count towards the three reads that put a CPU to sleep, so each
    // start forgets it.
    c.poll_pc = c.poll_cycle_limit = c.poll_flags = 0;
    c.pc = program_at;
    // Supervisor state is needed for the STOP programs, since STOP is a privileged instruction.
    c.supervisor = 4;
    // Mask level 7 keeps the CPU from taking levels 1 to 6. Tests can then inspect interrupt_level
    // while the program stays in its loop, with no handler needed in the store.
    c.interrupt_mask = 0x700;
    c.interrupt_level = 0;
    c.cycle_ratio = 0x100000;
    c.address_error_enabled = 0;
    c.registers[15] = 0x8000;
}

// The table tests call SetUp again for each row, so it has to restore whatever a row or an earlier
// test may have changed. State left out of it would leak from one row into the next.
class CdRegisters : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set each time because one test switches to the plain console, where the CD register page
        // does not answer.
        system_type = system_mcd;
        std::memset(main_store, 0, sizeof main_store);
        std::memset(sub_store, 0, sizeof sub_store);
        std::memset(cd_unit.registers, 0, sizeof cd_unit.registers);
        // Bank 0 holds the unit's boot ROM, so the level-4 vector is found in main_store. The
        // vector test also tries bank 64.
        cd_unit.boot_bank = 0;
        cd_unit.cycles_per_line = ntsc_line_units;
        cd_unit.line_start = 0;
        cd_unit.stopwatch_base = 0;
        cd_unit.timer_countdown = 0;
        cd_unit.pending_interrupts = 0;
        cd_unit.word_ram_swap_request = 0;
        // With the accumulator at 0 the first 75 Hz tick falls on a predictable line, which the
        // drive command test counts.
        cd_drive.tick_accumulator = 0;
        cd_graphics_state.due_time = 0;
        clear_cpu(main_cpu, main_store);
        clear_cpu(sub_cpu, sub_store);
        // Page 0xA1 covers 0xA10000 to 0xA1FFFF. Programs reach the real handlers through these
        // wrappers, while a direct call from a test body skips the log.
        main_cpu.memory_map[0xA1] = {m68000_dummy_page,
                                     logged_read<'m', bus_control_read_byte>,
                                     logged_read<'m', bus_control_read_word>,
                                     logged_write<'m', bus_control_write_byte>,
                                     logged_write<'m', bus_control_write_word>};
        sub_cpu.memory_map[0xFF] = {m68000_dummy_page,
                                    logged_read<'s', cd_sub_register_read8>,
                                    logged_read<'s', cd_sub_register_read16>,
                                    logged_write<'s', cd_sub_register_write8>,
                                    logged_write<'s', cd_sub_register_write16>};
        // Sub reset vectors: stack 0x8000, start at the program.
        put_words(sub_store, 0, {0x0000, 0x8000, 0x0000, program_at});
        // Level 4 is vector 28, at 28 x 4 = 0x70, so its low word is at 0x72. Main register word
        // 0x06 reads this value.
        put_words(main_store, 0x72, {0x0FFF}); // low word of the level-4 vector
        put_words(main_store, open_bus_pc, {open_bus_word});
        park(main_store);
        park(sub_store);
        // Comes last so that a repeated SetUp starts the next row with an empty log.
        accesses.clear();
    }

    // bra.s * at the program start: runs without touching any register.
    static void park(std::uint8_t *store) { put_words(store, program_at, {0x60FE}); }
    // Both CPUs held: a line then only steps the peripherals.
    static void hold_both() { main_cpu.stopped = sub_cpu.stopped = 2; }

    // Picks one CPU's reads of exactly one address, in the order they were made. A register seen
    // at a mirror or from the other side has a different address and is not matched.
    static std::vector<access> reads_of(char cpu, std::uint32_t address)
    {
        std::vector<access> out;
        for (const access &a : accesses)
            if (a.cpu == cpu && !a.write && a.address == address)
                out.push_back(a);
        return out;
    }
    // The pointer leads into the shared log, so it holds only until another access is logged or
    // the log is cleared. Null means that CPU never wrote the address.
    static const access *first_write(char cpu, std::uint32_t address)
    {
        for (const access &a : accesses)
            if (a.cpu == cpu && a.write && a.address == address)
                return &a;
        return nullptr;
    }
};

using byte_list = std::vector<std::pair<std::uint32_t, std::uint8_t>>;

// The defaults let a row name only what it cares about. The rows use designated initializers,
// which have to follow the order of these members. In the expected results -1 means not checked,
// so those fields are signed and wider than the values they hold; 0 is a real expectation.
struct register_case {
    const char *why;
    byte_list before = {};
    std::uint32_t sub_stopped_before = 0;
    std::uint8_t pending_before = 0;
    char side;    // 'm' or 's'
    bool write;
    int width;    // 8 or 16
    std::uint32_t address;
    std::uint32_t value = 0;
    long read = -1; // expected result of a read
    byte_list after = {};
    int pending_after = -1;
    long sub_stopped_after = -1;
};

// Calls the handler for the row's side and width directly, with no instruction executed, so the
// access happens at whatever cycles and pc the test has set. A write leaves the result at 0.
void perform(const register_case &c, std::uint32_t &result)
{
    result = 0;
    if (c.side == 'm') {
        if (c.write)
            (c.width == 8 ? bus_control_write_byte : bus_control_write_word)(c.address, c.value);
        else
            result = (c.width == 8 ? bus_control_read_byte : bus_control_read_word)(c.address);
    } else {
        if (c.write)
            (c.width == 8 ? cd_sub_register_write8 : cd_sub_register_write16)(c.address, c.value);
        else
            result = (c.width == 8 ? cd_sub_register_read8 : cd_sub_register_read16)(c.address);
    }
}

// Pending interrupts use bit 1 << level: level 1 is 0x02, level 2 is 0x04, level 4 is 0x10. Word
// writes split into two bytes with separate effects: 0x0100 to 0xA12000 requests level 2 with its
// high byte and holds the sub CPU in reset with its low byte. The font rows take colour byte 0x21
// and bits 0x8001: a set bit gives 2 and a clear bit 1, so the top nibble 1000 becomes 0x2111 and
// the bottom nibble 0001 becomes 0x1112.
const register_case register_cases[] = {
    {.why = "a level-2 request waits for the sub CPU's enable",
     .side = 'm', .write = true, .width = 8, .address = 0xA12000, .value = 0x01,
     .after = {{0x00, 0x00}}, .pending_after = 0},
    {.why = "an enabled level-2 request shows in the main CPU's view",
     .before = {{0x33, 0x04}, {0x00, 0x80}},
     .side = 'm', .write = true, .width = 8, .address = 0xA12000, .value = 0x01,
     .after = {{0x00, 0x81}}, .pending_after = 0x04},
    {.why = "a word write of 0x0100 requests level 2 and also writes the sub control",
     .before = {{0x33, 0x04}, {0x01, 0x01}}, .sub_stopped_before = 0,
     .side = 'm', .write = true, .width = 16, .address = 0xA12000, .value = 0x0100,
     .after = {{0x00, 0x01}, {0x01, 0x00}}, .pending_after = 0x04, .sub_stopped_after = 2},
    {.why = "releasing the sub CPU from reset restarts it",
     .before = {{0x01, 0x02}}, .sub_stopped_before = 2,
     .side = 'm', .write = true, .width = 8, .address = 0xA12001, .value = 0x01,
     .after = {{0x01, 0x01}}, .sub_stopped_after = 0},
    {.why = "a bus request holds the running sub CPU",
     .before = {{0x01, 0x01}},
     .side = 'm', .write = true, .width = 8, .address = 0xA12001, .value = 0x03,
     .after = {{0x01, 0x03}}, .sub_stopped_after = 2},
    {.why = "the main CPU's word write of 0x0E stores its low byte",
     .side = 'm', .write = true, .width = 16, .address = 0xA1200E, .value = 0x1234,
     .after = {{0x0E, 0x34}, {0x0F, 0x00}}},
    {.why = "a main byte write of 0x0F lands in the main flag",
     .side = 'm', .write = true, .width = 8, .address = 0xA1200F, .value = 0x77,
     .after = {{0x0E, 0x77}, {0x0F, 0x00}}},
    {.why = "the main CPU's 64 bytes repeat through the page",
     .side = 'm', .write = true, .width = 8, .address = 0xA120D2, .value = 0x5A,
     .after = {{0x12, 0x5A}}},
    {.why = "the high byte of a main word write of 0x02 is the write protect",
     .side = 'm', .write = true, .width = 16, .address = 0xA12002, .value = 0x3F00,
     .after = {{0x02, 0x3F}}},
    {.why = "the main CPU cannot write the status words",
     .before = {{0x20, 0x11}},
     .side = 'm', .write = true, .width = 16, .address = 0xA12020, .value = 0xBEEF,
     .after = {{0x20, 0x11}, {0x21, 0x00}}},
    {.why = "main reads above 0x2F see the open bus",
     .side = 'm', .write = false, .width = 8, .address = 0xA12030, .read = open_bus_word >> 8},
    {.why = "main word reads above 0x2F see the open bus",
     .side = 'm', .write = false, .width = 16, .address = 0xA1203E, .read = open_bus_word},
    {.why = "main word 0x06 reads the boot ROM's level-4 vector",
     .side = 'm', .write = false, .width = 16, .address = 0xA12006, .read = 0x0FFF},
    {.why = "the sub CPU cannot write the command words",
     .before = {{0x12, 0x11}},
     .side = 's', .write = true, .width = 8, .address = 0xFF8012, .value = 0x99,
     .after = {{0x12, 0x11}}},
    {.why = "the sub CPU's status word writes are stored",
     .side = 's', .write = true, .width = 16, .address = 0xFF8020, .value = 0xBEEF,
     .after = {{0x20, 0xBE}, {0x21, 0xEF}}},
    {.why = "the sub word write of 0x0E stores its low byte in the sub flag",
     .side = 's', .write = true, .width = 16, .address = 0xFF800E, .value = 0xAA55,
     .after = {{0x0E, 0x00}, {0x0F, 0x55}}},
    {.why = "a sub byte write of 0x00 sets the LED byte, not the main view",
     .before = {{0x00, 0x81}},
     .side = 's', .write = true, .width = 8, .address = 0xFF8000, .value = 0x03,
     .after = {{0x06, 0x03}, {0x00, 0x81}}},
    {.why = "a sub reset-bit write of 0 resets the unit's registers above 0x03",
     .before = {{0x01, 0x01}, {0x03, 0x05}, {0x10, 0x77}, {0x21, 0x66}, {0x33, 0x04}},
     .side = 's', .write = true, .width = 8, .address = 0xFF8001, .value = 0x00,
     .after = {{0x01, 0x01}, {0x03, 0x05}, {0x10, 0x00}, {0x21, 0x00}, {0x33, 0x00},
               {0x07, 0x01}, {0x36, 0x01}}},
    {.why = "a sub reset-bit write of 1 stores nothing and resets nothing",
     .before = {{0x10, 0x77}},
     .side = 's', .write = true, .width = 8, .address = 0xFF8001, .value = 0x01,
     .after = {{0x01, 0x00}, {0x10, 0x77}}},
    {.why = "a sub word write of 0x00 with bit 0 set only sets the LED byte",
     .before = {{0x10, 0x77}},
     .side = 's', .write = true, .width = 16, .address = 0xFF8000, .value = 0x5501,
     .after = {{0x06, 0x55}, {0x00, 0x00}, {0x01, 0x00}, {0x10, 0x77}}},
    {.why = "the sub CPU reads byte 0x01 as 1",
     .side = 's', .write = false, .width = 8, .address = 0xFF8001, .read = 1},
    {.why = "the sub CPU's word 0x00 is the LED word",
     .before = {{0x06, 0x55}, {0x07, 0x01}},
     .side = 's', .write = false, .width = 16, .address = 0xFF8000, .read = 0x5501},
    {.why = "font word 0x50 expands the top nibble of the font bits",
     .before = {{0x4D, 0x21}, {0x4E, 0x80}, {0x4F, 0x01}},
     .side = 's', .write = false, .width = 16, .address = 0xFF8050, .read = 0x2111},
    {.why = "font word 0x56 expands the bottom nibble",
     .before = {{0x4D, 0x21}, {0x4E, 0x80}, {0x4F, 0x01}},
     .side = 's', .write = false, .width = 16, .address = 0xFF8056, .read = 0x1112},
    {.why = "a font byte is half of its word",
     .before = {{0x4D, 0x21}, {0x4E, 0x80}, {0x4F, 0x01}},
     .side = 's', .write = false, .width = 8, .address = 0xFF8057, .read = 0x12},
    {.why = "the subcode buffer repeats above 0x180",
     .before = {{0x101, 0x42}},
     .side = 's', .write = false, .width = 8, .address = 0xFF8181, .read = 0x42},
    {.why = "the sub register file repeats through the bank",
     .before = {{0x31, 0x42}},
     .side = 's', .write = false, .width = 8, .address = 0xFFFE31, .read = 0x42},
    {.why = "the mask copies the level-2 enable into the main CPU's view",
     .side = 's', .write = true, .width = 8, .address = 0xFF8033, .value = 0x04,
     .after = {{0x33, 0x04}, {0x00, 0x80}}},
    {.why = "a mask write drops a pending level 1 it disables, keeps the others",
     .before = {{0x33, 0x06}}, .pending_before = 0x06,
     .side = 's', .write = true, .width = 8, .address = 0xFF8033, .value = 0x00,
     .after = {{0x33, 0x00}, {0x00, 0x00}}, .pending_after = 0x04},
    {.why = "the drive command word is cleared whatever is written",
     .before = {{0x4A, 0xFF}, {0x4B, 0xFF}},
     .side = 's', .write = true, .width = 16, .address = 0xFF804A, .value = 0x1234,
     .after = {{0x4A, 0x00}, {0x4B, 0x00}}},
    {.why = "drive control bit 2 rising raises level 4",
     .side = 's', .write = true, .width = 8, .address = 0xFF8037, .value = 0x04,
     .after = {{0x37, 0x04}}, .pending_after = 0x10},
    {.why = "drive control bit 2 already set raises nothing",
     .before = {{0x37, 0x04}},
     .side = 's', .write = true, .width = 8, .address = 0xFF8037, .value = 0x05,
     .after = {{0x37, 0x05}}, .pending_after = 0},
    {.why = "a drive control word write only stores",
     .side = 's', .write = true, .width = 16, .address = 0xFF8036, .value = 0x0004,
     .after = {{0x37, 0x04}}, .pending_after = 0},
    {.why = "the timer's word write stores only the interval byte",
     .before = {{0x30, 0x12}},
     .side = 's', .write = true, .width = 16, .address = 0xFF8030, .value = 0x3456,
     .after = {{0x30, 0x12}, {0x31, 0x56}}},
    {.why = "the fader word is not stored",
     .side = 's', .write = true, .width = 16, .address = 0xFF8034, .value = 0x8000,
     .after = {{0x34, 0x00}, {0x35, 0x00}}},
};

// Each row sets register bytes, makes one access and compares only the bytes and states it names.
TEST_F(CdRegisters, AccessesOfBothSidesHaveTheirEffects)
{
    for (const register_case &c : register_cases) {
        SCOPED_TRACE(c.why);
        // Starts the row from zeroed registers; the preset values below must come after it or they
        // would be wiped.
        SetUp();
        // Stored straight into the register file, so the presets themselves raise no interrupt and
        // reset nothing.
        for (auto [a, v] : c.before)
            cd_register_byte(a) = v;
        sub_cpu.stopped = c.sub_stopped_before;
        cd_unit.pending_interrupts = c.pending_before;
        // Gives open-bus rows their value: the word at this pc is 0xABCD, so a read of even byte
        // 0xA12030 gives 0xAB.
        main_cpu.pc = open_bus_pc;
        std::uint32_t result;
        perform(c, result);
        // Lets writes, and reads with no expected value, pass without a check.
        if (c.read >= 0) {
            EXPECT_EQ(result, static_cast<std::uint32_t>(c.read));
        }
        for (auto [a, v] : c.after)
            EXPECT_EQ(cd_register_byte(a), v) << "register byte " << std::hex << a;
        if (c.pending_after >= 0) {
            EXPECT_EQ(cd_unit.pending_interrupts, c.pending_after);
        }
        if (c.sub_stopped_after >= 0) {
            EXPECT_EQ(sub_cpu.stopped, static_cast<std::uint32_t>(c.sub_stopped_after));
        }
    }
}

// The vector word lives in the boot ROM image, not in the register file, and the ROM's bank
// depends on boot_bank. Both places are tried: bank 0, and bank 64 at 0x400000.
TEST_F(CdRegisters, TheMainCpuRewritesTheLevel4VectorOfTheUnitsBootRom)
{
    alignas(4) static std::uint8_t cartridge_side[65536];
    for (std::uint8_t bank : {0, 64}) {
        SCOPED_TRACE(int(bank));
        SetUp();
        cd_unit.boot_bank = bank;
        std::uint8_t *rom = bank ? cartridge_side : main_store;
        // Only the base is replaced, so the handler has to find the ROM through the main CPU's map
        // at the bank named by boot_bank.
        main_cpu.memory_map[bank].base = rom;
        bus_control_write_word(0xA12006, 0x1234);
        EXPECT_EQ(host_word_read(rom, 0x72), 0x1234);
        EXPECT_EQ(bus_control_read_word(0xA12006), 0x1234u);
        bus_control_write_byte(0xA12006, 0x55); // byte writes are ignored
        EXPECT_EQ(bus_control_read_word(0xA12006), 0x1234u);
    }
}

// Only odd addresses lead to the chip, so its index is the offset divided by two: 0xFF2001 is
// index 0x1000, the start of the wave-RAM window, and 0xFF2003 is index 0x1001.
TEST_F(CdRegisters, TheSubCpuReachesThePcmChipBelow0xFF8000OnOddBytes)
{
    cd_pcm_reset();
    cd_sub_register_write8(0xFF2001, 0x5A); // wave-RAM window, first byte
    cd_sub_register_write8(0xFF2002, 0x77); // even: nothing there
    cd_sub_register_write16(0xFF2002, 0x1234); // a word writes its low byte
    EXPECT_EQ(cd_sub_register_read8(0xFF2001), 0x5Au);
    // The chip fills only the low half of the word and the high half reads as 0, unlike a byte
    // read of the even address, which gives the open bus.
    EXPECT_EQ(cd_sub_register_read16(0xFF2000), 0x005Au);
    EXPECT_EQ(cd_sub_register_read8(0xFF2003), 0x34u);
    // SetUp puts the open-bus word in the main store only, so the sub store needs its own copy.
    sub_cpu.pc = open_bus_pc;
    put_words(sub_store, open_bus_pc, {open_bus_word});
    EXPECT_EQ(cd_sub_register_read8(0xFF2000), open_bus_word >> 8u)
        << "an even byte reads the instruction word's high byte";
}

TEST_F(CdRegisters, TheCdPageIsOpenBusOnTheMegaDrive)
{
    system_type = system_md;
    // A value different from both the open-bus byte 0xAB and the 0x99 written below, so a read or
    // write that still reached the register file would show.
    cd_register_byte(0x12) = 0x34;
    main_cpu.pc = open_bus_pc;
    EXPECT_EQ(bus_control_read_byte(0xA12012), open_bus_word >> 8);
    bus_control_write_byte(0xA12012, 0x99);
    EXPECT_EQ(cd_register_byte(0x12), 0x34);
}

// Mode byte before, swap request before, the write, then the new byte and request.
struct mode_case {
    const char *why;
    char side;
    std::uint8_t before;
    std::uint8_t swap_before;
    std::uint8_t value;
    std::uint8_t after;
    std::uint8_t swap_after;
};

// Bits of the mode byte as the rows use them: 0x01 RET, 0x02 DMNA, 0x04 the 1M layout, 0x18 the
// priority mode, 0xC0 the program-RAM window bank. The main CPU changes the window bank and asks
// for word RAM; the sub CPU changes the layout, priority and RET. The request flag remembers a
// demand across a layout change: from 0x05 back to 2M, a waiting request gives 0x02 and the sub
// CPU keeps the RAM, while no request gives 0x01.
const mode_case mode_cases[] = {
    {"main asks for 2M word RAM: DMNA set, RET cleared", 'm', 0x01, 0, 0x02, 0x02, 1},
    {"main without DMNA keeps the 2M flags", 'm', 0x01, 0, 0x00, 0x01, 0},
    {"main picks the program-RAM window bank", 'm', 0x01, 0, 0xC0, 0xC1, 0},
    {"main asks for a 1M swap", 'm', 0x05, 0, 0x02, 0x05, 1},
    {"main without DMNA in 1M still shows DMNA", 'm', 0x04, 0, 0x00, 0x06, 0},
    {"main never changes the layout", 'm', 0x01, 0, 0x04, 0x01, 0},
    {"sub hands 2M word RAM back: RET set, DMNA and the request cleared", 's', 0x02, 1, 0x01,
     0x01, 0},
    {"sub clearing RET in 2M leaves RET set", 's', 0x01, 0, 0x00, 0x01, 0},
    {"sub sets the priority mode without a layout change", 's', 0x01, 0, 0x19, 0x19, 0},
    {"sub switches to 1M with RET 0", 's', 0x01, 0, 0x04, 0x04, 0},
    {"sub switches to 1M with RET 1 and drops the request", 's', 0x01, 1, 0x05, 0x05, 0},
    {"sub back to 2M with a swap requested: RET 0, DMNA 1", 's', 0x05, 1, 0x00, 0x02, 1},
    {"sub back to 2M with no request: RET 1, DMNA 0", 's', 0x05, 0, 0x00, 0x01, 0},
    {"the window bank bits survive a sub write", 's', 0xC1, 0, 0x04, 0xC4, 0},
};

TEST_F(CdRegisters, MemoryModeWritesFollowTheHandOverProtocol)
{
    for (const mode_case &c : mode_cases) {
        SCOPED_TRACE(c.why);
        SetUp();
        // The starting byte is stored directly, since a write through a handler would already
        // follow the protocol being tested.
        cd_register_byte(0x03) = c.before;
        cd_unit.word_ram_swap_request = c.swap_before;
        if (c.side == 'm')
            bus_control_write_byte(0xA12003, c.value);
        else
            cd_sub_register_write8(0xFF8003, c.value);
        EXPECT_EQ(cd_register_byte(0x03), c.after);
        EXPECT_EQ(cd_unit.word_ram_swap_request, c.swap_after);
    }
}

// Checks the memory maps rather than the mode byte. In 2M the main CPU sees one undivided word
// RAM; in 1M each CPU has one of two banks, and RET decides which.
TEST_F(CdRegisters, LayoutAndOwnerWritesSwitchTheBanksBothCpusSee)
{
    // Builds the unit's real maps, since the fixture maps only bank 0 and the register pages.
    cd_setup();
    cd_reset(1);
    const std::uint8_t *main_word_ram = main_cpu.memory_map[0x20].base;
    EXPECT_EQ(main_word_ram, cd_unit.word_ram_2m);

    cd_sub_register_write8(0xFF8003, 0x04); // 1M, RET 0
    EXPECT_EQ(main_cpu.memory_map[0x20].base, cd_unit.word_ram_banks[0]);
    EXPECT_EQ(sub_cpu.memory_map[0x0C].base, cd_unit.word_ram_banks[1]);
    cd_sub_register_write8(0xFF8003, 0x05); // RET 1 swaps the banks
    EXPECT_EQ(main_cpu.memory_map[0x20].base, cd_unit.word_ram_banks[1]);
    EXPECT_EQ(sub_cpu.memory_map[0x0C].base, cd_unit.word_ram_banks[0]);
    // RET stays 1 and no swap is waiting, so the return to 2M leaves the main CPU as owner.
    cd_sub_register_write8(0xFF8003, 0x01); // back to 2M
    EXPECT_EQ(main_cpu.memory_map[0x20].base, cd_unit.word_ram_2m);

    // The main CPU loses the program-RAM window while the sub CPU runs on its own bus.
    bus_control_write_byte(0xA12001, 0x01);
    EXPECT_EQ(main_cpu.memory_map[0x02].read_byte, bus_unmapped_read_byte);
    bus_control_write_byte(0xA12001, 0x03);
    EXPECT_EQ(main_cpu.memory_map[0x02].read_byte, nullptr);
    // The window bank is in bits 6 and 7, so 0x40 selects bank 1, and banks are 0x20000 bytes
    // apart.
    bus_control_write_byte(0xA12003, 0x40); // window bank 1
    EXPECT_EQ(main_cpu.memory_map[0x02].base, cd_unit.program_ram + 0x20000);
}

// The CPU is shown the highest level that is both pending and enabled, held as level << 8. A
// disabled level raised here stays pending until it is enabled.
TEST_F(CdRegisters, PendingLevelsReachTheSubCpuThroughTheMask)
{
    // 0x14 is (1 << 2) | (1 << 4).
    cd_sub_register_write8(0xFF8033, 0x14); // levels 2 and 4 enabled
    cd_raise_interrupt(4);
    EXPECT_EQ(sub_cpu.interrupt_level, 4u << 8);
    cd_raise_interrupt(3); // disabled: pending but not seen
    EXPECT_EQ(sub_cpu.interrupt_level, 4u << 8);
    bus_control_write_byte(0xA12000, 0x01);
    EXPECT_EQ(cd_register_byte(0x00), 0x81);
    // Taking level 4 uncovers the next enabled one. Level 3 is pending too but disabled, so level
    // 2 is shown.
    EXPECT_EQ(cd_acknowledge_interrupt(4), -1);
    EXPECT_EQ(sub_cpu.interrupt_level, 2u << 8);
    cd_acknowledge_interrupt(2);
    EXPECT_EQ(cd_register_byte(0x00), 0x80) << "the main CPU sees its request taken";
    EXPECT_EQ(sub_cpu.interrupt_level, 0u);
    // 0x1C adds bit 3 to the mask; no new request is made, so the level 3 raised earlier must have
    // been kept.
    cd_sub_register_write8(0xFF8033, 0x1C);
    EXPECT_EQ(sub_cpu.interrupt_level, 3u << 8) << "enabling shows the waiting level 3";
}

// The reset that the sub control gives clears the CPU's input, so a level-2 request in the
// same word must come after it to survive.
TEST_F(CdRegisters, ALevel2RequestInTheWordThatReleasesTheSubCpuReachesIt)
{
    // Bus request set and reset held, the state from which the word below releases the sub CPU.
    cd_register_byte(0x01) = 0x02;
    sub_cpu.stopped = 2;
    // Level 2 has to be enabled first, because a request made while it is disabled is dropped.
    cd_sub_register_write8(0xFF8033, 0x04);
    bus_control_write_word(0xA12000, 0x0101);
    EXPECT_EQ(sub_cpu.stopped, 0u);
    EXPECT_EQ(sub_cpu.interrupt_level, 2u << 8);
    EXPECT_EQ(cd_register_byte(0x00), 0x81);
}

// Expiry is counted from the time of the write and not from the start of the line. The interval is
// the written byte x 1,536 units, so 2 gives 3,072.
TEST_F(CdRegisters, TheTimerExpiresEveryIntervalFromTheWriteAndKeepsTheRemainder)
{
    hold_both();
    cd_register_byte(0x33) = 0x08;
    const std::uint32_t written = 1000; // mid-line
    sub_cpu.cycles = written;
    cd_sub_register_write8(0xFF8031, 0x02); // 3,072 units
    std::uint32_t next_deadline = written + 3072;
    for (int line = 0; line < 40; ++line) {
        // Worked out before the line runs, because cd_run_line moves line_start on to the next
        // line.
        const std::uint32_t end = cd_unit.line_start + ntsc_line_units;
        main_cpu.cycles = sub_cpu.cycles = 0; // held CPUs take the whole slice anyway
        cd_run_line((line + 1) * 3420u);
        const bool due = end >= next_deadline;
        EXPECT_EQ((cd_unit.pending_interrupts & 0x08) != 0, due) << "line ending at " << end;
        if (due)
            next_deadline += 3072;
        // Cleared after every line so that the next check sees only an expiry from that line.
        cd_unit.pending_interrupts = 0;
    }
    cd_sub_register_write8(0xFF8031, 0x00);
    cd_run_line(41 * 3420u);
    EXPECT_EQ(cd_unit.timer_countdown, 0) << "0 stops the timer";
    EXPECT_EQ(cd_unit.pending_interrupts, 0);
}

// Clearing the stopwatch removes whole steps but keeps the part of a step already elapsed, so the
// next step comes sooner than 1,536 units after the clear.
TEST_F(CdRegisters, TheStopwatchCountsFromItsClearAndKeepsItsPhaseAcrossFrames)
{
    cd_unit.stopwatch_base = 100;
    // 100 + 7,680 = 7,780, and the clear comes at 8,480. The count must reach 1 at 7,780 + 1,536 =
    // 9,316, only 836 units after the clear; counting from the clear itself would still give 0
    // there.
    const std::uint32_t grid = 100 + 5 * 1536; // the steps stay on the grid from before
    const std::uint32_t cleared = grid + 700;
    sub_cpu.cycles = cleared;
    // A word write clears whatever its value: 0xFFFF is written and the next read gives 0.
    cd_sub_register_write16(0xFF800C, 0xFFFF);
    const auto expected = [&](std::uint32_t t) { return ((t - grid) / 1536) & 0xFFF; };
    const std::uint32_t frame = 262 * ntsc_line_units;

    for (std::uint32_t t : {cleared, grid + 1535, grid + 1536, grid + 40 * 1536 + 9, frame - 1}) {
        sub_cpu.cycles = t;
        EXPECT_EQ(cd_sub_register_read16(0xFF800C), expected(t)) << "sub time " << t;
    }
    main_cpu.cycles = 3420 * 100 + 17;
    EXPECT_EQ(bus_control_read_word(0xA1200C), expected(cd_to_sub_time(main_cpu.cycles)))
        << "the main CPU reads it at its own time";

    // The rebase must move the stopwatch's base with the clock. At the frame's end, 834,208, the
    // count is (834,208 - 7,780) / 1,536 = 538, and it has to read 538 again when the sub time
    // becomes 0.
    sub_cpu.cycles = frame;
    cd_rebase_cycles(frame);
    EXPECT_EQ(sub_cpu.cycles, 0u);
    for (std::uint32_t t : {frame, frame + 1, frame + 7 * 1536 + 3}) {
        sub_cpu.cycles = t - frame;
        EXPECT_EQ(cd_sub_register_read16(0xFF800C), expected(t)) << "next frame, sub time " << t;
    }

    sub_cpu.cycles = 0;
    cd_unit.stopwatch_base = 0;
    // Unlike the word write, the two bytes set the count, here to its highest value 0xFFF, so one
    // more step of 1,536 units brings the 12-bit count back to 0.
    cd_sub_register_write8(0xFF800C, 0x0F); // byte writes store
    cd_sub_register_write8(0xFF800D, 0xFF);
    EXPECT_EQ(cd_sub_register_read16(0xFF800C), 0xFFFu);
    sub_cpu.cycles = 1536;
    EXPECT_EQ(cd_sub_register_read16(0xFF800C), 0x000u) << "wraps after 0xFFF";
}

// Both CPUs are held, so nothing but the peripherals stepped at each line can produce the answer.
TEST_F(CdRegisters, ADriveCommandIsAnsweredWithLevel4AtTheNext75HzTick)
{
    hold_both();
    cd_register_byte(0x33) = 0x10;
    // The value does not matter: a word write here clears the command word, and that zero is what
    // the drive answers.
    cd_sub_register_write16(0xFF804A, 0xFFFF);
    int answered_at = -1;
    for (int line = 1; line <= 300 && answered_at < 0; ++line) {
        cd_run_line(line * 3420u);
        if (cd_unit.pending_interrupts & 0x10)
            answered_at = line;
    }
    // 2,000,000 / (3 x 3,184) lines per tick.
    EXPECT_EQ(answered_at, 210);
    EXPECT_EQ(cd_register_byte(0x4B), 0xF0);
    EXPECT_EQ(sub_cpu.interrupt_level, 4u << 8);

    cd_unit.pending_interrupts = 0; // the answer byte stays taken: no more level 4
    for (int line = 211; line <= 630; ++line)
        cd_run_line(line * 3420u);
    EXPECT_EQ(cd_unit.pending_interrupts, 0);
}

// Spin loops: tst.b or tst.w (flag).l; beq.s back; then park. Writers: a short dbra delay,
// then move.b #1,(flag).l; then park.
constexpr std::uint16_t tst_b = 0x4A39, tst_w = 0x4A79;
// Bit 14, for register 0x0E, the main flag.
constexpr std::uint32_t mask_of_main_flag = 0x4000;
// The tst takes six bytes and beq.s sits at program_at + 6; its displacement of -8 counts from
// program_at + 8 and leads back to the tst. Once the flag is non-zero the CPU falls through to the
// park at program_at + 8, the pc the tests look for.
void spin_on(std::uint8_t *store, std::uint16_t tst, std::uint32_t flag)
{
    put_words(store, program_at,
              {tst, std::uint16_t(flag >> 16), std::uint16_t(flag), 0x67F8, 0x60FE});
}
// The count goes to d0 and dbra branches to itself until it runs out, so a count of N executes
// dbra N + 1 times. The delay gives the spinning CPU time for its three reads before the flag is
// written.
void write_after_delay(std::uint8_t *store, std::uint16_t loops, std::uint32_t flag)
{
    put_words(store, program_at,
              {0x303C, loops, 0x51C8, 0xFFFE, 0x13FC, 0x0001, std::uint16_t(flag >> 16),
               std::uint16_t(flag), 0x60FE});
}

// The two addresses name the same register, or a byte of the same word, as seen from each CPU's
// own page.
struct spin_case {
    const char *why;
    char spinner;
    std::uint16_t tst;
    std::uint32_t read_address;  // what the spinner reads
    std::uint32_t write_address; // what the other CPU writes
    std::uint16_t delay_loops;
};

// The delays differ because a CPU cycle is 4 sub units but 7 master clocks: 64 loops of 10 cycles
// take 2,560 of the sub side's 3,184, and 32 loops take 2,240 of the main side's 3,420. Each write
// therefore lands late in the line but inside it. In the last two rows a wait on a whole word must
// end when only its odd byte is written.
const spin_case spin_cases[] = {
    {"the main CPU waits for the sub flag", 'm', tst_b, 0xA1200F, 0xFF800F, 64},
    {"the sub CPU waits for the main flag", 's', tst_b, 0xFF800E, 0xA1200E, 32},
    {"the main CPU waits for a status byte", 'm', tst_b, 0xA12021, 0xFF8021, 64},
    {"the sub CPU waits for a command byte", 's', tst_b, 0xFF8011, 0xA12011, 32},
    {"a byte write wakes the main CPU's status-word wait", 'm', tst_w, 0xA12020, 0xFF8021, 64},
    {"a byte write wakes the sub CPU's command-word wait", 's', tst_w, 0xFF8010, 0xA12011, 32},
};

// The third read of an unchanged flag from the same instruction puts the CPU to sleep; the other
// CPU's write wakes it with its clock set to the moment of the write.
TEST_F(CdRegisters, ACpuSpinningOnAFlagSleepsOnTheThirdReadAndWakesAtTheWritersTime)
{
    for (const spin_case &c : spin_cases) {
        SCOPED_TRACE(c.why);
        SetUp();
        const bool main_spins = c.spinner == 'm';
        spin_on(main_spins ? main_store : sub_store, c.tst, c.read_address);
        write_after_delay(main_spins ? sub_store : main_store, c.delay_loops, c.write_address);
        // Spin, sleep, write and wake all have to happen within this single line.
        cd_run_line(3420);

        const char writer = main_spins ? 's' : 'm';
        const access *write = first_write(writer, c.write_address);
        ASSERT_NE(write, nullptr);
        const std::vector<access> reads = reads_of(c.spinner, c.read_address);
        // An assertion that stops the test, because reads[3] is used below. More reads would mean
        // the CPU kept spinning instead of sleeping.
        ASSERT_EQ(reads.size(), 4u) << "three reads before the sleep, one after the wake";
        const std::uint32_t wake_time =
            main_spins ? cd_to_main_time(write->time) : cd_to_sub_time(write->time);
        // The beq.s after the read that slept runs first, from the writer's time.
        const std::uint32_t branch = main_spins ? 10 * 7 : 10 * 4;
        EXPECT_EQ(reads[3].time, wake_time + branch) << "resumes from the writer's time";
        // Both finished the line in the same call, out of their loops.
        EXPECT_GE(main_cpu.cycles, 3420u);
        EXPECT_GE(sub_cpu.cycles, ntsc_line_units);
        EXPECT_EQ(main_cpu.stopped, 0u);
        EXPECT_EQ(sub_cpu.stopped, 0u);
        EXPECT_EQ((main_spins ? main_cpu : sub_cpu).pc, program_at + 8) << "left the loop";
    }
}

// Sleep and hold are separate bits of stopped, so ending one must not end the other.
TEST_F(CdRegisters, AWakeLeavesASubCpuHeldThatWasHeldWhileItSlept)
{
    cd_register_byte(0x01) = 0x01; // running
    spin_on(sub_store, tst_b, 0xFF800E);
    main_cpu.stopped = 2; // the main CPU's part is driven from here
    cd_run_line(3420);
    // The sub CPU has gone to sleep by itself, as nobody writes the flag while the main CPU is
    // held.
    ASSERT_EQ(sub_cpu.stopped, mask_of_main_flag);
    main_cpu.cycles = 3420 + 100;
    // Adds the hold bit 2 to the sleep bit 0x4000. The flag write that follows removes only the
    // sleep bit.
    bus_control_write_byte(0xA12001, 0x03); // bus requested: held
    bus_control_write_byte(0xA1200E, 0x01);
    EXPECT_EQ(sub_cpu.stopped, 2u) << "no longer waiting, still held";
    const std::uint32_t pc = sub_cpu.pc;
    main_cpu.stopped = 2;
    cd_run_line(2 * 3420);
    EXPECT_EQ(sub_cpu.pc, pc) << "a held CPU runs nothing";
    bus_control_write_byte(0xA12001, 0x01);
    cd_run_line(3 * 3420);
    EXPECT_EQ(sub_cpu.pc, program_at + 8) << "released, it sees the flag";
}

// Three reads count as polling only if they come from one instruction and close together in time.
// Each loop breaks one of these conditions, and the last one meets both.
TEST_F(CdRegisters, ReadsOutsideTheWindowOrFromOtherInstructionsDoNotSleep)
{
    main_cpu.cycle_target = 3420;
    main_cpu.pc = 0x300;
    for (int i = 0; i < 3; ++i) {
        bus_control_read_byte(0xA12003);
        // Moves just past the window, so each read starts a new count instead of adding to the
        // last.
        main_cpu.cycles += cd_main_poll_window + 1;
    }
    EXPECT_EQ(main_cpu.stopped, 0u) << "each read more than a window after the last";
    for (int i = 0; i < 3; ++i) {
        // The clock stands still here, so the reads are well within the window and only the
        // differing pc prevents the sleep.
        main_cpu.pc = 0x300 + 2 * i;
        bus_control_read_byte(0xA12003);
    }
    EXPECT_EQ(main_cpu.stopped, 0u) << "three instructions";
    main_cpu.pc = 0x300;
    // Forgets the reads made above, so the sleep comes from exactly the three that follow.
    main_cpu.poll_flags = 0;
    for (int i = 0; i < 3; ++i)
        bus_control_read_byte(0xA12003);
    // Bit 3, for register 0x03.
    EXPECT_EQ(main_cpu.stopped, 0x8u);
    EXPECT_EQ(main_cpu.cycles, 3420u) << "the sleep ends the run";
}

struct catch_up_case {
    const char *why;
    char side;
    bool write;
    int width;
    std::uint32_t address;
    bool other_runs;
};

// Accesses whose result or effect depends on the other CPU having reached the same moment run it
// first. Some reads do without: a byte read of a status or command byte, and a read of the memory
// mode, leave the other CPU where it is.
const catch_up_case catch_up_cases[] = {
    {"main byte read of the sub flag", 'm', false, 8, 0xA1200F, true},
    {"main byte read of a status byte", 'm', false, 8, 0xA12020, false},
    {"main word read of a status word", 'm', false, 16, 0xA12020, true},
    {"main word read of the memory mode", 'm', false, 16, 0xA12002, false},
    {"main write of a command byte", 'm', true, 8, 0xA12010, true},
    {"main write of the memory mode", 'm', true, 8, 0xA12003, true},
    {"sub word read of a command word", 's', false, 16, 0xFF8010, true},
    {"sub byte read of a command byte", 's', false, 8, 0xFF8010, false},
    {"sub write of a status byte", 's', true, 8, 0xFF8020, true},
    {"sub write of the sub flag", 's', true, 16, 0xFF800E, true},
};

TEST_F(CdRegisters, AccessesThatNeedTheOtherSideRunItUpToTheAccessorsTime)
{
    for (const catch_up_case &c : catch_up_cases) {
        SCOPED_TRACE(c.why);
        SetUp();
        // The same moment in each CPU's own units, so the expected catch-up is half a line in
        // either direction.
        main_cpu.cycles = 1710;   // half a line
        sub_cpu.cycles = 1592;
        m68000_cpu &other = c.side == 'm' ? sub_cpu : main_cpu;
        // Puts the other CPU half a line behind, so any catch-up shows as a change of its clock.
        other.cycles = 0;
        register_case r{.why = c.why, .side = c.side, .write = c.write, .width = c.width,
                        .address = c.address};
        std::uint32_t result;
        perform(r, result);
        if (c.other_runs) {
            EXPECT_GE(other.cycles, c.side == 'm' ? 1592u : 1710u);
            // The CPU being caught up stops only between instructions, so it may pass the time by
            // less than one bra.s: 10 cycles, 40 sub units or 70 master clocks.
            EXPECT_LT(other.cycles, c.side == 'm' ? 1592u + 40 : 1710u + 70);
        } else {
            // The clock must not have moved at all, which proves no instruction was run.
            EXPECT_EQ(other.cycles, 0u);
        }
    }
}

struct outer_target_case {
    const char *why;
    std::initializer_list<std::uint16_t> program; // of the CPU being caught up
    std::uint32_t stopped_after;
};

// A catch-up runs a CPU inside the other one's access with a short target of its own. The target
// of the run it interrupts must be back afterwards, also when the CPU stops or falls asleep on the
// way.
TEST_F(CdRegisters, ACatchUpThatStopsOrSleepsKeepsTheOuterTarget)
{
    const outer_target_case cases[] = {
        {"runs on", {0x60FE}, 0},
        {"STOP", {0x4E72, 0x2700}, 1}, // stop #$2700
        // tst.b ($FF8010).l; beq.s back
    {"sleeps on a command byte", {0x4A39, 0x00FF, 0x8010, 0x67F8}, 1u << 16},
    };
    for (const outer_target_case &c : cases) {
        SCOPED_TRACE(c.why);
        SetUp();
        put_words(sub_store, program_at, c.program);
        // A marker that differs from the catch-up's target of 3,184. A sleep that moved the clock
        // to this value would fail the upper bound below.
        sub_cpu.cycle_target = 7777;
        main_cpu.cycles = 3420;
        bus_control_read_word(0xA12020); // catches the sub CPU up to 3,184
        EXPECT_EQ(sub_cpu.cycle_target, 7777u);
        EXPECT_EQ(sub_cpu.stopped, c.stopped_after);
        // The catch-up ends at its own target, or past it by the last instruction.
        EXPECT_GE(sub_cpu.cycles, ntsc_line_units);
        // 80 units are 20 sub cycles, enough for the 16-cycle tst.b to finish past the target.
        EXPECT_LT(sub_cpu.cycles, ntsc_line_units + 80);
    }
    // The same for the main CPU caught up by the sub CPU's write.
    SetUp();
    put_words(main_store, program_at, {0x4E72, 0x2700});
    main_cpu.cycle_target = 9999;
    sub_cpu.cycles = ntsc_line_units;
    cd_sub_register_write8(0xFF8020, 1);
    EXPECT_EQ(main_cpu.cycle_target, 9999u);
    // STOP gives up the rest of the run, so the clock lands on the converted target itself: 3,184
    // sub units are 3,420 master clocks.
    EXPECT_EQ(main_cpu.cycles, 3420u);
    EXPECT_EQ(main_cpu.stopped, 1u);
}

// At the end of a frame its length in sub units is taken from the sub CPU's clock and from times
// stored on that scale, so counting starts near 0 again and what reaches past the frame is kept.
TEST_F(CdRegisters, TheRebaseMovesTheFramesTimeOutOfTheSubSide)
{
    const std::uint32_t frame = 262 * ntsc_line_units;
    EXPECT_EQ(cd_to_sub_time(3420), ntsc_line_units);
    EXPECT_EQ(cd_to_main_time(ntsc_line_units), 3420u);
    // 896,040 x 3,184 is 2,852,991,360, more than a signed 32-bit number holds, so the conversion
    // needs care at this size.
    EXPECT_EQ(cd_to_sub_time(262 * 3420), frame) << "a whole frame converts without overflow";
    // Twelve units past the frame's end, as after a last instruction that ran over. They must
    // carry into the next frame and not be lost.
    sub_cpu.cycles = frame + 12;
    cd_graphics_state.due_time = frame + 500;
    // Both limits lie before the frame's end, so they have to stop at 0. A plain unsigned
    // subtraction would wrap to a huge limit far in the future.
    main_cpu.poll_cycle_limit = 5000;
    sub_cpu.poll_cycle_limit = 6000;
    cd_rebase_cycles(frame);
    EXPECT_EQ(sub_cpu.cycles, 12u);
    EXPECT_EQ(cd_graphics_state.due_time, 500u);
    EXPECT_EQ(main_cpu.poll_cycle_limit, 0u);
    EXPECT_EQ(sub_cpu.poll_cycle_limit, 0u);
}

} // namespace
