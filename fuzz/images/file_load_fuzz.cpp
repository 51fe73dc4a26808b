// Fuzzes the file loader with arbitrary files: plain, gzip or zip by their first bytes.
// Whatever it returns must fit the capacity, and the name ending must be terminated.
#include "fuzz_file.h"

#include "core/host_services.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static std::uint8_t buffer[1 << 20];
    const std::string &path = fuzz_write_file(data, size, "bin");
    // The capacity varies with the input so that the cut at the capacity is exercised too.
    std::size_t capacity = size ? 1 + data[size - 1] * 4096u : sizeof buffer;
    if (capacity > sizeof buffer)
        capacity = sizeof buffer;
    char ending[4] = {'x', 'x', 'x', 'x'};
    std::size_t n = file_load_image(path.c_str(), buffer, capacity, ending);
    fuzz_remove_files();
    if (n > capacity)
        std::abort();
    if (n && std::memchr(ending, '\0', sizeof ending) == nullptr)
        std::abort();
    return 0;
}
