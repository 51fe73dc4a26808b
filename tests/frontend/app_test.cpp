#include "app.h"

#include "audio_engine.h"
#include "audio_rate.h"
#include "backup_files.h"
#include "backup_fixtures.h"
#include "config.h"
#include "core/sound/audio_output.h"
#include "core/cart/backup_ram.h"
#include "core/console.h"
#include "core/cpu68000/m68000.h"
#include "core/frame_bitmap.h"
#include "core/frame_loop.h"
#include "core/rom_loader.h"
#include "core/system.h"
#include "frontend_fixtures.h"
#include "host_fakes.h"
#include "host_input.h"
#include "message_box.h"
#include "video.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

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
        // The command line names a game that is not there: nothing to run, whatever the
        // configuration lacks.
        {"ConfigWithoutRom", R"({"binds": {}})", {"--rom", "game.bin"}, 1, {"ROM Missing"}},
        {"ConfigWithoutRomNamesNoGame", R"({"binds": {}})", {}, 1, {"ROM Missing"}},
        {"PatchWarningThenRomMissing", R"({"rom": {"warn_patch_missing": true}})", {}, 1,
         {"Patch Missing", "ROM Missing"}},
        {"RomThatDoesNotExist", R"({"rom": {}})", {"absent.bin"}, 1, {"ROM Missing"}},
        {"RomThatIsAFolder", R"({"rom": {}})", {"--rom", "folder"}, 1, {"ROM Missing"}},
        {"ConfigListNamingAFolder", R"({"rom": {"paths": ["folder"]}})", {}, 1, {"ROM Missing"}},
        {"HelpRunsNothing", nullptr, {"--help"}, 0, {}},
        {"UnknownOption", nullptr, {"--bogus"}, 1, {}},
        {"WordPastTheGame", nullptr, {"--rom", "game.bin", "extra"}, 1, {}},
        {"RomOptionNamingNoFile", nullptr, {"--rom="}, 1, {}},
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

// Each line expected on standard error, whole, in the run's output.
bool has_line(const std::string &output, const std::string &line)
{
    return ("\n" + output).find("\n" + line + "\n") != std::string::npos;
}

TEST(StartUp, SaysOnStandardErrorWhatWentWrong)
{
    const std::string rom = homebrew_rom("sega-logo.bin");
    if (rom.empty())
        GTEST_SKIP() << "reference data missing: roms/sega-logo.bin";
    const std::string rom_missing =
        "ROM Missing: You're missing a ROM file. Check your config.json if you're looking for "
        "where the ROM should be placed.";
    const std::string patch_missing =
        "Patch Missing: You are missing the IPS patch for this game. Things will likely not "
        "work correctly. Check your config.json if you're looking for where to put the patch "
        "file.";
    // The box names the boot ROM a disc lacks.
    const std::string cd_boot_rom_missing =
        "ROM Missing: You're missing the CD boot ROM ./bios_CD_U.bin, which a CD game needs. Put "
        "it in the folder the player runs in.";
    // With the game loaded, the run ends at the window (no video driver), after its patch.
    const std::string no_video = "Error: SDL Video initialization failed.";
    const auto names_no_game = [](const std::string &why) {
        return "./config.json names no game (" + why +
               "); name one on the command line (--rom GAME) or in ./config.json, as in "
               "{\"rom\": {\"paths\": [\"GAME\"]}}";
    };
    // The hint gives a whole file: the "rom" member alone does not parse.
    const std::string builtin_names_no_game =
        "no game named (the built-in configuration names none); name one on the command line "
        "(--rom GAME) or in ./config.json, as in {\"rom\": {\"paths\": [\"GAME\"]}}";
    const std::string no_rom_object = names_no_game("it has no \"rom\" object");
    const std::string not_applied = "; it is not applied";
    const struct {
        const char *name;
        std::string config; // empty: no config.json
        std::vector<std::string> args;
        std::vector<std::string> lines; // on standard error, each whole, in this order
        std::vector<std::string> absent = {"config.json:", "could not be read"};
    } cases[] = {
        // The typo "tru" ends on line 3, column 23: jansson names its last character.
        {"ConfigTypo", "{\n  \"rom\": {},\n  \"system\": {\"lcd\": tru}\n}\n", {},
         {"./config.json: line 3, column 23: invalid token near 'tru'; using the built-in "
          "configuration",
          rom_missing},
         {"could not be read"}},
        {"ConfigCutShort", "{\"rom\": ", {},
         {"./config.json: line 1, column 8: unexpected token near end of file; using the "
          "built-in configuration",
          rom_missing},
         {"could not be read"}},
        {"NoConfigIsNoFault", "", {}, {builtin_names_no_game, rom_missing}},
        // The member the hint once named, pasted as the whole file.
        {"RomMemberAsTheFile", R"("rom": {"paths": ["GAME"]})", {},
         {"./config.json: line 1, column 5: '[' or '{' expected near '\"rom\"'; using the "
          "built-in configuration",
          builtin_names_no_game, rom_missing},
         {"could not be read"}},
        // A configuration without "rom" runs the game the command line names, and without
        // one says that nothing names a game.
        {"NoRomObjectRunsTheNamedGame", R"({"binds":{"keyboard":{"Escape":["quit"]}}})",
         {"--rom", rom}, {no_video}, {"ROM Missing", "config.json"}},
        {"NoRomObjectNoGame", R"({"binds":{"keyboard":{"Escape":["quit"]}}})", {},
         {no_rom_object, rom_missing}},
        {"EmptyObjectNoGame", "{}", {}, {no_rom_object, rom_missing}},
        // Valid JSON that is no object is a configuration that does not parse.
        {"ArrayNoGame", "[1,2]", {},
         {"./config.json: it is not a JSON object; using the built-in configuration",
          builtin_names_no_game, rom_missing},
         {"could not be read"}},
        {"RomObjectListsNone", R"({"rom": {"paths": [5]}})", {},
         {names_no_game("its \"rom\" object lists none under \"paths\""), rom_missing}},
        {"RomPathsAsText", R"({"rom": {"paths": "game.bin"}})", {},
         {"./config.json: rom.paths is \"game.bin\", not a list; no game is read from it "
          "(write [\"game.bin\"])",
          names_no_game("its \"rom\" object's \"paths\" is not a list"), rom_missing},
         {"could not be read"}},
        // Which game image was tried, and why it gave nothing.
        {"NamedRomAbsent", "", {"absent.bin"},
         {"game image absent.bin could not be loaded (No such file or directory)", rom_missing}},
        {"NamedRomIsAFolder", "", {"--rom", "folder"},
         {"game image folder could not be loaded (it is a folder)", rom_missing}},
        {"NamedRomEmpty", "", {"--rom", "empty.ips"},
         {"game image empty.ips could not be loaded (the file is empty)", rom_missing}},
        {"NamedRomUnpacksToNothing", "", {"--rom", "empty.ips.gz"},
         {"game image empty.ips.gz could not be loaded (nothing could be unpacked from it)",
          rom_missing}},
        {"DiscWithoutBootRom", "", {"game.iso"},
         {"game image game.iso could not be loaded (a CD disc needs the CD boot ROM "
          "./bios_CD_U.bin: No such file or directory)",
          cd_boot_rom_missing}},
        // The cue sheet beside a cartridge is a disc for the CD unit: without the boot ROM the
        // game does not run as a lone cartridge.
        {"CartridgeWithCueSheetWithoutBootRom", "", {"cart.bin"},
         {"game image cart.bin could not be loaded (the cue sheet beside it is a CD disc, and a "
          "CD disc needs the CD boot ROM ./bios_CD_U.bin: No such file or directory)",
          cd_boot_rom_missing},
         {no_video}},
        {"ListedRomsAbsent", R"({"rom": {"paths": ["absent.bin", 7, "folder"]}})", {},
         {"game image absent.bin listed in ./config.json could not be loaded (No such file or "
          "directory)",
          "game image folder listed in ./config.json could not be loaded (it is a folder)",
          rom_missing}},
        // A configuration named on the command line that cannot be used is reported, missing
        // or a folder.
        {"NamedConfigAbsent", "", {"--config", "nosuch.json"},
         {"nosuch.json: No such file or directory; using the built-in configuration",
          rom_missing}},
        {"NamedConfigIsAFolder", "", {"-c", "folder", rom},
         {"folder: it is a folder; using the built-in configuration", no_video}},
        {"PatchMissingAndRomMissing", R"({"rom": {"warn_patch_missing": true}})", {},
         {patch_missing, rom_missing}},
        {"NamedPatchAbsent", "", {rom, "--patch", "absent.ips"},
         {"patch absent.ips could not be read (No such file or directory); it is not applied",
          no_video},
         {"config.json:"}},
        {"NamedPatchAbsentWithWarning", R"({"rom": {"warn_patch_missing": true}})",
         {rom, "-p", "absent.ips"},
         {"patch absent.ips could not be read (No such file or directory); it is not applied",
          patch_missing, no_video},
         {"config.json:"}},
        {"NamedPatchEmpty", "", {rom, "-p", "empty.ips"},
         {"patch empty.ips could not be read (the file is empty); it is not applied", no_video},
         {"config.json:"}},
        {"NamedPatchIsAFolder", "", {rom, "-p", "folder"},
         {"patch folder could not be read (it is a folder); it is not applied", no_video},
         {"config.json:"}},
        // A malformed patch is reported and the game starts without it.
        {"NamedPatchWithoutHeader", "", {rom, "-p", "noheader.ips"},
         {"patch noheader.ips is malformed (it does not begin with \"PATCH\")" + not_applied,
          no_video},
         {"config.json:", "ROM Missing"}},
        {"NamedPatchCutBeforeEof", "", {rom, "-p", "cut.ips"},
         {"patch cut.ips is malformed (it is cut off in the record at byte 11, before \"EOF\")" +
              not_applied,
          no_video},
         {"config.json:", "ROM Missing"}},
        {"NamedPatchPastTheImage", "", {rom, "-p", "past.ips"},
         {"patch past.ips is malformed (the record at byte 5 ends at 0x400000, at or past the "
          "end of the 4 MB window that a patch may write (0x400000 bytes, whatever the game's "
          "size))" +
              not_applied,
          no_video},
         {"config.json:", "ROM Missing"}},
        {"NamedPatchPastTheCapacity", "", {rom, "-p", "big.ips"},
         {"patch big.ips is malformed (it is cut off in the record at byte 4129025, before "
          "\"EOF\"; it is larger than 4 MB, and a patch is read up to 4 MB only)" +
              not_applied,
          no_video},
         {"config.json:", "ROM Missing"}},
        {"ListedPatchWithoutHeader", R"({"rom": {"paths_patch": ["noheader.ips"]}})", {rom},
         {"patch noheader.ips is malformed (it does not begin with \"PATCH\")" + not_applied,
          no_video},
         {"config.json:", "ROM Missing"}},
        {"NamedPatchUnpacksToNothing", "", {rom, "-p", "empty.ips.gz"},
         {"patch empty.ips.gz could not be read (nothing could be unpacked from it); it is not "
          "applied",
          no_video},
         {"config.json:"}},
        {"ListedPatchEmpty", R"({"rom": {"paths_patch": ["empty.ips"]}})", {rom},
         {"patch empty.ips could not be read (the file is empty); it is not applied", no_video},
         {"config.json:"}},
        // A listed patch that is not there leaves the game unpatched: said, unless a later
        // entry is there.
        {"ListedPatchesAbsent", R"({"rom": {"paths_patch": ["absent.ips", 7, "folder"]}})",
         {rom},
         {"patch absent.ips listed in ./config.json is not used (No such file or directory); "
          "the game runs unpatched",
          "./config.json: entry 7 of rom.paths_patch is not a file name",
          "patch folder listed in ./config.json is not used (it is a folder); the game runs "
          "unpatched",
          no_video},
         {"could not be read"}},
        {"ListedPatchAbsentWithWarning",
         R"({"rom": {"paths_patch": ["absent.ips"], "warn_patch_missing": true}})", {rom},
         {"patch absent.ips listed in ./config.json is not used (No such file or directory); "
          "the game runs unpatched",
          patch_missing, no_video},
         {"could not be read"}},
        {"ListedPatchAsText", R"({"rom": {"paths_patch": "good.ips"}})", {rom},
         {"./config.json: rom.paths_patch is \"good.ips\", not a list; no patch is applied "
          "(write [\"good.ips\"])",
          no_video},
         {"could not be read", "listed in"}},
        {"ListedPatchObject", R"({"rom": {"paths_patch": {"a": 1}}})", {rom},
         {"./config.json: rom.paths_patch is {\"a\":1}, not a list; no patch is applied",
          no_video},
         {"could not be read", "listed in", "(write"}},
        {"ListedPatchLaterOneThere", R"({"rom": {"paths_patch": ["absent.ips", "good.ips"]}})",
         {rom}, {"patch good.ips is applied to game image " + rom, no_video},
         {"config.json", "absent.ips", "copier"}},
        {"ListedRomAndPatch", R"({"rom": {"paths": [")" + rom +
             R"("], "paths_patch": ["good.ips"]}})",
         {}, {"patch good.ips is applied to game image " + rom, no_video}},
        // The patch applies to the file as read, header and interleaved blocks included.
        {"PatchOfACopierImage", "", {"copier.smd", "-p", "good.ips"},
         {"patch good.ips is applied to game image copier.smd",
          "game image copier.smd is a copier's image: the patch is applied to the file as it "
          "is, before its 512-byte header is taken off and its blocks are put in order, so a "
          "patch made for the plain image does not fit it",
          no_video}},
        // A disc takes no patch.
        {"PatchOfADisc", "", {"game.iso", "-p", "good.ips"}, {}, {"is applied to"}},
        // A cue sheet's tracks end at the first FILE that gives no file: the path tried, from
        // the sheet's folder, is named.
        {"CueSheetFileAbsent", "", {"folder/lost.cue"},
         {"game image folder/lost.cue could not be loaded (the cue sheet's FILE folder/lost.iso "
          "cannot be read: No such file or directory)",
          rom_missing}},
        {"CueSheetWaveFileIsNoWave", "", {"wave.cue"},
         {"game image wave.cue could not be loaded (the cue sheet's FILE cart.bin is no RIFF "
          "WAVE file, which a FILE of a type other than BINARY or MOTOROLA must be)",
          rom_missing}},
    };
    // An empty gzip member: header, an empty final fixed-Huffman block, CRC 0 and length 0.
    const std::string empty_gzip("\x1f\x8b\x08\0\0\0\0\0\0\x03\x03\0\0\0\0\0\0\0\0\0", 20);
    // One record: a single byte at 0x000200.
    const std::string good_patch("PATCH\0\x02\0\0\x01\x4E" "EOF", 14);
    // The good record, then one whose last byte is missing, and no "EOF".
    const std::string cut_patch = good_patch.substr(0, 11) + std::string("\0\x03\0\0\x02\x4E", 6);
    // One byte at 0x3FFFFF: the record ends at the 4 MB window's end.
    const std::string past_patch("PATCH\x3F\xFF\xFF\0\x01\x4E" "EOF", 14);
    // Records of 65,535 bytes to beyond 4 MB, then "EOF": the loader reads only the first 4 MB.
    std::string big_patch = "PATCH";
    for (int i = 0; i < 65; ++i)
        big_patch += std::string("\0\0\0\xFF\xFF", 5) + std::string(0xFFFF, '\0');
    big_patch += "EOF";
    // The start of a 2,048-byte-sector disc image.
    std::string disc(20 * 2048, '\0');
    disc.replace(0, 14, "SEGADISCSYSTEM");
    for (const auto &c : cases) {
        scratch_folder folder;
        ASSERT_EQ(mkdir("folder", 0755), 0);
        folder.write("empty.ips", "");
        folder.write("empty.ips.gz", empty_gzip);
        folder.write("good.ips", good_patch);
        folder.write("noheader.ips", "PACTH" + good_patch.substr(5));
        folder.write("cut.ips", cut_patch);
        folder.write("past.ips", past_patch);
        folder.write("big.ips", big_patch);
        folder.write("game.iso", disc);
        folder.write("cart.bin", std::string(0x10000, '\0'));
        folder.write("copier.smd", std::string(512 + 0x4000, '\0'));
        folder.write("cart.cue", "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n"
                                 "    INDEX 01 00:00:00\n");
        folder.write("folder/lost.cue", "FILE \"lost.iso\" BINARY\n  TRACK 01 MODE1/2048\n"
                                        "    INDEX 01 00:00:00\n");
        folder.write("wave.cue", "FILE \"cart.bin\" WAVE\n  TRACK 01 AUDIO\n"
                                 "    INDEX 01 00:00:00\n");
        if (!c.config.empty())
            folder.write("config.json", c.config);
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        fake_message_box boxes;
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_app(c.args), 1) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::size_t at = 0;
        for (const std::string &line : c.lines) {
            EXPECT_TRUE(has_line(err, line)) << c.name << ": no line\n" << line << "\nin\n" << err;
            // In the order the run meets them.
            const std::size_t found = err.find(line);
            if (found != std::string::npos) {
                EXPECT_GE(found, at) << c.name << ": out of order: " << line;
                at = found;
            }
        }
        for (const std::string &text : c.absent)
            EXPECT_EQ(err.find(text), std::string::npos) << c.name << ": " << err;
        // Every box shown was printed too.
        for (const recorded_box &b : boxes.boxes)
            EXPECT_TRUE(has_line(err, b.title + ": " + b.text)) << c.name << ": " << b.title;
    }
}

TEST(StartUp, SaysThatAnImageLongerThanTheCartridgeIsCut)
{
    scratch_folder folder;
    std::string image((4u << 20) + 2, '\0');
    image.replace(0x100, 16, "SEGA MEGA DRIVE ");
    folder.write("long.bin", image);
    folder.write("fits.bin", image.substr(0, 4u << 20));
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    fake_message_box boxes;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_app({"long.bin"}), 1);
    EXPECT_EQ(run_app({"fits.bin"}), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The cut image runs: the run goes on to the window, which the video driver refuses.
    EXPECT_EQ(boxes.titles(), (std::vector<std::string>{"Error", "Error"}));
    const std::string cut = "game image long.bin is longer than the 4 MB that the cartridge "
                            "takes; only its first 4 MB are loaded\n";
    EXPECT_NE(err.find(cut), std::string::npos) << err;
    EXPECT_EQ(err.find("fits.bin is longer"), std::string::npos) << err;
}

// A zip archive holding data under the name entry.
void write_zip(const std::string &path, const std::string &entry, const std::string &data)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr) << path;
    zip_fileinfo info{};
    zipOpenNewFileInZip64(zip, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_BEST_SPEED, 0);
    zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(zip);
    zipClose(zip, nullptr);
}

// Each packed image is refused by name, alone and as a zip's entry, which is then named.
TEST(StartUp, RefusesAnImagePackedInAFormatTheLoaderDoesNotUnpack)
{
    const std::string unpack = ", which the player does not unpack; unpack it and name the "
                               "image it holds)";
    const struct {
        const char *name;
        std::string lead; // the file's first bytes
        const char *what; // null: not packed, the image runs
    } cases[] = {
        {"Xz", std::string("\xFD" "7zXZ\0", 6), "xz-compressed"},
        {"Bzip2", "BZh9", "bzip2-compressed"},
        {"Zstd", "\x28\xB5\x2F\xFD", "zstd-compressed"},
        {"SevenZip", "7z\xBC\xAF\x27\x1C", "a 7z archive"},
        {"Rar4", std::string("Rar!\x1A\x07\0", 7), "a RAR archive"},
        {"Rar5", std::string("Rar!\x1A\x07\x01\0", 8), "a RAR archive"},
        {"Lz4", "\x04\x22\x4D\x18", "LZ4-compressed"},
        // Properties 0x5D, an 8 MB dictionary, the length unknown.
        {"Lzma", std::string("\x5D\0\0\x80\0", 5) + std::string(8, '\xFF'), "lzma-compressed"},
        // A stack pointer that starts as an lzma header would, but no power-of-two dictionary.
        {"LzmaLikeGame", std::string("\x5D\0\x12\x34\0", 5), nullptr},
        {"BzLikeGame", "BZh0", nullptr},
    };
    const struct {
        const char *file;
        const char *packed; // how the line names what is packed
    } holders[] = {{"game.bin", "it"}, {"game.zip", "the zip's entry game.md"}};
    for (const auto &c : cases) {
        for (const auto &h : holders) {
            scratch_folder folder;
            std::string image(0x10000, '\0');
            image.replace(0x100, 16, "SEGA MEGA DRIVE ");
            image.replace(0, c.lead.size(), c.lead);
            folder.write("game.bin", image);
            write_zip("game.zip", "game.md", image);
            const std::string name = std::string(c.name) + " in " + h.file;
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            fake_message_box boxes;
            testing::internal::CaptureStderr();
            EXPECT_EQ(run_app({h.file}), 1) << name;
            const std::string err = testing::internal::GetCapturedStderr();
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            struct stat info;
            EXPECT_NE(stat("game.srm", &info), 0) << name;
            if (!c.what) {
                // The run went on to the window, which the video driver refuses.
                EXPECT_EQ(boxes.titles(), std::vector<std::string>{"Error"}) << name;
                continue;
            }
            EXPECT_EQ(boxes.titles(), std::vector<std::string>{"ROM Missing"}) << name;
            const std::string line = std::string("game image ") + h.file +
                                     " could not be loaded (" + h.packed + " is " + c.what +
                                     unpack;
            EXPECT_TRUE(has_line(err, line)) << name << ": no line\n" << line << "\nin\n" << err;
        }
    }
}

TEST(MessageBox, QuestionsArePrintedAsTheyAreAsked)
{
    fake_message_box boxes({0, 1});
    testing::internal::CaptureStderr();
    EXPECT_EQ(message_box_yes_no("Reset", "Are you sure you want to reset?",
                                 message_icon::warning),
              0);
    EXPECT_EQ(message_box_yes_no("Quit", "Are you sure you want to quit?",
                                 message_icon::question),
              1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Reset: Are you sure you want to reset?\nQuit: Are you sure you want to quit?\n");
    EXPECT_EQ(boxes.titles(), (std::vector<std::string>{"Reset", "Quit"}));
}

TEST(StartUp, WindowTitleIsTheHeaderNameOrElseTheFileName)
{
    const struct {
        const char *name;
        std::uint8_t type;
        const char *header; // the international name's field
        const char *path;
        const char *title;
    } cases[] = {
        {"MegaDrive", 0x80, "  KRVX   TEST CARD  ", "games/card.bin", "KRVX TEST CARD"},
        {"MegaDriveBlankName", 0x80, "      ", "games/blank.bin", "blank.bin"},
        {"CdUnit", 0x84, "DISC GAME", "disc.cue", "DISC GAME"},
        // The 8-bit consoles' images hold no such name: whatever lies in the field is not one.
        {"MasterSystem", 0x20, "LEFT FROM AN EARLIER GAME", "/roms/bars.sms", "bars.sms"},
        {"GameGear", 0x40, "", "gg.gg", "gg.gg"},
        {"Sg1000", 0x10, "", "./sg/test.sg", "test.sg"},
    };
    for (const auto &c : cases) {
        system_type = c.type;
        std::memset(rom_info.international_name, 0, sizeof rom_info.international_name);
        std::memcpy(rom_info.international_name, c.header, std::strlen(c.header));
        EXPECT_EQ(app_window_title(c.path), c.title) << c.name;
    }
    system_type = 0x80;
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

// The player's frame loop on the homebrew program, which declares battery RAM in its header
// ("RA" at 0x1B0), in the dummy video driver; false when the program is missing.
bool start_console_with_battery_ram()
{
    const std::string rom = homebrew_rom("console.bin");
    if (rom.empty())
        return false;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EQ(config_load(nullptr), 1);
    EXPECT_EQ(rom_load_image(rom.c_str(), nullptr), 1);
    frame_loop_start_store(nullptr, frame_store_width * 4);
    EXPECT_EQ(video_start(), 1);
    system_audio_open(app_sample_rate, 59.92);
    system_setup();
    app_load_backup_files();
    system_hard_reset();
    EXPECT_NE(backup_ram.enabled, 0);
    app_frames_since_save = 0;
    app_overclock_delay = app_overclock_frames;
    return true;
}

TEST(FrameLoop, BackupRamIsWrittenOnEvery1800thFrameRun)
{
    scratch_folder folder;
    if (!start_console_with_battery_ram())
        GTEST_SKIP() << "reference data missing: roms/console.bin";

    struct stat info;
    // About 30 seconds of play: the first save comes with the 1,800th frame, not before.
    for (int frame = 1; frame < 1800; ++frame)
        app_run_frame();
    app_wait_for_backup_save();
    EXPECT_NE(stat("game.srm", &info), 0) << "saved before the 1,800th frame";
    app_run_frame();
    app_wait_for_backup_save();
    ASSERT_EQ(stat("game.srm", &info), 0) << "no save at the 1,800th frame";
    EXPECT_EQ(info.st_size, 65536);
    const std::string saved = folder.read("game.srm");
    EXPECT_EQ(saved, std::string(reinterpret_cast<const char *>(backup_ram.data), 65536));
    // The count starts again: the next save is 1,800 frames later.
    ASSERT_EQ(unlink("game.srm"), 0);
    for (int frame = 1; frame < 1800; ++frame)
        app_run_frame();
    app_wait_for_backup_save();
    EXPECT_NE(stat("game.srm", &info), 0) << "saved again before 1,800 more frames";
    app_run_frame();
    app_wait_for_backup_save();
    EXPECT_EQ(stat("game.srm", &info), 0) << "no save 1,800 frames after the first";

    system_audio_close();
    video_stop();
}

// A slow disk holds the periodic save as long as it likes: the frames run on meanwhile, and a
// quit right after the save waits for it and then writes the battery RAM as it is at the quit,
// whole.
TEST(FrameLoop, ABackupSaveInFlightHoldsUpNoFrameAndTheQuitWaitsForIt)
{
    scratch_folder folder;
    if (!start_console_with_battery_ram())
        GTEST_SKIP() << "reference data missing: roms/console.bin";
    held_backup_save hold;
    for (int frame = 1; frame <= 1800; ++frame)
        app_run_frame();
    hold.wait_until_taken(1);
    EXPECT_FALSE(hold.taken_on_own_thread()) << "the frame loop wrote the save itself";

    const std::int64_t before = app_frames_run;
    for (int frame = 0; frame < 120; ++frame)
        app_run_frame();
    EXPECT_EQ(app_frames_run, before + 120);
    struct stat info;
    EXPECT_NE(stat("game.srm", &info), 0) << "the held save is written";

    backup_ram.data[0] ^= 0xFF; // the game's last change before the quit
    const std::string at_quit(reinterpret_cast<const char *>(backup_ram.data), 65536);
    app_save_backup_files(); // as the shutdown, a signal or the display going away calls it
    EXPECT_TRUE(hold.waited()) << "the quit did not wait for the save in flight";
    hold.release();
    app_wait_for_backup_save();
    EXPECT_TRUE(folder.read("game.srm") == at_quit) << "not the battery RAM at the quit";
    EXPECT_EQ(temporaries_in(), std::vector<std::string>{});

    system_audio_close();
    video_stop();
}

// The device while a question stands: it plays on, two seconds of a frame's sound at a time,
// and the main loop waits for the answer (No).
void play_two_seconds(float *out)
{
    for (int i = 0; i < 120; ++i)
        audio_engine_render(out, 735);
}

int questions_that_stood = 0;

int question_that_stands_two_seconds(const char *, const char *, message_buttons, message_icon)
{
    ++questions_that_stood;
    std::vector<float> out(2 * 735);
    play_two_seconds(out.data());
    return 0;
}

// The quit question stood for 2 s: the console stood still meanwhile and the queue ran dry,
// which is no gap in what was playing. The exit line's count of silence filled stays 0, and
// the refill after the answer raises no target.
TEST(FrameLoop, AQuestionThatStoodLeavesNoSilenceInTheCount)
{
    scratch_folder folder;
    if (!start_console_with_battery_ram())
        GTEST_SKIP() << "reference data missing: roms/console.bin";
    folder.write("config.json", R"({"rom": {}, "binds": {"keyboard": {"Q": ["quit"]}},
                                    "system": {"confirm_quit": true}})");
    ASSERT_EQ(config_load("config.json"), 1);
    host_input_load_binds();
    audio_start_engine_offline();
    audio_rate_start(audio_rate, 735);
    std::vector<float> out(2 * 735);
    const auto play = [&](int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            app_run_frame();
            audio_engine_render(out.data(), 735);
        }
    };
    play(240); // past the start's grace
    ASSERT_TRUE(audio_rate.settled);

    const message_box_function previous = message_box_show;
    message_box_show = question_that_stands_two_seconds;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_q;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    play(120);
    message_box_show = previous;

    ASSERT_EQ(questions_that_stood, 1);
    EXPECT_EQ(app_running, 1) << "the question was answered No";
    EXPECT_EQ(audio_rate.filled, 0) << "stereo frames of silence counted";
    EXPECT_EQ(audio_rate.target, audio_rate_base);
    system_audio_close();
    video_stop();
}

// A program that shows two overlapping sprites of one opaque cell and reads the VDP's status
// word over and over, OR-ing each read into the word at 0xFF0000. The sprite collision bit
// (0x20) comes from rendering the line where they meet, so it reaches the program only in a
// frame that was rendered.
std::string collision_program()
{
    std::string image(0x400, '\0');
    const auto put = [&](std::size_t at, std::initializer_list<int> words) {
        for (const int w : words) {
            image[at++] = static_cast<char>(w >> 8);
            image[at++] = static_cast<char>(w & 0xFF);
        }
    };
    put(0, {0x00FF, 0xFE00, 0x0000, 0x0200}); // stack, start
    image.replace(0x100, 16, "SEGA MEGA DRIVE ");
    put(0x200, {
        0x41F9, 0x00C0, 0x0004, // lea $C00004,a0
        0x43F9, 0x00C0, 0x0000, // lea $C00000,a1
        0x30BC, 0x8144,         // display on, mode 5
        0x30BC, 0x8C81,         // 40 columns
        0x30BC, 0x8578,         // sprite table at $F000
        0x30BC, 0x8F02,         // auto-increment 2
        0x20BC, 0x4020, 0x0000, // VRAM write $0020: cell 1
        0x700F,                 // moveq #15,d0
        0x32BC, 0x1111,         // move.w #$1111,(a1)
        0x51C8, 0xFFFA,         // dbra d0
        0x20BC, 0x7000, 0x0003, // VRAM write $F000: the sprite table
        0x32BC, 0x0100, 0x32BC, 0x0001, 0x32BC, 0x0001, 0x32BC, 0x0100, // line 128, link 1
        0x32BC, 0x0100, 0x32BC, 0x0000, 0x32BC, 0x0001, 0x32BC, 0x0100, // the same place
        0x3210,                 // move.w (a0),d1
        0x8379, 0x00FF, 0x0000, // or.w d1,$FF0000
        0x60F6,                 // bra back to the read
    });
    return image;
}

TEST(FrameLoop, AProgramSeesTheSpriteCollisionBitInAFrameRunButNotShown)
{
    scratch_folder folder;
    folder.write("collide.bin", collision_program());
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(config_load(nullptr), 1);
    ASSERT_EQ(rom_load_image("collide.bin", nullptr), 1);
    frame_loop_start_store(nullptr, frame_store_width * 4);
    ASSERT_EQ(video_start(), 1);
    system_audio_open(app_sample_rate, 59.92);
    system_setup();
    system_hard_reset();
    app_run_frame(true); // the program sets up its sprites
    for (const bool shown : {false, true}) {
        for (int frame = 0; frame < 3; ++frame) {
            main_ram[0] = main_ram[1] = 0;
            app_run_frame(shown);
            EXPECT_EQ(main_ram[0] & 0x20, 0x20) << (shown ? "shown" : "unshown") << frame;
        }
    }
    system_audio_close();
    video_stop();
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

// Xlib ends the process with exit(1) from inside an SDL call when the display's connection
// breaks, in the middle of a frame. exit then runs the exit hooks and destroys the loaded
// effects and the music's decoder; the audio device's thread must have stopped mixing before.
int frames_before_exit = 0;

void exit_from_inside_the_frame()
{
    if (--frames_before_exit == 0)
        std::exit(1);
}

// Registered before the player's own hook, so it runs after it and before the destructors.
void end_by_whether_the_sound_still_mixes()
{
    audio_take_queue_report();
    SDL_Delay(250); // ten of the device's buffers
    std::_Exit(audio_take_queue_report().mixes == 0 ? 0 : 3);
}

TEST(ShutDown, AnExitFromInsideAFrameStopsTheSoundBeforeTheEffectsAreFreed)
{
    scratch_folder folder;
    // The smallest game that keeps asking for an effect: stack and start vectors, the
    // header's console name, and at 0x200
    //     move.b  #$40,($FFEEC3).l    ; 13FC 0040 00FF EEC3: the first request byte
    //     bra.s   *-8                 ; 60F6
    std::string game(1024, '\0');
    game.replace(0x000, 8, "\x00\xff\xfe\x00\x00\x00\x02\x00", 8);
    game.replace(0x100, 16, "SEGA MEGA DRIVE ");
    game.replace(0x200, 10, "\x13\xfc\x00\x40\x00\xff\xee\xc3\x60\xf6", 10);
    folder.write("game.bin", game);
    // Its effect: a second of a square wave at half scale, 16-bit stereo at 44,100 Hz.
    std::string wav("RIFF\x34\xb1\x02\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00"
                    "\x44\xac\x00\x00\x10\xb1\x02\x00\x04\x00\x10\x00"
                    "data\x10\xb1\x02\x00",
                    44);
    for (int frame = 0; frame < 44100; ++frame)
        wav += frame % 100 < 50 ? std::string("\x00\x40\x00\x40", 4)
                                : std::string("\x00\xc0\x00\xc0", 4);
    ASSERT_EQ(mkdir("gamehacks", 0755), 0);
    ASSERT_EQ(mkdir("gamehacks/sfx", 0755), 0);
    folder.write("gamehacks/sfx/40.wav", wav);

    EXPECT_EXIT(
        {
            fake_message_box boxes;
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
            setenv("SDL_DISKAUDIODELAY", "23", 1);
            std::atexit(end_by_whether_the_sound_still_mixes);
            frames_before_exit = 30;
            host_fake_poll_analog_hook = exit_from_inside_the_frame;
            run_app({"--rom", "game.bin"});
            std::_Exit(4); // the loop ended without the exit
        },
        testing::ExitedWithCode(0), "")
        << "status 3: the device still mixed after the exit hooks, over effects about to be "
           "freed";
}


// The sound device's thread is stuck in a write that never returns (a sound server that stopped
// taking sound: here the disk driver writing into a pipe that nobody reads), so closing the
// device never returns either. A quit signal still ends the player, with status 0 and its save.
TEST(ShutDown, AQuitSignalEndsThePlayerWithItsSaveThoughTheSoundDeviceNeverCloses)
{
    scratch_folder folder;
    const std::string rom = homebrew_rom("console.bin");
    if (rom.empty())
        GTEST_SKIP() << "reference data missing: roms/console.bin";
    ASSERT_EQ(mkfifo("sound.fifo", 0600), 0);
    EXPECT_EXIT(
        {
            // Opened for reading, never read: the device's writes fill the pipe and stop.
            const int pipe = open("sound.fifo", O_RDONLY | O_NONBLOCK);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", "sound.fifo", 1);
            setenv("SDL_DISKAUDIODELAY", "23", 1);
            std::thread([pipe] {
                const int capacity = fcntl(pipe, F_GETPIPE_SZ);
                int queued = 0;
                while (app_frames_run < 60 || queued < capacity - 8192) {
                    SDL_Delay(10);
                    ioctl(pipe, FIONREAD, &queued);
                }
                kill(getpid(), SIGTERM);
                SDL_Delay(10000);
                std::_Exit(7); // the player did not end
            }).detach();
            std::_Exit(run_app({"--rom", rom}) == 0 ? 0 : 6);
        },
        testing::ExitedWithCode(0), "")
        << "status 7: the player did not end within 10 s of the signal";
    struct stat info;
    ASSERT_EQ(stat("game.srm", &info), 0) << "no save";
    EXPECT_EQ(info.st_size, 65536);
}

} // namespace
