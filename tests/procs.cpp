/*
 * Turns a process's stat line into a Proc, splitting it at the last closing parenthesis; a missing
 * or short line leaves pid 0, which runs() counts as not running.
 */
#include "procs.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

Proc parse_stat(const std::string &line)
{
	Proc p;
	p.stat = line;
	// The name, in parentheses, may hold spaces and parentheses itself.
	const size_t open = line.find('(');
	const size_t close = line.rfind(')');
	if (open == std::string::npos || close == std::string::npos || close < open)
		return p;
	std::istringstream rest(line.substr(close + 1));
	const std::vector<std::string> fields{std::istream_iterator<std::string>(rest), {}};
	// Counted from the state, index 1 is the parent and 19 the start time, so 20 fields are needed
	// before pid is set.
	if (fields.size() <= 19)
		return p;
	p.pid = std::atoi(line.c_str());
	p.name = line.substr(open + 1, close - open - 1);
	p.state = fields[0][0];
	p.ppid = std::atoi(fields[1].c_str());
	p.start = fields[19];
	return p;
}

Proc proc_of(int pid)
{
	std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
	std::string line;
	std::getline(f, line);
	return parse_stat(line);
}

bool runs(const Proc &p)
{
	return p.pid != 0 && p.state != 'Z' && p.state != 'X';
}
