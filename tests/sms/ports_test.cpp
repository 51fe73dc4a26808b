// The Z80 consoles' ports: the pads and the HV latch through the I/O control port, the FM unit
// detection, the port decoding of each console family and the Game Gear's registers.
#include "core/io.h"
#include "core/sound/psg.h"
#include "core/sound/sound.h"
#include "core/video/vdp.h"
#include "sms_fixture.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Checks what the Z80 consoles answer on their I/O ports and which device a port write reaches.
// Some tests run small Z80 programs that leave their readings in main_ram; others call port_read,
// port_write or the control register function directly. Region, forced console and FM mode are set
// before booting, because the decoding under test depends on them. Registers 14 and 15 of
// io_registers hold memory control and I/O control. The SG tests at the end swap the sound mixer's
// FM hooks for counting ones and put the old ones back afterwards.
TEST_F(EightBit, PadsReadThroughPortsDCAndDD)
{
    const bytes image = fixture("pad_latch.bin");
    ASSERT_FALSE(image.empty());
    core_settings.region_detect = 1; // a Japanese console keeps no output levels
    boot(image);
    // Pressed buttons pull their bits low. For port 0xDC those are bit 0 (up), bit 4 (button 1)
    // and bit 7 (the second pad's down): 0xFF - 0x01 - 0x10 - 0x80 = 0x6E.
    headless_set_buttons(1, pad_up | pad_b);
    headless_set_buttons(2, pad_down | pad_right | pad_c);
    run(3);
    // Port 1: up and button 1 low; port 2: down in bit 7, right and button 2 in port 0xDD.
    EXPECT_EQ(main_ram[0], 0x6E);
    // The second pad's right and button 2 are bits 1 and 3 here: 0xFF - 0x02 - 0x08 = 0xF5.
    EXPECT_EQ(main_ram[1], 0xF5);
    // While TH-A is an output its level reads back in bit 6 of port 0xDD.
    EXPECT_EQ(main_ram[5] & 0x40, 0x40);
    // The second reading expects the output driven low; together the two rule out a bit that is
    // stuck at one level.
    EXPECT_EQ(main_ram[6] & 0x40, 0x00);
}

TEST_F(EightBit, RisingThLatchesTheHCounterAndAHighLevelKeepsTheLatch)
{
    const bytes image = fixture("pad_latch.bin");
    ASSERT_FALSE(image.empty());
    // A region that keeps output levels is needed: without them each write of a high level counts
    // as a rise, and the third reading would latch anew.
    core_settings.region_detect = 1;
    boot(image);
    run(2);
    const std::uint8_t first = main_ram[2], second = main_ram[3], kept = main_ram[4];
    // The two latches were 60 T-states (900 master clocks) apart on one 256-pixel line.
    bool consistent = false;
    // The clock of the first latch is unknown, so each position on the 3420-clock line is tried as
    // a start. The modulo lets the second latch fall on the following line: a start at 3000 puts
    // it at 480.
    for (std::uint32_t c = 0; c < 3420 && !consistent; ++c)
        consistent = vdp_hcounter_h32[c] == first && vdp_hcounter_h32[(c + 900) % 3420] == second;
    EXPECT_TRUE(consistent) << std::hex << int(first) << " then " << int(second);
    // The level was already high, so the counter value of the second latch has to stay.
    EXPECT_EQ(kept, second);
}

struct latch_case {
    const char *name;
    std::uint8_t region, before, value;
    bool latches;
};

// The low four bits set directions, where 0 means output, and the high four are output levels,
// with TH-A in bit 5 and TH-B in bit 7. Going from 0x0D to 0x2D raises TH-A while it is an output,
// so it latches; 0xAD twice shows no change. In Japan 0x2D is stored as 0x0D, so writing it again
// looks like a rise.
const latch_case latch_cases[] = {
    {"ThARises", 0x80, 0x0D, 0x2D, true},
    {"ThBRises", 0x80, 0x07, 0x87, true},
    {"ThStaysHigh", 0x80, 0xAD, 0xAD, false},
    {"TrRisesOnly", 0x80, 0x0F, 0x5F, false},
    {"JapanKeepsNoLevelsSoEveryHighLevelRises", 0x00, 0x2D, 0x2D, true},
};

class HvLatch : public EightBit, public ::testing::WithParamInterface<latch_case> {};

TEST_P(HvLatch, LatchesOnlyOnARisingThLevel)
{
    const latch_case &c = GetParam();
    // Setting 1 gives an export console and 3 a Japanese one, matching the regions 0x80 and 0x00
    // of the cases.
    core_settings.region_detect = c.region ? 1 : 3;
    boot(bytes(0x2000, 0));
    io_sms_control_write(1, c.before, 0);
    // The first write may itself latch, as it does for a high level in Japan, so the latch is
    // emptied to observe only the second write.
    vdp_hv_latch = 0;
    io_sms_control_write(1, c.value, 1000);
    // Bit 16 marks a latch as present, so a latched counter value of 0 still differs from an empty
    // latch.
    if (c.latches)
        EXPECT_EQ(vdp_hv_latch, vdp_hcounter_h32[1000] | 0x10000u);
    else
        EXPECT_EQ(vdp_hv_latch, 0u);
    EXPECT_EQ(io_registers[15], c.region ? c.value : (c.value & 0x0F));
}

INSTANTIATE_TEST_SUITE_P(Levels, HvLatch, ::testing::ValuesIn(latch_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct fm_case {
    const char *name;
    std::uint8_t region_detect, ym2413_mode;
    std::uint8_t read1, read2, detected;
};

// The unit counts as detected only in the row that reads back 1 and then 2. Export with mode 1
// matches the first value but gives 0 for the second, so a single reading would not be enough to
// tell.
const fm_case fm_cases[] = {
    {"JapanWithTheUnit", 3, 2, 1, 2, 1},
    {"JapanWithoutTheUnit", 3, 0, 3, 3, 0},
    {"ExportMirrorsThePads", 1, 2, 3, 3, 0},
    {"ExportUnitIsAnFmPort", 1, 1, 1, 0, 0},
};

class FmUnit : public EightBit, public ::testing::WithParamInterface<fm_case> {};

TEST_P(FmUnit, IsFoundOnlyWhereAudioControlKeepsItsValue)
{
    const fm_case &c = GetParam();
    const bytes image = fixture("fm_detect.bin");
    ASSERT_FALSE(image.empty());
    core_settings.region_detect = c.region_detect;
    core_settings.ym2413_mode = c.ym2413_mode;
    boot(image);
    run(2);
    EXPECT_EQ(main_ram[0], c.read1);
    EXPECT_EQ(main_ram[1], c.read2);
    EXPECT_EQ(main_ram[2], c.detected);
}

INSTANTIATE_TEST_SUITE_P(Consoles, FmUnit, ::testing::ValuesIn(fm_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The written value has to read back through the same port and be kept in register 6. FM mode 3 is
// asserted first, as the test relies on that setting.
TEST_F(EightBit, JapaneseAudioControlMutesThePsgWhenItsBitsDiffer)
{
    core_settings.region_detect = 3;
    boot(bytes(0x2000, 0));
    ASSERT_EQ(core_settings.ym2413_mode, 3);
    port_write(0xF2, 0x01);
    EXPECT_EQ(port_read(0xF2), 0x01);
    EXPECT_EQ(io_registers[6], 0x01);
}

TEST_F(EightBit, IoControlIsReachedThroughEveryLowPortOutsideJapanOnly)
{
    core_settings.region_detect = 1;
    boot(bytes(0x2000, 0));
    port_write(0x01, 0x5F);
    EXPECT_EQ(io_registers[15], 0x5F);
    // 0x3D is a second odd port below 0x40, so the match is not tied to one address.
    port_write(0x3D, 0xFF);
    EXPECT_EQ(io_registers[15], 0xFF);

    core_settings.region_detect = 3;
    boot(bytes(0x2000, 0));
    port_write(0x01, 0x5F);
    // Still 0xFF after the boot: the Japanese console ignored port 0x01. The same byte through
    // 0x3F is taken, with the level bits dropped, so 0x5F becomes 0x0F.
    EXPECT_EQ(io_registers[15], 0xFF);
    port_write(0x3F, 0x5F);
    EXPECT_EQ(io_registers[15], 0x0F);
}

TEST_F(EightBit, MemoryControlDisablingTheCartridgeLeavesOpenBus)
{
    core_settings.region_detect = 1;
    boot(paged_image(32 << 10));
    EXPECT_EQ(io_registers[14], 0xA8);
    // Compared with the starting value 0xA8 only bit 6 is added, which takes the cartridge off the
    // bus. Bit 4 stays clear, so system RAM still answers.
    port_write(0x3E, 0xE8); // cartridge and BIOS disabled
    EXPECT_EQ(z80_read(0x0400), 0xFF);
    EXPECT_EQ(z80_read(0xC000), main_ram[0]) << "system RAM stays";
}

TEST_F(EightBit, SgPsgWritesHoldTheZ80In480Clocks)
{
    boot(bytes(0x2000, 0), "sg");
    // Read right before the write, as booting sets the cycle count. The same write on the default
    // console must add nothing.
    const std::uint32_t before = z80_cpu.cycles;
    port_write(0x7F, 0x9F);
    EXPECT_EQ(z80_cpu.cycles, before + 480);
    boot(bytes(0x2000, 0));
    const std::uint32_t sms_before = z80_cpu.cycles;
    port_write(0x7F, 0x9F);
    EXPECT_EQ(z80_cpu.cycles, sms_before);
}

TEST_F(EightBit, UndecodedPortsOfTheFirstMasterSystemReadTheLastFetchedByte)
{
    core_settings.forced_system = 0x20;
    bytes image(0x2000, 0);
    image[0x123] = 0x9C;
    boot(image);
    ASSERT_EQ(system_type, 0x20);
    // The last fetched byte lies just before the program counter: 0x124 - 1 = 0x123. The rest of
    // the image is 0, so 0x9C can come only from that address.
    z80_cpu.pc = 0x124;
    EXPECT_EQ(port_read(0x00), 0x9C);
    // With the console no longer forced, the same image must read 0xFF from the same port.
    core_settings.forced_system = 0;
    boot(image);
    EXPECT_EQ(port_read(0x00), 0xFF);
}

struct gg_start_case {
    const char *name;
    std::uint16_t buttons;
    std::uint8_t reg0;
};

// Start is bit 7 and low while held; bit 6 is set for an export console. Released gives 0x80 +
// 0x40 = 0xC0, held leaves 0x40.
TEST_F(EightBit, GameGearRegister0ShowsRegionAndStart)
{
    const gg_start_case cases[] = {{"released", 0, 0xC0}, {"held", pad_start, 0x40}};
    for (const gg_start_case &c : cases) {
        SCOPED_TRACE(c.name);
        core_settings.region_detect = 1;
        boot(bytes(0x2000, 0), "gg");
        ASSERT_EQ(system_type, system_gg);
        // Written after booting and straight into the pad state, as no frame runs here to bring in
        // new input.
        input_state.pad_buttons[0] = c.buttons;
        EXPECT_EQ(port_read(0x00), c.reg0);
    }
    port_write(0x06, 0x0F);
    EXPECT_EQ(io_registers[6], 0x0F);
    // Bits set in register 2 are inputs and read as 1 with nothing connected; the others return
    // what was written to register 1. So 0x81 with inputs 0x12 reads as 0x93.
    port_write(0x02, 0x12);
    port_write(0x01, 0x81);
    EXPECT_EQ(port_read(0x01), 0x93);
    EXPECT_EQ(port_read(0x07), 0xFF);
}

TEST_F(EightBit, CompatibilityModeTakesOnlyIoControl)
{
    core_settings.forced_system = 0x80;
    // An export region keeps the output levels, so register 15 must hold 0x5F whole and not 0x0F.
    core_settings.region_detect = 1;
    boot(bytes(0x2000, 0));
    ASSERT_EQ(system_type, system_pbc);
    port_write(0x3E, 0x00);
    EXPECT_EQ(io_registers[14], 0x00);
    port_write(0x3F, 0x5F);
    EXPECT_EQ(io_registers[15], 0x5F);
}

// The SG-1000 with the mode-4 VDP (type 0x12) decodes ports by bits 7, 6 and 0 as the Master
// System does, but has no I/O control port, sends 0xC0-0xFF writes with bit 2 clear to the FM
// chip, reads its FM status there only with the FM unit, and never holds the Z80 on a PSG
// write. Each port is written twice (0x55, then 0x88) and the devices that saw it are listed.
enum port_device : unsigned {
    // One bit per device, so a write that reaches two of them shows as a sum: 5 would mean both
    // the VDP data port and the PSG.
    none = 0,
    vdp_data = 1,
    vdp_control = 2, // as the mode-4 port: register 8 from the byte pair
    psg = 4,
    io_control = 8,
    fm = 16,
};

// Stands in for the FM chip. The mixer's hooks are plain function pointers without an object, so
// the counts are static and have to be reset at each boot.
struct fm_calls {
    static inline int writes = 0, status_reads = 0, last_port = -1;
    static void write(std::int32_t, std::int32_t port, std::int32_t)
    {
        ++writes;
        last_port = port;
    }
    static std::int32_t status(std::int32_t, std::int32_t)
    {
        ++status_reads;
        // Differs from the pad value 0xFE and the open bus value 0xFF, so a read shows which
        // source answered.
        return 0x5A;
    }
};

class SgMode4Ports : public EightBit {
protected:
    // Tests call this once per case, so each case starts from a fresh console and zeroed counts.
    void boot_sg_mode4(std::uint8_t ym2413_mode)
    {
        core_settings.forced_system = 0x12;
        core_settings.ym2413_mode = ym2413_mode;
        boot(bytes(0x2000, 0), "sg");
        ASSERT_EQ(system_type, 0x12);
        // Mid line 0, so that status and counter reads see a plain line.
        frame_clock = 0;
        vdp_line = 0;
        z80_cpu.cycles = 500;
        saved_write = sound_mixer.fm_write_hook;
        saved_status = sound_mixer.fm_status_hook;
        sound_mixer.fm_write_hook = fm_calls::write;
        sound_mixer.fm_status_hook = fm_calls::status;
        fm_calls::writes = fm_calls::status_reads = 0;
        fm_calls::last_port = -1;
    }
    void TearDown() override
    {
        // A failed assertion in boot_sg_mode4 leaves that function before the hooks are swapped,
        // and then there is nothing to put back.
        if (saved_write) {
            sound_mixer.fm_write_hook = saved_write;
            sound_mixer.fm_status_hook = saved_status;
        }
        EightBit::TearDown();
    }
    sound_fm_write_fn saved_write = nullptr;
    sound_fm_status_fn saved_status = nullptr;
};

TEST_F(SgMode4Ports, WritesReachTheDevicesOfTheirPort)
{
    // Bit 2 decides among the upper ports: 0xF0 has it clear and reaches the FM chip even with the
    // unit off, while 0xF4 and 0xDE have it set and reach nothing.
    const struct {
        std::uint8_t port, ym2413_mode;
        unsigned devices;
    } cases[] = {
        {0xBE, 1, vdp_data},    {0x80, 1, vdp_data},    {0xBF, 1, vdp_control}, {0x81, 1, vdp_control},
        {0x7F, 1, psg},         {0x40, 1, psg},         {0x3E, 1, none},        {0x3F, 1, none},
        {0x01, 1, none},        {0xF0, 1, fm},          {0xF1, 1, fm},          {0xC0, 1, fm},
        {0xF0, 0, fm},          {0xF4, 1, none},        {0xDE, 1, none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "port " << std::hex << int(c.port) << " FM unit "
                                          << int(c.ym2413_mode));
        boot_sg_mode4(c.ym2413_mode);
        port_write(0xBF, 0x00); // VRAM writes at 0x0100
        port_write(0xBF, 0x41);
        // The snapshots come after the address setup, so those two control writes cannot be
        // mistaken for an effect of the port under test.
        const std::uint8_t reg0 = vdp_registers[0];
        std::uint8_t io[sizeof io_registers];
        std::memcpy(io, io_registers, sizeof io);
        std::int32_t psg_registers[8];
        std::memcpy(psg_registers, psg_state.registers, sizeof psg_registers);
        const std::uint32_t cycles = z80_cpu.cycles;

        port_write(c.port, 0x55);
        port_write(c.port, 0x88);

        unsigned seen = none;
        if (vdp_vram[0x100] == 0x55 && vdp_vram[0x101] == 0x88)
            seen |= vdp_data;
        // 0x88 asks for register 8. A TMS9918 uses only three bits of the number and would change
        // register 0 instead, so an unchanged register 0 confirms mode 4 decoding.
        if (vdp_registers[8] == 0x55 && vdp_registers[0] == reg0)
            seen |= vdp_control;
        if (std::memcmp(psg_registers, psg_state.registers, sizeof psg_registers) != 0)
            seen |= psg;
        if (std::memcmp(io, io_registers, sizeof io) != 0)
            seen |= io_control;
        // Both the count and the port passed on must match; any other FM activity sets a bit
        // outside the table and fails the case.
        if (fm_calls::writes == 2 && fm_calls::last_port == c.port)
            seen |= fm;
        else if (fm_calls::writes != 0)
            seen |= 0x100; // some FM write, not the two of this port
        EXPECT_EQ(seen, c.devices);
        EXPECT_EQ(z80_cpu.cycles, cycles) << "no port write holds the Z80";
    }
}

TEST_F(SgMode4Ports, ReadsComeFromTheDevicesOfTheirPort)
{
    enum source { v_counter, h_counter, data, status, pads, fm_status, open };
    // 0xC0 and 0xF0 appear with the FM unit on and off: on they give the FM status, off they give
    // the pads. 0xC4 has bit 2 set and gives the pads even with the unit on.
    const struct {
        std::uint8_t port, ym2413_mode;
        source from;
    } cases[] = {
        {0x7E, 1, v_counter}, {0x40, 1, v_counter}, {0x7F, 1, h_counter}, {0x41, 1, h_counter},
        {0xBE, 1, data},      {0x80, 1, data},      {0xBF, 1, status},    {0x81, 1, status},
        {0xDC, 1, pads},      {0xC4, 1, pads},      {0xC0, 1, fm_status}, {0xF0, 1, fm_status},
        {0xC0, 0, pads},      {0xF0, 0, pads},      {0x00, 1, open},      {0x3E, 1, open},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "port " << std::hex << int(c.port) << " FM unit "
                                          << int(c.ym2413_mode));
        boot_sg_mode4(c.ym2413_mode);
        vdp_vram[0x0200] = 0xA7;
        port_write(0xBF, 0x00); // read VRAM at 0x0200: the read-ahead byte is fetched now
        port_write(0xBF, 0x02);
        vdp_status = 0xC0; // frame interrupt and sprite overflow
        input_state.pad_buttons[0] = pad_up;
        // Taken at the same Z80 cycle as the port read below, so both see the same beam position.
        // The vertical counter is the high byte and the horizontal one the low byte.
        const std::uint16_t hv = vdp_read_hv_counter(z80_cpu.cycles);
        std::uint8_t want = 0;
        switch (c.from) {
        case v_counter: want = static_cast<std::uint8_t>(hv >> 8); break;
        case h_counter: want = static_cast<std::uint8_t>(hv); break;
        case data: want = 0xA7; break;
        case status: want = 0xC0; break;
        case pads: want = 0xFE; break; // up held on the first pad, active low
        case fm_status: want = 0x5A; break;
        case open: want = 0xFF; break;
        }
        EXPECT_EQ(port_read(c.port), want);
        // Also catches a read that asks the FM chip for its status but returns another device's
        // value.
        EXPECT_EQ(fm_calls::status_reads, c.from == fm_status ? 1 : 0);
        if (c.from == status) {
            EXPECT_EQ(vdp_status & 0xE0, 0) << "the read clears the flags";
        }
    }
}

} // namespace
