// The public per-instruction vectors, in batches by prefix so that CTest can run them in
// parallel. A case passes when every field matches or one known-deviation row excuses it.
#include "z80_vectors.h"

#include "testdata.h"

#include <gtest/gtest.h>

namespace {

// Runs the vector files opcode by opcode and accounts for every case as passed, failed or excused
// by a deviation row. A batch is a name and a predicate on the opcode text taken from the file
// name; the parameterised test walks the directory and keeps the files its predicate accepts.
// Separate tests check that the predicates split the set without gaps or overlaps, and that
// results do not depend on file order. The directory below is relative and goes through
// testdata_path before use.
const char *const vector_dir = "z80/vectors";

struct batch {
    const char *name;
    // A plain function pointer suffices because the lambdas in the table capture nothing.
    bool (*member)(const std::string &opcode);
};

bool starts(const std::string &s, const char *prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the string
    // is never scanned.
    return s.rfind(prefix, 0) == 0;
}

// The DD and FD predicates must leave out the CB forms, which have batches of their own; otherwise
// those files would run twice.
const batch batches[] = {
    {"Unprefixed", [](const std::string &o) { return o.size() == 2; }},
    {"CB", [](const std::string &o) { return starts(o, "cb "); }},
    {"ED", [](const std::string &o) { return starts(o, "ed "); }},
    {"DD", [](const std::string &o) { return starts(o, "dd ") && !starts(o, "dd cb"); }},
    {"FD", [](const std::string &o) { return starts(o, "fd ") && !starts(o, "fd cb"); }},
    {"DDCB", [](const std::string &o) { return starts(o, "dd cb"); }},
    {"FDCB", [](const std::string &o) { return starts(o, "fd cb"); }},
};

// Shown in test listings as the batch's name rather than its raw bytes.
void PrintTo(const batch &b, std::ostream *os) { *os << b.name; }

class Z80Vectors : public testing::TestWithParam<batch> {};

TEST_P(Z80Vectors, EveryCasePassesOrIsExcusedByADeviationRow)
{
    KRVX_REQUIRE_TESTDATA(std::string(vector_dir) + "/00.json.gz");
    const std::string dir = testdata_path(vector_dir);
    const auto &rows = z80_vector_deviations();
    // Parallel to rows: entry n sums the cases that row n excused over the whole batch.
    std::vector<int> excused(rows.size(), 0);
    int files = 0, cases = 0;
    for (const std::string &opcode : z80_vector_files(dir)) {
        if (!GetParam().member(opcode))
            continue;
        files++;
        z80_vector_file_result r = z80_vector_run_file(dir + "/" + opcode + ".json.gz");
        // An unreadable file ends the batch, while failed cases in a readable one are reported and
        // the loop goes on.
        ASSERT_TRUE(r.loaded) << r.error;
        EXPECT_EQ(r.failed, 0) << opcode << ": " << r.first_failure;
        cases += r.passed + r.failed;
        for (std::size_t n = 0; n < rows.size(); n++) {
            excused[n] += r.excused[n];
            cases += r.excused[n];
        }
    }
    EXPECT_GT(files, 0);
    // Each file holds 100 cases, so 97 passed and 3 excused add up. A case dropped or counted
    // under two rows breaks the total. With no files this would hold as 0 = 0, hence the check
    // above.
    EXPECT_EQ(cases, files * 100);
    for (std::size_t n = 0; n < rows.size(); n++)
        if (excused[n])
            std::printf("deviation \"%s\": %d cases excused\n", rows[n].instruction_class,
                        excused[n]);
}

INSTANTIATE_TEST_SUITE_P(Batches, Z80Vectors, testing::ValuesIn(batches),
                         [](const testing::TestParamInfo<batch> &info) {
                             // GoogleTest requires these names to be unique and made of letters,
                             // digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(Z80VectorSet, EveryFileBelongsToExactlyOneBatch)
{
    KRVX_REQUIRE_TESTDATA(std::string(vector_dir) + "/00.json.gz");
    auto files = z80_vector_files(testdata_path(vector_dir));
    EXPECT_EQ(files.size(), 1604u);
    for (const auto &opcode : files) {
        int n = 0;
        for (const auto &b : batches)
            n += b.member(opcode);
        // 0 means a file that no batch runs, 2 or more a file run repeatedly.
        EXPECT_EQ(n, 1) << opcode;
    }
}

// A file's result must not depend on what earlier files left in RAM: run a few files that
// write memory forwards and backwards and compare.
TEST(Z80VectorSet, FilesThatWriteMemoryGiveTheSameResultInEitherOrder)
{
    KRVX_REQUIRE_TESTDATA(std::string(vector_dir) + "/00.json.gz");
    const std::string dir = testdata_path(vector_dir);
    const std::vector<std::string> opcodes = {"77", "c5", "e3", "ed b0", "ed b8", "dd 36", "ed a2"};
    auto summary = [&](const std::string &opcode) {
        z80_vector_file_result r = z80_vector_run_file(dir + "/" + opcode + ".json.gz");
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
        EXPECT_TRUE(r.loaded) << r.error;
        std::string s = std::to_string(r.passed) + " passed, " + std::to_string(r.failed) + " failed";
        for (int n : r.excused)
            s += " " + std::to_string(n);
        return s + "; " + r.first_failure;
    };
    std::vector<std::string> forwards, backwards(opcodes.size());
    for (const auto &o : opcodes)
        forwards.push_back(summary(o));
    // The index is tested before it is decremented, so the body sees 6 down to 0 and the unsigned
    // value never wraps inside it. Storing by index keeps both lists aligned for the comparison.
    for (std::size_t i = opcodes.size(); i-- > 0;)
        backwards[i] = summary(opcodes[i]);
    for (std::size_t i = 0; i < opcodes.size(); i++)
        EXPECT_EQ(forwards[i], backwards[i]) << opcodes[i];
}

} // namespace
