// The vector runner must give a file the same result whatever ran before it in the process: a
// vector lists only the bytes it sets, so anything an earlier case left in memory would show
// as a failure (or hide one) in a later file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testdata.h"
#include "vector_runner.h"

namespace {

const std::string fixtures = KRVX_M68000_FIXTURES "/vectors/";

// Everything a run reports about one file, in one comparable value.
struct outcome {
    bool loaded;
    unsigned cases, passed, excused, failed, timing_equal;
    std::vector<unsigned> excused_by_row;
    std::vector<std::string> failures;
    bool operator==(const outcome &) const = default;
};

outcome run(const std::string &path)
{
    vector_file_result r = vector_run_file(path);
    return {r.loaded, r.cases, r.passed, r.excused, r.failed, r.timing_equal, r.excused_by_row, r.failures};
}

// Runs the files forwards, then backwards, and checks that each gave the same result both times.
void expect_order_independent(const std::vector<std::string> &paths)
{
    std::vector<outcome> forwards, backwards(paths.size());
    for (const auto &p : paths)
        forwards.push_back(run(p));
    for (std::size_t i = paths.size(); i-- > 0;)
        backwards[i] = run(paths[i]);
    for (std::size_t i = 0; i < paths.size(); i++) {
        EXPECT_TRUE(forwards[i].loaded) << paths[i];
        EXPECT_EQ(forwards[i], backwards[i]) << paths[i] << "\n  forwards:  "
                                             << (forwards[i].failures.empty() ? "" : forwards[i].failures[0])
                                             << "\n  backwards: "
                                             << (backwards[i].failures.empty() ? "" : backwards[i].failures[0]);
    }
}

// The first file stores a long that its lists do not name (as a frame where this core and the
// chip differ would) onto the bytes that the second file's MOVEP.l leaves alone and expects 0.
TEST(M68000VectorRunner, AStoreNoListNamesDoesNotReachTheNextFile)
{
    const std::string store = fixtures + "MOVE.l_unlisted_store.json";
    const std::string movep = fixtures + "MOVEP.l_gaps_read_as_zero.json";
    expect_order_independent({store, movep});
    for (const auto &path : {store, movep}) {
        outcome o = run(path);
        EXPECT_EQ(o.cases, 1u) << path;
        EXPECT_EQ(o.passed, 1u) << path << ": " << (o.failures.empty() ? "" : o.failures[0]);
    }
}

// Real files whose cases write widely (stack frames, address-error frames, scattered bytes).
TEST(M68000VectorRunner, RealFilesGiveTheSameResultInEitherOrder)
{
    const char *const names[] = {"MOVEP.l", "MOVEP.w", "MOVEM.l", "LINK", "UNLINK", "TRAP"};
    std::vector<std::string> paths;
    for (const char *n : names) {
        std::string relative = std::string("m68000/") + n + ".json.gz";
        KRVX_REQUIRE_TESTDATA(relative);
        paths.push_back(testdata_path(relative));
    }
    expect_order_independent(paths);
}

} // namespace
