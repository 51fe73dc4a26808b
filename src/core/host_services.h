// Services the emulator core calls in the host frontend.
// The core declares them and never defines them: the player links the real ones, the tests and
// tools link small fakes (tests/support). None of them may call back into a running CPU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// Reads a game, boot or adapter image: one entry of a zip archive (the first file whose name
// ends as a game image's, else the first file), or a plain or gzip-compressed file, at most
// max_size bytes, opened as file_open_for_reading opens it. Writes the last three characters
// of the entry's name, or of the path without a closing ".gz", and a NUL to name_ending when
// it is not null. Returns the bytes read, 0 when the file cannot be opened or read.
std::size_t file_load_image(const char *path, std::uint8_t *buffer, std::size_t max_size,
                            char *name_ending);
// After each file_load_image call: whether the file or entry held more than max_size bytes,
// of which only the first max_size were read, and the name of the zip entry read (empty when
// nothing was read from a zip archive).
extern bool file_load_cut;
extern std::string file_load_entry;

// Only regular files are read (regular_file.cpp, the one owner of the rule): a pipe's open
// waits for a writer and its read for data, and a device may act on being opened or block its
// reader for good. Every file the player and its tools read is opened through
// file_open_regular, and every name is looked at through file_is_regular, which opens nothing.
// file_open_regular looks at the node before it opens it; the open is non-blocking and the
// node is checked again on the open descriptor, so a pipe put in place between the look and the
// open cannot block either.
// file_open_regular returns a blocking descriptor of the regular file at the end of path's
// links, or -1 with errno set; refused (when not null) is then the kind of node path names
// instead of a regular file ("a pipe", "a device", "a folder"), or null when that was not why.
int file_open_regular(const char *path, const char **refused);
// Whether path names a regular file (links followed), looked at without opening it; seen (when
// not null) gets what was seen of it.
bool file_is_regular(const char *path, struct stat *seen);
// How a message names a node that is not a regular file ("a pipe", "a device", ...).
const char *file_node_kind(mode_t mode);
// Says on standard error, once for each path, that path is not read because it is kind
// ("PATH is a pipe, not a file: it is not read").
void file_report_refused(const char *path, const char *kind);
// file_open_regular with a refusal said with file_report_refused.
int file_open_or_say(const char *path);
// file_open_or_say as a stdio stream; null when the file cannot be read.
std::FILE *file_open_for_reading(const char *path);

// Applies an IPS patch to image (image_size bytes of room). Every record is checked before any
// is applied, so a rejected patch leaves the image untouched. Returns the largest end offset of
// the records (0 for a patch without records), or -1 when the patch is rejected.
std::int32_t ips_apply(std::uint8_t *image, std::size_t image_size, const std::uint8_t *patch,
                       std::size_t patch_length);

// Prints a printf-style diagnostic of the patcher on standard output.
void ips_report_overflow(const char *format, ...);

// Stops the replacement music of the game hacks (called by the sound reset).
void audio_stop_music();

// Reads the game controllers' sticks into the input record (called once per frame).
void host_input_poll_analog();
