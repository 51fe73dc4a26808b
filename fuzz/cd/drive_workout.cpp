// The drive run over a fuzzed disc; see drive_workout.h.
#include "drive_workout.h"

#include "memory_files.h"

#include "core/sound/audio_output.h"
#include "core/cd/cd_drive.h"
#include "core/cd/cd_unit.h"
#include "core/sound/step_buffer.h"

#include <cstdlib>

namespace {

step_buffer *audio_buffer()
{
    // Built on the first call and reused for every later input, so buffer contents carry over
    // between runs. Input and output rates are equal.
    static step_buffer *b = [] {
        step_buffer *s = stepbuf_create(4410);
        stepbuf_configure_rates(s, 44100.0, 44100.0);
        return s;
    }();
    return b;
}

} // namespace

void fuzz_check_disc(int result)
{
    // Only -1, 0 and 1 are valid results.
    if (result < -1 || result > 1)
        std::abort();
    if (cd_drive.track_count < 0 || cd_drive.track_count > cd_max_tracks)
        std::abort();
    if (cd_drive.sector_size != 0 && cd_drive.sector_size != 2048 && cd_drive.sector_size != 2352)
        std::abort();
    if (result == 1 && !cd_drive.disc_loaded)
        std::abort();
    // With no disc loaded, a leftover track or open handle means a rejected image was not fully
    // undone.
    if (!cd_drive.disc_loaded && (cd_drive.track_count != 0 || memory_files_open_count() != 0))
        std::abort();
}

void fuzz_drive_workout(const std::uint8_t *control, std::size_t size)
{
    std::uint8_t c[8] = {};
    // Inputs shorter than eight bytes leave the rest zero; longer ones are cut.
    for (std::size_t i = 0; i < size && i < sizeof c; ++i)
        c[i] = control[i];
    cd_drive_reset();
    system_audio.buffers[audio_slot_cd_audio] = audio_buffer();
    cd_drive.volume_current = static_cast<std::uint16_t>(c[7] << 4);
    // Four bits per register allow 0 to 15, so values that are not decimal digits reach the drive
    // too.
    for (unsigned i = 0; i < 6; ++i)
        cd_register_byte(0x44 + i) = c[i] & 0x0F;
    cd_register_byte(0x42) = c[6] & 1 ? 4 : 3;
    cd_drive_execute_command();
    std::uint8_t sector[2352], subheader[4];
    for (int t = 0; t < 40; ++t) {
        cd_drive_tick();
        // Odd passes supply a subheader buffer and even passes null, covering both forms of the
        // call.
        cd_drive_read_sector(sector, t & 1 ? subheader : nullptr);
    }
    cd_drive_render_audio(735);
    cd_register_byte(0x42) = c[6] & 2 ? 9 : 8;
    cd_drive_execute_command();
    for (int t = 0; t < 20; ++t)
        cd_drive_tick();
    cd_register_byte(0x45) = 5;
    // Unlike the first command's values, these two bytes go in unmasked.
    cd_register_byte(0x46) = c[0];
    cd_register_byte(0x47) = c[1];
    cd_register_byte(0x42) = 2;
    cd_drive_execute_command();
    std::uint8_t block[cd_drive_state_size];
    // Repeats the eight control bytes across the block, so block[8] is c[0] again.
    for (std::size_t i = 0; i < sizeof block; ++i)
        block[i] = c[i % sizeof c];
    cd_drive_load_state(block); // hostile fields
    cd_drive_tick();
    cd_drive_render_audio(735);
    // Detaches the shared buffer before the close; the next workout attaches it again.
    system_audio.buffers[audio_slot_cd_audio] = nullptr;
    cd_drive_close_disc();
    if (memory_files_open_count() != 0)
        std::abort();
}
