// Runs a command that starts tonegrid (the program itself, or `make run`)
// on a private X server, as a new user would: its window must appear,
// completely drawn, stay up for the given seconds, and end with status 0
// on Escape.
//   run_check SECONDS COMMAND [ARGUMENT...]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "x_session.h"

int main(int argc, char **argv)
{
	if (argc < 3) {
		std::fprintf(stderr, "usage: run_check SECONDS COMMAND [ARGUMENT...]\n");
		return 2;
	}
	const double up = std::atof(argv[1]);
	Xvfb x;
	if (x.display.empty()) {
		std::fprintf(stderr, "run_check: Xvfb did not start\n");
		return 1;
	}
	// The command's own environment, so that make finds its tools; only
	// the display is the private server's.
	std::vector<std::string> env = {"DISPLAY=" + x.display};
	for (const char *name : {"PATH", "HOME", "TERM"})
		if (const char *value = std::getenv(name))
			env.push_back(std::string(name) + "=" + value);
	Session s(x, std::vector<std::string>(argv + 2, argv + argc), env, up + 600);
	const char *failure = nullptr;
	if (!s.drawn())
		failure = "no complete window";
	else if (s.child.wait_exit(now_s() + up))
		failure = "the program ended by itself";
	else if (!s.escape())
		failure = "Escape did not end it with status 0";
	if (failure) {
		std::fprintf(stderr, "run_check: %s\n--- stdout:\n%s--- stderr:\n%s", failure,
			     s.child.out().c_str(), s.child.err().c_str());
		return 1;
	}
	std::printf("run_check: drawn in %.2f s, up for %.0f s, Escape ended it with status 0\n",
		    s.drawn_s, up);
	return 0;
}
