// Named files served from memory to the disc code (through cd_disc_open_file), for the CD fuzz
// targets: no file system, and a count of the handles still open, so a leak or a handle closed
// twice shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Serves size bytes at data under path until memory_files_clear (the bytes are not copied).
void memory_files_add(const std::string &path, const std::uint8_t *data, std::size_t size);
void memory_files_clear();
// Handles opened and not yet closed.
int memory_files_open_count();
// Makes the disc code open its files here.
void memory_files_install();
