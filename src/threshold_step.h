// The Step button's action: threshold the image at 0.5, once.
#ifndef THRESHOLD_STEP_H
#define THRESHOLD_STEP_H

class Fl_Widget;

void step_cb(Fl_Widget *, void *);

#endif
