/* Preloaded into the player by a window test: the first exit handler of the process, so it
 * runs last, after every other one, and says in which process the exit handlers ran. A process
 * that leaves with _exit() runs none and says nothing. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void exit_handler_marker_says(void)
{
    char line[64];
    const int n = snprintf(line, sizeof line, "exit handlers ran in process %ld\n",
                           (long)getpid());
    if (n > 0 && write(STDERR_FILENO, line, (size_t)n) < 0)
        return;
}

__attribute__((constructor)) static void exit_handler_marker_registers(void)
{
    atexit(exit_handler_marker_says);
}
