// The least an FLTK program of tonegrid's shape costs: a bare 1200 x 620
// window with one labelled button and nothing else.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

int main(int, char **)
{
	Fl_Window window(1200, 620, "Floor");
	window.begin();
	new Fl_Button(20, 602, 1160, 15, "Step");
	window.end();
	window.show();
	Fl::run();
	return 0;
}
