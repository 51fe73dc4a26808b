// CD data controller: the indirect register window, host-read counts, DMA chunks and their
// targets, the decoder's ring with its wrap, the level-5 line, reset and the save block.
// The controller is driven through its own entry points, as the sub CPU's register handlers
// call them; the PCM wave RAM serves as the DMA target whose contents the tests can see.
#include "core/cd/cd_data.h"
#include "core/cd/cd_graphics.h"
#include "core/cd/cd_pcm.h"
#include "core/cd/cd_unit.h"
#include "core/cpu68000/m68000.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

cd_data_controller &dc = cd_data_controller_state;

class CdData : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(cd_unit.registers, 0, sizeof cd_unit.registers);
        cd_unit.pending_interrupts = 0;
        cd_unit.line_start = 0;
        sub_cpu.stopped = 0;
        sub_cpu.cycles = 0;
        cd_data_setup();
        cd_data_reset();
        cd_pcm_reset();
    }

    static void write_reg(unsigned r, std::uint8_t v)
    {
        cd_register_byte(0x05) = static_cast<std::uint8_t>(r);
        cd_data_write_register(v);
    }
    static std::uint8_t read_reg(unsigned r)
    {
        cd_register_byte(0x05) = static_cast<std::uint8_t>(r);
        return cd_data_read_register();
    }
    static bool level5() { return cd_unit.pending_interrupts & 0x20; }

    // A transfer of count + 1 bytes from ring offset `from` to destination `dest`.
    static void start(std::uint8_t dest, std::uint16_t count, std::uint16_t from)
    {
        write_reg(1, 0x02); // data out enabled, no interrupts
        write_reg(2, static_cast<std::uint8_t>(count));
        write_reg(3, static_cast<std::uint8_t>(count >> 8));
        write_reg(4, static_cast<std::uint8_t>(from));
        write_reg(5, static_cast<std::uint8_t>(from >> 8));
        cd_register_byte(0x04) = dest;
        write_reg(6, 0);
    }
    static void fill_ring_with_offsets()
    {
        for (std::uint32_t i = 0; i < cd_data_ring_size; ++i)
            dc.sector_buffer[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    }
};

TEST_F(CdData, RegisterAddressStepsOnWrapsAfter15AndStaysAt0)
{
    // 0 reads 0xFF and stays; 1-14 step on; 15 wraps to 0 and sets the decoder flag.
    cd_register_byte(0x05) = 0;
    EXPECT_EQ(cd_data_read_register(), 0xFF);
    EXPECT_EQ(cd_register_byte(0x05), 0);
    cd_register_byte(0x05) = 1;
    for (unsigned r = 1; r < 15; ++r) {
        cd_data_read_register();
        EXPECT_EQ(cd_register_byte(0x05), r + 1);
    }
    dc.interface_status = 0;
    dc.status3 = 0;
    EXPECT_EQ(cd_data_read_register(), 0);
    EXPECT_EQ(cd_register_byte(0x05), 0);
    EXPECT_EQ(dc.interface_status, 0x20);
    EXPECT_EQ(dc.status3, 0x80);
    // Writes step the same way.
    cd_register_byte(0x05) = 14;
    cd_data_write_register(0);
    cd_data_write_register(0); // register 15: controller reset, then 0
    EXPECT_EQ(cd_register_byte(0x05), 0);
}

TEST_F(CdData, RegisterWritesAndReadsReachTheirFields)
{
    write_reg(2, 0x34);
    write_reg(3, 0x12);
    write_reg(4, 0x78);
    write_reg(5, 0x56);
    write_reg(8, 0xBC);
    write_reg(9, 0x9A);
    write_reg(12, 0xF0);
    write_reg(13, 0xDE);
    write_reg(10, 0x95);
    EXPECT_EQ(dc.transfer_count, 0x1234);
    EXPECT_EQ(dc.transfer_address, 0x5678);
    EXPECT_EQ(dc.write_address, 0x9ABC);
    EXPECT_EQ(dc.block_pointer, 0xDEF0);
    EXPECT_EQ(dc.control0, 0x95);
    EXPECT_EQ(dc.status0, 0x80);

    const std::array<std::pair<unsigned, std::uint8_t>, 9> reads{{
        {2, 0x34}, {3, 0x12}, {8, 0xF0}, {9, 0xDE}, {10, 0xBC}, {11, 0x9A}, {12, 0x80}, {13, 0},
        {4, 0x00}, // header byte 0 after reset
    }};
    for (auto [r, v] : reads)
        EXPECT_EQ(read_reg(r), v) << "register " << r;
    // Header or subheader by control1 bit 0.
    dc.header[3] = 0x01;
    dc.subheader[3] = 0x77;
    EXPECT_EQ(read_reg(7), 0x01);
    write_reg(11, 0x01);
    EXPECT_EQ(read_reg(7), 0x77);
}

TEST_F(CdData, Status2FollowsTheSubheaderOnlyWhenAsked)
{
    dc.subheader[2] = 0x20; // form 2
    write_reg(11, 0x0C);
    EXPECT_EQ(dc.status2, 0x0C);
    write_reg(10, 0x10);
    EXPECT_EQ(dc.status2, 0x0C); // 0x04 from the form flag, 0x08 from control1
    dc.subheader[2] = 0;
    write_reg(10, 0x10);
    EXPECT_EQ(dc.status2, 0x08);
    write_reg(11, 0x04);
    EXPECT_EQ(dc.status2, 0x00);
    EXPECT_EQ(read_reg(14), 0x00);
}

struct host_count_case {
    std::uint16_t count;
    int words;
};

TEST_F(CdData, HostTransferEndsOnTheReadThatUsesUpTheCount)
{
    fill_ring_with_offsets();
    for (host_count_case c : {host_count_case{0, 1}, host_count_case{1, 1}, host_count_case{2, 1},
                              host_count_case{3, 2}, host_count_case{2047, 1024}}) {
        start(2, c.count, 0x100);
        EXPECT_EQ(cd_register_byte(0x04), 0x42) << c.count; // host data ready
        int words = 0;
        while (cd_register_byte(0x04) & 0x40) {
            std::uint32_t a = 0x100 + 2u * static_cast<std::uint32_t>(words);
            ASSERT_EQ(cd_data_read_host_word(), dc.sector_buffer[a] << 8 | dc.sector_buffer[a + 1]);
            ASSERT_LE(++words, 2048);
        }
        EXPECT_EQ(words, c.words) << "count " << c.count;
        EXPECT_EQ(cd_register_byte(0x04), 0x82); // ended, destination kept
        EXPECT_EQ(dc.transfer_count, 0xF000);
        EXPECT_EQ(dc.interface_status & 0x4A, 0x0A); // end pending, transfer stopped
        EXPECT_EQ(cd_data_read_host_word(), 0xFFFF);
    }
}

TEST_F(CdData, HostReadsWrapAtTheRingEnd)
{
    fill_ring_with_offsets();
    start(3, 3, 0x3FFF); // an odd start reads from the even byte
    EXPECT_EQ(cd_data_read_host_word(), dc.sector_buffer[0x3FFE] << 8 | dc.sector_buffer[0x3FFF]);
    EXPECT_EQ(cd_data_read_host_word(), dc.sector_buffer[0] << 8 | dc.sector_buffer[1]);
}

TEST_F(CdData, HostReadWithoutATransferGivesFFFF)
{
    dc.transfer_address = 0x20;
    EXPECT_EQ(cd_data_read_host_word(), 0xFFFF);
    EXPECT_EQ(dc.transfer_address, 0x20);
}

TEST_F(CdData, TransferStartsOnlyWithDataOutputEnabled)
{
    write_reg(1, 0x00);
    EXPECT_EQ(dc.interface_status & 0x0A, 0x0A);
    cd_register_byte(0x04) = 0xC4;
    write_reg(6, 0);
    EXPECT_EQ(dc.dma_target, nullptr);
    EXPECT_EQ(cd_register_byte(0x04), 0xC4);
    EXPECT_EQ(cd_register_byte(0x05), 7); // the address still moves on
}

struct target_case {
    const char *name;
    std::uint8_t destination;
    std::uint8_t memory_mode;
    cd_data_dma_target target;
};

TEST_F(CdData, DestinationAndMemoryModeChooseTheDmaTarget)
{
    const std::array<target_case, 9> cases{{
        {"pcm", 4, 0x00, cd_pcm_dma_write},
        {"program ram", 5, 0x00, cd_program_ram_dma_write},
        {"1M, RET 1: bank 0", 7, 0x05, cd_graphics_dma_word_ram_1m_bank0},
        {"1M, RET 0: bank 1", 7, 0x04, cd_graphics_dma_word_ram_1m_bank1},
        {"2M, DMNA 1", 7, 0x02, cd_graphics_dma_word_ram_2m},
        {"2M, DMNA 0: none", 7, 0x01, nullptr},
        {"main host", 2, 0x00, nullptr},
        {"sub host", 3, 0x00, nullptr},
        {"unused 6", 6, 0x00, nullptr},
    }};
    for (const target_case &c : cases) {
        cd_data_reset();
        cd_register_byte(0x03) = c.memory_mode;
        start(static_cast<std::uint8_t>(0xC0 | c.destination), 0x7FF, 0);
        EXPECT_EQ(dc.dma_target, c.target) << c.name;
        EXPECT_EQ(cd_register_byte(0x04) & 0x87, c.destination) << c.name;
    }
}

TEST_F(CdData, DmaMovesAtMost256WordsAChunk)
{
    struct chunk_case {
        std::uint16_t count;
        std::vector<int> words_per_line;
    };
    for (const chunk_case &c : {chunk_case{511, {256}}, chunk_case{512, {256, 0}},
                                chunk_case{2047, {256, 256, 256, 256}}, chunk_case{5, {3}}}) {
        cd_register_byte(0x0A) = 0;
        cd_register_byte(0x0B) = 0;
        start(4, c.count, 0);
        std::vector<int> lines;
        while (dc.dma_target) {
            std::uint16_t before = dc.transfer_address;
            cd_data_run_dma();
            lines.push_back((static_cast<std::uint16_t>(dc.transfer_address - before)) / 2);
            ASSERT_LE(lines.size(), 8u);
        }
        EXPECT_EQ(lines, c.words_per_line) << "count " << c.count;
        EXPECT_EQ(cd_register_byte(0x04), 0x84);
        EXPECT_EQ(dc.transfer_count, 0xF000);
    }
}

TEST_F(CdData, PcmDmaFillsTheWindowAndWrapsInItsBank)
{
    fill_ring_with_offsets();
    cd_pcm_write_byte(7, 0x03); // window on bank 3
    cd_unit.registers[0x0A >> 1] = 0x3FE; // byte 0xFF8 of the window
    start(4, 15, 0x3FF8);                 // 16 bytes, running over both ends
    cd_data_run_dma();
    const std::uint8_t *bank = cd_pcm_state.wave_ram + 3 * 4096;
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(bank[(0xFF8 + i) & 0xFFF], dc.sector_buffer[(0x3FF8 + i) & 0x3FFF]) << i;
    EXPECT_EQ(cd_unit.registers[0x0A >> 1], 0x3FE + 4); // 8 words: + 8 / 2
    EXPECT_EQ(dc.transfer_address, 0x4008);
}

TEST_F(CdData, DmaEndRaisesLevel5AndWakesTheSubPollingTheDestination)
{
    cd_register_byte(0x33) = 0x20;
    start(4, 1, 0);
    write_reg(1, 0x42); // transfer-end interrupt enabled
    EXPECT_FALSE(level5());
    cd_unit.line_start = 6368;
    sub_cpu.stopped = 0x10;
    sub_cpu.cycles = 9999;
    cd_data_run_dma();
    EXPECT_TRUE(level5());
    EXPECT_EQ(dc.interface_status & 0x40, 0);
    EXPECT_EQ(sub_cpu.stopped, 0u);
    EXPECT_EQ(sub_cpu.cycles, 6368u);
    // The end acknowledge (register 7) sets the flag again.
    write_reg(7, 0);
    EXPECT_EQ(dc.interface_status & 0x40, 0x40);
    // A sub waiting on something else sleeps on.
    start(4, 1, 0);
    sub_cpu.stopped = 0x100;
    cd_data_run_dma();
    EXPECT_EQ(sub_cpu.stopped, 0x100u);
    // One whose bus the main CPU took while it slept wakes still held.
    start(4, 1, 0);
    sub_cpu.stopped = 0x10 | 2;
    cd_data_run_dma();
    EXPECT_EQ(sub_cpu.stopped, 2u);
}

TEST_F(CdData, InterfaceControlRaisesForPendingFlagsAndClearsOtherwise)
{
    cd_register_byte(0x33) = 0x20;
    dc.control0 = 0x80;
    std::uint8_t header[4] = {0x00, 0x02, 0x16, 0x01};
    cd_data_decode_sector(header); // decoder flag pending, its interrupt disabled
    EXPECT_FALSE(level5());
    write_reg(1, 0x20);
    EXPECT_TRUE(level5());
    write_reg(1, 0x00);
    EXPECT_FALSE(level5());
    // Enabling the end interrupt with no transfer ended (bit 6 set) raises nothing.
    read_reg(15); // decoder flag taken
    write_reg(1, 0x40);
    EXPECT_FALSE(level5());
}

TEST_F(CdData, DecoderStoresAMode1SectorAndCopiesTheOverflowToTheRingStart)
{
    cd_register_byte(0x33) = 0x20;
    write_reg(1, 0x20);
    write_reg(10, 0x84); // decoder on, store
    dc.block_pointer = static_cast<std::uint16_t>(0x3C00 - 2352);
    dc.write_address = 0x100;
    for (unsigned i = 0x4000; i < 0x4404; ++i)
        dc.sector_buffer[i] = static_cast<std::uint8_t>(i * 7);
    dc.sector_buffer[0x4404] = 0x99;
    std::uint8_t header[4] = {0x00, 0x02, 0x33, 0x01};
    cd_data_decode_sector(header);
    EXPECT_EQ(dc.block_pointer, 0x3C00);
    EXPECT_EQ(dc.write_address, 0x100 + 2352);
    EXPECT_EQ(0, std::memcmp(dc.sector_buffer + 0x3C00, header, 4));
    EXPECT_EQ(0, std::memcmp(dc.sector_buffer, dc.sector_buffer + 0x4000, 0x404));
    EXPECT_EQ(dc.sector_buffer[0x404], 0); // and no further
    EXPECT_EQ(0, std::memcmp(dc.header, header, 4));
    EXPECT_EQ(dc.status3, 0);
    EXPECT_EQ(dc.interface_status & 0x20, 0);
    EXPECT_TRUE(level5());
}

TEST_F(CdData, DecoderStepsByFlag)
{
    std::uint8_t header[4] = {0x00, 0x02, 0x16, 0x02};
    // Off: nothing at all.
    dc.block_pointer = 0;
    cd_data_decode_sector(header);
    EXPECT_EQ(dc.header[3], 1);
    // On without store: header taken, nothing stored.
    write_reg(10, 0x80);
    cd_data_decode_sector(header);
    EXPECT_EQ(dc.header[3], 2);
    EXPECT_EQ(dc.block_pointer, 0);
    // Mode 2 with the subheader kept: it stands twice in front of the data.
    std::memcpy(dc.subheader, "\x01\x02\x20\x04", 4);
    write_reg(11, 0x08);
    write_reg(10, 0x94);
    cd_data_decode_sector(header);
    EXPECT_EQ(dc.block_pointer, 2352);
    EXPECT_EQ(0, std::memcmp(dc.sector_buffer + 2352 + 4, "\x01\x02\x20\x04\x01\x02\x20\x04", 8));
    EXPECT_EQ(dc.status2, 0x0C); // form 2 and control1 bit 3
    // An audio sector: header all zero.
    cd_data_decode_sector(nullptr);
    EXPECT_EQ(0, std::memcmp(dc.header, "\0\0\0\0", 4));
}

TEST_F(CdData, ResetKeepsTheCountsAddressesAndRing)
{
    cd_register_byte(0x33) = 0x20;
    dc.transfer_count = 0x123;
    dc.transfer_address = 0x456;
    dc.block_pointer = 0x789;
    dc.write_address = 0xABC;
    dc.sector_buffer[100] = 0x5A;
    start(4, 0x123, 0x456);
    cd_unit.pending_interrupts = 0x20;
    write_reg(15, 0);
    EXPECT_EQ(dc.transfer_address, 0x456);
    EXPECT_EQ(dc.block_pointer, 0x789);
    EXPECT_EQ(dc.sector_buffer[100], 0x5A);
    EXPECT_EQ(dc.dma_target, nullptr);
    EXPECT_EQ(dc.interface_status, 0xFF);
    EXPECT_EQ(dc.status3, 0x80);
    EXPECT_EQ(dc.header[3], 1);
    EXPECT_FALSE(level5());
}

TEST_F(CdData, SaveBlockNamesTheDmaTargetById)
{
    dc.sector_buffer[cd_data_ring_size + cd_data_overflow_size - 1] = 0x77;
    cd_register_byte(0x03) = 0x04;
    start(7, 0x7FF, 0x1234);
    std::vector<std::uint8_t> block(cd_data_state_size + 8, 0xEE);
    ASSERT_EQ(cd_data_save_state(block.data()), cd_data_state_size);
    EXPECT_EQ(block[cd_data_state_size - 1], 4); // 1M bank 1
    EXPECT_EQ(block[cd_data_state_size], 0xEE);
    EXPECT_EQ(block[4] | block[5] << 8, 0x1234);
    EXPECT_EQ(block[cd_data_state_size - 2], 0x77);

    cd_data_setup();
    ASSERT_EQ(cd_data_load_state(block.data()), cd_data_state_size);
    EXPECT_EQ(dc.dma_target, cd_graphics_dma_word_ram_1m_bank1);
    EXPECT_EQ(dc.transfer_address, 0x1234);
    EXPECT_EQ(dc.transfer_count, 0x7FF);
    block[cd_data_state_size - 1] = 9; // no such target
    cd_data_load_state(block.data());
    EXPECT_EQ(dc.dma_target, nullptr);
}

} // namespace
