// Message boxes through SDL. SDL has no question icon, so a question shows as information.
#include "message_box.h"

#include <SDL.h>

#include <cstdio>

message_box_function message_box_show = message_box_sdl;

namespace {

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

    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0)
        return question ? 0 : 1;
    return pressed == 1 ? 1 : 0;
}
