#include "app.h"

#include "core/cpu68000/m68000.h"
#include "core/frame_bitmap.h"
#include "core/frame_loop.h"
#include "core/rom_loader.h"
#include "core/system.h"
#include "frontend_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

int run_app(std::vector<std::string> args)
{
    args.insert(args.begin(), "krvx-panorama");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    const int status = app_main(static_cast<int>(args.size()), argv.data());
    testing::internal::GetCapturedStdout();
    return status;
}

TEST(StartUp, ExitsBeforeAnyWindowWhenThereIsNothingToRun)
{
    const struct {
        const char *name;
        const char *config; // null: no config.json
        std::vector<std::string> args;
        int status;
        std::vector<std::string> boxes;
    } cases[] = {
        {"NoConfigNoArguments", nullptr, {}, 1, {"ROM Missing"}},
        {"BrokenConfig", "{\"rom\": ", {}, 1, {"ROM Missing"}},
        {"ConfigWithoutRom", R"({"binds": {}})", {"--rom", "game.bin"}, 0, {}},
        {"PatchWarningThenRomMissing", R"({"rom": {"warn_patch_missing": true}})", {}, 1,
         {"Patch Missing", "ROM Missing"}},
        {"RomThatDoesNotExist", R"({"rom": {}})", {"absent.bin"}, 1, {"ROM Missing"}},
        {"RomThatIsAFolder", R"({"rom": {}})", {"--rom", "folder"}, 1, {"ROM Missing"}},
        {"ConfigListNamingAFolder", R"({"rom": {"paths": ["folder"]}})", {}, 1, {"ROM Missing"}},
        {"HelpRunsNothing", nullptr, {"--help"}, 0, {}},
        {"UnknownOption", nullptr, {"--bogus"}, 1, {}},
    };
    for (const auto &c : cases) {
        scratch_folder folder;
        ASSERT_EQ(mkdir("folder", 0755), 0);
        if (c.config)
            folder.write("config.json", c.config);
        fake_message_box boxes;
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_app(c.args), c.status) << c.name;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(boxes.titles(), c.boxes) << c.name;
        if (!boxes.boxes.empty() && boxes.boxes.back().title == "ROM Missing") {
            EXPECT_EQ(boxes.boxes.back().icon, message_icon::error);
            EXPECT_EQ(boxes.boxes.back().buttons, message_buttons::ok);
        }
        if (boxes.boxes.size() == 2) {
            EXPECT_EQ(boxes.boxes[0].icon, message_icon::warning);
        }
    }
}

TEST(StartUp, NoWindowShowsTheErrorBoxAndExitsOne)
{
    const std::string rom = homebrew_rom("sega-logo.bin");
    if (rom.empty())
        GTEST_SKIP() << "reference data missing: roms/sega-logo.bin";
    scratch_folder folder;
    folder.write("config.json", R"({"rom": {}})");
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    fake_message_box boxes;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_app({rom}), 1);
    testing::internal::GetCapturedStderr();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EQ(boxes.titles(), std::vector<std::string>{"Error"});
}

TEST(StartUp, BootRomIsFlaggedAndSwappedIntoHostWords)
{
    scratch_folder folder;
    std::string image(2048, '\0');
    for (int i = 0; i < 2048; ++i)
        image[i] = static_cast<char>(i);
    std::memcpy(&image[0x120], "GENESIS OS", 10);
    folder.write("bios.bin", image);
    boot_rom_flags = 0;
    app_load_boot_rom("bios.bin");
    EXPECT_EQ(boot_rom_flags, 0x80);
    EXPECT_EQ(boot_rom_image[0], 1);
    EXPECT_EQ(boot_rom_image[1], 0);
    EXPECT_EQ(boot_rom_image[0x120], 'E');
    EXPECT_EQ(boot_rom_image[0x121], 'G');

    // A short image without the text: the rest stays 0xFF, the flags are left alone.
    folder.write("short.bin", std::string("\x12\x34\x56", 3));
    boot_rom_flags = 0x20;
    app_load_boot_rom("short.bin");
    EXPECT_EQ(boot_rom_flags, 0x20);
    EXPECT_EQ(boot_rom_image[0], 0x34);
    EXPECT_EQ(boot_rom_image[1], 0x12);
    EXPECT_EQ(boot_rom_image[2], 0xFF);
    EXPECT_EQ(boot_rom_image[3], 0x56);

    boot_rom_flags = 0;
    app_load_boot_rom("absent.bin");
    EXPECT_EQ(boot_rom_flags, 0);
    for (std::size_t i = 0; i < boot_rom_size; ++i)
        ASSERT_EQ(boot_rom_image[i], 0xFF) << i;
}

TEST(FrameLoop, CycleRatioDropsOnceOnTheHundredthFrame)
{
    const struct {
        std::uint8_t type;
        std::uint32_t ratio;
    } cases[] = {{system_md, 0x80000}, {system_mcd, 0x80000}, {system_sms, 0x100000},
                 {system_pbc, 0x100000}};
    const std::uint8_t saved_type = system_type;
    for (const auto &c : cases) {
        system_type = c.type;
        main_cpu.cycle_ratio = 0x123456;
        std::int32_t left = frame_loop_overclock_frames;
        for (int frame = 1; frame < frame_loop_overclock_frames; ++frame)
            frame_loop_count_overclock(left);
        EXPECT_EQ(main_cpu.cycle_ratio, 0x123456u) << int{c.type};
        frame_loop_count_overclock(left);
        EXPECT_EQ(main_cpu.cycle_ratio, c.ratio) << int{c.type};
        main_cpu.cycle_ratio = 0x123456;
        frame_loop_count_overclock(left);
        EXPECT_EQ(main_cpu.cycle_ratio, 0x123456u) << "once only";
    }
    system_type = saved_type;
}

TEST(FrameLoop, StoreStartsEmptyWithLayoutAndViewportDue)
{
    std::uint32_t pixel = 0;
    frame_bitmap.view_w = 320;
    frame_bitmap.prev_view_h = 240;
    frame_loop_start_store(&pixel, frame_store_width * 4);
    EXPECT_EQ(frame_bitmap.pixels, &pixel);
    EXPECT_EQ(frame_bitmap.width, frame_store_width);
    EXPECT_EQ(frame_bitmap.height, frame_store_height);
    EXPECT_EQ(frame_bitmap.pitch, frame_store_width * 4);
    EXPECT_EQ(frame_bitmap.view_w, 0);
    EXPECT_EQ(frame_bitmap.prev_view_h, 0);
    EXPECT_EQ(frame_bitmap.changed, 3);
    frame_bitmap = frame_bitmap_record{};
}

} // namespace
