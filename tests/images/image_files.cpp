// Test helpers for the image loaders.
#include "image_files.h"

#include "core/bus_z80.h"
#include "core/cpu68000/m68000.h"
#include "core/host_words.h"

#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

// previous_ is declared after folder_, so the folder exists before the old working directory is
// noted, and the body enters it last. Relative names in a test then resolve inside the new folder.
scratch_dir::scratch_dir() : previous_(std::filesystem::current_path().string())
{
    std::filesystem::current_path(folder_.path());
}

scratch_dir::~scratch_dir()
{
    // The overload with an error code does not throw, which a destructor must not do. The old
    // directory is restored here because folder_ is destroyed after this body, and some platforms
    // refuse to remove the current directory.
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

void write_file(const std::string &path, const bytes &data)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    // data() of an empty vector may be null, so an empty file is made by opening and closing
    // alone.
    if (!data.empty())
        std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// A file that cannot be opened gives an empty vector, the same as an empty file; a caller that
// needs the content checks the size.
bytes read_file(const std::string &path)
{
    bytes out;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    std::uint8_t chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    std::fclose(f);
    return out;
}

bytes gzip_bytes(const bytes &data)
{
    z_stream s{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer in place
    // of its own.
    deflateInit2(&s, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The bound is taken after the stream is set up and covers the worst case, so one deflate call
    // with Z_FINISH can complete the stream. The vector is then cut to total_out.
    bytes out(deflateBound(&s, data.size()) + 64);
    s.next_in = const_cast<Bytef *>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

void write_zip(const std::string &path,
               const std::vector<std::pair<std::string, bytes>> &entries)
{
    // APPEND_STATUS_CREATE starts a new archive, replacing an existing file of that name.
    zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!z)
        throw std::runtime_error("cannot create " + path);
    for (const auto &[name, data] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_BEST_SPEED, 0);
        zipWriteInFileInZip(z, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
}

// Bits 16 to 23 pick the bank, and its handler, if set, comes before the memory. Words are stored
// in little-endian host order, so a direct byte access flips bit 0: address 0x10 is found at
// base[0x11].
std::uint32_t map_read_byte(std::uint32_t address)
{
    address &= 0xFFFFFF;
    const m68000_memory_bank &b = main_cpu.memory_map[address >> 16];
    if (b.read_byte)
        return b.read_byte(address);
    return b.base[(address & 0xFFFF) ^ 1];
}

std::uint32_t map_read_word(std::uint32_t address)
{
    // Clearing bit 0 makes an odd address read the word that contains it.
    address &= 0xFFFFFE;
    const m68000_memory_bank &b = main_cpu.memory_map[address >> 16];
    if (b.read_word)
        return b.read_word(address);
    return host_word_read(b.base, address & 0xFFFF);
}

void map_write_byte(std::uint32_t address, std::uint32_t value)
{
    address &= 0xFFFFFF;
    m68000_memory_bank &b = main_cpu.memory_map[address >> 16];
    if (b.write_byte)
        b.write_byte(address, value);
    else
        b.base[(address & 0xFFFF) ^ 1] = static_cast<std::uint8_t>(value);
}

void map_write_word(std::uint32_t address, std::uint32_t value)
{
    address &= 0xFFFFFE;
    m68000_memory_bank &b = main_cpu.memory_map[address >> 16];
    if (b.write_word) {
        b.write_word(address, value);
    } else {
        // The value is copied in host order without a swap, which matches the flipped bit 0 of the
        // byte accesses.
        std::uint16_t w = static_cast<std::uint16_t>(value);
        std::memcpy(b.base + (address & 0xFFFF), &w, 2);
    }
}

// The window has its own handler table. Without an entry there it goes straight to the bank's
// memory and does not ask the bank's read_byte handler.
std::uint8_t window_read(std::uint32_t address)
{
    const z80_window_entry &e = z80_window_map[(address >> 16) & 0xFF];
    if (e.read)
        return e.read(address);
    return main_cpu.memory_map[(address >> 16) & 0xFF].base[(address & 0xFFFF) ^ 1];
}

void window_write(std::uint32_t address, std::uint8_t value)
{
    const z80_window_entry &e = z80_window_map[(address >> 16) & 0xFF];
    if (e.write)
        e.write(address, value);
    else
        main_cpu.memory_map[(address >> 16) & 0xFF].base[(address & 0xFFFF) ^ 1] = value;
}

namespace {

// Shorter text is padded with spaces to the width and longer text is cut.
void put_text(bytes &img, std::size_t offset, std::size_t width, const std::string &text)
{
    for (std::size_t i = 0; i < width; ++i)
        img[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

} // namespace

bytes make_md_image(std::size_t size, const std::string &domestic, const std::string &product,
                    const std::string &country)
{
    bytes img(size);
    // Byte 0x280002 is 0x28, its page, and byte 0x280003 is 0x01, the low byte of its word number.
    // The header below overwrites this pattern.
    for (std::size_t i = 0; i < size; ++i)
        img[i] = i & 1 ? static_cast<std::uint8_t>(i >> 1) : static_cast<std::uint8_t>(i >> 16);
    // A smaller image has no room for the complete header and keeps the bare pattern.
    if (size >= 0x200) {
        put_text(img, 0x100, 16, "SEGA MEGA DRIVE ");
        put_text(img, 0x110, 16, "(C)TEST 2024.JAN");
        put_text(img, 0x120, 48, domestic);
        put_text(img, 0x150, 48, domestic);
        put_text(img, 0x180, 14, product);
        img[0x18E] = 0x12;
        img[0x18F] = 0x34;
        put_text(img, 0x190, 16, "J");
        put_text(img, 0x1B0, 12, "");
        put_text(img, 0x1F0, 16, country);
    }
    return img;
}
