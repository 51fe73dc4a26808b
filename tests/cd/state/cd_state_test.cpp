// The CD unit's save-state section: a section written in the middle of the unit's activity
// reads back into the same bytes, fields no running unit could hold are refused before
// anything changes, indexes come back masked, and the whole console's state carries the
// section behind "SCD!".
#include "cd_boot_fixture.h"
#include "core/bus_z80.h"
#include "core/cd/cd_data.h"
#include "core/cd/cd_drive.h"
#include "core/cd/cd_graphics.h"
#include "core/cd/cd_pcm.h"
#include "core/cd/cd_state.h"
#include "core/cd/cd_unit.h"
#include "core/cpu68000/m68000.h"
#include "core/save_state.h"
#include "core/sound/sound.h"
#include "core/system.h"
#include "core/video/vdp.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Offsets in the section.
constexpr std::size_t line_start_at = 512;
constexpr std::size_t graphics_at = 526;
constexpr std::size_t drive_at = 19323;
constexpr std::size_t pcm_at = 19348;
constexpr std::size_t sub_cpu_at = 871478;
constexpr std::size_t sub_cycles_at = sub_cpu_at + 78;
constexpr std::size_t sub_level_at = sub_cpu_at + 82;

void fill(std::uint8_t *p, std::size_t n, std::uint32_t seed)
{
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        p[i] = static_cast<std::uint8_t>(seed >> 24);
    }
}

void put32(bytes &b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Offset of the first byte in which two states differ, or -1; easier to read than the bytes.
long first_difference(const bytes &a, const bytes &b)
{
    if (a.size() != b.size())
        return static_cast<long>(std::min(a.size(), b.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return -1;
}

bytes save_section()
{
    bytes b(cd_state_size());
    EXPECT_EQ(cd_save_state(b.data()), b.size());
    return b;
}

std::uint32_t frame_units() { return cd_unit.cycles_per_line * (vdp_pal ? 313u : 262u); }

// A unit set up and reset as the console does it, its memories filled with a pattern.
void start_unit(std::uint32_t seed)
{
    system_type = system_mcd;
    cd_unit.boot_bank = 0;
    cd_setup();
    cd_reset(1);
    fill(cd_unit.program_ram, sizeof cd_unit.program_ram, seed);
    fill(cd_unit.word_ram_2m, sizeof cd_unit.word_ram_2m, seed + 1);
    fill(cd_pcm_state.wave_ram, sizeof cd_pcm_state.wave_ram, seed + 2);
    fill(cd_data_controller_state.sector_buffer, sizeof cd_data_controller_state.sector_buffer,
         seed + 3);
    for (std::uint32_t id = 0; id < 16; ++id)
        m68000_sub_set_register(id, seed * 16 + id);
    m68000_sub_set_register(16, 0x1000 + 2 * seed);
}

void enter_1m_layout(unsigned ret)
{
    cd_register_byte(0x03) = static_cast<std::uint8_t>(0x04 | ret);
    cd_word_ram_split();
    cd_word_ram_map_1m(ret);
}

// Both CPUs' maps and the Z80 window: what a load must rebuild from the loaded registers.
struct maps {
    std::vector<m68000_memory_bank> main_banks, sub_banks;
    std::vector<z80_window_entry> window;
};

maps current_maps()
{
    maps m;
    m.main_banks.assign(main_cpu.memory_map, main_cpu.memory_map + 256);
    m.sub_banks.assign(sub_cpu.memory_map, sub_cpu.memory_map + 256);
    m.window.assign(z80_window_map, z80_window_map + 256);
    return m;
}

// The first bank whose entry differs, as "main 0x22" or "window 0x02"; empty when none does.
std::string first_map_difference(const maps &a, const maps &b)
{
    // A bank read through handlers keeps whatever store lay under it before (the layouts swap
    // only the handlers of the sub's unowned banks): only a directly read bank's base counts.
    auto same = [](const m68000_memory_bank &x, const m68000_memory_bank &y) {
        return (x.read_word || x.base == y.base) && x.read_byte == y.read_byte &&
               x.read_word == y.read_word && x.write_byte == y.write_byte &&
               x.write_word == y.write_word;
    };
    char name[32];
    for (unsigned i = 0; i < 256; ++i) {
        const char *which = !same(a.main_banks[i], b.main_banks[i])  ? "main"
                            : !same(a.sub_banks[i], b.sub_banks[i]) ? "sub"
                            : (a.window[i].read != b.window[i].read ||
                               a.window[i].write != b.window[i].write)
                                ? "window"
                                : nullptr;
        if (which) {
            std::snprintf(name, sizeof name, "%s 0x%02X", which, i);
            return name;
        }
    }
    return {};
}

struct activity {
    const char *name;
    void (*set)();
};

const activity activities[] = {
    {"DmaToProgramRamInProgress",
     [] {
         cd_data_controller_state.dma_target = cd_program_ram_dma_write;
         cd_data_controller_state.transfer_count = 0x7FF;
         cd_data_controller_state.transfer_address = 0x1234;
         cd_unit.registers[0x0A >> 1] = 0x2000;
     }},
    {"OneMegabitLayoutWithRet1", [] { enter_1m_layout(1); }},
    {"SubBusHeldByTheMainCpu",
     [] {
         cd_register_byte(0x01) = 0x03;
         cd_program_ram_window_access(0);
     }},
    {"TimerPendingLinesAndPolls",
     [] {
         cd_unit.timer_countdown = 12345;
         cd_unit.pending_interrupts = 0x28;
         cd_unit.word_ram_swap_request = 1;
         main_cpu.poll_pc = 0x2A0;
         sub_cpu.poll_flags = 0x11;
         sub_cpu.stopped = 0x10;
     }},
};

class CdStateActivity : public ::testing::TestWithParam<activity> {};

TEST_P(CdStateActivity, WriteReadWriteGivesTheSameBytes)
{
    start_unit(7);
    GetParam().set();
    const bytes first = save_section();
    const maps saved_maps = current_maps();
    ASSERT_EQ(first.size(), cd_state_fixed_size);

    // Another unit in another layout, so that the load has everything to replace.
    start_unit(99);
    enter_1m_layout(0);
    cd_register_byte(0x01) = 0x01; // the sub CPU runs: the window is closed to the main CPU
    cd_program_ram_window_access(1);
    const bytes other = save_section();
    ASSERT_NE(other, first);

    ASSERT_EQ(cd_load_state(first.data(), first.size()), first.size());
    EXPECT_EQ(first_difference(save_section(), first), -1);
    EXPECT_EQ(first_map_difference(current_maps(), saved_maps), "");
}

INSTANTIATE_TEST_SUITE_P(Mid, CdStateActivity, ::testing::ValuesIn(activities),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CdState, ADmaInProgressKeepsItsTarget)
{
    start_unit(3);
    activities[0].set();
    const bytes section = save_section();
    cd_data_controller_state.dma_target = nullptr;
    ASSERT_EQ(cd_load_state(section.data(), section.size()), section.size());
    EXPECT_EQ(cd_data_controller_state.dma_target, &cd_program_ram_dma_write);
}

// Fields that would index outside a table, or make a CPU run for minutes, refuse the whole
// section before anything changes.
TEST(CdState, ImplausibleSectionsAreRefusedAndChangeNothing)
{
    start_unit(11);
    const bytes good = save_section();
    const struct {
        const char *why;
        std::size_t at;       // where a u32 goes
        std::uint32_t value;
        std::size_t cut = 0;  // bytes removed from the end
    } cases[] = {
        {"one byte short", 0, 0, 1},
        {"graphics trace pointer past word RAM", graphics_at + 20, 0x40000},
        {"graphics image position past word RAM", graphics_at + 16, 0x80000},
        {"graphics size mode outside the table", graphics_at + 8, 0x12345},
        {"track index past the track table", drive_at + 8,
         static_cast<std::uint32_t>(cd_drive.track_count + 1)},
        {"negative track index", drive_at + 8, 0xFFFFFFFFu},
        {"sub cycles beyond one frame", sub_cycles_at, frame_units() + 1},
        {"line start beyond one frame", line_start_at, frame_units() + 1},
    };
    // The unit now differs from the section.
    start_unit(12);
    const bytes now = save_section();
    ASSERT_NE(now, good);
    for (const auto &c : cases) {
        bytes b = good;
        if (!c.cut)
            put32(b, c.at, c.value);
        EXPECT_EQ(cd_load_state(b.data(), b.size() - c.cut), 0u) << c.why;
        EXPECT_EQ(first_difference(save_section(), now), -1) << c.why << ": the unit changed";
    }
    EXPECT_EQ(cd_load_state(nullptr, good.size()), 0u);
}

TEST(CdState, LoadedIndexFieldsAreMasked)
{
    start_unit(5);
    bytes b = save_section();
    put32(b, sub_level_at, 0xFFFFFFFFu);
    b[pcm_at + 135] = 0xFF; // the selected PCM channel
    ASSERT_EQ(cd_load_state(b.data(), b.size()), b.size());
    EXPECT_EQ(sub_cpu.interrupt_level, 0x700u);
    EXPECT_EQ(cd_pcm_state.selected_channel, 7);
}

TEST(CdState, ACartridgeInTheSlotAddsItsSection)
{
    system_type = system_mcd;
    cd_unit.boot_bank = 64;
    EXPECT_EQ(cd_state_size(), cd_state_fixed_size + cart_state_size);
    cd_unit.boot_bank = 0;
    EXPECT_EQ(cd_state_size(), cd_state_fixed_size);
}

// The whole console: the boot program's image started as a boot ROM.
class CdConsoleState : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        folder_ = std::string(KRVX_CD_STATE_OUTPUT) + "/" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(cd_boot_make_folder(folder_, {}, error)) << error;
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        ASSERT_TRUE(headless_start("boot.bin", error)) << error;
        started_ = true;
        ASSERT_EQ(system_type, system_mcd);
    }
    // A fresh console on the boot program in the given mode: the boot ROM image, or the
    // cartridge build with the disc beside it.
    void restart(cd_boot_mode mode, const char *image = "boot.bin")
    {
        headless_stop();
        std::string error;
        ASSERT_TRUE(headless_start(image, error)) << error;
        headless_set_buttons(1, cd_boot_mode_buttons(mode));
    }
    void TearDown() override
    {
        if (started_)
            headless_stop();
        if (!saved_.empty())
            std::filesystem::current_path(saved_);
    }
    static bytes write_state()
    {
        bytes b(save_state_size());
        b.resize(save_state_write(b.data()));
        return b;
    }
    static void run(int frames)
    {
        for (int i = 0; i < frames; ++i)
            headless_run_frame();
    }
    std::string folder_;
    std::filesystem::path saved_;
    bool started_ = false;
};

constexpr std::size_t cd_tag_at =
    73774 + vdp_state_size + sound_save_size_68k + m68000_register_block_size + 76;

TEST_F(CdConsoleState, TheSectionFollowsItsTagAndReadsBackIntoTheSameBytes)
{
    const struct {
        const char *image;
        std::uint8_t boot_bank;
        std::size_t cartridge_section;
    } ways[] = {{"boot.bin", 0, 0}, {"cart.bin", 64, cart_state_size}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.image);
        restart(cd_boot_mode::handshake, way.image);
        ASSERT_EQ(cd_unit.boot_bank, way.boot_bank);
        run(30);
        const bytes state = write_state();
        ASSERT_EQ(state.size(), cd_tag_at + 4 + cd_state_fixed_size + way.cartridge_section);
        EXPECT_EQ(std::memcmp(state.data() + cd_tag_at, "SCD!", 4), 0);
        run(5);
        ASSERT_EQ(save_state_read(state.data(), state.size()), state.size());
        EXPECT_EQ(first_difference(write_state(), state), -1);
    }

    restart(cd_boot_mode::handshake);
    run(30);
    const bytes first = write_state();

    bytes untagged = first;
    untagged[cd_tag_at + 3] = '?';
    run(5);
    const bytes now = write_state();
    EXPECT_EQ(save_state_read(untagged.data(), untagged.size()), 0u);
    EXPECT_EQ(first_difference(write_state(), now), -1) << "a state without its tag changed the console";
}

// The unit with a ROM cartridge and the unit with its RAM cartridge are different consoles to
// a state, and a CD state is no Mega Drive's: each is refused before anything is copied.
TEST_F(CdConsoleState, AStateOfAnotherCartridgeOrConsoleIsRefused)
{
    restart(cd_boot_mode::handshake, "cart.bin");
    run(30);
    const bytes with_cartridge = write_state();
    restart(cd_boot_mode::handshake);
    run(30);
    const bytes without = write_state();
    bytes as_mega_drive = without;
    as_mega_drive[16] = system_md;

    const struct {
        const char *image;
        const bytes &state;
        const char *why;
    } cases[] = {
        {"boot.bin", with_cartridge, "a ROM cartridge's state into the unit with its RAM one"},
        {"cart.bin", without, "the RAM cartridge's state into the unit with a ROM one"},
        {"boot.bin", as_mega_drive, "a state naming the Mega Drive"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        restart(cd_boot_mode::handshake, c.image);
        run(30);
        const bytes now = write_state();
        EXPECT_EQ(save_state_read(c.state.data(), c.state.size()), 0u);
        EXPECT_EQ(first_difference(write_state(), now), -1) << "the console changed";
    }
}

// The boot program's busy mode keeps both CPUs, the ASIC and the PCM chip going, and from the
// disc also the drive's CD audio. A console brought to the saved point by another road runs on
// with the same pictures; one that ran the same frames before the load (the host's audio
// stream, which a load keeps, then stands where it stood) ends in the same state and, but for
// the disc's CD audio, makes the same sound sample for sample: the CD-audio stream reads its
// file at its own pace, and a load puts it back at the drive's sector.
TEST_F(CdConsoleState, ALoadedStateRunsOnLikeTheUninterruptedRun)
{
    const struct {
        const char *image;
        bool same_sound;
    } ways[] = {{"boot.bin", true}, {"disc.cue", false}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.image);
        restart(cd_boot_mode::busy, way.image);
        run(110); // past the player's cycle-ratio switch, which no state holds
        const bytes state = write_state();
        const std::vector<headless_frame_record> uninterrupted = headless_run_recorded(60);
        const bytes after = write_state();

        for (int before_load : {110, 101}) {
            SCOPED_TRACE(std::to_string(before_load) + " frames before the load");
            restart(cd_boot_mode::busy, way.image);
            run(before_load);
            ASSERT_EQ(save_state_read(state.data(), state.size()), state.size());
            const std::vector<headless_frame_record> resumed = headless_run_recorded(60);
            for (std::size_t f = 0; f < uninterrupted.size(); ++f) {
                SCOPED_TRACE("frame " + std::to_string(f));
                ASSERT_EQ(resumed[f].picture_crc, uninterrupted[f].picture_crc);
                if (way.same_sound && before_load == 110) {
                    ASSERT_EQ(resumed[f].audio, uninterrupted[f].audio);
                }
            }
            if (before_load == 110) {
                EXPECT_EQ(first_difference(write_state(), after), -1);
            }
        }
    }
}

// A section its own loader refuses puts the whole console back as it was.
TEST_F(CdConsoleState, ARefusedSectionLeavesTheConsoleAsItWas)
{
    const struct {
        const char *image;
        const char *why;
        std::size_t at; // in the section
        std::uint8_t value;
    } cases[] = {
        {"boot.bin", "negative track index", drive_at + 11, 0x80},
        // The cartridge's own loader refuses a bank code beyond its storage.
        {"cart.bin", "cartridge bank past the storage", cd_state_fixed_size + 3, 0xF0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        restart(cd_boot_mode::handshake, c.image);
        run(30);
        bytes b = write_state();
        b[cd_tag_at + 4 + c.at] = c.value;
        run(5);
        const bytes now = write_state();
        EXPECT_EQ(save_state_read(b.data(), b.size()), 0u);
        EXPECT_EQ(first_difference(write_state(), now), -1);
        run(5);
    }
}

} // namespace
