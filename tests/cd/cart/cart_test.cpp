// Cartridge port in CD mode: the RAM cartridge's registers and data area as the main 68000 and
// the Z80 window reach them through the maps that cd_cart_setup installs.
#include "core/cd/cd_cart.h"

#include "core/bus_z80.h"
#include "core/cart/backup_ram.h"
#include "core/cd/cd_unit.h"
#include "core/cpu68000/m68000.h"

#include <gtest/gtest.h>

namespace {

std::uint32_t read8(std::uint32_t a) { return main_cpu.memory_map[a >> 16].read_byte(a); }
std::uint32_t read16(std::uint32_t a) { return main_cpu.memory_map[a >> 16].read_word(a); }
void write8(std::uint32_t a, std::uint32_t v) { main_cpu.memory_map[a >> 16].write_byte(a, v); }
void write16(std::uint32_t a, std::uint32_t v) { main_cpu.memory_map[a >> 16].write_word(a, v); }

struct RamCartridgeTest : testing::Test {
    void SetUp() override
    {
        // Boot bank 0 makes cd_cart_setup choose the RAM cartridge; the last test uses 64 to get
        // none.
        cd_unit.boot_bank = 0;
        // This flag and the 0x77 below are deliberately stale, so the first test can see that
        // setup changes them.
        backup_ram.enabled = 1;
        cd_unit.storage[0x1234] = 0x77;
        cd_cart_setup();
    }
};

TEST_F(RamCartridgeTest, SetUpClearsTheCartridgeAndOpensItForWrites)
{
    EXPECT_EQ(cd_unit.size_code, 6);
    EXPECT_EQ(cd_unit.address_mask, 0x7FFFFu);
    EXPECT_EQ(cd_unit.write_enable, 1);
    EXPECT_EQ(cd_unit.storage[0x1234], 0);
    EXPECT_EQ(backup_ram.enabled, 0) << "no cartridge battery RAM beside the RAM cartridge";
    // Banks 0x40 to 0x7F cover 0x400000-0x7FFFFF; a missing handler there would be a call through
    // a null pointer.
    for (unsigned b = 0x40; b < 0x80; ++b) {
        const m68000_memory_bank &bank = main_cpu.memory_map[b];
        EXPECT_NE(bank.base, nullptr) << b;
        EXPECT_NE(bank.read_byte, nullptr) << b;
        EXPECT_NE(bank.write_word, nullptr) << b;
    }
}

TEST_F(RamCartridgeTest, RegistersAndDataAreaAnswerOnTheirAddresses)
{
    // Accesses in order, and what each read returns.
    enum kind { r8, r16, w8, w16 };
    // The steps share one cartridge, so their order matters: a read may depend on a write or a
    // switch many steps earlier. Data bytes sit on odd addresses, and the storage index is the
    // offset from 0x600000 halved: 0x600001 is byte 0, 0x600003 is byte 1 and 0x6FFFFF is byte
    // 0x7FFFF.
    const struct {
        kind k;
        std::uint32_t address, value; // value written, or the value a read must return
        const char *why;
    } steps[] = {
        {r8, 0x400001, 6, "size code"},
        {r8, 0x400000, 0xFF, "even size byte"},
        {r16, 0x400000, 0xFF06, "size word"},
        {r8, 0x500001, 6, "the size register fills 0x40-0x5F"},
        {w8, 0x400001, 0, "size writes are ignored"},
        {r8, 0x400001, 6, ""},
        {w16, 0x600000, 0x1234, "a word stores its low byte"},
        {r16, 0x600000, 0xFF34, ""},
        {r8, 0x600001, 0x34, ""},
        {r8, 0x600000, 0xFF, "even data byte"},
        {w8, 0x600002, 0x99, "even data writes are ignored"},
        {r16, 0x600002, 0xFF00, ""},
        {w8, 0x6FFFFF, 0x5A, "the last byte"},
        {w8, 0x7FFFFE, 0x00, "an even write-enable write changes nothing"},
        {r8, 0x7FFFFF, 0x01, ""},
        {w8, 0x7FFFFF, 0x00, "disable data writes"},
        {w8, 0x600001, 0x55, "ignored while disabled"},
        {r8, 0x600001, 0x34, "reads still return the stored byte"},
        {w16, 0x600000, 0x55, "ignored while disabled"},
        {r8, 0x600001, 0x34, ""},
        {r8, 0x7FFFFF, 0x00, ""},
        {w8, 0x7FFFFF, 0xF1, "enable again; all eight bits are kept"},
        {r16, 0x700000, 0xFFF1, ""},
        {r8, 0x7FFFFE, 0xFF, ""},
        {w8, 0x600001, 0x56, ""},
        {r8, 0x600001, 0x56, ""},
        {w16, 0x7F0000, 0x0000, "word writes switch too"},
        {w8, 0x600001, 0x57, ""},
        {r8, 0x600001, 0x56, ""},
    };
    int n = 0;
    for (const auto &s : steps) {
        // Repeated addresses make the step number, counted from 0, the way to find the failing
        // row.
        SCOPED_TRACE(testing::Message() << "step " << n++ << " " << std::hex << s.address << " " << s.why);
        switch (s.k) {
        case r8: EXPECT_EQ(read8(s.address), s.value); break;
        case r16: EXPECT_EQ(read16(s.address), s.value); break;
        case w8: write8(s.address, s.value); break;
        case w16: write16(s.address, s.value); break;
        }
    }
    // 0x56 was the last write accepted here; the later 0x57 came after the word write of 0 had
    // disabled writes.
    EXPECT_EQ(cd_unit.storage[0], 0x56);
    // Byte 1 belongs to 0x600003, so the 0x99 written to the even address 0x600002 must not have
    // reached it.
    EXPECT_EQ(cd_unit.storage[1], 0);
    EXPECT_EQ(cd_unit.storage[0x7FFFF], 0x5A) << "0x6FFFFF is the last storage byte";
}

TEST_F(RamCartridgeTest, TheZ80WindowReachesTheSameCartridge)
{
    EXPECT_EQ(z80_window_map[0x40].read(0x400001), 6);
    // The window takes full cartridge addresses too, so this lands in storage byte 1, as it would
    // from the main CPU.
    z80_window_map[0x60].write(0x600003, 0x42);
    EXPECT_EQ(cd_unit.storage[1], 0x42);
    EXPECT_EQ(z80_window_map[0x60].read(0x600003), 0x42);
    // Writing 0 clears the same write enable that the main CPU uses, so the 0x43 that follows must
    // be dropped.
    z80_window_map[0x70].write(0x700001, 0x00);
    z80_window_map[0x60].write(0x600003, 0x43);
    EXPECT_EQ(cd_unit.storage[1], 0x42) << "disabled through the window as well";
    EXPECT_EQ(z80_window_map[0x70].read(0x700001), 0);
}

TEST(CdCartridgePort, ARomCartridgeHasNoRamCartridge)
{
    cd_unit.boot_bank = 64;
    // Starts from the RAM cartridge's code, so the 0 expected below must come from cd_cart_setup.
    cd_unit.size_code = 6;
    cd_cart_setup();
    EXPECT_EQ(cd_unit.size_code, 0);
    // cd_unit outlives the test, so the boot bank goes back to 0 for whatever runs next.
    cd_unit.boot_bank = 0;
}

} // namespace
