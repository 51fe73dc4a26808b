// Runner of the public per-instruction Z80 vectors: one case is one instruction (one iteration of
// a repeating block instruction), compared field by field (registers, wz, IFF1/IFF2, IM, the EI
// latch, RAM, port traffic, time). A mismatching case counts as failed unless one row of the
// known-deviation table, which names an instruction class where this core deliberately differs
// from silicon, accepts every difference of the case.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct z80_vector_difference {
    std::string field; // "f", "pc", "time", "ram", "port", ...
    long long expected;
    long long actual;
};

struct z80_vector_case_info {
    std::string opcode;        // the file's opcode sequence, e.g. "ed b0", "dd cb __ 06"
    long long initial_f;       // F before the instruction
    long long initial_q;       // the silicon's Q latch before the instruction
    long long initial_a;
    long long initial_bc;
    long long initial_pc;
    long long final_pc;        // expected pc after the instruction
    std::vector<z80_vector_difference> differences;
};

struct z80_vector_deviation {
    const char *instruction_class;
    const char *reason;
    bool (*excuses)(const z80_vector_case_info &);
};

const std::vector<z80_vector_deviation> &z80_vector_deviations();

struct z80_vector_file_result {
    std::string opcode;
    bool loaded = false;
    std::string error;   // why the file could not be read
    int passed = 0;      // cases matching in every field
    int failed = 0;      // cases no deviation row excuses
    std::vector<int> excused; // per deviation row
    std::string first_failure; // description of the first failing case
};

// Runs every case of one vector file.
z80_vector_file_result z80_vector_run_file(const std::string &path);
// The opcode sequences of every vector file in a directory, sorted.
std::vector<std::string> z80_vector_files(const std::string &directory);
