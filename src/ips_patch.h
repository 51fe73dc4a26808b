// The IPS patcher's check, for the player to say why a patch is not applied before the loader
// (which calls ips_apply, host_services.h) skips it.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 when ips_apply would apply the patch to an image of image_size bytes of room; otherwise 0,
// with one line (no line end) in why saying what is wrong and where.
int ips_check(const std::uint8_t *patch, std::size_t patch_length, std::size_t image_size,
              char *why, std::size_t why_size);
