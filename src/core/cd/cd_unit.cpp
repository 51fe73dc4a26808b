// CD unit state shared with the image loader.
#include "core/cd/cd_unit.h"

cd_unit_record cd_unit;
cd_data_record cd_data_state;
