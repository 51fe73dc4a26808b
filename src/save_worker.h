// The save worker: one thread at a time that writes a save away from the frame loop, so a slow
// disk holds up no frame. It runs with the signals the player quits on blocked, so they reach
// the main loop and never cut a write short. Started and joined by one thread only.
#pragma once

// Runs job on a new worker thread; false when no thread could be had (the job has not run).
// Only while no worker is running.
bool save_worker_start(void (*job)());
// A worker has been started and not yet joined.
bool save_worker_running();
// The worker's job has ended (true when none was started): joining it does not wait.
bool save_worker_finished();
// Waits for the worker's job to end and takes the thread back; nothing when none is running.
void save_worker_join();
