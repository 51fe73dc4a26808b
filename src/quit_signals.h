// The signals the player quits on: an interrupt, a termination (a launcher, a logout) and a
// closed terminal. Only the main thread takes them, so its handler ends the loop and the
// shutdown saves; a thread the player starts inherits its starter's mask, so each is started
// with them blocked and none lands on a worker, cutting a write or a wait short.
#pragma once

#include <csignal>
#include <pthread.h>

struct quit_signal {
    int number;
    // A signal the player was started with ignored stays ignored: nohup ignores the hangup so
    // that a closed terminal leaves the game running.
    bool stays_ignored;
};

inline constexpr quit_signal quit_signals[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, true}};

// Blocks the quit signals in the calling thread and keeps its mask as it was in previous;
// quit_signals_restore(previous) puts it back once the new thread is started.
inline void quit_signals_block(sigset_t &previous)
{
    sigset_t quit;
    sigemptyset(&quit);
    for (const quit_signal &signal : quit_signals)
        sigaddset(&quit, signal.number);
    pthread_sigmask(SIG_BLOCK, &quit, &previous);
}

inline void quit_signals_restore(const sigset_t &previous)
{
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
