// zexdoc under the CP/M shim: every documented-flag test must print OK.
#include "z80_exerciser.h"

namespace {

TEST(Z80Exerciser, ZexdocReportsNoError)
{
    expect_exerciser_passes("z80/exerciser/zexdoc.com", 67);
}

} // namespace
