#include "main_window.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include "threshold_step.h"
#include "tone_grid.h"

// Fills the tone image and creates, as the window's children in this order,
// the 256 swatches, the 256 value boxes and the Step button.
void build_window(Fl_Window &window)
{
	const int cell_w = 37;
	const int cell_h = 37;

	window.begin();
	for (int i = 0; i < grid_size; i++)
		for (int j = 0; j < grid_size; j++) {
			tone[i][j] = static_cast<float>(i) / 16;
			swatch[i][j] =
				new Fl_Box(FL_FLAT_BOX, i * cell_w, j * cell_h, cell_w, cell_h, "");
			swatch[i][j]->color(fl_gray_ramp(tone_level(tone[i][j])));
		}
	for (int i = 0; i < grid_size; i++)
		for (int j = 0; j < grid_size; j++) {
			tone_text(tone[i][j], value_text[i][j]);
			value_box[i][j] = new Fl_Box(FL_DOWN_BOX, (i + grid_size) * cell_w,
						     j * cell_h, cell_w, cell_h, value_text[i][j]);
		}
	Fl_Button *step = new Fl_Button(20, 602, 1160, 15, "Step");
	step->callback(step_cb);
	window.end();
}
