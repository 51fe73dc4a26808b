// zex FILE: runs a CP/M instruction exerciser (zexdoc.com, zexall.com) on the Z80 core and
// prints its output as it appears, then the emulated T-states.
#include "cpm_shim.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    cpm_run_result r = cpm_run(argv[1], ~0ull, [](const std::string &text) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    });
    if (!r.loaded) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 2;
    }
    std::printf("\n%llu T-states\n", static_cast<unsigned long long>(r.tstates));
    return r.output.find("ERROR") == std::string::npos ? 0 : 1;
}
