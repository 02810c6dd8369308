// What a run and a step of tonegrid cost, against the floor of a bare FLTK
// window with one button: whole runs on a private X server, then
// microbenchmarks of the rules, the step and the start-up construction.
//   bench [--runs N] [benchmark options]
#include <FL/Fl_Window.H>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "main_window.h"
#include "threshold_step.h"
#include "tone_grid.h"
#include "x_session.h"

namespace {

// ---- whole runs ----

struct RunFigures {
	double cpu_ms = 0;    // user + sys
	double rss_kib = 0;   // peak resident set
	double map_ms = 0;    // exec to MapNotify
	double drawn_ms = 0;  // exec to the first capture of the complete drawing
	bool exposed = false; // an Expose was seen before the complete drawing
};

std::uint64_t hash_of(const Image &img)
{
	std::uint64_t h = 1469598103934665603ull;
	for (std::uint32_t p : img.px)
		h = (h ^ p) * 1099511628211ull;
	return h;
}

// Next X event within seconds; false on timeout.
bool next_event(Display *dpy, XEvent &e, double seconds)
{
	const double deadline = now_s() + seconds;
	while (!XPending(dpy)) {
		const double left = deadline - now_s();
		if (left <= 0)
			return false;
		pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
		poll(&p, 1, static_cast<int>(left * 1000) + 1);
	}
	XNextEvent(dpy, &e);
	return true;
}

// Starts the program, waits for its window to be mapped and completely
// drawn, clicks its button, presses Escape and reaps it.
bool measure_run(Xvfb &x, const std::string &program, const char *title, RunFigures &f,
		 const std::vector<std::string> &args = {}, double quiet = 0.3)
{
	Display *dpy = x.dpy;
	XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
	XSync(dpy, True);
	const double t0 = now_s();
	Child c(program, args, {"DISPLAY=" + x.display});

	Window win = 0;
	double t_map = 0;
	XEvent e;
	while (!win) {
		if (!next_event(dpy, e, 10))
			return false;
		if (e.type == CreateNotify)
			XSelectInput(dpy, e.xcreatewindow.window, ExposureMask);
		else if (e.type == MapNotify && has_title(dpy, e.xmap.window, title)) {
			win = e.xmap.window;
			t_map = now_s();
		}
	}

	// Capture until the window has stayed the same for quiet seconds; the
	// drawing was complete at the first capture of that last look.
	std::uint64_t look = 0;
	bool captured = false;
	double since = now_s();
	while (!captured || now_s() - since < quiet) {
		while (XPending(dpy)) {
			XNextEvent(dpy, &e);
			if (e.type == Expose && e.xexpose.window == win && !captured)
				f.exposed = true;
		}
		const std::uint64_t h = hash_of(capture(dpy, win));
		const double t = now_s();
		if (!captured || h != look)
			since = t;
		look = h;
		captured = true;
		if (t - t0 > 60)
			return false;
	}
	const double t_drawn = since;
	XSelectInput(dpy, DefaultRootWindow(dpy), NoEventMask);

	const Image drawn = capture(dpy, win);
	click(dpy, win, 600, 609);
	if (wait_stable(dpy, win, 60, &drawn, quiet).px.empty())
		return false;
	pointer_to(dpy, win, 600, 300);
	tap_key(dpy, XK_Escape);
	if (!c.wait_exit(60))
		return false;
	f.cpu_ms = (c.user_s + c.sys_s) * 1000;
	f.rss_kib = static_cast<double>(c.max_rss_kb);
	f.map_ms = (t_map - t0) * 1000;
	f.drawn_ms = (t_drawn - t0) * 1000;
	return true;
}

// Instructions a whole run executes, counted by callgrind; 0 on failure.
double instructions(Xvfb &x, const std::string &program, const char *title)
{
	char dir[] = "/tmp/tonegrid-bench-XXXXXX";
	if (!mkdtemp(dir))
		return 0;
	const std::string out = std::string(dir) + "/callgrind.out";
	RunFigures ignored;
	double total = 0;
	// valgrind runs the program slowly: it can pause for long mid-drawing.
	if (measure_run(x, "/usr/bin/valgrind", title, ignored,
			{"--tool=callgrind", "--callgrind-out-file=" + out, program}, 1.5)) {
		std::ifstream f(out);
		std::string line;
		while (std::getline(f, line))
			if (line.compare(0, 8, "totals: ") == 0)
				total = std::stod(line.substr(8));
	}
	std::system(("rm -rf '" + std::string(dir) + "'").c_str());
	return total;
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	const size_t n = v.size();
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Medians {
	double cpu_ms, rss_kib, map_ms, drawn_ms;
	int exposed;
};

Medians medians_of(const std::vector<RunFigures> &runs)
{
	std::vector<double> cpu, rss, map, drawn;
	int exposed = 0;
	for (const RunFigures &r : runs) {
		cpu.push_back(r.cpu_ms);
		rss.push_back(r.rss_kib);
		map.push_back(r.map_ms);
		drawn.push_back(r.drawn_ms);
		exposed += r.exposed;
	}
	return {median(cpu), median(rss), median(map), median(drawn), exposed};
}

// ---- microbenchmarks ----

// The eighteen tones that ever occur: the start-up ramp, 0 and 1.
void BM_tone_text(benchmark::State &state)
{
	float tones[18];
	for (int i = 0; i < 16; i++)
		tones[i] = static_cast<float>(i) / 16;
	tones[16] = 0;
	tones[17] = 1;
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
	Fl_Window window(1200, 620, "Tonegrid");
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
		Fl_Window *window = new Fl_Window(1200, 620, "Tonegrid");
		window->end();
		build_window(*window);
		state.SetIterationTime(seconds_since(t0));
		delete window;
	}
}
BENCHMARK(BM_build_window)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

// Prints as usual and keeps, by function name, each benchmark's median
// real time per iteration over its repetitions, in ns (the default unit).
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

// Runs both programs alternately, prints the table, and gives the ratios.
bool whole_runs(int runs, double &cpu_ratio, double &rss_ratio)
{
	Xvfb x;
	if (x.display.empty()) {
		std::fprintf(stderr, "bench: Xvfb did not start\n");
		return false;
	}
	const std::string tonegrid = TONEGRID_PROGRAM, floor_program = FLOOR_PROGRAM;
	std::vector<RunFigures> tg, fl;
	for (int k = -1; k < runs; k++) { // k = -1: warm-up, not counted
		RunFigures a, b;
		if (!measure_run(x, tonegrid, "Tonegrid", a) ||
		    !measure_run(x, floor_program, "Floor", b)) {
			std::fprintf(stderr, "bench: a run failed\n");
			return false;
		}
		if (k >= 0) {
			tg.push_back(a);
			fl.push_back(b);
		}
	}
	const Medians t = medians_of(tg), f = medians_of(fl);
	cpu_ratio = t.cpu_ms / f.cpu_ms;
	rss_ratio = t.rss_kib / f.rss_kib;
	std::printf("Whole run: start, first complete drawing, click, Escape; "
		    "medians of %d runs each, alternating, on %ld cores\n",
		    runs, sysconf(_SC_NPROCESSORS_ONLN));
	std::printf("%-16s %10s %14s %14s %16s %12s\n", "", "cpu ms", "peak rss KiB", "exec-map ms",
		    "exec-drawn ms", "expose seen");
	std::printf("%-16s %10.2f %14.0f %14.2f %16.2f %9d/%d\n", "floor", f.cpu_ms, f.rss_kib,
		    f.map_ms, f.drawn_ms, f.exposed, runs);
	std::printf("%-16s %10.2f %14.0f %14.2f %16.2f %9d/%d\n", "tonegrid", t.cpu_ms, t.rss_kib,
		    t.map_ms, t.drawn_ms, t.exposed, runs);
	std::printf("%-16s %9.3fx %13.3fx %13.3fx %15.3fx\n", "tonegrid/floor", cpu_ratio,
		    rss_ratio, t.map_ms / f.map_ms, t.drawn_ms / f.drawn_ms);
	std::printf("targets: cpu ratio <= 1.05 (%s), rss ratio <= 1.02 (%s)\n",
		    cpu_ratio <= 1.05 ? "met" : "missed", rss_ratio <= 1.02 ? "met" : "missed");
	const double ti = instructions(x, tonegrid, "Tonegrid");
	const double fi = instructions(x, floor_program, "Floor");
	std::printf("instructions of one run (callgrind): floor %.1f M, tonegrid %.1f M, "
		    "ratio %.3fx\n\n",
		    fi / 1e6, ti / 1e6, fi > 0 ? ti / fi : 0.0);
	std::fflush(stdout);
	return true;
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
	double cpu_ratio = 0, rss_ratio = 0;
	if (runs > 0 && !whole_runs(runs, cpu_ratio, rss_ratio))
		return 1;

	benchmark::Initialize(&argc, argv);
	Recorder recorder;
	benchmark::RunSpecifiedBenchmarks(&recorder);
	const double step_us = recorder.median_ns["BM_step"] / 1000;
	const double text_ns = recorder.median_ns["BM_tone_text"];
	std::printf("\ntargets (medians of the repetitions): step pass <= 10 us (%s), "
		    "tone_text <= 100 ns (%s)\n",
		    step_us <= 10 ? "met" : "missed", text_ns <= 100 ? "met" : "missed");
	if (runs > 0)
		std::printf("bench: cpu %.2fx rss %.2fx of floor; ", cpu_ratio, rss_ratio);
	else
		std::printf("bench: no whole runs; ");
	std::printf("step %.1f us; tone_text %.0f ns\n", step_us, text_ns);
	return 0;
}
