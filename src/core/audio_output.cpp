// The console's audio output record (the output stage's operations build on it).
#include "core/audio_output.h"

system_audio_state system_audio{};
