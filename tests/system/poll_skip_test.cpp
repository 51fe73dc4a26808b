// The 68000's skips over a loop that waits on a VDP status bit and over a branch to itself, and
// the Z80's over its idle loops, against the same loops run round by round: after every frame
// both processors' registers and time, both RAMs, the picture and the sound are the same.
// fixtures/status_poll.s waits on blanking both ways and on a VRAM fill; the homebrew programs
// wait on blanking or spin on a branch between their interrupts, while their Z80 spins on a JP
// to itself.
#include "core/console.h"
#include "core/cpu68000/m68000.h"
#include "core/z80/z80.h"
#include "headless.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

struct frame_record {
    std::array<std::uint32_t, 18> registers{}; // D0-D7, A0-A7, PC, SR
    std::uint32_t cycles = 0;
    std::vector<std::uint8_t> ram; // work RAM, then the Z80's RAM and register block
    std::uint32_t picture = 0;
    std::vector<std::int16_t> audio;
};

std::vector<frame_record> run(const std::string &image, int frames, bool skip)
{
    m68000_skip_polls = skip;
    z80_skip_idle = skip;
    std::vector<frame_record> out;
    std::string error;
    if (!headless_start(image.c_str(), error)) {
        ADD_FAILURE() << error;
        m68000_skip_polls = z80_skip_idle = true;
        return out;
    }
    // A reset leaves D0-D7 and A0-A6 as the last program left them.
    for (std::uint32_t id = 0; id < 15; ++id)
        m68000_set_register(id, 0);
    for (int f = 0; f < frames; ++f) {
        frame_record r;
        const int samples = headless_run_frame();
        for (std::uint32_t id = 0; id < 18; ++id)
            r.registers[id] = m68000_get_register(id);
        r.cycles = main_cpu.cycles;
        r.ram.assign(main_ram, main_ram + 0x10000);
        r.ram.insert(r.ram.end(), z80_ram, z80_ram + z80_ram_size);
        std::uint8_t z80_block[z80_register_block_size];
        z80_get_registers(z80_block);
        r.ram.insert(r.ram.end(), z80_block, z80_block + sizeof z80_block);
        r.picture = headless_picture_crc(headless_visible_picture());
        r.audio.assign(headless_audio(), headless_audio() + 2 * samples);
        out.push_back(std::move(r));
    }
    headless_stop();
    m68000_skip_polls = z80_skip_idle = true;
    return out;
}

// Returns the skipping run's last work RAM.
std::vector<std::uint8_t> expect_same_runs(const std::string &image, int frames)
{
    const std::vector<frame_record> slow = run(image, frames, false);
    const std::vector<frame_record> fast = run(image, frames, true);
    if (slow.size() != static_cast<std::size_t>(frames) || fast.size() != slow.size()) {
        ADD_FAILURE() << "a run stopped early";
        return {};
    }
    for (int f = 0; f < frames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_EQ(fast[f].registers, slow[f].registers);
        EXPECT_EQ(fast[f].cycles, slow[f].cycles);
        EXPECT_EQ(fast[f].ram, slow[f].ram);
        EXPECT_EQ(fast[f].picture, slow[f].picture);
        EXPECT_EQ(fast[f].audio, slow[f].audio);
        if (::testing::Test::HasFailure())
            break;
    }
    return fast.back().ram;
}

TEST(PollSkip, StatusWaitsEndAtTheSameClockAsRoundByRound)
{
    const std::vector<std::uint8_t> ram =
        expect_same_runs(std::string(KRVX_SYSTEM_FIXTURES) + "/status_poll.bin", 120);
    ASSERT_GE(ram.size(), 0x10000u);
    EXPECT_GE(ram[0x101 ^ 1], 2); // passes of 16 rounds of the three waits
}

TEST(PollSkip, HomebrewFrameLoopsRunAsRoundByRound)
{
    for (const char *name : {"2048", "scaling", "sega-logo"}) {
        SCOPED_TRACE(name);
        const std::string relative = std::string("roms/") + name + ".bin";
        if (!testdata_exists(relative))
            GTEST_SKIP() << "missing " << relative;
        expect_same_runs(testdata_path(relative), 300);
    }
}

} // namespace
