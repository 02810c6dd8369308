#include "threshold_step.h"

#include <FL/Fl_Box.H>

#include "tone_grid.h"

// Sets every tone to 0 or 1 and updates both views; later calls do nothing.
void step_cb(Fl_Widget *, void *)
{
	if (step_done)
		return;
	step_done = 1;
	for (int i = 0; i < grid_size; i++)
		for (int j = 0; j < grid_size; j++) {
			tone[i][j] = tone[i][j] < 0.5 ? 0 : 1;
			swatch[i][j]->color(fl_gray_ramp(tone_level(tone[i][j])));
			tone_text(tone[i][j], value_text[i][j]);
			swatch[i][j]->redraw();
			value_box[i][j]->redraw();
		}
}
