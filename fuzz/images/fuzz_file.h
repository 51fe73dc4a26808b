// A scratch file per fuzzing process, rewritten with each input: the loaders take paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes data to this process's scratch file with the given name ending; returns its path.
const std::string &fuzz_write_file(const std::uint8_t *data, std::size_t size,
                                   const char *ending);
