// The main window: its size and title, and the construction of its
// children.
#ifndef MAIN_WINDOW_H
#define MAIN_WINDOW_H

class Fl_Window;

// The main window's size, which it keeps, and its title.
constexpr int main_window_w = 1200, main_window_h = 620;
constexpr const char *main_window_title = "Tonegrid";

void build_window(Fl_Window &window);

#endif
