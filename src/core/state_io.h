// Little-endian field access for save-state blocks.
// Blocks are written and read field by field, never by copying a struct: the layout of a record
// in memory is the compiler's business, the layout of a block is the file format's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct state_writer {
    std::uint8_t *data;
    std::size_t size = 0; // bytes written so far

    void u8(std::uint8_t v) { data[size++] = v; }
    void u16(std::uint16_t v)
    {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void u64(std::uint64_t v)
    {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void bytes(const void *src, std::size_t n)
    {
        std::memcpy(data + size, src, n);
        size += n;
    }
    void zeros(std::size_t n) // padding
    {
        for (std::size_t i = 0; i < n; ++i)
            u8(0);
    }
};

// Reads past the end return 0 and clear ok, so a loader can read every field and then check
// once whether the block was whole.
struct state_reader {
    const std::uint8_t *data;
    std::size_t length;
    std::size_t size = 0; // bytes consumed so far
    bool ok = true;

    bool has(std::size_t n)
    {
        if (length - size < n || size > length) {
            ok = false;
            return false;
        }
        return true;
    }
    std::uint8_t u8() { return has(1) ? data[size++] : 0; }
    std::uint16_t u16()
    {
        if (!has(2))
            return 0;
        std::uint16_t v = static_cast<std::uint16_t>(data[size] | data[size + 1] << 8);
        size += 2;
        return v;
    }
    std::uint32_t u32()
    {
        if (!has(4))
            return 0;
        std::uint32_t lo = u16();
        std::uint32_t hi = u16();
        return lo | hi << 16;
    }
    std::uint64_t u64()
    {
        if (!has(8))
            return 0;
        std::uint64_t lo = u32();
        std::uint64_t hi = u32();
        return lo | hi << 32;
    }
    void bytes(void *dst, std::size_t n)
    {
        if (!has(n)) {
            std::memset(dst, 0, n);
            return;
        }
        std::memcpy(dst, data + size, n);
        size += n;
    }
    void skip(std::size_t n) // padding
    {
        for (std::size_t i = 0; i < n; ++i)
            u8();
    }
};
