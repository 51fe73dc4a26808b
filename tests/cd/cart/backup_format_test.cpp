// The CD unit's backup-RAM format block, in its internal memory (8 KB) and the RAM cartridge
// (512 KB): the block's bytes, and the signature that tells a formatted memory.
#include "core/cd/cd_backup_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {


TEST(CdBackupFormat, BlockAndSignature)
{
    const struct {
        std::size_t size;
        std::uint16_t n;
    } cases[] = {{8192, 125}, {512 * 1024, 8189}};
    for (const auto &c : cases) {
        std::vector<std::uint8_t> memory(c.size, 0xAA);
        EXPECT_FALSE(cd_backup_format_present(memory.data(), memory.size()));
        cd_backup_format_write(memory.data(), memory.size());
        EXPECT_TRUE(cd_backup_format_present(memory.data(), memory.size()));
        const std::uint8_t *block = memory.data() + c.size - 64;
        const std::uint8_t n_hi = static_cast<std::uint8_t>(c.n >> 8);
        const std::uint8_t n_lo = static_cast<std::uint8_t>(c.n);
        const std::uint8_t expected[64] = {
            '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', 0, 0, 0, 0, 0x40,
            n_hi, n_lo, n_hi, n_lo, n_hi, n_lo, n_hi, n_lo, 0, 0, 0, 0, 0, 0, 0, 0,
            'S', 'E', 'G', 'A', '_', 'C', 'D', '_', 'R', 'O', 'M', 0, 1, 0, 0, 0,
            'R', 'A', 'M', '_', 'C', 'A', 'R', 'T', 'R', 'I', 'D', 'G', 'E', '_', '_', '_'};
        EXPECT_EQ(std::memcmp(block, expected, 64), 0) << c.size;
        EXPECT_EQ(memory[c.size - 65], 0xAA) << "only the last 64 bytes are written";
        memory[c.size - 1] ^= 1;
        EXPECT_FALSE(cd_backup_format_present(memory.data(), memory.size()));
        // The first half of the block is not part of the signature.
        memory[c.size - 1] ^= 1;
        memory[c.size - 60] = 0;
        EXPECT_TRUE(cd_backup_format_present(memory.data(), memory.size()));
    }
}

} // namespace
