// The host service the sound reset calls, in a file of its own: tests that link fakes of the
// host services never pull it in, so the fake and the real one cannot clash.
#include "audio_engine.h"

void audio_stop_music() { audio_halt_music(); }
