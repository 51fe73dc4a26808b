// testcard_checksum IN OUT: copies a Mega Drive image and writes its header checksum, the
// 16-bit sum of the big-endian words from 0x200 to the end, at 0x18E.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<unsigned char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || image.size() < 0x200 || image.size() % 2) {
        std::fprintf(stderr, "%s: not an image of whole words past the header\n", argv[1]);
        return 1;
    }
    std::uint16_t sum = 0;
    for (std::size_t i = 0x200; i < image.size(); i += 2)
        sum = static_cast<std::uint16_t>(sum + (image[i] << 8 | image[i + 1]));
    image[0x18E] = static_cast<unsigned char>(sum >> 8);
    image[0x18F] = static_cast<unsigned char>(sum);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
