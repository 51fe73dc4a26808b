// CD drive: the disc (a single image, or a cue sheet with BIN or WAV track files, plus an
// optional ".sub" subcode file) and the mechanism the sub 68000 drives through the drive
// registers 0x36-0x4B of the CD register file. It answers commands at once, advances at 75 Hz
// (one sector per tick while reading), hands data sectors to the data controller, fills the
// subcode buffer and plays audio tracks into the CD-audio step buffer.
// Disc files are untrusted: every read is checked (missing bytes read as zero), every size is
// 64-bit, and paths have no length limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr int cd_max_tracks = 99;

// One entry of the track table. Sectors count from the first track's INDEX 01 (75 a second).
struct cd_track {
    std::FILE *file = nullptr; // shared by tracks cut from one file; none plays silence
    std::int64_t offset = 0;   // audio: file position of sector x is x * 2352 - offset
    std::int64_t start = 0;    // first sector (INDEX 01)
    std::int64_t end = 0;      // sector after the last one
    std::int32_t type = 0;     // 0 audio, 1 mode-1 data, 2 mode-2 data (first track only)
};

// Drive status codes (register byte 0x38).
enum : std::uint8_t {
    cd_status_playing = 1,
    cd_status_seeking = 2,
    cd_status_scanning = 3,
    cd_status_paused = 4,
    cd_status_tray_open = 5,
    cd_status_stopped = 9,
    cd_status_no_disc = 11,
    cd_status_end_of_disc = 12,
};

struct cd_drive_record {
    std::uint32_t tick_accumulator = 0; // 75 Hz phase, advanced by cd_run_line
    std::uint32_t latency = 0;          // ticks before a read starts or a seek ends
    std::uint32_t fader_mode = 0;       // 0, 1 or 2: how a fader write becomes volume_target
    std::uint32_t disc_loaded = 0;      // 1 while a disc is open
    std::int32_t track_index = 0;       // current track, 0-based; track_count past the last
    std::int32_t position = 0;          // current sector
    std::int32_t scan_step = 0;         // +30 or -30 sectors a tick while scanning
    std::uint16_t volume_current = 0x400; // CD-audio volume in use, 0x400 = unity
    std::uint16_t volume_target = 0x400;
    std::uint8_t status = cd_status_no_disc;
    std::uint16_t sector_size = 0;  // 2048 or 2352 bytes per data sector; 0 without a data track
    std::int64_t end_of_disc = 0;   // where the last track ends
    std::int32_t track_count = 0;   // 0 to 99
    cd_track tracks[cd_max_tracks + 1]; // the entry at track_count is the lead-out
    std::FILE *subcode_file = nullptr;  // 96 bytes per sector
    std::int16_t last_sample[2] = {0, 0}; // last CD-audio output, left and right
};

extern cd_drive_record cd_drive;
extern cd_drive_record &cd_drive_state; // the same record

// Size of the header handed back by cd_drive_open_disc: the first user bytes of the data
// track's sector 0 (the disc's boot header).
inline constexpr std::uint32_t cd_disc_header_size = 528;

// -1 when the file cannot be opened or is a cue sheet that yields no track, 0 when it is no
// disc image and no sheet beside it gives a track, 1 when a disc was opened (its header then
// stands in header). 0 with disc_loaded set: a non-disc file with a cue sheet beside it (a
// cartridge that plays with a disc). Closes the previous disc first.
int cd_drive_open_disc(const char *path, std::uint8_t *header);

// Closes every file once, empties the track table and marks the drive empty.
void cd_drive_close_disc();

// Drive reset, from the CD unit's reset (the unit sets the drive registers' reset values).
void cd_drive_reset();

// The command in register byte 0x42; called by the word write of register 0x4A.
void cd_drive_execute_command();

// The 75 Hz step; cd_run_line calls it and then raises level 4 for a pending answer.
void cd_drive_tick();

// Fader register word write: sets volume_target by fader_mode.
void cd_drive_write_fader(std::uint16_t value);

// The current data sector for the data controller: 2048 bytes of user data into buffer, or
// with a subheader buffer (raw mode 2) 4 subheader bytes there and 2328 bytes into buffer.
// Returns the bytes read (missing bytes are zero), 0 on an audio track, the negative position
// before the disc start.
std::int32_t cd_drive_read_sector(std::uint8_t *buffer, std::uint8_t *subheader);

// Decoder step the tick calls for each sector read: the 4 header bytes (BCD time and mode) of
// a data sector, null for an audio sector. The data controller's by default; tests may swap it.
extern void (*cd_drive_sector_handler)(const std::uint8_t *header);

// CD audio of one video frame into the CD-audio step buffer (system_audio buffer 2), for the
// given number of output samples; returns the 44,100 Hz frames the buffer advanced by (0 with
// no audio output open).
std::uint32_t cd_drive_render_audio(std::int32_t samples);

// The CD-audio step buffer's rates: 44,100 Hz in, sample_rate out.
void cd_drive_set_audio_rate(double sample_rate);

// The drive's block of the CD save state; loading re-positions the files.
inline constexpr std::size_t cd_drive_state_size = 25;
std::size_t cd_drive_save_state(std::uint8_t *buffer);
std::size_t cd_drive_load_state(const std::uint8_t *buffer);
