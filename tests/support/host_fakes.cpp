// Stand-ins for the frontend services the core calls back, for tests and tools: they count
// their calls so a test can see that the core made them.
#include "host_fakes.h"

#include "core/host_services.h"

int host_fake_stop_music_calls = 0;
int host_fake_poll_analog_calls = 0;
void (*host_fake_poll_analog_hook)() = nullptr;

void audio_stop_music() { ++host_fake_stop_music_calls; }

void host_input_poll_analog()
{
    ++host_fake_poll_analog_calls;
    if (host_fake_poll_analog_hook)
        host_fake_poll_analog_hook();
}
