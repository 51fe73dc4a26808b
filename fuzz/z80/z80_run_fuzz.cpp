// Input: a 76-byte register block, then the bytes of memory from 0x0000. The block is loaded as
// a save state would load it and the processor runs 20 line-sized slices, the NMI line following
// the bits of the block's first byte; nothing the block or the code holds may leave memory.
#include "z80_harness.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < z80_register_block_size)
        return 0;
    z80_machine_install();
    std::size_t code = size - z80_register_block_size;
    if (code > 0x10000)
        code = 0x10000;
    z80_machine_load(0, std::vector<std::uint8_t>(data + z80_register_block_size,
                                                  data + z80_register_block_size + code));
    z80_set_registers(data);
    for (unsigned n = 0; n < 20; n++) {
        z80_set_nmi_line((data[0] >> (n & 7)) & 1);
        z80_run(z80_cpu.cycles + 3420); // a wrapped target returns at once
    }
    return 0;
}
