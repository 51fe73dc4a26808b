// The register map's names against the hardware: each bit where the manuals put it, the mode
// number the 8-bit VDPs decode, and the access code as the 68000's command words carry it.
#include "core/video/vdp_register_map.h"

#include "vdp_fixture.h"

namespace {

TEST(VdpRegisterMap, EachBitSitsWhereTheManualsPutIt)
{
    const struct Case {
        const char *what;
        unsigned name, manual;
    } cases[] = {
        {"R0 VSCROLL lock (mode 4)", vdp_r0_vscroll_lock, 0x80},
        {"R0 HSCROLL lock (mode 4)", vdp_r0_hscroll_lock, 0x40},
        {"R0 LCB", vdp_r0_lcb, 0x20},
        {"R0 IE1", vdp_r0_ie1, 0x10},
        {"R0 EC (mode 4)", vdp_r0_ec, 0x08},
        {"R0 M4", vdp_r0_m4, 0x04},
        {"R0 M3 / HV latch", vdp_r0_m3, 0x02},
        {"R1 4/16K (TMS)", vdp_r1_16k, 0x80},
        {"R1 DISP", vdp_r1_disp, 0x40},
        {"R1 IE0", vdp_r1_ie0, 0x20},
        {"R1 M1 / DMA enable", vdp_r1_dma, 0x10},
        {"R1 M2 / V30", vdp_r1_v30, 0x08},
        {"R1 M5", vdp_r1_m5, 0x04},
        {"R1 SIZE", vdp_r1_size, 0x02},
        {"R1 MAG", vdp_r1_mag, 0x01},
        {"R11 IE2", vdp_r11_ie2, 0x08},
        {"R11 VSCR", vdp_r11_vs, 0x04},
        {"R11 HSCR/LSCR", vdp_r11_hs, 0x03},
        {"R12 RS0", vdp_r12_rs0, 0x80},
        {"R12 S/TE", vdp_r12_ste, 0x08},
        {"R12 LSM1-LSM0", vdp_r12_lsm, 0x06},
        {"R12 RS1", vdp_r12_rs1, 0x01},
        {"R17 RIGT", vdp_r17_rigt, 0x80},
        {"R18 DOWN", vdp_r18_down, 0x80},
        {"R23 DMD1-DMD0", vdp_r23_dmd, 0xC0},
        {"R23 SA23-SA17", vdp_r23_sa, 0x7F},
        {"CD5 DMA", vdp_code_dma, 0x20},
        {"CD4 copy", vdp_code_copy, 0x10},
        {"pixel priority", render_pixel_priority, 0x40},
        {"pixel sprite drawn", render_pixel_sprite, 0x80},
        {"pixel colour", render_pixel_colour, 0x3F},
        {"highlight operator, line 3 pen 14", render_pixel_highlight_operator, 0x3E},
        {"shadow operator, line 3 pen 15", render_pixel_shadow_operator, 0x3F},
        {"mode 4 pixel priority", render_pixel_mode4_priority, 0x20},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.name, c.manual) << c.what;
}

TEST(VdpRegisterMap, ModeNumberGathersM1ToM4AndPicksTheTmsBackground)
{
    const struct Case {
        const char *what;
        std::uint8_t r0, r1;
        unsigned mode;
        render_stage_fn background;
    } cases[] = {
        {"Graphics I", 0x00, 0x00, 0x00, render_background_tms_graphics1},
        {"Graphics II (M3)", 0x02, 0x00, 0x02, render_background_tms_graphics2},
        {"multicolour (M2)", 0x00, 0x08, 0x08, render_background_tms_multicolor},
        {"text (M1)", 0x00, 0x10, 0x10, render_background_tms_text},
        {"mode 4 (M4)", 0x04, 0x00, 0x04, render_background_mode4},
        {"mode 4, 224 lines (M4 M3 M1)", 0x06, 0x10, 0x16, render_background_mode4},
        {"mode 4, 240 lines (M4 M3 M2)", 0x06, 0x08, 0x0E, render_background_mode4},
        {"other bits of both registers ignored", 0xF9, 0xE7, 0x00, render_background_tms_graphics1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vdp_mode_of(c.r0, c.r1), c.mode) << c.what;
        EXPECT_EQ(render_tms_backgrounds[vdp_mode_of(c.r0, c.r1) >> 1], c.background) << c.what;
    }
    // The TMS9918 has no M4: its mode number drops register 0's bit 2.
    EXPECT_EQ(vdp_tms_mode_of(0x06, 0x10), 0x12u);
    EXPECT_EQ(vdp_tms_mode_of(0x04, 0x00), 0x00u);
    EXPECT_EQ(render_tms_backgrounds[vdp_tms_mode_of(0x06, 0x18) >> 1], render_background_tms_invalid);
    EXPECT_EQ(vdp_mode_224_lines, 0x16u);
    EXPECT_EQ(vdp_mode_240_lines, 0x0Eu);
}

using VdpCommand = VdpTest;

TEST_F(VdpCommand, CommandWordsGiveTheTargetAndTheDmaBitByName)
{
    mode5();
    control(0x8104); // DMA disabled, so the DMA bit is only stored
    const struct Case {
        const char *what;
        std::uint16_t first, second;
        unsigned target;
        bool dma;
    } cases[] = {
        {"VRAM write", 0x4000, 0x0000, 0x01, false},
        {"CRAM write", 0xC000, 0x0000, 0x03, false},
        {"VSRAM write", 0x4000, 0x0010, 0x05, false},
        {"VRAM read", 0x0000, 0x0000, 0x00, false},
        {"VSRAM read", 0x0000, 0x0010, 0x04, false},
        {"CRAM read", 0x0000, 0x0020, 0x08, false},
        {"8-bit VRAM read", 0x0000, 0x0030, 0x0C, false},
        {"VRAM write by DMA", 0x4000, 0x0080, 0x01, true},
        {"VRAM copy", 0x0000, 0x00C0, 0x00, true},
    };
    for (const Case &c : cases) {
        control(c.first);
        control(c.second);
        EXPECT_EQ(vdp_code_target_of(vdp_code), c.target) << c.what;
        EXPECT_EQ((vdp_code & vdp_code_dma) != 0, c.dma) << c.what;
    }
    control(0x0000);
    control(0x00C0);
    EXPECT_NE(vdp_code & vdp_code_copy, 0) << "a copy's code has CD4 set";
}

} // namespace
