// Runs every per-instruction 68000 vector file (*.json.gz or plain *.json) in a folder against
// main_cpu and prints one line per file and a last line "N passed, N failed" (files). Exit
// status 1 when a file has a case that fails outside the known-deviation table.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "vector_runner.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(argv[1], ec)) {
        std::string p = entry.path().string();
        if (p.ends_with(".json.gz") || p.ends_with(".json"))
            files.push_back(p);
    }
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", argv[1], ec.message().c_str());
        return 2;
    }
    std::sort(files.begin(), files.end());
    unsigned passed = 0, failed = 0, verbose = std::getenv("M68K_VECTORS_VERBOSE") != nullptr;
    for (const auto &f : files) {
        vector_file_result r = vector_run_file(f);
        std::printf("%s\n", vector_describe(r).c_str());
        if (verbose)
            for (const auto &line : r.failures)
                std::printf("    %s\n", line.c_str());
        if (r.loaded && r.failed == 0)
            passed++;
        else
            failed++;
    }
    std::printf("%u passed, %u failed\n", passed, failed);
    return failed ? 1 : 0;
}
