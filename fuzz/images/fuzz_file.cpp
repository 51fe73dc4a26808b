// Scratch files for the fuzz targets, one per process and name ending.
#include "fuzz_file.h"

#include <unistd.h>

#include <cstdio>
#include <map>

namespace {

std::map<std::string, std::string> &paths()
{
    static std::map<std::string, std::string> p;
    return p;
}

} // namespace

const std::string &fuzz_write_file(const std::uint8_t *data, std::size_t size, const char *ending)
{
    auto &p = paths();
    auto it = p.find(ending);
    // The map's size numbers each new ending, 0 for the first and 1 for the second; later inputs
    // reuse that path.
    if (it == p.end()) {
        std::string path = "/tmp/krvx-fuzz-" + std::to_string(getpid()) + "-" +
                           std::to_string(p.size()) + "." + ending;
        it = p.emplace(ending, path).first;
    }
    std::FILE *f = std::fopen(it->second.c_str(), "wb");
    if (f) {
        // Empty input still leaves an empty file, since opening truncates it.
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    // Map nodes do not move, so this reference survives later insertions.
    return it->second;
}

void fuzz_remove_files()
{
    // Entries stay in the map, keeping returned paths valid.
    for (const auto &[ending, path] : paths())
        std::remove(path.c_str());
}
