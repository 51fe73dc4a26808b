// Message boxes through SDL. SDL has no question icon, so a question shows as information.
// On X11 SDL shows the box from a forked child and waits for it, and a desktop's dialog program
// is forked the same way: a player ended by a signal meanwhile (a launcher's SIGTERM, a logout)
// would leave that child and its box on the screen. A child forked while a box is shown dies
// with the player.
#include "message_box.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

message_box_function message_box_show = message_box_sdl;

namespace {

// The player's pid while it shows a box, 0 otherwise; a forked child reads its own copy.
pid_t message_box_owner = 0;

void message_box_child_ends_with_owner()
{
    if (message_box_owner == 0)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The player may have ended between the fork and the line above.
    if (getppid() != message_box_owner)
        _exit(1);
}

int message_box_print_and_show(const char *title, const char *text, message_buttons buttons,
                               message_icon icon)
{
    // Printed before the box opens: a box that waits for an answer, or never appears, must not
    // hold the reason back.
    std::fprintf(stderr, "%s: %s\n", title, text);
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
    message_box_owner = child_hook ? getpid() : 0;
    int pressed = -1;
    const int shown = SDL_ShowMessageBox(&data, &pressed);
    message_box_owner = 0;
    if (shown != 0 || pressed < 0)
        return question ? 0 : 1;
    return pressed == 1 ? 1 : 0;
}
