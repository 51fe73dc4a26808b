// CD disc files: single images (2,048-byte "SEGADISCSYSTEM" images and raw 2,352-byte images),
// cue sheets with BINARY and RIFF WAVE track files, WAV audio tracks found beside an image by
// name, the built-in track tables of single-track discs, and the ".sub" subcode file.
// Every file is opened for reading through cd_disc_open_file; nothing is ever written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Opens a disc file for reading (the host's file_open_for_reading by default, which opens
// regular files only; tests and fuzz targets serve names from memory by swapping it).
extern std::FILE *(*cd_disc_open_file)(const char *path);

// The FILE that ended the last cue sheet read early: one that could not be opened, or one read
// as a RIFF WAVE file (any type but BINARY and MOTOROLA) that is none. Empty when every FILE
// gave its file. The player names it when a sheet gives no track.
extern std::string cd_disc_unread_file;

// Reads count bytes at byte position pos of file into buffer; bytes the file lacks read as
// zero. Returns the bytes actually read.
std::size_t cd_disc_read_at(std::FILE *file, std::int64_t pos, void *buffer, std::size_t count);

// The path with its last component's extension replaced by ext, or ext appended when that
// component has none; empty when the path names no file (it ends in a separator or is empty).
std::string cd_disc_replace_extension(const std::string &path, const char *ext);

// One sheet line against a keyword followed by blanks and a time mm:ss:ff (one or two digits a
// field, no sign); gives the time as a sector count. keyword may hold blanks ("INDEX 01").
bool cd_drive_scan_line(const char *line, const char *keyword, std::int64_t &sectors);

// "TRACK nn type": a number and a word after it.
bool cd_drive_scan_track_line(const char *line);

// A WAV track name: pattern (one of the audio-track name patterns) printed with number.
std::string cd_drive_format_name(const char *pattern, int number);

// Position of the sample data of a RIFF WAVE file (the byte after the "data" chunk header),
// or 0 when it is none; the file is rewound.
std::int64_t cd_disc_wave_data_position(std::FILE *file);
