// Loads arbitrary bytes as the VDP's save block (first byte: console and region), then drives
// the ports, the DMA and the timing reads over a few lines: a loaded state must never index
// outside a memory or table, however its fields are set.
#include "fuzz_frame_store.h"

#include "core/cpu68000/m68000.h"
#include "core/frame_bitmap.h"
#include "core/system.h"
#include "core/video/render.h"
#include "core/video/vdp.h"
#include "core/z80/z80.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    fuzz_attach_frame_store();

    const std::uint8_t options = data[0];
    system_type = (options & 1) ? system_pbc : system_md;
    vdp_pal = (options >> 1) & 1;
    main_cpu.opcode = 0x4E71;
    main_cpu.cycles = 0;
    z80_cpu.cycles = 0;
    frame_clock = 0;
    vdp_init();
    render_reset();
    vdp_reset();
    if (!vdp_load_state(data + 1, size - 1))
        return 0;

    for (std::uint32_t line = 0; line < 6; ++line) {
        vdp_line = static_cast<std::uint16_t>((line * 53 + (options >> 2)) % vdp_lines_per_frame);
        frame_clock = line * 3420;
        main_cpu.cycles = frame_clock + (options & 0xF0) * 8;
        z80_cpu.cycles = main_cpu.cycles;
        if (vdp_dma_length)
            vdp_update_dma(frame_clock);
        vdp_m68k_data_write(static_cast<std::uint16_t>(line * 0x1357));
        vdp_m68k_data_read();
        vdp_z80_data_write(static_cast<std::uint8_t>(line));
        vdp_z80_data_read();
        vdp_m68k_read_status(main_cpu.cycles);
        vdp_read_hv_counter(main_cpu.cycles + 4000);
        vdp_update_fifo(main_cpu.cycles + line * 5000);
        if (system_type == system_pbc)
            vdp_z80_read_status(z80_cpu.cycles + 3500);
        vdp_m68k_write_control(static_cast<std::uint16_t>(0x4000 | line));
        vdp_m68k_write_control(static_cast<std::uint16_t>(line << 4));
    }
    static std::vector<std::uint8_t> out(vdp_state_size);
    vdp_save_state(out.data());
    return 0;
}
