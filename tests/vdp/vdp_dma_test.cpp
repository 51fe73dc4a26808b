// DMA: transfer rates and the 68000 hold, fill, copy, register advance and deferred commands.
#include "vdp_fixture.h"

#include "core/cd/cd_unit.h"
#include "core/host_words.h"

namespace {

using Vdp = VdpTest;

// DMA registers for a transfer of `length` words from 68000 byte address `source`.
void dma_setup(std::uint32_t length, std::uint32_t source)
{
    // Registers 19 and 20 take the length, and 21 to 23 the source as a word address. Source
    // 0xFF0000 becomes 0x7F8000, sent as 0x00, 0x80 and 0x7F.
    VdpTest::control(static_cast<std::uint16_t>(0x9300 | (length & 0xFF)));
    VdpTest::control(static_cast<std::uint16_t>(0x9400 | ((length >> 8) & 0xFF)));
    VdpTest::control(static_cast<std::uint16_t>(0x9500 | ((source >> 1) & 0xFF)));
    VdpTest::control(static_cast<std::uint16_t>(0x9600 | ((source >> 9) & 0xFF)));
    // The mask keeps bit 7 of register 23 clear, which means a transfer from the 68000 bus. Fill
    // and copy tests must therefore write register 23 again after this call.
    VdpTest::control(static_cast<std::uint16_t>(0x9700 | ((source >> 17) & 0x7F)));
}

void fill_work_ram()
{
    for (std::uint32_t i = 0; i < main_ram_size / 2; ++i) {
        // Neighbouring words differ (1, 4, 7 and so on) and the first is not zero, so a skipped,
        // repeated or missing word shows up in video memory.
        const std::uint16_t w = static_cast<std::uint16_t>(i * 3 + 1);
        std::memcpy(main_ram + i * 2, &w, 2);
    }
}

std::uint16_t work_ram_word(std::uint32_t offset)
{
    return host_word_read(main_ram, offset & 0xFFFE);
}

TEST_F(Vdp, WorkRamToVramMovesNineWordsPerActiveH40LineAndHoldsTheCpuToTheLineEnd)
{
    mode5();
    fill_work_ram();
    at_active_line(10);
    dma_setup(0x8000, 0xFF0000);
    command(vram_write | dma, 0x0000);
    EXPECT_EQ(main_cpu.cycles, frame_clock + vdp_line_clocks) << "held to the line end";
    EXPECT_EQ(vdp_dma_length, 0x8000u - 9);
    for (int line = 11; line < 14; ++line) {
        at_active_line(static_cast<std::uint16_t>(line));
        vdp_update_dma(frame_clock);
    }
    EXPECT_EQ(vdp_dma_length, 0x8000u - 36);
    for (std::uint32_t i = 0; i < 36; ++i)
        ASSERT_EQ(vram_word(i * 2), work_ram_word(i * 2)) << "word " << i;
    // Byte 72 is word 36, the first one not yet moved; its source word is 109, so zero means it
    // was not written.
    EXPECT_EQ(vram_word(72), 0);
}

// A VRAM word takes two byte-wide accesses and a CRAM word one, so at equal width and display
// state CRAM moves twice as many: 9 and 18, or 102 and 204.
TEST_F(Vdp, TransferRatesPerLineByWidthAndDisplay)
{
    const struct Case {
        const char *why;
        bool h40, display, blanking, to_vram;
        std::uint32_t per_line;
    } cases[] = {
        {"H40 active, VRAM", true, true, false, true, 9},
        {"H32 active, VRAM", false, true, false, true, 8},
        {"H40 active, CRAM", true, true, false, false, 18},
        {"H40 display off, VRAM", true, false, false, true, 102},
        {"H32 display off, CRAM", false, false, false, false, 166},
        {"H40 blanking, VRAM", true, true, true, true, 102},
        {"H40 blanking, CRAM", true, true, true, false, 204},
    };
    for (const Case &c : cases) {
        // Run by hand for each row, because the previous row leaves an unfinished transfer behind.
        SetUp();
        mode5(c.h40, c.display);
        at_active_line(10);
        if (c.blanking) {
            // The last line before the frame's last line: one line of blanking time is left.
            vdp_line = 260;
            frame_clock = 36 * vdp_line_clocks;
            // Bit 3 is the vertical blanking flag. With the display on, it is what gives these
            // rows 102 words per line instead of 9.
            vdp_status |= 8;
        }
        // The branch above moves frame_clock by hand, so the CPU clock is brought level with it
        // before the command starts the transfer.
        main_cpu.cycles = frame_clock;
        // 0x4000 words is more than any rate in the table, so the amount used up shows the rate
        // and not the end of the transfer.
        dma_setup(0x4000, 0xFF0000);
        command((c.to_vram ? vram_write : cram_write) | dma, 0);
        EXPECT_EQ(0x4000u - vdp_dma_length, c.per_line) << c.why;
    }
}

// With the display off a line has room for 102 words, so all 32 move within the command. The
// source goes from 0x7F8080 to 0x7F80A0 in words, and the address from 0x0100 to 0x0140 in bytes.
TEST_F(Vdp, SourceRegistersAdvanceByTheLengthAndLengthReadsZeroAfterwards)
{
    mode5(true, false);
    at_active_line(10);
    dma_setup(0x20, 0xFF0100);
    command(vram_write | dma, 0x0100);
    ASSERT_EQ(vdp_dma_length, 0u);
    const std::uint32_t source = (vdp_registers[21] | vdp_registers[22] << 8 |
                                  (vdp_registers[23] & 0x7F) << 16);
    EXPECT_EQ(source, (0xFF0100u >> 1) + 0x20) << std::hex << source;
    EXPECT_EQ(vdp_registers[19] | vdp_registers[20], 0);
    EXPECT_EQ(vdp_address, 0x0140) << "the address advanced by register 15 per word";
}

TEST_F(Vdp, VramFillStoresTheHighByteOfTheDataWordAlongTheRange)
{
    mode5(true, false);
    at_active_line(10);
    control(0x8F01);
    dma_setup(0x10, 0);
    // This has to follow dma_setup, which writes register 23 with bit 7 clear.
    control(0x9780); // fill
    command(vram_write | dma, 0x2001);
    EXPECT_EQ(vdp_status & 2, 2) << "busy while waiting for its data";
    // The two bytes differ, so the check can tell which one the fill repeats. The address steps
    // from 0x2001 to 0x2002 with this write, and the fill covers the 16 bytes up to 0x2011.
    write(0xAB00 | 0xCD);
    // The data word itself lands normally; the fill then writes its high byte 16 times.
    for (std::uint32_t a = 0x2002; a < 0x2012; ++a)
        EXPECT_EQ(vdp_vram[a], 0xAB) << std::hex << a;
    EXPECT_EQ(vdp_vram[0x2012], 0);
    EXPECT_EQ(vdp_dma_length, 0u);
    EXPECT_EQ(vdp_m68k_read_status(vdp_dma_end_clock + 1) & 2, 0) << "busy clears after the end";
}

TEST_F(Vdp, CramFillWritesTheFifoEntryAtTheIndexNotTheWordJustWritten)
{
    mode5(true, false);
    at_active_line(10);
    vdp_fifo[1] = 0x0E00; // the entry the fill will find at the index after one write
    dma_setup(4, 0);
    control(0x9780);
    command(cram_write | dma, 0x0010);
    write(0x000E);
    // Byte address 0x10 is entry 8, at two bytes per colour. Colours are stored packed to nine
    // bits, so 0x000E becomes 0x007 and 0x0E00 becomes 0x1C0.
    EXPECT_EQ(vdp_cram[8], 0x007) << "the data word goes to entry 8";
    for (int i = 9; i <= 12; ++i)
        EXPECT_EQ(vdp_cram[i], 0x1C0) << "entry " << i;
}

TEST_F(Vdp, VramCopyMovesBytesOnlyWithTheCopyBitAndAdvancesTheSource)
{
    mode5(true, false);
    at_active_line(10);
    for (int i = 0; i < 8; ++i)
        vdp_vram[0x100 + i] = static_cast<std::uint8_t>(0x10 + i);
    control(0x8F01);
    // A copy takes its source as a byte address, but dma_setup halves what it is given, so the
    // address is doubled here.
    dma_setup(8, 0x100 << 1);
    control(0x97C0); // copy
    // Code 0x30 includes the copy bit that vram_write | dma lacks.
    command(0x30, 0x0800);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(vdp_vram[0x800 + i], 0x10 + i);
    EXPECT_EQ(vdp_registers[21] | vdp_registers[22] << 8, 0x108);
    EXPECT_TRUE(vdp_status & 2) << "busy until the copy's end clock";

    // Set up again because the first copy used up the length and moved the source to 0x108. The
    // byte at 0x100 is 0x10, so a zero at the target means nothing was copied.
    dma_setup(8, 0x100 << 1);
    control(0x97C0);
    command(vram_write | dma, 0x0900); // without the copy bit
    EXPECT_EQ(vdp_vram[0x900], 0) << "nothing moves";
    EXPECT_EQ(vdp_dma_length, 0u) << "though the length is used up";
}

TEST_F(Vdp, ControlWordDuringATransferWaitsForItsEnd)
{
    mode5();
    fill_work_ram();
    at_active_line(10);
    dma_setup(20, 0xFF0000);
    command(vram_write | dma, 0);
    ASSERT_EQ(vdp_dma_length, 11u);
    control(0x8F04); // a register write arriving mid-transfer
    // If the write took effect at once, the 11 words still to move would be spaced 4 bytes apart
    // instead of 2.
    EXPECT_EQ(vdp_registers[15], 2);
    at_active_line(11);
    vdp_update_dma(frame_clock);
    EXPECT_EQ(vdp_registers[15], 2) << "still running";
    at_active_line(12);
    vdp_update_dma(frame_clock);
    EXPECT_EQ(vdp_dma_length, 0u);
    EXPECT_EQ(vdp_registers[15], 4);
    // Minus one marks that no control word is held.
    EXPECT_EQ(vdp_deferred_control, -1);
}

TEST_F(Vdp, SliceStartingPastItsEndWrapsAndFinishesTheTransfer)
{
    // The count is taken in unsigned arithmetic: a caller behind the slice's end wraps to a
    // huge count that the remaining length caps, so the rest moves at once.
    mode5();
    fill_work_ram();
    at_active_line(10);
    dma_setup(0x100, 0xFF0000);
    command(vram_write | dma, 0);
    ASSERT_EQ(vdp_dma_length, 0x100u - 9);
    vdp_update_dma(frame_clock + vdp_line_clocks + 7);
    EXPECT_EQ(vdp_dma_length, 0u);
    // Byte 0x1FE is word 255, the last of the 0x100, so the transfer ran to its very end.
    EXPECT_EQ(vram_word(0x1FE), work_ram_word(0x1FE));
}

TEST_F(Vdp, BusSourceReadsThroughTheBanksHandler)
{
    static std::uint8_t bank[0x10000];
    static auto handler = [](std::uint32_t address) -> std::uint32_t {
        // Returning the word address makes each value show where it was read from: source 0x200010
        // gives 8, 9, 10 and 11. The bank's memory is all zeros, so a read that bypassed the
        // handler would be noticed.
        return (address >> 1) & 0xFFFF;
    };
    m68000_memory_bank saved = main_cpu.memory_map[0x20];
    // The index is the top byte of the address, so 0x200010 falls in bank 0x20. The map is global,
    // hence the saved entry put back at the end.
    main_cpu.memory_map[0x20] = {bank, nullptr, +handler, nullptr, nullptr};
    mode5(true, false);
    at_active_line(10);
    dma_setup(4, 0x200010);
    command(vram_write | dma, 0);
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(vram_word(i * 2), ((0x200010 >> 1) & 0xFFFF) + i);
    main_cpu.memory_map[0x20] = saved;
}

} // namespace

namespace {

TEST_F(Vdp, WordRamSourceLosesItsFirstUnitOnTheCdUnit)
{
    const struct Case {
        const char *why;
        std::uint8_t type, boot_bank;
        std::uint32_t source;
        std::uint32_t words_moved;
    } cases[] = {
        {"Mega Drive", system_md, 0, 0x200000, 8},
        {"CD unit, word RAM from disc boot", system_mcd, 0, 0x200000, 7},
        {"CD unit, word RAM with a cartridge", system_mcd, 64, 0x600000, 7},
        {"CD unit, program area", system_mcd, 0, 0x000000, 8},
    };
    for (const Case &c : cases) {
        SetUp();
        system_type = c.type;
        cd_unit.boot_bank = c.boot_bank;
        mode5(true, false);
        at_active_line(10);
        dma_setup(8, c.source);
        command(vram_write | dma, 0x1000);
        // Each word advances the address by 2; a lost first unit skips one step before them.
        EXPECT_EQ(vdp_address, 0x1000 + 16) << c.why;
        // The running source counts only the words really read, 7 when the first is lost, while
        // the registers below still move on by all 8.
        EXPECT_EQ(vdp_dma_source - ((c.source >> 1) & 0xFFFF), c.words_moved) << c.why;
        EXPECT_EQ(vdp_registers[21] | vdp_registers[22] << 8, ((c.source >> 1) + 8) & 0xFFFF)
            << c.why << ": the registers advance by the whole length";
    }
    // Both are globals, and later tests expect a plain Mega Drive.
    system_type = system_md;
    cd_unit.boot_bank = 0;
}

TEST_F(Vdp, IoAreaSourceReadsTheZ80AreaAsOnesWhileTheBusIsHeld)
{
    mode5(true, false);
    at_active_line(10);
    // On a little-endian host these bytes form the word 0x1122. They sit at offset 0x10, the low
    // 16 bits of the source address 0xA00010.
    std::memcpy(main_ram + 0x10, "\x22\x11", 2);
    const std::uint8_t saved = z80_bus_state;
    for (std::uint8_t state : {std::uint8_t{3}, std::uint8_t{1}}) {
        z80_bus_state = state;
        // Repeated for each state, because a finished transfer leaves the length at zero and the
        // source moved on.
        dma_setup(1, 0xA00010);
        command(vram_write | dma, 0x0000);
        EXPECT_EQ(vram_word(0), state == 3 ? 0xFFFF : 0x1122) << "bus state " << int(state);
    }
    z80_bus_state = saved;
}

} // namespace
