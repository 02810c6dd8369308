// What a run and a step of tonegrid cost, against the floor of a bare FLTK
// window with one button: whole runs on a private X server, then
// microbenchmarks of the rules, the step and the start-up construction.
//   bench [--runs N] [benchmark options]
#include <FL/Enumerations.H>
#include <FL/Fl_Window.H>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "main_window.h"
#include "session.h"
#include "threshold_step.h"
#include "tone_grid.h"

namespace {

// ---- whole runs ----

// What a whole run of tonegrid may cost over the floor: the instructions,
// which callgrind counts the same from run to run (the build sets their
// budget for its toolkit), and the peak RSS.
constexpr double instructions_budget = INSTRUCTIONS_BUDGET, rss_budget = 1.05;

// Per run: CPU ms (user + sys), peak RSS KiB, exec to mapped and to
// completely drawn in ms.
struct Figures {
	std::vector<double> cpu, rss, mapped, drawn;
};

// Both programs run in a UTF-8 locale, as on a desktop.
const std::vector<std::string> desktop_env = {"LANG=C.UTF-8"};

// Starts the program, waits until it is completely drawn, clicks its
// button, presses Escape and reaps it.
bool measure_run(Server &x, const std::string &program, const char *title, Figures &f)
{
	Session s(x, {program}, desktop_env);
	if (!s.wait_drawn(title) || !s.click_step() || !s.escape())
		return false;
	f.cpu.push_back((s.child.user_s + s.child.sys_s) * 1000);
	f.rss.push_back(static_cast<double>(s.child.max_rss_kb));
	f.mapped.push_back(s.mapped_s * 1000);
	f.drawn.push_back(s.drawn_s * 1000);
	return true;
}

// Instructions of one whole run, counted by callgrind; 0 on failure.
double instructions(Server &x, const std::string &program, const char *title)
{
	const std::string out = std::filesystem::temp_directory_path() /
				("tonegrid-callgrind." + std::to_string(getpid()));
	double total = 0;
	{
		Session s(x, {VALGRIND, "--tool=callgrind", "--callgrind-out-file=" + out, program},
			  desktop_env, 120);
		if (s.wait_drawn(title) && s.click_step() && s.escape()) {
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

// What tonegrid costs over the floor in whole runs on one back end.
struct Ratios {
	double cpu = 0, rss = 0, instructions = 0;
};

// Runs both programs alternately after one warm-up each, prints their rows
// of the table, and gives the ratios of the medians.
bool whole_runs(Backend backend, int runs, Ratios &r)
{
	Server x(backend);
	if (!x.up()) {
		std::fprintf(stderr, "bench: %s\n", x.why_down.c_str());
		return false;
	}
	Figures tg;
	Figures fl;
	Figures warm;
	if (!measure_run(x, TONEGRID_PROGRAM, main_window_title, warm) ||
	    !measure_run(x, FLOOR_PROGRAM, "Floor", warm))
		return false;
	for (int k = 0; k < runs; k++)
		if (!measure_run(x, TONEGRID_PROGRAM, main_window_title, tg) ||
		    !measure_run(x, FLOOR_PROGRAM, "Floor", fl))
			return false;
	for (const auto &[name, f] :
	     {std::pair<const char *, Figures &>{"floor", fl}, {"tonegrid", tg}})
		std::printf("%-8s %-9s %10.2f %14.0f %14.2f %14.2f\n", name_of(backend), name,
			    median(f.cpu), median(f.rss), median(f.mapped), median(f.drawn));
	r.cpu = median(tg.cpu) / median(fl.cpu);
	r.rss = median(tg.rss) / median(fl.rss);
	const double ti = instructions(x, TONEGRID_PROGRAM, main_window_title);
	const double fi = instructions(x, FLOOR_PROGRAM, "Floor");
	r.instructions = fi > 0 ? ti / fi : 0;
	std::printf("%-8s tonegrid/floor: cpu %.3fx, rss %.3fx, instructions (callgrind) %.1f M / "
		    "%.1f M = %.3fx\n",
		    name_of(backend), r.cpu, r.rss, ti / 1e6, fi / 1e6, r.instructions);
	std::fflush(stdout);
	return ti > 0 && fi > 0;
}

// ---- microbenchmarks ----

// The eighteen tones that ever occur: the start-up ramp, 0 and 1.
void BM_tone_text(benchmark::State &state)
{
	float tones[18] = {0, 1};
	for (int i = 0; i < 16; i++)
		tones[i + 2] = static_cast<float>(i) / 16;
	char text[value_text_size];
	size_t k = 0;
	for (auto _ : state) {
		tone_text(tones[k], text);
		benchmark::DoNotOptimize(text);
		benchmark::ClobberMemory();
		k = k == 17 ? 0 : k + 1;
	}
}
BENCHMARK(BM_tone_text)->Repetitions(5)->ReportAggregatesOnly(true);

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0)
{
	return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// One threshold pass over a freshly built state; the reset is not timed.
void BM_step(benchmark::State &state)
{
	Fl_Window window(main_window_w, main_window_h, main_window_title);
	window.end();
	build_window(window);
	for (auto _ : state) {
		for (int i = 0; i < grid_size; i++)
			for (int j = 0; j < grid_size; j++)
				tone[i][j] = static_cast<float>(i) / 16;
		for (int k = 0; k < window.children(); k++)
			window.child(k)->clear_damage();
		step_done = 0;
		const clock_type::time_point t0 = clock_type::now();
		step_cb(window.child(512), nullptr);
		state.SetIterationTime(seconds_since(t0));
	}
}
BENCHMARK(BM_step)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The window with its 513 children, built without a display; deleting it
// is not timed.
void BM_build_window(benchmark::State &state)
{
	for (auto _ : state) {
		const clock_type::time_point t0 = clock_type::now();
		Fl_Window *window = new Fl_Window(main_window_w, main_window_h, main_window_title);
		window->end();
		build_window(*window);
		state.SetIterationTime(seconds_since(t0));
		delete window;
	}
}
BENCHMARK(BM_build_window)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

// Prints as usual and keeps each benchmark's median real time per
// iteration, in ns, by function name.
struct Recorder : benchmark::ConsoleReporter {
	Recorder() : ConsoleReporter(OO_Tabular) {}
	std::map<std::string, double> median_ns;
	void ReportRuns(const std::vector<Run> &runs) override
	{
		for (const Run &r : runs)
			if (r.aggregate_name == "median")
				median_ns[r.run_name.function_name] = r.GetAdjustedRealTime();
		ConsoleReporter::ReportRuns(runs);
	}
};

// "met" or "missed" against the budget, or "not run" when filtered out.
const char *verdict(const Recorder &r, const char *name, double budget_ns)
{
	const auto it = r.median_ns.find(name);
	if (it == r.median_ns.end())
		return "not run";
	return it->second <= budget_ns ? "met" : "missed";
}

} // namespace

// --runs 0 leaves out the whole runs (for profiling the microbenchmarks).
int main(int argc, char **argv)
{
	int runs = 11;
	if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
		runs = std::max(0, std::atoi(argv[2]));
		argv[2] = argv[0];
		argc -= 2;
		argv += 2;
	}
	// Both back ends where the toolkit has a Wayland one.
	std::vector<Backend> backends = {Backend::x11};
	if (FL_MAJOR_VERSION * 100 + FL_MINOR_VERSION >= 104)
		backends.push_back(Backend::wayland);
	std::vector<Ratios> ratios(backends.size());
	if (runs > 0) {
		std::printf("Whole run: start, completely drawn, click, Escape; medians of %d runs "
			    "each, alternating, on %ld cores\n",
			    runs, sysconf(_SC_NPROCESSORS_ONLN));
		std::printf("%-18s %10s %14s %14s %14s\n", "", "cpu ms", "peak rss KiB",
			    "exec-map ms", "exec-drawn ms");
		for (size_t k = 0; k < backends.size(); k++)
			if (!whole_runs(backends[k], runs, ratios[k])) {
				std::fprintf(stderr, "bench: a whole run on %s failed\n",
					     name_of(backends[k]));
				return 1;
			}
		std::printf("\n");
	}
	benchmark::Initialize(&argc, argv);
	Recorder r;
	benchmark::RunSpecifiedBenchmarks(&r);
	std::printf("\nbudgets (medians): tone_text <= 100 ns (%s), step <= 20 us (%s)\n",
		    verdict(r, "BM_tone_text", 100), verdict(r, "BM_step", 20000));
	for (size_t k = 0; k < backends.size() && runs > 0; k++)
		std::printf("budgets of a whole run on %s: instructions <= %.2fx floor (%s), "
			    "rss <= %.2fx floor (%s); cpu %.2fx, not held (it moves by several "
			    "hundredths between runs)\n",
			    name_of(backends[k]), instructions_budget,
			    ratios[k].instructions <= instructions_budget ? "met" : "missed",
			    rss_budget, ratios[k].rss <= rss_budget ? "met" : "missed",
			    ratios[k].cpu);
	return 0;
}
