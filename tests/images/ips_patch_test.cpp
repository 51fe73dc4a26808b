// The IPS patcher: records at every bound, run-length records, missing "EOF", truncation; a
// rejected patch leaves the image untouched, and the check says why it is rejected.
#include "core/host_services.h"
#include "ips_patch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Builds a patch in memory by chained calls. eof() gives a finished patch, while reading b
// directly gives one that lacks its end mark, which the tests of malformed patches use.
struct patch_builder {
    bytes b{'P', 'A', 'T', 'C', 'H'};
    patch_builder &record(std::uint32_t offset, const bytes &data)
    {
        // A record is a 3-byte offset and a 2-byte size, high byte first, and then the data. The
        // casts keep the low 8 bits, so offset 0x3FFFFE is written as 3F FF FE.
        b.insert(b.end(), {std::uint8_t(offset >> 16), std::uint8_t(offset >> 8),
                           std::uint8_t(offset), std::uint8_t(data.size() >> 8),
                           std::uint8_t(data.size())});
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
    // A size of 0 marks a run: a 2-byte count and a single fill byte follow, which makes 8 bytes
    // whatever the count.
    patch_builder &run(std::uint32_t offset, std::uint16_t count, std::uint8_t fill)
    {
        b.insert(b.end(), {std::uint8_t(offset >> 16), std::uint8_t(offset >> 8),
                           std::uint8_t(offset), 0, 0, std::uint8_t(count >> 8),
                           std::uint8_t(count), fill});
        return *this;
    }
    bytes eof()
    {
        // Works on a copy, so b itself stays without the end mark.
        bytes r = b;
        r.insert(r.end(), {'E', 'O', 'F'});
        return r;
    }
};

constexpr std::size_t window = 0x400000;

} // namespace

TEST(IpsPatch, RecordsAndRunsAreAppliedByteForByte)
{
    bytes image(window, 0x11);
    bytes patch = patch_builder{}.record(0x10, {1, 2, 3}).run(0x100, 16, 0xFF).record(0, {9}).eof();
    // The result is the highest end, 0x100 + 16 = 0x110, although the last record in the patch
    // ends at 1.
    EXPECT_EQ(ips_apply(image.data(), window, patch.data(), patch.size()), 0x110);
    bytes expected(window, 0x11);
    expected[0] = 9;
    expected[0x10] = 1, expected[0x11] = 2, expected[0x12] = 3;
    for (int i = 0; i < 16; ++i)
        expected[0x100 + i] = 0xFF;
    EXPECT_EQ(image, expected);
}

TEST(IpsPatch, ResultIsTheHighestEndAcrossRecords)
{
    bytes image(window);
    // The higher record comes first: 0x3000 + 1 = 0x3001 has to survive the later record, which
    // ends at 0x22.
    bytes patch = patch_builder{}.record(0x3000, {1}).record(0x20, {1, 2}).eof();
    EXPECT_EQ(ips_apply(image.data(), window, patch.data(), patch.size()), 0x3001);
}

// The end of a record, its offset plus its length, must stay below the window size. 0x3FFF00 +
// 0xFF gives 0x3FFFFF and is applied, while 0x3FFF00 + 0x100 gives 0x400000 and is refused, even
// though its last byte would still fit.
TEST(IpsPatch, RecordsMayNotReachTheWindowEnd)
{
    struct bound_case {
        bytes patch;
        std::int32_t expected;
        const char *why;
    };
    const bound_case cases[] = {
        {patch_builder{}.record(0x3FFFFE, {7}).eof(), 0x3FFFFF, "ends at 0x3FFFFF: applied"},
        {patch_builder{}.record(0x3FFFFF, {7}).eof(), -1, "ends exactly at the window"},
        {patch_builder{}.record(0x3FFFF0, bytes(0x20)).eof(), -1, "runs past the window"},
        {patch_builder{}.run(0x3FFF00, 0xFF, 1).eof(), 0x3FFFFF, "run ending below the window"},
        {patch_builder{}.run(0x3FFF00, 0x100, 1).eof(), -1, "run ending at the window"},
        {patch_builder{}.record(0xFFFFFF, {1}).eof(), -1, "largest offset"},
    };
    for (const bound_case &c : cases) {
        // A fresh image for each case, so that bytes written by an accepted patch cannot reach the
        // next comparison.
        bytes image(window, 0x55);
        EXPECT_EQ(ips_apply(image.data(), window, c.patch.data(), c.patch.size()), c.expected)
            << c.why;
        if (c.expected < 0) {
            EXPECT_EQ(image, bytes(window, 0x55)) << c.why << ": image must stay untouched";
        }
    }
}

TEST(IpsPatch, MalformedPatchesAreRejectedBeforeAnyRecordIsApplied)
{
    bytes good = patch_builder{}.record(0x10, {1, 2, 3}).eof();
    struct bad_case {
        bytes patch;
        const char *why;
    };
    // The damaged patches that contain records start with a valid one. An image that is still
    // untouched afterwards shows that the patch is checked to its end before the first write.
    bytes no_eof = patch_builder{}.record(0x10, {1, 2, 3}).record(0x20, {4}).b;
    bytes run_no_eof = patch_builder{}.record(0x10, {1}).run(0x20, 4, 9).b;
    bytes cut_in_header = patch_builder{}.record(0x10, {1}).b;
    // Four of the five header bytes: the offset is complete and the size is cut in half.
    cut_in_header.insert(cut_in_header.end(), {0, 0, 0x20, 0});
    bytes cut_in_data = patch_builder{}.record(0x10, {1}).record(0x20, bytes(10)).b;
    // The header promises 10 data bytes and 6 remain.
    cut_in_data.erase(cut_in_data.end() - 4, cut_in_data.end());
    bytes cut_in_run = patch_builder{}.record(0x10, {1}).b;
    // Offset, zero size and count are there, 7 of the 8 bytes of a run; the fill byte is missing.
    cut_in_run.insert(cut_in_run.end(), {0, 0, 0x20, 0, 0, 0, 4});
    const bad_case cases[] = {
        {no_eof, "last record not followed by EOF"},
        {run_no_eof, "run record at the end without EOF"},
        {cut_in_header, "truncated record header"},
        {cut_in_data, "truncated record data"},
        {cut_in_run, "truncated run record"},
        {bytes{'P', 'A', 'T', 'C', 'H'}, "header only"},
        {bytes{'P', 'A', 'T'}, "shorter than the header"},
        {bytes{'N', 'O', 'T', 'I', 'P', 'S', 'E', 'O', 'F'}, "no PATCH header"},
        {bytes{}, "empty"},
    };
    for (const bad_case &c : cases) {
        bytes image(window, 0x77);
        EXPECT_EQ(ips_apply(image.data(), window, c.patch.data(), c.patch.size()), -1) << c.why;
        EXPECT_EQ(image, bytes(window, 0x77)) << c.why;
    }
    bytes image(window);
    // The counterpart to the rejected cases: the same first record with its end mark is accepted
    // and ends at 0x10 + 3 = 0x13.
    EXPECT_EQ(ips_apply(image.data(), window, good.data(), good.size()), 0x13);
}

TEST(IpsPatch, PatchWithoutRecordsSucceedsAndChangesNothing)
{
    bytes image(window, 0x33);
    bytes patch = patch_builder{}.eof();
    // With no record there is no end to report, so success gives 0 here. Failure is -1, so callers
    // must test for a negative result and not for zero.
    EXPECT_EQ(ips_apply(image.data(), window, patch.data(), patch.size()), 0);
    EXPECT_EQ(image, bytes(window, 0x33));
}

// The bound comes from the size passed in and is not fixed at 4 MB: in 16 bytes a record ending at
// 14 + 1 = 15 is applied, and one ending at 16 is refused.
TEST(IpsPatch, SmallWindowBoundsTheRecords)
{
    bytes image(16, 0);
    bytes patch = patch_builder{}.record(14, {1}).eof();
    EXPECT_EQ(ips_apply(image.data(), 16, patch.data(), patch.size()), 15);
    patch = patch_builder{}.record(15, {1}).eof();
    EXPECT_EQ(ips_apply(image.data(), 16, patch.data(), patch.size()), -1);
}

// The messages give the position of a record in the patch file. The header takes 5 bytes and a
// record with one data byte takes 6, so the second record starts at byte 11; a run of 8 bytes
// after it ends at byte 19.
TEST(IpsPatch, CheckSaysWhatIsWrongWhereTheApplyRejects)
{
    bytes cut_in_data = patch_builder{}.record(0x10, {1}).record(0x20, bytes(10)).b;
    cut_in_data.resize(cut_in_data.size() - 4);
    bytes cut_in_run = patch_builder{}.record(0x10, {1}).b;
    cut_in_run.insert(cut_in_run.end(), {0, 0, 0x20, 0, 0, 0, 4});
    bytes eof_cut = patch_builder{}.record(0x10, {1}).b;
    // Two of the three letters of the end mark remain. Bytes are left over but are too few for a
    // record header, so this counts as a cut record at byte 11 and not as a missing end mark.
    eof_cut.insert(eof_cut.end(), {'E', 'O'});
    const struct {
        bytes patch;
        const char *why; // null: the patch applies
    } cases[] = {
        {patch_builder{}.record(0x10, {1, 2}).run(0x20, 4, 9).eof(), nullptr},
        {patch_builder{}.eof(), nullptr},
        {bytes{'N', 'O', 'T', 'I', 'P', 'S', 'E', 'O', 'F'}, "it does not begin with \"PATCH\""},
        {bytes{'P', 'A', 'T'}, "it does not begin with \"PATCH\""},
        {bytes{'P', 'A', 'T', 'C', 'H'}, "it ends at byte 5 without \"EOF\""},
        {patch_builder{}.record(0x10, {1, 2, 3}).record(0x20, {4}).b,
         "it ends at byte 19 without \"EOF\""},
        {patch_builder{}.record(0x10, {1}).run(0x20, 4, 9).b, "it ends at byte 19 without \"EOF\""},
        {cut_in_data, "it is cut off in the record at byte 11, before \"EOF\""},
        {cut_in_run, "it is cut off in the record at byte 11, before \"EOF\""},
        {eof_cut, "it is cut off in the record at byte 11, before \"EOF\""},
        {patch_builder{}.record(0x10, {1}).record(0x3FFFFF, {7}).eof(),
         "the record at byte 11 ends at 0x400000, at or past the end of the 4 MB window "
         "that a patch may write (0x400000 bytes, whatever the game's size)"},
        {patch_builder{}.run(0x3FFF00, 0x100, 1).eof(),
         "the record at byte 5 ends at 0x400000, at or past the end of the 4 MB window "
         "that a patch may write (0x400000 bytes, whatever the game's size)"},
    };
    for (const auto &c : cases) {
        // The longest text expected below has 143 characters and fits with its terminator. The
        // buffer starts empty, so it can be printed when the check accepts the patch.
        char why[160] = "";
        const int ok = ips_check(c.patch.data(), c.patch.size(), window, why, sizeof why);
        bytes image(window);
        // The same patch goes through both functions, so a difference between what the check
        // accepts and what the apply accepts fails here.
        const std::int32_t applied =
            ips_apply(image.data(), window, c.patch.data(), c.patch.size());
        if (!c.why) {
            EXPECT_EQ(ok, 1) << why;
            // Zero counts as success, since the patch without records is among the accepted cases.
            EXPECT_GE(applied, 0);
        } else {
            EXPECT_EQ(ok, 0) << c.why;
            EXPECT_EQ(std::string(why), c.why);
            EXPECT_EQ(applied, -1) << c.why;
        }
    }
}
