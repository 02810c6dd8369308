// What the rules, the step and the start-up construction of tonegrid cost:
// Google Benchmark's medians, each with its budget where it has one.  Exits
// 1 when a budget is missed.
//   micro [benchmark options]
#include <FL/Fl_Window.H>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "main_window.h"
#include "threshold_step.h"
#include "tone_grid.h"

namespace {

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

// The budgets of the medians, in ns per call.
const std::pair<const char *, double> budgets[] = {{"BM_tone_text", 100}, {"BM_step", 20000}};

// "met" or "missed" against the budget, or "not run" when filtered out.
const char *verdict(const Recorder &r, const char *name, double budget_ns)
{
	const auto it = r.median_ns.find(name);
	if (it == r.median_ns.end())
		return "not run";
	return it->second <= budget_ns ? "met" : "missed";
}

} // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	Recorder r;
	benchmark::RunSpecifiedBenchmarks(&r);
	std::vector<std::string> missed;
	std::printf("\nbudgets (medians):");
	for (const auto &[name, budget_ns] : budgets) {
		const char *v = verdict(r, name, budget_ns);
		if (std::strcmp(v, "missed") == 0)
			missed.push_back(name);
		std::printf(" %s <= %g ns (%s)", name, budget_ns, v);
	}
	std::printf("\n");
	for (const std::string &m : missed)
		std::fprintf(stderr, "micro: missed its budget: %s\n", m.c_str());
	return missed.empty() ? 0 : 1;
}
