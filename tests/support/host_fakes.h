// Call counters of the fake frontend services linked into tests and tools.
#pragma once

extern int host_fake_stop_music_calls;
extern int host_fake_poll_analog_calls;
