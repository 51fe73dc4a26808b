// IPS patcher: "PATCH", then records of a 3-byte big-endian offset and a 2-byte size followed
// by the data (size 0: a 2-byte count and one fill byte), ended by "EOF".
// The patch is walked twice: the first walk checks every record against the patch's and the
// image window's bounds, the second applies them, so a rejected patch changes nothing. Bounds
// are strict: a record may not end exactly at the window's end, nor its data at the patch's end.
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

// Walks the records; with apply clear it only checks them. Returns the highest end offset, or
// -1 at the first record that breaks a bound (or a patch that ends without "EOF").
std::int32_t ips_walk(std::uint8_t *image, std::size_t window, const std::uint8_t *patch,
                      std::size_t size, bool apply)
{
    std::size_t pos = 5;
    std::uint32_t highest = 0;
    for (;;) {
        if (size - pos >= 3 && std::memcmp(patch + pos, "EOF", 3) == 0)
            return static_cast<std::int32_t>(highest);
        if (pos + 5 >= size)
            return -1;
        std::uint32_t offset = read_be24(patch + pos);
        std::uint32_t length = read_be16(patch + pos + 3);
        if (length > 0) {
            if (pos + 5 + length >= size || offset + length >= window)
                return -1;
            if (apply)
                std::memcpy(image + offset, patch + pos + 5, length);
            pos += 5 + length;
        } else {
            if (pos + 7 >= size)
                return -1;
            length = read_be16(patch + pos + 5);
            std::uint8_t fill = patch[pos + 7];
            pos += 8;
            if (offset + length >= window)
                return -1;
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
    if (ips_walk(image, image_size, patch, patch_length, false) < 0) {
        ips_report_overflow("ERROR: Buffer overflow");
        return -1;
    }
    return ips_walk(image, image_size, patch, patch_length, true);
}
