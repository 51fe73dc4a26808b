// A Mega Drive VDP after reset, with a picture store for the renderer, set to mode 5 through
// the control port. Tests place the line and the 68000's clock themselves.
#pragma once

#include "core/console.h"
#include "core/cpu68000/m68000.h"
#include "core/frame_bitmap.h"
#include "core/host_words.h"
#include "core/system.h"
#include "core/video/render.h"
#include "core/video/vdp.h"
#include "core/video/vdp_internal.h"
#include "core/z80/z80.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

class VdpTest : public ::testing::Test {
protected:
    std::vector<std::uint32_t> store =
        std::vector<std::uint32_t>(frame_store_width * frame_store_height);

    void SetUp() override
    {
        system_type = system_md;
        vdp_pal = 0;
        frame_bitmap.pixels = store.data();
        frame_bitmap.width = frame_store_width;
        frame_bitmap.height = frame_store_height;
        frame_bitmap.pitch = frame_store_width * 4;
        main_cpu.opcode = 0x4E71; // NOP: status reads are timed at its end
        main_cpu.cycles = 0;
        z80_cpu.irq_line = 0;
        z80_cpu.cycles = 0;
        frame_clock = 0;
        std::memset(main_ram, 0, main_ram_size);
        vdp_init();
        render_init();
        render_reset();
        vdp_reset();
    }

    // Mode 5, the given width and display state, auto-increment 2, DMA enabled, no interrupts, 224 lines.
    void mode5(bool h40 = true, bool display = true)
    {
        control(0x8004);
        control(display ? 0x8154 : 0x8114);
        control(h40 ? 0x8C81 : 0x8C00);
        control(0x8F02);
        frame_bitmap.view_h = 224;
    }

    // An active line, clock `at` into it, outside vertical blanking.
    void at_active_line(std::uint16_t line, std::uint32_t at = 0)
    {
        vdp_line = line;
        frame_clock = (line + 38u) * vdp_line_clocks; // the frame starts at line 224
        main_cpu.cycles = frame_clock + at;
        vdp_status &= ~8;
    }

public:
    static void control(std::uint16_t word) { vdp_m68k_write_control(word); }
    // Command words for an access code and address.
    static void command(unsigned code, std::uint16_t address)
    {
        control(static_cast<std::uint16_t>(((code & 3) << 14) | (address & 0x3FFF)));
        control(static_cast<std::uint16_t>(((code & 0x3C) << 2) | (address >> 14)));
    }
    static void write(std::uint16_t data) { vdp_m68k_data_write(data); }
    static std::uint16_t read() { return vdp_m68k_data_read(); }
    static std::uint16_t vram_word(std::uint32_t a) { return host_word_read(vdp_vram, a); }

    enum : unsigned {
        vram_read = 0x00,
        vram_write = 0x01,
        cram_write = 0x03,
        vsram_read = 0x04,
        vsram_write = 0x05,
        cram_read = 0x08,
        dma = 0x20,
    };
};
