// zexall under the CP/M shim: all 67 tests, undocumented flags included, must print OK. Several
// billion T-states, so it runs with the slow tests.
#include "z80_exerciser.h"

namespace {

TEST(Z80Exerciser, ZexallReportsNoError)
{
    expect_exerciser_passes("z80/exerciser/zexall.com", 67);
}

} // namespace
