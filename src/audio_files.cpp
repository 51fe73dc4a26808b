// Ogg Vorbis music through libvorbisfile and WAV effects through SDL's loader and converter.
// Both files are opened through the host's file_open_for_reading: a pipe in a sound file's
// place would freeze the game at its request.
#include "audio_files.h"

#include "core/host_services.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

ogg_loop_setup ogg_loop_from_comments(const char *const *comments, int count, std::int64_t rate,
                                      std::int64_t total_frames)
{
    ogg_loop_setup setup;
    static constexpr char name[] = "LOOPSTART=";
    for (int i = 0; i < count; ++i) {
        const char *c = comments[i];
        if (!c || std::strncmp(c, name, sizeof name - 1) != 0)
            continue;
        const char *value = c + sizeof name - 1;
        if (*value == '\0' || *value == '=')
            continue; // no value
        const double t = std::strtod(value, nullptr);
        setup = ogg_loop_setup{};
        if (!std::isfinite(t))
            continue; // "nan" or "inf": loop from the start
        if (t < 0) {
            setup.looping = false;
            continue;
        }
        const double frame = std::floor(t * static_cast<double>(rate));
        // A loop point at or past the end would loop on nothing.
        if (total_frames >= 0 && frame >= static_cast<double>(total_frames))
            continue;
        setup.loop_frame = static_cast<std::int64_t>(frame);
    }
    return setup;
}

void ogg_music_close(audio_ogg_music &music)
{
    std::lock_guard<std::mutex> hold(music.decode_lock);
    if (music.is_open)
        ov_clear(&music.file);
    music.is_open = false;
    music.ring.clear();
    music.ring.finished.store(true);
}

int ogg_music_open(audio_ogg_music &music, const char *path)
{
    ogg_music_close(music);
    {
        std::lock_guard<std::mutex> hold(music.decode_lock);
        std::FILE *file = path ? file_open_for_reading(path) : nullptr;
        if (!file)
            return 0;
        if (ov_open(file, &music.file, nullptr, 0) != 0) {
            std::fclose(file);
            return 0;
        }
        const vorbis_info *info = ov_info(&music.file, -1);
        if (!info || info->rate <= 0 || info->channels <= 0) {
            ov_clear(&music.file);
            return 0;
        }
        music.is_open = true;
        music.ring.clear();
        music.ring.rate = static_cast<std::uint32_t>(info->rate);
        music.total_frames = ov_seekable(&music.file) ? ov_pcm_total(&music.file, -1) : -1;
        const vorbis_comment *vc = ov_comment(&music.file, -1);
        const ogg_loop_setup setup =
            vc ? ogg_loop_from_comments(vc->user_comments, vc->comments, info->rate,
                                        music.total_frames)
               : ogg_loop_setup{};
        music.looping = setup.looping;
        music.loop_frame = setup.loop_frame;
        music.produced = false;
    }
    ogg_music_fill(music);
    return 1;
}

void ogg_music_fill(audio_ogg_music &music)
{
    std::lock_guard<std::mutex> hold(music.decode_lock);
    if (!music.is_open)
        return;
    mixer_stream &ring = music.ring;
    // Holes are skipped; a run of them long enough to mean a broken file ends the stream.
    int holes = 0;
    while (!ring.finished.load(std::memory_order_relaxed)) {
        const std::uint32_t room = ring.room();
        if (room == 0)
            return;
        float **pcm = nullptr;
        int section = 0;
        const long n = ov_read_float(&music.file, &pcm, static_cast<int>(std::min<std::uint32_t>(
                                                            room, 4096)), &section);
        if (n > 0) {
            const vorbis_info *info = ov_info(&music.file, section);
            const bool stereo = info && info->channels >= 2;
            for (long i = 0; i < n; ++i)
                ring.put(pcm[0][i], stereo ? pcm[1][i] : pcm[0][i]);
            music.produced = true;
            holes = 0;
            continue;
        }
        if (n == OV_HOLE && ++holes < 64)
            continue;
        // End of the stream (or a fatal error): loop, or finish. A pass that produced nothing
        // would loop forever, so it finishes too.
        if (music.looping && music.produced && ov_pcm_seek(&music.file, music.loop_frame) == 0) {
            music.produced = false;
            continue;
        }
        ring.finished.store(true, std::memory_order_release);
    }
}

int wav_load_clip(const char *path, mixer_clip &clip)
{
    SDL_AudioSpec wav;
    Uint8 *data = nullptr;
    Uint32 length = 0;
    std::FILE *file = path ? file_open_for_reading(path) : nullptr;
    if (!file || !SDL_LoadWAV_RW(SDL_RWFromFP(file, SDL_TRUE), 1, &wav, &data, &length))
        return 0;
    SDL_AudioStream *conv =
        SDL_NewAudioStream(wav.format, wav.channels, wav.freq, AUDIO_F32SYS, 2, mixer_rate);
    // The converter keeps its last input back even after a flush: feed silence behind the
    // sound and cut the result to the converted length.
    const int frame_bytes = SDL_AUDIO_BITSIZE(wav.format) / 8 * std::max<int>(wav.channels, 1);
    const std::size_t wanted =
        wav.freq > 0 ? static_cast<std::uint64_t>(length / frame_bytes) * mixer_rate /
                           static_cast<std::uint64_t>(wav.freq)
                     : 0;
    std::vector<Uint8> padding(static_cast<std::size_t>(frame_bytes) * 4096, wav.silence);
    int ok = 0;
    if (conv && SDL_AudioStreamPut(conv, data, static_cast<int>(length)) == 0 &&
        SDL_AudioStreamPut(conv, padding.data(), static_cast<int>(padding.size())) == 0 &&
        SDL_AudioStreamFlush(conv) == 0) {
        std::vector<float> samples;
        float chunk[2048];
        int got;
        while ((got = SDL_AudioStreamGet(conv, chunk, sizeof chunk)) > 0)
            samples.insert(samples.end(), chunk, chunk + got / sizeof(float));
        if (got == 0) {
            samples.resize(std::min(samples.size() / 2, wanted) * 2);
            clip.samples = std::move(samples);
            ok = 1;
        }
    }
    if (conv)
        SDL_FreeAudioStream(conv);
    SDL_FreeWAV(data);
    return ok;
}
