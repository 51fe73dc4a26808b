// sound_render SCRIPT OUT.wav: plays a script of register writes through the sound chips and
// step buffer 0 into a 16-bit stereo 44,100 Hz WAV file, so the chips can be listened to.
// Script lines: "time chip register value" (time in seconds, numbers decimal or 0x hex);
// chips: psg (register 0-7: 0/2/4 tone periods, 6 noise control, odd ones attenuation),
// ym2612 (0x000-0x1FF, bit 8 selects part II), ym2413 (0x00-0x3F), and "time end".
// '#' starts a comment. A script with ym2413 lines runs as a Master System, else a Mega Drive.
#include "core/sound/audio_output.h"
#include "core/core_settings.h"
#include "core/sound/psg.h"
#include "core/sound/sound.h"
#include "core/sound/step_buffer.h"
#include "core/system.h"
#include "host_fakes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Renders a text script of timed register writes to a WAV file by driving the sound chips
// directly, with no CPU or game. The script is parsed into events sorted by time, and the main
// loop then goes frame by frame, applying the events that fall inside each frame before it
// finishes that frame and reads its samples. Event times are seconds in the script and become
// clock offsets from the start of their frame when applied. A summary of level and pitch is
// printed, and a script that yields only silence fails.
enum class chip { psg, ym2612, ym2413, end };

struct event {
    double time;
    chip target;
    std::uint32_t reg;
    std::uint32_t value;
};

constexpr double frame_rate = 59.92;
// 262 lines of 3420 clocks make 896,040 a frame, and at 59.92 frames a second the clock is about
// 53.69 MHz.
constexpr std::uint32_t frame_clocks = 262 * 3420;

bool parse(const char *path, std::vector<event> &events)
{
    std::FILE *f = std::fopen(path, "r");
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return false;
    }
    char line[256];
    int number = 0;
    while (std::fgets(line, sizeof line, f)) {
        ++number;
        if (char *hash = std::strchr(line, '#'))
            *hash = 0;
        char name[32];
        double time;
        // The defaults let "time end" through with only two words read. The width of 31 in the
        // format leaves room for the terminating zero.
        char reg[32] = "0", value[32] = "0";
        int n = std::sscanf(line, "%lf %31s %31s %31s", &time, name, reg, value);
        // An empty line, or one that held only a comment, gives EOF, which is negative.
        if (n <= 0)
            continue;
        event e{time, chip::end, static_cast<std::uint32_t>(std::strtoul(reg, nullptr, 0)),
                static_cast<std::uint32_t>(std::strtoul(value, nullptr, 0))};
        std::string c = n >= 2 ? name : "";
        if (c == "psg" && n == 4)
            e.target = chip::psg;
        else if (c == "ym2612" && n == 4)
            e.target = chip::ym2612;
        else if (c == "ym2413" && n == 4)
            e.target = chip::ym2413;
        else if (c == "end")
            e.target = chip::end;
        else {
            std::fprintf(stderr, "%s:%d: expected 'time chip register value'\n", path, number);
            std::fclose(f);
            return false;
        }
        events.push_back(e);
    }
    std::fclose(f);
    // The sort must be stable: events with the same time keep their script order, and the order of
    // register writes can change the sound.
    std::stable_sort(events.begin(), events.end(),
                     [](const event &a, const event &b) { return a.time < b.time; });
    return true;
}

// Here time is in clocks from the start of the current frame, not in seconds.
void apply(const event &e, std::uint32_t time)
{
    auto t = static_cast<std::int32_t>(time);
    switch (e.target) {
    case chip::psg: {
        std::uint32_t r = e.reg & 7;
        // The first byte selects the register and carries the low four bits. A tone period has ten
        // bits, so registers 0, 2 and 4 need a second byte with the upper six: register 0 with
        // 0xFE sends 0x8E, then 0x0F. Noise and attenuation fit in the first byte.
        psg_write_port(time, static_cast<std::uint8_t>(0x80 | r << 4 | (e.value & 15)));
        if (r < 6 && !(r & 1))
            psg_write_port(time, static_cast<std::uint8_t>((e.value >> 4) & 0x3F));
        break;
    }
    case chip::ym2612:
        // The address must be written before the data. Bit 8 picks the port pair: register 0x130
        // writes 0x30 to port 2 and its value to port 3.
        sound_mixer.fm_write_hook(t, (e.reg & 0x100) ? 2 : 0, static_cast<std::int32_t>(e.reg & 0xFF));
        sound_mixer.fm_write_hook(t, (e.reg & 0x100) ? 3 : 1, static_cast<std::int32_t>(e.value));
        break;
    case chip::ym2413:
        sound_mixer.fm_write_hook(t, 0, static_cast<std::int32_t>(e.reg));
        sound_mixer.fm_write_hook(t, 1, static_cast<std::int32_t>(e.value));
        break;
    case chip::end:
        break;
    }
}

void put16(std::FILE *f, std::uint32_t v)
{
    std::fputc(static_cast<int>(v & 0xFF), f);
    std::fputc(static_cast<int>((v >> 8) & 0xFF), f);
}

void put32(std::FILE *f, std::uint32_t v)
{
    put16(f, v & 0xFFFF);
    put16(f, v >> 16);
}

bool write_wav(const char *path, const std::vector<std::int16_t> &samples)
{
    std::FILE *f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);          // PCM
    put16(f, 2);          // stereo
    put32(f, 44100);
    put32(f, 44100 * 4);
    put16(f, 4);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, bytes);
    for (std::int16_t s : samples)
        put16(f, static_cast<std::uint16_t>(s));
    // Read before the close, because the stream can't be asked afterwards. Both results must be
    // good for the file to count as written.
    bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

// Per half second: RMS level and the pitch from rising zero crossings of the left channel.
void print_summary(const std::vector<std::int16_t> &samples)
{
    // Counts stereo pairs, so a window spans 44,100 values. A last stretch shorter than half a
    // second is not reported.
    const std::size_t window = 22050;
    for (std::size_t start = 0; start + 2 * window <= samples.size(); start += 2 * window) {
        double sum = 0;
        int crossings = 0, first = -1, last = -1;
        for (std::size_t i = 0; i < window; ++i) {
            double v = samples[start + 2 * i];
            sum += v * v;
            if (i > 0 && samples[start + 2 * (i - 1)] < 0 && samples[start + 2 * i] >= 0) {
                if (first < 0)
                    first = static_cast<int>(i);
                last = static_cast<int>(i);
                ++crossings;
            }
        }
        // N crossings enclose N - 1 periods. With 221 crossings, the first at 0 and the last at
        // 22000, the pitch is 220 * 44100 / 22000 = 441 Hz. With fewer than two there is no period
        // to measure, and 0 is printed.
        double pitch = crossings > 1 ? (crossings - 1) * 44100.0 / (last - first) : 0.0;
        std::printf("%6.2f s  rms %8.1f  pitch %8.2f Hz\n", start / 2 / 44100.0,
                    std::sqrt(sum / window), pitch);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCRIPT OUT.wav\n", argv[0]);
        return 2;
    }
    std::vector<event> events;
    if (!parse(argv[1], events) || events.empty())
        return 1;
    bool opll = std::any_of(events.begin(), events.end(),
                            [](const event &e) { return e.target == chip::ym2413; });
    system_type = opll ? system_sms : system_md;
    core_settings.ym2413_mode = 1;

    system_audio.buffers[0] = stepbuf_create(4410);
    if (!system_audio.buffers[0])
        return 1;
    const double clock_rate = frame_rate * frame_clocks;
    stepbuf_configure_rates(system_audio.buffers[0], clock_rate, 44100);
    stepbuf_reset(system_audio.buffers[0]);
    sound_setup_chips();
    sound_reset_chips(); // stops the (fake) replacement music
    if (host_fake_stop_music_calls != 1)
        return 1;
    if (opll)
        sound_mixer.fm_write_hook(0, 2, 1); // FM output on

    // Without an "end" line, the sound runs on for one second after the last event. With several,
    // the latest wins, since the events are in time order.
    double end = events.back().time + 1.0;
    for (const event &e : events)
        if (e.target == chip::end)
            end = e.time;
    std::vector<std::int16_t> samples;
    // Room for 4410 stereo pairs, the size the step buffer was created with; a frame yields about
    // 736.
    std::vector<std::int16_t> frame(2 * 4410);
    std::size_t next = 0;
    // Whole frames are rendered until the end time is reached, so the sound may run slightly past
    // it. The count is 64-bit because 32 bits of clocks would wrap after about 80 seconds.
    for (std::uint64_t f = 0; f * frame_clocks < end * clock_rate; ++f) {
        std::uint64_t frame_start = f * frame_clocks;
        while (next < events.size()) {
            auto at = static_cast<std::uint64_t>(events[next].time * clock_rate);
            if (at >= frame_start + frame_clocks)
                break;
            // An event at 0.02 s falls on clock 1,073,814, past the 896,040 of frame 0, so it
            // waits for frame 1 and is applied there at offset 177,774.
            apply(events[next], static_cast<std::uint32_t>(at > frame_start ? at - frame_start : 0));
            ++next;
        }
        int n = sound_finish_frame(frame_clocks);
        n = stepbuf_read_stereo(system_audio.buffers[0], frame.data(), n);
        samples.insert(samples.end(), frame.begin(), frame.begin() + 2 * n);
    }
    stepbuf_free(system_audio.buffers[0]);
    // The audio state is global, so the freed pointer must not stay in it.
    system_audio.buffers[0] = nullptr;

    print_summary(samples);
    if (!write_wav(argv[2], samples))
        return 1;
    // Tested after the file is written, so a silent script still leaves its WAV but exits with 1.
    bool silent = std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; });
    if (silent) {
        std::fprintf(stderr, "the script produced silence\n");
        return 1;
    }
    return 0;
}
