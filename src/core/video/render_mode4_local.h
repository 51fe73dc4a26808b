// What the mode-4 and TMS9918 stages share: the border right of their 256 pixels and the Game
// Gear's crop of the 256 x 192 picture to its 160 x 144 screen.
#pragma once

// Fills the line from pixel `from` to the line's width with the border (the Mega Drive keeps
// a 400-pixel line in mode 4).
void render_mode4_fill_right(int from);
// Borders the current line outside the Game Gear's screen (only while the picture is cropped).
void render_mode4_crop_game_gear();
