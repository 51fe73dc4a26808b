// Sound files written at test time: Ogg Vorbis through libvorbis's encoder, PCM WAV by hand.
#pragma once

#include "temp_folder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Stereo signal: sample of channel c (0 left, 1 right) at frame i.
using test_signal = std::function<float(int frame, int channel)>;

// Writes frames of the signal at rate as Ogg Vorbis with the given user comments ("NAME=value").
bool write_test_ogg(const std::string &path, int rate, int frames, const test_signal &signal,
                    const std::vector<std::string> &comments);
// Writes 16-bit PCM WAV (channels 1 or 2).
bool write_test_wav(const std::string &path, int rate, int channels,
                    const std::vector<std::int16_t> &interleaved);

// A fresh empty folder under the system's temporary folder, removed by the destructor.
struct test_folder {
    temp_folder folder{"audio"};
    std::string path = folder.path();
    std::string file(const std::string &name) const { return folder.file(name); }
};

// Root mean square of one channel of interleaved stereo over [first, first + count).
double stereo_rms(const float *interleaved, int first, int count, int channel);
