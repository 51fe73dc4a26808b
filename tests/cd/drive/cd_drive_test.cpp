// The CD drive through its entry points, as the register file and the line step call them:
// commands and their answers, latencies, reports, the tick over data, pregap and audio
// sectors, scanning, the subcode buffer, sector reads, CD audio through a recording step
// buffer, and the save block. The disc is generated for each test: a 300-sector data track, an
// audio track of a ramp behind a 2-second pregap, a loud audio track and a subcode file.
#include "core/sound/audio_output.h"
#include "core/cd/cd_disc.h"
#include "core/cd/cd_drive.h"
#include "core/cd/cd_unit.h"
#include "core/cpu68000/m68000.h"
#include "disc_files.h"
#include "recording_step_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Builds a three-track disc for each test, writes commands into the register bytes, steps the
// drive by ticks and compares the registers, the drive record and the recorded output with worked
// values. The fixture hooks two outputs: the sector handler fills decoder_calls, and the step
// buffer in the CD audio slot leads to recording. All of this state is global, so SetUp brings it
// to a known start and TearDown takes the hooks out again. A read or seek command only starts a
// movement; sectors and pauses come from the ticks after its latency has run out.
std::uint8_t &reg(std::uint32_t a) { return cd_register_byte(a); }

// Headers the tick hands to the decoder; each data sector is also fetched as the controller
// does, and its first user bytes kept.
struct decoded {
    bool audio;
    std::array<std::uint8_t, 4> header;
    std::array<std::uint8_t, 4> first_bytes;
};
std::vector<decoded> decoder_calls;

// A null header marks an audio sector, which is only noted. For data, the read inside the handler
// finds the sector being delivered, because the position moves on only after the handler returns.
// The read gives user data without sync or header, so the four bytes kept are user bytes 16 to 19.
void record_sector(const std::uint8_t *header)
{
    decoded d{header == nullptr, {}, {}};
    if (header) {
        std::memcpy(d.header.data(), header, 4);
        std::uint8_t sector[2352];
        cd_drive_read_sector(sector, nullptr);
        std::memcpy(d.first_bytes.data(), sector + 16, 4);
    }
    decoder_calls.push_back(d);
}

// A sector is 588 stereo frames of 4 bytes, low byte first. Left swings between 30,000 and -30,000
// each frame and right is its negative, so a gain a little above unity already passes the 16-bit
// range on both sides.
disc_bytes loud_track(int sectors)
{
    disc_bytes b;
    for (int i = 0; i < sectors * 588; ++i) {
        auto l = static_cast<std::uint16_t>(i % 2 ? -30000 : 30000);
        auto r = static_cast<std::uint16_t>(-static_cast<std::int16_t>(l));
        b.insert(b.end(), {static_cast<std::uint8_t>(l), static_cast<std::uint8_t>(l >> 8),
                           static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r >> 8)});
    }
    return b;
}

// Every sector's subcode: P has symbol 0 set, Q every symbol, W symbol 95.
disc_bytes subcode_file(int sectors)
{
    // 96 bytes a sector hold eight channels of 12 bytes, P first and W last. Within a byte, bit 7
    // is the earliest symbol: 0x80 in P's first byte is symbol 0, 0x01 in W's last byte is symbol
    // 95.
    disc_bytes b(static_cast<std::size_t>(sectors) * 96, 0);
    for (int s = 0; s < sectors; ++s) {
        std::uint8_t *p = b.data() + 96 * s;
        p[0] = 0x80;
        std::memset(p + 12, 0xFF, 12);
        p[7 * 12 + 11] = 0x01;
    }
    return b;
}

constexpr int audio_start = 450; // track 2's INDEX 01, after 300 data and 150 pregap sectors
// Track 2 has 200 sectors and no pregap follows it: 450 + 200 = 650. The loud track's 100 sectors
// then end the disc at 750.
constexpr int loud_start = 650;
constexpr int disc_end = 750;

class CdDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string d = folder_ = disc_test_folder();
        disc_write(d + "/data.iso", disc_iso(300));
        disc_write(d + "/audio.bin", disc_audio(588 * 200, 2));
        disc_write(d + "/loud.bin", loud_track(100));
        // Subcode is looked up by the sector's place on the whole disc, not within the loud track,
        // so the file covers all 750 sectors.
        disc_write(d + "/loud.sub", subcode_file(disc_end));
        disc_write_text(d + "/disc.cue",
                        "FILE \"data.iso\" BINARY\n TRACK 01 MODE1/2048\n INDEX 01 00:00:00\n"
                        "FILE \"audio.bin\" BINARY\n TRACK 02 AUDIO\n PREGAP 00:02:00\n"
                        " INDEX 01 00:00:00\nFILE \"loud.bin\" BINARY\n TRACK 03 AUDIO\n"
                        " INDEX 01 00:00:00\n");
        std::memset(cd_unit.registers, 0, sizeof cd_unit.registers);
        cd_unit.pending_interrupts = 0;
        ASSERT_EQ(cd_drive_open_disc((d + "/disc.cue").c_str(), header_), 1);
        ASSERT_EQ(cd_drive.track_count, 3);
        ASSERT_EQ(cd_drive.tracks[1].start, audio_start);
        cd_drive_reset();
        // The audio gate starts closed (1 is muted), so a test that finds 0 here knows that the
        // drive opened it.
        reg(0x36) = 1;
        decoder_calls.clear();
        saved_handler_ = cd_drive_sector_handler;
        cd_drive_sector_handler = record_sector;
        recording.clear();
        system_audio.buffers[audio_slot_cd_audio] = &fake_;
    }
    void TearDown() override
    {
        // The slot points into the fixture, so it must be emptied before fake_ is destroyed.
        system_audio.buffers[audio_slot_cd_audio] = nullptr;
        cd_drive_sector_handler = saved_handler_;
        cd_drive_close_disc();
    }

    // The digits go to 0x44-0x49 as minutes, seconds and frames, tens first. They must be in place
    // before the command is executed, since that is when they are read.
    static void command(unsigned cmd, std::array<std::uint8_t, 6> digits = {})
    {
        reg(0x42) = static_cast<std::uint8_t>(cmd);
        for (unsigned i = 0; i < 6; ++i)
            reg(0x44 + i) = digits[i];
        cd_drive_execute_command();
    }
    // Read/play from rest to sector s, then the ticks until it is reached.
    static void play_from(int sector)
    {
        // Disc times start 150 frames before sector 0. Sector 450 gives t = 600, which is 8
        // seconds of 75 frames, so the digits are 0 0 0 8 0 0.
        int t = sector + 150;
        command(3, {std::uint8_t(t / 4500 / 10), std::uint8_t(t / 4500 % 10),
                    std::uint8_t(t / 75 % 60 / 10), std::uint8_t(t / 75 % 60 % 10),
                    std::uint8_t(t % 75 / 10), std::uint8_t(t % 75 % 10)});
        // The latency ticks only count down; the extra one handles the sector. Afterwards the
        // position is already sector + 1.
        ticks(static_cast<int>(cd_drive.latency) + 1);
    }
    static void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            cd_drive_tick();
    }
    static std::array<std::uint8_t, 10> status_bytes()
    {
        std::array<std::uint8_t, 10> b{};
        for (unsigned i = 0; i < 10; ++i)
            b[i] = reg(0x38 + i);
        return b;
    }
    // The check nibble is the inverted low nibble of the sum of the nine bytes before it. For 1
    // and 0x0F the sum is 0x10, so the check is 0x0F.
    static std::uint8_t check_of(const std::array<std::uint8_t, 10> &b)
    {
        unsigned sum = 0;
        for (unsigned i = 0; i < 9; ++i)
            sum += b[i];
        return static_cast<std::uint8_t>(~sum & 0x0F);
    }
    static long audio_file_position() { return std::ftell(cd_drive.tracks[1].file); }

    std::string folder_;
    std::uint8_t header_[cd_disc_header_size] = {};
    // The recording functions ignore the buffer passed to them, so this one stays zeroed and the
    // steps are found in recording.
    step_buffer fake_{};
    void (*saved_handler_)(const std::uint8_t *) = nullptr;
};

TEST_F(CdDrive, ReadFromRestWaitsElevenTicksThenHandsEverySectorToTheDecoder)
{
    // The digits spell a time, not a sector: 2 seconds is frame 150, which is sector 0.
    command(3, {0, 0, 0, 2, 0, 0}); // 00:02:00, sector 0
    EXPECT_EQ(cd_drive.latency, 11u);
    EXPECT_EQ(status_bytes(), (std::array<std::uint8_t, 10>{1, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0x0F}));
    ticks(11);
    EXPECT_TRUE(decoder_calls.empty());
    ticks(3);
    ASSERT_EQ(decoder_calls.size(), 3u);
    for (int s = 0; s < 3; ++s) {
        // The header is the sector's time and then the mode: sector 2 is frame 152, 00:02:02, mode
        // 1.
        EXPECT_EQ(decoder_calls[s].header, (std::array<std::uint8_t, 4>{0, 2, std::uint8_t(s), 1}));
        if (s > 0) { // sector 0 holds the header text
            EXPECT_EQ(decoder_calls[s].first_bytes[0], disc_data_byte(s, 16));
        }
    }
    EXPECT_EQ(cd_drive.position, 3);
}

TEST_F(CdDrive, ACommandWrittenByTheSubCpuIsAnsweredWithLevel4AtTheNextTick)
{
    // Both CPUs held: each line only steps the unit's peripherals.
    main_cpu.stopped = sub_cpu.stopped = 2;
    main_cpu.cycles = sub_cpu.cycles = 0;
    cd_unit.cycles_per_line = 3184;
    cd_unit.line_start = 0;
    // With the accumulator at zero, the count of lines to the first tick is exact. 209 lines give
    // 1,996,368 of the 2,000,000 needed and 210 give 2,005,920.
    cd_drive.tick_accumulator = 0;
    // Bit 4 enables level 4; the loop below waits for the same bit among the pending interrupts.
    reg(0x33) = 0x10;
    reg(0x42) = 3;
    reg(0x47) = 2; // 00:02:00
    // This write executes the command at once, which the latency shows; only the interrupt waits
    // for the tick.
    cd_sub_register_write16(0xFF804A, 0xFFFF);
    EXPECT_EQ(cd_drive.latency, 11u) << "answered at once";
    int line = 0;
    // The limit of 300 lines ends the loop if no interrupt comes, so the test fails instead of
    // hanging.
    while (!(cd_unit.pending_interrupts & 0x10) && line < 300)
        cd_run_line(++line * 3420u);
    EXPECT_EQ(line, 210) << "2,000,000 / (3 x 3,184) lines make a tick";
    EXPECT_EQ(cd_drive.latency, 10u) << "the same tick stepped the drive";
    EXPECT_EQ(reg(0x4B), 0xF0);
}

TEST_F(CdDrive, LatencyGrowsWithTheDistanceTravelled)
{
    // 10:02:00 is 45,150 frames, so sector 45,000, a distance that costs 20 ticks. A read adds
    // them to 11 from rest, or to what is left of a waiting read; a seek drops the old latency and
    // takes the travel alone. The target may lie past the disc's end, as the latency follows the
    // distance asked for.
    struct {
        const char *why;
        unsigned cmd;
        std::uint32_t latency;
        std::int32_t position;
        std::array<std::uint8_t, 6> target;
        std::uint32_t expected;
    } cases[] = {
        {"read from rest", 3, 0, 0, {0, 0, 0, 2, 0, 0}, 11},
        {"read 45,000 sectors away", 3, 0, 0, {1, 0, 0, 2, 0, 0}, 11 + 20},
        {"read while the last one still waits", 3, 5, 0, {1, 0, 0, 2, 0, 0}, 5 + 20},
        {"seek 45,000 sectors back", 4, 7, 45000, {0, 0, 0, 2, 0, 0}, 20},
    };
    for (const auto &c : cases) {
        // Latency and position are inputs of the calculation, so both are set before the command
        // and nothing carries over from the previous case.
        cd_drive.latency = c.latency;
        cd_drive.position = c.position;
        command(c.cmd, c.target);
        EXPECT_EQ(cd_drive.latency, c.expected) << c.why;
    }
}

TEST_F(CdDrive, ASeekPausesOneTickAfterItsLatency)
{
    command(4, {1, 0, 0, 2, 0, 0});
    EXPECT_EQ(status_bytes(), (std::array<std::uint8_t, 10>{2, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0x0E}));
    // Twenty ticks use up the latency with the drive still seeking; the next one pauses it. No
    // sector is delivered on the way.
    ticks(20);
    EXPECT_EQ(cd_drive.status, cd_status_seeking);
    ticks(1);
    EXPECT_EQ(cd_drive.status, cd_status_paused);
    EXPECT_TRUE(decoder_calls.empty());
}

TEST_F(CdDrive, ReportsAnswerInTheStatusRegisters)
{
    // Times are digits, tens first. Absolute sector 1,000 is frame 1,150, or 00:15:25, with 4 in
    // the last byte on the data track. Within track 2, sector 500 is 50 frames from its start at
    // 450. Sector 459,000 is 102:02:00 and shows as 02:02:00.
    struct {
        const char *why;
        std::int32_t position, track_index;
        std::uint8_t type, n_tens, n_units;
        std::array<std::uint8_t, 9> expected; // 0x38-0x40; 0x41 is their check nibble
    } cases[] = {
        {"absolute time on the data track", 1000, 0, 0, 0, 0, {1, 0, 0, 0, 1, 5, 2, 5, 4}},
        {"time within an audio track", 500, 1, 1, 0, 0, {1, 1, 0, 0, 0, 0, 5, 0, 0}},
        {"track number", 500, 1, 2, 0, 0, {1, 2, 0, 2, 0, 0, 0, 0, 0}},
        {"track number past the last track", 760, 3, 2, 0, 0, {1, 2, 10, 10, 0, 0, 0, 0, 0}},
        {"disc end", 0, 0, 3, 0, 0, {1, 3, 0, 0, 1, 2, 0, 0, 0}},
        {"track range", 0, 0, 4, 0, 0, {1, 4, 0, 1, 0, 3, 0, 0, 0}},
        {"start of the audio track", 0, 0, 5, 0, 2, {1, 5, 0, 0, 0, 8, 0, 0, 2}},
        {"start of the data track, flagged in the frames", 0, 0, 5, 0, 1, {1, 5, 0, 0, 0, 2, 8, 0, 1}},
        {"the lead-out after the last track", 0, 0, 5, 0, 4, {1, 5, 0, 0, 1, 2, 0, 0, 4}},
        {"track 0 names no entry", 0, 0, 5, 0, 0, {1, 5, 0, 0, 0, 2, 0, 0, 0}},
        {"digits above 9 name no entry", 0, 0, 5, 15, 15, {1, 5, 0, 0, 0, 2, 0, 0, 5}},
        {"type 6", 1000, 0, 6, 0, 0, {1, 6, 0, 0, 0, 0, 0, 0, 0}},
        {"minutes from 100 on show modulo 100", 459000, 3, 0, 0, 0, {1, 0, 0, 2, 0, 2, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The first status byte carries the drive's status, so each case starts from playing, the
        // 1 that leads every expected row.
        cd_drive.status = cd_status_playing;
        cd_drive.position = c.position;
        cd_drive.track_index = c.track_index;
        reg(0x45) = c.type;
        reg(0x46) = c.n_tens;
        reg(0x47) = c.n_units;
        reg(0x42) = 2;
        cd_drive_execute_command();
        std::array<std::uint8_t, 10> b = status_bytes();
        EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 9),
                  std::vector<std::uint8_t>(c.expected.begin(), c.expected.end()));
        EXPECT_EQ(b[9], check_of(b));
    }
    for (unsigned a = 0x38; a <= 0x41; ++a)
        reg(a) = 0x55;
    // Register 0x42 still holds 2 from the loop, so this is another report request. The 0x55
    // pattern would show any byte written, the check nibble included.
    reg(0x45) = 7;
    cd_drive_execute_command();
    EXPECT_EQ(status_bytes(), (std::array<std::uint8_t, 10>{0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                                             0x55, 0x55, 0x55, 0x55}))
        << "types above 6 change nothing";
}

TEST_F(CdDrive, AStatusCommandShowsTheTrackOnceTheReadHasStarted)
{
    command(3, {0, 0, 0, 2, 0, 0});
    command(0);
    EXPECT_EQ(reg(0x39), 0x0F) << "still waiting";
    // The latency has run out here although no sector has been handed over yet. That is enough for
    // the status command to replace 0x0F with the track report: type 2, track 0 1.
    ticks(11);
    command(0);
    EXPECT_EQ(status_bytes(), (std::array<std::uint8_t, 10>{1, 2, 0, 1, 0, 0, 0, 0, 0, 0x0B}));
}

TEST_F(CdDrive, CommandsSetStatusGateAndAnswer)
{
    // The shown value can differ from the status, as after commands 1 and 12. A check of 0 means
    // that the nibble is worked out from the nine registers as the command left them.
    struct {
        unsigned cmd;
        std::uint8_t status, gate, shown, check;
    } cases[] = {
        {1, cd_status_stopped, 1, 0, 0x0F}, // the registers show 0 until the next status command
        {12, cd_status_stopped, 1, 0, 0x0F},
        {6, cd_status_paused, 1, 4, 0},
        {10, cd_status_paused, 1, 4, 0},
        {7, cd_status_playing, 0, 1, 0},
        {8, cd_status_scanning, 0, 3, 0},
        {9, cd_status_scanning, 0, 3, 0},
        {13, cd_status_tray_open, 1, 5, 0x0A},
        {5, cd_status_paused, 0, 4, 0}, // only the status is shown
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd);
        // A paused status, an open gate and empty report bytes are restored each time, so a change
        // can only come from the command under test.
        cd_drive.status = cd_status_paused;
        reg(0x36) = 0;
        for (unsigned a = 0x39; a <= 0x40; ++a)
            reg(a) = 0;
        command(c.cmd);
        EXPECT_EQ(cd_drive.status, c.status);
        EXPECT_EQ(reg(0x36), c.gate);
        EXPECT_EQ(reg(0x38), c.shown);
        EXPECT_EQ(reg(0x41), c.check ? c.check : check_of(status_bytes()));
    }
    // Left by command 9, the backward scan; the two commands after it in the table do not touch
    // the step.
    EXPECT_EQ(cd_drive.scan_step, -30);
    command(1);
    command(0);
    EXPECT_EQ(reg(0x38), cd_status_stopped);
    // The same stop command shows a different status with the disc gone, again only after a status
    // command.
    cd_drive_close_disc();
    command(1);
    command(0);
    EXPECT_EQ(reg(0x38), cd_status_no_disc);
}

TEST_F(CdDrive, AudioStaysMutedThroughThePregapUntilTheTrackStarts)
{
    play_from(300); // the first pregap sector
    EXPECT_EQ(cd_drive.track_index, 1);
    EXPECT_EQ(audio_file_position(), 0L) << "the file waits at the track's start";
    int opened_at = -1;
    for (int i = 0; i < 200 && opened_at < 0; ++i) {
        // The tick that opened the gate has already moved the position on, so the sector it
        // handled is one less. The limit of 200 ticks leaves room for the 150 pregap sectors.
        if (reg(0x36) == 0)
            opened_at = cd_drive.position - 1;
        cd_drive_tick();
    }
    EXPECT_EQ(opened_at, audio_start);
    ASSERT_FALSE(decoder_calls.empty());
    EXPECT_TRUE(decoder_calls.back().audio);
}

TEST_F(CdDrive, ScanningMovesThirtySectorsATickAcrossTracks)
{
    // The step only selects command 8 or 9. Forward from 290 would reach 320, past the data
    // track's 300 sectors, so the scan skips the pregap to 450. Back from 660 would reach 630,
    // before track 3, so it stops at 650 in track 2. Running off the end leaves the track index at
    // 3, the track count.
    struct {
        const char *why;
        std::int32_t position, track_index, step;
        int ticks;
        std::int32_t position_after, track_after;
        std::uint8_t status, gate;
    } cases[] = {
        {"back from inside the first track stops at sector 0", 100, 0, -30, 4, 0, 0,
         cd_status_scanning, 1},
        {"forward out of the data track lands on the audio track's start", 290, 0, 30, 1,
         audio_start, 1, cd_status_scanning, 0},
        {"back out of an audio track lands on the previous track's end", loud_start + 10, 2, -30,
         1, loud_start, 1, cd_status_scanning, 0},
        {"past the last track ends the disc", disc_end - 10, 2, 30, 1, disc_end, 3,
         cd_status_end_of_disc, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        cd_drive.position = c.position;
        cd_drive.track_index = c.track_index;
        command(c.step > 0 ? 8 : 9);
        ticks(c.ticks);
        EXPECT_EQ(cd_drive.position, c.position_after);
        EXPECT_EQ(cd_drive.track_index, c.track_after);
        EXPECT_EQ(cd_drive.status, c.status);
        EXPECT_EQ(reg(0x36), c.gate);
    }
    EXPECT_TRUE(decoder_calls.empty()) << "no sectors while scanning";
}

TEST_F(CdDrive, EachReadTickFillsTheSubcodeBufferAndRaisesLevel6WhenEnabled)
{
    ASSERT_NE(cd_drive.subcode_file, nullptr);
    reg(0x33) = 0x40;
    play_from(0);
    // The buffer address moves on by 98 bytes, wrapped to 128, before a sector is stored: from 0
    // after the reset, the first sector starts at 0x62.
    EXPECT_EQ(reg(0x69), 0x62);
    auto word = [](unsigned a) { return cd_unit.registers[a >> 1]; };
    // Each byte is one symbol with P in bit 7 down to W in bit 0. Symbol 0 has P and Q, 0xC0, and
    // symbol 1 only Q, 0x40.
    EXPECT_EQ(word(0x162), 0xC040u) << "symbol 0 carries P and Q";
    EXPECT_EQ(word(0x140), 0x4041u) << "symbol 95 carries Q and W, 47 words on, wrapped";
    EXPECT_EQ(word(0x164), 0x4040u);
    EXPECT_TRUE(cd_unit.pending_interrupts & 0x40);

    cd_unit.pending_interrupts = 0;
    // With level 6 masked the buffer still fills and its address still moves, to 0x44; only the
    // interrupt is left out.
    reg(0x33) = 0;
    ticks(1);
    EXPECT_EQ(reg(0x69), (0x62 + 98) & 0x7E);
    EXPECT_EQ(cd_unit.pending_interrupts, 0);
}

TEST_F(CdDrive, SubcodeMissingFromTheFileReadsAsEmptyChannels)
{
    // Sector 1's subcode is cut after 20 bytes: P whole, Q's first 8 bytes.
    disc_bytes sub = subcode_file(2);
    sub.resize(96 + 20);
    disc_write(folder_ + "/loud.sub", sub);
    ASSERT_EQ(cd_drive_open_disc((folder_ + "/disc.cue").c_str(), header_), 1);
    // The reset returns the subcode address to its start, so the sector lands at 0x62 again, where
    // the lambda below counts from.
    cd_drive_reset();
    play_from(1);
    // Word j holds symbols 2j and 2j + 1 and wraps within the 128 bytes from 0x100: word 31 is at
    // 0x62 + 62 = 0xA0, wrapped to 0x120.
    auto word = [](unsigned j) { return cd_unit.registers[(0x100 + ((0x62 + 2 * j) & 0x7F)) >> 1]; };
    EXPECT_EQ(word(0), 0xC040u);
    EXPECT_EQ(word(31), 0x4040u) << "symbols 62 and 63, from Q's eighth byte";
    EXPECT_EQ(word(32), 0x0000u) << "symbols 64 on lie past the file's end";
    EXPECT_EQ(word(47), 0x0000u);
}

TEST_F(CdDrive, SectorReadsGiveUserDataAndZerosWhereTheFileEnds)
{
    std::uint8_t buffer[2352];
    // Sector reads use only the track index and position, so they are set directly without a
    // command or ticks.
    cd_drive.track_index = 0;
    cd_drive.position = 7;
    EXPECT_EQ(cd_drive_read_sector(buffer, nullptr), 2048);
    EXPECT_EQ(buffer[100], disc_data_byte(7, 100));
    cd_drive.position = -150;
    EXPECT_EQ(cd_drive_read_sector(buffer, nullptr), -150) << "before the disc's start";
    cd_drive.track_index = 1;
    cd_drive.position = 500;
    EXPECT_EQ(cd_drive_read_sector(buffer, nullptr), 0) << "an audio track";

    // A raw mode-2 image whose last sector is cut short.
    const std::string d = disc_test_folder();
    disc_bytes raw = disc_raw(200, 2);
    // 199 whole sectors and 1,000 bytes of the last. Its data starts at byte 24, so 976 data bytes
    // are left.
    raw.resize(199 * 2352 + 1000);
    disc_write(d + "/m2.bin", raw);
    ASSERT_EQ(cd_drive_open_disc((d + "/m2.bin").c_str(), header_), 1);
    std::uint8_t subheader[4];
    cd_drive.track_index = 0;
    cd_drive.position = 5;
    // 2,328 data bytes and 4 for the subheader, which goes to its own buffer; the data begins at
    // buffer[0].
    EXPECT_EQ(cd_drive_read_sector(buffer, subheader), 2332);
    EXPECT_EQ(subheader[0], 0x10);
    EXPECT_EQ(subheader[3], 0x13);
    EXPECT_EQ(buffer[2327], disc_data_byte(5, 2327));
    cd_drive.position = 199;
    // The fill makes sure that zeros found past the cut were written by the read and not left from
    // before.
    std::memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(cd_drive_read_sector(buffer, subheader), 4 + 1000 - 24);
    EXPECT_EQ(buffer[1000 - 24 - 1], disc_data_byte(199, 1000 - 24 - 1));
    EXPECT_EQ(buffer[1000 - 24], 0) << "missing bytes read as zero";
    EXPECT_EQ(buffer[2327], 0);
}

TEST_F(CdDrive, CdAudioRampsTheVolumeOneUnitAFrame)
{
    play_from(audio_start);
    ASSERT_EQ(reg(0x36), 0);
    cd_drive.volume_current = 0;
    cd_drive.volume_target = 0x400;
    // More than the 1,024 frames needed from volume 0 to 0x400, so the tail plays at full volume
    // and must equal the file's samples.
    constexpr std::uint32_t frames = 1100;
    EXPECT_EQ(cd_drive_render_audio(frames), frames);
    EXPECT_EQ(recording.advances, std::vector<std::uint32_t>{frames});
    auto level = recording.levels(frames);
    // Volumes 1-3 scale by themselves, from 4 on by their multiple of 4.
    const std::int32_t m[] = {0, 1, 2, 3, 4, 4, 4, 4, 8};
    for (int i = 0; i < 9; ++i) {
        // Frame i is scaled by volume i before the volume rises, so frame 0 is silent. Frame 5 has
        // volume 5, which counts as 4: sample * 4 / 1024.
        EXPECT_EQ(level[i][0], disc_audio_sample(i, 2) * m[i] / 1024) << i;
        EXPECT_EQ(level[i][1], -disc_audio_sample(i, 2) * m[i] / 1024) << i;
    }
    for (std::uint32_t i = 1030; i < frames; ++i)
        ASSERT_EQ(level[i][0], disc_audio_sample(i, 2)) << i;
    EXPECT_EQ(cd_drive.volume_current, 0x400);
    // The next block's first step is taken against this level, which is how closing the gate below
    // can return exactly to zero.
    EXPECT_EQ(cd_drive.last_sample[0], level[frames - 1][0]);
    EXPECT_EQ(cd_drive.last_sample[1], level[frames - 1][1]);

    // The gate closes: one step back to silence, then nothing.
    reg(0x36) = 1;
    recording.clear();
    cd_drive_render_audio(100);
    ASSERT_EQ(recording.steps.size(), 1u);
    EXPECT_EQ(recording.steps[0].time, 0u);
    EXPECT_EQ(recording.steps[0].left, -level[frames - 1][0]);
    recording.clear();
    cd_drive_render_audio(100);
    EXPECT_TRUE(recording.steps.empty());
}

TEST_F(CdDrive, VolumesAboveUnityClampTo16Bits)
{
    play_from(loud_start);
    // Current and target are equal, so there is no ramp. 0x7FF counts as 2,044, and 30,000 * 2,044
    // / 1,024 is about 59,882, well past the limit.
    cd_drive.volume_current = cd_drive.volume_target = 0x7FF;
    cd_drive_render_audio(8);
    auto level = recording.levels(8);
    for (int i = 0; i < 8; ++i) {
        const std::int32_t l = i % 2 ? -32768 : 32767;
        EXPECT_EQ(level[i][0], l) << i;
        EXPECT_EQ(level[i][1], i % 2 ? 32767 : -32768) << i;
    }
    EXPECT_EQ(cd_drive.last_sample[0], -32768);
    EXPECT_EQ(cd_drive.last_sample[1], 32767);
}

TEST_F(CdDrive, WithNoAudioOutputOpenNothingIsRendered)
{
    play_from(audio_start);
    // The slot is emptied only after play_from, so the drive is ready to sound and the missing
    // buffer alone stops it. The file must not move either, or sound would be skipped.
    system_audio.buffers[audio_slot_cd_audio] = nullptr;
    const long before = audio_file_position();
    EXPECT_EQ(cd_drive_render_audio(735), 0u);
    EXPECT_EQ(audio_file_position(), before);
    EXPECT_TRUE(recording.steps.empty());
}

TEST_F(CdDrive, TheFaderSetsTheTargetVolumeByTheBootRomsMode)
{
    // Mode 0 takes the value shifted right by 4. Mode 1 scales the high byte's level of 0 to 127
    // to 1,024: 0x4000 gives 64, so 516. Mode 2 is an attenuation in bits 9 to 15 with the bit
    // order reversed: 0x8000 is 1, leaving 126 of 127, so 1,015.
    struct {
        std::uint32_t mode;
        std::uint16_t value, before, expected;
    } cases[] = {
        {0, 0x4000, 0, 0x400},
        {0, 0xFFF0, 0, 0xFFF},
        {1, 0x7F00, 0, 1024},
        {1, 0x4000, 0, 64 * 1024 / 127},
        {2, 0x0000, 0, 1024},           // all seven bits clear: full volume
        {2, 0xFE00, 0x400, 0},          // all set: silence
        {2, 0x8000, 0, 126 * 1024 / 127}, // bit 15 is the lowest bit of the level
        {2, 0x0100, 0x123, 0x123},      // bit 8 set: no change
    };
    for (const auto &c : cases) {
        cd_drive.fader_mode = c.mode;
        cd_drive.volume_target = c.before;
        cd_drive_write_fader(c.value);
        EXPECT_EQ(cd_drive.volume_target, c.expected) << c.mode << " " << c.value;
    }
    // The mode is kept in the global drive record, which outlives this test, so it is put back.
    cd_drive.fader_mode = 0;
}

TEST_F(CdDrive, TheSaveBlockRestoresThePlaceAndRepositionsTheFiles)
{
    play_from(audio_start + 50);
    std::uint8_t block[cd_drive_state_size];
    ASSERT_EQ(cd_drive_save_state(block), cd_drive_state_size);
    const cd_drive_record before = cd_drive;
    // The reset and the rewind undo the place and the file position, so what is checked next can
    // only come from the block.
    cd_drive_reset();
    std::fseek(cd_drive.tracks[1].file, 0, SEEK_SET);
    ASSERT_EQ(cd_drive_load_state(block), cd_drive_state_size);
    EXPECT_EQ(cd_drive.position, before.position);
    EXPECT_EQ(cd_drive.track_index, 1);
    EXPECT_EQ(cd_drive.status, cd_status_playing);
    // The position is 501 after the tick on sector 500, so the file stands 51 sectors into the
    // track, at byte 119,952.
    EXPECT_EQ(audio_file_position(), (before.position - audio_start) * 2352L);

    block[8] = 0xE8; // track index 1,000: outside the table
    block[9] = 0x03;
    cd_drive_load_state(block);
    // An index outside the table is held to the track count, the place after the last track, so
    // the next tick ends the disc instead of reading a track that does not exist.
    EXPECT_EQ(cd_drive.track_index, cd_drive.track_count);
    cd_drive_tick();
    EXPECT_EQ(cd_drive.status, cd_status_end_of_disc);
}

} // namespace
