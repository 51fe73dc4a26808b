// Scratch files for the fuzz targets, which hand paths to the loaders. libFuzzer ends a timed
// run without running exit handlers, so each input removes its files before it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes data to this process's scratch file with the given name ending; returns its path.
const std::string &fuzz_write_file(const std::uint8_t *data, std::size_t size,
                                   const char *ending);

// Removes every scratch file written for the current input.
void fuzz_remove_files();
