// Fuzzes the image loader and the cartridge set-up behind it. Input: one control byte (name
// ending, whether a patch follows), then the image; with a patch, the last two bytes give
// the patch length taken from the end. After a load the cartridge is set up, its time-area
// and bank handlers are driven with bytes of the input, and the save section round-trips:
// no bank may ever point outside the storage or touch the console's banks.
#include "fuzz_file.h"

#include "core/cart/backup_ram.h"
#include "core/cart/cartridge.h"
#include "core/cart/svp.h"
#include "core/cpu68000/m68000.h"
#include "core/console.h"
#include "core/rom_loader.h"
#include "core/system.h"

#include <cstdlib>
#include <cstring>

namespace {

std::uint8_t console_bank[0x10000];

void check_banks()
{
    for (unsigned b = 0; b < 0x80; ++b) {
        const std::uint8_t *base = main_cpu.memory_map[b].base;
        bool in_storage = base >= cartridge.rom && base + 0x10000 <= cartridge.rom + cart_storage_size;
        if (!in_storage && base != backup_ram.data && base != boot_rom_bank)
            std::abort();
    }
    for (unsigned b = 0x80; b < 0x100; ++b)
        if (main_cpu.memory_map[b].base != console_bank)
            std::abort();
}

void touch_bank(unsigned bank, std::uint32_t offset)
{
    m68000_memory_bank &e = main_cpu.memory_map[bank];
    std::uint32_t address = bank << 16 | (offset & 0xFFFE);
    if (e.read_word)
        e.read_word(address);
    else
        (void)e.base[address & 0xFFFF];
    if (e.write_byte)
        e.write_byte(address | 1, offset >> 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const char *endings[] = {"bin", "md", "mdx", "sms", "gg", "sg", "MDX", "GEN"};
    const char *ending = endings[data[0] & 7];
    const std::uint8_t *image = data + 1;
    std::size_t image_size = size - 1;
    std::string patch_path;
    const char *patch = nullptr;
    if ((data[0] & 8) && image_size >= 2) {
        std::size_t patch_size = image[image_size - 2] | image[image_size - 1] << 8;
        image_size -= 2;
        if (patch_size > image_size)
            patch_size = image_size;
        image_size -= patch_size;
        patch_path = fuzz_write_file(image + image_size, patch_size, "ips");
        patch = patch_path.c_str();
    }
    const std::string &path = fuzz_write_file(image, image_size, ending);

    for (unsigned b = 0x80; b < 0x100; ++b)
        main_cpu.memory_map[b] = {console_bank, nullptr, nullptr, nullptr, nullptr};
    main_cpu.pc = 0;
    int loaded = rom_load_image(path.c_str(), patch);
    fuzz_remove_files();
    if (!loaded)
        return 0;
    if (cartridge.rom_size == 0 || cartridge.rom_size > cart_max_image_size)
        std::abort();
    if (!system_is_68k_family(system_type) || system_type == system_mcd)
        return 0;

    cart_setup();
    check_banks();
    // Drive the board with the image's own bytes as addresses and values.
    for (std::size_t i = 0; i + 3 < image_size && i < 64; i += 4) {
        std::uint32_t low = image[i] | image[i + 1] << 8;
        std::uint32_t value = image[i + 2] | image[i + 3] << 8;
        if (cartridge.board.time_write)
            cartridge.board.time_write(0xA13000 | (low & 0xFF), value);
        if (cartridge.board.time_read)
            cartridge.board.time_read(0xA13000 | (low & 0xFF));
        touch_bank((low >> 8) & 0x7F, value);
        check_banks();
    }
    // An image named as the SVP cartridge brings the chip and its section along.
    static std::uint8_t state[cart_state_size + svp_state_size];
    const std::size_t saved = cart_save_state(state);
    cart_reset(1);
    if (cart_load_state(state) != saved)
        std::abort();
    if (image_size >= saved) {
        cart_load_state(image); // hostile bank codes
        check_banks();
    }
    return 0;
}
