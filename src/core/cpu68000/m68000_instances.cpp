// The two 68000 instances: the console's CPU and the CD unit's CPU.
// Both maps start with every bank on the shared dummy page; their owners install real stores.
#include "core/cpu68000/m68000.h"

std::uint8_t m68000_dummy_page[65536];

static constexpr m68000_cpu m68000_initial_record()
{
    m68000_cpu r{};
    for (auto &bank : r.memory_map)
        bank.base = m68000_dummy_page;
    r.cycle_ratio = 0x100000;
    return r;
}

constinit m68000_cpu main_cpu = m68000_initial_record();
constinit m68000_cpu sub_cpu = m68000_initial_record();
