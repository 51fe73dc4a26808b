// Access to the shared public reference data (CPU vectors, exercisers, homebrew programs).
// The folder is set at configure time (KRVX_TESTDATA_DIR); a test that needs a missing file
// skips with a message naming it, so absent data is never taken for a pass.
#pragma once

#include <jansson.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct json_deleter {
    void operator()(json_t *j) const { json_decref(j); }
};
using json_ptr = std::unique_ptr<json_t, json_deleter>;

// Absolute path of a file below the test-data folder.
std::string testdata_path(const std::string &relative);

// True when the file exists and can be read.
bool testdata_exists(const std::string &relative);

// What a test or benchmark says when a reference file is absent: the path it looked for.
std::string testdata_missing(const std::string &relative);

// Reads a whole file, gzip-compressed or plain (zlib reads both). Empty on failure.
bool testdata_read_file(const std::string &path, std::vector<std::uint8_t> &out);

// Parses a gzipped (or plain) JSON file. Null on failure; error gets jansson's message.
json_ptr testdata_load_json(const std::string &path, std::string *error = nullptr);

// Integer member of an object, or fallback when it is missing or not an integer.
long long json_int(const json_t *object, const char *key, long long fallback = 0);

// In a GoogleTest body: skip the test when a reference file is absent.
#define KRVX_REQUIRE_TESTDATA(relative)                                                        \
    do {                                                                                       \
        if (!testdata_exists(relative))                                                        \
            GTEST_SKIP() << testdata_missing(relative);                                        \
    } while (0)
