// CD drive: commands and their answers in the status registers, the 75 Hz tick (reading,
// seeking, scanning, the subcode buffer and level 6), sector reads for the data controller and
// CD audio into step buffer 2. Register bytes are named by their 68000 offset; each holds one
// digit or code. Times shown to the program are sector + 150 as minutes, seconds and frames.
#include "core/cd/cd_drive.h"

// Keeps the whole drive in one global record that commands and the tick both change. A command
// sets the status, position or scan step and answers at once in the status registers; the tick
// then acts on that status, reading or scanning and moving the position on. Data sectors are read
// by explicit position, while audio and subcode are read on from wherever their files stand, so
// code that jumps the position must also move those files. The audio gate register links the tick
// to the renderer: zero lets the current track's file play.
cd_drive_record cd_drive;
cd_drive_record &cd_drive_state = cd_drive;


#include "core/sound/audio_output.h"
#include "core/cd/cd_data.h"
#include "core/cd/cd_disc.h"
#include "core/cd/cd_interrupt.h"
#include "core/cd/cd_unit.h"
#include "core/sound/step_buffer.h"
#include "core/state_io.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

void (*cd_drive_sector_handler)(const std::uint8_t *header) = cd_data_decode_sector;

namespace {

cd_drive_record &drive = cd_drive;

constexpr std::int64_t lead_in = 150;     // the 2-second lead-in before sector 0
// A jump of 9,000 sectors costs 4 ticks; one under 2,250 costs none.
constexpr std::uint32_t seek_sectors_per_tick = 2250;
constexpr std::uint32_t start_latency = 11; // ticks before a read from rest
constexpr std::int32_t scan_speed = 30;

// The check nibble over the status bytes 0x38-0x40.
void set_check()
{
    // The check makes the low nibble of all the bytes plus itself come to 0x0F. Status 1 with the
    // other bytes zero gives a sum of 1 and a check of 0x0E.
    unsigned sum = 0;
    for (std::uint32_t a = cd_reg_drive_status; a <= cd_reg_report_extra; ++a)
        sum += cd_register_byte(a);
    cd_register_byte(cd_reg_drive_check) = static_cast<std::uint8_t>(~sum & 0x0F);
}

// Clears from the given byte up to the last report byte; the check byte lies outside the range, so
// callers must set it afterwards.
void clear_status(std::uint32_t from)
{
    for (std::uint32_t a = from; a <= cd_reg_report_extra; ++a)
        cd_register_byte(a) = 0;
}

// Value must be 0 to 99, or the first byte would hold more than one digit.
void put_two_digits(std::uint32_t at, std::int64_t value)
{
    cd_register_byte(at) = static_cast<std::uint8_t>(value / 10);
    cd_register_byte(at + 1) = static_cast<std::uint8_t>(value % 10);
}

// Digits are not checked, so bytes above 9 still count: 0x0F and 0x0F give 165.
int two_digits(std::uint32_t at) { return cd_register_byte(at) * 10 + cd_register_byte(at + 1); }

// Minutes, seconds and frames of a time in sectors. Minutes of 100 or more (only command digits
// above 9 reach them) show modulo 100, like a two-digit display.
struct disc_time {
    std::int64_t minutes, seconds, frames;
};

// A minute is 60 * 75 = 4,500 sectors. Sector count 10,000 splits into 2 minutes, 13 seconds and
// 25 frames. Negative times show as zero, which keeps the digits from going negative.
disc_time split_time(std::int64_t sectors)
{
    if (sectors < 0)
        sectors = 0;
    return {sectors / 4500 % 100, sectors / 75 % 60, sectors % 75};
}

void put_time(std::int64_t sectors)
{
    disc_time t = split_time(sectors);
    put_two_digits(cd_reg_report_minutes, t.minutes);
    put_two_digits(cd_reg_report_seconds, t.seconds);
    put_two_digits(cd_reg_report_frames, t.frames);
}

// False once the index has run past the last track, and also with an empty table.
bool has_track() { return drive.track_index >= 0 && drive.track_index < drive.track_count; }

// The clamp lets callers use the result without has_track: past the last track it is the lead-out
// entry.
cd_track &current_track() { return drive.tracks[std::clamp(drive.track_index, 0, cd_max_tracks)]; }

bool on_data_track() { return has_track() && current_track().type != 0; }

// A missing file or a negative position leaves the file where it stands.
void seek_file(std::FILE *f, std::int64_t pos)
{
    if (f && pos >= 0)
        fseeko(f, pos, SEEK_SET);
}

// Puts the current track's file and the subcode file at the current position (or at the
// track's start while the position lies in its pregap).
void position_files()
{
    std::int64_t s = drive.position;
    if (has_track()) {
        const cd_track &t = current_track();
        // Without a track the position is used as it is, and seek_file ignores it if negative.
        // With one, the subcode file follows the same raised position.
        s = std::max<std::int64_t>(s, t.start);
        // Data goes through entry 0 because the first track is the one that can hold data.
        if (t.type != 0)
            seek_file(drive.tracks[0].file, s * drive.sector_size);
        else if (t.file)
            seek_file(t.file, s * 2352 - t.offset);
    }
    if (drive.subcode_file)
        seek_file(drive.subcode_file, s * 96);
}

// Past the last track both digits become 0x0A, which no real track number can produce.
void put_track_number()
{
    if (has_track())
        put_two_digits(cd_reg_report_minutes, drive.track_index + 1);
    else
        cd_register_byte(cd_reg_report_minutes) = cd_register_byte(cd_reg_report_minutes + 1) =
            0x0A;
}

// A type above 6 leaves every status byte as it was. Other types fill the bytes after the status
// and type, and the check is made last because it covers them all; type 6 reports nothing but
// zeros there.
void report(unsigned type)
{
    if (type > 6)
        return;
    cd_register_byte(cd_reg_drive_status) = drive.status;
    cd_register_byte(cd_reg_report_type) = static_cast<std::uint8_t>(type);
    clear_status(cd_reg_report_minutes);
    switch (type) {
    case 0:
        put_time(drive.position + lead_in);
        cd_register_byte(cd_reg_report_extra) = on_data_track() ? 4 : 0;
        break;
    case 1:
        // Distance from the track's start, so in a pregap the time counts down to zero and then
        // up.
        put_time(std::llabs(drive.position - current_track().start));
        cd_register_byte(cd_reg_report_extra) = on_data_track() ? 4 : 0;
        break;
    case 2:
        put_track_number();
        break;
    case 3:
        put_time(drive.end_of_disc + lead_in);
        break;
    case 4:
        // First track number 01 in the minutes, last track number in the seconds.
        cd_register_byte(cd_reg_report_minutes + 1) = 1;
        put_two_digits(cd_reg_report_seconds, drive.track_count);
        break;
    case 5: {
        // Track N's entry is N - 1; a number that names no entry answers as an empty one.
        const auto n = static_cast<unsigned>(two_digits(cd_reg_command_seconds));
        static const cd_track empty{};
        const cd_track &t = n >= 1 && n <= cd_max_tracks + 1 ? drive.tracks[n - 1] : empty;
        put_time(t.start + lead_in);
        if (t.type != 0)
            cd_register_byte(cd_reg_report_frames) |= 8;
        cd_register_byte(cd_reg_report_extra) = static_cast<std::uint8_t>(n % 10);
        break;
    }
    default:
        break;
    }
    set_check();
}

void read_or_seek(bool read)
{
    // The command time includes the lead-in: 00:02:00 is sector 0, and 00:00:00 gives -150.
    const std::int64_t target =
        (two_digits(cd_reg_command_minutes) * 60 + two_digits(cd_reg_command_seconds)) * 75 +
        two_digits(cd_reg_command_frames) - lead_in;
    // Must be worked out before the position is overwritten below.
    const auto travel = static_cast<std::uint32_t>(std::llabs(target - drive.position) /
                                                   seek_sectors_per_tick);
    // A read sent while another is still waiting keeps the remaining ticks and adds its travel.
    // From rest, a read 9,000 sectors away waits 11 + 4 = 15 ticks; a plain seek there waits 4.
    if (read)
        drive.latency = (drive.latency ? drive.latency : start_latency) + travel;
    else
        drive.latency = travel;
    drive.position = static_cast<std::int32_t>(target);
    int i = 0;
    // Picks the first track that ends after the target, so a pregap belongs to the track that
    // follows it. Targets before sector 0 stay with entry 0.
    if (target >= drive.tracks[0].end) {
        i = 1;
        while (i < drive.track_count && drive.tracks[i].end <= target)
            ++i;
        // Matters for an empty table, where the 1 set above must drop back to 0.
        i = std::min(i, drive.track_count);
    }
    drive.track_index = i;
    position_files();
    cd_register_byte(cd_reg_audio_gate) = 1; // muted until the tick reaches an audio track's start
    drive.status = read ? cd_status_playing : cd_status_seeking;
    cd_register_byte(cd_reg_drive_status) = drive.status;
    // Type 0x0F means no report yet; command 0 replaces it with the track number once the latency
    // has run out.
    cd_register_byte(cd_reg_report_type) = 0x0F;
    clear_status(cd_reg_report_minutes);
    // The check of these fixed bytes: 1 + 15 = 16 gives 0x0F, and 2 + 15 = 17 gives 0x0E.
    cd_register_byte(cd_reg_drive_check) = read ? 0x0F : 0x0E;
}

// For 0 to 99: 59 becomes 0x59.
std::uint8_t bcd(std::int64_t v) { return static_cast<std::uint8_t>(v / 10 << 4 | v % 10); }

// 96 bytes of the subcode file (channels P-W of 12 bytes) into the 48 words of the subcode
// buffer, each symbol one byte with P in bit 7 down to W in bit 0.
void read_subcode()
{
    std::uint8_t raw[96];
    const std::size_t got = std::fread(raw, 1, sizeof raw, drive.subcode_file);
    std::fill(raw + got, std::end(raw), 0); // past the file's end the channels are empty
    std::uint8_t &address = cd_register_byte(cd_reg_subcode_address);
    // Steps the ring address on by 98 bytes within 128 and keeps it even: 0 becomes 98, then 68.
    address = static_cast<std::uint8_t>((address + 98) & 0x7E);
    for (unsigned j = 0; j < 48; ++j) {
        std::uint8_t symbol[2] = {0, 0};
        for (unsigned h = 0; h < 2; ++h) {
            const unsigned k = 2 * j + h;
            for (unsigned c = 0; c < 8; ++c)
                symbol[h] |= static_cast<std::uint8_t>(((raw[12 * c + k / 8] >> (7 - k % 8)) & 1)
                                                       << (7 - c));
        }
        // The 96 bytes wrap inside the 128-byte ring: from address 98, word 15 lands at offset 0.
        const unsigned a = cd_reg_subcode_buffer + ((address + 2 * j) & 0x7F);
        cd_register_word(a) = static_cast<std::uint16_t>(symbol[0] << 8 | symbol[1]);
    }
    if (cd_register_byte(cd_reg_interrupt_mask) & cd_level_bit(6))
        cd_raise_interrupt(6);
}

// One tick of reading: wait out the latency, then pass on one sector with its subcode and step the
// position. Running past the last track shows up as end of disc on the tick after the last sector.
void tick_playing()
{
    if (drive.latency > 0) {
        --drive.latency;
        return;
    }
    if (!has_track()) {
        drive.status = cd_status_end_of_disc;
        return;
    }
    if (drive.subcode_file)
        read_subcode();
    const cd_track &t = current_track();
    if (t.type != 0) {
        const disc_time time = split_time(drive.position + lead_in);
        const std::uint8_t header[4] = {bcd(time.minutes), bcd(time.seconds), bcd(time.frames),
                                        static_cast<std::uint8_t>(t.type)};
        cd_drive_sector_handler(header);
    } else {
        // In the pregap the gate stays closed, so the renderer leaves the file standing at the
        // track's first sample.
        if (drive.position >= t.start)
            cd_register_byte(cd_reg_audio_gate) = 0;
        // The handler also runs for audio sectors, with null in place of a header.
        cd_drive_sector_handler(nullptr);
    }
    // Holds at the largest value, as stepping past it would overflow.
    if (drive.position < INT32_MAX)
        ++drive.position;
    if (drive.position >= t.end) {
        ++drive.track_index;
        // One seek to the next track's start is enough: with the gate closed nothing reads the
        // file until the position gets there. t still refers to the track just ended.
        cd_register_byte(cd_reg_audio_gate) = 1;
        if (has_track()) {
            const cd_track &next = current_track();
            if (next.file)
                seek_file(next.file, next.start * 2352 - next.offset);
        }
    }
}

// Moves by scan_step each tick, corrects the track index at track borders, then moves the files so
// that the renderer plays a short piece from each landing point.
void tick_scanning()
{
    // Added in 64 bits, since a position near the 32-bit limits would overflow.
    const std::int64_t moved = static_cast<std::int64_t>(drive.position) + drive.scan_step;
    drive.position = static_cast<std::int32_t>(std::clamp<std::int64_t>(moved, INT32_MIN, INT32_MAX));
    if (has_track()) {
        if (drive.position >= current_track().end) {
            ++drive.track_index;
            // Scanning forward skips the next track's pregap by landing on its start.
            if (has_track())
                drive.position = static_cast<std::int32_t>(current_track().start);
        } else if (drive.position < current_track().start) {
            if (drive.track_index == 0) {
                drive.position = 0;
            } else {
                // Scanning backward enters the previous track at its end; if that is sector 5,000,
                // the next step lands on 4,970.
                --drive.track_index;
                drive.position = static_cast<std::int32_t>(current_track().end);
            }
        }
    }
    if (!has_track()) {
        drive.position = static_cast<std::int32_t>(drive.end_of_disc);
        drive.status = cd_status_end_of_disc;
        cd_register_byte(cd_reg_audio_gate) = 1;
        return;
    }
    const cd_track &t = current_track();
    const std::int64_t p = drive.position;
    cd_register_byte(cd_reg_audio_gate) = t.type != 0 ? 1 : 0;
    if (drive.subcode_file)
        seek_file(drive.subcode_file, p * 96);
    if (t.type != 0)
        seek_file(drive.tracks[0].file, p * drive.sector_size);
    else if (t.file)
        seek_file(t.file, p * 2352 - t.offset);
}

// CD audio's own scratch: one chunk of 44,100 Hz stereo frames from the track file.
constexpr std::uint32_t audio_chunk_frames = 1024;
std::uint8_t audio_scratch[audio_chunk_frames * 4];

std::int32_t scaled(std::int16_t sample, std::int32_t m)
{
    // m is 1024 for unity. A sample of 32,767 at 0x7FC gives 65,406 and is held to 32,767; the
    // product stays well inside 32 bits.
    return std::clamp(sample * m / 1024, -32768, 32767);
}

} // namespace

// Returns the mechanism to sector 0 at unity volume; the open files and the track table are kept.
void cd_drive_reset()
{
    cd_drive.latency = 0;
    cd_drive.track_index = 0;
    cd_drive.position = 0;
    cd_drive.volume_current = cd_drive.volume_target = 0x400;
    cd_drive.status = cd_drive.disc_loaded ? cd_status_stopped : cd_status_no_disc;
    cd_drive.last_sample[0] = cd_drive.last_sample[1] = 0;
}

void cd_drive_execute_command()
{
    switch (cd_register_byte(cd_reg_drive_command) & 0x0F) {
    case 0:
        cd_register_byte(cd_reg_drive_status) = drive.status;
        // Turns the placeholder left by a read or seek into a track number report once the latency
        // is used up. It must come before the check is made.
        if (cd_register_byte(cd_reg_report_type) == 0x0F && drive.latency == 0) {
            cd_register_byte(cd_reg_report_type) = 2;
            put_track_number();
        }
        set_check();
        break;
    case 1:
    case 12:
        drive.status = drive.disc_loaded ? cd_status_stopped : cd_status_no_disc;
        cd_register_byte(cd_reg_audio_gate) = 1;
        // The status byte shows 0 here, not the stopped code; a later command 0 shows
        // drive.status. A sum of zero gives the check 0x0F.
        clear_status(cd_reg_drive_status);
        cd_register_byte(cd_reg_drive_check) = 0x0F;
        break;
    case 2:
        report(cd_register_byte(cd_reg_command_minutes + 1));
        break;
    case 3:
        read_or_seek(true);
        break;
    case 4:
        read_or_seek(false);
        break;
    case 6:
    case 10:
        // Position and files stay put, so command 7 goes on from the same place; the tick opens
        // the gate again.
        cd_register_byte(cd_reg_audio_gate) = 1;
        drive.status = cd_status_paused;
        cd_register_byte(cd_reg_drive_status) = drive.status;
        set_check();
        break;
    case 7:
        drive.status = cd_status_playing;
        cd_register_byte(cd_reg_drive_status) = drive.status;
        set_check();
        break;
    case 8:
    case 9:
        drive.scan_step =
            (cd_register_byte(cd_reg_drive_command) & 0x0F) == 8 ? scan_speed : -scan_speed;
        drive.status = cd_status_scanning;
        cd_register_byte(cd_reg_drive_status) = drive.status;
        set_check();
        break;
    case 13:
        cd_register_byte(cd_reg_audio_gate) = 1;
        drive.status = cd_status_tray_open;
        cd_register_byte(cd_reg_drive_status) = drive.status;
        clear_status(cd_reg_report_type);
        // The check for status 5 with all report bytes zero.
        cd_register_byte(cd_reg_drive_check) = 0x0A;
        break;
    default:
        cd_register_byte(cd_reg_drive_status) = drive.status;
        set_check();
        break;
    }
}

void cd_drive_tick()
{
    switch (drive.status) {
    // The change to paused takes one tick after the latency reaches zero, so a seek with no travel
    // still lasts one tick.
    case cd_status_seeking:
        if (drive.latency > 0)
            --drive.latency;
        else
            drive.status = cd_status_paused;
        break;
    case cd_status_playing:
        tick_playing();
        break;
    case cd_status_scanning:
        tick_scanning();
        break;
    default:
        break;
    }
}

void cd_drive_write_fader(std::uint16_t value)
{
    switch (drive.fader_mode) {
    case 1:
        // Seven-bit level in bits 8-14: 127 gives 1,024 and 64 gives 516.
        drive.volume_target = static_cast<std::uint16_t>(((value >> 8) & 0x7F) * 1024 / 127);
        break;
    case 2: {
        if (value & 0x100)
            return;
        // Bits 15 to 9 arrive lowest first and count as attenuation, hence the inversion below:
        // all clear gives 1,024, all set gives 0, and 0x8000 gives 126 * 1024 / 127 = 1,015.
        unsigned t = 0;
        for (unsigned b = 0; b < 7; ++b)
            t |= ((value >> (15 - b)) & 1u) << b;
        drive.volume_target = static_cast<std::uint16_t>((~t & 0x7F) * 1024 / 127);
        break;
    }
    default:
        // 0x4000 gives unity, 0x400.
        drive.volume_target = static_cast<std::uint16_t>(value >> 4);
        break;
    }
}

std::int32_t cd_drive_read_sector(std::uint8_t *buffer, std::uint8_t *subheader)
{
    if (!on_data_track())
        return 0;
    if (drive.position < 0)
        return drive.position;
    std::FILE *f = drive.tracks[0].file;
    const std::int64_t p = drive.position;
    if (drive.sector_size == 2048)
        return static_cast<std::int32_t>(cd_disc_read_at(f, p * 2048, buffer, 2048));
    // Skips the 12 sync bytes and 4 header bytes of a raw sector.
    if (!subheader)
        return static_cast<std::int32_t>(cd_disc_read_at(f, p * 2352 + 16, buffer, 2048));
    // The two reads meet and end with the sector: 20 + 4 = 24, and 24 + 2,328 = 2,352.
    std::size_t n = cd_disc_read_at(f, p * 2352 + 20, subheader, 4);
    return static_cast<std::int32_t>(n + cd_disc_read_at(f, p * 2352 + 24, buffer, 2328));
}

// Feeds the step buffer with differences between successive output levels, so last_sample must
// carry the level from one call to the next.
std::uint32_t cd_drive_render_audio(std::int32_t samples)
{
    step_buffer *b = system_audio.buffers[audio_slot_cd_audio];
    if (!b || samples <= 0)
        return 0; // with no audio output open there is nothing to render into
    const std::uint32_t n = stepbuf_clocks_for_samples(b, static_cast<std::uint32_t>(samples));
    std::int16_t *last = drive.last_sample;
    std::FILE *file = has_track() ? current_track().file : nullptr;
    if (cd_register_byte(cd_reg_audio_gate) != 0 || !file) {
        // Muted: one step back to zero, so the old level does not hang on.
        if (last[0] | last[1])
            stepbuf_add_step_fast(b, 0, -last[0], -last[1]);
        last[0] = last[1] = 0;
    } else {
        std::int32_t prev_l = last[0], prev_r = last[1];
        bool silent = false;
        for (std::uint32_t done = 0; done < n && !silent;) {
            const std::uint32_t count = std::min(n - done, audio_chunk_frames);
            // Reading on from the last call is what advances playback; frames beyond the file's
            // end are zeroed below.
            std::size_t got = std::fread(audio_scratch, 1, count * 4, file);
            std::fill(audio_scratch + got, audio_scratch + count * 4, 0);
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint16_t &vol = drive.volume_current;
                if (vol == 0 && drive.volume_target == 0) {
                    silent = true; // nothing more to say this frame
                    break;
                }
                // The level moves in steps of 4 until the last few: 0x3FF plays as 0x3FC, while 3
                // plays as 3 so a fade does not cut off early.
                std::int32_t m = vol & 0x7FC;
                if (m == 0)
                    m = vol & 3;
                const std::uint8_t *s = audio_scratch + 4 * i;
                auto left = static_cast<std::int16_t>(s[0] | s[1] << 8);
                auto right = static_cast<std::int16_t>(s[2] | s[3] << 8);
                // Volumes up to 0x7FC double the level: held to 16 bits.
                const std::int32_t l = scaled(left, m), r = scaled(right, m);
                stepbuf_add_step_fast(b, done + i, l - prev_l, r - prev_r);
                prev_l = l;
                prev_r = r;
                // One volume step per frame: from 0 to unity takes 1,024 frames, about 23 ms.
                if (vol < drive.volume_target)
                    ++vol;
                else if (vol > drive.volume_target)
                    --vol;
            }
            done += count;
        }
        last[0] = static_cast<std::int16_t>(prev_l);
        last[1] = static_cast<std::int16_t>(prev_r);
    }
    // Done when muted too, so the buffer's time keeps pace with the other output.
    stepbuf_advance_frame(b, n);
    return n;
}

void cd_drive_set_audio_rate(double sample_rate)
{
    if (step_buffer *b = system_audio.buffers[audio_slot_cd_audio])
        stepbuf_configure_rates(b, 44100.0, sample_rate);
}

// Writes 25 bytes in the order cd_drive_load_state reads them. The track table and files are not
// included.
std::size_t cd_drive_save_state(std::uint8_t *buffer)
{
    state_writer w{buffer};
    w.u32(drive.tick_accumulator);
    w.u32(drive.latency);
    w.u32(static_cast<std::uint32_t>(drive.track_index));
    w.u32(static_cast<std::uint32_t>(drive.position));
    w.u32(static_cast<std::uint32_t>(drive.scan_step));
    w.u16(drive.volume_current);
    w.u16(drive.volume_target);
    w.u8(drive.status);
    return w.size;
}

std::size_t cd_drive_load_state(const std::uint8_t *buffer)
{
    state_reader r{buffer, cd_drive_state_size};
    drive.tick_accumulator = r.u32();
    drive.latency = r.u32();
    // The index picks a track entry: held to the table (its end is the lead-out).
    drive.track_index = std::clamp(static_cast<std::int32_t>(r.u32()), 0, drive.track_count);
    drive.position = static_cast<std::int32_t>(r.u32());
    drive.scan_step = static_cast<std::int32_t>(r.u32());
    drive.volume_current = r.u16();
    drive.volume_target = r.u16();
    drive.status = r.u8();
    // Needs the index and position restored above.
    position_files();
    return r.size;
}
