// zexdoc under the CP/M shim: every documented-flag test must print OK.
#include "cpm_shim.h"

#include "testdata.h"

#include <gtest/gtest.h>

namespace {

TEST(Z80Exerciser, ZexdocReportsNoError)
{
    KRVX_REQUIRE_TESTDATA("z80/exerciser/zexdoc.com");
    cpm_run_result r = cpm_run(testdata_path("z80/exerciser/zexdoc.com"), 60'000'000'000ull);
    ASSERT_TRUE(r.loaded);
    EXPECT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.output.find("ERROR"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Tests complete"), std::string::npos) << r.output;
    std::size_t oks = 0;
    for (std::size_t at = r.output.find("OK"); at != std::string::npos; at = r.output.find("OK", at + 2))
        oks++;
    EXPECT_EQ(oks, 67u) << r.output;
}

} // namespace
