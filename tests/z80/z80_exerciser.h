// Runs a CP/M instruction exerciser under the shim and checks that each of its tests printed OK.
#pragma once

#include "cpm_shim.h"

#include "testdata.h"

#include <gtest/gtest.h>

#include <string>

inline void expect_exerciser_passes(const std::string &relative, std::size_t tests)
{
    KRVX_REQUIRE_TESTDATA(relative);
    cpm_run_result r = cpm_run(testdata_path(relative), 60'000'000'000ull);
    ASSERT_TRUE(r.loaded);
    EXPECT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.output.find("ERROR"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Tests complete"), std::string::npos) << r.output;
    std::size_t oks = 0;
    for (std::size_t at = r.output.find("OK"); at != std::string::npos; at = r.output.find("OK", at + 2))
        oks++;
    EXPECT_EQ(oks, tests) << r.output;
}
