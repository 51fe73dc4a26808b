// Drives the VDP of an 8-bit console (or the Mega Drive in mode 4) with arbitrary port traffic
// and renders lines in between: whatever the registers and tables say, no mode-4 or TMS9918
// stage may read or write outside its memory or the line buffer.
// Byte 0: console, region and options; then pairs (operation, value).
#include "fuzz_frame_store.h"

#include "core/core_settings.h"
#include "core/cpu68000/m68000.h"
#include "core/frame_bitmap.h"
#include "core/system.h"
#include "core/video/render.h"
#include "core/video/vdp.h"
#include "core/z80/z80.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr std::array<std::uint8_t, 8> types{system_sg1000, system_sc3000, system_mark3, system_sms,
                                            system_sms2,   system_gg,     system_gg_sms, system_md};

void write_control(std::uint8_t op, std::uint8_t value)
{
    if (system_type == system_md)
        vdp_m68k_write_control(static_cast<std::uint16_t>(op << 8 | value));
    else if (system_has_tms_vdp(system_type))
        vdp_z80_write_control_tms(value);
    else
        vdp_z80_write_control_mode4(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    fuzz_attach_frame_store();

    const std::uint8_t options = data[0];
    system_type = types[options & 7];
    vdp_pal = (options >> 3) & 1;
    core_settings.no_sprite_limit = (options >> 4) & 1;
    core_settings.gg_full_view = (options >> 5) & 1;
    core_settings.border_mode = (options >> 6) & 3;
    main_cpu.opcode = 0x4E71;
    main_cpu.cycles = 0;
    z80_cpu.cycles = 0;
    frame_clock = 0;
    vdp_init();
    render_reset();
    vdp_reset();
    if (system_type == system_md)
        frame_bitmap.view_w = 400; // the Mega Drive frame keeps its wide line in mode 4

    for (std::size_t i = 1; i + 1 < size; i += 2) {
        const std::uint8_t op = data[i], value = data[i + 1];
        // Late callers make the ports render the next line first.
        z80_cpu.cycles = main_cpu.cycles = (op >> 3) * 300u;
        switch (op & 7) {
        case 0:
        case 1: write_control(op, value); break;
        case 2:
            if (system_type == system_md)
                vdp_m68k_data_write(static_cast<std::uint16_t>(op << 8 | value));
            else
                vdp_z80_data_write(value);
            break;
        case 3: vdp_z80_data_read(); break;
        case 4:
            if (system_type == system_md)
                vdp_m68k_read_status(main_cpu.cycles);
            else
                vdp_z80_read_status(z80_cpu.cycles);
            vdp_read_hv_counter(z80_cpu.cycles);
            break;
        case 5: vdp_mode4_vscroll = value; break;
        default: {
            const int line = value % vdp_lines_per_frame;
            vdp_line = static_cast<std::uint16_t>(line);
            render_stage_parse_sprites(line - 1);
            render_line(line);
            break;
        }
        }
    }
    return 0;
}
