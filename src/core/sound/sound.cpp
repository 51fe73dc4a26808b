// Sound chip manager. The FM chip renders into a fixed store of the frame's samples whenever it
// is written, read or reset; at the frame's end each stored sample becomes a level held for
// one sample period, entered into step buffer 0 as the difference to the previous level.
#include "core/sound/sound.h"

#include "core/sound/audio_output.h"
#include "core/core_settings.h"
#include "core/host_services.h"
#include "core/sound/psg.h"
#include "core/sound/step_buffer.h"
#include "core/sound/ym2413.h"
#include "core/sound/ym2612.h"
#include "core/state_io.h"
#include "core/system.h"

sound_fm_manager sound_mixer;

namespace {

constexpr std::int32_t ym2612_sample_clocks = 1008;
constexpr std::int32_t ym2413_sample_clocks = 1080;
// The YM2612 works in steps of 6 of its clocks, 42 master clocks, 24 to a sample; a data write
// keeps it busy for 32 steps from the start of the next one.
constexpr std::uint32_t ym2612_step_clocks = ym2612_sample_clocks / 24;
constexpr std::uint32_t ym2612_busy_clocks = 32 * ym2612_step_clocks;
static_assert(ym2612_step_clocks == 42 && ym2612_busy_clocks == 1344);

// Even at the time limit, a frame's samples fit in the store.
static_assert((sound_time_limit + ym2612_sample_clocks - 1) / ym2612_sample_clocks <=
              sound_fm_store_samples);
static_assert((sound_time_limit + ym2413_sample_clocks - 1) / ym2413_sample_clocks <=
              sound_fm_store_samples);

std::int32_t (*store_end())[2] { return sound_mixer.fm_samples + sound_fm_store_samples; }

// Renders the FM chip from fm_clock up to time: the first sample at or after it exists after.
void catch_up(std::int32_t time)
{
    sound_fm_manager &m = sound_mixer;
    if (!m.fm_render_hook)
        return;
    if (time > static_cast<std::int32_t>(sound_time_limit))
        time = static_cast<std::int32_t>(sound_time_limit);
    if (time <= m.fm_clock)
        return;
    std::int32_t k = (time - m.fm_clock + m.fm_sample_period - 1) / m.fm_sample_period;
    std::int32_t room = static_cast<std::int32_t>(store_end() - m.fm_cursor);
    if (k > room)
        k = room; // only a corrupt phase could get here; never write past the store
    m.fm_render_hook(m.fm_cursor, k);
    m.fm_cursor += k;
    m.fm_clock += k * m.fm_sample_period;
}

void fm_to_steps(std::uint32_t frame_clocks)
{
    sound_fm_manager &m = sound_mixer;
    catch_up(static_cast<std::int32_t>(frame_clocks));
    step_buffer *buffer = system_audio.buffers[audio_slot_fm_psg];
    auto add = core_settings.hq_fm ? stepbuf_add_step : stepbuf_add_step_fast;
    const std::int64_t preamp = core_settings.fm_preamp;
    std::uint32_t f = m.fm_phase;
    std::int32_t pl = m.fm_prev_out[0], pr = m.fm_prev_out[1];
    const std::int32_t(*sample)[2] = m.fm_samples;
    const std::int32_t(*rendered)[2] = m.fm_cursor;
    do {
        // 64-bit product: a loud preamp times a YM2413 sum exceeds 32 bits.
        std::int32_t vl = 0, vr = 0;
        if (sample < rendered) {
            vl = static_cast<std::int32_t>((*sample)[0] * preamp / 100);
            vr = static_cast<std::int32_t>((*sample)[1] * preamp / 100);
        } else {
            vl = pl; // nothing rendered for this slot (corrupt phase): hold the level
            vr = pr;
        }
        if (buffer)
            add(buffer, f, vl - pl, vr - pr);
        pl = vl;
        pr = vr;
        f += static_cast<std::uint32_t>(m.fm_sample_period);
        if (sample < store_end())
            ++sample;
    } while (f < frame_clocks);
    m.fm_prev_out[0] = pl;
    m.fm_prev_out[1] = pr;
    m.fm_cursor = m.fm_samples;
    m.fm_phase = f - frame_clocks;
    m.fm_clock = static_cast<std::int32_t>(m.fm_phase);
    m.fm_busy_until = m.fm_busy_until > frame_clocks ? m.fm_busy_until - frame_clocks : 0;
}

std::int32_t clamp_hook_time(std::int32_t time)
{
    return time > static_cast<std::int32_t>(sound_time_limit)
               ? static_cast<std::int32_t>(sound_time_limit)
               : time;
}

} // namespace

std::int32_t sound_ym2612_status_at(std::int32_t time, std::int32_t port)
{
    if (port != 0 && core_settings.fm_chip_type == 0)
        return 0;
    time = clamp_hook_time(time);
    catch_up(time);
    std::int32_t status = ym2612_read_status();
    if (sound_mixer.fm_busy_until > static_cast<std::uint32_t>(time))
        status |= 0x80;
    return status;
}

void sound_ym2612_write_at(std::int32_t time, std::int32_t port, std::int32_t data)
{
    if (port & 1) {
        time = clamp_hook_time(time);
        catch_up(time);
        if (core_settings.fm_chip_type < 2) {
            auto t = static_cast<std::uint32_t>(time);
            sound_mixer.fm_busy_until =
                (t + ym2612_step_clocks - 1) / ym2612_step_clocks * ym2612_step_clocks +
                ym2612_busy_clocks;
        }
    }
    ym2612_write_port(port, data);
}

void sound_ym2612_reset_at(std::int32_t time)
{
    catch_up(time);
    ym2612_clear_chip();
    sound_mixer.fm_busy_until = 0;
}

std::int32_t sound_ym2413_status(std::int32_t, std::int32_t) { return ym2413_read_status(); }

void sound_ym2413_write_at(std::int32_t time, std::int32_t port, std::int32_t data)
{
    if (port & 1)
        catch_up(time);
    ym2413_write_port(port, data);
}

void sound_ym2413_reset_at(std::int32_t time)
{
    catch_up(time);
    ym2413_clear_chip();
}

void sound_setup_chips()
{
    sound_fm_manager &m = sound_mixer;
    if (system_is_68k_family(system_type)) {
        ym2612_build_tables();
        ym2612_set_chip_type(core_settings.fm_chip_type);
        m.fm_status_hook = sound_ym2612_status_at;
        m.fm_write_hook = sound_ym2612_write_at;
        m.fm_reset_hook = sound_ym2612_reset_at;
        m.fm_render_hook = ym2612_render;
        m.fm_sample_period = ym2612_sample_clocks;
    } else {
        ym2413_build_tables();
        m.fm_status_hook = sound_ym2413_status;
        m.fm_write_hook = sound_ym2413_write_at;
        m.fm_reset_hook = sound_ym2413_reset_at;
        m.fm_render_hook = (core_settings.ym2413_mode & 1) ? ym2413_render : nullptr;
        m.fm_sample_period = ym2413_sample_clocks;
    }
    if (!m.fm_cursor)
        m.fm_cursor = m.fm_samples;
    psg_select_variant(system_type == system_sg1000 ? 0 : 1);
}

void sound_reset_chips()
{
    sound_fm_manager &m = sound_mixer;
    if (m.fm_reset_hook)
        m.fm_reset_hook(0);
    psg_clear();
    psg_set_output(0, core_settings.psg_preamp, 0xFF);
    m.fm_prev_out[0] = m.fm_prev_out[1] = 0;
    m.fm_cursor = m.fm_samples;
    m.fm_clock = 0;
    m.fm_phase = 0;
    audio_stop_music();
}

std::int32_t sound_finish_frame(std::uint32_t frame_clocks)
{
    if (frame_clocks > sound_time_limit)
        frame_clocks = sound_time_limit;
    psg_finish_frame(frame_clocks);
    if (sound_mixer.fm_render_hook)
        fm_to_steps(frame_clocks);
    step_buffer *buffer = system_audio.buffers[audio_slot_fm_psg];
    if (!buffer)
        return 0;
    stepbuf_advance_frame(buffer, frame_clocks);
    return stepbuf_samples_ready(buffer);
}

int sound_save_state(std::uint8_t *buffer)
{
    int size = system_is_68k_family(system_type) ? ym2612_save_state(buffer)
                                                 : ym2413_save_state(buffer);
    size += psg_save_state(buffer + size);
    state_writer w{buffer + size};
    w.u32(sound_mixer.fm_phase);
    return size + static_cast<int>(w.size);
}

int sound_load_state(const std::uint8_t *buffer, std::size_t length)
{
    bool md = system_is_68k_family(system_type);
    int fm_size = md ? ym2612_save_size : ym2413_save_size;
    int total = md ? sound_save_size_68k : sound_save_size_z80;
    if (length < static_cast<std::size_t>(total))
        return 0;
    if (md)
        ym2612_load_state(buffer, length);
    else
        ym2413_load_state(buffer, length);
    psg_load_state(buffer + fm_size, length - static_cast<std::size_t>(fm_size));
    state_reader r{buffer + fm_size + psg_save_size, sound_fm_phase_size};
    // A phase is always the fraction of one sample period left over from the last frame.
    std::uint32_t phase = r.u32();
    std::uint32_t period = static_cast<std::uint32_t>(
        sound_mixer.fm_sample_period > 0 ? sound_mixer.fm_sample_period
                                         : (md ? ym2612_sample_clocks : ym2413_sample_clocks));
    if (phase >= period)
        phase %= period;
    sound_mixer.fm_phase = phase;
    sound_mixer.fm_clock = static_cast<std::int32_t>(phase);
    return total;
}
