// Backup-RAM files.
// The write goes to "<name>.tmp" in the same folder, is flushed to the disk and then renamed
// over the old file: rename within one folder replaces the file in one step, so a crash or a
// full disk at any moment leaves either the old save or the new one.
#include "backup_files.h"

#include "core/cart/backup_ram.h"
#include "core/cd/cd_unit.h"
#include "core/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

std::size_t backup_file_read(const char *path, std::uint8_t *data, std::size_t size)
{
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return 0;
    const std::size_t n = std::fread(data, 1, size, file);
    std::fclose(file);
    return n;
}

int backup_file_write(const char *path, const std::uint8_t *data, std::size_t size)
{
    const std::string temporary = std::string(path) + ".tmp";
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "could not save %s: %s\n", path, std::strerror(errno));
        return 0;
    }
    bool ok = std::fwrite(data, 1, size, file) == size;
    ok = ok && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    int error = ok ? 0 : errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temporary.c_str(), path) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "could not save %s: %s; the previous save is kept\n", path,
                     std::strerror(error));
        return 0;
    }
    return 1;
}

namespace {

// The block's second half is the signature.
void fill_format_block(std::uint8_t block[backup_format_block_size], std::uint16_t n)
{
    std::memset(block, 0, backup_format_block_size);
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

bool backup_cd_is_formatted(const std::uint8_t *data, std::size_t size)
{
    if (size < backup_format_block_size)
        return false;
    std::uint8_t block[backup_format_block_size];
    fill_format_block(block, 0);
    return std::memcmp(data + size - backup_signature_size, block + backup_signature_size,
                       backup_signature_size) == 0;
}

void backup_cd_write_format_block(std::uint8_t *data, std::size_t size)
{
    if (size < backup_format_block_size)
        return;
    fill_format_block(data + size - backup_format_block_size,
                      static_cast<std::uint16_t>(size / 64 - 3));
}

namespace {

std::size_t cd_cart_bytes() { return std::size_t{cd_unit.address_mask} + 1; }

// A CD memory without the signature is formatted: the internal one keeps its bytes past the
// first 512, the RAM cartridge is cleared whole first.
void load_cd_memory(const char *path, std::uint8_t *data, std::size_t size, std::size_t clear)
{
    backup_file_read(path, data, size);
    if (backup_cd_is_formatted(data, size))
        return;
    std::memset(data, 0, clear);
    backup_cd_write_format_block(data, size);
}

void save_cd_memory(const char *path, const std::uint8_t *data, std::size_t size)
{
    if (backup_cd_is_formatted(data, size))
        backup_file_write(path, data, size);
}

} // namespace

void app_load_backup_files()
{
    if (system_type == system_mcd) {
        load_cd_memory(backup_cd_path, cd_unit.backup_ram, sizeof cd_unit.backup_ram, 512);
        if (cd_unit.size_code != 0)
            load_cd_memory(backup_cart_path, cd_unit.storage, cd_cart_bytes(), cd_cart_bytes());
    }
    if (backup_ram.enabled && backup_ram.data)
        backup_file_read(backup_game_path, backup_ram.data, backup_ram_size);
}

void app_save_backup_files()
{
    if (backup_ram.enabled && backup_ram.data)
        backup_file_write(backup_game_path, backup_ram.data, backup_ram_size);
    if (system_type == system_mcd) {
        save_cd_memory(backup_cd_path, cd_unit.backup_ram, sizeof cd_unit.backup_ram);
        if (cd_unit.size_code != 0)
            save_cd_memory(backup_cart_path, cd_unit.storage, cd_cart_bytes());
    }
}
