// Console set-up and hard reset, the Z80 bus-request and reset lines, the bank register and
// the boot-ROM switch, and a 68000 program that starts the Z80 through the real buses.
#include "console_fixture.h"

// These tests boot a console through the fixture, then pull its control lines, registers and
// switch by direct calls or by bus writes, and check the global state that results. The fixture's
// SetUp() boots one console before each test body, and a test that needs another image or setting
// calls boot() again. The line functions take a time in master clocks, so a call may first run the
// Z80 up to that time; calls therefore go in time order. The last test lets a 68000 program do the
// same work inside whole frames.
TEST_F(Console, HardResetStartsTheProcessorsLateInTheFirstFrame)
{
    struct start_case {
        std::uint8_t pal;
        std::uint32_t m68k, z80;
    };
    // The 68000 counts 7 master clocks per cycle and the Z80 15, and each start lies on its own
    // grid: 784182 is 112026 x 7, and 784170 is 52278 x 15, the last Z80 step not past the 68000's
    // start.
    for (const start_case &c : {start_case{0, 784182, 784170}, start_case{1, 866264, 866250}}) {
        SCOPED_TRACE(c.pal ? "PAL" : "NTSC");
        // The RAMs are dirtied after SetUp() has booted once, so the zeros found later can only
        // come from the second boot.
        main_ram[0x1234] = 0x55;
        z80_ram[0x0123] = 0x66;
        boot(program_image(), system_md, c.pal);
        EXPECT_EQ(main_cpu.cycles, c.m68k);
        EXPECT_EQ(z80_cpu.cycles, c.z80);
        EXPECT_EQ(main_cpu.pc, 0x200u);
        EXPECT_EQ(main_cpu.registers[15], 0xFFFE00u);
        EXPECT_EQ(main_ram[0x1234], 0) << "work RAM cleared";
        EXPECT_EQ(z80_ram[0x0123], 0) << "Z80 RAM cleared";
        EXPECT_EQ(z80_bus_state, 0) << "the Z80 is held in reset";
        EXPECT_EQ(z80_bank_base, 0u);
        EXPECT_EQ(main_cpu.memory_map[0xA0].read_byte, bus_unmapped_read_byte);
    }
}

// The state value holds the released reset in bit 0 and the bus request in bit 1. The 68000
// reaches the Z80 area only in state 3, with both set.
TEST_F(Console, Z80BusLinesFollowTheRequestAndResetTable)
{
    enum class line { reset, request };
    // How a step treats the Z80 clock: set to a given value, run up to the call's time, or left as
    // it was.
    enum class clock { exact, ran_to, kept };
    struct step {
        line which;
        int level;
        std::uint32_t time;
        std::uint8_t state;
        bool area_open;
        clock rule;
        std::uint32_t z80_clock;
    };
    // z80_ram is all NOPs, so a run to a time ends within one instruction of it.
    const step steps[] = {
        {line::reset, 1, 1000, 1, false, clock::exact, 1005}, // starts on its own grid
        {line::reset, 1, 1500, 1, false, clock::kept, 0},     // a release while running
        {line::request, 1, 2000, 3, true, clock::ran_to, 2000},
        {line::request, 1, 2500, 3, true, clock::kept, 0},
        {line::request, 0, 3001, 1, false, clock::exact, 3015}, // the stop is not executed
        {line::reset, 0, 4000, 0, false, clock::ran_to, 4000},
        {line::request, 1, 5000, 2, false, clock::kept, 0}, // held in reset: stays closed
        {line::reset, 1, 6000, 3, true, clock::kept, 0},    // opens at the release
        {line::reset, 0, 7000, 2, false, clock::kept, 0},
        {line::request, 0, 8000, 0, false, clock::kept, 0},
    };
    // The rows form one sequence on one console: each starts from the state the row before it
    // left, so they can't be reordered or run alone.
    for (const step &s : steps) {
        SCOPED_TRACE(testing::Message() << (s.which == line::reset ? "reset " : "request ")
                                        << s.level << " at " << s.time);
        const std::uint32_t before = z80_cpu.cycles;
        if (s.which == line::reset)
            console_z80_reset_line(s.level, s.time);
        else
            console_z80_bus_request(s.level, s.time);
        EXPECT_EQ(z80_bus_state, s.state);
        EXPECT_EQ(main_cpu.memory_map[0xA0].read_byte == bus_z80_area_read_byte, s.area_open);
        EXPECT_EQ(main_cpu.memory_map[0xA0].write_word == bus_z80_area_write_word, s.area_open);
        switch (s.rule) {
        case clock::exact:
            // A start is rounded up to the Z80's grid of 15 clocks: 1000 gives 1005 (67 x 15) and
            // 3001 gives 3015 (201 x 15).
            EXPECT_EQ(z80_cpu.cycles, s.z80_clock);
            break;
        case clock::ran_to:
            EXPECT_GE(z80_cpu.cycles, s.z80_clock);
            // A NOP takes 4 cycles of 15 clocks, so the run overshoots by less than 60.
            EXPECT_LT(z80_cpu.cycles, s.z80_clock + 60);
            break;
        case clock::kept:
            EXPECT_EQ(z80_cpu.cycles, before);
            break;
        }
    }
}

TEST_F(Console, ReleasingTheResetRestartsTheZ80AtZero)
{
    console_z80_reset_line(1, 0);
    // Running through the NOPs moves the program counter off zero; without this the final check
    // would hold for a Z80 that never started.
    z80_run(3000);
    EXPECT_NE(z80_cpu.pc, 0u);
    // With the bus requested and every call at time 3000, the Z80 executes nothing between the
    // release and the check.
    console_z80_bus_request(1, 3000);
    console_z80_reset_line(0, 3000);
    console_z80_reset_line(1, 3000);
    EXPECT_EQ(z80_cpu.pc, 0u);
}

TEST_F(Console, NineBankWritesLoadTheWindowAddressLowBitFirst)
{
    // Each write shifts one bit in. The first ends in address bit 15 and the ninth in bit 23, so
    // 1,0,0,0,0,0,0,0,1 gives 0x8000 + 0x800000 = 0x808000.
    const std::uint32_t bits[9] = {1, 0, 0, 0, 0, 0, 0, 0, 1};
    // From the 68000 (bit 0 of the byte; a word write's high byte) and from the Z80 itself.
    console_z80_reset_line(1, 0);
    console_z80_bus_request(1, 0);
    // OR with 0xFE sets the seven other data bits, which must not reach the register.
    for (std::uint32_t b : bits)
        write8(0xA06000, b | 0xFE);
    EXPECT_EQ(z80_bank_base, 0x808000u);
    for (std::uint32_t b : bits)
        write16(0xA060FE, b << 8);
    EXPECT_EQ(z80_bank_base, 0x808000u);
    // A single accepted write would shift the whole address, so an unchanged value shows that this
    // one was ignored.
    write8(0xA06100, 1);
    EXPECT_EQ(z80_bank_base, 0x808000u) << "only 0x6000-0x60FF is the bank register";

    // Cleared so that the value below must come from the Z80's own writes.
    z80_bank_base = 0;
    for (std::uint32_t b : bits)
        z80_bus_md_memory_write(0x6000, b | 0xFE);
    EXPECT_EQ(z80_bank_base, 0x808000u);
}

TEST_F(Console, Z80InterruptAcknowledgeFloatsTheBusHigh)
{
    EXPECT_EQ(console_z80_interrupt_ack(0), 0xFFFFFFFFu);
}

// A console with a boot ROM installed. boot() calls the virtual settings_before_boot() first, so
// the image and its flag are in place before the set-up and reset look at them.
class BootRom : public Console {
  protected:
    void settings_before_boot() override
    {
        // The base version clears the settings and boot_rom_flags, so it has to run before the
        // lines that fill them.
        Console::settings_before_boot();
        core_settings.boot_rom_mode = 1;
        // A boot ROM whose reset vectors point at 0x0100 with the stack at 0xFF8000.
        for (std::size_t i = 0; i < boot_rom_size; i += 2) {
            // Each word holds 0xB0 above the low byte of its own word number, in host order:
            // address 0x10 is word 8 and reads 0xB008.
            boot_rom_image[i] = static_cast<std::uint8_t>(i >> 1);
            boot_rom_image[i + 1] = 0xB0;
        }
        const std::uint16_t vectors[4] = {0x00FF, 0x8000, 0x0000, 0x0100};
        std::memcpy(boot_rom_image, vectors, sizeof vectors);
        boot_rom_flags = with_boot_rom ? 0x80 : 0;
    }
    // A test sets this to false and calls boot() again to get a console without the boot ROM.
    bool with_boot_rom = true;
};

TEST_F(BootRom, IsMappedAtZeroAndRepeatsThroughTheBank)
{
    EXPECT_EQ(main_cpu.pc, 0x100u);
    EXPECT_EQ(main_cpu.registers[15], 0xFF8000u);
    EXPECT_EQ(read16(0x0010), 0xB008u);
    EXPECT_EQ(read16(0x0810), 0xB008u) << "the 2 KB image repeats";
    // 0xF810 is 0x10 plus 31 x 0x800, in the last repeat of the 64 KB bank.
    EXPECT_EQ(read16(0xF810), 0xB008u);
    EXPECT_EQ(console_boot_rom_switch_read(), 0);
    EXPECT_EQ(read8(0xA14101) & 1, 0u);
}

TEST_F(BootRom, SwitchMapsTheCartridgeAndBack)
{
    write8(0xA14101, 1);
    EXPECT_EQ(read16(0x0004), 0x0000u) << "the cartridge's entry vector, high word";
    // Address 6 tells the images apart: the cartridge has 0x0200 there and the boot ROM 0x0100,
    // while both hold 0 at address 4.
    EXPECT_EQ(read16(0x0006), 0x0200u);
    EXPECT_EQ(console_boot_rom_switch_read(), 1);
    EXPECT_EQ(read8(0xA14101) & 1, 1u);
    write8(0xA14100, 0);
    EXPECT_EQ(read16(0x0006), 0x0200u) << "the even byte is not the switch";
    write8(0xA14101, 0);
    EXPECT_EQ(read16(0x0006), 0x0100u);
}

TEST_F(BootRom, ResetWhileMappedKeepsTheCartridgeForTheSwitch)
{
    // The boot ROM is in bank 0 at this moment. A reset that took the bank's present content for
    // the cartridge would make the switch bring back 0x0100.
    system_hard_reset();
    write8(0xA14101, 1);
    EXPECT_EQ(read16(0x0006), 0x0200u);
}

TEST_F(BootRom, SwitchIsInertWithoutABootRom)
{
    with_boot_rom = false;
    boot(program_image());
    EXPECT_EQ(main_cpu.pc, 0x200u);
    EXPECT_EQ(console_boot_rom_switch_read(), 0xFF);
    // With a boot ROM this write would map it. The image array is still filled, so a wrong mapping
    // would show as 0x0100 at address 6.
    console_boot_rom_switch_write(0);
    EXPECT_EQ(read16(0x0006), 0x0200u);
}

TEST_F(Console, ProgramStartsTheZ80ThroughTheBusLines)
{
    const bytes img = fixture_image("z80_handoff.bin");
    if (img.empty())
        GTEST_SKIP() << "fixture z80_handoff.bin missing";
    boot(img);
    // Stops at the first frame after which the program's done flag is 1, with ten frames as the
    // limit. Work RAM is in host-order words, so byte address 4 is index 5.
    for (int frame = 0; frame < 10 && main_ram[0x0004 ^ 1] != 1; ++frame)
        run_frames(1);
    ASSERT_EQ(main_ram[0x0004 ^ 1], 1) << "the program did not finish";
    EXPECT_EQ(main_ram[0x0002 ^ 1], 0x99) << "the Z80's write through its window";
    EXPECT_EQ(main_ram[0x0000 ^ 1], 0x42) << "the byte the 68000 read from the Z80 RAM";
    EXPECT_EQ(z80_bus_state, 1);
    // The window points at work RAM, which is how the Z80's write came to be in main_ram.
    EXPECT_EQ(z80_bank_base, 0xFF0000u);
    EXPECT_EQ(main_cpu.stopped, 0u);
}
