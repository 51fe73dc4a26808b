// SVP set-up (placeholder until the SVP chip is modelled: no SVP state is created).
#include "core/cart/svp.h"

svp_record *svp_state = nullptr;

void svp_setup() {}

void svp_restart() {}
