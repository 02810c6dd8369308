// Runs a command that starts tonegrid (the program itself, or `make run`)
// on a private X server, or with --wayland on a headless Wayland
// compositor, as a new user would: its window must appear, completely
// drawn, stay up for the given seconds, print nothing, and end with status
// 0 on Escape.
//   run_check [--wayland] SECONDS COMMAND [ARGUMENT...]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "session.h"

int main(int argc, char **argv)
{
	const bool wayland = argc > 1 && std::strcmp(argv[1], "--wayland") == 0;
	const int skipped = wayland ? 1 : 0;
	argc -= skipped;
	argv += skipped;
	if (argc < 3) {
		std::fprintf(stderr,
			     "usage: run_check [--wayland] SECONDS COMMAND [ARGUMENT...]\n");
		return 2;
	}
	const double up = std::atof(argv[1]);
	Server x(wayland ? Backend::wayland : Backend::x11);
	if (!x.up()) {
		std::fprintf(stderr, "run_check: %s\n", x.why_down.c_str());
		return 1;
	}
	// The command's own environment, so that make finds its tools; only
	// the display server is the private one.
	std::vector<std::string> env;
	for (const char *name : {"PATH", "HOME", "TERM"})
		if (const char *value = std::getenv(name))
			env.push_back(std::string(name) + "=" + value);
	Session s(x, std::vector<std::string>(argv + 2, argv + argc), env, 600);
	const char *failure = nullptr;
	if (!s.wait_drawn())
		failure = "no complete window";
	else if (s.child.wait_exit(now_s() + up))
		failure = "the program ended by itself";
	else if (!s.escape())
		failure = "Escape did not end it with status 0";
	else if (!s.child.err().empty())
		failure = "it printed on stderr";
	if (failure) {
		std::fprintf(stderr, "run_check: %s\n--- stdout:\n%s--- stderr:\n%s", failure,
			     s.child.out().c_str(), s.child.err().c_str());
		return 1;
	}
	std::printf("run_check: %s: drawn in %.2f s, up for %.0f s, silent, Escape ended it "
		    "with status 0\n",
		    name_of(x.backend), s.drawn_s, up);
	return 0;
}
