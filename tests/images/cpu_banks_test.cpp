// The cartridge banks as the 68000 core sees them: a small program switches a region through
// the time area and maps battery RAM, reading and writing through the banks it installed.
#include "cart_fixture.h"

namespace {

std::uint8_t work_ram[0x10000];

void control_write_byte(std::uint32_t address, std::uint32_t value)
{
    if ((address & 0xFF00) == 0x3000 && cartridge.board.time_write)
        cartridge.board.time_write(address, value & 0xFF);
}

void control_write_word(std::uint32_t address, std::uint32_t value)
{
    control_write_byte(address, value);
}

} // namespace

TEST_F(Cartridge, RunningProgramSwitchesBanksThroughTheTimeArea)
{
    bytes program = read_file(KRVX_IMAGES_FIXTURES "/bank_switch.bin");
    ASSERT_GT(program.size(), 0x200u);
    bytes img = make_md_image(0x400000);
    declare_backup_ram(img, 0x200001, 0x20FFFF);
    std::copy(program.begin(), program.begin() + 8, img.begin());
    std::copy(program.begin() + 0x200, program.end(), img.begin() + 0x200);
    load(img);

    for (unsigned b = 0xE0; b < 0x100; ++b)
        main_cpu.memory_map[b] = {work_ram, nullptr, nullptr, nullptr, nullptr};
    main_cpu.memory_map[0xA1] = {console_bank, nullptr, nullptr, control_write_byte,
                                 control_write_word};
    m68000_reset_cycle_ratio();
    m68000_reset();
    main_cpu.cycles = 0;
    m68000_run_until(20000);

    EXPECT_EQ(main_cpu.stopped & 1, 1u) << "the program reached its STOP; pc " << std::hex
                                         << main_cpu.pc << " stopped " << main_cpu.stopped;
    EXPECT_EQ(main_cpu.registers[0] & 0xFFFF, 0x1000u); // page 0x10 at 0x080000
    EXPECT_EQ(main_cpu.registers[1] & 0xFFFF, 0x1234u); // battery RAM word
    EXPECT_EQ(main_cpu.registers[2] & 0xFFFF, 0x2000u); // ROM page 0x20 back
    EXPECT_EQ(backup_ram.data[0x10], 0x12);
    EXPECT_EQ(backup_ram.data[0x11], 0x34);
}
