// One vector file as one CTest test: passes when every case passes or is excused by a row of
// the known-deviation table; prints the file's line and the first failures.
#include <cstdio>

#include "vector_runner.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.json.gz\n", argv[0]);
        return 2;
    }
    vector_file_result r = vector_run_file(argv[1]);
    std::printf("%s\n", vector_describe(r).c_str());
    for (const auto &line : r.failures)
        std::printf("    %s\n", line.c_str());
    return r.loaded && r.failed == 0 ? 0 : 1;
}
