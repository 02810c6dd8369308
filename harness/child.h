// The processes that the harness starts, and the clock its waits use.
#ifndef CHILD_H
#define CHILD_H

#include <string>
#include <vector>

double now_s();        // monotonic clock in seconds
void pause_ms(int ms); // sleeps between two looks of a wait

// The command that runs a program of this build with args: the program
// itself, or in a cross build the emulator that runs it.
std::vector<std::string> own(const std::string &program, std::vector<std::string> args = {});

// A new private folder (mode 0700) tonegrid-NAME-XXXXXX in TMPDIR, else
// /tmp; "" on failure.
std::string private_dir(const std::string &name);

// A command (program and arguments) started with its output captured and
// an environment of its own: PATH, HOME and TMPDIR in a private folder, the
// sanitizers' options if set, and env ("NAME=value" entries).  It runs in
// a process group of its own with no descriptor of the harness's open, and
// a failure to start it is told on its stderr.  It is asked to end
// (SIGTERM) when the process that started it dies, however that dies;
// when it ends, the rest of its group is killed; and when this goes out of
// scope it is stopped, group and all, if it has not ended by then.
struct Child {
	Child(const std::vector<std::string> &command, const std::vector<std::string> &env);
	~Child();
	Child(const Child &) = delete;
	Child &operator=(const Child &) = delete;

	bool wait_exit(double deadline); // true once ended, false at the deadline
	// Asks its group to end (SIGTERM), gives it grace seconds, then kills
	// the group.
	void stop(double grace);
	bool exited_zero() const; // ended with exit status 0
	// How it ended ("exited with status 1", "was killed by signal 6
	// (Aborted)"), or "" while it runs: a look that reaps nothing.
	std::string how_ended() const;
	std::string out() const; // what it wrote to stdout
	std::string err() const; // what it wrote to stderr
	// The last lines of its stderr, at most lines of them.
	std::string err_tail(int lines = 10) const;

	int pid = -1;
	int status = 0; // wait status once ended
	bool ended = false;
	double user_s = 0, sys_s = 0; // CPU time, once ended
	long max_rss_kb = 0;          // peak resident set, once ended
	std::string dir;              // folder of the captured output and HOME
};

// What a command printed on stdout, run to its end within seconds; empty
// when it failed.
std::string output_of(const std::vector<std::string> &command, const std::vector<std::string> &env,
		      double seconds = 10);

#endif
