// The two 68000 instances: the console's CPU and the CD unit's CPU.
#include "core/cpu68000/m68000.h"

m68000_cpu main_cpu;
m68000_cpu sub_cpu;
