// Message boxes of the player: an OK box or a Yes/No question, shown through a replaceable
// function so tests can record the boxes and answer them. Every box is also printed on standard
// error, so a run from a terminal, or one whose box cannot be shown, still says why it ended.
#pragma once

enum class message_icon { information, warning, error, question };
enum class message_buttons { ok, yes_no };

// Shows one box and waits for it. Returns 1 for Yes (or OK), 0 for No; a box that cannot be
// shown or is closed counts as OK or No.
using message_box_function = int (*)(const char *title, const char *text,
                                     message_buttons buttons, message_icon icon);

// The box the player shows; SDL's by default. Tests store a fake here.
extern message_box_function message_box_show;

int message_box_sdl(const char *title, const char *text, message_buttons buttons,
                    message_icon icon);

// Ends the box being shown as a No (or OK) and answers every later box so at once: the player
// is quitting on a signal. Safe in a signal handler.
void message_box_end_all();

// Boxes shown so far, on the main thread: the main loop stood still while one was up.
extern int message_box_shown;

int message_box_ok(const char *title, const char *text, message_icon icon);
int message_box_yes_no(const char *title, const char *text, message_icon icon);
