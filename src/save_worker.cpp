// The save worker's thread. The quit signals are blocked on the starting thread around the
// thread's creation, so the worker inherits the mask and the kernel hands those signals to a
// thread that takes them (the main loop).
#include "save_worker.h"

#include "quit_signals.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace {

// Between its start and its join the worker alone touches what its job writes.
struct save_worker_state {
    // A joining thread: should the process end from inside a library with a save in flight,
    // the static destructor waits for the write instead of ending the process mid-file.
    std::jthread thread;
    bool running = false;             // started and not yet joined
    std::atomic<bool> finished{true}; // the job has written its last file
};
save_worker_state save_worker;

} // namespace

bool save_worker_start(void (*job)())
{
    save_worker.finished.store(false, std::memory_order_relaxed);
    sigset_t previous;
    quit_signals_block(previous);
    bool started = true;
    try {
        save_worker.thread = std::jthread([job] {
            job();
            save_worker.finished.store(true, std::memory_order_release);
        });
    } catch (const std::system_error &) {
        started = false;
    }
    quit_signals_restore(previous);
    if (!started) {
        save_worker.finished.store(true, std::memory_order_relaxed);
        return false;
    }
    save_worker.running = true;
    return true;
}

bool save_worker_running() { return save_worker.running; }

bool save_worker_finished() { return save_worker.finished.load(std::memory_order_acquire); }

void save_worker_join()
{
    if (!save_worker.running)
        return;
    save_worker.thread.join();
    save_worker.running = false;
}
