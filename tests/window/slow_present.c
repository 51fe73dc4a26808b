/* Preloaded into the player by a window test: every SDL_RenderPresent takes SLOW_PRESENT_MS
 * milliseconds more, as a software rasteriser's present does on a busy machine, and adds a line
 * to the file SLOW_PRESENT_LOG, so the test can wait for pictures. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

struct SDL_Renderer;

void SDL_RenderPresent(struct SDL_Renderer *renderer)
{
    static void (*real)(struct SDL_Renderer *);
    static int log_fd = -2;
    if (!real)
        real = (void (*)(struct SDL_Renderer *))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    if (log_fd == -2) {
        const char *path = getenv("SLOW_PRESENT_LOG");
        log_fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    const char *ms = getenv("SLOW_PRESENT_MS");
    const long wait_ms = ms ? atol(ms) : 0;
    struct timespec wait = {wait_ms / 1000, (wait_ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0)
        ;
    real(renderer);
    if (log_fd >= 0 && write(log_fd, "P\n", 2) != 2)
        log_fd = -1;
}
