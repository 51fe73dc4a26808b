// Host-order 16-bit words: the 68000-side memories (work RAM, cartridge ROM, VRAM, the CD unit's
// memories, the sprite cache) keep each 68000 word in the host's byte order, so that the byte at
// 68000 address A is byte A ^ 1 of its store. These read and write one such word at an even
// byte offset; the caller masks the offset to its store. The save-state side is state_io.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline std::uint16_t host_word_read(const std::uint8_t *store, std::size_t offset)
{
    std::uint16_t w;
    std::memcpy(&w, store + offset, 2);
    return w;
}

inline void host_word_write(std::uint8_t *store, std::size_t offset, std::uint16_t w)
{
    std::memcpy(store + offset, &w, 2);
}
