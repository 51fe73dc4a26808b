// Test helpers for the image loaders: a scratch folder that becomes the working directory
// (boot ROMs are looked for there), files written plain, gzip-compressed or zipped, and reads
// and writes through the 68000 map that follow the bank rules.
#pragma once

#include "temp_folder.h"

#include <cstdint>
#include <string>
#include <vector>

using bytes = std::vector<std::uint8_t>;

// Creates a fresh folder, enters it, and removes it again on destruction.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;
    std::string path(const std::string &name) const { return folder_.file(name); }

private:
    temp_folder folder_{"images"};
    std::string previous_;
};

void write_file(const std::string &path, const bytes &data);
bytes gzip_bytes(const bytes &data);
// A zip archive with the given entries in order.
void write_zip(const std::string &path,
               const std::vector<std::pair<std::string, bytes>> &entries);
bytes read_file(const std::string &path);

// 68000 map accesses as the CPU core makes them.
std::uint32_t map_read_byte(std::uint32_t address);
std::uint32_t map_read_word(std::uint32_t address);
void map_write_byte(std::uint32_t address, std::uint32_t value);
void map_write_word(std::uint32_t address, std::uint32_t value);
// Z80 window accesses of a 68000 address.
std::uint8_t window_read(std::uint32_t address);
void window_write(std::uint32_t address, std::uint8_t value);

// A Mega Drive image of the given size in file order: a header with the given texts and a
// byte pattern that tells every 64 KB page apart (page number in the even bytes).
bytes make_md_image(std::size_t size, const std::string &domestic = "TEST CART",
                    const std::string &product = "GM 00000000-00",
                    const std::string &country = "JUE");
