// Reset, register side effects on the width and mode, and the save block.
#include "vdp_fixture.h"

namespace {

using Vdp = VdpTest;

// Saves into a block with 16 guard bytes of 0xEE behind it, then cuts them off so that two saves
// can be compared as whole vectors. The checks are EXPECT because gtest's ASSERT cannot be used in
// a function that returns a value.
std::vector<std::uint8_t> saved()
{
    std::vector<std::uint8_t> block(vdp_state_size + 16, 0xEE);
    EXPECT_EQ(vdp_save_state(block.data()), vdp_state_size);
    EXPECT_EQ(block[vdp_state_size], 0xEE) << "nothing written past the block";
    block.resize(vdp_state_size);
    return block;
}

// A busy mode-5 state: memories, registers, a command half written, FIFO contents.
void busy_state()
{
    VdpTest::control(0x8C81);
    VdpTest::control(0x8F02);
    // In blanking the many writes below do not wait for FIFO slots.
    vdp_status |= 8;
    // Each VRAM word holds its own address, so a block restored at the wrong offset would show.
    for (std::uint32_t i = 0; i < 0x10000; i += 2)
        std::memcpy(vdp_vram + i, &i, 2);
    // A step of 0x222 adds one to each colour component, and the auto-increment of 2 walks through
    // the 64 entries.
    VdpTest::command(VdpTest::cram_write, 0);
    for (int i = 0; i < 64; ++i)
        VdpTest::write(static_cast<std::uint16_t>(i * 0x222));
    VdpTest::command(VdpTest::vsram_write, 0);
    for (int i = 0; i < 40; ++i)
        VdpTest::write(static_cast<std::uint16_t>(i * 7));
    VdpTest::control(0x8230);
    VdpTest::control(0x8407);
    VdpTest::control(0x8578);
    VdpTest::control(0x8B07);
    VdpTest::control(0x9011);
    // This has to be the last port write: another control word would be taken as the second half
    // of the command.
    VdpTest::control(0x4000); // first word pending
    vdp_hint_counter = 17;
}

TEST_F(Vdp, ResetLeavesTheMegaDriveInModeFourWithTheFifoEmpty)
{
    EXPECT_EQ(vdp_status, 0x200);
    EXPECT_EQ(vdp_registers[10], 0xFF);
    EXPECT_EQ(vdp_line, 192);
    // The latch is nonzero although its low 16 bits are 0. Tests of the running counter therefore
    // zero it first.
    EXPECT_EQ(vdp_hv_latch, 0x10000u);
    EXPECT_EQ(vdp_m68k_data_write, vdp_m68k_write_data_mode4);
    EXPECT_EQ(vdp_z80_data_write, vdp_z80_write_data_mode4);
    EXPECT_EQ(frame_bitmap.view_w, 256);
    EXPECT_EQ(frame_bitmap.view_h, 192);
    EXPECT_EQ(vdp_deferred_control, -1);
}

TEST_F(Vdp, SaveLoadSaveGivesTheSameBytes)
{
    mode5();
    busy_state();
    const std::vector<std::uint8_t> first = saved();
    // The reset wipes the busy state, so what the second save shows must have come from the load.
    vdp_reset();
    ASSERT_EQ(vdp_load_state(first.data(), first.size()), vdp_state_size);
    EXPECT_EQ(saved(), first);
    EXPECT_EQ(vdp_m68k_data_write, vdp_m68k_write_data_mode5) << "mode 5 handlers restored";
    // Register 11 was saved as 7, whose bit 2 is column scroll; the stage is worked out again from
    // the registers.
    EXPECT_EQ(render_stage_background, render_background_mode5_column);
    EXPECT_EQ(vdp_dirty_count, vdp_pattern_count) << "the whole pattern cache is redone";
    EXPECT_EQ(vdp_plane_a_base, 0xC000);
    EXPECT_EQ(vdp_sprite_table_base, 0xF000);
    // Size register 0x11 gives a plane of 64 by 64 cells: 64 / 2 - 1 = 31 counts columns in pairs,
    // and 64 * 8 - 1 = 511 counts rows in pixels.
    EXPECT_EQ(vdp_plane_column_mask, 31);
    EXPECT_EQ(vdp_plane_row_mask, 511);
}

TEST_F(Vdp, SaveBlockFieldsSitAtTheirOffsets)
{
    mode5();
    busy_state();
    // Four different bytes show the byte order: 0x04 comes first at 66875 and 0x01 last at 66878.
    vdp_dma_length = 0x01020304;
    vdp_deferred_control = 0x8F04;
    const std::vector<std::uint8_t> b = saved();
    EXPECT_EQ(b[66816 + 11], 0x07) << "register 11";
    EXPECT_EQ(b[66853], vdp_pending);
    EXPECT_EQ(b[66872], 17) << "H interrupt counter";
    EXPECT_EQ(b[66875], 0x04);
    EXPECT_EQ(b[66878], 0x01) << "DMA length, little-endian";
    EXPECT_EQ(b[66882] | b[66883] << 8, 0x8F04);
    // Entry 1 lies two bytes into the colours, which start at 66560, straight after VRAM (1024 +
    // 65536).
    EXPECT_EQ(b[66560 + 2] | b[66561 + 2] << 8, vdp_cram[1]);
    EXPECT_EQ(b[1024 + 0x1234], vdp_vram[0x1234]);
}

TEST_F(Vdp, ShortStateIsRejectedWithoutChangingAnything)
{
    mode5();
    busy_state();
    const std::vector<std::uint8_t> before = saved();
    std::vector<std::uint8_t> other(vdp_state_size, 0x5A);
    // The block is one byte short and filled with 0x5A, so a load that copied before checking the
    // length would alter the state compared below.
    EXPECT_EQ(vdp_load_state(other.data(), vdp_state_size - 1), 0u);
    EXPECT_EQ(vdp_load_state(nullptr, 0), 0u);
    EXPECT_EQ(saved(), before);
}

TEST_F(Vdp, LoadedIndexFieldsAreMaskedIntoRange)
{
    mode5();
    std::vector<std::uint8_t> b = saved();
    // The FIFO has four entries, and the index is used to address it on the next write, so a
    // loaded value must be cut to 0 to 3.
    b[66860] = 0xFF; // FIFO index
    b[66861] = 0xFF;
    b[66879] = 0xFF; // DMA type
    ASSERT_EQ(vdp_load_state(b.data(), b.size()), vdp_state_size);
    EXPECT_LT(vdp_fifo_index, 4u);
    EXPECT_LT(vdp_dma_type, 4);
    command(vram_write, 0);
    vdp_status |= 8;
    write(0x1234); // must stay inside the FIFO
    EXPECT_EQ(vram_word(0), 0x1234);
}

TEST_F(Vdp, WidthSwitchTakesEffectAtOnceInBlankingOrTheFirstLinesElseNextFrame)
{
    mode5(false);
    const struct Case {
        std::uint16_t line;
        bool at_once;
    } cases[] = {{230, true}, {0, true}, {1, true}, {100, false}};
    for (const Case &c : cases) {
        control(0x8C00);
        // The view width and the change flag are put back for each case, so neither carries over
        // from the line before.
        frame_bitmap.view_w = 256;
        frame_bitmap.changed = 0;
        at_active_line(c.line);
        control(0x8C81);
        EXPECT_EQ(frame_bitmap.view_w, c.at_once ? 400 : 256) << "line " << c.line;
        EXPECT_EQ(frame_bitmap.changed & 2, c.at_once ? 0 : 2) << "line " << c.line;
        EXPECT_EQ(vdp_line, c.line);
        EXPECT_EQ(vdp_active_width, 400);
    }
    vdp_line = 230;
    control(0x8C00);
    EXPECT_EQ(frame_bitmap.view_w, 256) << "H32 written in blanking";
}

TEST_F(Vdp, JumpLineFollowsModeHeightAndRegion)
{
    mode5();
    // 234 is 0xEA, the last V value before the NTSC counter jumps back. With 30 rows the value is
    // 262, the number of lines in the frame, so no jump comes.
    EXPECT_EQ(vdp_jump_line, 234);
    control(0x815C);
    EXPECT_EQ(vdp_jump_line, 262);
    control(0x8154); // back to 28 rows
    EXPECT_EQ(vdp_jump_line, 234);
    // Clearing bit 2 of register 1 leaves mode 5.
    control(0x8100);
    EXPECT_EQ(vdp_jump_line, 218) << "mode 4";
}

} // namespace
