// Linked in where the toolkit draws text with Xft (FLTK 1.3 and 1.1 on
// X11).  Xft uses fontconfig without initialising it, and fontconfig 2.17
// and later then warn on stderr at the first font lookup; initialising it
// before main keeps the program silent there.  Earlier releases never warn
// and load the same configuration at the first draw, once the window's map
// request has gone to the server, which maps it meanwhile: initialising
// them here would only hold back the first frame.
#include <fontconfig/fontconfig.h>

static bool init_where_it_warns()
{
	return FcGetVersion() < 21700 || FcInit() == FcTrue;
}

[[maybe_unused]] static const bool fontconfig_ready = init_where_it_warns();
