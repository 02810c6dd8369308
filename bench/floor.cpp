// The least an FLTK program of tonegrid's shape costs: a bare window of
// the main window's size with one labelled button and nothing else.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include "main_window.h"

int main(int, char **)
{
	Fl_Window window(main_window_w, main_window_h, "Floor");
	window.begin();
	new Fl_Button(20, 602, 1160, 15, "Step");
	window.end();
	window.show();
	Fl::run();
	return 0;
}
