// Message boxes through SDL. SDL has no question icon, so a question shows as information.
// On X11 SDL shows the box from a forked child and waits for it, and a desktop's dialog program
// is forked the same way. That child is a copy of the player: it dies with the player, takes
// the quit signals as a plain process does, leaves its pid where the player's signal handler
// reads it (so a quit signal ends the box as a No), and leaves at once when a library calls
// exit() in it (Xlib's, when the display goes away), since the exit handlers and destructors
// it would run belong to the player's files, threads and sound server.
#include "message_box.h"

#include "quit_signals.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

message_box_function message_box_show = message_box_sdl;
int message_box_shown = 0;

namespace {

// Shared between the player and the box's child, which writes its pid here.
struct message_box_watch {
    std::atomic<pid_t> child;
    // Set by a quit signal: a child that starts after it leaves at once.
    std::atomic<int> ended;
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler and the other process use them without a lock");

// Mapped by the first box; null before it, or when the mapping failed.
std::atomic<message_box_watch *> message_box_shared{nullptr};

// Set by a quit signal: every box from then on is answered at once.
volatile std::sig_atomic_t message_box_ended = 0;

// The player's pid while it shows a box, 0 otherwise; a forked child reads its own copy.
pid_t message_box_owner = 0;

// An exit() in the box's child ends it here, before any other exit handler: SDL in the player
// takes the failed child as a box not shown.
extern "C" void message_box_child_leaves() { _exit(1); }

void message_box_child_ends_with_owner()
{
    if (message_box_owner == 0)
        return;
    // The pid first: a child held in what follows (an exit-handler lock that another thread of
    // the player held at the fork) can still be ended by a quit signal.
    if (message_box_watch *watch = message_box_shared.load()) {
        watch->child.store(getpid());
        // A quit signal that came before the pid was there found nothing to end.
        if (watch->ended.load())
            _exit(1);
    }
    // The player's handlers would catch a signal meant for the box and do nothing with it.
    for (const quit_signal &signal : quit_signals) {
        struct sigaction now{};
        if (sigaction(signal.number, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
            struct sigaction plain{};
            plain.sa_handler = SIG_DFL;
            sigaction(signal.number, &plain, nullptr);
        }
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The player may have ended between the fork and the line above.
    if (getppid() != message_box_owner)
        _exit(1);
    // Registered last, so it runs first in any exit() of the child.
    if (std::atexit(message_box_child_leaves) != 0)
        _exit(1);
}

void message_box_map_watch()
{
    if (message_box_shared.load())
        return;
    void *page = mmap(nullptr, sizeof(message_box_watch), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED)
        message_box_shared.store(new (page) message_box_watch{});
}

int message_box_print_and_show(const char *title, const char *text, message_buttons buttons,
                               message_icon icon)
{
    // Printed before the box opens: a box that waits for an answer, or never appears, must not
    // hold the reason back.
    std::fprintf(stderr, "%s: %s\n", title, text);
    ++message_box_shown;
    return message_box_show(title, text, buttons, icon);
}

} // namespace

int message_box_ok(const char *title, const char *text, message_icon icon)
{
    return message_box_print_and_show(title, text, message_buttons::ok, icon);
}

int message_box_yes_no(const char *title, const char *text, message_icon icon)
{
    return message_box_print_and_show(title, text, message_buttons::yes_no, icon);
}

int message_box_sdl(const char *title, const char *text, message_buttons buttons,
                    message_icon icon)
{
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (icon == message_icon::warning)
        flags = SDL_MESSAGEBOX_WARNING;
    else if (icon == message_icon::error)
        flags = SDL_MESSAGEBOX_ERROR;

    const SDL_MessageBoxButtonData ok[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1,
         "OK"}};
    const SDL_MessageBoxButtonData yes_no[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"}};
    const bool question = buttons == message_buttons::yes_no;

    SDL_MessageBoxData data{};
    data.flags = flags;
    data.title = title;
    data.message = text;
    data.numbuttons = question ? 2 : 1;
    data.buttons = question ? yes_no : ok;

    static const bool child_hook =
        pthread_atfork(nullptr, nullptr, message_box_child_ends_with_owner) == 0;
    // Mapped before the test: a quit signal after it finds the page and marks it.
    message_box_map_watch();
    if (message_box_ended)
        return question ? 0 : 1;
    message_box_owner = child_hook ? getpid() : 0;
    int pressed = -1;
    // A box whose child dies (killed by a quit signal, or exited by Xlib with the display)
    // returns an error: it counts as No.
    const int shown = SDL_ShowMessageBox(&data, &pressed);
    message_box_owner = 0;
    if (message_box_watch *watch = message_box_shared.load())
        watch->child.store(0);
    if (shown != 0 || pressed < 0 || message_box_ended)
        return question ? 0 : 1;
    return pressed == 1 ? 1 : 0;
}

void message_box_end_all()
{
    message_box_ended = 1;
    message_box_watch *watch = message_box_shared.load();
    if (!watch)
        return;
    watch->ended.store(1);
    const pid_t child = watch->child.load();
    // Only a child not reaped yet, so that its pid cannot be another process's by now. The box
    // has nothing of its own to keep, so it is killed outright, and the wait in SDL returns.
    siginfo_t info;
    const int saved_errno = errno;
    if (child > 0 && waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0)
        kill(child, SIGKILL);
    errno = saved_errno;
}
