// The CD unit's backup-RAM format, shared by its internal memory and the RAM cartridge: a memory
// counts as formatted when its last 32 bytes hold the signature; formatting writes the 64-byte
// format block into its last 64 bytes, the signature being the block's second half.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t backup_format_block_size = 64;
inline constexpr std::size_t backup_signature_size = 32;
bool backup_cd_is_formatted(const std::uint8_t *data, std::size_t size);
void backup_cd_write_format_block(std::uint8_t *data, std::size_t size);
