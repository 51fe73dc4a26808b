// The 68000's view of the console's non-memory areas: open bus, lock-up against forced DTACK,
// the Z80 area open and closed, the pages of the I/O and control area, the VDP area's decode
// and the Pico's I/O page.
#include "console_fixture.h"

namespace {

enum class access { read8, read16, write8, write16 };

// Lets a table row name its access as data. Writes return 0, so the result means something for the
// reads only.
std::uint32_t perform(access kind, std::uint32_t address, std::uint32_t value = 0)
{
    switch (kind) {
    case access::read8:
        return read8(address);
    case access::read16:
        return read16(address);
    case access::write8:
        write8(address, value);
        return 0;
    case access::write16:
        write16(address, value);
        return 0;
    }
    // Reached by no named enumerator; it gives the function a result on every path, since an enum
    // class can hold other values too.
    return 0;
}

struct decode_case {
    const char *what;
    access kind;
    std::uint32_t address;
    bool z80_area_open;
    // The outcome without forced DTACK. With it forced, no row may lock up.
    bool locks;
};

// Neighbouring rows differ in one respect to pin the decode down: 0xA07F00 locks up while the Z80
// area is open but not while it is closed, and 0xA0FF00 floats on a read but locks up on a write.
const decode_case decode_cases[] = {
    {"Z80 area VDP page read", access::read8, 0xA07F00, true, true},
    {"Z80 area VDP page write", access::write8, 0xA07F00, true, true},
    {"Z80 area upper VDP page read floats", access::read8, 0xA0FF00, true, false},
    {"Z80 area upper VDP page write", access::write8, 0xA0FF00, true, true},
    {"Z80 area bank register read", access::read8, 0xA06000, true, false},
    {"closed Z80 area", access::read16, 0xA07F00, false, false},
    {"I/O version register", access::read8, 0xA10001, false, false},
    {"I/O page above the registers", access::read8, 0xA10020, false, false},
    {"memory mode page", access::write8, 0xA11000, false, false},
    {"page 0x13", access::read16, 0xA11300, false, false},
    {"undecoded page 0x14", access::read8, 0xA11400, false, true},
    {"undecoded page 0xFF", access::write16, 0xA1FF00, false, true},
    {"CD register page without the CD unit", access::read8, 0xA12000, false, false},
    {"time area", access::read8, 0xA13001, false, false},
    {"boot-ROM switch page", access::read16, 0xA14100, false, false},
    {"SVP page without an SVP", access::read16, 0xA15000, false, false},
    {"expansion bank", access::read16, 0x900000, false, true},
    {"VDP mirror bank 0xC8", access::read16, 0xC80004, false, false},
    {"bank beside the VDP", access::write16, 0xC10000, false, true},
    {"HV counter write", access::write8, 0xC00008, false, true},
    {"PSG read", access::read8, 0xC00011, false, true},
    {"PSG even byte write", access::write8, 0xC00010, false, false},
    {"VDP unused ports", access::read8, 0xC00018, false, false},
    {"VDP ports above 0x1F", access::read16, 0xC00020, false, true},
};

} // namespace

TEST_F(Console, UnansweredAccessesHaltThe68000UnlessDtackIsForced)
{
    for (bool forced : {false, true}) {
        for (const decode_case &c : decode_cases) {
            SCOPED_TRACE(testing::Message() << c.what << (forced ? ", forced DTACK" : ""));
            core_settings.force_dtack = forced;
            // Clears the halt that the row before may have left; otherwise it would be counted
            // against this one.
            m68000_resume();
            console_z80_reset_line(c.z80_area_open, 0);
            console_z80_bus_request(c.z80_area_open, 0);
            // Bit 0 of the state means the Z80 is out of reset and bit 1 that its bus is
            // requested, so 3 is the open area and 0 the closed one.
            ASSERT_EQ(z80_bus_state, c.z80_area_open ? 3 : 0);
            main_cpu.cycle_target = 5000;
            // The slice starts well short of its target, so cycles can equal 5000 only if the
            // access itself ended the slice.
            main_cpu.cycles = 100;
            perform(c.kind, c.address, 0);
            const bool halted = main_cpu.stopped & 2;
            EXPECT_EQ(halted, c.locks && !forced);
            // A lock-up also ends the 68000's slice.
            EXPECT_EQ(main_cpu.cycles == 5000, c.locks && !forced);
            // Both lines go back so that the next row starts from state 0, whichever way this one
            // left the area.
            console_z80_bus_request(0, 0);
            console_z80_reset_line(0, 0);
        }
    }
}

TEST_F(Console, OpenBusIsTheWordAtThePcMaskedToItsBankAndWordOffset)
{
    main_ram[0x0124] = 0xCD; // host-order word 0xABCD at 0xFF0124
    main_ram[0x0125] = 0xAB;
    // Only the bank 0xFF and the even offset 0x0124 may count: the 0x7A on top is dropped and so
    // is bit 0. Even byte addresses then see the high half of the word, odd ones the low half.
    main_cpu.pc = 0x7AFF0125; // stray upper bits and an odd address
    EXPECT_EQ(bus_unmapped_read_word(0xA00000), 0xABCDu);
    EXPECT_EQ(bus_unmapped_read_byte(0xA00000), 0xABu);
    EXPECT_EQ(bus_unmapped_read_byte(0xA00001), 0xCDu);
    // The closed Z80 area and the page above the I/O registers read it too.
    EXPECT_EQ(read16(0xA00000), 0xABCDu);
    EXPECT_EQ(read8(0xA10021), 0xCDu);
}

TEST_F(Console, Z80AreaOpensOnlyWhileTheBusIsHeldAndTheZ80IsOutOfReset)
{
    z80_ram[0x0100] = 0x5A;
    main_ram[0x0200] = 0x34; // open-bus word 0x1234 at 0xFF0200
    main_ram[0x0201] = 0x12;
    // The RAM byte 0x5A and the open-bus byte 0x12 differ, so each read below shows whether the
    // area was open.
    main_cpu.pc = 0xFF0200;
    EXPECT_EQ(read8(0xA00100), 0x12u) << "held in reset";
    console_z80_bus_request(1, 0);
    EXPECT_EQ(read8(0xA00100), 0x12u) << "requested but held in reset";
    console_z80_reset_line(1, 0);
    EXPECT_EQ(read8(0xA00100), 0x5Au);
    EXPECT_EQ(read16(0xA00100), 0x5A5Au) << "a word read gives the byte twice";
    EXPECT_EQ(read8(0xA02100), 0x5Au) << "8 KB mirror";
    EXPECT_EQ(read8(0xA08100), 0x5Au) << "the upper 32 KB repeats the lower";
    // The bank register reads as 0xFF and not as the open-bus 0x12, although nothing is stored
    // there to read.
    EXPECT_EQ(read8(0xA06000), 0xFFu);

    main_cpu.cycles = 1000;
    write8(0xA00101, 0x77);
    EXPECT_EQ(z80_ram[0x0101], 0x77);
    EXPECT_EQ(main_cpu.cycles, 1014u) << "a Z80 RAM write waits 14 master clocks";
    write16(0xA00102, 0x8899);
    EXPECT_EQ(z80_ram[0x0102], 0x88) << "a word write stores its high byte";

    // The bus request still stands here, so reset alone is enough to close the area.
    console_z80_reset_line(0, 0);
    EXPECT_EQ(read8(0xA00100), 0x12u) << "reset asserted closes the area";
}

TEST_F(Console, BusRequestRegisterReadsAndWrites)
{
    struct status_case {
        bool run, request;
        // The bit is 0 only when the 68000 really has the bus, which takes both a request and a
        // Z80 out of reset.
        std::uint32_t bit;
    };
    const status_case status_cases[] = {
        {false, false, 1}, {false, true, 1}, {true, false, 1}, {true, true, 0}};
    for (const status_case &c : status_cases) {
        SCOPED_TRACE(testing::Message() << "run " << c.run << " request " << c.request);
        // The request is dropped before the reset line changes, so no row inherits the bus from
        // the row before.
        console_z80_bus_request(0, 0);
        console_z80_reset_line(c.run, 0);
        console_z80_bus_request(c.request, 0);
        EXPECT_EQ(read8(0xA11100) & 1, c.bit);
        EXPECT_EQ((read16(0xA11100) >> 8) & 1, c.bit);
    }

    // The last row left state 3; dropping the request gives state 1, from which each write below
    // is judged.
    console_z80_bus_request(0, 0);
    write8(0xA11101, 1);
    EXPECT_EQ(z80_bus_state, 1) << "the odd byte is not the request bit";
    write16(0xA11100, 0x0001);
    EXPECT_EQ(z80_bus_state, 1) << "a word write takes bit 8";
    write16(0xA11100, 0x0100);
    EXPECT_EQ(z80_bus_state, 3);
    write8(0xA11100, 0);
    EXPECT_EQ(z80_bus_state, 1);
    write8(0xA11200, 0);
    EXPECT_EQ(z80_bus_state, 0) << "the even byte of 0xA11200 is the reset line";
    write16(0xA11200, 0x0100);
    EXPECT_EQ(z80_bus_state, 1);
}

TEST_F(Console, VdpAreaPassesThePortsThrough)
{
    // A register write through the control port, as a byte doubled into both halves.
    write8(0xC00005, 0x85);
    // The byte 0x85 doubles to 0x8585, a register write in which the high byte selects register 5
    // and the low byte is its value.
    EXPECT_EQ(vdp_registers[5], 0x85);
    write16(0xC00004, 0x8104); // mode 5, so register 12 takes writes
    write16(0xD80004, 0x8C81); // a mirror bank
    EXPECT_EQ(vdp_registers[12], 0x81);
    // Status: the word's top six bits float, the even byte keeps only bits 8-9.
    main_ram[0x0200] = 0xFF;
    // An open-bus word of all ones makes the floating bits visible: they read as 0xFC00 in the
    // word and 0xFC in the even byte, whatever the status is.
    main_ram[0x0201] = 0xFF;
    main_cpu.pc = 0xFF0200;
    const std::uint32_t status = vdp_m68k_read_status(main_cpu.cycles);
    EXPECT_EQ(read16(0xC00004), 0xFC00 | (status & 0x3FF));
    EXPECT_EQ(read8(0xC00006), 0xFC | ((status >> 8) & 3));
}

TEST_F(Console, PicoIoPageReportsRegionButtonsPenAndPage)
{
    boot(program_image(), system_pico);
    // Buttons read inverted: 0x93 comes back as 0x6C at offset 3. The pen's values below are split
    // into high and low bytes, so 0x0123 gives 0x01 at offset 5 and 0x23 at offset 7.
    input_state.pad_buttons[0] = 0x0093;
    input_state.pad_analog[0][0] = 0x0123;
    input_state.pad_analog[0][1] = 0x0045;
    main_ram[0x0200] = 0x34; // open-bus word 0x1234
    main_ram[0x0201] = 0x12;
    main_cpu.pc = 0xFF0200;
    struct pico_case {
        std::uint32_t offset, value;
    };
    const pico_case cases[] = {
        {0x01, 0x40}, {0x03, 0x6C}, {0x05, 0x01}, {0x07, 0x23}, {0x09, 0x00}, {0x0B, 0x45},
        {0x0D, 0x00}, {0x10, 0xFF}, {0x11, 0xFF}, {0x12, 0x80}, {0x00, 0x12}, {0x13, 0x34},
    };
    for (const pico_case &c : cases)
        EXPECT_EQ(read8(0x800000 | c.offset), c.value) << std::hex << c.offset;
    // Offset 4 is not driven and floats to the open bus's high byte 0x12, while offset 5 gives the
    // pen's 0x01. At 0x12 it is the other way round: 0x80 is driven and the low 0x34 floats.
    EXPECT_EQ(read16(0x800004), 0x1201u) << "even: this offset's byte high, the next one low";
    EXPECT_EQ(read16(0x800010), 0xFFFFu);
    EXPECT_EQ(read16(0x800012), 0x8034u);
    EXPECT_EQ(read16(0x800003), 0x6C6Cu) << "odd: the byte in both halves";
    // The Pico has no Z80 and no control page: 0xA1xxxx floats and never locks up.
    EXPECT_EQ(read8(0xA11400), 0x12u);
    EXPECT_EQ(main_cpu.stopped & 2, 0u);
}
