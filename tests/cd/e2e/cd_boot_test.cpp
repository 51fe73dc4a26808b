// End to end: the project's CD boot program (tests/cd/boot) and a generated disc boot through
// the real loader and the CD frame. The two 68000s trade a handshake through the
// communication registers, the sub CPU reads sectors by DMA and host reads, the graphics ASIC
// draws a picture the main CPU shows by VDP DMA from word RAM, and the PCM chip and the drive
// sound. expected/draw.png is this core's own picture of the ASIC's work, kept so that a change
// shows, with no outside picture behind it: 256 x 224 pixels of the boot program's map of
// solid-colour 16 x 16 stamps in four rotations, its empty diagonal as a row of black squares,
// turned and slanted by the trace table (draw_setup in boot/sub.s); it was held by eye against
// that set-up.
#include "cd_boot_fixture.h"
#include "core/cd/cd_unit.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::uint16_t status_word(int n) { return cd_unit.registers[(0x20 + 2 * n) >> 1]; }

std::uint8_t program_ram_byte(std::uint32_t a) { return cd_unit.program_ram[a ^ 1]; }
std::uint8_t word_ram_byte(std::uint32_t a) { return cd_unit.word_ram_2m[a ^ 1]; }

std::string work_folder()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char &c : name)
        if (c == '/')
            c = '-';
    return std::string(KRVX_CD_E2E_OUTPUT) + "/" + name;
}

class CdBoot : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (started_)
            headless_stop();
        if (!saved_.empty())
            std::filesystem::current_path(saved_);
    }
    // Lays out the work folder, enters it (the loader reads the boot ROM from there) and
    // starts the console on image with pad 1 holding the mode's buttons.
    void boot(const char *image, cd_boot_mode mode, const cd_boot_disc &disc = {})
    {
        std::string error;
        folder_ = work_folder();
        ASSERT_TRUE(cd_boot_make_folder(folder_, disc, error)) << error;
        saved_ = std::filesystem::current_path().string();
        std::filesystem::current_path(folder_);
        ASSERT_TRUE(headless_start(image, error)) << error;
        started_ = true;
        headless_set_buttons(1, cd_boot_mode_buttons(mode));
    }
    // Runs frames and keeps the samples of those from `keep_from` on.
    std::vector<std::int16_t> run(int frames, int keep_from = 0)
    {
        std::vector<std::int16_t> samples;
        for (int f = 0; f < frames; ++f) {
            int n = headless_run_frame();
            if (f >= keep_from)
                samples.insert(samples.end(), headless_audio(), headless_audio() + 2 * n);
        }
        return samples;
    }
    std::string folder_;

private:
    std::string saved_;
    bool started_ = false;
};

// The main CPU's record of the handshake, the same for every way the unit boots.
void expect_handshake_done(std::uint16_t mode_number)
{
    EXPECT_EQ(cd_boot_main_word(cd_boot_result + 6), 0) << "the main CPU took an exception";
    EXPECT_NE(status_word(7), 0xDEAD) << "the sub CPU took an exception";
    EXPECT_EQ(cd_boot_main_word(cd_boot_result), mode_number);
    EXPECT_EQ(cd_boot_main_word(cd_boot_result + 2), 0x444E) << "the main CPU did not finish";
    EXPECT_EQ(status_word(0), 0x4F4B) << "the sub CPU did not finish";
    EXPECT_EQ(status_word(1), 0xECA8) << "ping 0x1357 answered inverted";
    EXPECT_EQ(status_word(2), 3) << "level-2 requests taken";
    EXPECT_EQ(cd_boot_main_word(cd_boot_result + 10), 3) << "level-2 flag cleared by each take";
    EXPECT_EQ(cd_boot_main_byte(cd_boot_result + 5), 0xAA) << "main flag 0x55 answered inverted";
    EXPECT_EQ(cd_boot_main_byte(cd_boot_result + 9) & 0x07, 0x01) << "word RAM back: 2M, RET";
    // The main CPU's copy of the status words equals the registers.
    for (int n = 0; n < 7; ++n)
        EXPECT_EQ(cd_boot_main_word(cd_boot_result + 16 + 2 * n), status_word(n)) << "status " << n;
}

struct boot_way {
    const char *name;
    const char *image;
    std::uint8_t boot_bank;
};

constexpr boot_way boot_ways[] = {
    {"DiscCueSheet", "disc.cue", 0},
    {"BootRomImage", "boot.bin", 0},
    {"CartridgeWithDisc", "cart.bin", 64}, // the disc beside it from the cue-sheet search
};

class CdBootWay : public CdBoot, public ::testing::WithParamInterface<boot_way> {};

TEST_P(CdBootWay, StartsTheSubCpuAndTradesTheHandshake)
{
    boot(GetParam().image, cd_boot_mode::handshake);
    run(20);
    EXPECT_EQ(cd_unit.boot_bank, GetParam().boot_bank);
    expect_handshake_done(1);
}

INSTANTIATE_TEST_SUITE_P(Ways, CdBootWay, ::testing::ValuesIn(boot_ways),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CdBoot, ReadsSectorsIntoProgramRamWordRamAndByHostReads)
{
    boot("disc.cue", cd_boot_mode::read);
    run(60);
    expect_handshake_done(2);
    EXPECT_EQ(status_word(3), 3) << "sectors read";
    EXPECT_EQ(status_word(4), 0xFFFF) << "host data after the transfer ended";
    // Headers: minutes, seconds, frames of sector + 150 in BCD, then the mode.
    const std::uint8_t headers[3][4] = {{0, 2, 0, 1}, {0, 2, 1, 1}, {0, 2, 2, 1}};
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(program_ram_byte(0x42000 + 4 * s + i), headers[s][i])
                << "sector " << s << " header byte " << i;
    struct copy {
        const char *how;
        int sector;
        std::uint8_t (*read)(std::uint32_t);
        std::uint32_t at;
    };
    const copy copies[] = {{"program RAM DMA", 0, program_ram_byte, 0x40000},
                           {"word RAM DMA", 1, word_ram_byte, 0x00000},
                           {"host reads", 2, program_ram_byte, 0x41000}};
    for (const copy &c : copies) {
        int wrong = 0, first = -1;
        for (int o = 0; o < 2048; ++o)
            if (c.read(c.at + o) != cd_boot_data_byte(c.sector, o) && wrong++ == 0)
                first = o;
        EXPECT_EQ(wrong, 0) << c.how << ": first wrong byte at " << first;
    }
}

// A tone's frequency from the rising zero crossings of the left channel.
double frequency(const std::vector<std::int16_t> &samples)
{
    int crossings = 0;
    for (std::size_t i = 2; i < samples.size(); i += 2)
        if (samples[i - 2] < 0 && samples[i] >= 0)
            ++crossings;
    return crossings * 44100.0 / static_cast<double>(samples.size() / 2);
}

int peak(const std::vector<std::int16_t> &samples)
{
    int p = 0;
    for (std::int16_t s : samples)
        p = std::max(p, std::abs(static_cast<int>(s)));
    return p;
}

TEST_F(CdBoot, PcmChannelPlaysItsSquareWaveAtThePitchOfItsStep)
{
    boot("disc.cue", cd_boot_mode::pcm);
    std::vector<std::int16_t> samples = run(90, 30);
    expect_handshake_done(4);
    // 32 samples a period at 50,000,000 / 1,536 Hz, and one more: at the loop sentinel the
    // chip plays the loop's first sample without stepping, so it sounds for two samples.
    EXPECT_NEAR(frequency(samples), 50e6 / 1536 / 33, 10);
    EXPECT_GT(peak(samples), 1000);
}

TEST_F(CdBoot, CdAudioPlaysTheSecondTrackFromTheStartTheDriveReports)
{
    boot("disc.cue", cd_boot_mode::cd_audio);
    std::vector<std::int16_t> samples = run(120, 60);
    expect_handshake_done(5);
    // Track 2 starts after the 16 data sectors: 00:02:16, digits tens first.
    EXPECT_EQ(status_word(3), 0x0000);
    EXPECT_EQ(status_word(4), 0x0002);
    EXPECT_EQ(status_word(5), 0x0106);
    EXPECT_NEAR(frequency(samples), 44100.0 / cd_boot_tone_period, 5);
    // Fader 0x2000: half volume, so the tone peaks at half its amplitude.
    EXPECT_NEAR(peak(samples), cd_boot_tone_amplitude / 2, cd_boot_tone_amplitude / 20);
}

TEST_F(CdBoot, AsicPictureReachesTheScreenByDmaFromWordRam)
{
    boot("disc.cue", cd_boot_mode::draw);
    run(30);
    expect_handshake_done(3);
    EXPECT_EQ(status_word(3), 0x0001) << "register 0x58 after the ASIC ended: not busy";
    headless_picture picture = headless_visible_picture();
    ASSERT_EQ(picture.width, 256);
    ASSERT_EQ(picture.height, 224);
    headless_write_png(picture, (folder_ + "/draw.png").c_str());
    headless_picture expected;
    ASSERT_TRUE(headless_read_png(KRVX_CD_E2E_EXPECTED "/draw.png", expected));
    EXPECT_EQ(headless_picture_crc(picture), headless_picture_crc(expected))
        << "compare " << folder_ << "/draw.png with expected/draw.png";
}

TEST_F(CdBoot, BusyModeKeepsDrawingAndSoundsBothSources)
{
    boot("disc.cue", cd_boot_mode::busy);
    run(60);
    std::uint16_t pictures = status_word(3);
    std::vector<std::int16_t> samples = run(60);
    EXPECT_EQ(status_word(0), 0x425A) << "busy mode runs";
    EXPECT_EQ(cd_boot_main_word(cd_boot_result + 2), 0x425A);
    EXPECT_GE(static_cast<std::uint16_t>(status_word(3) - pictures), 30) << "pictures a second";
    EXPECT_GT(peak(samples), cd_boot_tone_amplitude / 2);
}

#ifdef KRVX_RUN_FRAMES
// The runner's own command line in the work folder: busy mode by an input script, then the
// picture it wrote and the sound of its recording.
std::vector<std::int16_t> read_wav_samples(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples;
    for (std::size_t i = 12; i + 8 <= bytes.size();) {
        auto u32 = [&](std::size_t at) {
            std::uint32_t v = 0;
            for (int b = 3; b >= 0; --b)
                v = v << 8 | static_cast<std::uint8_t>(bytes[at + b]);
            return v;
        };
        std::uint32_t size = u32(i + 4);
        if (std::string(bytes.data() + i, 4) == "data") {
            for (std::size_t k = i + 8; k + 1 < i + 8 + size && k + 1 < bytes.size(); k += 2)
                samples.push_back(static_cast<std::int16_t>(
                    static_cast<std::uint8_t>(bytes[k]) | static_cast<std::uint8_t>(bytes[k + 1]) << 8));
            break;
        }
        i += 8 + size;
    }
    return samples;
}

TEST_F(CdBoot, DiscBootsThroughTheRunnerWithPictureAndSound)
{
    std::string error;
    folder_ = work_folder();
    ASSERT_TRUE(cd_boot_make_folder(folder_, {}, error)) << error;
    std::ofstream(folder_ + "/busy.txt") << "0 1 start\n";
    std::string command = "cd '" + folder_ + "' && '" KRVX_RUN_FRAMES "' disc.cue 150"
                          " --png busy.png --wav busy.wav --input busy.txt > run.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    headless_picture picture, expected;
    ASSERT_TRUE(headless_read_png((folder_ + "/busy.png").c_str(), picture));
    ASSERT_TRUE(headless_read_png(KRVX_CD_E2E_EXPECTED "/draw.png", expected));
    EXPECT_EQ(headless_picture_crc(picture), headless_picture_crc(expected))
        << "compare " << folder_ << "/busy.png with expected/draw.png";
    std::vector<std::int16_t> samples = read_wav_samples(folder_ + "/busy.wav");
    ASSERT_GE(samples.size(), 2u * 44100 * 2) << "two seconds and more";
    samples.erase(samples.begin(), samples.begin() + 2 * 44100);
    EXPECT_GT(peak(samples), cd_boot_tone_amplitude / 2);
}
#endif

} // namespace
