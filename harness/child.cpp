#include "child.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

double now_s()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void pause_ms(int ms)
{
	// nanosleep takes under a second in tv_nsec.
	const timespec ts = {ms / 1000, ms % 1000 * 1000000L};
	nanosleep(&ts, nullptr);
}

std::vector<std::string> own(const std::string &program, std::vector<std::string> args)
{
	args.insert(args.begin(), program);
	const char *emulator = TONEGRID_EMULATOR;
	if (*emulator != '\0')
		args.insert(args.begin(), emulator);
	return args;
}

std::string private_dir(const std::string &name)
{
	const char *tmp = std::getenv("TMPDIR");
	std::string path =
		std::string(tmp && *tmp ? tmp : "/tmp") + "/tonegrid-" + name + "-XXXXXX";
	return mkdtemp(&path[0]) ? path : "";
}

Child::Child(const std::vector<std::string> &command, const std::vector<std::string> &env)
{
	dir = private_dir("run");
	if (dir.empty())
		return;

	// HOME and TMPDIR in its own folder, so that what it leaves there (wine
	// its server's folders) goes with it.
	std::vector<std::string> vars = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + dir,
					 "TMPDIR=" + dir};
	for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
		if (const char *value = std::getenv(name))
			vars.push_back(std::string(name) + "=" + value);
	for (const std::string &v : env) {
		const std::string name = v.substr(0, v.find('=') + 1);
		for (std::string &was : vars)
			if (was.compare(0, name.size(), name) == 0)
				was = "";
		vars.push_back(v);
	}
	vars.erase(std::remove(vars.begin(), vars.end(), ""), vars.end());
	std::vector<std::string> all = command;
	std::vector<char *> envp;
	std::vector<char *> argv;
	envp.reserve(vars.size() + 1);
	argv.reserve(all.size() + 1);
	for (std::string &v : vars)
		envp.push_back(&v[0]);
	envp.push_back(nullptr);
	for (std::string &a : all)
		argv.push_back(&a[0]);
	argv.push_back(nullptr);

	const std::string out_path = dir + "/out";
	const std::string err_path = dir + "/err";
	const pid_t parent = getpid();
	pid = fork();
	if (pid == 0) {
		// A process group of its own, which stop() signals whole, and
		// SIGTERM when the process that started it dies, however that dies,
		// so that it ends what it started in turn (wine-run its wine server,
		// make its program) and no server or program outlives its test; if
		// that died before this took hold, ends at once.
		setpgid(0, 0);
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		if (getppid() != parent)
			_exit(127);
		const int in = open("/dev/null", O_RDONLY);
		const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
		    dup2(err, 2) < 0)
			_exit(127);
		// Nothing of the harness's (its server connections, pipes, the
		// descriptors just duplicated) is left open in the command.
		if (close_range(3, ~0U, 0) != 0)
			for (int fd = 3; fd < 1024; fd++)
				::close(fd);
		execve(argv[0], argv.data(), envp.data());
		const std::string why = std::string("harness: cannot run ") + argv[0] + ": " +
					std::strerror(errno) + "\n";
		if (write(2, why.data(), why.size()) < 0)
			_exit(127);
		_exit(127);
	}
	if (pid > 0)
		setpgid(pid, pid); // in place before any signal to the group
}

bool Child::wait_exit(double deadline)
{
	while (!ended && pid > 0) {
		// Once it has ended, and before it is reaped and its number can be
		// reused, the rest of its group goes with it.  Only a wait that has
		// seen the end reaps it: a reap of its own could take an end that
		// came after the look, and leave its group running.
		siginfo_t info;
		info.si_pid = 0;
		const int r =
			waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
		if (r == 0 && info.si_pid == pid) {
			kill(-pid, SIGKILL);
			rusage ru;
			int w;
			while ((w = wait4(pid, &status, 0, &ru)) < 0 && errno == EINTR) {
			}
			if (w != pid)
				break;
			ended = true;
			user_s = static_cast<double>(ru.ru_utime.tv_sec) +
				 static_cast<double>(ru.ru_utime.tv_usec) / 1e6;
			sys_s = static_cast<double>(ru.ru_stime.tv_sec) +
				static_cast<double>(ru.ru_stime.tv_usec) / 1e6;
			max_rss_kb = ru.ru_maxrss;
		} else if ((r < 0 && errno != EINTR) || now_s() > deadline) {
			break;
		} else {
			pause_ms(2);
		}
	}
	return ended;
}

void Child::stop(double grace)
{
	if (pid <= 0 || ended)
		return;
	if (grace > 0) {
		kill(-pid, SIGTERM);
		if (wait_exit(now_s() + grace))
			return;
	}
	kill(-pid, SIGKILL);
	waitpid(pid, &status, 0);
	ended = true;
}

bool Child::exited_zero() const
{
	return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Child::how_ended() const
{
	bool exited = false;
	int code = 0;
	if (ended) {
		exited = WIFEXITED(status);
		code = exited ? WEXITSTATUS(status) : WTERMSIG(status);
	} else {
		siginfo_t info;
		info.si_pid = 0;
		if (pid <= 0 ||
		    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) !=
			    0 ||
		    info.si_pid != pid)
			return "";
		exited = info.si_code == CLD_EXITED;
		code = info.si_status;
	}
	if (exited)
		return "exited with status " + std::to_string(code);
	return "was killed by signal " + std::to_string(code) + " (" + strsignal(code) + ")";
}

Child::~Child()
{
	// Time for wine-run to end its wine server and remove its prefix.
	stop(10);
	if (!dir.empty()) {
		std::error_code ignored;
		std::filesystem::remove_all(dir, ignored);
	}
}

static std::string slurp(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	std::ostringstream s;
	s << f.rdbuf();
	return s.str();
}

std::string Child::out() const
{
	return slurp(dir + "/out");
}
std::string Child::err() const
{
	return slurp(dir + "/err");
}

std::string Child::err_tail(int lines) const
{
	const std::string all = err();
	size_t from = all.size();
	// Back over the final newline, then over lines newlines more.
	if (from > 0 && all[from - 1] == '\n')
		from--;
	for (int n = 0; n < lines && from > 0; n++) {
		from = all.rfind('\n', from - 1);
		if (from == std::string::npos) {
			from = 0;
			break;
		}
	}
	return all.substr(from > 0 ? from + 1 : 0);
}

std::string output_of(const std::vector<std::string> &command, const std::vector<std::string> &env,
		      double seconds)
{
	if (seconds <= 0)
		return "";
	Child c(command, env);
	return c.wait_exit(now_s() + seconds) && c.exited_zero() ? c.out() : "";
}
