// Battery RAM detection and its bus handlers.
// The header declares battery RAM with "RA" at 0x1B0 and its first and last address at 0x1B4
// and 0x1B8; titles without the declaration are recognised by product code, and any other
// image of at most 2 MB gets a RAM at 0x200000-0x20FFFF. A declaration longer than 64 KB gets
// that much RAM, whole 64 KB pages up to 512 KB (a longer one is cut there): programs clear
// and use all of it. Word accesses are big-endian pairs.
#include "core/cart/backup_ram.h"

#include "core/cart/cartridge.h"
#include "core/rom_loader.h"

#include <zlib.h>

#include <cstring>

backup_ram_info backup_ram;

namespace {

bool contains(const char *field, const char *text) { return std::strstr(field, text) != nullptr; }

// The image is in host-order words by now: the byte at file offset o is at o ^ 1.
std::uint32_t image_long(std::uint32_t offset)
{
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
        std::uint32_t o = offset + i;
        v = v << 8 | (o < cartridge.rom_size ? cartridge.rom[o ^ 1] : 0);
    }
    return v;
}

void set_range(std::uint32_t start, std::uint32_t end)
{
    backup_ram.enabled = 1;
    backup_ram.start = start;
    backup_ram.end = end;
}

} // namespace

void backup_ram_setup()
{
    backup_ram = {};
    if (cartridge.rom_size > cart_max_image_size)
        return;
    backup_ram.data = cartridge.rom + cart_backup_ram_offset;
    backup_ram.size = backup_ram_size;

    if (image_long(0x1B0) >> 16 == 0x5241) {
        backup_ram.detected = 1;
        // Addresses are 24-bit on the bus; the header's upper byte means nothing.
        set_range(image_long(0x1B4) & 0xFFFFFF, image_long(0x1B8) & 0xFFFFFF);
        if (contains(rom_info.product_code, "T-26013")) {
            set_range(0x200001, 0x203FFF);
        } else if (backup_ram.start == 0xFF0000) {
            backup_ram.enabled = 0;
        } else if (backup_ram.end < backup_ram.start) {
            backup_ram.end = backup_ram.start + 0xFFFF;
        } else if (backup_ram.end - backup_ram.start >= backup_ram_max_size) {
            backup_ram.end = backup_ram.start + backup_ram_max_size - 1;
        }
        const std::uint32_t length = backup_ram.end - backup_ram.start;
        if (backup_ram.enabled && length >= backup_ram_size)
            backup_ram.size = ((length >> 16) + 1) << 16;
    }
    std::uint8_t fill = contains(rom_info.international_name, "Velox 1 Remastered") ? 0x00 : 0xFF;
    std::memset(backup_ram.data, fill, backup_ram_max_size);
    backup_ram.checksum = static_cast<std::uint32_t>(crc32(0, backup_ram.data, backup_ram.size));
    if (backup_ram.detected)
        return;
    const char *code = rom_info.product_code;
    if (contains(code, "T-50086"))
        set_range(0x200001, 0x203FFF);
    else if (contains(code, "ACLD007"))
        set_range(0x200001, 0x200FFF);
    else if (contains(code, "T-50286"))
        set_range(0x200001, 0x203FFF);
    else if ((rom_info.computed_checksum == 0xAEAA || rom_info.computed_checksum == 0x8DBA) &&
             rom_info.header_checksum == 0x8104)
        set_range(0x400001, 0x40FFFF);
    else if (contains(rom_info.rom_type, "SF") && contains(code, "001"))
        set_range(rom_info.header_checksum == 0x3E08 ? 0x3C0001 : 0x400001,
                  rom_info.header_checksum == 0x3E08 ? 0x3CFFFF : 0x40FFFF);
    else if (contains(rom_info.rom_type, "SF") && contains(code, "004"))
        set_range(0x200001, 0x203FFF);
    else if (contains(rom_info.international_name, "VELOX & BRAMBLES")) {
        if (cartridge.rom_size == 0x400000)
            set_range(0x200001, 0x203FFF);
    } else if (contains(code, "T-113016") ||
               contains(rom_info.international_name, "VELOX THE PANGOLIN 2")) {
        // no battery RAM
    } else if (cartridge.rom_size <= 0x200000) {
        set_range(0x200000, 0x20FFFF);
    }
}

void backup_ram_setup_done()
{
    if (!backup_ram.data)
        return;
    if (backup_ram.kind != 0) {
        backup_ram.size = backup_ram_size;
        return;
    }
    if (backup_ram.size <= backup_ram_size)
        return;
    // Programs made for such boards read bytes they never wrote as zero (a tracker takes
    // 0xFFFF in its song for a pattern entry).
    std::memset(backup_ram.data, 0x00, backup_ram.size);
    backup_ram.checksum = static_cast<std::uint32_t>(crc32(0, backup_ram.data, backup_ram.size));
}

std::uint32_t backup_ram_image_size()
{
    return backup_ram.kind == 0 && backup_ram.size > backup_ram_size ? backup_ram.size
                                                                     : backup_ram_size;
}

std::uint32_t backup_ram_read_byte(std::uint32_t address)
{
    return backup_ram.data[backup_ram_offset(address)];
}

std::uint32_t backup_ram_read_word(std::uint32_t address)
{
    std::uint32_t a = backup_ram_offset(address & ~1u);
    return backup_ram.data[a] << 8 | backup_ram.data[a + 1];
}

void backup_ram_write_byte(std::uint32_t address, std::uint32_t value)
{
    backup_ram.data[backup_ram_offset(address)] = static_cast<std::uint8_t>(value);
}

void backup_ram_write_word(std::uint32_t address, std::uint32_t value)
{
    std::uint32_t a = backup_ram_offset(address & ~1u);
    backup_ram.data[a] = static_cast<std::uint8_t>(value >> 8);
    backup_ram.data[a + 1] = static_cast<std::uint8_t>(value);
}

std::uint8_t backup_ram_window_read(std::uint32_t address)
{
    return backup_ram.data[backup_ram_offset(address)];
}

void backup_ram_window_write(std::uint32_t address, std::uint8_t value)
{
    backup_ram.data[backup_ram_offset(address)] = value;
}
