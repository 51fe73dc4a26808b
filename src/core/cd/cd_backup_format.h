// The CD unit's backup-RAM format, shared by its internal memory and the RAM cartridge: a memory
// counts as formatted when its last 32 bytes hold the signature; formatting writes the 64-byte
// format block into its last 64 bytes, the signature being the block's second half.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t cd_backup_format_block_size = 64;
inline constexpr std::size_t cd_backup_format_signature_size = 32;
static_assert(cd_backup_format_signature_size * 2 == cd_backup_format_block_size);

bool cd_backup_format_present(const std::uint8_t *data, std::size_t size);
void cd_backup_format_write(std::uint8_t *data, std::size_t size);
