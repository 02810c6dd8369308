// Linked in where the toolkit draws text with Xft (FLTK 1.3 and 1.1 on
// X11).  Xft uses fontconfig without initialising it, and fontconfig 2.17
// then warns on stderr at the first font lookup; initialising it before
// main keeps the program silent.
#include <fontconfig/fontconfig.h>

[[maybe_unused]] static const FcBool fontconfig_ready = FcInit();
