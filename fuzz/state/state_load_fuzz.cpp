// Fuzzes save_state_read and the frames after it. Input: a mode byte, then either the state
// itself (mode bit 0 set) or edits of a real state written by a small console program: a
// 24-bit length to cut it to (0 keeps it whole), then records of a 24-bit offset and a byte
// XORed in there. Whatever a load accepts must run without reaching outside a memory or table.
#include "fuzz_file.h"

#include "core/sound/audio_output.h"
#include "core/frame_bitmap.h"
#include "core/frame_loop.h"
#include "core/console.h"
#include "core/rom_loader.h"
#include "core/save_state.h"
#include "core/system.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Vectors, a header, an RTE for the interrupts and at 0x200 a loop that keeps the VDP, the Z80 bus and the PSG busy.
std::vector<std::uint8_t> program_image()
{
    std::vector<std::uint8_t> rom(0x400, 0);
    auto put = [&rom](std::size_t at, std::initializer_list<std::uint16_t> words) {
        for (std::uint16_t w : words) {
            rom[at++] = static_cast<std::uint8_t>(w >> 8);
            rom[at++] = static_cast<std::uint8_t>(w);
        }
    };
    put(0, {0x00FF, 0xFE00, 0x0000, 0x0200});
    put(0x70, {0x0000, 0x0220, 0x0000, 0x0220, 0x0000, 0x0220}); // levels 4-6: RTE
    put(0x220, {0x4E73});
    std::memcpy(&rom[0x100], "SEGA MEGA DRIVE ", 16);
    put(0x200, {
        0x33FC, 0x8164, 0x00C0, 0x0004, // move.w #$8164,$C00004  display and VINT on
        0x33FC, 0x0100, 0x00A1, 0x1100, // move.w #$100,$A11100   Z80 bus request
        0x33FC, 0x0100, 0x00A1, 0x1200, // move.w #$100,$A11200   Z80 reset released
        0x13FC, 0x009F, 0x00C0, 0x0011, // move.b #$9F,$C00011    PSG write
        0x4E71, 0x60FC,                 // nop; bra.s to the nop
    });
    return rom;
}

std::vector<std::uint32_t> &picture_store()
{
    static std::vector<std::uint32_t> store(frame_store_width * frame_store_height);
    return store;
}

void start_console()
{
    frame_loop_start_store(picture_store().data(), frame_store_width * 4);
    system_setup();
    system_hard_reset();
}

void run_frames(int n)
{
    static std::int16_t samples[2 * 2048];
    for (int i = 0; i < n; ++i) {
        system_run_md_frame(0);
        system_audio_render_frame(samples, 2048);
    }
}

const std::vector<std::uint8_t> &base_state()
{
    static std::vector<std::uint8_t> state;
    if (state.empty()) {
        std::memset(boot_rom_image, 0xFF, sizeof boot_rom_image);
        std::vector<std::uint8_t> rom = program_image();
        const std::string &path = fuzz_write_file(rom.data(), rom.size(), "bin");
        if (!rom_load_image(path.c_str(), nullptr) || system_audio_open(44100, 59.92) != 0)
            std::abort();
        fuzz_remove_files();
        start_console();
        run_frames(3);
        state.resize(save_state_size());
        state.resize(save_state_write(state.data()));
    }
    return state;
}

std::uint32_t u24(const std::uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::uint8_t> &base = base_state();
    if (size < 1)
        return 0;
    start_console();
    std::vector<std::uint8_t> state;
    if (data[0] & 1) {
        state.assign(data + 1, data + size);
    } else {
        state = base;
        if (size >= 4) {
            std::uint32_t cut = u24(data + 1);
            if (cut && cut < state.size())
                state.resize(cut);
            for (std::size_t i = 4; i + 4 <= size; i += 4)
                if (!state.empty())
                    state[u24(data + i) % state.size()] ^= data[i + 3];
        }
    }
    // An exact-size copy, so that any read past the end is caught.
    std::vector<std::uint8_t> exact(state);
    if (save_state_read(exact.data(), exact.size()))
        run_frames(2);
    return 0;
}
