// The CD backup-RAM format block: "_" padding and 0x40, four big-endian copies of N (the
// memory's count of 64-byte blocks less three), then the signature's two names.
#include "core/cd/cd_backup_format.h"

#include <cstring>

namespace {

// The block's second half is the signature.
void fill_format_block(std::uint8_t block[cd_backup_format_block_size], std::uint16_t n)
{
    std::memset(block, 0, cd_backup_format_block_size);
    std::memset(block, 0x5F, 11);
    block[0x0F] = 0x40;
    for (int i = 0; i < 4; ++i) {
        block[0x10 + 2 * i] = static_cast<std::uint8_t>(n >> 8);
        block[0x11 + 2 * i] = static_cast<std::uint8_t>(n);
    }
    std::memcpy(block + 0x20, "SEGA_CD_ROM", 11);
    block[0x2C] = 0x01;
    std::memcpy(block + 0x30, "RAM_CARTRIDGE___", 16);
}

} // namespace

bool cd_backup_format_present(const std::uint8_t *data, std::size_t size)
{
    if (size < cd_backup_format_block_size)
        return false;
    std::uint8_t block[cd_backup_format_block_size];
    fill_format_block(block, 0);
    constexpr std::size_t half = cd_backup_format_signature_size;
    return std::memcmp(data + size - half, block + half, half) == 0;
}

void cd_backup_format_write(std::uint8_t *data, std::size_t size)
{
    if (size < cd_backup_format_block_size)
        return;
    fill_format_block(data + size - cd_backup_format_block_size,
                      static_cast<std::uint16_t>(size / cd_backup_format_block_size - 3));
}
