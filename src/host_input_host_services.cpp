// The stick poll the console's frame loops call once per frame. It stands in a file of its own
// so that tests linking the frontend can keep the core's fake of it.
#include "host_input.h"

void host_input_poll_analog() { host_input_read_sticks(); }
