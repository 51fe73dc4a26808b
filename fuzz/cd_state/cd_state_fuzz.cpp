// Fuzzes cd_load_state and the CD frames after it. Input: a mode byte, then either the section
// itself (mode bit 0 set) or edits of a real section, written while the project's boot program
// keeps both CPUs, the graphics ASIC, the PCM chip and the drive's CD audio busy on its
// generated disc: a 24-bit length to cut it to (0 keeps it whole), then records of a 24-bit
// offset and a byte XORed in there. Whatever a load accepts must run without reaching outside a
// memory or table, and without running for minutes.
#include "cd_boot_fixture.h"
#include "core/sound/audio_output.h"
#include "core/cd/cd_state.h"
#include "core/frame_bitmap.h"
#include "core/frame_loop.h"
#include "core/input/input.h"
#include "core/console.h"
#include "core/rom_loader.h"
#include "core/system.h"
#include "temp_folder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::uint32_t> &picture_store()
{
    static std::vector<std::uint32_t> store(frame_store_width * frame_store_height);
    return store;
}

void run_frames(int n)
{
    static std::int16_t samples[2 * 2048];
    for (int i = 0; i < n; ++i) {
        frame_loop_run_console(0);
        system_audio_render_frame(samples, 2048);
    }
}

const std::vector<std::uint8_t> &base_section()
{
    static std::vector<std::uint8_t> section;
    if (section.empty()) {
        // The disc's folder is this process's own (libFuzzer's -jobs and -fork run several at
        // once) and stays for the drive's reads; the loader reads the boot ROM from the working
        // directory, which is given back at once (libFuzzer's paths may be relative to it).
        static const temp_folder work("cd-state-fuzz");
        std::string error;
        if (!cd_boot_make_folder(work.path(), cd_boot_disc{}, error))
            std::abort();
        const std::filesystem::path saved = std::filesystem::current_path();
        std::filesystem::current_path(work.path());
        std::memset(boot_rom_image, 0xFF, sizeof boot_rom_image);
        const bool loaded = rom_load_image("disc.cue", nullptr) != 0;
        std::filesystem::current_path(saved);
        if (!loaded || system_type != system_mcd || system_audio_open(44100, 59.92) != 0)
            std::abort();
        frame_loop_start_store(picture_store().data(), frame_store_width * 4);
        system_setup();
        system_hard_reset();
        input_state.pad_buttons[0] = pad_start; // the boot program's busy mode
        run_frames(40);
        section.resize(cd_state_size());
        section.resize(cd_save_state(section.data()));
    }
    return section;
}

std::uint32_t u24(const std::uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::uint8_t> &base = base_section();
    if (size < 1)
        return 0;
    // The console's loader calls the section's loader after a hard reset.
    system_hard_reset();
    std::vector<std::uint8_t> section;
    if (data[0] & 1) {
        section.assign(data + 1, data + size);
    } else {
        section = base;
        if (size >= 4) {
            std::uint32_t cut = u24(data + 1);
            if (cut && cut < section.size())
                section.resize(cut);
            for (std::size_t i = 4; i + 4 <= size; i += 4)
                section[u24(data + i) % section.size()] ^= data[i + 3];
        }
    }
    // An exact-size copy, so that any read past the end is caught.
    std::vector<std::uint8_t> exact(section);
    if (cd_load_state(exact.data(), exact.size()))
        run_frames(3);
    return 0;
}
