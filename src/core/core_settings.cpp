// The core's option record; its defaults are the member initialisers.
#include "core/core_settings.h"

core_settings_record core_settings;
