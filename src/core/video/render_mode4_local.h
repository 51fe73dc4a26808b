// What the mode-4 and TMS9918 stages share: the border right of their 256 pixels and the Game
// Gear's crop of the 256 x 192 picture to its 160 x 144 screen.
#pragma once

// Fills the line from pixel `from` to the end of its output span (the Mega Drive keeps a
// 400-pixel line in mode 4; side borders add view_x pixels) and the left side border with
// the border colour.
void render_mode4_fill_borders(int from);
// Borders the current line outside the Game Gear's screen (only while the picture is cropped).
void render_mode4_crop_game_gear();
