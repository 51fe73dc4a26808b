// Runner of the public per-instruction 68000 vectors (gzipped JSON, one file per instruction
// form): each case is loaded into main_cpu with a flat 16 MB map, executed as one instruction
// and compared register by register and byte by byte. Cases where this core deliberately
// differs from the chip the vectors were recorded from are excused only by a row of the
// known-deviation table, and each row's count is reported.
#pragma once

#include <string>
#include <vector>

struct vector_file_result {
    std::string name;
    bool loaded = false;
    std::string error;
    unsigned cases = 0, passed = 0, excused = 0, failed = 0;
    unsigned timing_equal = 0;      // cases whose master clocks equal the vector's length x 7
    std::vector<unsigned> excused_by_row; // one count per deviation row
    std::vector<std::string> failures;    // the first few, described
};

struct vector_deviation {
    const char *instruction_class;
    const char *reason;
};

// The rows of the known-deviation table, in the order of vector_file_result::excused_by_row.
const std::vector<vector_deviation> &vector_deviations();

vector_file_result vector_run_file(const std::string &path);

// One line: name, passed / excused / failed counts, timing agreement, rows that excused cases.
std::string vector_describe(const vector_file_result &r);
