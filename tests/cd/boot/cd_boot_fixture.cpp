// The CD boot program's work folder (see cd_boot_fixture.h).
#include "cd_boot_fixture.h"

#include "core/console.h"
#include "core/input/input.h"

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Builds the folder the boot program runs from: it generates both disc tracks in memory, writes
// them beside a cue sheet and copies in the ready-made program images. cd_boot_data_byte defines
// the data track, so a test can compute the byte it expects without opening the disc. The file
// helpers return false and put the reason in `error`, and cd_boot_make_folder stops at the first
// failure. The word and byte readers at the end look into main_ram and do not depend on the
// folder.
bool write_file(const std::string &path, const std::vector<std::uint8_t> &bytes,
                std::string &error)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this one test covers both the open and
    // the write.
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool write_text(const std::string &path, const std::string &text, std::string &error)
{
    return write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()), error);
}

bool copy_image(const char *name, const std::string &to, std::string &error)
{
    std::string from = std::string(KRVX_CD_BOOT_DIR) + "/" + name;
    std::error_code ec;
    // Overwriting lets a folder be filled again, and passing `ec` makes a failed copy come back as
    // a code instead of an exception.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        error = "cannot copy " + from + ": " + ec.message();
        return false;
    }
    return true;
}

constexpr int header_size = 0x200;

// The disc header at the start of sector 0: text padded with blanks.
const std::array<std::uint8_t, header_size> &disc_header()
{
    // Built once, on the first call: cd_boot_data_byte asks for the header one byte at a time.
    static const std::array<std::uint8_t, header_size> header = [] {
        std::array<std::uint8_t, header_size> h;
        h.fill(' ');
        auto put_text = [&h](std::size_t at, const char *text) {
            // strlen leaves out the terminating zero, so the blanks after each text stay blanks.
            std::memcpy(h.data() + at, text, std::strlen(text));
        };
        put_text(0x000, "SEGADISCSYSTEM  KRVX-CD-BOOT");
        put_text(0x100, "SEGA MEGA DRIVE KRVX PANORAMA");
        put_text(0x120, "KRVX CD BOOT TEST DISC");
        put_text(0x150, "KRVX CD BOOT TEST DISC");
        put_text(0x180, "GM KRVXDISC-00");
        put_text(0x1F0, "U");
        return h;
    }();
    return header;
}

std::vector<std::uint8_t> data_track(int sectors)
{
    std::vector<std::uint8_t> image(static_cast<std::size_t>(sectors) * 2048);
    for (int s = 0; s < sectors; ++s)
        for (int o = 0; o < 2048; ++o)
            image[static_cast<std::size_t>(s) * 2048 + o] = cd_boot_data_byte(s, o);
    return image;
}

std::vector<std::uint8_t> tone_track(int seconds)
{
    // One stereo frame is two 16-bit samples, 4 bytes; the default 4 seconds take 705,600 bytes.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(seconds) * 44100 * 4);
    const double pi = std::acos(-1.0);
    for (std::size_t i = 0; i < bytes.size() / 4; ++i) {
        // The remainder keeps the phase within one turn, so each period repeats exactly. Frame 25
        // of 100 is a quarter turn and gives the peak, 8000.
        double phase = 2 * pi * static_cast<double>(i % cd_boot_tone_period) / cd_boot_tone_period;
        auto v = static_cast<std::int16_t>(std::lround(cd_boot_tone_amplitude * std::sin(phase)));
        // The unsigned copy gives the two's complement bits, stored low byte first: -8000 is
        // 0xE0C0 and goes out as C0 E0.
        auto u = static_cast<std::uint16_t>(v);
        for (int side = 0; side < 2; ++side) {
            bytes[4 * i + 2 * side] = static_cast<std::uint8_t>(u);
            bytes[4 * i + 2 * side + 1] = static_cast<std::uint8_t>(u >> 8);
        }
    }
    return bytes;
}

} // namespace

std::uint16_t cd_boot_mode_buttons(cd_boot_mode mode)
{
    switch (mode) {
    case cd_boot_mode::handshake: return 0;
    case cd_boot_mode::read: return pad_a;
    case cd_boot_mode::draw: return pad_b;
    case cd_boot_mode::pcm: return pad_c;
    case cd_boot_mode::cd_audio: return pad_up;
    case cd_boot_mode::busy: return pad_start;
    }
    // Reached only by a value outside the enumerators; it then counts as no button held, like
    // handshake.
    return 0;
}

std::uint8_t cd_boot_data_byte(int sector, int offset)
{
    // The disc header of sector 0 is text; elsewhere every byte depends on its sector and its
    // place, so a sector read from the wrong place or a byte pair swapped shows.
    if (sector == 0 && offset < header_size)
        return disc_header()[static_cast<std::size_t>(offset)];
    // offset * 7 alone would repeat every 256 bytes, so the high part of the offset adds its own
    // step. In sector 1, offset 0 gives 102 and offset 256 gives 1907, which is 115 after the cut
    // to 8 bits.
    return static_cast<std::uint8_t>(offset * 7 + (offset >> 8) * 13 + sector * 101 + 1);
}

bool cd_boot_make_folder(const std::string &folder, const cd_boot_disc &disc,
                         std::string &error)
{
    std::error_code ec;
    // A failure here is not reported on its own; the write of disc.iso below then fails and names
    // the path.
    std::filesystem::create_directories(folder, ec);
    std::vector<std::uint8_t> iso = data_track(disc.data_sectors);
    // The track names carry no folder, so the same text serves as disc.cue and cart.cue, and both
    // share one pair of track files.
    std::string cue = "FILE \"disc.iso\" BINARY\n"
                      "  TRACK 01 MODE1/2048\n"
                      "    INDEX 01 00:00:00\n"
                      "FILE \"track2.bin\" BINARY\n"
                      "  TRACK 02 AUDIO\n"
                      "    INDEX 01 00:00:00\n";
    // The && chain runs in order and ends at the first failure, so `error` describes that step and
    // files written before it stay in the folder.
    return write_file(folder + "/disc.iso", iso, error) &&
           write_file(folder + "/track2.bin", tone_track(disc.audio_seconds), error) &&
           write_text(folder + "/disc.cue", cue, error) &&
           write_text(folder + "/cart.cue", cue, error) &&
           copy_image("boot.bin", folder + "/boot.bin", error) &&
           copy_image("boot.bin", folder + "/bios_CD_U.bin", error) &&
           copy_image("cart.bin", folder + "/cart.bin", error);
}

std::uint16_t cd_boot_main_word(std::uint32_t address)
{
    // The byte reader masks each address by itself, so a word at 0xFFFFFF takes its low byte from
    // the start of RAM.
    return static_cast<std::uint16_t>(cd_boot_main_byte(address) << 8 |
                                      cd_boot_main_byte(address + 1));
}

// main_ram holds the two bytes of each word swapped, hence the ^ 1: address 0xFF0000 is index 1
// and 0xFF0001 is index 0. The mask folds any address into 64 KB.
std::uint8_t cd_boot_main_byte(std::uint32_t address) { return main_ram[(address & 0xFFFF) ^ 1]; }
