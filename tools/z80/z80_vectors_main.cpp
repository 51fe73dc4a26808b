// z80_vectors DIR: runs every per-instruction vector file in DIR on the Z80 core, one line per
// file, then what each known-deviation row excused, then "N passed, N failed" (files).
#include "z80_vectors.h"

#include <cstdio>

// Runs the Z80 vector files of one folder in turn, prints a verdict for each and adds up what the
// known-deviation rows excused. Excused cases don't fail a file; a failed case or a file that
// can't be loaded does, and one such file makes the exit status 1.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    const auto &rows = z80_vector_deviations();
    // One total per deviation row, under the same index as in each file's result, so the two lists
    // must stay in step.
    std::vector<long long> excused(rows.size(), 0);
    int files_passed = 0, files_failed = 0;
    for (const std::string &opcode : z80_vector_files(dir)) {
        z80_vector_file_result r = z80_vector_run_file(dir + "/" + opcode + ".json.gz");
        int excused_here = 0;
        for (std::size_t n = 0; n < rows.size(); n++) {
            excused[n] += r.excused[n];
            excused_here += r.excused[n];
        }
        // Tested first, so that a file that never loaded can't pass for having no failed cases.
        if (!r.loaded) {
            std::printf("%s: FAIL %s\n", opcode.c_str(), r.error.c_str());
            files_failed++;
        } else if (r.failed) {
            std::printf("%s: FAIL %d passed, %d excused, %d failed; first: %s\n", opcode.c_str(),
                        r.passed, excused_here, r.failed, r.first_failure.c_str());
            files_failed++;
        } else {
            std::printf("%s: ok %d passed, %d excused\n", opcode.c_str(), r.passed, excused_here);
            files_passed++;
        }
    }
    for (std::size_t n = 0; n < rows.size(); n++)
        std::printf("deviation \"%s\" (%s): %lld cases excused\n", rows[n].instruction_class,
                    rows[n].reason, excused[n]);
    std::printf("%d passed, %d failed\n", files_passed, files_failed);
    return files_failed ? 1 : 0;
}
