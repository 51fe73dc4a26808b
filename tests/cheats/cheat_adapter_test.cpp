// Both cheat adapters, set up from generated adapter ROMs in a scratch folder and driven
// through the 68000 map as their boot ROMs would drive them.
#include "cart_fixture.h"

#include "core/cart/cheat_adapter.h"

#include <string>

namespace {

// The generated 4 MB image carries its page number in the even bytes and the low half of the
// offset in the odd ones: the big-endian word at offset a is (a >> 16) << 8 | (a >> 1 & 0xFF).
// (The header at 0x100-0x1FF is text; the tests keep clear of it.)
std::uint32_t image_word_at(std::uint32_t a) { return (a >> 16 & 0xFF) << 8 | (a >> 1 & 0xFF); }

// The image word as stored, bypassing the map.
std::uint32_t cartridge_word(std::uint32_t a)
{
    // Bytes lie swapped within each word of the array, hence the ^ 1: for an even a, the high byte
    // is at a + 1 and the low one at a. Pass even addresses.
    return std::uint32_t{cartridge.rom[a ^ 1]} << 8 | cartridge.rom[(a + 1) ^ 1];
}

// The filler i * 3 + 1 wraps every 256 bytes and differs from the cartridge image where the tests
// look. At 0x0300 this ROM holds 0x0104 and the image 0x0080, so one read tells which of them is
// mapped. The text must fit inside size, as nothing checks it.
bytes adapter_rom(std::size_t size, std::uint8_t first, std::size_t text_at, const char *text)
{
    bytes rom(size);
    for (std::size_t i = 0; i < size; ++i)
        rom[i] = static_cast<std::uint8_t>(i * 3 + 1);
    // The first byte and the text go in after the filler, which would overwrite them otherwise.
    // Both take part in the recognition of an Action Replay, as the table of kinds below shows.
    rom[0] = first;
    std::memcpy(rom.data() + text_at, text, std::strlen(text));
    return rom;
}

class CheatAdapter : public Cartridge {
protected:
    // The setting and the file must be in place before the load and the hard reset, after which
    // the tests find the adapter enabled or rejected. It may be called again within a test: the
    // file is written anew and a fresh image is loaded.
    void start(int adapter, const char *file, const bytes &rom)
    {
        core_settings.adapter_type = static_cast<std::uint8_t>(adapter);
        write_file(file, rom);
        bytes img = make_md_image(0x400000);
        img[0] = 0xAB; // a word that a stray write-back of a zero would show
        img[1] = 0xCD;
        load(img);
        cart_reset(1);
    }
    // GoogleTest builds a new fixture object for each test, so this folder exists before SetUp()
    // writes into it and isn't shared between tests.
    scratch_dir dir;
};

class GameGenie : public CheatAdapter {
protected:
    void SetUp() override
    {
        CheatAdapter::SetUp();
        start(1, "ggenie.bin", adapter_rom(0x8000, 0x47, 0x100, "GAME ROM"));
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs against
        // an adapter that was not accepted.
        ASSERT_EQ(game_genie.enabled, 1);
    }
    // Registers sit at bank 0's even addresses while the adapter ROM is shown.
    static void reg(unsigned index, std::uint16_t value) { map_write_word(2 * index, value); }
    // Code n owns registers 2 + 3n to 4 + 3n, so code 3 uses 11 to 13. The writes pass through
    // bank 0 and are lost once the lock bit is set, so codes must be entered before locking.
    static void code(unsigned n, std::uint32_t address, std::uint16_t data)
    {
        reg(2 + 3 * n, static_cast<std::uint16_t>(address >> 16));
        reg(3 + 3 * n, static_cast<std::uint16_t>(address));
        reg(4 + 3 * n, data);
    }
};

TEST_F(GameGenie, ShortRomIsAcceptedAndTheBankRepeatsTheFirst32K)
{
    const bytes rom = adapter_rom(0x4000, 0x47, 0x100, "GAME ROM");
    start(1, "ggenie.bin", rom);
    ASSERT_EQ(game_genie.enabled, 1);
    EXPECT_EQ(map_read_word(0x0000), std::uint32_t{rom[0]} << 8 | rom[1]);
    EXPECT_EQ(map_read_word(0x8000), map_read_word(0x0000));
    // 0xC002 repeats 0x4002, which lies past the end of the 16 KB file, so only the equality is
    // checked and no value is assumed there.
    EXPECT_EQ(map_read_word(0xC002), map_read_word(0x4002));

    start(1, "ggenie.bin", {});
    EXPECT_EQ(game_genie.enabled, 0) << "an empty file is no adapter";
}

// Six codes of three registers each: address bits 16-21 from the first (its upper bits are
// dropped), bits 0-15 from the second, the word from the third.
struct gg_code {
    std::uint16_t high, low, data;
    std::uint32_t address;
};
// The third and fourth entries have stray upper bits in the first register: 0x00FF & 0x3F gives
// 0x3F and so 0x3FFFFE, while 0xFFC2 & 0x3F gives 0x02 and so 0x028000.
constexpr gg_code gg_codes[6] = {
    {0x0000, 0x0200, 0x4E71, 0x000200}, {0x0001, 0x0204, 0x1234, 0x010204},
    {0x00FF, 0xFFFE, 0xBEEF, 0x3FFFFE}, {0xFFC2, 0x8000, 0x0F0F, 0x028000},
    {0x0010, 0x0010, 0x6000, 0x100010}, {0x0003, 0x3332, 0xA5A5, 0x033332},
};

TEST_F(GameGenie, LockedCodesPatchTheEnabledWordsAndUnloadRestoresThem)
{
    for (unsigned n = 0; n < 6; ++n) {
        reg(2 + 3 * n, gg_codes[n].high);
        reg(3 + 3 * n, gg_codes[n].low);
        reg(4 + 3 * n, gg_codes[n].data);
    }
    // 0x2F is binary 101111, so bit 4 is clear: code 4 still gets its address decoded, but its
    // word must read as the image's.
    reg(0, 0x0400 | 0x0100 | 0x2F); // cartridge shown, locked, codes 0-3 and 5 on
    for (unsigned n = 0; n < 6; ++n) {
        EXPECT_EQ(game_genie.addr[n], gg_codes[n].address) << n;
        EXPECT_EQ(map_read_word(gg_codes[n].address),
                  n == 4 ? image_word_at(gg_codes[n].address) : gg_codes[n].data)
            << n;
    }
    reg(0, 0); // locked: bank 0 ignores writes now
    EXPECT_EQ(game_genie.regs[0], 0x052F);

    game_genie_unload();
    EXPECT_EQ(game_genie.enabled, 0);
    for (const gg_code &c : gg_codes)
        EXPECT_EQ(map_read_word(c.address), image_word_at(c.address)) << std::hex << c.address;
}

TEST_F(GameGenie, ModeRegisterChoosesWhatBankZeroShows)
{
    // Read before any mode change, while the adapter ROM is still shown, to serve as the reference
    // for the later checks.
    const std::uint32_t adapter_word = map_read_word(0x0300);
    code(0, 0x0300, 0x9999);
    reg(1, 0x4000);
    EXPECT_EQ(game_genie.regs[1], 0x4001) << "register 1 always reads bit 0 set";

    reg(0, 0x0200);
    // Address 6 is register 3, the low address half that code() has just written. Address 0x40
    // below is word 32, which wraps round to register 0 and its 0x0200.
    EXPECT_EQ(map_read_word(0x0006), 0x0300u) << "registers shown";
    EXPECT_EQ(map_read_byte(0x0002), 0x40u);
    EXPECT_EQ(map_read_byte(0x0003), 0x01u);
    EXPECT_EQ(map_read_word(0x0040), 0x0200u) << "the 32 registers repeat";

    map_write_byte(0x0003, 0x7E); // byte writes replace one half
    map_write_byte(0x0000, 0x04);
    // The low half was written as 0x7E and reads 0x7F because bit 0 is forced on; the high half
    // keeps its 0x40. The byte written to address 0 turns register 0 from 0x0200 into 0x0400,
    // which selects the cartridge.
    EXPECT_EQ(game_genie.regs[1], 0x407F);
    EXPECT_EQ(map_read_word(0x0300), image_word_at(0x0300)) << "cartridge shown";

    reg(0, 0x0000);
    EXPECT_EQ(map_read_word(0x0300), adapter_word);

    // Lock with no code enabled: nothing patched, the adapter ROM stays.
    reg(0, 0x0100);
    EXPECT_EQ(map_read_word(0x0300), adapter_word);
    reg(0, 0x0400);
    EXPECT_EQ(game_genie.regs[0], 0x0100);
    game_genie_unload();
    // Unloading leaves bank 0's mapping as it was, so the adapter's word is still read here. The
    // image therefore has to be checked through cartridge_word(), which bypasses the map.
    EXPECT_EQ(map_read_word(0x0300), adapter_word);
    EXPECT_EQ(cartridge_word(0x0300), image_word_at(0x0300));
}

TEST_F(GameGenie, TwoCodesOnOneWordRestoreIt)
{
    code(0, 0x0400, 0x1111);
    code(3, 0x0400, 0x3333);
    reg(0, 0x0400 | 0x0100 | 0x09);
    EXPECT_EQ(map_read_word(0x0400), 0x3333u);
    // Both codes cover the same word, so undoing them must end on the image's word and not on
    // 0x1111, which code 3 would have found there if it saved after code 0 had patched.
    game_genie_apply(0);
    EXPECT_EQ(map_read_word(0x0400), image_word_at(0x0400));
    game_genie_apply(1);
    EXPECT_EQ(map_read_word(0x0400), 0x3333u);
    cart_reset(1); // a hard reset restores and clears
    EXPECT_EQ(game_genie.regs[0], 0);
    // This write lands only because the reset cleared the lock along with the registers. It brings
    // the cartridge back into bank 0 so that the restored word can be read through the map.
    reg(0, 0x0400);
    EXPECT_EQ(map_read_word(0x0400), image_word_at(0x0400));
}

TEST_F(GameGenie, EnabledCodesThatWereNeverLockedLeaveTheImageAlone)
{
    code(0, 0x0600, 0x2222);
    reg(0, 0x0401); // code 0 enabled, cartridge shown, not locked
    EXPECT_EQ(map_read_word(0x0600), image_word_at(0x0600));
    // The code is enabled but was never applied, so no original word was saved for it. A restore
    // that went by the enable bit alone would write an unsaved word into the image, which the
    // 0xABCD at address 0 is there to reveal.
    game_genie_unload();
    EXPECT_EQ(cartridge_word(0x0000), 0xABCDu);
    EXPECT_EQ(cartridge_word(0x0600), image_word_at(0x0600));
}

struct ar_kind_case {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores, as GoogleTest requires.
    const char *name;
    std::size_t size;
    std::uint8_t first;
    std::size_t text_at;
    const char *text;
    std::uint8_t type;
};

// Size, first byte and text must all match. The rejected rows each pair a known text with a wrong
// size or a wrong first byte, so a check that drops one of the conditions fails here. Type 0 means
// no adapter.
const ar_kind_case ar_kinds[] = {
    {"Plain32K", 0x8000, 0x00, 0x120, "ACTION REPLAY   ", 0x02},
    {"Second64K", 0x10000, 'B', 0x120, "ACTION REPLAY 2 ", 0x12},
    {"Second128K", 0x20000, 'B', 0x120, "ACTION REPLAY 2 ", 0x12},
    {"Pro64K", 0x10000, 0x60, 0x3C6, "ACTION REPLAY II", 0x22},
    {"Size96KIsNone", 0x18000, 'B', 0x120, "ACTION REPLAY 2 ", 0x00},
    {"PlainTextAt64KIsNone", 0x10000, 'B', 0x120, "ACTION REPLAY   ", 0x00},
    {"SecondTextAt32KIsNone", 0x8000, 'B', 0x120, "ACTION REPLAY 2 ", 0x00},
    {"ProWithoutItsFirstByteIsNone", 0x10000, 0x42, 0x3C6, "ACTION REPLAY II", 0x00},
};

class ActionReplayKind : public CheatAdapter, public ::testing::WithParamInterface<ar_kind_case> {};

TEST_P(ActionReplayKind, RomDecidesTheTypeAndItsHandlers)
{
    const ar_kind_case &c = GetParam();
    const bytes rom = adapter_rom(c.size, c.first, c.text_at, c.text);
    start(2, "areplay.bin", rom);
    EXPECT_EQ(action_replay.type, c.type);
    EXPECT_EQ(action_replay_get_mode(), c.type ? 0 : -1);
    // A ROM that was not recognised leaves the cartridge in bank 0 and has no handlers or RAM to
    // check.
    if (!c.type) {
        EXPECT_EQ(map_read_word(0x0300), image_word_at(0x0300));
        return;
    }
    EXPECT_EQ(map_read_word(0x0002), std::uint32_t{rom[2]} << 8 | rom[3]) << "adapter ROM at bank 0";
    const bool pro = c.type == 0x22;
    // Comparing with a bool tests both directions: the register handler must be in bank 1 for the
    // other types and absent for 0x22, and the reverse holds for the switch handler in bank 0x10.
    EXPECT_EQ(main_cpu.memory_map[1].write_word == action_replay_register_write, !pro);
    EXPECT_EQ(main_cpu.memory_map[0x10].write_word == action_replay_pro_switch_write, pro);
    if (c.type != 0x02) {
        // The ROM's first byte is also the bank of the adapter's RAM: 'B' is 0x42 and puts it at
        // 0x420000, while 0x60 puts it at 0x600000.
        const std::uint32_t ram = std::uint32_t{c.first} << 16;
        EXPECT_EQ(map_read_word(ram + 0x10), 0xFFFFu) << "RAM filled at the hard reset";
        map_write_byte(ram + 0x11, 0x5C);
        EXPECT_EQ(map_read_word(ram + 0x10), 0x5C5Cu) << "a byte lands in both halves";
        map_write_word(ram + 0x20, 0x1234);
        EXPECT_EQ(map_read_word(ram + 0x20), 0x1234u);
    }
}

INSTANTIATE_TEST_SUITE_P(Roms, ActionReplayKind, ::testing::ValuesIn(ar_kinds),
                         [](const ::testing::TestParamInfo<ar_kind_case> &info) { return info.param.name; });

class ActionReplay : public CheatAdapter {
protected:
    void SetUp() override
    {
        CheatAdapter::SetUp();
        start(2, "areplay.bin", adapter_rom(0x10000, 'B', 0x120, "ACTION REPLAY 2 "));
        ASSERT_EQ(action_replay.type, 0x12);
    }
    static void reg(unsigned index, std::uint16_t value) { map_write_word(0x010000 + 2 * index, value); }
    // Code n: data, address bits 1-16, address bits 17-22 in bits 8-13.
    static void code(unsigned n, std::uint32_t address, std::uint16_t data)
    {
        // Register 3 is skipped because writing it applies the codes, so code 0 has registers 0 to
        // 2 and code 1 starts at 4. For 0x7FFFFE the address registers get 0xFFFF and 0x3F00.
        static constexpr unsigned first[4] = {0, 4, 7, 10};
        reg(first[n], data);
        reg(first[n] + 1, static_cast<std::uint16_t>(address >> 1));
        reg(first[n] + 2, static_cast<std::uint16_t>((address >> 17) << 8));
    }
};

TEST_F(ActionReplay, RegisterThreeAppliesTheCodesAndShowsTheCartridge)
{
    code(0, 0x000200, 0x4E71);
    code(1, 0x020400, 0x1111);
    code(2, 0x7FFFFE, 0x2222);
    code(3, 0x3FFFF0, 0x3333);
    reg(13, 0xDEAD); // offsets from 26 up are not registers
    // Register 13 later holds the word saved for code 0, so a write from the 68000 must not reach
    // it.
    EXPECT_EQ(action_replay.regs[13], 0);
    reg(3, 0xFFFF);

    EXPECT_EQ(action_replay.status, 1);
    const std::uint32_t addresses[4] = {0x000200, 0x020400, 0x7FFFFE, 0x3FFFF0};
    const std::uint16_t data[4] = {0x4E71, 0x1111, 0x2222, 0x3333};
    for (unsigned n = 0; n < 4; ++n) {
        // The address is rebuilt from its two halves: 0x020400 was sent as 0x0200 and 0x0100, and
        // 0x0200 << 1 with bit 17 set gives it back.
        EXPECT_EQ(action_replay.addr[n], addresses[n]) << n;
        EXPECT_EQ(action_replay.regs[17 + n], data[n]) << n;
    }
    EXPECT_EQ(map_read_word(0x000200), 0x4E71u) << "cartridge at bank 0, patched";
    EXPECT_EQ(map_read_word(0x020400), 0x1111u);
    EXPECT_EQ(action_replay.regs[13], image_word_at(0x000200));

    EXPECT_EQ(action_replay_set_mode(2), 2) << "trainer";
    EXPECT_EQ(map_read_word(0x020400), image_word_at(0x020400));
    EXPECT_EQ(action_replay_set_mode(1), 1);
    EXPECT_EQ(action_replay_set_mode(5), 1) << "other modes change nothing";
    EXPECT_EQ(map_read_word(0x3FFFF0), 0x3333u);
    action_replay_unload();
    EXPECT_EQ(action_replay_get_mode(), -1);
    EXPECT_EQ(map_read_word(0x3FFFF0), image_word_at(0x3FFFF0));
    EXPECT_EQ(map_read_word(0x000200), image_word_at(0x000200));
}

TEST_F(ActionReplay, CodesOnOneWordAllSaveTheOriginal)
{
    for (unsigned n = 0; n < 4; ++n)
        code(n, 0x001000, static_cast<std::uint16_t>(0x1000 + n));
    reg(3, 0xFFFF);
    EXPECT_EQ(map_read_word(0x001000), 0x1003u);
    // Each code must save the image's word before any of them patches. Had they saved in turn,
    // code 3 would hold 0x1002, and a restore in code order would leave that in the image.
    action_replay_set_mode(0);
    EXPECT_EQ(map_read_word(0x001000), image_word_at(0x001000));
}

TEST_F(ActionReplay, HardResetPutsTheWordsBackBeforeClearingTheRegisters)
{
    code(0, 0x000800, 0x7777);
    reg(3, 0xFFFF);
    cart_reset(0); // soft reset while the codes run: they stay
    EXPECT_EQ(map_read_word(0x000800), 0x7777u);
    cart_reset(1);
    EXPECT_EQ(action_replay.status, 0);
    EXPECT_EQ(action_replay.regs[13], 0);
    // The hard reset shows the adapter ROM in bank 0 again, so the image is read directly.
    EXPECT_EQ(cartridge_word(0x000800), image_word_at(0x000800));
    // With the registers already cleared, unloading must write nothing back; a zero stored at
    // address 0 would destroy the 0xABCD there.
    action_replay_unload();
    EXPECT_EQ(cartridge_word(0x000000), 0xABCDu);
}

TEST_F(ActionReplay, ProSwitchTakesTheWordAtOffset78)
{
    start(2, "areplay.bin", adapter_rom(0x10000, 0x60, 0x3C6, "ACTION REPLAY II"));
    ASSERT_EQ(action_replay.type, 0x22);
    map_write_byte(0x100078, 0xFF);
    map_write_word(0x100076, 0xFFFF);
    // Neither the byte write to the switch nor the word write beside it may change the mapping, so
    // bank 0 still shows the adapter's 0x0104 and not the image's 0x0080.
    EXPECT_NE(map_read_word(0x0300), image_word_at(0x0300));
    map_write_word(0x100078, 0xFFFF);
    EXPECT_EQ(map_read_word(0x0300), image_word_at(0x0300));
}

} // namespace
