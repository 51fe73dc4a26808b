// CD drive: commands, the 75 Hz tick, reports, scanning, subcode and CD audio.
// For now a drive that answers nothing.
#include "core/cd/cd_drive.h"

cd_drive_record cd_drive;
cd_drive_record &cd_drive_state = cd_drive;

namespace {
void no_sector(const std::uint8_t *) {}
} // namespace

void (*cd_drive_sector_handler)(const std::uint8_t *header) = no_sector;


void cd_drive_reset()
{
    cd_drive.latency = 0;
    cd_drive.track_index = 0;
    cd_drive.position = 0;
    cd_drive.volume_current = cd_drive.volume_target = 0x400;
    cd_drive.status = cd_drive.disc_loaded ? cd_status_stopped : cd_status_no_disc;
    cd_drive.last_sample[0] = cd_drive.last_sample[1] = 0;
}

void cd_drive_execute_command() {}
void cd_drive_tick() {}
void cd_drive_write_fader(std::uint16_t value) { (void)value; }
std::int32_t cd_drive_read_sector(std::uint8_t *buffer, std::uint8_t *subheader)
{
    (void)buffer;
    (void)subheader;
    return 0;
}
std::uint32_t cd_drive_render_audio(std::int32_t samples)
{
    (void)samples;
    return 0;
}
void cd_drive_set_audio_rate(std::int32_t sample_rate) { (void)sample_rate; }
std::size_t cd_drive_save_state(std::uint8_t *buffer)
{
    for (std::size_t i = 0; i < cd_drive_state_size; ++i)
        buffer[i] = 0;
    return cd_drive_state_size;
}
std::size_t cd_drive_load_state(const std::uint8_t *buffer)
{
    (void)buffer;
    return cd_drive_state_size;
}
