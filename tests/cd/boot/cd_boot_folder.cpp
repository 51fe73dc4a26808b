// Writes the boot program's work folder (see cd_boot_fixture.h) for tests that run outside the
// test binaries, such as the player in a window.
// Usage: cd_boot_folder FOLDER
#include "cd_boot_fixture.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!cd_boot_make_folder(argv[1], {}, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
