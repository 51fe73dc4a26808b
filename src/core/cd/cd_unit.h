// CD unit: the fields of its state that the image loader and the cartridge code touch.
// Its memories hold 16-bit words in host order, like the 68000's work RAM. The rest of the
// unit (registers, program and word RAM, the sub 68000's maps) joins this record later.
#pragma once

#include "core/cd/cd_drive.h"

#include <cstdint>

inline constexpr std::uint32_t cd_bios_rom_size = 128 * 1024;

struct cd_unit_record {
    // 0: boot from disc (unit at 0x000000); 64: cartridge in the slot (unit at 0x400000).
    std::uint8_t boot_bank = 0;
    std::uint8_t bios_rom[cd_bios_rom_size]; // CD boot ROM, host-order words
};

extern cd_unit_record cd_unit;

// The data controller's sector buffer; the loader borrows it as scratch for the header of the
// disc that a cartridge-with-disc title opens.
struct cd_data_record {
    std::uint8_t sector_buffer[2352];
};

extern cd_data_record cd_data_state;
static_assert(sizeof(cd_data_record::sector_buffer) >= cd_disc_header_size,
              "the sector buffer takes a disc header");
