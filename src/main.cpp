// tonegrid: a 16 x 16 gray ramp shown as swatches and as numbers, reduced
// to black and white at the threshold 0.5 by the Step button.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "main_window.h"

int main(int, char **)
{
	Fl_Window window(main_window_w, main_window_h, main_window_title);
	window.xclass("tonegrid"); // the StartupWMClass of the desktop entry
	build_window(window);
	window.show();
	Fl::run();
	return 0;
}
