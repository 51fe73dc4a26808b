// run_frames ROM FRAMES [--png OUT.png] [--wav OUT.wav] [--input SCRIPT] [--srm FILE]
// Runs FRAMES frames of the console as fast as it can and prints, on its last line,
// "frames N, seconds S, fps F, crc XXXXXXXX" (CRC-32 of the last frame's visible picture).
// --help prints the options and the input script's format.
#include "headless.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns a command line into one timed run of the headless console. The button script is read in
// full into a map keyed by frame number, then the console starts, and the loop applies each
// frame's changes just before running it. Picture, sound and battery RAM are written only after
// the last frame. The exit status is 2 for a bad command line and 1 when the script, the start or
// an output fails.
struct input_change {
    int port;
    std::uint16_t buttons;
};

constexpr const char *usage_text =
    "usage: run_frames ROM FRAMES [--png OUT.png] [--wav OUT.wav] [--input SCRIPT] [--srm FILE]\n";

constexpr const char *help_text =
    "\n"
    "Runs FRAMES frames (1 to 100000000) of the game image ROM (plain, gzip or zip, as the player\n"
    "loads it) with no window, pacing or sound device, and prints on its last line\n"
    "\"frames N, seconds S, fps F, crc XXXXXXXX\", the CRC-32 of the last frame's visible picture.\n"
    "\n"
    "Options:\n"
    "  --png OUT.png    write the last frame's visible picture\n"
    "  --wav OUT.wav    write the sound of every frame (16-bit stereo, 44,100 Hz)\n"
    "  --input SCRIPT   press the pads' buttons as SCRIPT says (below)\n"
    "  --srm FILE       the game's battery RAM, as the player keeps it in game.srm: read from\n"
    "                   FILE before the first frame (a missing FILE leaves the RAM as the\n"
    "                   console starts it) and written to FILE after the last, as a new\n"
    "                   file in its place (a FILE longer than the RAM is kept as FILE.bak)\n"
    "  --help           print this text\n"
    "\n"
    "SCRIPT holds one change a line, \"FRAME PORT BUTTONS...\": from frame FRAME on (0 is the\n"
    "first), pad PORT (1 or 2) holds exactly the BUTTONS listed, each one of up, down, left,\n"
    "right, a, b, c, x, y, z, start and mode; \"none\" or no button releases them all. '#' starts\n"
    "a comment, and blank lines are skipped. For example:\n"
    "  10 1 start      # pad 1 holds START from frame 10\n"
    "  20 1 left a     # then LEFT and A\n"
    "  30 1 none       # then nothing\n";

int usage()
{
    std::fputs(usage_text, stderr);
    return 2;
}

// Stops at the first bad line and reports its number. A multimap keeps entries with equal keys in
// the order they were added, so when two lines name the same frame and pad, the later one wins.
bool read_script(const char *path, std::multimap<int, input_change> &changes)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "run_frames: cannot read %s\n", path);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Without a '#', find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        int frame, port;
        if (!(words >> frame)) {
            // A line with no leading number is fine only if it is blank, which includes one that
            // held just a comment or a carriage return.
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            std::fprintf(stderr, "run_frames: %s:%d: expected FRAME PORT BUTTONS\n", path, number);
            return false;
        }
        if (!(words >> port) || (port != 1 && port != 2) || frame < 0) {
            std::fprintf(stderr, "run_frames: %s:%d: expected a frame and port 1 or 2\n", path,
                         number);
            return false;
        }
        // Starts at zero for each line, because a line gives the full set of held buttons. "20 1
        // left a" joins two bits, while "20 1" or "20 1 none" leaves zero and releases everything.
        std::uint16_t buttons = 0;
        for (std::string name; words >> name;) {
            std::uint16_t bit = headless_button_bit(name);
            if (!bit && name != "none") {
                std::fprintf(stderr, "run_frames: %s:%d: unknown button '%s'\n", path, number,
                             name.c_str());
                return false;
            }
            buttons |= bit;
        }
        changes.emplace(frame, input_change{port, buttons});
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Scanned before the argument count is checked, so that --help works alone and in any
    // position.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(usage_text, stdout);
            std::fputs(help_text, stdout);
            return 0;
        }
    }
    if (argc < 3)
        return usage();
    const char *rom = argv[1];
    char *end = nullptr;
    long frames = std::strtol(argv[2], &end, 10);
    // Text after the digits is refused, as in "12x", and an empty argument parses as 0 and falls
    // below 1. The upper limit also keeps the frame number within int for the map lookup.
    if (*end || frames < 1 || frames > 100000000)
        return usage();
    const char *png_path = nullptr, *wav_path = nullptr, *script_path = nullptr,
               *srm_path = nullptr;
    for (int i = 3; i < argc; ++i) {
        std::string option = argv[i];
        // Every option here takes a value, so one standing last is a usage error whatever its
        // name.
        if (i + 1 >= argc)
            return usage();
        if (option == "--png")
            png_path = argv[++i];
        else if (option == "--wav")
            wav_path = argv[++i];
        else if (option == "--input")
            script_path = argv[++i];
        else if (option == "--srm")
            srm_path = argv[++i];
        else
            return usage();
    }
    std::multimap<int, input_change> changes;
    if (script_path && !read_script(script_path, changes))
        return 1;

    std::string error;
    // The order matters: the battery RAM exists only once the start has loaded the game, and the
    // file must be in it before the first frame. Whichever call fails has filled in error.
    if (!headless_start(rom, error) || (srm_path && !headless_load_backup(srm_path, error))) {
        std::fprintf(stderr, "run_frames: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::int16_t> audio;
    // The clock starts after loading and set-up, so the speed covers the frame loop alone.
    auto started = std::chrono::steady_clock::now();
    for (long f = 0; f < frames; ++f) {
        // A frame with no entry changes nothing, and the pads keep what they last held.
        auto [first, last] = changes.equal_range(static_cast<int>(f));
        for (auto it = first; it != last; ++it)
            headless_set_buttons(it->second.port, it->second.buttons);
        int n = headless_run_frame();
        // Kept only when a WAV is wanted, since it grows with the run: 735 pairs add 2940 bytes a
        // frame.
        if (wav_path)
            audio.insert(audio.end(), headless_audio(), headless_audio() + 2 * n);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    headless_picture picture = headless_visible_picture();
    headless_stop();

    // A failed output doesn't stop the others. Each is tried, and the summary line is still
    // printed last for whoever reads it.
    int status = 0;
    if (png_path && !headless_write_png(picture, png_path)) {
        std::fprintf(stderr, "run_frames: cannot write %s\n", png_path);
        status = 1;
    }
    if (wav_path && !headless_write_wav(audio, wav_path)) {
        std::fprintf(stderr, "run_frames: cannot write %s\n", wav_path);
        status = 1;
    }
    if (srm_path && !headless_save_backup(srm_path, error)) {
        std::fprintf(stderr, "run_frames: %s\n", error.c_str());
        status = 1;
    }
    std::printf("frames %ld, seconds %.3f, fps %.1f, crc %08X\n", frames, seconds,
                seconds > 0 ? frames / seconds : 0.0, headless_picture_crc(picture));
    return status;
}
