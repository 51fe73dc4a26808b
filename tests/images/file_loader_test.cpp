// The file loader: plain, gzip and zip containers load the same bytes, the name ending comes
// from the path (without ".gz") or the zip entry, a zip gives its first file named as a game
// image, and damaged containers fail as a whole.
#include "image_files.h"

#include "core/host_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Multiplying by 7 repeats after 256 bytes, so the term i >> 9 adds one more for each further 512
// bytes: byte 0 is 0 and byte 512 is 3584 + 1, cut to 1. A block loaded at the wrong offset
// therefore shows up in a comparison.
bytes sample(std::size_t n)
{
    bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    return b;
}

struct loaded {
    std::size_t n;
    bytes data;
    std::string ending;
};

// The buffer is filled with 0xAA before the call and then shrunk to the returned count. Bytes that
// the loader counts but does not write stay 0xAA and fail the comparison with the sample. A failed
// load comes back as n = 0 with empty data.
loaded load(const std::string &path, std::size_t capacity = 1 << 20)
{
    loaded r;
    r.data.assign(capacity, 0xAA);
    // Three characters and the terminator. The ending is the last three characters of the name, so
    // "game.bin" gives "bin" while "inner.md" gives ".md" with its dot.
    char ending[4] = "???";
    r.n = file_load_image(path.c_str(), r.data.data(), capacity, ending);
    r.data.resize(r.n);
    r.ending = ending;
    return r;
}

} // namespace

TEST(FileLoader, PlainGzipAndZipLoadTheSameBytes)
{
    scratch_dir dir;
    bytes image = sample(300000);
    write_file("game.bin", image);
    write_file("game.bin.gz", gzip_bytes(image));
    // The second entry has other content and another ending, so reading the wrong entry fails both
    // checks below.
    write_zip("game.zip", {{"inner.md", image}, {"second.bin", sample(10)}});

    loaded plain = load("game.bin");
    EXPECT_EQ(plain.n, image.size());
    EXPECT_EQ(plain.data, image);
    EXPECT_EQ(plain.ending, "bin");

    loaded gz = load("game.bin.gz");
    EXPECT_EQ(gz.data, image);
    EXPECT_EQ(gz.ending, "bin"); // the name without ".gz"

    loaded zip = load("game.zip");
    EXPECT_EQ(zip.data, image); // the first entry only
    EXPECT_EQ(zip.ending, ".md"); // from the entry's name, not the archive's
}

TEST(FileLoader, LargerFilesAreCutToTheCapacity)
{
    scratch_dir dir;
    bytes image = sample(5000);
    write_file("a.bin", image);
    write_file("a.gz", gzip_bytes(image));
    write_zip("a.zip", {{"a.bin", image}});
    // The same three checks run for each container, since a cut has to look alike whether the
    // bytes come from a plain read or from decompression.
    for (const char *name : {"a.bin", "a.gz", "a.zip"}) {
        loaded r = load(name, 4096);
        EXPECT_EQ(r.n, 4096u) << name;
        // The comparison takes its length from the loaded data, so image must be at least as long:
        // 4096 against 5000 here.
        EXPECT_TRUE(std::equal(r.data.begin(), r.data.end(), image.begin())) << name;
        // The flag is global and describes the latest load, so it is read right after the load it
        // belongs to. The exact-size load below has to clear it again.
        EXPECT_TRUE(file_load_cut) << name;
        // Room for exactly the whole file cuts nothing.
        EXPECT_EQ(load(name, image.size()).n, image.size()) << name;
        EXPECT_FALSE(file_load_cut) << name;
        EXPECT_EQ(load(name, image.size() + 1).n, image.size()) << name;
        EXPECT_FALSE(file_load_cut) << name;
    }
}

TEST(FileLoader, GzipEndingIsTheNameWithoutGz)
{
    scratch_dir dir;
    // The ending is taken after the suffix is removed: "game.gz" becomes "game" and gives "ame".
    // The suffix matches in either case, the remaining name keeps its own case, and "gz" has no
    // dot and so stays whole.
    const struct {
        const char *name;
        const char *ending;
    } cases[] = {
        {"game.sms.gz", "sms"}, {"game.gg.gz", ".gg"}, {"game.sg.GZ", ".sg"},
        {"GAME.MD.Gz", ".MD"},  {"game.gz", "ame"},    {"gz", "gz"},
    };
    for (const auto &c : cases) {
        write_file(c.name, gzip_bytes(sample(100)));
        loaded r = load(c.name);
        EXPECT_EQ(r.n, 100u) << c.name;
        EXPECT_EQ(r.ending, c.ending) << c.name;
    }
}

TEST(FileLoader, ZipGivesItsFirstFileNamedAsAGameImage)
{
    scratch_dir dir;
    const bytes game = sample(3000);
    const bytes text(200, 't');
    using entries = std::vector<std::pair<std::string, bytes>>;
    // In the rows with several files the game and text contents differ, so a wrong choice shows in
    // the data as well as in the ending. The "no game" row stores the game bytes under notes.txt
    // to mark the first file that is not a folder.
    const struct {
        const char *why;
        entries in;
        std::size_t taken; // index into in
        const char *ending;
    } cases[] = {
        {"zip -r of a folder", {{"g/", {}}, {"g/game.bin", game}}, 1, "bin"},
        {"a readme first", {{"readme.txt", text}, {"game.sms", game}}, 1, "sms"},
        {"the first of two games", {{"a.md", game}, {"b.bin", text}}, 0, ".md"},
        {"no game: the first file", {{"d/", {}}, {"notes.txt", game}, {"x.txt", text}}, 1, "txt"},
        {"any case", {{"README", text}, {"sub/GAME.GG", game}}, 1, ".GG"},
        {".gen", {{"a.txt", text}, {"g.gen", game}}, 1, "gen"},
        {".smd", {{"a.txt", text}, {"g.SMD", game}}, 1, "SMD"},
        {".mdx", {{"a.txt", text}, {"g.mdx", game}}, 1, "mdx"},
        {".68k", {{"a.txt", text}, {"g.68K", game}}, 1, "68K"},
        {".sg", {{"a.txt", text}, {"g.sg", game}}, 1, ".sg"},
        {".sc", {{"a.txt", text}, {"g.Sc", game}}, 1, ".Sc"},
        {"a name that only ends in the letters", {{"abin", game}, {"g.md", text}}, 1, ".md"},
    };
    for (const auto &c : cases) {
        // The archive is created afresh under the same name in each pass, so entries of the
        // previous case do not remain.
        write_zip("game.zip", c.in);
        loaded r = load("game.zip");
        EXPECT_EQ(r.data, c.in[c.taken].second) << c.why;
        EXPECT_EQ(r.ending, c.ending) << c.why;
    }

    // Both names end in a slash and carry no data; an archive of nothing but folders has no file
    // to give and reads as 0 bytes.
    write_zip("folders.zip", {{"a/", {}}, {"a/b/", {}}});
    EXPECT_EQ(load("folders.zip").n, 0u);
}

TEST(FileLoader, ZipOfMoreThanOneEntrySaysOnceWhichItReads)
{
    scratch_dir dir;
    write_zip("one.zip", {{"game.bin", sample(10)}});
    write_zip("three.zip", {{"g/", {}}, {"g/readme.txt", sample(5)}, {"g/game.md", sample(10)}});
    // Capturing starts before the first load, so the expected text also proves that the archive
    // with a single entry prints nothing. The 3 in the message counts the folder entry "g/" too.
    testing::internal::CaptureStderr();
    EXPECT_EQ(load("one.zip").n, 10u);
    EXPECT_EQ(load("three.zip").n, 10u);
    EXPECT_EQ(load("three.zip").n, 10u); // a second read of the same archive says nothing
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "three.zip holds 3 entries; reading g/game.md\n");
}

// With fewer than three characters there is nothing to cut off, so the ending is the complete
// name, for a path and for a zip entry alike.
TEST(FileLoader, ShortNamesGiveTheWholeNameAsEnding)
{
    scratch_dir dir;
    write_file("ab", sample(10));
    write_zip("z.zip", {{"g", sample(10)}});
    EXPECT_EQ(load("ab").ending, "ab");
    EXPECT_EQ(load("z.zip").ending, "g");
}

TEST(FileLoader, LongZipEntryNamesGiveTheirOwnEnding)
{
    scratch_dir dir;
    // The entry name has 404 characters and its ending stands at the very end, so a name cut to a
    // shorter buffer would lose ".sms". The readme in front makes the choice depend on that ending
    // as well.
    std::string name(400, 'x');
    name += ".sms";
    write_zip("long.zip", {{"readme.txt", sample(5)}, {name, sample(100)}});
    testing::internal::CaptureStderr();
    loaded r = load("long.zip");
    // Ends the capture and drops the text: an archive of two entries prints its message, here with
    // the long name in it.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.n, 100u);
    EXPECT_EQ(r.ending, "sms");
}

TEST(FileLoader, MissingAndEmptyFilesReadNothing)
{
    scratch_dir dir;
    write_file("empty.bin", {});
    EXPECT_EQ(load("missing.bin").n, 0u);
    EXPECT_EQ(load("empty.bin").n, 0u);
    // With a null path and no room the loader returns 0 without needing the ending buffer.
    EXPECT_EQ(file_load_image(nullptr, nullptr, 0, nullptr), 0u);
}

TEST(FileLoader, DamagedGzipStreamsFail)
{
    scratch_dir dir;
    bytes image = sample(200000);
    bytes gz = gzip_bytes(image);

    // Half of the stream lacks the end of the data and the trailer. The expected 0 shows that the
    // part already decompressed is not handed out.
    bytes truncated(gz.begin(), gz.begin() + static_cast<long>(gz.size() / 2));
    write_file("truncated.gz", truncated);
    EXPECT_EQ(load("truncated.gz").n, 0u);

    bytes bad_crc = gz;
    // The gzip trailer is 8 bytes, the CRC-32 followed by the length, so the sixth byte from the
    // end is the third CRC byte.
    bad_crc[bad_crc.size() - 6] ^= 0xFF; // the CRC-32 in the trailer
    write_file("crc.gz", bad_crc);
    EXPECT_EQ(load("crc.gz").n, 0u);

    bytes bad_data = gz;
    bad_data[gz.size() / 2] ^= 0x5A;
    write_file("data.gz", bad_data);
    EXPECT_EQ(load("data.gz").n, 0u);
}

TEST(FileLoader, DamagedZipArchivesFail)
{
    scratch_dir dir;
    bytes image = sample(200000);
    write_zip("good.zip", {{"g.bin", image}});
    bytes zip = read_file("good.zip");
    // read_file returns an empty vector when it cannot open the file. The bound also keeps the
    // damage loop below inside the archive: at 101 bytes it would end at 33 + 64 = 97.
    ASSERT_GT(zip.size(), 100u);

    // A zip keeps its central directory at the end, so the first half has none.
    bytes truncated(zip.begin(), zip.begin() + static_cast<long>(zip.size() / 2));
    write_file("truncated.zip", truncated);
    EXPECT_EQ(load("truncated.zip").n, 0u);

    // Damage the compressed data in the middle of the entry: inflate or the CRC check fails.
    bytes corrupt = zip;
    for (std::size_t i = zip.size() / 3; i < zip.size() / 3 + 64; ++i)
        corrupt[i] ^= 0xA5;
    write_file("corrupt.zip", corrupt);
    EXPECT_EQ(load("corrupt.zip", 1 << 20).n, 0u);

    // The file begins with "PK" but holds no archive. It has to fail and not fall back to a plain
    // load, although its name ends in .bin.
    write_file("pk.bin", {'P', 'K', 1, 2, 3, 4, 5});
    EXPECT_EQ(load("pk.bin").n, 0u);
}
