// The replacement audio's two file formats: Ogg Vorbis music decoded ahead of the mixer into a
// mixer_stream ring (on the main thread at open, then by the engine's feeder thread), and WAV
// effects loaded whole and converted to the mixer's 44,100 Hz stereo float.
#pragma once

#include "audio_mixer.h"

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <mutex>

struct audio_ogg_music {
    mixer_stream ring;          // what the mixer's stream voice plays
    std::mutex decode_lock;     // held while the decoder runs; never the mixer's lock
    OggVorbis_File file{};
    bool is_open = false;
    bool looping = true;
    std::int64_t loop_frame = 0;   // source frame the stream loops back to
    std::int64_t total_frames = 0; // length of the stream, -1 when unknown
    bool produced = false;         // frames decoded since the last seek, so a loop moves on

    ~audio_ogg_music()
    {
        if (is_open)
            ov_clear(&file);
    }
};

// Opens an Ogg Vorbis file into the music (closing the one before), reads its LOOPSTART
// comments and decodes the first ring's worth. The ring must not be playing. 1, or 0 when the
// file is not Ogg Vorbis.
int ogg_music_open(audio_ogg_music &music, const char *path);
void ogg_music_close(audio_ogg_music &music);
// Decodes until the ring is full or the stream has ended (looping back to the loop point).
void ogg_music_fill(audio_ogg_music &music);

// Loop set-up from a stream's comments: the last "LOOPSTART=t" (seconds) wins; t < 0 plays the
// stream once; a t that is not a finite number inside the stream loops from the start.
struct ogg_loop_setup {
    bool looping = true;
    std::int64_t loop_frame = 0;
};
ogg_loop_setup ogg_loop_from_comments(const char *const *comments, int count,
                                      std::int64_t rate, std::int64_t total_frames);

// Loads a WAV file and converts it to stereo float at mixer_rate. 1, or 0 (clip untouched).
int wav_load_clip(const char *path, mixer_clip &clip);
