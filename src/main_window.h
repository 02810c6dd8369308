// Construction of the main window's children.
#ifndef MAIN_WINDOW_H
#define MAIN_WINDOW_H

class Fl_Window;

void build_window(Fl_Window &window);

#endif
