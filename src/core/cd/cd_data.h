// CD data controller: the decoder that stores the drive's data sectors in a 16 KB ring, and the
// transfers out of it, word by word through the host-data register or by DMA (one chunk of at
// most 512 bytes per main line) to PCM wave RAM, program RAM or word RAM. The sub 68000 reaches
// its 16 registers through the indirect window of register bytes 0x05 (address) and 0x07 (data).
// It raises sub level 5 for decoded sectors and for the end of a transfer.
#pragma once

#include <cstddef>
#include <cstdint>

// A DMA destination: moves word_count words from the ring at transfer_address onwards to the
// address of register 0x0A, advancing both.
using cd_data_dma_target = void (*)(std::uint32_t word_count);

inline constexpr std::uint32_t cd_data_ring_size = 16 * 1024;
// A raw sector stored near the ring's end runs on into this overflow area.
inline constexpr std::uint32_t cd_data_overflow_size = 2352;

struct cd_data_controller {
    std::uint8_t interface_status;  // bit 5 clear: decoder irq pending; bit 6 clear: end pending
    std::uint8_t interface_control; // bit 1 data out enabled; bits 5, 6 irq enables
    std::uint16_t transfer_count;   // bytes to move minus one (12 bits)
    std::uint16_t transfer_address; // ring offset of the next byte to move
    std::uint16_t block_pointer;    // ring offset of the last stored sector's header
    std::uint16_t write_address;
    std::uint8_t control0; // bit 7 decoder on, bit 2 store, bit 4 status 2 from the subheader
    std::uint8_t control1; // bit 0 header registers show the subheader, bit 3 store subheader
    std::uint8_t header[4];    // minutes, seconds, frames, mode of the last decoded sector
    std::uint8_t subheader[4]; // file, channel, submode, coding of the last mode-2 sector
    std::uint8_t status0;
    std::uint8_t status1;
    std::uint8_t status2;
    std::uint8_t status3;
    std::uint32_t reserved;
    cd_data_dma_target dma_target; // null while no DMA runs
    // The ring and its overflow area. The image loader also borrows it as scratch for a disc
    // header (528 bytes), and the drive for a frame of CD audio.
    std::uint8_t sector_buffer[cd_data_ring_size + cd_data_overflow_size];
};

static_assert(sizeof(cd_data_controller::sector_buffer) >= 528, "the ring takes a disc header");

extern cd_data_controller cd_data_controller_state;
// The same record under the name the loader uses.
inline cd_data_controller &cd_data_state = cd_data_controller_state;

// Bytes of the save block: the record's 18,768 bytes and the id of the DMA target.
inline constexpr std::size_t cd_data_state_size = 18769;

void cd_data_setup();
void cd_data_reset();
// Sub writes of register byte 0x07 (or the low byte of a word write to 0x06), and byte reads.
void cd_data_write_register(std::uint8_t value);
std::uint8_t cd_data_read_register();
// Word reads of register 0x08 by either CPU: 0xFFFF while no host data is ready.
std::uint16_t cd_data_read_host_word();
// One decoder step for the sector under the drive's head: its 4 header bytes (minutes, seconds,
// frames in BCD, mode), or null for an audio sector.
void cd_data_decode_sector(const std::uint8_t *header);
// One DMA chunk; the CD unit's line step calls it while dma_target is set.
void cd_data_run_dma();
std::size_t cd_data_save_state(std::uint8_t *buffer);
std::size_t cd_data_load_state(const std::uint8_t *buffer);
