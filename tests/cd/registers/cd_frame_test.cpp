// The CD unit's frame: both 68000s run every line in lock step through the frame, the frame
// ends at its length in master clocks with the sub side's time rebased by the frame's CD
// units, and the picture keeps the console's own width. Both CPUs run a branch to itself.
#include "core/sound/audio_output.h"
#include "core/cd/cd_unit.h"
#include "core/bus_m68k.h"
#include "core/core_settings.h"
#include "core/cpu68000/m68000.h"
#include "core/frame_bitmap.h"
#include "core/frame_loop.h"
#include "core/input/input.h"
#include "core/system.h"
#include "core/video/vdp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

constexpr std::uint32_t program_at = 0x200;

// 68000 words into a host-order store.
void put_words(std::uint8_t *store, std::uint32_t at, std::initializer_list<std::uint16_t> words)
{
    for (std::uint16_t w : words) {
        std::memcpy(store + at, &w, 2);
        at += 2;
    }
}

struct frame_case {
    const char *name;
    std::uint8_t pal;
    std::uint32_t lines;
    std::uint32_t units_per_line;
};

class CdFrame : public ::testing::TestWithParam<frame_case> {
protected:
    void SetUp() override
    {
        const frame_case &c = GetParam();
        core_settings = {};
        input_state = {};
        system_type = system_mcd;
        vdp_pal = c.pal;
        console_region = c.pal ? 0xC0 : 0x80;
        master_clock_rate = c.pal ? master_clock_rate_pal : master_clock_rate_ntsc;
        frame_loop_start_store(pixels.data(), frame_store_width * 4);
        // Boot ROM: stack, then the entry at program_at with bra.s *.
        std::memset(cd_unit.bios_rom, 0, sizeof cd_unit.bios_rom);
        put_words(cd_unit.bios_rom, 0, {0x00FF, 0xFE00, 0x0000, program_at});
        put_words(cd_unit.bios_rom, program_at, {0x60FE});
        system_audio_open(44100, 59.92);
        system_setup();
        system_hard_reset();
        // The sub program in program RAM, then release the sub CPU from reset.
        put_words(cd_unit.program_ram, 0, {0x0000, 0x8000, 0x0000, program_at});
        put_words(cd_unit.program_ram, program_at, {0x60FE});
        bus_control_write_byte(0xA12001, 0x01);
    }

    std::vector<std::uint32_t> pixels =
        std::vector<std::uint32_t>(frame_store_width * frame_store_height);
    std::vector<std::int16_t> samples = std::vector<std::int16_t>(2048);
};

TEST_P(CdFrame, BothCpusRunTheWholeFrameAndTheSubSideIsRebasedByItsLength)
{
    const frame_case &c = GetParam();
    EXPECT_EQ(cd_unit.cycles_per_line, c.units_per_line);
    ASSERT_EQ(sub_cpu.stopped, 0u) << "released from reset";
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        system_run_cd_frame(0);
        system_audio_render_frame(samples.data(), 1024);
        EXPECT_EQ(frame_clock, c.lines * 3420);
        EXPECT_EQ(cd_unit.line_start, c.lines * c.units_per_line);
        // Each CPU ends within one bra.s (10 cycles) past the frame's end.
        EXPECT_LT(main_cpu.cycles, 10u * 7);
        EXPECT_LT(sub_cpu.cycles, 10u * 4);
        EXPECT_EQ(main_cpu.pc, program_at);
        EXPECT_EQ(sub_cpu.pc, program_at);
    }
}

TEST_P(CdFrame, ThePictureKeepsTheConsolesWidth)
{
    vdp_registers[1] |= 0x04; // mode 5
    for (std::uint8_t h40 : {0, 1}) {
        vdp_registers[12] = h40;
        frame_bitmap.changed |= 2;
        system_run_cd_frame(0);
        EXPECT_EQ(frame_bitmap.view_w, h40 ? 320 : 256);
    }
}

INSTANTIATE_TEST_SUITE_P(Regions, CdFrame,
                         ::testing::Values(frame_case{"Ntsc", 0, 262, 3184},
                                           frame_case{"Pal", 1, 313, 3214}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
