// The register map's names against the hardware: the mode number the 8-bit VDPs decode and the
// access code as the 68000's command words carry it. The bits themselves are held to the
// manuals by the static_asserts beside their names.
#include "core/video/vdp_register_map.h"

#include "vdp_fixture.h"

namespace {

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
        EXPECT_EQ(render_tms_background(vdp_mode_of(c.r0, c.r1)), c.background) << c.what;
    }
    // The TMS9918 has no M4: its mode number drops register 0's bit 2.
    EXPECT_EQ(vdp_tms_mode_of(0x06, 0x10), 0x12u);
    EXPECT_EQ(vdp_tms_mode_of(0x04, 0x00), 0x00u);
    EXPECT_EQ(render_tms_background(vdp_tms_mode_of(0x06, 0x18)), render_background_tms_invalid);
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
