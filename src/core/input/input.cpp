// Controller port record.
#include "core/input/input.h"

input_record input_state;
