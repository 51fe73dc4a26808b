// The SVP seen from the console: set-up by title, the DRAM bank with its wait releases, the
// cell-arranged views, the XST exchange through the 68000 bus, restart, the VDP's DMA from
// the DRAM, the save section and the per-line run of the frame.
#include "svp_fixture.h"

#include "core/bus_m68k.h"
#include "core/cart/cartridge.h"
#include "core/save_state.h"

#include <ostream>
#include <string>

using namespace ssp;

namespace {

// Table rows print by their name in failure messages.
template <class Row>
    requires requires(const Row &r) { r.name; }
// GoogleTest finds this by argument-dependent lookup, because the row types live in the same
// unnamed namespace. The constraint keeps it away from types without a name member, which still
// print GoogleTest's own way.
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

TEST_F(Svp, OnlyTheTitleStartsTheChip)
{
    bytes img = program_image();
    set_international_name(img, "OTHER RACING");
    boot(img);
    EXPECT_EQ(svp_state, nullptr);
    EXPECT_EQ(read16(0xA15000), bus_unmapped_read_word(0xA15000)) << "open bus without the chip";

    // An empty DSP program writes no words into the image, so both boots use the same generated
    // image and differ in the title. The second boot replaces the first cartridge within the same
    // test.
    start({});
    EXPECT_EQ(main_cpu.memory_map[0x30].base, reinterpret_cast<std::uint8_t *>(svp_state->dram));
    // The chip's state has no allocation of its own: it sits inside the cartridge's storage at a
    // fixed offset, which is why the 68000 can reach its DRAM through a plain memory map pointer.
    EXPECT_EQ(reinterpret_cast<std::uint8_t *>(svp_state), cartridge.rom + cart_svp_offset);
}

// DRAM word n answers at 0x300000 + 2n. The byte write to 0x300013 lands in the low half of word 9
// and leaves the high half at its zero from boot, and 0x31FFFE is the last word, 0xFFFF. The final
// read goes through the Z80 window, which must agree with the 68000's view of the high byte.
TEST_F(Svp, DramBanksReadAndWriteDirectly)
{
    start({});
    write16(0x300010, 0x1234);
    write8(0x300013, 0x56);
    write16(0x31FFFE, 0x9ABC);
    EXPECT_EQ(svp_state->dram[0x0008], 0x1234);
    EXPECT_EQ(svp_state->dram[0x0009], 0x0056);
    EXPECT_EQ(svp_state->dram[0xFFFF], 0x9ABC);
    EXPECT_EQ(read16(0x300010), 0x1234u);
    EXPECT_EQ(read8(0x31FFFF), 0xBCu);
    EXPECT_EQ(window_read_byte(0x300010), 0x12u);
}

struct release_case {
    const char *name;
    std::uint16_t poll_address; // the PM4 read that waits
    std::uint32_t wait_bit, release_address;
};

class SvpRelease : public Svp, public ::testing::WithParamInterface<release_case> {};

// The word at 0x400 jumps to the poll, which would loop for the whole budget of 800 if nothing
// stopped it. The program counter just past the one-word PM4 read, together with the wait bit,
// shows that the run was cut short there.
TEST_P(SvpRelease, Pm4PollWaitsUntilTheWordIsWrittenNonZero)
{
    const release_case &c = GetParam();
    start({bra(always), c.poll_address});
    put(c.poll_address, {ld(blind, PM4), bra(always), c.poll_address});
    svp_dsp_run(800);
    EXPECT_EQ(pc(), c.poll_address + 1) << "the run ends at the poll";
    EXPECT_EQ(dsp().emu_status, c.wait_bit);

    write16(c.release_address, 0);
    // The zero is still stored although it releases nothing: for 0x30FE08 the word index is 0xFE08
    // >> 1 = 0x7F04.
    EXPECT_EQ(svp_state->dram[(c.release_address & 0xFFFF) >> 1], 0);
    EXPECT_EQ(dsp().emu_status, c.wait_bit) << "a zero write keeps the DSP waiting";
    // The exclusive-or swaps the two release addresses, 0x30FE08 becoming 0x30FE06 and the
    // reverse, so the word tried here is the one that would release the other poll.
    write16(c.release_address ^ 0xE, 1);
    EXPECT_EQ(dsp().emu_status, c.wait_bit) << "other words release nothing";
    write16(c.release_address, 1);
    EXPECT_EQ(dsp().emu_status, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Polls, SvpRelease,
    ::testing::Values(release_case{"At42AOnFE08", 0x042A, svp_status_wait_fe08, 0x30FE08},
                      release_case{"At2789OnFE06", 0x2789, svp_status_wait_fe06, 0x30FE06}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Svp, CellViewsReadTheDramRearranged)
{
    start({});
    struct view_case {
        std::uint32_t address, dram_byte_offset;
    };
    // Each row pairs a view address with the linear DRAM byte offset it must read. Two views can
    // reach one word, as 0x390080 and 0x3A0040 do with offset 0x0004, while 0x39E002 maps to its
    // own offset, 0xE002.
    const view_case cases[] = {
        {0x390004, 0x0100}, {0x390080, 0x0004}, {0x390100, 0x0008}, {0x3A0040, 0x0004},
        {0x39E002, 0xE002}, {0x3AF002, 0xF002}, {0x390020, 0x0800},
    };
    for (const view_case &c : cases) {
        // The stored value carries the word's own offset, so a wrong mapping shows in the failure
        // message which word was read, if an earlier row filled it.
        svp_state->dram[c.dram_byte_offset >> 1] = static_cast<std::uint16_t>(0xA000 | c.dram_byte_offset);
        EXPECT_EQ(read16(c.address), 0xA000u | c.dram_byte_offset) << std::hex << c.address;
        EXPECT_EQ(read8(c.address + 1), c.dram_byte_offset & 0xFF) << "low byte at odd";
        EXPECT_EQ(window_read_byte(c.address), (0xA000u | c.dram_byte_offset) >> 8);
    }
    write16(0x390004, 0x5555);
    // The first row left 0xA100 in this word, since 0x390004 maps to byte offset 0x0100, word
    // 0x80.
    EXPECT_EQ(svp_state->dram[0x0080], 0xA100) << "the views are read-only";
}

TEST_F(Svp, XstExchangeThroughThe68000Bus)
{
    start({ld_imm(XST), 0x1234, ld(X, PM0), ld(Y, XST)});
    // A budget of 1 still completes the two-word load of XST but goes no further. The PM0 read has
    // to stay pending, because it would consume the status bits that the 68000 side checks next.
    svp_dsp_run(1);
    EXPECT_EQ(read16(0xA15000), 0x1234u);
    EXPECT_EQ(read16(0xA15002), 0x1234u);
    EXPECT_EQ(read8(0xA15000), 0x12u);
    EXPECT_EQ(read8(0xA15003), 0x34u);
    EXPECT_EQ(read16(0xA15004), 1u) << "the DSP wrote XST";
    EXPECT_EQ(read16(0xA15004), 0u) << "the read cleared it";

    write8(0xA15000, 0x55);
    EXPECT_EQ(reg(XST), 0x1234) << "byte writes are ignored";
    write16(0xA15002, 0xBEEF);
    EXPECT_EQ(read8(0xA15005), 0x02u) << "the 68000 wrote XST";
    // X gets 2 and not 3 because the 68000's earlier read of 0xA15004 already cleared the DSP's
    // bit. The 68000's own read of its bit at 0xA15005 did not clear it, so the DSP still finds
    // it.
    svp_dsp_run(2);
    EXPECT_EQ(reg(X), 0x0002) << "PM0 reads the status word";
    EXPECT_EQ(reg(PM0), 0x0000) << "and clears the 68000's bit";
    EXPECT_EQ(reg(Y), 0xBEEF);
    EXPECT_EQ(read16(0xA15006), bus_unmapped_read_word(0xA15006)) << "other offsets are open bus";
}

TEST_F(Svp, PollOfPm0At400WaitsForThe68000sXstWrite)
{
    // 0x400: ld X, PM0; add A, X; bra 0x400.
    start({ld(X, PM0), op(add, form::reg, X), bra(always), 0x0400});
    svp_dsp_run(800);
    EXPECT_EQ(pc(), 0x0401);
    EXPECT_EQ(dsp().emu_status, svp_status_wait_xst);
    write16(0xA15000, 0x0001);
    EXPECT_EQ(dsp().emu_status, 0u);
    // The DSP resumes at 0x401 and adds the 0 from the poll that stopped it. It loops, reads 2
    // from PM0, which clears the bit, and adds that. The third poll finds 0 and waits, so A ends
    // at 2.
    svp_dsp_run(800);
    EXPECT_EQ(reg(A), 0x0002) << "one pass saw the 68000's bit, the next poll waits again";
    EXPECT_EQ(pc(), 0x0401);
    EXPECT_EQ(dsp().emu_status, svp_status_wait_xst);
}

TEST_F(Svp, RestartCopiesTheImageProgramAndKeepsProgramRam)
{
    start({0x1111, 0x2222});
    EXPECT_EQ(svp_state->program[0x400], 0x1111);
    EXPECT_EQ(svp_state->program[0x401], 0x2222);
    // The two marks lie on either side of word 0x400, where the part copied from the image begins.
    // Word 0x402 is zero in the image, as the test's program has just two words.
    svp_state->program[0x3FF] = 0xABCD;
    svp_state->program[0x402] = 0xABCD;
    set_reg(X, 0x7777);
    set_reg(PC, 0x1234);
    set_reg(ST, 0x0067);
    set_reg(STACK, 3);
    dsp().gr[blind] = 0;
    dsp().emu_status = svp_status_wait_xst;
    cart_reset(0);
    EXPECT_EQ(svp_state->program[0x3FF], 0xABCD);
    EXPECT_EQ(svp_state->program[0x402], 0x0000) << "copied again from the image";
    EXPECT_EQ(reg(X), 0x7777);
    EXPECT_EQ(pc(), 0x0400);
    EXPECT_EQ(reg(ST), 0);
    EXPECT_EQ(reg(STACK), 0);
    EXPECT_EQ(reg(blind), 0xFFFF);
    EXPECT_EQ(dsp().emu_status, 0u);
}

// One transfer source and the three words expected at VRAM addresses 2, 4 and 6. The cell view's
// third word is 0x1080 because 0x390004 maps to DRAM byte offset 0x0100, word 0x80.
struct dma_case {
    const char *name;
    std::uint32_t source;
    std::uint16_t words[3];
};

class SvpDma : public Svp, public ::testing::WithParamInterface<dma_case> {};

TEST_P(SvpDma, VdpTransferFromTheDramLosesItsFirstUnit)
{
    const dma_case &c = GetParam();
    start({});
    for (unsigned i = 0; i < 0x800; ++i)
        svp_state->dram[i] = static_cast<std::uint16_t>(0x1000 + i);
    // The VDP takes the source as a word address split over registers 0x15 to 0x17: 0x390000
    // becomes 0x1C8000, sent as 0x9500, 0x9680 and 0x971C. The other writes enable DMA, set the
    // auto-increment to 2 and the length to 4 words.
    const std::uint32_t source = c.source >> 1;
    for (std::uint32_t w : {0x8114u, 0x8F02u, 0x9304u, 0x9400u, 0x9500u | (source & 0xFF),
                            0x9600u | ((source >> 8) & 0xFF), 0x9700u | ((source >> 16) & 0x7F)})
        write16(0xC00004, w);
    // These two control words select a VRAM write at address 0 and start the transfer. The pair of
    // zeros after the frame selects a VRAM read from the same address.
    write16(0xC00004, 0x4000);
    write16(0xC00004, 0x0080);
    run_frames(1);
    write16(0xC00004, 0x0000);
    write16(0xC00004, 0x0000);
    EXPECT_EQ(read16(0xC00000), 0x0000u) << "nothing stored at the first address";
    for (std::uint16_t expected : c.words)
        EXPECT_EQ(read16(0xC00000), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SvpDma,
    ::testing::Values(dma_case{"LinearDram", 0x300000, {0x1000, 0x1001, 0x1002}},
                      dma_case{"CellView", 0x390000, {0x1000, 0x1001, 0x1080}}),
    [](const auto &info) { return std::string(info.param.name); });

// A program that keeps most of the record moving: pointers, stack, PM ports, the accumulator.
program busy_program()
{
    program code = {
        ld_imm(ST), 0x0063, ld_imm(PMC), 0x0000, ld_imm(PMC), 0x0818, ld(blind, PM1),
        ld_imm(PMC), 0x0100, ld_imm(PMC), 0x0818, ld(PM2, blind),
        // 0x40C:
        ld(X, PM1), ld(PM2, X), ld_to_ptr(ptr(0, 3), X), mpya(0, 1, 0, 3), op(add, form::simm, 1),
        call(always), 0x0420, bra(always), 0x040C,
    };
    // The zero padding places the subroutine at index 0x20, which is program word 0x420, the
    // target of the call. Lengthening the loop beyond 0x20 words would truncate it here.
    code.resize(0x20);
    code.insert(code.end(), {ld_from_ptr(Y, ptr(1, 2, 1)), ld(PC, STACK)}); // 0x420
    return code;
}

// Returns the cartridge's save section at its exact size. The length is a literal, so a change of
// the saved layout fails here, and the 0xEE filling past the end reveals an overrun.
bytes save_section()
{
    bytes buffer(cart_state_size + svp_state_size + 16, 0xEE);
    EXPECT_EQ(cart_save_state(buffer.data()), 134468u);
    EXPECT_EQ(buffer[cart_state_size + svp_state_size], 0xEE) << "nothing written past the end";
    buffer.resize(cart_state_size + svp_state_size);
    return buffer;
}

TEST_F(Svp, SaveSectionRoundTripsAndTheDspContinuesWhereItWas)
{
    start(busy_program());
    for (int i = 0; i < 37; ++i)
        svp_dsp_run(800);
    const bytes saved = save_section();
    EXPECT_EQ(saved[0x30], 0x22) << "bank 0x30 is the DRAM inside the storage";
    for (int i = 0; i < 20; ++i)
        svp_dsp_run(800);
    const bytes later = save_section();
    // If the DSP had stood still between the two saves, the replay at the end would match without
    // proving anything.
    ASSERT_NE(saved, later);

    // One word of each memory is flipped so that loading has to restore both of them, not just the
    // DSP's registers.
    svp_state->dram[5] ^= 0xFFFF;
    svp_state->program[3] ^= 0xFFFF;
    EXPECT_EQ(cart_load_state(saved.data()), 134468u);
    EXPECT_EQ(save_section(), saved);
    for (int i = 0; i < 20; ++i)
        svp_dsp_run(800);
    EXPECT_EQ(save_section(), later);
}

// The slot is the raw 32-bit register and the stack pointer is its high half. Values 0 to 6 are
// legal, with 6 meaning full; 7 and 0xFFFF come back as 0.
struct corrupt_case {
    const char *name;
    std::uint32_t stack_slot;
    std::uint16_t stack_pointer_after;
};

class SvpCorrupt : public Svp, public ::testing::WithParamInterface<corrupt_case> {};

TEST_P(SvpCorrupt, LoadingMasksTheIndexFields)
{
    const corrupt_case &c = GetParam();
    start(busy_program());
    svp_dsp_run(800);
    bytes state = save_section();
    // The DSP record at the end of the section: every byte set, then the STACK slot.
    const std::size_t record = cart_state_size + 2 * (svp_iram_words + svp_dram_words);
    std::fill(state.begin() + record, state.end(), 0xFF);
    // The general registers start 0x400 bytes into the DSP record, four bytes each with the lowest
    // byte first.
    for (unsigned i = 0; i < 4; ++i)
        state[record + 0x400 + 4 * svp_reg_stack + i] = static_cast<std::uint8_t>(c.stack_slot >> 8 * i);
    ASSERT_EQ(cart_load_state(state.data()), 134468u);
    EXPECT_EQ(reg(STACK), c.stack_pointer_after);
    EXPECT_EQ(dsp().pmac_read[0], 0xFFFFFFFFu);

    // Pops, pushes, pointer and port accesses from the loaded values stay inside the record
    // (the sanitizers check the bounds): the busy loop, then arbitrary instruction words.
    dsp().emu_status = 0;
    // The loaded program counter is all ones as well. Entering at the loop skips the program's
    // set-up, which would replace the loaded ST and port values under test.
    set_reg(PC, 0x040C);
    for (int i = 0; i < 50; ++i)
        svp_dsp_run(800);
    EXPECT_LE(reg(STACK), 6);
    std::uint32_t seed = 12345;
    for (std::size_t w = 0x500; w < svp_program_words; ++w) {
        // The fixed seed gives the same instruction words on every run, so a failure can be
        // repeated.
        seed = seed * 1664525u + 1013904223u;
        svp_state->program[w] = static_cast<std::uint16_t>(seed >> 16);
    }
    set_reg(PC, 0x0500);
    for (int i = 0; i < 200; ++i) {
        // Arbitrary words may set a wait bit, which would leave the remaining runs idle.
        dsp().emu_status = 0;
        svp_dsp_run(800);
        ASSERT_LE(reg(STACK), 6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    StackSlots, SvpCorrupt,
    ::testing::Values(corrupt_case{"AllOnes", 0xFFFFFFFF, 0},
                      corrupt_case{"Seven", 0x00070000, 0},
                      corrupt_case{"SixIsKept", 0x00060000, 6},
                      corrupt_case{"LowHalfDropped", 0x0003FFFF, 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Svp, WholeSaveStateCarriesTheChipAndTheConsoleGoesOnAlike)
{
    start(busy_program());
    run_frames(3);
    std::vector<std::uint8_t> state(save_state_capacity);
    const std::size_t length = save_state_write(state.data());
    run_frames(2);
    const bytes later = save_section();

    write16(0x300000, 0xDEAD);
    ASSERT_EQ(save_state_read(state.data(), length), length);
    EXPECT_EQ(svp_state->dram[0], 0x0000) << "the DRAM came back";
    run_frames(2);
    EXPECT_EQ(save_section(), later);
}

// The accumulator is not reset between frames: 262 lines of ten passes give 2620, then 5240 after
// the second frame.
TEST_F(Svp, TheFrameRunsTheDspBudgetOnEveryLine)
{
    // add A, 1; bra 0x400: three units per pass, ten passes on a budget of 30.
    start({op(add, form::simm, 1), bra(always), 0x0400});
    svp_cycles_per_line = 30;
    run_frames(1);
    EXPECT_EQ(reg(A), 262 * 10);
    run_frames(1);
    EXPECT_EQ(reg(A), 2 * 262 * 10);
}

// The chip's own budget: 800 instructions on every line of the frame, 262 lines a frame on an
// NTSC console and 313 on a PAL one.
struct standard_case {
    const char *name;
    std::uint8_t pal;
    int lines;
};

class SvpBudget : public Svp, public ::testing::WithParamInterface<standard_case> {};

// A line makes 800 / 4 = 200 passes, so A reaches 52400 on NTSC and 62600 on PAL, both within the
// 16 bits that reg() returns. With a three-unit pass the PAL count would overflow them.
TEST_P(SvpBudget, EveryLineOfTheFrameGivesTheDspEightHundredInstructions)
{
    // add A, 1; nop; bra 0x400: four units a pass, so a line's budget ends at the end of a pass.
    constexpr int budget = 800, pass = 4;
    start({op(add, form::simm, 1), 0x0000, bra(always), 0x0400}, "Virtua Racing", GetParam().pal);
    run_frames(1);
    EXPECT_EQ(reg(A), GetParam().lines * budget / pass);
    EXPECT_EQ(pc(), 0x400) << "each line's run ended at the end of a pass";
}

INSTANTIATE_TEST_SUITE_P(Standards, SvpBudget,
                         ::testing::Values(standard_case{"Ntsc", 0, 262},
                                           standard_case{"Pal", 1, 313}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
