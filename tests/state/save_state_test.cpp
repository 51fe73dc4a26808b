// Save states of a console running the shared homebrew programs, and of the Z80 consoles running
// the 8-bit fixture programs: a state reads back into the same bytes, a console resumed from a
// state runs on exactly like the uninterrupted one, and a short, foreign or damaged buffer is
// refused without a half-restored console left behind.
#include "core/bus_m68k.h"
#include "core/cart/cartridge.h"
#include "core/console.h"
#include "core/core_settings.h"
#include "core/cpu68000/m68000.h"
#include "core/save_state.h"
#include "core/sound/sound.h"
#include "core/system.h"
#include "core/video/vdp.h"
#include "core/z80/z80.h"
#include "headless.h"
#include "temp_folder.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Layout offsets of a 68000-family state: the 16-byte tag and the console's identity (type
// u8 at 16, board u32 at 17, battery RAM size u32 at 21), then the RAMs from 25.
constexpr std::size_t type_offset = 16;
constexpr std::size_t board_offset = 17;
constexpr std::size_t battery_ram_offset = 21;
constexpr std::size_t bus_state_offset = 73753;
constexpr std::size_t bank_base_offset = 73754;
// The VDP section ends with the DMA length (u32), type (u8), source (u16) and deferred word.
constexpr std::size_t vdp_dma_length_offset = 73774 + vdp_state_size - 11;
constexpr std::size_t m68k_block_offset = 73774 + vdp_state_size + sound_save_size_68k;
constexpr std::size_t z80_block_offset = m68k_block_offset + m68000_register_block_size;
constexpr std::size_t cart_offset = z80_block_offset + z80_register_block_size;

bytes write_state()
{
    bytes b(save_state_size());
    b.resize(save_state_write(b.data()));
    return b;
}

void run(int frames)
{
    for (int i = 0; i < frames; ++i)
        headless_run_frame();
}

class StateRom : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        if (std::string(GetParam()) == "testcard") {
#ifdef KRVX_TESTCARD
            path = KRVX_TESTCARD;
#else
            GTEST_SKIP() << "the test card is not built (no m68k binutils)";
#endif
        } else {
            std::string relative = std::string("roms/") + GetParam() + ".bin";
            if (!testdata_exists(relative))
                GTEST_SKIP() << "reference data missing: " << testdata_path(relative);
            path = testdata_path(relative);
        }
        start();
    }
    void TearDown() override { headless_stop(); }
    void start()
    {
        std::string error;
        ASSERT_TRUE(headless_start(path.c_str(), error)) << error;
    }
    std::string path;
};

TEST_P(StateRom, WriteReadWriteGivesTheSameBytes)
{
    run(300);
    bytes first = write_state();
    ASSERT_EQ(first.size(), 73774 + vdp_state_size + sound_save_size_68k + 90 + 76 + cart_state_size);
    EXPECT_EQ(std::memcmp(first.data(), "KORVAXCORE 1.8.5", 16), 0);
    EXPECT_EQ(first[type_offset], system_md);
    ASSERT_EQ(save_state_read(first.data(), first.size()), first.size());
    bytes second = write_state();
    EXPECT_EQ(first, second);
    EXPECT_EQ(z80_cpu.irq_callback, &console_z80_interrupt_ack);
}

// A console brought to the saved point by another road (a fresh start and other frames) runs on
// with the same pictures; one that ran the same frames before the load also with the same sound,
// sample for sample: the load rebuilt everything from the state after a reset, and the host's
// audio stream went on unbroken.
TEST_P(StateRom, ALoadedStateRunsOnLikeTheUninterruptedRun)
{
    run(150);
    bytes state = write_state();
    std::vector<headless_frame_record> uninterrupted = headless_run_recorded(90);

    for (int before_load : {150, 120}) {
        SCOPED_TRACE(std::to_string(before_load) + " frames before the load");
        headless_stop();
        start();
        run(before_load); // past the player's cycle-ratio switch, which no state holds
        ASSERT_EQ(save_state_read(state.data(), state.size()), state.size());
        std::vector<headless_frame_record> resumed = headless_run_recorded(90);
        for (std::size_t f = 0; f < uninterrupted.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            ASSERT_EQ(resumed[f].picture_crc, uninterrupted[f].picture_crc);
            if (before_load == 150) {
                ASSERT_EQ(resumed[f].audio, uninterrupted[f].audio);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Homebrew, StateRom, ::testing::Values("2048", "sega-logo", "console", "testcard"),
                         [](const auto &info) {
                             std::string n = info.param;
                             for (char &c : n)
                                 if (c == '-')
                                     c = '_';
                             return n;
                         });

class StateRefusal : public ::testing::Test {
protected:
    void SetUp() override
    {
        KRVX_REQUIRE_TESTDATA("roms/2048.bin");
        std::string error;
        ASSERT_TRUE(headless_start(testdata_path("roms/2048.bin").c_str(), error)) << error;
        run(200);
        good = write_state();
        run(30); // the console now differs from the state
        now = write_state();
        ASSERT_NE(good, now);
    }
    void TearDown() override { headless_stop(); }
    void expect_refused(const bytes &b, std::size_t length, const char *why)
    {
        EXPECT_EQ(save_state_read(b.data(), length), 0u) << why;
        EXPECT_EQ(write_state(), now) << why << ": the console changed";
    }
    bytes good, now;
};

TEST_F(StateRefusal, ShortAndTruncatedBuffersChangeNothing)
{
    const struct {
        std::size_t length;
        const char *why;
    } cases[] = {
        {0, "empty"},
        {15, "shorter than the tag"},
        {16, "the tag alone"},
        {bus_state_offset, "cut inside the RAMs"},
        {m68k_block_offset + 10, "cut inside the 68000 block"},
        {good.size() - 1, "one byte short of the cartridge section"},
    };
    for (const auto &c : cases)
        expect_refused(good, c.length, c.why);
    EXPECT_EQ(save_state_read(nullptr, 100), 0u);
}

TEST_F(StateRefusal, TheVersionTagIsCheckedBeforeAnything)
{
    const struct {
        const char *tag;
        bool accepted;
    } cases[] = {
        {"KORVAXCORE 1.8.5", true},  {"KORVAXCORE 2.8.5", true},  {"KORVAXCORE 1.9.9", true},
        {"KORVAXCORE 1x8y5", true},  // the separators are not examined
        {"KORVAXCORE 1.8.0", false}, // byte 15 is not above '4'
        {"KORVAXCORE 1.7.5", false}, // the format before the console's identity
        {"KORVAXCORE 0.8.5", false}, {"KORVAXCORE 1.6.5", false},
        {"KORVAXCORF 1.8.5", false}, {"KORVAXCORE_1.8.5", false},
        {"KORVAXCORE \xB1.8.5", false}, // compared as signed bytes
    };
    for (const auto &c : cases) {
        bytes b = good;
        std::memcpy(b.data(), c.tag, 16);
        if (c.accepted) {
            EXPECT_EQ(save_state_read(b.data(), b.size()), b.size()) << c.tag;
            std::memcpy(b.data(), "KORVAXCORE 1.8.5", 16);
            EXPECT_EQ(write_state(), b) << c.tag;
            ASSERT_EQ(save_state_read(now.data(), now.size()), now.size());
        } else {
            expect_refused(b, b.size(), c.tag);
        }
    }
}

// A cartridge bank code naming no block is found only after the reset: the console is put back.
TEST_F(StateRefusal, ASectionRefusedAfterTheResetLeavesTheConsoleAsItWas)
{
    bytes b = good;
    b[cart_offset + 3] = 0xF0; // 15 MB: beyond the cartridge storage
    expect_refused(b, b.size(), "bank code outside the storage");
    run(5); // and it still runs
}

// Fields that index tables, shift or choose handlers come back masked.
TEST_F(StateRefusal, LoadedIndexAndPointerFieldsAreMasked)
{
    bytes b = good;
    b[bus_state_offset] = 0xFF;
    const std::uint32_t base = 0xFFFFFFFFu;
    std::memcpy(&b[bank_base_offset], &base, 4);
    // The 68000 block's pending interrupt level (bytes 82-85) and the Z80's callback slot.
    const std::uint32_t level = 0xFFFFFFFFu;
    std::memcpy(&b[m68k_block_offset + 82], &level, 4);
    std::memset(&b[z80_block_offset + 72], 0xA5, 4);
    std::memset(&b[vdp_dma_length_offset], 0xFF, 4);
    ASSERT_EQ(save_state_read(b.data(), b.size()), b.size());
    EXPECT_EQ(vdp_dma_length, 0x10000u) << "no longer than the length registers allow";
    EXPECT_EQ(z80_bus_state, 3);
    EXPECT_EQ(z80_bank_base, 0xFF8000u);
    EXPECT_EQ(main_cpu.interrupt_level, 0x700u);
    EXPECT_EQ(z80_cpu.irq_callback, &console_z80_interrupt_ack);
    // Bus state 3: the 68000 reaches the Z80's RAM through bank 0xA0.
    z80_ram[0x10] = 0x5A;
    EXPECT_EQ(main_cpu.memory_map[0xA0].read_byte(0xA00010), 0x5Au);
    run(5);
}

// A 68000 program that loops at 0x200, with the console field of its header (16 bytes) and its
// battery RAM: none declared (the default 64 KB), a declaration in work RAM (that is: none), or
// 512 KB of 16-bit RAM at 0x200000; written to path, which is returned.
enum class battery_ram { default_64k, none, declared_512k };

std::string small_68k_image(const std::string &path, const char *console,
                            battery_ram ram = battery_ram::default_64k)
{
    std::vector<std::uint8_t> rom(0x400, 0);
    const std::uint8_t vectors[8] = {0x00, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x02, 0x00};
    std::memcpy(rom.data(), vectors, sizeof vectors);
    std::memcpy(&rom[0x100], console, 16);
    if (ram == battery_ram::none) {
        const std::uint8_t decl[12] = {'R', 'A', 0xF8, 0x20, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
        std::memcpy(&rom[0x1B0], decl, sizeof decl);
    } else if (ram == battery_ram::declared_512k) {
        const std::uint8_t decl[12] = {'R', 'A', 0xE0, 0x20, 0x00, 0x20, 0x00, 0x00, 0x00, 0x27, 0xFF, 0xFF};
        std::memcpy(&rom[0x1B0], decl, sizeof decl);
    }
    rom[0x200] = 0x60; // bra.s to itself
    rom[0x201] = 0xFE;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(rom.data(), 1, rom.size(), f);
        std::fclose(f);
    }
    return path;
}

// The Pico has no Z80: a state that claims its bus must not start one or map its area.
TEST(StatePico, AZ80BusStateIsIgnoredOnAConsoleWithoutAZ80)
{
    const temp_folder folder("state");
    const std::string path = small_68k_image(folder.file("pico.bin"), "SEGA PICO       ");
    std::string error;
    ASSERT_TRUE(headless_start(path.c_str(), error)) << error;
    ASSERT_EQ(system_type, system_pico);
    run(3);
    for (std::uint8_t bus : {1, 3}) {
        bytes b = write_state();
        b[bus_state_offset] = bus;
        ASSERT_EQ(save_state_read(b.data(), b.size()), b.size());
        EXPECT_EQ(z80_bus_state, 0);
        EXPECT_NE(main_cpu.memory_map[0xA0].read_byte, &bus_z80_area_read_byte);
        run(3);
    }
    headless_stop();
}

// The Z80 consoles' states: the fixture programs of the 8-bit renderer tests on the Master
// System (scrolling every frame, sprites, a PSG tone), the Game Gear (its cropped window) and
// the SG-1000 (TMS9918 Graphics I with magnified sprites).
struct eight_bit_case {
    const char *name, *image;
    std::uint8_t type;
};

void PrintTo(const eight_bit_case &c, std::ostream *os) { *os << c.name; }

class EightBitState : public ::testing::TestWithParam<eight_bit_case> {
protected:
    void SetUp() override { start(); }
    void TearDown() override { headless_stop(); }
    void start()
    {
        const std::string path = std::string(KRVX_STATE_8BIT_FIXTURES) + "/" + GetParam().image;
        std::string error;
        ASSERT_TRUE(headless_start(path.c_str(), error)) << error;
        ASSERT_EQ(system_type, GetParam().type);
    }
};

TEST_P(EightBitState, WriteReadWriteGivesTheSameBytes)
{
    run(150);
    bytes first = write_state();
    // Tag, the console's identity (9 bytes), 8 KB of RAM, the I/O registers, the VDP, the
    // sound, the Z80 and the slot's four bank registers (no cartridge RAM on these images).
    ASSERT_EQ(first.size(), 16 + 9 + 8192 + 16 + vdp_state_size + sound_save_size_z80 + 76 + 4);
    EXPECT_EQ(first[16], GetParam().type);
    ASSERT_EQ(save_state_read(first.data(), first.size()), first.size());
    EXPECT_EQ(write_state(), first);
    EXPECT_EQ(z80_cpu.irq_callback, &console_z80_interrupt_ack);
}

// As on the Mega Drive: the pictures of a resumed run are those of the uninterrupted one, and
// with the same frames run before the load the sound too.
TEST_P(EightBitState, ALoadedStateRunsOnLikeTheUninterruptedRun)
{
    run(150);
    bytes state = write_state();
    std::vector<headless_frame_record> uninterrupted = headless_run_recorded(60);

    for (int before_load : {150, 120}) {
        SCOPED_TRACE(std::to_string(before_load) + " frames before the load");
        headless_stop();
        start();
        run(before_load);
        ASSERT_EQ(save_state_read(state.data(), state.size()), state.size());
        std::vector<headless_frame_record> resumed = headless_run_recorded(60);
        for (std::size_t f = 0; f < uninterrupted.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            ASSERT_EQ(resumed[f].picture_crc, uninterrupted[f].picture_crc);
            if (before_load == 150) {
                ASSERT_EQ(resumed[f].audio, uninterrupted[f].audio);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Consoles, EightBitState,
                         ::testing::Values(eight_bit_case{"MasterSystem", "mode4_scroll.sms", 0x21},
                                           eight_bit_case{"GameGear", "gg_crop.gg", 0x40},
                                           eight_bit_case{"Sg1000", "tms_graphics1.sg", 0x10}),
                         [](const auto &info) { return std::string(info.param.name); });

// Every kind of console this core runs (the CD unit's states are in the CD tests), from small
// programs: the 68000 loop above as a Mega Drive cartridge (also with a bank-switching board,
// without battery RAM and with 512 KB of it) and as a Pico, and the 8-bit fixture programs, the Master System one also
// on a Mega Drive and on a Game Gear in their Master System modes.
struct console_case {
    const char *name;
    const char *image;          // in the 8-bit fixtures, or a console field for small_68k_image
    std::uint8_t forced_system; // core_settings.forced_system
    std::uint8_t type;
    battery_ram ram;
};

const console_case console_cases[] = {
    {"MegaDrive", "SEGA MEGA DRIVE ", 0, system_md, battery_ram::default_64k},
    {"MegaDriveSsfBoard", "SEGA SSF        ", 0, system_md, battery_ram::default_64k},
    {"MegaDriveNoBatteryRam", "SEGA MEGA DRIVE ", 0, system_md, battery_ram::none},
    {"MegaDrive512KbBatteryRam", "SEGA MEGA DRIVE ", 0, system_md, battery_ram::declared_512k},
    {"Pico", "SEGA PICO       ", 0, system_pico, battery_ram::default_64k},
    {"MasterSystem", "mode4_scroll.sms", 0, system_sms | 1, battery_ram::default_64k},
    {"MegaDriveAsMasterSystem", "mode4_scroll.sms", 0x80, system_pbc, battery_ram::default_64k},
    {"GameGear", "gg_crop.gg", 0, system_gg, battery_ram::default_64k},
    {"GameGearAsMasterSystem", "mode4_scroll.sms", 0x40, system_gg_sms, battery_ram::default_64k},
    {"Sg1000", "tms_graphics1.sg", 0, system_sg1000, battery_ram::default_64k},
};

class StateConsoles : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (started)
            headless_stop();
        core_settings.forced_system = 0;
    }
    void start(const console_case &c)
    {
        if (started)
            headless_stop();
        std::string path = std::string(KRVX_STATE_8BIT_FIXTURES) + "/" + c.image;
        if (c.image[0] == 'S')
            path = small_68k_image(folder.file("console.bin"), c.image, c.ram);
        core_settings.forced_system = c.forced_system;
        std::string error;
        ASSERT_TRUE(headless_start(path.c_str(), error)) << error;
        started = true;
        ASSERT_EQ(system_type, c.type) << c.name;
        run(5);
    }
    temp_folder folder{"state"};
    bool started = false;
};

// A state means something only to the console that wrote it: one of another kind, board or
// battery RAM size is refused before anything is copied.
TEST_F(StateConsoles, AStateOfAnotherConsoleIsRefusedWithTheConsoleUnchanged)
{
    std::vector<bytes> states;
    for (const console_case &c : console_cases) {
        start(c);
        states.push_back(write_state());
        EXPECT_EQ(states.back()[type_offset], c.type) << c.name;
    }
    for (std::size_t running = 0; running < std::size(console_cases); ++running) {
        const console_case &r = console_cases[running];
        start(r);
        const bytes now = write_state();
        for (std::size_t from = 0; from < states.size(); ++from) {
            if (from == running)
                continue;
            const std::string why = std::string(console_cases[from].name) + " into " + r.name;
            EXPECT_EQ(save_state_read(states[from].data(), states[from].size()), 0u) << why;
            EXPECT_EQ(write_state(), now) << why << ": the console changed";
        }
        EXPECT_EQ(save_state_read(states[running].data(), states[running].size()),
                  states[running].size())
            << r.name << " reads its own state";
    }
}

// The identity fields one at a time: every other console type, another board, another
// battery RAM size.
TEST_F(StateConsoles, EachIdentityFieldOfTheHeaderIsChecked)
{
    const std::uint8_t types[] = {0x10, 0x11, 0x12, 0x20, 0x21, 0x40, 0x41, 0x80, 0x81, 0x82, 0x84};
    for (const console_case &c : {console_cases[0], console_cases[4]}) {
        start(c);
        const bytes good = write_state();
        const bytes now = write_state();
        const auto expect_refused = [&](const bytes &b, const std::string &why) {
            EXPECT_EQ(save_state_read(b.data(), b.size()), 0u) << c.name << ": " << why;
            EXPECT_EQ(write_state(), now) << c.name << ": " << why << ": the console changed";
        };
        for (std::uint8_t type : types) {
            if (type == c.type)
                continue;
            bytes b = good;
            b[type_offset] = type;
            expect_refused(b, "type " + std::to_string(type));
        }
        const struct {
            std::size_t at;
            std::uint8_t bits;
            const char *why;
        } flips[] = {
            {board_offset, 0x01, "board table row or slot mapper"},
            {board_offset + 1, 0x01, "board by header text or BIOS mapper"},
            {board_offset + 2, 0x04, "board flags"},
            {board_offset + 3, 0x01, "SVP or BIOS"},
            {board_offset + 3, 0x80, "the CD unit's RAM cartridge"},
            {battery_ram_offset + 2, 0x02, "battery RAM of 128 KB instead of 64 KB"},
            {battery_ram_offset + 2, 0x01, "no battery RAM"},
        };
        for (const auto &f : flips) {
            bytes b = good;
            b[f.at] ^= f.bits;
            expect_refused(b, f.why);
        }
        ASSERT_EQ(save_state_read(good.data(), good.size()), good.size()) << c.name;
    }
}

} // namespace
