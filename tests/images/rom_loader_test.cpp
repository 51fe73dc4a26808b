// Image loading: real homebrew headers, every container and dump format of one image, copier
// headers, console by name ending, patches, region detection, 8-bit headers, boot ROMs and
// the light-gun titles.
#include "image_files.h"
#include "testdata.h"

#include "core/cart/cartridge.h"
#include "core/cd/cd_drive.h"
#include "core/cd/cd_unit.h"
#include "core/console.h"
#include "core/core_settings.h"
#include "core/input/input.h"
#include "core/rom_loader.h"
#include "core/system.h"
#include "core/video/vdp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The loaded image in file order, read back from the host-order store.
bytes loaded_image()
{
    // rom_size bytes are copied, so the result also shows how long the loader thinks the image is.
    bytes out(cartridge.rom_size);
    // For the 68000 consoles the store holds 16-bit words in host order, so file byte 0 is read
    // from rom[1] and file byte 1 from rom[0]. For the other consoles the store is read in file
    // order. The choice rests on system_type, so call this only after a load has set it.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = cartridge.rom[system_is_68k_family(system_type) ? i ^ 1 : i];
    return out;
}

// Builds the copier layout that the loader has to undo. In each 16 KB block the odd bytes fill the
// first 8 KB and the even bytes the second: plain[1] goes to out[0], plain[3] to out[1], and
// plain[0] to out[0x2000].
bytes interleave(const bytes &plain)
{
    // Starting from a full copy leaves a tail shorter than 0x4000 bytes in plain order, which the
    // partial-block test relies on.
    bytes out = plain;
    for (std::size_t block = 0; block + 0x4000 <= plain.size(); block += 0x4000)
        for (std::size_t i = 0; i < 0x2000; ++i) {
            out[block + i] = plain[block + 2 * i + 1];
            out[block + 0x2000 + i] = plain[block + 2 * i];
        }
    return out;
}

// Exchanges the two bytes of each pair, as in a dump with the wrong word order. The argument is
// taken by value, so the caller's image stays intact for comparison; an unpaired last byte stays
// where it is.
bytes swapped(bytes b)
{
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        std::swap(b[i], b[i + 1]);
    return b;
}

class RomLoader : public ::testing::Test {
protected:
    // The loader works on globals that outlive a test, so the ones a test may change are put back
    // here. Ports saved for a gun title, for instance, would otherwise be restored by a load in a
    // later test. The cartridge store and the CD unit are not reset, so a test must load or set
    // what it checks.
    void SetUp() override
    {
        core_settings = {};
        input_state = {};
        saved_port_system[0] = saved_port_system[1] = -1;
        boot_rom_flags = 0;
    }
    // Tests write and load by bare relative names, and several need a file such as bios_CD_U.bin
    // to be absent, so files of one test must not be visible to the next.
    scratch_dir dir;
};

} // namespace

TEST_F(RomLoader, HomebrewHeadersParse)
{
    struct rom_case {
        const char *file;
        std::uint16_t header_checksum, computed_checksum;
    };
    // Computed checksums measured independently over the files.
    const rom_case cases[] = {
        {"2048.bin", 0x0000, 0x8182},        {"console.bin", 0x00D2, 0xE757},
        {"fading-test.bin", 0xB287, 0x47C8}, {"scaling.bin", 0xDEC3, 0x1A30},
        {"sega-logo.bin", 0xC3C6, 0x8135},
    };
    // In all five files the header's checksum differs from the computed one, so this also shows
    // that a mismatch does not stop a load.
    for (const rom_case &c : cases) {
        std::string rel = std::string("roms/") + c.file;
        KRVX_REQUIRE_TESTDATA(rel);
        ASSERT_EQ(rom_load_image(testdata_path(rel).c_str(), nullptr), 1) << c.file;
        EXPECT_EQ(system_type, system_md) << c.file;
        EXPECT_EQ(rom_system_type, system_md);
        EXPECT_EQ(cartridge.rom_size, 131072u);
        EXPECT_STREQ(rom_info.console_type, "SEGA MEGA DRIVE ");
        EXPECT_EQ(std::string(rom_info.maker_date, 3), "(C)");
        // The name fields come back with their padding reduced to a single blank, while the
        // country field below keeps its padding.
        EXPECT_STREQ(rom_info.domestic_name, "SAMPLE PROGRAM ");
        EXPECT_STREQ(rom_info.international_name, "SAMPLE PROGRAM ");
        EXPECT_STREQ(rom_info.rom_type, "GM");
        EXPECT_STREQ(rom_info.product_code, " 00000000-00");
        EXPECT_EQ(rom_info.header_checksum, c.header_checksum) << c.file;
        EXPECT_EQ(rom_info.computed_checksum, c.computed_checksum) << c.file;
        EXPECT_STREQ(rom_info.country, "JUE             ");
        EXPECT_EQ(rom_info.peripherals, 0x0001); // J; D is no device letter
        EXPECT_EQ(rom_info.rom_start, 0u);
        EXPECT_EQ(rom_info.rom_end, 0xFFFF0F00u); // 00 0F FF FF in file order
        EXPECT_EQ(console_region, 0x80);          // J, U, E: USA
        EXPECT_EQ(vdp_pal, 0);
        EXPECT_EQ(master_clock_rate, master_clock_rate_ntsc);
        // Host-order words: the byte at 68000 address A sits at A ^ 1.
        EXPECT_EQ(cartridge.rom[0x100 ^ 1], 'S');
        EXPECT_EQ(cartridge.rom[0x101 ^ 1], 'E');
    }
}

TEST_F(RomLoader, EveryContainerAndDumpFormatLoadsTheSameBytes)
{
    KRVX_REQUIRE_TESTDATA("roms/2048.bin");
    bytes image = read_file(testdata_path("roms/2048.bin"));
    ASSERT_EQ(image.size(), 131072u);

    bytes copier(512, 0);
    bytes smd = copier;
    // Only the image is interleaved. The 512-byte header goes in front afterwards, so the blocks
    // count from the end of the header, not from the start of the file.
    bytes inter = interleave(image);
    smd.insert(smd.end(), inter.begin(), inter.end());
    // This container is a 4-byte mark, the image with every byte XORed with 0x40, and one extra
    // byte at the end. The loader must drop 5 bytes in all to get back to 131072.
    bytes mdx{'M', 'D', 'X', '!'};
    for (std::uint8_t b : image)
        mdx.push_back(b ^ 0x40);
    mdx.push_back(0x99);

    write_file("plain.bin", image);
    write_file("game.gz", gzip_bytes(image));
    // The second entry is a small .sms file: if the loader took it, both the console type and the
    // bytes would be wrong.
    write_zip("game.zip", {{"game.bin", image}, {"other.sms", bytes(100, 1)}});
    write_file("swapped.bin", swapped(image));
    write_file("copier.bin", smd);
    write_file("game.mdx", mdx);
    // The word order has to be repaired after unpacking too, not only for a bare file.
    write_zip("swapped.zip", {{"swapped.bin", swapped(image)}});

    for (const char *name :
         {"plain.bin", "game.gz", "game.zip", "swapped.bin", "copier.bin", "game.mdx",
          "swapped.zip"}) {
        ASSERT_EQ(rom_load_image(name, nullptr), 1) << name;
        EXPECT_EQ(system_type, system_md) << name;
        EXPECT_EQ(loaded_image(), image) << name;
        // The checksum matches the one for the plain file, so it is computed after unpacking and
        // reordering.
        EXPECT_EQ(rom_info.computed_checksum, 0x8182) << name;
    }
}

TEST_F(RomLoader, CopierHeaderIsRemovedOnlyWithoutTheSignature)
{
    bytes image = make_md_image(1 << 20);
    // The header is filled with 0xEE here and with zeros in the container test, and must go in
    // both cases, so its contents cannot be what gives it away. The file is 1 MB + 512 bytes long
    // and has no "SEGA" at 0x100.
    bytes with_header(512, 0xEE);
    bytes inter = interleave(image);
    with_header.insert(with_header.end(), inter.begin(), inter.end());
    write_file("smd.bin", with_header);
    ASSERT_EQ(rom_load_image("smd.bin", nullptr), 1);
    EXPECT_EQ(cartridge.rom_size, 1u << 20);
    EXPECT_EQ(loaded_image(), image);

    // "SEGA" at 0x100: an odd multiple of 512 is kept as it is.
    bytes signed_image = make_md_image((1 << 20) + 512);
    write_file("signed.bin", signed_image);
    ASSERT_EQ(rom_load_image("signed.bin", nullptr), 1);
    EXPECT_EQ(loaded_image(), signed_image);

    // A partial last block stays as it is.
    bytes odd = make_md_image(0x4000 * 3 + 0x1000);
    bytes odd_file(512, 0);
    bytes odd_inter = interleave(odd);
    odd_file.insert(odd_file.end(), odd_inter.begin(), odd_inter.end());
    // Guards the test's own setup: 0xD000 + 512 bytes leaves 512 over a multiple of 1024, the
    // length that marks a copier header.
    ASSERT_EQ(odd_file.size() % 1024, 512u);
    write_file("partial.bin", odd_file);
    ASSERT_EQ(rom_load_image("partial.bin", nullptr), 1);
    EXPECT_EQ(loaded_image(), odd);
}

// A 4 MB game in the copier format is 4 MB and 512 bytes long: it fills the cartridge once its
// header is off, so nothing of it is cut, whatever holds the file.
TEST_F(RomLoader, FourMegabyteCopierImageLoadsWholeAndUncut)
{
    const bytes image = make_md_image(4u << 20, "BIG COPIER GAME");
    bytes file(512, 0);
    file[0] = 0x00; // the copier's block count, 256 blocks of 16 KB, in one byte
    file[1] = 0x03;
    file[8] = 0xAA;
    file[9] = 0xBB;
    const bytes inter = interleave(image);
    file.insert(file.end(), inter.begin(), inter.end());
    // 4194304 + 512. The file is longer than the cartridge although the image in it is not, so the
    // length limit must apply after the header is removed; otherwise the last 512 bytes would be
    // lost.
    ASSERT_EQ(file.size(), 4194816u);
    write_file("big.smd", file);
    write_file("big.smd.gz", gzip_bytes(file));
    write_zip("big.zip", {{"big.smd", file}});
    for (const char *name : {"big.smd", "big.smd.gz", "big.zip"}) {
        ASSERT_EQ(rom_load_image(name, nullptr), 1) << name;
        EXPECT_EQ(cartridge.rom_size, 4u << 20) << name;
        // Zero means nothing was cut; a cut image reports the length that was kept.
        EXPECT_EQ(rom_last_load.image_cut_to, 0u) << name;
        EXPECT_STREQ(rom_info.domestic_name, "BIG COPIER GAME ") << name;
        EXPECT_EQ(loaded_image(), image) << name;
    }
}

// Two of these files have contents but nothing left once the wrapping is off: 512 bytes are all
// header, and 5 bytes of .mdx are the 4-byte mark and the trailing byte.
TEST_F(RomLoader, ImagesThatEndUpEmptyAreNothingRead)
{
    write_file("header_only.bin", bytes(512, 0));
    write_file("short.mdx", {1, 2, 3, 4, 5});
    write_file("empty.bin", {});
    for (const char *name : {"header_only.bin", "short.mdx", "empty.bin", "missing.bin"}) {
        // Set again for each name, because a load clears bits of it. From 0xF0 the bits 0x10, 0x20
        // and 0x40 must go and 0x80 must stay.
        boot_rom_flags = 0xF0;
        EXPECT_EQ(rom_load_image(name, nullptr), 0) << name;
        // For a file that does not exist only the return value is checked, not what becomes of the
        // flags and the old image size.
        if (std::strcmp(name, "missing.bin") != 0) {
            EXPECT_EQ(boot_rom_flags, 0x80) << name; // BIOS flags cleared
            EXPECT_EQ(cartridge.rom_size, 0u) << name;
        }
    }
}

TEST_F(RomLoader, ConsoleFollowsTheNameEnding)
{
    struct ending_case {
        const char *name;
        std::uint8_t type;
    };
    // The match ignores case and looks at the last letters only, so "c.xgG" counts as a .gg name.
    // An ending that is not listed for an 8-bit console, such as .bin or .md, gives a Mega Drive.
    const ending_case cases[] = {
        {"a.gg", system_gg},    {"b.GG", system_gg},   {"c.xgG", system_gg},
        {"d.sms", 0x21},        {"e.SmS", 0x21},       {"f.sg", system_sg1000},
        {"g.SG", system_sg1000}, {"h.bin", system_md}, {"i.md", system_md},
    };
    for (const ending_case &c : cases) {
        // All-zero contents hold no header, so the name alone can decide the console.
        write_file(c.name, bytes(0x8000, 0));
        ASSERT_EQ(rom_load_image(c.name, nullptr), 1) << c.name;
        EXPECT_EQ(system_type, c.type) << c.name;
    }
}

TEST_F(RomLoader, ConsoleOfAPackedImageFollowsTheNameInside)
{
    // The bytes follow a pattern, so a wrong archive entry or a shifted start shows up in the
    // comparison.
    bytes image(0x8000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 3);
    // The console comes from the name left when .gz is taken off, again without regard to case.
    write_file("a.sms.gz", gzip_bytes(image));
    write_file("b.GG.gz", gzip_bytes(image));
    write_file("c.sg.gz", gzip_bytes(image));
    // The image is not the first entry: a text file precedes it here, and a directory entry in the
    // next archive.
    write_zip("d.zip", {{"readme.txt", bytes(300, 'r')}, {"d.sms", image}});
    write_zip("e.zip", {{"e/", {}}, {"e/e.gg", image}});
    const struct {
        const char *name;
        std::uint8_t type;
    } cases[] = {
        {"a.sms.gz", 0x21}, {"b.GG.gz", system_gg}, {"c.sg.gz", system_sg1000},
        {"d.zip", 0x21},    {"e.zip", system_gg},
    };
    // Captured only to keep the loader's messages out of the test output; the text is dropped
    // after the loop.
    testing::internal::CaptureStderr(); // which entry each archive gives
    for (const auto &c : cases) {
        ASSERT_EQ(rom_load_image(c.name, nullptr), 1) << c.name;
        EXPECT_EQ(system_type, c.type) << c.name;
        EXPECT_EQ(loaded_image(), image) << c.name;
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(RomLoader, ImageLongerThanTheCartridgeIsCutAndSaysSo)
{
    const std::size_t room = 4u << 20;
    // Two bytes over the limit keeps the length even, and it is no odd multiple of 512, so the
    // copier-header rule plays no part.
    const bytes longer = make_md_image(room + 2);
    const bytes exact = make_md_image(room);
    write_file("long.bin", longer);
    write_file("long.bin.gz", gzip_bytes(longer));
    write_zip("long.zip", {{"long.bin", longer}});
    write_file("exact.bin", exact);
    for (const char *name : {"long.bin", "long.bin.gz", "long.zip"}) {
        ASSERT_EQ(rom_load_image(name, nullptr), 1) << name;
        EXPECT_EQ(cartridge.rom_size, room) << name;
        EXPECT_EQ(rom_last_load.image_cut_to, room) << name;
        EXPECT_EQ(loaded_image(), bytes(longer.begin(), longer.begin() + room)) << name;
    }
    // An image that fills the cartridge exactly is not cut. Coming after three cut loads, this
    // also shows that image_cut_to is reset by the next load.
    ASSERT_EQ(rom_load_image("exact.bin", nullptr), 1);
    EXPECT_EQ(rom_last_load.image_cut_to, 0u);
}

TEST_F(RomLoader, EightBitCopierHeaderIsDroppedWithoutDeinterleaving)
{
    bytes image(0x8000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 13);
    // 0x8000 + 512 bytes gives the same length remainder as a Mega Drive copier file. The image
    // behind the header is in plain order, so deinterleaving it would scramble it.
    bytes file(512, 0xCC);
    file.insert(file.end(), image.begin(), image.end());
    write_file("game.sms", file);
    ASSERT_EQ(rom_load_image("game.sms", nullptr), 1);
    EXPECT_EQ(loaded_image(), image);
}

TEST_F(RomLoader, StaleBytesOfAnEarlierImageAreGone)
{
    write_file("big.bin", make_md_image(0x20000, "BIG NAME"));
    ASSERT_EQ(rom_load_image("big.bin", nullptr), 1);
    bytes tiny = make_md_image(0x200);
    // The cut falls 16 bytes into the domestic name at 0x120. The name still reads, but the
    // country field at 0x1F0 and the checksummed data from 0x200 on lie beyond the end and must
    // come out empty and 0, not left over from the larger image.
    tiny.resize(0x130);
    write_file("tiny.bin", tiny);
    ASSERT_EQ(rom_load_image("tiny.bin", nullptr), 1);
    EXPECT_STREQ(rom_info.domestic_name, "TEST CART ");
    EXPECT_STREQ(rom_info.country, "");
    EXPECT_EQ(rom_info.computed_checksum, 0);
    // Checked up to the length of the earlier image, far beyond the new one, since leftovers would
    // sit there.
    for (std::size_t i = 0x130; i < 0x20000; ++i)
        ASSERT_EQ(cartridge.rom[i], 0) << i;
}

TEST_F(RomLoader, PatchesChangeTheImageAndItsLength)
{
    bytes image = make_md_image(0x10000);
    write_file("game.bin", image);
    // After "PATCH" a record is a 3-byte offset, a 2-byte length and the data, high bytes first:
    // offset 0x002000, length 2, bytes AB CD. "EOF" ends the list.
    bytes inside{'P', 'A', 'T', 'C', 'H', 0, 0x20, 0x00, 0, 2, 0xAB, 0xCD, 'E', 'O', 'F'};
    // Length 0 marks a run: a 2-byte count and one fill byte follow. Here 0x100 bytes of 0x5A
    // start at 0x10000, just past the image, so it grows to 0x10100 bytes.
    bytes beyond{'P', 'A', 'T', 'C', 'H', 0x01, 0x00, 0x00, 0, 0, 0x01, 0x00, 0x5A, 'E', 'O', 'F'};
    // The same record as in the first patch, but without the closing "EOF".
    bytes broken{'P', 'A', 'T', 'C', 'H', 0, 0x20, 0x00, 0, 2, 0xAB, 0xCD};
    bytes no_records{'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F'};
    // A good record before one that would write past the 4 MB window.
    bytes half_good{'P', 'A', 'T', 'C', 'H', 0, 0x20, 0x00, 0, 2, 0xAB, 0xCD,
                    0x3F, 0xFF, 0xFF, 0, 1, 0x5A, 'E', 'O', 'F'};
    write_file("inside.ips", inside);
    write_file("beyond.ips", beyond);
    write_file("broken.ips", broken);
    write_file("none.ips", no_records);
    write_file("half_good.ips", half_good);
    write_file("empty.ips", {});

    ASSERT_EQ(rom_load_image("game.bin", "inside.ips"), 1);
    EXPECT_EQ(cartridge.rom_size, 0x10000u);
    // Patch offsets count in file order, so the expected bytes are set at 0x2000 and 0x2001
    // without the word swap of the store.
    bytes expected = image;
    expected[0x2000] = 0xAB;
    expected[0x2001] = 0xCD;
    EXPECT_EQ(loaded_image(), expected);

    ASSERT_EQ(rom_load_image("game.bin", "beyond.ips"), 1);
    EXPECT_EQ(cartridge.rom_size, 0x10100u);
    EXPECT_EQ(loaded_image()[0x100FF], 0x5A);

    // A rejected patch leaves the game to run as it is, without even its good records.
    for (const char *patch :
         {"none.ips", "empty.ips", "missing.ips", "broken.ips", "half_good.ips"}) {
        // The load still returns 1. The image is read afresh from its file each time, so changes
        // made by the two good patches above do not carry over.
        ASSERT_EQ(rom_load_image("game.bin", patch), 1) << patch;
        EXPECT_EQ(loaded_image(), image) << patch;
    }
}

TEST_F(RomLoader, MegaDriveRegionFromTheCountryField)
{
    // U wins over J, and J over E: "JUE" and "U  J" give 0x80, "E  J" gives 0x00. "EUR" and
    // "Europe" are exceptions that give 0xC0 in spite of their U. A field that names no region
    // falls back to 0x80. The country is a std::string because some cases contain NULs.
    struct region_case {
        std::string country;
        std::uint8_t region;
    };
    // All four characters count, a NUL among them too (its code sets no bit).
    const region_case cases[] = {
        {"JUE", 0x80},  {"E", 0xC0},    {"8", 0xC0},    {"2", 0x40},    {"", 0x80},
        {"E  J", 0x00}, {"U  J", 0x80}, {"J", 0x00},    {"EUR", 0xC0},  {"Europe", 0xC0},
        {"jap", 0x00},  {"USA", 0x80},  {"4", 0x80},    {"1", 0x00},    {"F", 0x80},
        {"   U", 0x80}, {"JE", 0x00},   {"\xC1", 0x80},
        {std::string("\0E  ", 4), 0xC0}, {std::string("E\0\0J", 4), 0x00},
        {std::string("\0\x02  ", 4), 0x40},
    };
    for (const region_case &c : cases) {
        bytes img = make_md_image(0x400, "X", "GM 00000000-00", c.country);
        // No image is loaded here, so system_type must be set by hand; it decides which kind of
        // header rom_parse_header looks for.
        system_type = system_md;
        rom_parse_header(img.data(), img.size());
        rom_detect_region(img.data());
        SCOPED_TRACE(::testing::PrintToString(c.country));
        EXPECT_EQ(console_region, c.region);
        EXPECT_EQ(rom_detected_region, c.region);
        // Bit 6 of the region selects PAL: 0xC0 and 0x40 give 1, 0x80 and 0x00 give 0.
        EXPECT_EQ(vdp_pal, (c.region >> 6) & 1);
    }
    // This product code overrides the country field: "U" alone would give 0x80.
    bytes eu = make_md_image(0x400, "X", "GM T-69046-50", "U");
    rom_parse_header(eu.data(), eu.size());
    rom_detect_region(eu.data());
    EXPECT_EQ(console_region, 0xC0);
}

TEST_F(RomLoader, RegionSettingsOverrideTheImage)
{
    bytes img = make_md_image(0x400, "X", "GM 00000000-00", "U");
    system_type = system_md;
    rom_parse_header(img.data(), img.size());
    // The first three values are settings, where 0 means no override; the rest are results.
    // Picture mode and clock are separate: {2, 1, 0} forces region 0xC0 and an NTSC picture, yet
    // the clock stays PAL because it follows the region, not vdp_mode.
    struct setting_case {
        std::uint8_t region_detect, vdp_mode, master_clock;
        std::uint8_t region, pal;
        std::uint32_t clock;
    };
    const setting_case cases[] = {
        {0, 0, 0, 0x80, 0, master_clock_rate_ntsc}, {2, 0, 0, 0xC0, 1, master_clock_rate_pal},
        {4, 0, 0, 0x40, 1, master_clock_rate_pal},  {3, 0, 0, 0x00, 0, master_clock_rate_ntsc},
        {2, 1, 0, 0xC0, 0, master_clock_rate_pal},  {0, 2, 1, 0x80, 1, master_clock_rate_ntsc},
        {0, 0, 2, 0x80, 0, master_clock_rate_pal},
    };
    for (const setting_case &c : cases) {
        core_settings.region_detect = c.region_detect;
        core_settings.vdp_mode = c.vdp_mode;
        core_settings.master_clock = c.master_clock;
        rom_detect_region(img.data());
        EXPECT_EQ(console_region, c.region);
        EXPECT_EQ(vdp_pal, c.pal);
        EXPECT_EQ(master_clock_rate, c.clock);
        EXPECT_EQ(rom_detected_region, 0x80); // the image's own region is kept
    }
}

TEST_F(RomLoader, EightBitHeaderFields)
{
    bytes img(0x8000, 0);
    // The 8-bit header takes the last 16 bytes of the 32 KB image. The checksum at 0x7FFA is
    // stored low byte first, so 34 12 reads as 0x1234.
    std::memcpy(img.data() + 0x7FF0, "TMR SEGA", 8);
    img[0x7FFA] = 0x34;
    img[0x7FFB] = 0x12;
    img[0x7FFC] = 0x01;
    img[0x7FFD] = 0x70;
    img[0x7FFE] = 0x00;
    // The high half of this byte is the region and the low half the size: 4 is "SMS Export", and C
    // is 32 KB, hence a last address of 0x7FFF.
    img[0x7FFF] = 0x4C;
    system_type = 0x21;
    rom_parse_header(img.data(), img.size());
    EXPECT_STREQ(rom_info.country, "SMS Export");
    EXPECT_EQ(rom_info.rom_end, 0x7FFFu);
    EXPECT_STREQ(rom_info.product_code, "007001-0");
    EXPECT_EQ(rom_info.header_checksum, 0x1234);
    EXPECT_EQ(rom_info.computed_checksum, 0);

    // Region 9 and size 5 are not known values: the region is reported by number and rom_end
    // becomes 0.
    img[0x7FFF] = 0x95;
    // The high half is the leading part of the product code and the low half the version. With 70
    // and 01 from the two bytes before, read in reverse order, 0x23 gives "027001-3".
    img[0x7FFE] = 0x23;
    rom_parse_header(img.data(), img.size());
    EXPECT_STREQ(rom_info.country, "Unknown (9)");
    EXPECT_EQ(rom_info.rom_end, 0u);
    EXPECT_STREQ(rom_info.product_code, "027001-3");

    // The header must lie inside the image.
    rom_parse_header(img.data(), 0x7FF0);
    EXPECT_STREQ(rom_info.country, "");
    EXPECT_STREQ(rom_info.product_code, "");
}

TEST_F(RomLoader, MegaDriveBootRomIsFlaggedAndSwappedIntoHostWords)
{
    bytes image(2048);
    for (int i = 0; i < 2048; ++i)
        image[i] = static_cast<std::uint8_t>(i);
    // This text at 0x120 is what sets flag 0x80; the short image below lacks it and leaves the
    // flags unchanged.
    std::memcpy(&image[0x120], "GENESIS OS", 10);
    write_file("bios.bin", image);
    boot_rom_flags = 0;
    rom_load_md_boot_rom("bios.bin");
    EXPECT_EQ(boot_rom_flags, 0x80);
    EXPECT_EQ(boot_rom_image[0], 1);
    EXPECT_EQ(boot_rom_image[1], 0);
    EXPECT_EQ(boot_rom_image[0x120], 'E');
    EXPECT_EQ(boot_rom_image[0x121], 'G');

    // A short image without the text: the rest stays 0xFF, the flags are left alone.
    write_file("short.bin", {0x12, 0x34, 0x56});
    boot_rom_flags = 0x20;
    rom_load_md_boot_rom("short.bin");
    EXPECT_EQ(boot_rom_flags, 0x20);
    EXPECT_EQ(boot_rom_image[0], 0x34);
    EXPECT_EQ(boot_rom_image[1], 0x12);
    EXPECT_EQ(boot_rom_image[2], 0xFF);
    // With an odd length the last byte, file offset 2, still lands at its swapped place, index 3,
    // and index 2 keeps the 0xFF fill.
    EXPECT_EQ(boot_rom_image[3], 0x56);

    boot_rom_flags = 0;
    rom_load_md_boot_rom("absent.bin");
    EXPECT_EQ(boot_rom_flags, 0);
    // A missing file also wipes the image loaded before it.
    for (std::size_t i = 0; i < boot_rom_size; ++i)
        ASSERT_EQ(boot_rom_image[i], 0xFF) << i;
}

TEST_F(RomLoader, BootRomsLoadOncePerRegion)
{
    // rom_load_boot_rom returns the number of bytes loaded, -1 when that boot ROM is already in
    // place, and 0 when there is none to load.
    bytes bios(0x20000, 0);
    std::memcpy(bios.data() + 0x120, "WONDERMEGA2 BOOT", 16);
    bios[0] = 0x12;
    bios[1] = 0x34;
    write_file("bios_CD_U.bin", bios);
    write_file("bios.gg", bytes(0x400, 0x47));
    // The region picks the file name: 0x80 leads to bios_CD_U.bin.
    console_region = 0x80;
    EXPECT_EQ(rom_load_boot_rom(system_mcd), 0x20000);
    EXPECT_EQ(rom_load_boot_rom(system_mcd), -1);
    // SetUp left the flags at 0, so both bits come from this load and the repeated call did not
    // disturb them.
    EXPECT_EQ(boot_rom_flags, 0x10 | 0x08);
    EXPECT_EQ(cd_unit.bios_rom[0], 0x34); // host-order words
    EXPECT_EQ(cd_unit.bios_rom[1], 0x12);

    console_region = 0xC0; // another region's file, which is missing
    EXPECT_EQ(rom_load_boot_rom(system_mcd), 0);

    // No cartridge was loaded in this test, so its size is set by hand. The 8-bit boot ROM goes
    // into the cartridge's own store, at cart_sms_bios_offset.
    cartridge.rom_size = 0x8000;
    EXPECT_EQ(rom_load_boot_rom(system_gg), 0x400);
    EXPECT_EQ(boot_rom_flags & 0x40, 0x40);
    EXPECT_EQ(rom_load_boot_rom(system_gg), -1);
    EXPECT_EQ(cartridge.rom[cart_sms_bios_offset], 0x47);
    EXPECT_EQ(rom_load_boot_rom(0x21), 0); // no Master System BIOS file
    // The failed request also clears 0x40, the bit the Game Gear boot ROM had set a moment ago.
    EXPECT_EQ(boot_rom_flags & 0x60, 0);
    EXPECT_EQ(rom_load_boot_rom(system_md), 0);
}

TEST_F(RomLoader, CdBootRomImageStartsTheCdUnit)
{
    bytes image = make_md_image(0x20000);
    // "BR" in place of "GM" at 0x180 marks the image as a CD boot ROM. system_type then becomes
    // the CD system, while rom_system_type still says Mega Drive.
    image[0x180] = 'B';
    image[0x181] = 'R';
    write_file("boot.bin", image);
    ASSERT_EQ(rom_load_image("boot.bin", nullptr), 1);
    EXPECT_EQ(system_type, system_mcd);
    EXPECT_EQ(rom_system_type, system_md);
    EXPECT_EQ(cd_unit.boot_bank, 0);
    EXPECT_EQ(boot_rom_flags & 0x10, 0x10);
    // Both stores hold host-order words, so they can be compared directly without swapping.
    EXPECT_EQ(std::memcmp(cd_unit.bios_rom, cartridge.rom, cd_bios_rom_size), 0);
}

// A cue sheet beside a cartridge puts a disc in the CD unit's drive, and the unit starts with
// the cartridge in its slot; without the CD boot ROM nothing starts, as for a disc alone.
TEST_F(RomLoader, CartridgeWithACueSheetBesideItNeedsTheCdBootRom)
{
    bytes disc(20 * 2048, 0);
    std::memcpy(disc.data(), "SEGADISCSYSTEM", 14);
    write_file("disc.iso", disc);
    const std::string sheet = "FILE \"disc.iso\" BINARY\n  TRACK 01 MODE1/2048\n"
                              "    INDEX 01 00:00:00\n";
    write_file("cart.cue", bytes(sheet.begin(), sheet.end()));
    // Country "U" gives region 0x80 and so decides which boot ROM file is asked for.
    write_file("cart.bin", make_md_image(0x20000, "CART", "GM 00000000-00", "U"));

    EXPECT_EQ(rom_load_image("cart.bin", nullptr), 0);
    EXPECT_STREQ(rom_last_load.missing_boot_rom, "./bios_CD_U.bin");
    EXPECT_TRUE(rom_last_load.missing_boot_rom_for_sheet);
    // The failed start must not leave the disc in the drive.
    EXPECT_EQ(cd_drive.disc_loaded, 0u);

    write_file("bios_CD_U.bin", bytes(0x20000, 0x11));
    ASSERT_EQ(rom_load_image("cart.bin", nullptr), 1);
    // The pointer from the failed load must be cleared by the next one.
    EXPECT_EQ(rom_last_load.missing_boot_rom, nullptr);
    EXPECT_EQ(system_type, system_mcd);
    // Bank 64 means the unit starts with a cartridge in its slot; a CD boot ROM image loaded by
    // itself gives 0.
    EXPECT_EQ(cd_unit.boot_bank, 64);
    EXPECT_EQ(cd_drive.disc_loaded, 1u);
    // The drive is global and SetUp does not touch it, so without this the disc would stay in it
    // for later tests.
    cd_drive_close_disc();
}

TEST_F(RomLoader, ForcedSystemSetting)
{
    write_file("game.sms", bytes(0x8000, 0));
    write_file("game.bin", make_md_image(0x8000));
    // 0x80 turns the .sms image into system_pbc but leaves the Mega Drive image alone. 0x40 maps
    // to system_gg_sms, and 0x12 is taken as the console type itself.
    core_settings.forced_system = 0x80;
    ASSERT_EQ(rom_load_image("game.sms", nullptr), 1);
    EXPECT_EQ(system_type, system_pbc);
    ASSERT_EQ(rom_load_image("game.bin", nullptr), 1);
    EXPECT_EQ(system_type, system_md);
    core_settings.forced_system = 0x40;
    ASSERT_EQ(rom_load_image("game.sms", nullptr), 1);
    EXPECT_EQ(system_type, system_gg_sms);
    core_settings.forced_system = 0x12;
    ASSERT_EQ(rom_load_image("game.sms", nullptr), 1);
    EXPECT_EQ(system_type, 0x12);
}

TEST_F(RomLoader, LightGunTitlesSetThePortsAndRestoreThemLater)
{
    input_state.port_system[0] = 1;
    input_state.port_system[1] = 2;
    write_file("gun.bin", make_md_image(0x8000, "BODY COUNT"));
    write_file("plain.bin", make_md_image(0x8000, "PLAIN"));
    write_file("lethal.bin", make_md_image(0x8000, "LETHAL ENFORCERS II GUN FIGHTERS"));

    ASSERT_EQ(rom_load_image("gun.bin", nullptr), 1);
    EXPECT_EQ(input_state.port_system[1], 3);
    EXPECT_EQ(input_state.gun_offset_x, 68);
    EXPECT_EQ(input_state.gun_offset_y, -24);
    EXPECT_EQ(saved_port_system[0], 1);
    EXPECT_EQ(saved_port_system[1], 2);

    ASSERT_EQ(rom_load_image("lethal.bin", nullptr), 1);
    EXPECT_EQ(input_state.port_system[1], 4);
    EXPECT_EQ(input_state.gun_offset_x, 24);
    // Still the user's value 2, not the 3 that the first gun title had set. Loading two gun titles
    // in a row must not overwrite the saved ports, or the plain game below would get a gun port
    // back.
    EXPECT_EQ(saved_port_system[1], 2);

    ASSERT_EQ(rom_load_image("plain.bin", nullptr), 1);
    EXPECT_EQ(input_state.port_system[0], 1);
    EXPECT_EQ(input_state.port_system[1], 2);
    EXPECT_EQ(input_state.gun_offset_x, 0);
}

TEST_F(RomLoader, DiscPathReplacesOnlyTheLastExtension)
{
    struct path_case {
        const char *image, *disc;
    };
    // Only a dot inside the last path part counts, after either kind of slash, so "dir.v1/game"
    // keeps its directory name. A dot that starts the file name is not an extension: ".hidden"
    // becomes ".hidden.iso".
    const path_case cases[] = {
        {"game.bin", "game.iso"},
        {"dir.v1/game.bin", "dir.v1/game.iso"},
        {"dir.v1/game", "dir.v1/game.iso"},
        {"c:\\roms.old\\flux", "c:\\roms.old\\flux.iso"},
        {"a.b.c", "a.b.iso"},
        {"/x/.hidden", "/x/.hidden.iso"},
        {"", ".iso"},
    };
    for (const path_case &c : cases)
        EXPECT_EQ(rom_disc_path(c.image), c.disc) << c.image;
    // A path far longer than usual limits must come through whole, without being cut to a fixed
    // buffer.
    std::string long_path(5000, 'd');
    EXPECT_EQ(rom_disc_path((long_path + ".bin").c_str()), long_path + ".iso");
}

TEST_F(RomLoader, CartridgeWithDiscTitleStartsTheCdUnitWhenItsBootRomExists)
{
    write_file("flux.bin", make_md_image(0x8000, "FLUX", "GM 00000000-00", "U"));
    ASSERT_EQ(rom_load_image("flux.bin", nullptr), 1);
    // Unlike a cartridge with a cue sheet beside it, this title still runs without the CD boot
    // ROM, as a plain Mega Drive game.
    EXPECT_EQ(system_type, system_md); // no CD boot ROM here
    write_file("bios_CD_U.bin", bytes(0x20000, 0));
    ASSERT_EQ(rom_load_image("flux.bin", nullptr), 1);
    EXPECT_EQ(system_type, system_mcd);
    EXPECT_EQ(cd_unit.boot_bank, 64);
}

TEST_F(RomLoader, NameLookups)
{
    struct company_case {
        const char *maker, *name;
    };
    const company_case cases[] = {
        {"(C)T-95 1993.JAN", "Konami"}, {"(C)SEGA 1990.MAY", "SEGA"},
        {"(C)T-1  1991", "Takara"},     {"(C)     ", "Unknown"},
        {"(C)T-999", "Unknown"},        {"(C)ACLD 1992", "Ballistic"},
    };
    for (const company_case &c : cases) {
        // rom_company_name takes no argument and reads the maker field of rom_info, so each case
        // is written there first, limited to the size of the field.
        std::snprintf(rom_info.maker_date, sizeof rom_info.maker_date, "%s", c.maker);
        EXPECT_STREQ(rom_company_name(), c.name) << c.maker;
    }
    EXPECT_STREQ(rom_peripheral_name(0), "3B Joypad");
    EXPECT_STREQ(rom_peripheral_name(14), "Menacer");
    // 14 is the last index with a name; values on either side of the table must give "Unknown",
    // not read outside it.
    EXPECT_STREQ(rom_peripheral_name(15), "Unknown");
    EXPECT_STREQ(rom_peripheral_name(-1), "Unknown");
}
