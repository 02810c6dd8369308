// The harness itself, without a display: the session's click against a
// model of Step, and the processes it starts.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <utility>

#include "procs.h"
#include "session.h"

namespace {

// Step as the toolkit draws and handles it, in the window's coordinates.
// A key's pressed look (as after Space, 0.15 s) swallows a press that
// comes during it; flat draws it raised while held; blind captures
// nothing.
struct ModelStep : Driver {
	double key_look_until = 0;
	bool flat = false, blind = false;
	bool over = false, held = false, swallowed = false;
	int clicks = 0;

	bool sunken() const
	{
		return now_s() < key_look_until || (held && over && !swallowed && !flat);
	}

	std::vector<std::string> env() const override { return {}; }
	std::vector<TopLevel> top_levels(double) const override { return {}; }
	std::vector<std::string> window_class(const Place &) const override { return {}; }

	// A frame's outer edges: light on top and dark below when raised, the
	// other way round when sunken, on a gray face.
	Image capture(const Place &, int, int, int w, int h, double) const override
	{
		Image img;
		if (blind)
			return img;
		img.w = w;
		img.h = h;
		img.px.assign(static_cast<size_t>(w) * h, 0xc0c0c0);
		const std::uint32_t top = sunken() ? 0x555555 : 0xffffff;
		const std::uint32_t bottom = sunken() ? 0xffffff : 0x000000;
		for (int i = 0; i < w; i++) {
			img.px[static_cast<size_t>(i)] = top;
			img.px[static_cast<size_t>(h - 1) * w + i] = bottom;
		}
		return img;
	}

	void pointer_to(const Place &, int x, int y) override
	{
		over = x >= button_x && x < button_x + button_w && y >= button_y &&
		       y < button_y + button_h;
	}
	void button(int, bool press) override
	{
		if (press) {
			held = true;
			swallowed = now_s() < key_look_until;
		} else {
			clicks += held && over && !swallowed ? 1 : 0;
			held = false;
		}
	}
	unsigned key_for(unsigned long) const override { return 0; }
	void key(unsigned, bool) override {}
	void hand_leaves() override {}
	void sync() override {}
	void close(const Place &) override {}
	void focus(const Place &) override {}
};

struct ClickCase {
	const char *name;
	double key_look_s; // Step shows a key's pressed look this long at the start
	bool flat, blind, slide_off;
	bool shown; // what click_step must return
	int clicks; // and the clicks the button must have taken
};

const ClickCase click_cases[] = {
	{"a plain click", 0, false, false, false, true, 1},
	{"a click while a key's pressed look lasts", 0.15, false, false, false, true, 1},
	{"a press slid off before the release", 0, false, false, true, true, 0},
	{"a slide-off while a key's pressed look lasts", 0.15, false, false, true, true, 0},
	{"Step drawn flat while held", 0, true, false, false, false, 1},
	{"no picture of Step", 0, false, true, false, false, 0},
};

// A click counts only a press that Step showed, released over it, whatever
// Step shows when the click begins.
TEST(Click, CountsOnlyAPressStepShowed)
{
	for (const ClickCase &c : click_cases) {
		SCOPED_TRACE(c.name);
		auto model = std::make_unique<ModelStep>();
		ModelStep &step = *model;
		step.key_look_until = now_s() + c.key_look_s;
		step.flat = c.flat;
		step.blind = c.blind;
		Server x(std::move(model));
		Session s(x, {"/bin/true"}, {}, 1);
		s.window = {1, 0, 0, window_w, window_h, false};
		EXPECT_EQ(s.click_step(c.slide_off), c.shown);
		EXPECT_EQ(step.clicks, c.clicks);
		EXPECT_FALSE(step.held) << "the mouse button was left held";
	}
}

struct EndCase {
	const char *name;
	const char *script; // the program, a shell script that ends at once
	const char *said;   // what the failed wait must report
	const char *unsaid; // and what it must not: stderr beyond its last lines
};

const EndCase end_cases[] = {
	{"an exit status", "echo 'tonegrid: cannot open display' >&2; exit 1",
	 "the program exited with status 1; its stderr ends:\ntonegrid: cannot open display\n", ""},
	{"a signal", "echo 'free(): invalid pointer' >&2; kill -ABRT $$",
	 "the program was killed by signal 6 (Aborted); its stderr ends:\nfree(): invalid "
	 "pointer\n",
	 ""},
	{"a long stderr", "for i in $(seq 15); do echo line $i >&2; done; exit 3",
	 "status 3; its stderr ends:\nline 6\nline 7\n", "line 5\n"},
	{"a silent end", "exit 0", "the program exited with status 0; its stderr is empty\n", ""},
};

// A wait that gives up because the program ended says how it ended and
// what it last printed on stderr.
TEST(Session, SaysHowTheProgramEnded)
{
	for (const EndCase &c : end_cases) {
		SCOPED_TRACE(c.name);
		Server x(std::make_unique<ModelStep>());
		Session s(x, {"/bin/sh", "-c", c.script}, {}, 10);
		testing::internal::CaptureStderr();
		const bool drawn = s.wait_drawn();
		const std::string said = testing::internal::GetCapturedStderr();
		EXPECT_FALSE(drawn);
		EXPECT_NE(said.find("wait_drawn: the program ended"), std::string::npos) << said;
		EXPECT_NE(said.find(c.said), std::string::npos) << said;
		if (*c.unsaid) {
			EXPECT_EQ(said.find(c.unsaid), std::string::npos) << said;
		}
	}
}

// Whether /proc tells a process that runs from one that has ended, whatever
// its name holds.
TEST(Procs, TellEndedFromRunning)
{
	const std::string rest = " 1 2 2 0 -1 4194560 96 0 0 0 0 0 0 0 20 0 1 0 12345 2400000 130";
	const struct {
		const char *line;
		bool runs;
	} cases[] = {
		{"42 (sleep) S", true},   {"42 (sleep) R", true},
		{"42 (sleep) D", true},   {"42 (sleep) T", true},
		{"42 (a (b) c) S", true}, {"42 (sleep) Z", false},
		{"42 (sleep) X", false},  {"", false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.line);
		const std::string line = *c.line ? c.line + rest : "";
		const Proc p = parse_stat(line);
		EXPECT_EQ(runs(p), c.runs);
		if (c.runs) {
			EXPECT_EQ(p.pid, 42);
			EXPECT_EQ(p.ppid, 1);
			EXPECT_EQ(p.start, "12345");
		}
	}
	EXPECT_EQ(parse_stat("42 (a (b) c) S").pid, 0) << "a line cut short";
	EXPECT_EQ(parse_stat("42 (a (b) c) S" + rest).name, "a (b) c");
	EXPECT_TRUE(runs(proc_of(getpid())));
}

// A child's own children end with it: stop() ends its process group, and
// an end of its own takes the rest of its group along.
TEST(Child, EndsWithItsWholeGroup)
{
	for (const bool stopped : {true, false}) {
		SCOPED_TRACE(stopped ? "stopped" : "ended by itself");
		// The shell starts a sleep, says its number, and waits for it or ends.
		Child c({"/bin/sh", "-c",
			 stopped ? "sleep 60 & echo $!; wait" : "sleep 60 & echo $!; sleep 0.2"},
			{});
		int sleeper = 0;
		for (const double until = now_s() + 10; sleeper == 0 && now_s() < until;
		     pause_ms(5))
			sleeper = std::atoi(c.out().c_str());
		ASSERT_GT(sleeper, 0) << "the shell said no number: '" << c.out() << "', "
				      << c.how_ended() << ", stderr: " << c.err();
		Proc seen = proc_of(sleeper);
		ASSERT_TRUE(runs(seen))
			<< "the shell's sleep " << sleeper << " does not run: '" << seen.stat
			<< "'; the shell " << c.how_ended() << ", stderr: " << c.err();
		if (stopped)
			c.stop(5);
		else
			ASSERT_TRUE(c.wait_exit(now_s() + 10))
				<< "the shell never ended, or its end was lost: pid " << c.pid
				<< " '" << proc_of(c.pid).stat << "', ended " << c.ended;
		// The verdict is the last look's.
		for (const double until = now_s() + 5; runs(seen) && now_s() < until;) {
			pause_ms(5);
			seen = proc_of(sleeper);
		}
		EXPECT_FALSE(runs(seen)) << "the shell's sleep outlived it: '" << seen.stat << "'";
		// The test leaves nothing running; a sleep that has ended may have
		// given its number to another process, which it must not kill.
		if (runs(seen))
			kill(sleeper, SIGKILL);
	}
}

// A command that cannot start says why on its stderr, and exits 127.
TEST(Child, TellsWhyACommandCannotStart)
{
	Child c({"/nonexistent/tonegrid"}, {});
	ASSERT_TRUE(c.wait_exit(now_s() + 10));
	EXPECT_TRUE(WIFEXITED(c.status) && WEXITSTATUS(c.status) == 127);
	EXPECT_EQ(c.err(),
		  "harness: cannot run /nonexistent/tonegrid: No such file or directory\n");
}

// The command holds none of the harness's descriptors: only its three.
TEST(Child, InheritsNoDescriptors)
{
	std::ofstream held("/dev/null"); // one the harness holds open
	ASSERT_TRUE(held.is_open());
	Child c({"/bin/ls", "/proc/self/fd"}, {});
	ASSERT_TRUE(c.wait_exit(now_s() + 10) && c.exited_zero()) << c.err();
	// ls's own listing of the folder adds one descriptor of its own.
	std::istringstream fds(c.out());
	int n = 0;
	for (std::string fd; fds >> fd;)
		n++;
	EXPECT_EQ(n, 4) << c.out();
}

} // namespace
