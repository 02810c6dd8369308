// Processes as /proc shows them, for the tests of what a session or a
// child leaves running.
#ifndef PROCS_H
#define PROCS_H

#include <string>

// A process's line in /proc/PID/stat; its start time tells it from a
// later one that got the same number.
struct Proc {
	int pid = 0, ppid = 0; // pid 0: no such process
	char state = 0;
	std::string name, start;
	std::string stat; // the whole line, for messages
};

// The process that such a line shows; pid 0 for "" or a line cut short.
Proc parse_stat(const std::string &line);
// The process pid as /proc shows it now.
Proc proc_of(int pid);
// Whether it still runs.  One that has ended stays in /proc for a while: a
// zombie (Z) until its parent reaps it, then for an instant dead (X) while
// the reaping finishes.
bool runs(const Proc &p);

#endif
