// Call counters of the fake frontend services linked into tests and tools.
#pragma once

extern int host_fake_stop_music_calls;
extern int host_fake_poll_analog_calls;
// Called from the fake analog poll, which the core makes once per frame on the main thread: a
// test's way to act from inside a running frame.
extern void (*host_fake_poll_analog_hook)();
