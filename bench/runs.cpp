// What a whole run of tonegrid costs against the floor, a bare FLTK window
// with one button (floor.cpp): each started on a private display server,
// waited for until it is completely drawn, clicked on its button, ended
// with Escape and reaped.  Exits 1 when a figure misses its budget.
//   runs [--runs N]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session.h"

namespace {

// What a run of tonegrid may cost over the floor's: the time to its first
// complete frame, and the peak RSS and the instructions of the whole run,
// which callgrind counts nearly alike from run to run (the build sets the
// budgets of the drawing for its toolkit).  Under a runner (wine) only the
// time is measured: the rest would be the runner's.
constexpr double rss_budget = 1.05, instructions_budget = INSTRUCTIONS_BUDGET;
constexpr double x11_frame_budget = X11_FRAME_BUDGET, wayland_frame_budget = 1.05;
double first_frame_budget(Backend backend)
{
	return backend == Backend::x11 ? x11_frame_budget : wayland_frame_budget;
}
// Whether the programs run through a runner, the harness's emulator.
const bool runner = own("").size() > 1;

struct Program {
	const char *path, *title;
};
const Program floor_program = {FLOOR_PROGRAM, "Floor"};
const Program tonegrid = {TONEGRID_PROGRAM, "Tonegrid"};

// Per run: CPU ms (user + sys), peak RSS KiB, exec to mapped and to
// completely drawn in ms.
struct Figures {
	std::vector<double> cpu, rss, mapped, drawn;
};

// Both programs run in a UTF-8 locale, as on a desktop.
const std::vector<std::string> desktop_env = {"LANG=C.UTF-8"};

bool measure_run(Server &x, const Program &p, Figures &f)
{
	Session s(x, own(p.path), desktop_env);
	if (!s.wait_drawn(p.title) || !s.click_step() || !s.escape())
		return false;
	f.cpu.push_back((s.child.user_s + s.child.sys_s) * 1000);
	f.rss.push_back(static_cast<double>(s.child.max_rss_kb));
	f.mapped.push_back(s.mapped_s * 1000);
	f.drawn.push_back(s.drawn_s * 1000);
	return true;
}

// Instructions of one whole run, counted by callgrind; 0 on failure.
double instructions(Server &x, const Program &p)
{
	const std::string out = std::filesystem::temp_directory_path() /
				("tonegrid-callgrind." + std::to_string(getpid()));
	double total = 0;
	{
		Session s(x, {VALGRIND, "--tool=callgrind", "--callgrind-out-file=" + out, p.path},
			  desktop_env, 120);
		if (s.wait_drawn(p.title) && s.click_step() && s.escape()) {
			std::ifstream f(out);
			for (std::string line; std::getline(f, line);)
				if (line.compare(0, 8, "totals: ") == 0)
					total = std::stod(line.substr(8));
		}
	}
	std::filesystem::remove(out);
	return total;
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	const size_t n = v.size();
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One figure held to its budget: its line, and its name among the missed.
void held(Backend backend, const char *figure, double ratio, double budget,
	  std::vector<std::string> &missed)
{
	const bool met = ratio > 0 && ratio <= budget;
	std::printf("budget on %s: %s <= %.2fx floor: %.3fx, %s\n", name_of(backend), figure,
		    budget, ratio, met ? "met" : "missed");
	if (!met)
		missed.push_back(std::string(figure) + " on " + name_of(backend));
}

// Runs both programs in pairs after one warm-up each, the first of a pair
// tonegrid and the floor in turn, so that neither gains from its place;
// prints their rows and the ratios, and holds each to its budget; false
// when a run failed.  The time to the first frame is judged by the median
// of the pairs' ratios: on a virtual machine the CPU's speed moves from
// run to run (the same program's CPU time by a quarter), and a pair's two
// runs, one after the other, share more of it than two medians do.
bool whole_runs(Backend backend, int runs, std::vector<std::string> &missed)
{
	Server x(backend);
	if (!x.up()) {
		std::fprintf(stderr, "runs: %s\n", x.why_down.c_str());
		return false;
	}
	Figures tg;
	Figures fl;
	Figures warm;
	if (!measure_run(x, tonegrid, warm) || !measure_run(x, floor_program, warm))
		return false;
	for (int k = 0; k < runs; k++) {
		const bool ok =
			k % 2 ? measure_run(x, floor_program, fl) && measure_run(x, tonegrid, tg)
			      : measure_run(x, tonegrid, tg) && measure_run(x, floor_program, fl);
		if (!ok)
			return false;
	}
	for (const auto &[name, f] :
	     {std::pair<const char *, Figures &>{"floor", fl}, {"tonegrid", tg}})
		std::printf("%-8s %-9s %10.2f %14.0f %14.2f %14.2f\n", name_of(backend), name,
			    median(f.cpu), median(f.rss), median(f.mapped), median(f.drawn));
	std::vector<double> frame_ratios;
	for (size_t k = 0; k < tg.drawn.size(); k++)
		frame_ratios.push_back(tg.drawn[k] / fl.drawn[k]);
	held(backend, "first frame (exec to drawn), median of the pairs' ratios",
	     median(frame_ratios), first_frame_budget(backend), missed);
	if (runner) {
		std::printf("cpu, rss and instructions: not measured under %s\n",
			    own("").front().c_str());
		return true;
	}
	std::printf("cpu %.3fx floor, not held (it moves with the machine's load)\n",
		    median(tg.cpu) / median(fl.cpu));
	held(backend, "peak rss", median(tg.rss) / median(fl.rss), rss_budget, missed);
	const double ti = instructions(x, tonegrid);
	const double fi = instructions(x, floor_program);
	std::printf("instructions (callgrind): tonegrid %.1f M, floor %.1f M\n", ti / 1e6,
		    fi / 1e6);
	held(backend, "instructions", fi > 0 ? ti / fi : 0, instructions_budget, missed);
	return ti > 0 && fi > 0;
}

} // namespace

int main(int argc, char **argv)
{
	int runs = 301;
	if (argc == 3 && std::strcmp(argv[1], "--runs") == 0)
		runs = std::max(1, std::atoi(argv[2]));
	else if (argc != 1) {
		std::fprintf(stderr, "usage: runs [--runs N]\n");
		return 2;
	}
	// Both back ends where the toolkit has a Wayland one; a program under
	// wine shows its windows through X11.
	std::vector<Backend> backends = {Backend::x11};
	if (WAYLAND_TOO && !runner)
		backends.push_back(Backend::wayland);
	std::printf("Whole run: start, completely drawn, click, Escape; medians of %d pairs of "
		    "runs on %ld cores\n",
		    runs, sysconf(_SC_NPROCESSORS_ONLN));
	std::printf("%-18s %10s %14s %14s %14s\n", "", "cpu ms", "peak rss KiB", "exec-map ms",
		    "exec-drawn ms");
	std::vector<std::string> missed;
	for (const Backend backend : backends)
		if (!whole_runs(backend, runs, missed)) {
			std::fprintf(stderr, "runs: a whole run on %s failed\n", name_of(backend));
			return 1;
		}
	for (const std::string &m : missed)
		std::fprintf(stderr, "runs: missed its budget: %s\n", m.c_str());
	return missed.empty() ? 0 : 1;
}
