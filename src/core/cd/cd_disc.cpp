// Opening and closing a CD disc: single images, cue sheets, WAV tracks beside an image, the
// built-in track tables and dummy tracks of single-track discs, and the subcode file.
// Sectors count from the first track's INDEX 01; an audio sector is 2,352 bytes (588 stereo
// frames). Disc files are untrusted: every read is checked and missing bytes read as zero,
// sizes and offsets are 64-bit, and the track table never grows past 99 entries.
#include "core/cd/cd_disc.h"

#include "core/cd/cd_drive.h"
#include "core/host_services.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr std::int64_t audio_sector = 2352;
constexpr std::int64_t minimum_data_end = 150;
constexpr std::int64_t dummy_tracks_until = 252000;

std::int64_t file_size(std::FILE *f)
{
    if (fseeko(f, 0, SEEK_END) != 0)
        return 0;
    std::int64_t n = ftello(f);
    std::rewind(f);
    return n < 0 ? 0 : n;
}

std::int64_t sectors_rounded_up(std::int64_t bytes, std::int64_t sector)
{
    return (bytes + sector - 1) / sector;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// One line without its end-of-line characters; false at the end of the file.
bool read_line(std::FILE *f, std::string &line)
{
    line.clear();
    int c;
    while ((c = std::getc(f)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty())
        return false;
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

std::string directory_of(const std::string &path)
{
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Built-in track tables of single-track discs whose audio tracks were never dumped.
struct builtin_table {
    const char *product_code;
    std::initializer_list<std::int32_t> lengths;
};

const builtin_table builtin_tables[] = {
    {"T-95035", {56014, 495, 10120, 20555, 1580, 5417, 12502, 16090, 6553, 9681, 8148, 20228,
                 8622, 6142, 5858, 1287, 7424, 3535, 31697, 2485, 31380}},
    {"T-127015", {5422, 1057, 7932, 5401, 6380, 6592, 5862, 5937, 5478, 5870, 6673, 6613, 6429,
                  4996, 4977, 5657, 3720, 5892, 3140, 3263, 6351, 5187, 3249, 1464, 1596, 1750,
                  1751, 6599, 4578, 5205, 1550, 1827, 2328, 1346, 1569, 1613, 7199, 4928, 1656,
                  2549, 1875, 3901, 1850, 2399, 2028, 1724, 4889, 14551, 1184, 2132, 685, 3167}},
    {"T-113045", {10226, 70054, 11100, 12532, 12444, 11923, 10059, 10167, 10138, 13792, 11637,
                  2547, 2521, 3856, 900}},
    {"T-143025", {2250, 22950, 16350, 24900, 13875, 19950, 13800, 15375, 17400, 17100, 3325,
                  6825, 25275}},
    {"MK-4410", {11994, 9742, 10136, 9685, 9553, 14588, 9430, 8721, 9975, 9764, 9704, 12796, 585,
                 754, 951, 624, 9047, 1068, 817, 9191, 1024, 14562, 10320, 8627, 3795, 3047}},
    {"G-6013", {11994, 9752, 10119, 9690, 9567, 14575, 9431, 8731, 9965, 9763, 9716, 12791, 579,
                751, 958, 630, 9050, 1052, 825, 9193, 1026, 14553, 9834, 10542, 1699, 1792, 1781,
                3783, 3052}},
};

constexpr std::array<const char *, 10> wave_patterns = {
    "%02d.wav", " %02d.wav", "-%02d.wav", "_%02d.wav", " - %02d.wav",
    "%d.wav",   " %d.wav",   "-%d.wav",   "_%d.wav",   " - %d.wav",
};

cd_drive_record &drive = cd_drive;

void close_if_unused(std::FILE *f, int below)
{
    if (!f)
        return;
    for (int i = 0; i < below; ++i)
        if (drive.tracks[i].file == f)
            return;
    std::fclose(f);
}

// Reads a cue sheet into the track table. The sheet's own directory is the base of every FILE
// name. With image_first set, track 0 is an already opened image: the lines up to its INDEX 01
// are skipped and the sheet's further tracks share the image's file.
struct sheet_reader {
    std::uint8_t *header;
    std::string directory;
    std::string &last_path; // the last FILE entry's path
    int n = 0;
    std::int64_t pregap = 0;
    bool own_file = false;        // a FILE line since the last completed track
    std::int64_t file_base = 0;   // first sector of the current file
    std::int64_t file_pregap = 0; // pregap already counted at the file's first track
    std::int64_t data_position = 0;

    // Ends the last track of a file whose end the next file or the sheet's end decides.
    void close_open_track()
    {
        if (n == 0 || drive.tracks[n - 1].end != 0)
            return;
        drive.end_of_disc += pregap - file_pregap;
        drive.tracks[n - 1].end = drive.end_of_disc;
    }

    // false when the sheet ends here.
    bool file_line(std::string_view rest)
    {
        std::size_t i = rest.find_first_not_of(' ');
        if (i == std::string_view::npos)
            return true;
        rest.remove_prefix(i);
        std::string_view name;
        if (rest.front() == '"') {
            std::size_t q = rest.find('"', 1);
            name = rest.substr(1, q == std::string_view::npos ? std::string_view::npos : q - 1);
            rest.remove_prefix(q == std::string_view::npos ? rest.size() : q + 1);
        } else {
            std::size_t b = rest.find(' ');
            name = rest.substr(0, b);
            rest.remove_prefix(b == std::string_view::npos ? rest.size() : b);
        }
        cd_track &t = drive.tracks[n];
        // A FILE line that never got its INDEX 01 gives its file up.
        close_if_unused(t.file, n);
        t.file = nullptr;
        close_open_track();
        if (name.empty())
            return false;
        std::string path = directory + std::string(name);
        t.file = cd_disc_open_file(path.c_str());
        if (!t.file) {
            cd_disc_unread_file = path;
            return false;
        }
        t.offset = 0;
        pregap = 0;
        own_file = true;
        data_position = 0;
        if (!contains(rest, "BINARY") && !contains(rest, "MOTOROLA")) {
            data_position = cd_disc_wave_data_position(t.file);
            if (data_position == 0) {
                std::fclose(t.file);
                t.file = nullptr;
                cd_disc_unread_file = path;
                return false;
            }
            t.offset -= data_position;
        }
        last_path = path;
        return true;
    }

    void track_line(std::string_view line)
    {
        cd_track &t = drive.tracks[n];
        if (n == 0) {
            if (!t.file)
                return; // no file to take the format from
            if (contains(line, "MODE1/2048")) {
                t.type = 1;
                drive.sector_size = 2048;
            } else if (contains(line, "MODE1/2352")) {
                t.type = 1;
                drive.sector_size = 2352;
            } else if (contains(line, "MODE2/2352")) {
                t.type = 2;
                drive.sector_size = 2352;
            }
            if (drive.sector_size && header)
                cd_disc_read_at(t.file, drive.sector_size == 2352 ? 16 : 0, header,
                                cd_disc_header_size);
            std::rewind(t.file);
        } else if (!own_file) {
            drive.tracks[n - 1].end = 0;
        }
    }

    void index0_line(std::int64_t time)
    {
        if (n > 0 && drive.tracks[n - 1].end == 0)
            drive.tracks[n - 1].end = file_base + time + pregap;
    }

    // false when the table is full.
    bool index1_line(std::int64_t time)
    {
        cd_track &t = drive.tracks[n];
        if (!own_file)
            return n == 0 ? true : share_file(t, time); // no file to measure before any FILE
        file_base = drive.end_of_disc;
        file_pregap = pregap;
        std::int64_t sector = t.type ? drive.sector_size : audio_sector;
        t.offset += (file_base + pregap) * audio_sector;
        t.start = file_base + pregap;
        t.end = t.start + sectors_rounded_up(file_size(t.file), sector);
        t.start += time;
        drive.end_of_disc = t.end;
        return complete();
    }

    // A track cut from the previous track's file, at its INDEX 01 time within that file.
    bool share_file(cd_track &t, std::int64_t time)
    {
        const cd_track &prev = drive.tracks[n - 1];
        t.file = prev.file;
        t.type = 0;
        t.offset = (file_base + pregap) * audio_sector - data_position;
        t.start = file_base + time + pregap;
        if (drive.tracks[n - 1].end == 0)
            drive.tracks[n - 1].end = t.start;
        return complete();
    }

    bool complete()
    {
        ++n;
        drive.track_count = n;
        own_file = false;
        return n < cd_max_tracks;
    }

    void read(std::FILE *sheet, bool image_first)
    {
        std::string line;
        if (image_first) {
            while (read_line(sheet, line))
                if (contains(line, "INDEX 01") || contains(line, "INDEX 1"))
                    break;
            n = 1; // the image is the current file, mapped from sector 0
        }
        while (read_line(sheet, line)) {
            std::string_view l(line);
            std::size_t lead = l.find_first_not_of(' ');
            if (lead == std::string_view::npos)
                continue;
            l.remove_prefix(lead);
            std::int64_t time = 0;
            if (starts_with(l, "FILE")) {
                if (!file_line(l.substr(4)))
                    break;
            } else if (cd_drive_scan_track_line(line.c_str() + lead)) {
                track_line(l);
            } else if (cd_drive_scan_line(l.data(), "PREGAP", time)) {
                pregap += time;
            } else if (cd_drive_scan_line(l.data(), "INDEX 00", time) ||
                       cd_drive_scan_line(l.data(), "INDEX 0", time)) {
                index0_line(time);
            } else if (cd_drive_scan_line(l.data(), "INDEX 01", time) ||
                       cd_drive_scan_line(l.data(), "INDEX 1", time)) {
                if (!index1_line(time))
                    break;
            }
        }
        finish();
    }

    void finish()
    {
        if (n > 0 && drive.tracks[n - 1].end == 0)
            close_open_track();
        // The entry past the last track is the lead-out: a FILE line without INDEX 01 leaves it.
        cd_track &t = drive.tracks[n];
        close_if_unused(t.file, n);
        t = {};
    }
};

void copy_table(const builtin_table &table)
{
    std::int64_t start = 0;
    int i = 0;
    for (std::int32_t length : table.lengths) {
        cd_track &t = drive.tracks[i];
        if (i > 0)
            t = {};
        t.start = start;
        t.end = start + length;
        start = t.end;
        ++i;
    }
    drive.track_count = i;
    drive.end_of_disc = start;
    drive.tracks[i] = {};
}

// A lone mode-1 data track: the table of its title, or 150-sector silent tracks 300 apart.
void complete_single_track(const std::uint8_t *header)
{
    const char *text = reinterpret_cast<const char *>(header + 0x180);
    // The text ends at its first zero byte, and at the header's end at the latest.
    std::string_view code(text, strnlen(text, cd_disc_header_size - 0x180));
    for (const builtin_table &table : builtin_tables)
        if (contains(code, table.product_code)) {
            copy_table(table);
            return;
        }
    const std::int64_t e = drive.tracks[0].end;
    int count = 1;
    for (int k = 1; count < cd_max_tracks; ++k) {
        cd_track &t = drive.tracks[count++];
        t = {};
        t.start = e + 300 * k - 150;
        t.end = e + 300 * k;
        if (t.end >= dummy_tracks_until)
            break;
    }
    drive.track_count = count;
    drive.end_of_disc = drive.tracks[count - 1].end;
    drive.tracks[count] = {};
}

// WAV tracks beside a single image: the first of the name patterns that opens with the next
// track number (or the one after) names every further track.
void find_wave_tracks(const std::string &stem)
{
    std::string last_name;
    const char *pattern = nullptr;
    int number = drive.track_count;
    std::FILE *f = nullptr;
    for (const char *p : wave_patterns) {
        for (int skip = 0; skip < 2 && !f; ++skip) {
            last_name = stem + cd_drive_format_name(p, drive.track_count + skip);
            if ((f = cd_disc_open_file(last_name.c_str())))
                number = drive.track_count + skip;
        }
        if (f) {
            pattern = p;
            break;
        }
    }
    while (f) {
        std::int64_t data = cd_disc_wave_data_position(f);
        if (data == 0) {
            std::fclose(f);
            return;
        }
        cd_track &t = drive.tracks[drive.track_count];
        t = {};
        t.file = f;
        t.start = drive.end_of_disc + 150;
        t.end = t.start + sectors_rounded_up(std::max<std::int64_t>(file_size(f) - data, 0), audio_sector);
        t.offset = t.start * audio_sector;
        // A file that carries the 2-second gap before its track starts with silence there.
        std::uint8_t probe[4];
        cd_disc_read_at(f, 235200, probe, sizeof probe);
        if ((probe[0] | probe[1] | probe[2] | probe[3]) == 0) {
            t.offset -= 150 * audio_sector;
            t.end = std::max(t.end - 150, t.start);
        }
        std::rewind(f);
        drive.end_of_disc = t.end;
        t.offset -= data;
        if (++drive.track_count >= cd_max_tracks)
            return;
        last_name = stem + cd_drive_format_name(pattern, ++number);
        f = cd_disc_open_file(last_name.c_str());
    }
}

} // namespace

std::FILE *(*cd_disc_open_file)(const char *path) = file_open_for_reading;
std::string cd_disc_unread_file;

std::size_t cd_disc_read_at(std::FILE *file, std::int64_t pos, void *buffer, std::size_t count)
{
    std::size_t n = 0;
    if (file && pos >= 0 && fseeko(file, pos, SEEK_SET) == 0)
        n = std::fread(buffer, 1, count, file);
    std::memset(static_cast<std::uint8_t *>(buffer) + n, 0, count - n);
    return n;
}

std::string cd_disc_replace_extension(const std::string &path, const char *ext)
{
    std::size_t slash = path.find_last_of("/\\");
    std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    if (name >= path.size())
        return {};
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot <= name)
        return path + ext;
    return path.substr(0, dot) + ext;
}

bool cd_drive_scan_line(const char *line, const char *keyword, std::int64_t &sectors)
{
    std::size_t k = std::strlen(keyword);
    if (std::strncmp(line, keyword, k) != 0)
        return false;
    const char *p = line + k;
    if (*p != ' ')
        return false;
    while (*p == ' ')
        ++p;
    std::int64_t field[3];
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && *p++ != ':')
            return false;
        int digits = 0;
        field[i] = 0;
        while (digits < 2 && *p >= '0' && *p <= '9') {
            field[i] = field[i] * 10 + (*p++ - '0');
            ++digits;
        }
        if (digits == 0)
            return false;
    }
    sectors = field[0] * 4500 + field[1] * 75 + field[2];
    return true;
}

bool cd_drive_scan_track_line(const char *line)
{
    if (std::strncmp(line, "TRACK", 5) != 0)
        return false;
    const char *p = line + 5;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '+' || *p == '-')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    while (*p >= '0' && *p <= '9')
        ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p != '\0';
}

std::string cd_drive_format_name(const char *pattern, int number)
{
    char text[32];
    std::snprintf(text, sizeof text, pattern, number);
    return text;
}

std::int64_t cd_disc_wave_data_position(std::FILE *file)
{
    std::uint8_t riff[12];
    std::int64_t data = 0;
    if (cd_disc_read_at(file, 0, riff, sizeof riff) == sizeof riff &&
        std::memcmp(riff, "RIFF", 4) == 0 && std::memcmp(riff + 8, "WAVE", 4) == 0) {
        const std::int64_t size = file_size(file);
        // Chunks are skipped by their size alone; a short header or a chunk running past the
        // file's end ends the walk, so a hostile size cannot loop it.
        for (std::int64_t pos = 12; pos + 8 <= size;) {
            std::uint8_t chunk[8];
            if (cd_disc_read_at(file, pos, chunk, sizeof chunk) != sizeof chunk)
                break;
            if (std::memcmp(chunk, "data", 4) == 0) {
                data = pos + 8;
                break;
            }
            std::uint32_t length = chunk[4] | chunk[5] << 8 | chunk[6] << 16 |
                                   static_cast<std::uint32_t>(chunk[7]) << 24;
            pos += 8 + static_cast<std::int64_t>(length);
        }
    }
    std::rewind(file);
    return data;
}

int cd_drive_open_disc(const char *path, std::uint8_t *header)
{
    cd_drive_close_disc();
    cd_disc_unread_file.clear();
    if (!path)
        return -1;
    std::FILE *f = cd_disc_open_file(path);
    if (!f)
        return -1;
    std::uint8_t scratch[cd_disc_header_size];
    if (!header)
        header = scratch;
    std::string name(path); // the name the subcode file is derived from
    std::string last_path = name;
    int result = 0;
    std::size_t length = name.size();
    bool is_sheet = length >= 4 && (name.compare(length - 4, 4, ".cue") == 0 ||
                                    name.compare(length - 4, 4, ".CUE") == 0);
    if (is_sheet) {
        sheet_reader sheet{header, directory_of(name), last_path};
        sheet.read(f, false);
        std::fclose(f);
        // A sheet that yields no track is no disc, and no cartridge either.
        if (drive.track_count == 0) {
            cd_drive_close_disc();
            return -1;
        }
        result = 1;
    } else {
        std::uint8_t lead[16];
        cd_disc_read_at(f, 0, lead, sizeof lead);
        static constexpr std::uint8_t sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
        cd_track &t = drive.tracks[0];
        if (std::memcmp(lead, "SEGADISCSYSTEM", 14) == 0) {
            drive.sector_size = 2048;
            t.type = 1;
        } else if (std::memcmp(lead, sync, sizeof sync) == 0 && (lead[15] == 1 || lead[15] == 2)) {
            drive.sector_size = 2352;
            t.type = lead[15];
        }
        bool image = drive.sector_size != 0;
        if (image) {
            cd_disc_read_at(f, drive.sector_size == 2352 ? 16 : 0, header, cd_disc_header_size);
            t.file = f;
            t.start = 0;
            t.end = std::max(file_size(f) / drive.sector_size, minimum_data_end);
            drive.track_count = 1;
            drive.end_of_disc = t.end;
            result = 1;
        } else {
            std::fclose(f);
            t = {};
        }
        std::string cue = cd_disc_replace_extension(name, ".cue");
        std::FILE *sheet_file = cue.empty() ? nullptr : cd_disc_open_file(cue.c_str());
        if (sheet_file) {
            sheet_reader sheet{header, directory_of(cue), last_path};
            sheet.read(sheet_file, image);
            std::fclose(sheet_file);
            if (drive.track_count == 0) {
                cd_drive_close_disc();
                return 0;
            }
        } else if (!image) {
            return 0;
        } else {
            std::string stem = cue.substr(0, cue.size() - 4);
            find_wave_tracks(stem);
        }
    }

    drive.disc_loaded = 1;
    drive.tracks[drive.track_count].start = drive.end_of_disc;
    if (drive.track_count == 1 && drive.tracks[0].type == 1)
        complete_single_track(header);
    std::string sub = cd_disc_replace_extension(last_path, ".sub");
    drive.subcode_file = sub.empty() ? nullptr : cd_disc_open_file(sub.c_str());
    return result;
}

void cd_drive_close_disc()
{
    for (int i = 0; i <= cd_max_tracks; ++i)
        close_if_unused(drive.tracks[i].file, i);
    if (drive.subcode_file)
        std::fclose(drive.subcode_file);
    if (drive.disc_loaded)
        drive.disc_loaded = 0;
    drive.end_of_disc = 0;
    drive.track_count = 0;
    for (cd_track &t : drive.tracks)
        t = {};
    drive.subcode_file = nullptr;
    drive.sector_size = 0;
}
