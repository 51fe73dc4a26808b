// Every file the player reads, replaced by a pipe: the player must refuse it before it can
// block, say so once, and go on as it does without the file. A pipe that nobody writes holds an
// open for reading for good, so each case runs in a child process under an alarm: on code that
// opens the pipe, the case fails with the alarm instead of hanging the test.
#include "app.h"

#include "audio_engine.h"
#include "core/cart/cartridge.h"
#include "core/rom_loader.h"
#include "core/system.h"
#include "frontend_fixtures.h"
#include "game_hacks.h"
#include "host_input.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs body in a child whose standard output and error go to out.txt and err.txt in the
// working folder; gives its exit status, or 128 + the signal that ended it.
int run_in_child(const std::function<int()> &body)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // Far longer than any case takes on a busy machine; only a blocked open waits so long.
        alarm(120);
        const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        const int status = body();
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::size_t count(const std::string &text, const std::string &part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A Mega Drive image the loader takes: the header's console name and nothing else.
std::string md_image()
{
    std::string image(0x10000, '\0');
    image.replace(0x100, 16, "SEGA MEGA DRIVE ");
    return image;
}

TEST(RefusedFiles, APipeInPlaceOfAnyFileIsSaidOnceAndNeverBlocks)
{
    // The run goes as far as the window, which this video driver refuses (status 1), unless the
    // game is missing (the "ROM Missing" path, status 1 as well).
    const auto app = [](std::vector<std::string> args) {
        return [args] {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            fake_message_box boxes;
            return run_app(args);
        };
    };
    const std::string config_with_patch = R"({"rom": {"paths_patch": ["fix.ips"]}})";
    // A cue sheet naming a track file; a cartridge beside a sheet is a disc for the CD unit.
    const std::string sheet = "FILE \"track.bin\" BINARY\n  TRACK 01 MODE1/2048\n"
                              "    INDEX 01 00:00:00\n";
    std::string disc(20 * 2048, '\0');
    disc.replace(0, 14, "SEGADISCSYSTEM");
    const struct {
        const char *name;
        const char *pipe; // the file that is a pipe
        std::vector<std::pair<std::string, std::string>> files;
        std::function<int()> run;
        int status;
        std::string line; // on standard error, exactly once
    } cases[] = {
        {"ConfigJson", "config.json", {}, app({"game.bin"}), 1,
         "./config.json: it is a pipe, not a file; using the built-in configuration"},
        {"NamedConfig", "my.json", {}, app({"-c", "my.json", "game.bin"}), 1,
         "my.json: it is a pipe, not a file; using the built-in configuration"},
        {"Game", "game.bin", {}, app({"game.bin"}), 1,
         "game image game.bin could not be loaded (it is a pipe, not a file)"},
        {"ListedGame", "game.bin", {{"config.json", R"({"rom": {"paths": ["game.bin"]}})"}},
         app({}), 1,
         "game image game.bin listed in ./config.json could not be loaded (it is a pipe, not a "
         "file)"},
        {"NamedPatch", "fix.ips", {}, app({"game.bin", "-p", "fix.ips"}), 1,
         "patch fix.ips could not be read (it is a pipe, not a file); it is not applied"},
        {"ListedPatch", "fix.ips", {{"config.json", config_with_patch}}, app({"game.bin"}), 1,
         "patch fix.ips listed in ./config.json is not used (it is a pipe, not a file); the "
         "game runs unpatched"},
        {"BootRom", "bios_MD.bin", {}, app({"game.bin"}), 1,
         "./bios_MD.bin is a pipe, not a file: it is not read"},
        {"CueSheetBesideTheGame", "game.cue", {}, app({"game.bin"}), 1,
         "game.cue is a pipe, not a file: it is not read"},
        {"TrackOfTheCueSheet", "track.bin", {{"game.cue", sheet}}, app({"game.bin"}), 1,
         "track.bin is a pipe, not a file: it is not read"},
        {"CdBootRom", "bios_CD_U.bin", {{"game.iso", disc}}, app({"game.iso"}), 1,
         "game image game.iso could not be loaded (a CD disc needs the CD boot ROM "
         "./bios_CD_U.bin: it is a pipe, not a file)"},
        {"GameGearBootRom", "bios.gg", {},
         [] {
             cartridge.rom_size = 0x8000;
             return rom_load_boot_rom(system_gg);
         },
         0, "./bios.gg is a pipe, not a file: it is not read"},
        {"MasterSystemBootRom", "bios_U.sms", {},
         [] {
             cartridge.rom_size = 0x8000;
             console_region = 0x80;
             return rom_load_boot_rom(system_sms2);
         },
         0, "./bios_U.sms is a pipe, not a file: it is not read"},
        {"ControllerMappings", "gamecontrollerdb.txt", {},
         [] {
             setenv("SDL_VIDEODRIVER", "dummy", 1);
             host_input_open_controllers();
             return 0;
         },
         0, "./gamecontrollerdb.txt is a pipe, not a file: it is not read"},
        // A sound file of the game hacks is skipped as a missing one is: the request goes to
        // the game's own driver (the request byte stays as it was), every time.
        {"EffectOfTheGameHacks", "gamehacks/sfx/30.wav", {},
         [] {
             return gamehack_sound_request(0x30) == 0x30 && gamehack_sound_request(0x30) == 0x30
                        ? 0
                        : 2;
         },
         0, "./gamehacks/sfx/30.wav is a pipe, not a file: it is not read"},
        {"MusicOfTheGameHacks", "gamehacks/music/11.ogg", {},
         [] {
             gamehack_current_music = 0;
             const int first = gamehack_sound_request(0x11);
             gamehack_current_music = 0;
             return first == 0x11 && gamehack_sound_request(0x11) == 0x11 ? 0 : 2;
         },
         0, "./gamehacks/music/11.ogg is a pipe, not a file: it is not read"},
    };
    for (const auto &c : cases) {
        scratch_folder folder;
        ASSERT_EQ(mkdir("gamehacks", 0755), 0);
        ASSERT_EQ(mkdir("gamehacks/sfx", 0755), 0);
        ASSERT_EQ(mkdir("gamehacks/music", 0755), 0);
        folder.write("game.bin", md_image());
        for (const auto &[name, content] : c.files)
            folder.write(name, content);
        std::remove(c.pipe);
        ASSERT_EQ(mkfifo(c.pipe, 0644), 0) << c.name;
        EXPECT_EQ(run_in_child(c.run), c.status) << c.name;
        const std::string err = folder.read("err.txt");
        EXPECT_EQ(count(err, c.line + "\n"), 1u) << c.name << ": no line\n"
                                                 << c.line << "\nonce in\n"
                                                 << err;
        // Said on standard error alone: no second line for the same fault on standard output.
        const std::string out = folder.read("out.txt");
        EXPECT_EQ(count(out, c.pipe), 0u) << c.name << ": standard output names it too:\n" << out;
    }
}

} // namespace
