// IPS patcher: "PATCH", then records of a 3-byte big-endian offset and a 2-byte size followed
// by the data (size 0: a 2-byte count and one fill byte), ended by "EOF".
// The patch is walked twice: the first walk checks every record against the patch's and the
// image window's bounds, the second applies them, so a rejected patch changes nothing. Bounds
// are strict: a record may not end exactly at the window's end, nor its data at the patch's end.
#include "ips_patch.h"

#include "core/host_services.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void ips_report_overflow(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

namespace {

std::uint32_t read_be24(const std::uint8_t *p) { return p[0] << 16 | p[1] << 8 | p[2]; }
std::uint32_t read_be16(const std::uint8_t *p) { return p[0] << 8 | p[1]; }

enum class ips_fault { none, no_header, no_eof, cut_record, past_window };

struct ips_walk_result {
    std::int32_t highest = 0; // the highest end offset of the records walked
    ips_fault fault = ips_fault::none;
    std::size_t at = 0;    // patch offset of the record at fault
    std::uint32_t end = 0; // past_window: the record's end offset in the image
};

// Walks the records; with apply clear it only checks them, and stops at the first record that
// breaks a bound (or where the patch ends without "EOF").
ips_walk_result ips_walk(std::uint8_t *image, std::size_t window, const std::uint8_t *patch,
                         std::size_t size, bool apply)
{
    ips_walk_result r;
    if (!patch || size < 5 || std::memcmp(patch, "PATCH", 5) != 0) {
        r.fault = ips_fault::no_header;
        return r;
    }
    std::size_t pos = 5;
    std::uint32_t highest = 0;
    for (;;) {
        r.at = pos;
        if (size - pos >= 3 && std::memcmp(patch + pos, "EOF", 3) == 0) {
            r.highest = static_cast<std::int32_t>(highest);
            return r;
        }
        if (pos + 5 >= size) {
            r.fault = pos == size ? ips_fault::no_eof : ips_fault::cut_record;
            return r;
        }
        std::uint32_t offset = read_be24(patch + pos);
        std::uint32_t length = read_be16(patch + pos + 3);
        if (length > 0) {
            if (pos + 5 + length >= size) {
                r.fault = pos + 5 + length == size ? ips_fault::no_eof : ips_fault::cut_record;
                if (r.fault == ips_fault::no_eof)
                    r.at = size;
                return r;
            }
            if (offset + length >= window) {
                r.fault = ips_fault::past_window;
                r.end = offset + length;
                return r;
            }
            if (apply)
                std::memcpy(image + offset, patch + pos + 5, length);
            pos += 5 + length;
        } else {
            if (pos + 7 >= size) {
                r.fault = ips_fault::cut_record;
                return r;
            }
            length = read_be16(patch + pos + 5);
            std::uint8_t fill = patch[pos + 7];
            if (offset + length >= window) {
                r.fault = ips_fault::past_window;
                r.end = offset + length;
                return r;
            }
            pos += 8;
            if (apply)
                std::memset(image + offset, fill, length);
        }
        if (offset + length > highest)
            highest = offset + length;
    }
}

} // namespace

std::int32_t ips_apply(std::uint8_t *image, std::size_t image_size, const std::uint8_t *patch,
                       std::size_t patch_length)
{
    if (!patch || patch_length <= 5) {
        ips_report_overflow("ERROR: Buffer overflow");
        return -1;
    }
    if (std::memcmp(patch, "PATCH", 5) != 0)
        return -1;
    if (ips_walk(image, image_size, patch, patch_length, false).fault != ips_fault::none) {
        ips_report_overflow("ERROR: Buffer overflow");
        return -1;
    }
    return ips_walk(image, image_size, patch, patch_length, true).highest;
}

int ips_check(const std::uint8_t *patch, std::size_t patch_length, std::size_t image_size,
              char *why, std::size_t why_size)
{
    const ips_walk_result r = ips_walk(nullptr, image_size, patch, patch_length, false);
    switch (r.fault) {
    case ips_fault::none:
        return 1;
    case ips_fault::no_header:
        std::snprintf(why, why_size, "it does not begin with \"PATCH\"");
        break;
    case ips_fault::no_eof:
        std::snprintf(why, why_size, "it ends at byte %zu without \"EOF\"", r.at);
        break;
    case ips_fault::cut_record:
        std::snprintf(why, why_size, "it is cut off in the record at byte %zu, before \"EOF\"",
                      r.at);
        break;
    case ips_fault::past_window:
        // The window is the cartridge's room, not the game's length: a 1 MB game takes a
        // record up to the window's end.
        if (image_size % (1u << 20) == 0)
            std::snprintf(why, why_size,
                          "the record at byte %zu ends at 0x%X, at or past the end of the %zu MB "
                          "window that a patch may write (0x%zX bytes, whatever the game's size)",
                          r.at, r.end, image_size >> 20, image_size);
        else
            std::snprintf(why, why_size,
                          "the record at byte %zu ends at 0x%X, at or past the end of the "
                          "0x%zX bytes that a patch may write",
                          r.at, r.end, image_size);
        break;
    }
    return 0;
}
