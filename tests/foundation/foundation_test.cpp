// The shared pieces every component relies on: the reference-data reader, the little-endian
// save-block fields and the option defaults.
#include "testdata.h"

#include "core/core_settings.h"
#include "core/state_io.h"

#include <gtest/gtest.h>

// Checks three unrelated helpers, with no state shared between the tests: loading a gzipped JSON
// file and reporting a missing one, writing save-block fields and reading them back, and the
// values of a freshly built settings record.
TEST(Testdata, ReadsGzippedJsonVectorFile)
{
    KRVX_REQUIRE_TESTDATA("m68000/NOP.json.gz");
    std::string error;
    json_ptr root = testdata_load_json(testdata_path("m68000/NOP.json.gz"), &error);
    ASSERT_TRUE(root) << error;
    ASSERT_TRUE(json_is_array(root.get()));
    EXPECT_EQ(json_array_size(root.get()), 1000u);

    // first and initial are borrowed from root, which must stay alive while they are used.
    const json_t *first = json_array_get(root.get(), 0);
    const json_t *initial = json_object_get(first, "initial");
    ASSERT_TRUE(json_is_object(initial));
    EXPECT_TRUE(json_is_array(json_object_get(initial, "prefetch")));
    EXPECT_TRUE(json_is_array(json_object_get(initial, "ram")));
    EXPECT_GT(json_int(first, "length"), 0);
    EXPECT_EQ(json_int(first, "no such member", -1), -1);
}

TEST(Testdata, MissingFileFailsWithMessage)
{
    std::string error;
    EXPECT_FALSE(testdata_load_json(testdata_path("no/such/file.json.gz"), &error));
    // The message has to name the path, so that a failed load can be traced to its file.
    EXPECT_NE(error.find("no/such/file.json.gz"), std::string::npos);
}

TEST(StateIo, FieldsAreLittleEndianAndShortReadsAreFlagged)
{
    std::uint8_t buf[16] = {};
    state_writer w{buf};
    w.u8(0x12);
    w.u16(0x3456);
    w.u32(0x789ABCDE);
    ASSERT_EQ(w.size, 7u);
    const std::uint8_t expected[7] = {0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78};
    EXPECT_EQ(0, std::memcmp(buf, expected, 7));

    // The reader gets only the 7 bytes written, so the fourth read falls short inside buf. The
    // bytes there are zero anyway; ok is what tells a short read from a stored 0.
    state_reader r{buf, 7};
    EXPECT_EQ(r.u8(), 0x12);
    EXPECT_EQ(r.u16(), 0x3456);
    EXPECT_EQ(r.u32(), 0x789ABCDEu);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.u16(), 0); // past the end
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.size, 7u);
}

TEST(CoreSettings, DefaultsMatchAnUnconfiguredPlayer)
{
    core_settings_record s;
    EXPECT_EQ(s.hq_fm, 1);
    EXPECT_EQ(s.psg_preamp, 150);
    EXPECT_EQ(s.lp_range, 0x7FFF);
    EXPECT_EQ(s.addr_error, 1);
    EXPECT_EQ(s.ym2413_mode, 2);
    EXPECT_EQ(s.no_sprite_limit, 1);
    EXPECT_EQ(s.interlace_render, 1);
    for (std::uint8_t kind : s.pad_kind)
        EXPECT_EQ(kind, 1);
}
