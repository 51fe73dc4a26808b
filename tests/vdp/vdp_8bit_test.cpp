// The VDP of the Z80 consoles: reset per console, the mode-4 and TMS control ports with their
// mode, height and stage choices, the read-ahead byte, the 8-bit status read and interrupts,
// and the Mega Drive's mode-4 save block.
#include "vdp_fixture.h"

#include "core/core_settings.h"

#include <string>

namespace {

// Drives the VDP through its Z80-side ports and checks registers, render stages, video memory and
// interrupt lines after each step. A test usually picks a machine with console, then sends byte
// pairs through reg8 or at8, which both go through control8 to the port that fits system_type. The
// VDP state is global, so tests that loop over consoles set the machine up again for each one. The
// last test instead works from the Mega Drive side with the fixture's word-wide control.
class Vdp8 : public VdpTest {
protected:
    // The type has to be set before the reset, which picks register values, stages and data
    // handlers by it.
    void console(std::uint8_t type)
    {
        system_type = type;
        vdp_init();
        vdp_reset();
    }
    // system_type is a global that outlives the fixture, so a later test would otherwise start on
    // the last console used here.
    void TearDown() override
    {
        system_type = system_md;
        vdp_init();
    }
    // Types up to 0x11 use the TMS port. Type 0x12 is already past that limit and takes the mode 4
    // port, as do the Master System types.
    static void control8(std::uint8_t byte)
    {
        if (system_type <= 0x11)
            vdp_z80_write_control_tms(byte);
        else
            vdp_z80_write_control_mode4(byte);
    }
    // The value goes first and the register number second, marked by bit 7: reg8(1, 0xD0) sends
    // 0xD0, then 0x81.
    static void reg8(unsigned index, std::uint8_t value)
    {
        control8(value);
        control8(static_cast<std::uint8_t>(0x80 | index));
    }
    // The low address byte goes first, then the code in the top two bits above address bits 8 to
    // 13. For example, at8(0x0123, 1) sends 0x23, then 0x41. Code 0 sets up a read and code 1 a
    // write.
    static void at8(std::uint16_t address, unsigned code)
    {
        control8(static_cast<std::uint8_t>(address));
        control8(static_cast<std::uint8_t>(code << 6 | ((address >> 8) & 0x3F)));
    }
};

// The expected stages follow from the register values: 0x36 in register 0 has bit 2 set, which
// selects mode 4, while the consoles that start with zeros come up in TMS graphics 1.
TEST_F(Vdp8, ResetLeavesEachConsoleItsRegistersStagesAndPorts)
{
    struct {
        const char *name;
        std::uint8_t type;
        std::uint8_t regs[7];
        render_stage_fn background;
        render_stage_fn sprites;
        vdp_data_write_handler write;
        // The Game Gear shows 160x144 out of a 256x192 picture, so its offsets are half the
        // difference: 96 / 2 = 48 and 48 / 2 = 24, both negative.
        int view_x, view_y;
    } const cases[] = {
        {"MasterSystemWithoutBios", system_sms, {0x36, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         render_background_mode4, render_sprites_mode4, vdp_z80_write_data_sms, 0, 0},
        {"GameGear", system_gg, {}, render_background_tms_graphics1, render_sprites_tms,
         vdp_z80_write_data_gg, -48, -24},
        {"Sg1000", system_sg1000, {}, render_background_tms_graphics1, render_sprites_tms,
         vdp_z80_write_data_tms, 0, 0},
        {"Sg3000", 0x12, {}, render_background_tms_graphics1, render_sprites_tms,
         vdp_z80_write_data_sms, 0, 0},
        {"GameGearAsMasterSystem", system_gg_sms, {}, render_background_tms_graphics1,
         render_sprites_tms, vdp_z80_write_data_sms, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        console(c.type);
        for (unsigned r = 0; r < 7; ++r)
            EXPECT_EQ(vdp_registers[r], c.regs[r]) << "register " << r;
        EXPECT_EQ(vdp_registers[10], 0xFF);
        EXPECT_EQ(vdp_status, 0);
        EXPECT_EQ(render_stage_background, c.background);
        EXPECT_EQ(render_stage_sprites, c.sprites);
        EXPECT_EQ(render_stage_patterns, render_update_patterns_mode4);
        EXPECT_EQ(vdp_z80_data_write, c.write);
        EXPECT_EQ(vdp_z80_data_read, vdp_z80_read_data_mode4);
        EXPECT_EQ(frame_bitmap.view_x, c.view_x);
        EXPECT_EQ(frame_bitmap.view_y, c.view_y);
    }
}

// The last row repeats the first, so the stages must also come back correctly after mode 4 and not
// just on a fresh reset.
TEST_F(Vdp8, ModeBitsChooseTheBackgroundAndSpriteStages)
{
    struct {
        std::uint8_t reg0, reg1;
        render_stage_fn background, sprites;
    } const cases[] = {
        {0x00, 0x00, render_background_tms_graphics1, render_sprites_tms},
        {0x02, 0x00, render_background_tms_graphics2, render_sprites_tms},
        {0x00, 0x08, render_background_tms_multicolor, render_sprites_tms},
        {0x02, 0x08, render_background_tms_multicolor_m3, render_sprites_tms},
        {0x00, 0x10, render_background_tms_text, render_sprites_tms},
        {0x02, 0x10, render_background_tms_text_m3, render_sprites_tms},
        {0x00, 0x18, render_background_tms_invalid, render_sprites_tms},
        {0x04, 0x00, render_background_mode4, render_sprites_mode4},
        {0x06, 0x18, render_background_mode4, render_sprites_mode4},
        {0x00, 0x00, render_background_tms_graphics1, render_sprites_tms},
    };
    for (std::uint8_t type : {system_gg, system_sg1000}) {
        console(type);
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << int(type) << " modes " << int(c.reg0) << "/" << int(c.reg1));
            reg8(0, c.reg0);
            reg8(1, c.reg1);
            // On the SG-1000 bit 2 of register 0 does not select mode 4, so the stage comes from
            // the TMS table by the remaining mode bits. Row 0x06/0x18 gives (0x02 | 0x18) >> 1 =
            // entry 13, and row 0x04/0x00 gives entry 0.
            EXPECT_EQ(render_stage_background, (type == system_sg1000 && (c.reg0 & 4))
                                                    ? render_tms_backgrounds[((c.reg0 & 2) | c.reg1) >> 1]
                                                    : c.background);
            // The sprite column counts on bit 2 selecting mode 4, so it is compared on the Game
            // Gear only.
            if (type == system_gg) {
                EXPECT_EQ(render_stage_sprites, c.sprites);
                EXPECT_EQ(render_stage_parse_sprites,
                          c.sprites == render_sprites_mode4 ? render_parse_sprites_mode4 : render_parse_sprites_tms);
            }
        }
    }
}

// The Game Gear resets into TMS mode, so the first write is a real change of mode. All patterns
// need decoding again then, because the cached ones were not made for mode 4.
TEST_F(Vdp8, EnteringModeFourFlagsEveryPatternAndLeavingItEmptiesTheList)
{
    console(system_gg);
    reg8(0, 0x04);
    EXPECT_EQ(vdp_dirty_count, 512);
    EXPECT_EQ(vdp_dirty_rows[511], 0xFF);
    // A mode 4 pattern takes 32 bytes, so 16 KB of video memory holds 512 of them and entry 512
    // must stay clear.
    EXPECT_EQ(vdp_dirty_rows[512], 0);
    reg8(0, 0x00);
    EXPECT_EQ(vdp_dirty_count, 0);
    EXPECT_EQ(vdp_dirty_rows[0], 0);
}

// Bit 1 of register 0 permits the taller pictures; bit 4 of register 1 then picks 224 lines (0xD0)
// and bit 3 picks 240 (0xC8). The original Master System gets the same values as the first row and
// must keep the 192-line jump line, 218.
TEST_F(Vdp8, TallerPicturesOnlyOnTheLaterConsolesWithModeFour)
{
    struct {
        const char *name;
        std::uint8_t type, reg0, reg1;
        std::uint16_t jump_line;
        bool changed;
    } const cases[] = {
        {"Sms2_224", 0x21, 0x06, 0xD0, 234, true},
        {"Sms2_240", 0x21, 0x06, 0xC8, 262, true},
        {"GameGear224", system_gg, 0x06, 0xD0, 234, true},
        {"Sms2_192", 0x21, 0x04, 0xC0, 218, false},
        {"Sms1HasNoTallModes", system_sms, 0x06, 0xD0, 218, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        console(c.type);
        // Cleared after the reset, so that bit 1 reports only what the two register writes did.
        frame_bitmap.changed = 0;
        reg8(0, c.reg0);
        reg8(1, c.reg1);
        EXPECT_EQ(vdp_jump_line, c.jump_line);
        EXPECT_EQ((frame_bitmap.changed & 2) != 0, c.changed);
        EXPECT_EQ(render_stage_background, render_background_mode4);
    }
}

TEST_F(Vdp8, TmsPortWritesRegistersWithTheirEffects)
{
    console(system_sg1000);
    // Zeroed first, so that a matching colour below must come from the register write.
    render_palette[0x40] = 0;
    reg8(7, 0x07);
    EXPECT_EQ(vdp_registers[7], 0x07);
    EXPECT_EQ(render_palette[0x40], render_tms_palette[7]) << "the backdrop follows register 7";
    EXPECT_EQ(render_palette[0x10], render_tms_palette[7]) << "pen 0 shows the backdrop";
    reg8(0x0F, 0x55);
    EXPECT_EQ(vdp_registers[7], 0x55) << "the index wraps at eight registers";
    // A known old value shows that setting the address alone is not what changes the byte. The
    // write then moves the address on by one.
    vdp_vram[0x0123] = 0x77;
    at8(0x0123, 1);
    vdp_z80_data_write(0x99);
    EXPECT_EQ(vdp_vram[0x0123], 0x99);
    EXPECT_EQ(vdp_address, 0x0124);
}

// The buffer runs one byte ahead: after two reads it holds 0xA2 and the address is 0x1003, which
// is where the write lands. The SG-1000 keeps 0xA2 for the next read, while the others replace it
// with 0x5C.
TEST_F(Vdp8, ReadAheadByteLagsTheAddressAndWritesRefillIt)
{
    for (std::uint8_t type : {system_sms, system_gg, system_sg1000}) {
        SCOPED_TRACE(int(type));
        console(type);
        // Filled again for each console, since the previous pass left 0x5C at 0x1003.
        for (unsigned i = 0; i < 4; ++i)
            vdp_vram[0x1000 + i] = static_cast<std::uint8_t>(0xA0 + i);
        at8(0x1000, 0); // a read command fetches the first byte at once
        EXPECT_EQ(vdp_address, 0x1001);
        EXPECT_EQ(vdp_z80_data_read(), 0xA0);
        EXPECT_EQ(vdp_z80_data_read(), 0xA1);
        vdp_z80_data_write(0x5C); // lands at 0x1003
        EXPECT_EQ(vdp_vram[0x1003], 0x5C);
        EXPECT_EQ(vdp_z80_data_read(), type == system_sg1000 ? 0xA2 : 0x5C)
            << "the later VDPs keep the written byte as the next read";
        vdp_vram[0x3FFF] = 0x42;
        at8(0x3FFF, 0);
        EXPECT_EQ(vdp_address, 0) << "the address wraps at 16 KB";
        EXPECT_EQ(vdp_z80_data_read(), 0x42);
    }
}

// The status 0xCC splits into flags 0xC0 and low bits 0x0C. Mode 4 reads the low five bits as ones
// and returns 0xDF; the TMS modes return 0xCC. Either way the stored status keeps just 0x0C.
TEST_F(Vdp8, Z80StatusReadShowsTheModesLowBitsAndClearsTheFlagsAndInterrupt)
{
    struct {
        const char *name;
        std::uint8_t type;
        std::uint8_t reg0;
        std::uint8_t low;
    } const cases[] = {
        {"ModeFourLowBitsAllSet", system_sms, 0x04, 0x1F},
        {"TmsFifthSpriteNumber", system_sg1000, 0x00, 0x0C},
        {"GameGearTmsMode", system_gg, 0x00, 0x0C},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        console(c.type);
        reg8(0, c.reg0);
        frame_bitmap.view_h = 192;
        vdp_line = 100;
        frame_clock = 100 * vdp_line_clocks;
        vdp_status = 0xCC;
        // The pending flag and the raised line are both planted here, so the zeros checked below
        // are the work of the status read.
        vdp_vint_pending = 0x20;
        z80_cpu.irq_line = 1;
        EXPECT_EQ(vdp_z80_read_status(frame_clock + 10), 0xC0 | c.low);
        EXPECT_EQ(vdp_status, 0x0C);
        EXPECT_EQ(vdp_vint_pending, 0);
        EXPECT_EQ(z80_cpu.irq_line, 0);
    }
}

// The enable bits sit at the same positions as the pending flags: 0x20 in register 1 for the frame
// interrupt and 0x10 in register 0 for the line interrupt.
TEST_F(Vdp8, EnablingAPendingFrameInterruptRaisesTheZ80Line)
{
    console(system_sms);
    vdp_vint_pending = 0x20;
    reg8(1, 0xE0);
    EXPECT_NE(z80_cpu.irq_line, 0);
    reg8(1, 0xC0);
    EXPECT_EQ(z80_cpu.irq_line, 0);
    // Register 0 resets to 0x36, which already enables the line interrupt. It is switched off
    // before the flag is planted, so that the next write is what raises the line.
    reg8(0, 0x04);
    vdp_hint_pending = 0x10;
    reg8(0, 0x14);
    EXPECT_NE(z80_cpu.irq_line, 0) << "the line interrupt likewise";
}

// The registers are saved in a 224-line mode 4 setup and loaded over TMS mode, so the stages and
// the jump line have to be worked out again from the loaded registers, not just left as they were.
TEST_F(Vdp8, StateLoadRestoresTheModeFourRegistersAndStages)
{
    console(0x21);
    reg8(0, 0x06);
    reg8(1, 0xD0);
    reg8(8, 0x12);
    std::vector<std::uint8_t> block(vdp_state_size);
    ASSERT_EQ(vdp_save_state(block.data()), vdp_state_size);
    console(0x21);
    reg8(0, 0x00); // TMS mode
    ASSERT_EQ(vdp_load_state(block.data(), block.size()), vdp_state_size);
    EXPECT_EQ(vdp_registers[0], 0x06);
    EXPECT_EQ(vdp_registers[1], 0xD0);
    EXPECT_EQ(vdp_registers[8], 0x12);
    EXPECT_EQ(render_stage_background, render_background_mode4);
    EXPECT_EQ(render_stage_sprites, render_sprites_mode4);
    EXPECT_EQ(vdp_jump_line, 234);
}

// Mode 4 ignores writes above register 10, so the block's registers 11-31 must still come
// back: they hold the width and tables the Mega Drive returns to in mode 5.
TEST_F(Vdp8, MegaDriveModeFourBlockRestoresEveryRegister)
{
    // A control word 0x8RVV puts VV in register R, so 0x8B07 stores 7 in register 11. These writes
    // must come before the switch to mode 4, which would drop them.
    mode5(true);
    control(0x8B07);
    control(0x8C81);
    control(0x9011);
    control(0x9755);
    control(0x8140); // back to mode 4 with the display on
    std::vector<std::uint8_t> block(vdp_state_size);
    ASSERT_EQ(vdp_save_state(block.data()), vdp_state_size);
    // Copied before the reset below, which overwrites the live registers.
    std::uint8_t want[32];
    std::memcpy(want, vdp_registers, 32);

    vdp_reset();
    mode5(false);
    // Register 11 now differs from the saved 7, so a load that skipped it would show up in the
    // comparison and in the final stage check.
    control(0x8B00);
    control(0x8140);
    ASSERT_EQ(vdp_load_state(block.data(), block.size()), vdp_state_size);
    EXPECT_EQ(std::vector<std::uint8_t>(vdp_registers, vdp_registers + 32),
              std::vector<std::uint8_t>(want, want + 32));
    EXPECT_EQ(vdp_hcounter_table, vdp_hcounter_h40.data()) << "register 12's width is in force";
    // Register 1 was saved as 0x40 with the mode 5 bit clear, so the mode 4 handlers must be in
    // place even though the mode 5 registers came back.
    EXPECT_EQ(vdp_m68k_data_write, vdp_m68k_write_data_mode4);
    EXPECT_EQ(render_stage_background, render_background_mode4);
    // 0x54 sets the mode 5 bit again. The column stage is chosen because bit 2 of the restored
    // register 11 asks for vertical scrolling by column.
    control(0x8154);
    EXPECT_EQ(render_stage_background, render_background_mode5_column) << "register 11 survives";
}

} // namespace
