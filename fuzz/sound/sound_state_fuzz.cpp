// Loads arbitrary bytes as the sound save block (first byte: console and options), then runs
// two frames with register traffic: a load must never leave a state that reads outside a
// table, overflows on the sample path or hangs a render loop.
#include "core/sound/audio_output.h"
#include "core/core_settings.h"
#include "core/sound/psg.h"
#include "core/sound/sound.h"
#include "core/sound/step_buffer.h"
#include "core/system.h"
#include "host_fakes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    if (!system_audio.buffers[audio_slot_fm_psg]) {
        system_audio.buffers[audio_slot_fm_psg] = stepbuf_create(4410);
        stepbuf_configure_rates(system_audio.buffers[audio_slot_fm_psg], 59.92 * 896040, 44100);
    }
    std::uint8_t options = data[0];
    core_settings = core_settings_record{};
    core_settings.ym2413_mode = 1;
    core_settings.hq_fm = options & 2;
    core_settings.hq_psg = options & 4;
    core_settings.fm_chip_type = (options >> 3) & 3;
    core_settings.fm_preamp = (options & 0x20) ? 32767 : -32768;
    core_settings.psg_preamp = (options & 0x40) ? 32767 : 150;
    system_type = (options & 1) ? system_md : ((options & 0x80) ? system_sg1000 : system_sms);
    sound_setup_chips();
    sound_reset_chips();
    host_fake_stop_music_calls = 0;
    stepbuf_reset(system_audio.buffers[audio_slot_fm_psg]);
    sound_load_state(data + 1, size - 1);
    psg_set_output(0, core_settings.psg_preamp, 0xFF);

    static std::vector<std::int16_t> out(2 * 4410);
    for (std::uint32_t frame = 0; frame < 2; ++frame) {
        for (std::int32_t t = 0; t < 896040; t += 50000) {
            sound_mixer.fm_status_hook(t, 0);
            sound_mixer.fm_write_hook(t, 1, t & 0xFF);
            psg_write_port(static_cast<std::uint32_t>(t), static_cast<std::uint8_t>(t >> 8));
        }
        int n = sound_finish_frame(frame ? 1070460 : 896040);
        stepbuf_read_stereo(system_audio.buffers[audio_slot_fm_psg], out.data(), n);
    }
    return 0;
}
