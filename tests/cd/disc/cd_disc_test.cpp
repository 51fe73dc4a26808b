// Opening discs: single images, cue sheets with BINARY and WAVE files, WAV tracks beside an
// image, the built-in and dummy track tables, the header handed to the loader, and the broken
// files a disc can come as. Every file is generated into the build tree by the test itself.
#include "core/cd/cd_disc.h"
#include "core/cd/cd_drive.h"
#include "disc_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// One row of the expected track table, counted in sectors. The end is exclusive: a track of 100
// sectors from sector 0 has the end 100, and where no gap follows, the next track starts on that
// same number.
struct expected_track {
    std::int64_t start, end;
    // 1 stands for mode-1 data, 2 for mode-2 data and 0 for audio, which the dummy tracks use as
    // well.
    int type;
    bool has_file;
    // Holds sector * 2352 minus the byte position of that sector in the file, so tracks that share
    // a file and have no pregap between them share one value. Left empty, it is not compared.
    std::optional<std::int64_t> offset = std::nullopt;
};

// Pairs a recipe for files on disk with the state the drive must be in after opening them. The
// recipe is a function rather than ready data because the folder is known only once the test runs.
struct disc_case {
    const char *name;
    // Writes the case's files into the folder; returns the path to open.
    std::function<std::string(const std::string &)> make;
    // 1 means the path is a disc, 0 that it is readable but no disc image, and -1 that it is
    // neither. A 0 does not rule out a loaded disc, as the case of a cartridge with a sheet shows.
    int result;
    int track_count;
    std::int64_t end_of_disc;
    std::vector<expected_track> tracks; // the first tracks of the table
};

// Returns the path it wrote, so a case can end with this call when the sheet itself is to be
// opened. The name may hold a subfolder, which must exist already.
std::string cue(const std::string &folder, const char *name, const std::string &text)
{
    disc_write_text(folder + "/" + name, text);
    return folder + "/" + name;
}

// One sector holds 588 stereo frames of 4 bytes, which is 2,352 bytes, so the result ends exactly
// on a sector boundary.
disc_bytes audio_sectors(int sectors, int track) { return disc_audio(588LL * sectors, track); }

// Takes the first part by value and appends to that copy, so the caller's bytes stay as they are.
disc_bytes concat(disc_bytes a, const disc_bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::string mode2_sheet = "FILE \"m2.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";

// Gives 120 one-sector tracks, more than a disc can hold. Track k + 1 starts at sector k, written
// as seconds and frames of 75 to the second: k = 76 becomes 00:01:01.
std::string many_tracks_sheet()
{
    std::string s = "FILE \"a.bin\" BINARY\n";
    for (int k = 0; k < 120; ++k) {
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 00:%02d:%02d\n", k + 1,
                      k / 75, k % 75);
        s += line;
    }
    return s;
}

// The list is built once and returned by reference, because the test derives a case's number from
// its address in this vector.
const std::vector<disc_case> &disc_cases()
{
    static const std::vector<disc_case> cases = {
        {"a short 2,048-byte image ends at sector 150 and gets silent tracks 300 apart",
         [](const std::string &d) {
             // The 100 sectors are stretched to 150. Each dummy track then starts 300 sectors
             // after the one before and is 150 long, so the last of the 99 ends at 98 * 300 + 150
             // = 29,550.
             disc_write(d + "/a.iso", disc_iso(100));
             return d + "/a.iso";
         },
         1, 99, 150 + 300 * 98, {{0, 150, 1, true}, {300, 450, 0, false}, {600, 750, 0, false}}},
        {"a product code with a built-in table gives its tracks whatever the image size",
         [](const std::string &d) {
             // Only the code in the header differs from the case above. The table's first track
             // ends at 11,994 although the image has just 100 sectors.
             disc_write(d + "/a.iso", disc_iso(100, "GM MK-4410 -00"));
             return d + "/a.iso";
         },
         1, 26, 190500, {{0, 11994, 1, true}, {11994, 11994 + 9742, 0, false}}},
        {"a raw mode-2 image keeps its single track",
         [](const std::string &d) {
             // Unlike the 2,048-byte images above, this one gets neither dummy tracks nor a
             // stretch to 150 sectors.
             disc_write(d + "/a.bin", disc_raw(200, 2));
             return d + "/a.bin";
         },
         1, 1, 200, {{0, 200, 2, true}}},
        {"a raw image with a one-file sheet beside it: the sheet goes on after the first INDEX 01",
         [](const std::string &d) {
             disc_write(d + "/a.bin", concat(disc_raw(150, 1), audio_sectors(300, 2)));
             // The returned path is dropped on purpose: the image is opened, and the sheet has to
             // be found by its name beside it.
             cue(d, "a.cue",
                 "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                 "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:02:00\n");
             return d + "/a.bin";
         },
         // The pregap is not in the file: track 2 starts 150 sectors late and maps 150 back.
         1, 2, 600, {{0, 300, 1, true}, {300, 600, 0, true, 150 * 2352}}},
        {"a sheet of an image, a raw audio file and a WAV file with an odd extra chunk",
         [](const std::string &d) {
             disc_write(d + "/data.iso", disc_iso(300));
             // Ten frames past 100 sectors are 40 bytes of a further sector, which counts as a
             // whole one. The file thus takes sectors 300 to 401, and INDEX 01 at 50 puts the
             // track's start at 350.
             disc_bytes t2 = disc_audio(588 * 100 + 10, 2);
             disc_write(d + "/t2.bin", t2);
             disc_write(d + "/t3.wav", disc_wave(audio_sectors(50, 3), 3));
             return cue(d, "s.cue",
                        "FILE \"data.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                        "FILE \"t2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n"
                        "    INDEX 01 00:00:50\nFILE \"t3.wav\" WAVE\n  TRACK 03 AUDIO\n"
                        "    INDEX 01 00:00:00\n");
         },
         1, 3, 452,
         {{0, 300, 1, true},
          {350, 401, 0, true, 300 * 2352},
          // The WAV file's length counts its header: 55 + 117,600 bytes round up to 51 sectors.
          {401, 452, 0, true, 401 * 2352 - disc_wave_data_position(3)}}},
        {"the second track of a later file starts after the earlier files",
         [](const std::string &d) {
             disc_write(d + "/data.iso", disc_iso(300));
             // The file begins at sector 300, after the image. Track 3 lies 75 sectors into it,
             // hence 375, and keeps the same offset because the file is the same.
             disc_write(d + "/audio.bin", audio_sectors(200, 2));
             return cue(d, "s.cue",
                        "FILE \"data.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                        "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                        "  TRACK 03 AUDIO\n    INDEX 01 00:01:00\n");
         },
         1, 3, 500,
         {{0, 300, 1, true}, {300, 375, 0, true, 300 * 2352}, {375, 500, 0, true, 300 * 2352}}},
        {"a pregap before a track that shares the file moves its start and its mapping",
         [](const std::string &d) {
             // The file has 300 sectors and track 2 begins at its sector 100. The 150 sectors of
             // pregap exist only on the disc, so the start becomes 250 and the end 450.
             disc_write(d + "/a.bin", concat(disc_raw(100, 1), audio_sectors(200, 2)));
             return cue(d, "a.cue",
                        "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                        "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:01:25\n");
         },
         1, 2, 450, {{0, 250, 1, true}, {250, 450, 0, true, 150 * 2352}}},
        {"a FILE that does not open ends the sheet; the tracks before it stay",
         [](const std::string &d) {
             disc_write(d + "/m2.bin", disc_raw(100, 2));
             return cue(d, "s.cue", mode2_sheet + "FILE \"gone.bin\" BINARY\n  TRACK 02 AUDIO\n"
                                                  "    INDEX 01 00:00:00\n");
         },
         1, 1, 100, {{0, 100, 2, true}}},
        {"a WAVE file without a data chunk ends the sheet",
         [](const std::string &d) {
             disc_write(d + "/m2.bin", disc_raw(100, 2));
             disc_bytes w = disc_wave(audio_sectors(10, 2));
             w.resize(36); // RIFF, WAVE and the format chunk only
             disc_write(d + "/t2.wav", w);
             return cue(d, "s.cue", mode2_sheet + "FILE \"t2.wav\" WAVE\n  TRACK 02 AUDIO\n"
                                                  "    INDEX 01 00:00:00\n");
         },
         1, 1, 100, {{0, 100, 2, true}}},
        {"a WAVE chunk whose size runs past the file's end stops the chunk walk",
         [](const std::string &d) {
             disc_write(d + "/m2.bin", disc_raw(100, 2));
             disc_bytes w = disc_wave(audio_sectors(10, 2), 0);
             const std::uint8_t huge[4] = {0xF8, 0xFF, 0xFF, 0xFF}; // 8 + size wraps 32 bits
             // Offset 40 is the size field of the empty LIST chunk, after 12 bytes of RIFF header
             // and 24 of format chunk. In 32 bits, 8 + 0xFFFFFFF8 is 0, so a walk that wrapped
             // would stay on this chunk forever.
             std::memcpy(w.data() + 40, huge, 4);
             disc_write(d + "/t2.wav", w);
             return cue(d, "s.cue", mode2_sheet + "FILE \"t2.wav\" WAVE\n  TRACK 02 AUDIO\n"
                                                  "    INDEX 01 00:00:00\n");
         },
         1, 1, 100, {{0, 100, 2, true}}},
        {"TRACK and INDEX 01 lines before any FILE are ignored",
         [](const std::string &d) {
             disc_write(d + "/m2.bin", disc_raw(100, 2));
             return cue(d, "s.cue", "TRACK 01 MODE1/2048\nINDEX 01 00:00:00\n" + mode2_sheet);
         },
         1, 1, 100, {{0, 100, 2, true}}},
        {"a time with a sign is no time",
         [](const std::string &d) {
             disc_write(d + "/m2.bin", disc_raw(100, 2));
             // The second INDEX 01 shows that the signed one was skipped without ending the sheet
             // or using up the track: the track still starts at 0.
             return cue(d, "s.cue",
                        "FILE \"m2.bin\" BINARY\n TRACK 01 MODE2/2352\n INDEX 01 -1:00:00\n"
                        " INDEX 01 00:00:00\n");
         },
         1, 1, 100, {{0, 100, 2, true}}},
        {"a sheet stops at 99 tracks",
         [](const std::string &d) {
             // The file is longer than the 99 sectors the accepted tracks need, so the last track
             // runs on to the file's end at 200.
             disc_write(d + "/a.bin", audio_sectors(200, 1));
             return cue(d, "s.cue", many_tracks_sheet());
         },
         1, 99, 200, {{0, 1, 0, true, 0}, {1, 2, 0, true, 0}}},
        {"FILE names of any length resolve against the sheet's own folder",
         [](const std::string &d) {
             std::string deep = std::string(150, 'd') + "/" + std::string(150, 'e');
             // Each component stays under the usual limit of 255 characters, while the name in the
             // FILE line as a whole comes to 506. The second FILE line has no quotes, so both
             // spellings are covered.
             std::string name(200, 'n');
             std::filesystem::create_directories(d + "/s/" + deep);
             disc_write(d + "/s/" + deep + "/" + name + ".bin", disc_raw(100, 2));
             disc_write(d + "/s/t2.bin", audio_sectors(40, 2));
             return cue(d, "s/disc.cue",
                        "FILE \"" + deep + "/" + name + ".bin\" BINARY\n TRACK 01 MODE2/2352\n"
                        " INDEX 01 00:00:00\nFILE t2.bin BINARY\n TRACK 02 AUDIO\n"
                        " INDEX 01 00:00:00\n");
         },
         1, 2, 140, {{0, 100, 2, true}, {100, 140, 0, true, 100 * 2352}}},
        {"WAV tracks beside an image, numbered from 2, the second with its 2-second gap",
         [](const std::string &d) {
             disc_write(d + "/g.iso", disc_iso(300));
             // An odd extra chunk and one byte past the last whole sector.
             disc_write(d + "/g_02.wav", disc_wave(concat(audio_sectors(200, 2), {0}), 5));
             // This file carries its own gap as 150 silent sectors. It begins at 651, where track
             // 2 ends, so the track starts at 801 and the offset still counts from 651. The 44
             // header bytes add no sector here: 651 + 250 = 901.
             disc_write(d + "/g_03.wav",
                        disc_wave(concat(disc_bytes(150 * 2352), audio_sectors(100, 3))));
             return d + "/g.iso";
         },
         1, 3, 901,
         {{0, 300, 1, true},
          {450, 651, 0, true, 450 * 2352 - disc_wave_data_position(5)},
          {801, 901, 0, true, 651 * 2352 - 44}}},
        {"a cartridge with a sheet beside it: no disc image, but a disc in the drive",
         [](const std::string &d) {
             disc_write(d + "/m2.bin", disc_raw(100, 2));
             disc_write(d + "/cart.md", disc_bytes(4096, 0x4E));
             cue(d, "cart.cue", mode2_sheet);
             return d + "/cart.md";
         },
         0, 1, 100, {{0, 100, 2, true}}},
        {"a file that is no disc and has no sheet",
         [](const std::string &d) {
             disc_write(d + "/cart.md", disc_bytes(4096, 0x4E));
             return d + "/cart.md";
         },
         0, 0, 0, {}},
        {"a raw image whose mode byte is neither 1 nor 2 is no disc",
         [](const std::string &d) {
             // The sync bytes and sector time are valid here, so the mode byte alone decides the
             // outcome.
             disc_write(d + "/a.bin", disc_raw(100, 3));
             return d + "/a.bin";
         },
         0, 0, 0, {}},
        {"a sheet that yields no track is neither disc nor cartridge",
         [](const std::string &d) {
             disc_write(d + "/m2.bin", disc_raw(100, 2));
             // The file opens, but without a TRACK line it yields nothing. The result is -1 and
             // not 0, so that the sheet's text is not taken for a cartridge.
             return cue(d, "s.cue", "REM nothing here\nFILE \"m2.bin\" BINARY\n");
         },
         -1, 0, 0, {}},
        {"a path that does not open",
         [](const std::string &d) { return d + "/missing.iso"; }, -1, 0, 0, {}},
    };
    return cases;
}

class CdDisc : public ::testing::Test {
protected:
    // The drive is a global that outlives the test, so it is closed here even when an ASSERT
    // leaves a test early. Tests that close the disc themselves close it a second time here.
    void TearDown() override { cd_drive_close_disc(); }
    // The 16 bytes past the header stay zero except in the test that plants the end of a product
    // code there.
    std::uint8_t header_[cd_disc_header_size + 16] = {};
};

TEST_F(CdDisc, OpensEachCaseIntoItsTrackTable)
{
    for (const disc_case &c : disc_cases()) {
        SCOPED_TRACE(c.name);
        // disc_test_folder empties the test's folder on every call, so a case never sees files of
        // the one before. The loop variable must stay a reference, or the subtraction would give
        // no index.
        std::string folder = disc_test_folder() + "/" + std::to_string(&c - disc_cases().data());
        std::filesystem::create_directories(folder);
        std::string path = c.make(folder);
        EXPECT_EQ(cd_drive_open_disc(path.c_str(), header_), c.result);
        EXPECT_EQ(cd_drive.disc_loaded, c.track_count > 0 ? 1u : 0u);
        EXPECT_EQ(cd_drive.track_count, c.track_count);
        EXPECT_EQ(cd_drive.end_of_disc, c.end_of_disc);
        // Only the listed tracks are compared; the count and the end of the disc above cover the
        // rest of a long table.
        for (std::size_t i = 0; i < c.tracks.size(); ++i) {
            SCOPED_TRACE("track " + std::to_string(i + 1));
            const cd_track &t = cd_drive.tracks[i];
            const expected_track &e = c.tracks[i];
            EXPECT_EQ(t.start, e.start);
            EXPECT_EQ(t.end, e.end);
            EXPECT_EQ(t.type, e.type);
            EXPECT_EQ(t.file != nullptr, e.has_file);
            if (e.offset) {
                EXPECT_EQ(t.offset, *e.offset);
            }
        }
        // Closing must reset the table, or the next case could pass or fail on tracks left over
        // from this one.
        cd_drive_close_disc();
        EXPECT_EQ(cd_drive.track_count, 0);
        EXPECT_EQ(cd_drive.disc_loaded, 0u);
    }
}

TEST_F(CdDisc, HandsTheFirstUserBytesOfSectorZeroToTheLoader)
{
    const std::string d = disc_test_folder();
    const disc_bytes iso = disc_iso(200, "GM KRVX-0001", 0x64);
    disc_write(d + "/a.iso", iso);
    disc_write(d + "/r1.bin", disc_raw(200, 1));
    disc_write(d + "/r2.bin", disc_raw(200, 2));
    disc_write(d + "/d.bin", disc_raw(200, 1));
    cue(d, "d.cue", "FILE \"d.bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\n");
    struct {
        const char *file;
        // The header is taken from byte 16 of a raw sector. In mode 2 the 8 bytes of subheader
        // come first there, which moves the text to 8.
        std::size_t user_offset; // where the user data starts in its sector
    } cases[] = {{"a.iso", 0}, {"r1.bin", 0}, {"r2.bin", 8}, {"d.cue", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(cd_drive_open_disc((d + "/" + c.file).c_str(), header_), 1);
        EXPECT_EQ(std::memcmp(header_ + c.user_offset, "SEGADISCSYSTEM", 14), 0);
        if (c.user_offset == 0) {
            // The comparison stops at 0x200 because the region byte at 0x20B differs: 0x64 in the
            // image, 0x20 in the raw files.
            EXPECT_EQ(std::memcmp(header_, iso.data(), 0x200), 0);
            EXPECT_EQ(header_[0x20B], std::string(c.file) == "a.iso" ? 0x64 : 0x20);
        }
    }
}

TEST_F(CdDisc, SearchesTheProductCodeOnlyWithinTheHeader)
{
    // The code's last characters lie just past the 528 header bytes, in the caller's memory.
    const std::string d = disc_test_folder();
    disc_bytes iso = disc_iso(100);
    // Blanks out the usual product code, so that nothing but the split one could match.
    std::memset(iso.data() + 0x180, ' ', cd_disc_header_size - 0x180);
    std::memcpy(iso.data() + cd_disc_header_size - 5, "MK-44", 5);
    disc_write(d + "/a.iso", iso);
    // Together with the "MK-44" that ends the header, these bytes spell MK-4410, the code with a
    // built-in table. A search running past the header would find it and give 26 tracks.
    std::memcpy(header_ + cd_disc_header_size, "10", 3);
    ASSERT_EQ(cd_drive_open_disc((d + "/a.iso").c_str(), header_), 1);
    EXPECT_EQ(cd_drive.track_count, 99); // dummy tracks, not the 26 of the table
}

// Counts every file the disc opens and every close of one.
int opened_files = 0;
int closed_files = 0;

// Wraps the real stream in a second one whose close can be counted. A file that does not open is
// not counted, since there is nothing to close.
std::FILE *counting_open(const char *path)
{
    std::FILE *real = std::fopen(path, "rb");
    if (!real)
        return nullptr;
    ++opened_files;
    cookie_io_functions_t io = {};
    // The callbacks are plain function pointers and cannot capture anything, so the real stream
    // travels as the cookie and the counters live outside the function.
    io.read = [](void *c, char *buf, std::size_t n) -> ssize_t {
        return static_cast<ssize_t>(std::fread(buf, 1, n, static_cast<std::FILE *>(c)));
    };
    // fopencookie expects the new absolute position back through pos, whichever origin the seek
    // was relative to.
    io.seek = [](void *c, off64_t *pos, int whence) -> int {
        if (fseeko(static_cast<std::FILE *>(c), *pos, whence) != 0)
            return -1;
        *pos = ftello(static_cast<std::FILE *>(c));
        return 0;
    };
    io.close = [](void *c) -> int {
        ++closed_files;
        return std::fclose(static_cast<std::FILE *>(c));
    };
    return fopencookie(real, "rb", io);
}

TEST_F(CdDisc, ClosesEveryFileOnce)
{
    const std::string d = disc_test_folder();
    disc_write(d + "/a.bin", concat(disc_raw(100, 1), audio_sectors(300, 2)));
    disc_write(d + "/b.bin", audio_sectors(100, 3));
    disc_write(d + "/gone.wav", disc_bytes(12, 0));
    // 96 bytes for each of the 500 sectors that a.bin and b.bin make up together.
    disc_write(d + "/b.sub", disc_bytes(96 * 500, 0));
    // Three tracks share a.bin; a FILE line without a track and a rejected WAVE file are
    // given up while the sheet is read.
    cue(d, "a.cue",
        "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\n"
        " TRACK 02 AUDIO\n INDEX 01 00:02:00\n TRACK 03 AUDIO\n INDEX 01 00:03:00\n"
        "FILE \"a.bin\" BINARY\nFILE \"b.bin\" BINARY\n TRACK 04 AUDIO\n INDEX 01 00:00:00\n"
        "FILE \"gone.wav\" WAVE\n");
    opened_files = closed_files = 0;
    auto *real_open = cd_disc_open_file;
    // The hook is global. The checks up to its restoring are EXPECTs, because an ASSERT would
    // return and leave the counting version in place for later tests.
    cd_disc_open_file = counting_open;
    int result = cd_drive_open_disc((d + "/a.cue").c_str(), header_);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(cd_drive.track_count, 4);
    EXPECT_NE(cd_drive.subcode_file, nullptr); // named after the last FILE entry
    cd_drive_close_disc();
    cd_disc_open_file = real_open;
    EXPECT_EQ(opened_files, 6); // the sheet, a.bin twice, b.bin, gone.wav, b.sub
    EXPECT_EQ(closed_files, opened_files);
}

TEST(CdDiscNames, NewExtensionsReplaceTheLastComponentsOrAreAppended)
{
    // Both kinds of slash end the folder part, only the last dot of the name counts, and a dot
    // that begins the name starts no extension.
    struct {
        const char *path, *ext, *expected;
    } cases[] = {
        {"games/disc.iso", ".cue", "games/disc.cue"},
        {"games.v2/disc", ".cue", "games.v2/disc.cue"}, // a dot in a folder name is no extension
        {"d", ".cue", "d.cue"},                         // a short name gets the extension added
        {"x.tar.gz", ".sub", "x.tar.sub"},
        {"dir\\disc.bin", ".cue", "dir\\disc.cue"},
        {"/tmp/.hidden", ".cue", "/tmp/.hidden.cue"},
        {"games/", ".cue", ""}, // no file name: never ".cue" alone
        {"", ".cue", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cd_disc_replace_extension(c.path, c.ext), c.expected) << c.path;
}

} // namespace
