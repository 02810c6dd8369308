// The tone image, the widgets that show it, and the rules that turn a tone
// into a gray level and a label text.
#ifndef TONE_GRID_H
#define TONE_GRID_H

class Fl_Box;

constexpr int grid_size = 16;        // columns and rows of the image
constexpr int value_text_size = 256; // bytes of each value box's label buffer

// Every table is indexed [column][row].
extern float tone[grid_size][grid_size];
extern Fl_Box *swatch[grid_size][grid_size];
extern Fl_Box *value_box[grid_size][grid_size];
extern char value_text[grid_size][grid_size][value_text_size];
extern int step_done;

int tone_level(float t);
void tone_text(float t, char *text);

#endif
