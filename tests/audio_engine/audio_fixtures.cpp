/*
 * Encodes a signal function to Ogg Vorbis, writes 16-bit samples as WAV, and measures the level of
 * interleaved stereo. For Ogg, samples go in chunks to the analysis, which yields blocks, then
 * packets, then pages written to the file; the encoder and stream states are passed down through
 * each stage. The three header packets must come first, and an empty write at the end closes the
 * stream.
 */
#include "audio_fixtures.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Page-out yields a page only once enough data has gathered; flush also forces out a partly filled
// one.
void write_pages(ogg_stream_state &os, std::FILE *f, bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
        std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), f);
        std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), f);
    }
}

void drain_blocks(vorbis_dsp_state &vd, vorbis_block &vb, ogg_stream_state &os, std::FILE *f)
{
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
        // No packet is taken here because the bitrate manager hands them out below.
        vorbis_analysis(&vb, nullptr);
        vorbis_bitrate_addblock(&vb);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&vd, &packet)) {
            ogg_stream_packetin(&os, &packet);
            write_pages(os, f, false);
        }
    }
}

} // namespace

bool write_test_ogg(const std::string &path, int rate, int frames, const test_signal &signal,
                    const std::vector<std::string> &comments)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, rate, 0.5f) != 0) {
        vorbis_info_clear(&vi);
        std::fclose(f);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const std::string &c : comments)
        vorbis_comment_add(&vc, c.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    ogg_packet header, comment_header, code_header;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment_header, &code_header);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment_header);
    ogg_stream_packetin(&os, &code_header);
    // Vorbis wants the audio to begin on a fresh page, so the headers are flushed out first.
    write_pages(os, f, true);

    constexpr int chunk = 1024;
    for (int done = 0; done < frames;) {
        // The last chunk may be short: 44,100 frames are 43 chunks of 1,024 and one of 68.
        const int n = std::min(chunk, frames - done);
        float **buffer = vorbis_analysis_buffer(&vd, n);
        for (int i = 0; i < n; ++i) {
            buffer[0][i] = signal(done + i, 0);
            buffer[1][i] = signal(done + i, 1);
        }
        vorbis_analysis_wrote(&vd, n);
        drain_blocks(vd, vb, os, f);
        done += n;
    }
    // Zero frames mark the end of the stream; the encoder then finishes its last blocks and
    // records the exact length.
    vorbis_analysis_wrote(&vd, 0);
    drain_blocks(vd, vb, os, f);
    write_pages(os, f, true);

    // Taken down in reverse: the block and the analysis state refer to what is cleared after them.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return std::fclose(f) == 0;
}

namespace {
// Low byte first: 44,100 (0xAC44) in four bytes is 44 AC 00 00.
void put_le(std::FILE *f, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
}
} // namespace

bool write_test_wav(const std::string &path, int rate, int channels,
                    const std::vector<std::int16_t> &interleaved)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(interleaved.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own first 8 bytes: 36 of header plus the data, so 42 for three
    // mono samples.
    put_le(f, 36 + data_bytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put_le(f, 16, 4);
    put_le(f, 1, 2); // PCM
    put_le(f, static_cast<std::uint32_t>(channels), 2);
    put_le(f, static_cast<std::uint32_t>(rate), 4);
    put_le(f, static_cast<std::uint32_t>(rate * channels * 2), 4);
    put_le(f, static_cast<std::uint32_t>(channels * 2), 2);
    put_le(f, 16, 2);
    std::fwrite("data", 1, 4, f);
    put_le(f, data_bytes, 4);
    // The unsigned cast keeps the bit pattern: -16,384 becomes 0xC000.
    for (std::int16_t s : interleaved)
        put_le(f, static_cast<std::uint16_t>(s), 2);
    return std::fclose(f) == 0;
}

// first and count are in frames, not floats; a count of zero gives 0.
double stereo_rms(const float *interleaved, int first, int count, int channel)
{
    double sum = 0;
    for (int i = first; i < first + count; ++i)
        sum += static_cast<double>(interleaved[2 * i + channel]) * interleaved[2 * i + channel];
    return count > 0 ? std::sqrt(sum / count) : 0.0;
}
