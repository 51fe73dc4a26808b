// The Mega Drive Z80's memory map and bank window: its RAM, the window into the 68000's space
// with work RAM write-only, the VDP and control pages, and the lock-up that stops the Z80.
#include "console_fixture.h"

namespace {

// Points the Z80's window at the 32 KB holding 68000 address a and returns the Z80 address.
std::uint32_t window_at(std::uint32_t a)
{
    z80_bank_base = a & 0xFF8000;
    return 0x8000 | (a & 0x7FFF);
}

} // namespace

class Z80Bus : public Console {
  protected:
    void SetUp() override
    {
        Console::SetUp();
        console_z80_reset_line(1, 0);
        z80_cpu.cycles = 1230;
    }
    static bool stopped() { return z80_bus_state == 0 && z80_cpu.cycles == 0xFFFFFFFFu; }
};

TEST_F(Z80Bus, RamRepeatsBelow0x4000AndFetchesSeeItEverywhere)
{
    z80_bus_md_memory_write(0x2010, 0xA5);
    EXPECT_EQ(z80_ram[0x0010], 0xA5);
    EXPECT_EQ(z80_bus_md_memory_read(0x0010), 0xA5u);
    EXPECT_EQ(z80_read_map[0xE010 >> 10][0xE010 & 0x3FF], 0xA5) << "fetch map repeats 8 KB";
    EXPECT_EQ(z80_bus_md_memory_read(0x6100), 0xFFu);
    EXPECT_EQ(z80_bus_port_unused_read(0x40), 0xFFu);
}

TEST_F(Z80Bus, WorkRamIsWriteOnlyThroughTheWindow)
{
    main_ram[0x1000 ^ 1] = 0x11;
    const std::uint32_t a = window_at(0xE11000);
    EXPECT_EQ(z80_bus_md_memory_read(a), 0xFFu);
    z80_bus_md_memory_write(a, 0x22);
    EXPECT_EQ(main_ram[0x1000 ^ 1], 0x22);
}

TEST_F(Z80Bus, WindowReadsCartridgeBytesInTheirOrder)
{
    cartridge.rom[0x0200 ^ 1] = 0x60; // file byte 0x200 of the image
    EXPECT_EQ(z80_bus_md_memory_read(window_at(0x000200)), 0x60u);
}

TEST_F(Z80Bus, VdpPageReadsStatusAndCounters)
{
    const std::uint32_t t = z80_cpu.cycles;
    EXPECT_EQ(z80_bus_md_memory_read(0x7F04), ((vdp_m68k_read_status(t) >> 8) | 0xFC) & 0xFFu);
    EXPECT_EQ(z80_bus_md_memory_read(0x7F05), vdp_m68k_read_status(t) & 0xFFu);
    EXPECT_EQ(z80_bus_md_memory_read(0x7F08), vdp_read_hv_counter(t) >> 8);
    EXPECT_EQ(z80_bus_md_memory_read(0x7F0D), vdp_read_hv_counter(t) & 0xFFu);
    EXPECT_EQ(z80_bus_md_memory_read(0x7F18), 0xFFu);
    z80_bus_md_memory_write(0x7F11, 0x9F); // PSG: harmless, must not stop the Z80
    EXPECT_FALSE(stopped());
}

TEST_F(Z80Bus, WindowRequestsTheBusAtTheZ80sOwnTime)
{
    const std::uint32_t a = window_at(0xA11100);
    z80_bus_md_memory_write(a + 1, 1);
    EXPECT_EQ(z80_bus_state, 1) << "odd address ignored";
    z80_bus_md_memory_write(a, 1);
    EXPECT_EQ(z80_bus_state, 3);
    EXPECT_EQ(z80_cpu.cycles, 1230u + 2 * 45) << "only its waits for the 68000's bus";
}

// The arbiter's wait, 3 T-states per access (from the DAC probe's measured pitch), comes on top
// of the instruction's time for every access that reaches the 68000's bus, whatever answers.
TEST_F(Z80Bus, EveryAccessToThe68000sBusWaitsForIt)
{
    cart_map_backup_ram(0x20, true);
    struct access_case {
        const char *what;
        std::uint32_t address; // 68000 address, or a Z80 address below 0x8000
        bool write;
        std::uint32_t wait;
    };
    const access_case cases[] = {
        {"cartridge ROM read", 0x008200, false, 45},
        {"cartridge ROM write", 0x008200, true, 45},
        {"backup RAM read", 0x200001, false, 45},
        {"backup RAM write", 0x200001, true, 45},
        {"VDP status through the window", 0xC00004, false, 45},
        {"PSG through the window", 0xC00011, true, 45},
        {"I/O register read", 0xA10003, false, 45},
        {"memory mode write", 0xA11000, true, 45},
        {"work RAM read", 0xFF0000, false, 45},
        {"work RAM write", 0xFF0000, true, 45},
        {"VDP page status", 0x7F04, false, 45},
        {"VDP page PSG", 0x7F11, true, 45},
        {"Z80 RAM read", 0x1000, false, 0},
        {"Z80 RAM write", 0x1000, true, 0},
        {"FM status", 0x4000, false, 0},
        {"FM register select", 0x4000, true, 0},
        {"bank register", 0x6000, true, 0},
        {"unused page", 0x6100, false, 0},
    };
    for (const access_case &c : cases) {
        SCOPED_TRACE(c.what);
        z80_cpu.cycles = 1230;
        const std::uint32_t a = c.address < 0x8000 ? c.address : window_at(c.address);
        if (c.write)
            z80_bus_md_memory_write(a, 0x01);
        else
            z80_bus_md_memory_read(a);
        EXPECT_EQ(z80_cpu.cycles, 1230u + c.wait);
    }
}

TEST_F(Z80Bus, UnansweredWindowAccessesStopTheZ80UnlessDtackIsForced)
{
    struct window_case {
        const char *what;
        std::uint32_t address; // 68000 address, or a Z80 address below 0x8000
        bool write;
        bool locks;
    };
    const window_case cases[] = {
        {"VDP page 0x7F20", 0x7F20, false, true},
        {"VDP page HV write", 0x7F08, true, true},
        {"expansion bank", 0x800000, false, true},
        {"undecoded control page", 0xA11400, true, true},
        {"control page 0x13", 0xA11300, false, true},
        {"memory mode page", 0xA11000, false, false},
        {"I/O registers", 0xA10003, false, false},
        {"time area", 0xA13000, true, false},
        {"VDP mirror unused ports", 0xD8001C, false, false},
        {"bank beside the VDP", 0xC10000, false, true},
        {"work RAM", 0xFF0000, true, false},
    };
    for (bool forced : {false, true}) {
        for (const window_case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (forced ? ", forced DTACK" : ""));
            core_settings.force_dtack = forced;
            z80_bus_state = 1;
            z80_cpu.cycles = 1230;
            const std::uint32_t a = c.address < 0x8000 ? c.address : window_at(c.address);
            if (c.write)
                z80_bus_md_memory_write(a, 0);
            else if (c.locks)
                EXPECT_EQ(z80_bus_md_memory_read(a), 0xFFu);
            else
                z80_bus_md_memory_read(a);
            EXPECT_EQ(stopped(), c.locks && !forced);
            // The instruction's second byte (LD HL,(nn), PUSH) finds it stopped already.
            if (c.write)
                z80_bus_md_memory_write(a, 0);
            else
                z80_bus_md_memory_read(a);
            EXPECT_EQ(stopped(), c.locks && !forced) << "second access";
        }
    }
}

TEST_F(Z80Bus, LockedUpZ80RestartsWhenTheResetIsReleased)
{
    z80_bus_md_memory_read(0x7F20);
    ASSERT_TRUE(stopped());
    console_z80_reset_line(1, 4000);
    EXPECT_EQ(z80_bus_state, 1);
    EXPECT_EQ(z80_cpu.cycles, 4005u);
    EXPECT_EQ(z80_cpu.pc, 0u);
}
