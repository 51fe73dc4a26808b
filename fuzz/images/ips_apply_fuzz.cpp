// Fuzzes the IPS patcher: no access outside the image window, a result inside the window,
// a rejected patch leaves the image exactly as it was, and the check that explains a rejection
// agrees with the patcher on every patch.
#include "core/host_services.h"
#include "ips_patch.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    constexpr std::size_t window = 0x10000;
    static std::uint8_t image[window];
    static std::uint8_t before[window];
    std::memcpy(before, image, window);
    std::int32_t end = ips_apply(image, window, data, size);
    if (end >= static_cast<std::int32_t>(window))
        std::abort();
    if (end < 0 && std::memcmp(before, image, window) != 0)
        std::abort();
    char why[160];
    if (ips_check(data, size, window, why, sizeof why) != (end >= 0))
        std::abort();

    // The loader's own window, on the heap so that ASan sees its end.
    constexpr std::size_t big = 4u << 20;
    static auto *big_image = static_cast<std::uint8_t *>(std::calloc(big, 1));
    if (ips_apply(big_image, big, data, size) >= static_cast<std::int32_t>(big))
        std::abort();
    return 0;
}
