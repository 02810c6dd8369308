#include "session.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

double now_s()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

static void pause_ms(int ms)
{
	const timespec ts = {0, ms * 1000000L};
	nanosleep(&ts, nullptr);
}

// The two requests of zwlr_virtual_pointer_manager_v1 and the five of
// zwlr_virtual_pointer_v1 that a click needs, declared here because no
// Debian package ships the protocol's description.
static const wl_interface *no_types[5] = {};
static const wl_message pointer_requests[] = {
	{"motion", "uff", no_types}, {"motion_absolute", "uuuuu", no_types},
	{"button", "uuu", no_types}, {"axis", "uuf", no_types},
	{"frame", "", no_types},
};
static const wl_interface pointer_interface = {"zwlr_virtual_pointer_v1", 1, 5,
					       pointer_requests,          0, nullptr};
static const wl_interface *create_types[] = {&wl_seat_interface, &pointer_interface};
static const wl_message manager_requests[] = {
	{"create_virtual_pointer", "?on", create_types},
	{"destroy", "", no_types},
};
static const wl_interface manager_interface = {
	"zwlr_virtual_pointer_manager_v1", 1, 2, manager_requests, 0, nullptr};
enum { pointer_motion_absolute = 1, pointer_button = 2, pointer_frame = 4 };

// The one request of zwp_virtual_keyboard_manager_v1 and the two of
// zwp_virtual_keyboard_v1 that typing needs, for the same reason.
static const wl_message keyboard_requests[] = {
	{"keymap", "uhu", no_types},
	{"key", "uuu", no_types},
};
static const wl_interface keyboard_interface = {"zwp_virtual_keyboard_v1", 1, 2,
						keyboard_requests,         0, nullptr};
static const wl_interface *keyboard_create_types[] = {&wl_seat_interface, &keyboard_interface};
static const wl_message keyboard_manager_requests[] = {
	{"create_virtual_keyboard", "on", keyboard_create_types},
};
static const wl_interface keyboard_manager_interface = {
	"zwp_virtual_keyboard_manager_v1", 1, 1, keyboard_manager_requests, 0, nullptr};
enum { keyboard_keymap = 0, keyboard_key = 1 };
constexpr unsigned screen_w = 1600, screen_h = 900; // the headless output

// What the registry offers: the pointer and keyboard managers, and the
// seat, whose capabilities show when a pointer and a keyboard exist.
struct Globals {
	wl_proxy *manager = nullptr, *keyboards = nullptr;
	wl_seat *seat = nullptr;
	uint32_t caps = 0;
};

static void seat_caps(void *data, wl_seat *, uint32_t caps)
{
	static_cast<Globals *>(data)->caps = caps;
}
static void seat_name(void *, wl_seat *, const char *) {}
static const wl_seat_listener seat_listener = {seat_caps, seat_name};

static void global(void *data, wl_registry *registry, uint32_t name, const char *iface, uint32_t)
{
	Globals &g = *static_cast<Globals *>(data);
	if (std::strcmp(iface, manager_interface.name) == 0)
		g.manager = static_cast<wl_proxy *>(
			wl_registry_bind(registry, name, &manager_interface, 1));
	if (std::strcmp(iface, keyboard_manager_interface.name) == 0)
		g.keyboards = static_cast<wl_proxy *>(
			wl_registry_bind(registry, name, &keyboard_manager_interface, 1));
	if (std::strcmp(iface, wl_seat_interface.name) == 0 && !g.seat) {
		g.seat = static_cast<wl_seat *>(
			wl_registry_bind(registry, name, &wl_seat_interface, 1));
		wl_seat_add_listener(g.seat, &seat_listener, &g);
	}
}
static void global_remove(void *, wl_registry *, uint32_t) {}
static const wl_registry_listener registry_listener = {global, global_remove};

// Moves the virtual pointer to (x, y) of the output; returns once the
// compositor has moved the cursor.
static void move_pointer(const Server &s, unsigned x, unsigned y)
{
	wl_proxy_marshal(s.pointer, pointer_motion_absolute, 0u, x, y, screen_w, screen_h);
	wl_proxy_marshal(s.pointer, pointer_frame);
	wl_display_roundtrip(s.wl);
}

// The pointer rests in the output's far corner, away from the window,
// whose pixels would otherwise show the cursor.
static void rest_pointer(const Server &s)
{
	move_pointer(s, screen_w - 1, screen_h - 1);
}

// What swaymsg prints for args, sent to the server's compositor.
static std::string swaymsg(const Server &s, std::vector<std::string> args)
{
	std::vector<std::string> env = s.env();
	env.push_back("SWAYSOCK=" + s.swaysock);
	args.insert(args.begin(), "/usr/bin/swaymsg");
	return output_of(args, env);
}

// A virtual keyboard on the seat with the keymap of a US keyboard, which
// the compositor gives to its clients: the keyboard the tests type on.
static std::string make_keyboard(Server &s, wl_proxy *manager, wl_seat *seat)
{
	xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
	const xkb_rule_names us = {"evdev", "pc105", "us", "", ""};
	s.keymap = context ? xkb_keymap_new_from_names(context, &us, XKB_KEYMAP_COMPILE_NO_FLAGS)
			   : nullptr;
	xkb_context_unref(context);
	if (!s.keymap)
		return "no US keymap (xkb-data)";
	char *text = xkb_keymap_get_as_string(s.keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
	const size_t size = std::strlen(text) + 1;
	const int fd = memfd_create("keymap", MFD_CLOEXEC);
	const bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
	std::free(text);
	if (!written) {
		if (fd >= 0)
			::close(fd);
		return "cannot write the keymap";
	}
	s.keyboard = wl_proxy_marshal_constructor(manager, 0, &keyboard_interface, seat, nullptr);
	wl_proxy_marshal(s.keyboard, keyboard_keymap, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
			 static_cast<uint32_t>(size));
	wl_display_roundtrip(s.wl);
	::close(fd);
	return "";
}

static std::string start_xvfb(Server &s)
{
	int fds[2];
	if (pipe(fds) != 0)
		return "no pipe";
	s.pid = fork();
	if (s.pid == 0) {
		close(fds[0]);
		const int null = open("/dev/null", O_RDWR);
		dup2(null, 0);
		dup2(null, 1);
		dup2(null, 2);
		const std::string fd = std::to_string(fds[1]);
		execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
		       "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
		_exit(127);
	}
	close(fds[1]);
	// Xvfb writes its display number once it accepts connections.
	std::string number;
	const double deadline = now_s() + 20;
	pollfd p = {fds[0], POLLIN, 0};
	char c;
	while (now_s() < deadline && poll(&p, 1, 200) >= 0)
		if (p.revents) {
			if (read(fds[0], &c, 1) != 1 || c == '\n')
				break;
			number += c;
		}
	close(fds[0]);
	if (number.empty())
		return "Xvfb did not start";
	s.display = ":" + number;
	s.dpy = XOpenDisplay(s.display.c_str());
	return s.dpy ? "" : "cannot open " + s.display;
}

static std::string start_sway(Server &s)
{
	char tmpl[] = "/tmp/tonegrid-wayland-XXXXXX"; // made with mode 0700
	if (!mkdtemp(tmpl))
		return "no runtime folder";
	s.runtime = tmpl;
	const std::string config = s.runtime + "/config";
	std::ofstream(config) << "xwayland disable\n"
				 "output * resolution 1600x900 position 0 0\n"
				 "default_border none\n"
				 "default_floating_border none\n"
				 "for_window [title=\"^Tonegrid$\"] move position 0 0\n";
	s.compositor = std::make_unique<Child>(
		std::vector<std::string>{"/usr/bin/sway", "-c", config},
		std::vector<std::string>{"XDG_RUNTIME_DIR=" + s.runtime, "WLR_BACKENDS=headless",
					 "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"});
	// sway makes its Wayland socket, then its IPC socket.
	for (const double deadline = now_s() + 20; now_s() < deadline; pause_ms(10)) {
		if (s.compositor->wait_exit(now_s()))
			return "sway ended at start";
		for (const auto &e : std::filesystem::directory_iterator(s.runtime)) {
			const std::string name = e.path().filename();
			if (name.compare(0, 8, "wayland-") == 0 && e.is_socket())
				s.socket = name;
			if (name.compare(0, 9, "sway-ipc.") == 0 && e.is_socket())
				s.swaysock = e.path();
		}
		if (!s.socket.empty() && !s.swaysock.empty())
			break;
	}
	if (s.socket.empty() || s.swaysock.empty())
		return "sway made no sockets";
	s.wl = wl_display_connect((s.runtime + "/" + s.socket).c_str());
	if (!s.wl)
		return "cannot connect to " + s.socket;
	Globals g;
	wl_registry *registry = wl_display_get_registry(s.wl);
	wl_registry_add_listener(registry, &registry_listener, &g);
	wl_display_roundtrip(s.wl);
	wl_registry_destroy(registry);
	if (!g.manager || !g.keyboards || !g.seat)
		return "the compositor offers no seat, or no virtual pointer or keyboard";
	// One pointer and one keyboard, kept until the server stops, so that
	// the seat never loses them: a client binds its pointer and keyboard
	// when they appear and misses what comes before, and a keyboard that
	// comes and goes changes the client's keymap each time.
	s.pointer =
		wl_proxy_marshal_constructor(g.manager, 0, &pointer_interface, nullptr, nullptr);
	wl_proxy_destroy(g.manager);
	std::string why = make_keyboard(s, g.keyboards, g.seat);
	wl_proxy_destroy(g.keyboards);
	const uint32_t both = WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD;
	for (const double deadline = now_s() + 20; why.empty() && (g.caps & both) != both;
	     pause_ms(5))
		if (now_s() > deadline || wl_display_roundtrip(s.wl) < 0)
			why = "the seat got no virtual pointer and keyboard";
	wl_seat_destroy(g.seat);
	if (why.empty())
		rest_pointer(s);
	return why;
}

const char *name_of(Backend backend)
{
	return backend == Backend::x11 ? "X11" : "Wayland";
}

Server::Server(Backend backend) : backend(backend)
{
	why_down = backend == Backend::x11 ? start_xvfb(*this) : start_sway(*this);
}

Server::~Server()
{
	if (dpy)
		XCloseDisplay(dpy);
	if (pointer)
		wl_proxy_destroy(pointer);
	if (keyboard)
		wl_proxy_destroy(keyboard);
	xkb_keymap_unref(keymap);
	if (wl)
		wl_display_disconnect(wl);
	compositor.reset();
	if (pid > 0) {
		kill(pid, SIGTERM);
		const double deadline = now_s() + 5;
		while (waitpid(pid, nullptr, WNOHANG) == 0) {
			if (now_s() > deadline) {
				kill(pid, SIGKILL);
				waitpid(pid, nullptr, 0);
				break;
			}
			pause_ms(10);
		}
	}
	if (!runtime.empty()) {
		std::error_code ignored;
		std::filesystem::remove_all(runtime, ignored);
	}
}

std::vector<std::string> Server::env() const
{
	if (backend == Backend::x11)
		return {"FLTK_BACKEND=x11", "DISPLAY=" + display};
	return {"FLTK_BACKEND=wayland", "XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=" + socket};
}

std::vector<std::string> own(const std::string &program, std::vector<std::string> args)
{
	args.insert(args.begin(), program);
	const std::string emulator = TONEGRID_EMULATOR;
	if (!emulator.empty())
		args.insert(args.begin(), emulator);
	return args;
}

Child::Child(const std::vector<std::string> &command, const std::vector<std::string> &env)
{
	char tmpl[] = "/tmp/tonegrid-run-XXXXXX";
	if (!mkdtemp(tmpl))
		return;
	dir = tmpl;

	std::vector<std::string> vars = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + dir};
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
	std::vector<char *> envp, argv;
	for (std::string &v : vars)
		envp.push_back(&v[0]);
	envp.push_back(nullptr);
	for (std::string &a : all)
		argv.push_back(&a[0]);
	argv.push_back(nullptr);

	const std::string out_path = dir + "/out", err_path = dir + "/err";
	pid = fork();
	if (pid == 0) {
		const int in = open("/dev/null", O_RDONLY);
		const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		dup2(in, 0);
		dup2(out, 1);
		dup2(err, 2);
		execve(argv[0], argv.data(), envp.data());
		_exit(127);
	}
}

bool Child::wait_exit(double deadline)
{
	while (!ended && pid > 0) {
		rusage ru;
		const int r = wait4(pid, &status, WNOHANG, &ru);
		if (r == pid) {
			ended = true;
			user_s =
				static_cast<double>(ru.ru_utime.tv_sec) + ru.ru_utime.tv_usec / 1e6;
			sys_s = static_cast<double>(ru.ru_stime.tv_sec) + ru.ru_stime.tv_usec / 1e6;
			max_rss_kb = ru.ru_maxrss;
		} else if ((r < 0 && errno != EINTR) || now_s() > deadline) {
			break;
		} else {
			pause_ms(2);
		}
	}
	return ended;
}

bool Child::exited_zero() const
{
	return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Child::~Child()
{
	if (pid > 0 && !ended) {
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
	}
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

Image Image::crop(int x, int y, int cw, int ch) const
{
	Image c;
	c.w = cw;
	c.h = ch;
	c.px.reserve(static_cast<size_t>(cw) * ch);
	for (int j = y; j < y + ch; j++)
		c.px.insert(c.px.end(), px.begin() + j * w + x, px.begin() + j * w + x + cw);
	return c;
}

void PrintTo(const Image &img, std::ostream *os)
{
	*os << img.w << "x" << img.h << " image";
	if (!img.px.empty()) {
		char first[16];
		std::snprintf(first, sizeof first, "%06x", img.px[0]);
		*os << ", first pixel #" << first;
	}
}

int luma(std::uint32_t p)
{
	return static_cast<int>((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3;
}

int dark_pixels(const Image &img, int x, int y, int w, int h)
{
	int n = 0;
	for (int j = y; j < y + h; j++)
		for (int i = x; i < x + w; i++)
			n += luma(img.at(i, j)) < 100;
	return n;
}

std::string output_of(const std::vector<std::string> &command, const std::vector<std::string> &env,
		      double seconds)
{
	Child c(command, env);
	return c.wait_exit(now_s() + seconds) && c.exited_zero() ? c.out() : "";
}

// A binary PPM (P6, maxval 255) as an image; empty if it is not one.
static Image from_ppm(const std::string &ppm, int w, int h)
{
	Image img;
	std::istringstream in(ppm);
	std::string magic;
	int pw = 0, ph = 0, max = 0;
	in >> magic >> pw >> ph >> max;
	in.get();
	const size_t n = static_cast<size_t>(w) * h;
	if (magic != "P6" || pw != w || ph != h || max != 255 ||
	    ppm.size() - static_cast<size_t>(in.tellg()) != 3 * n)
		return img;
	img.w = w;
	img.h = h;
	img.px.resize(n);
	const auto *p = reinterpret_cast<const unsigned char *>(ppm.data()) + in.tellg();
	for (size_t k = 0; k < n; k++, p += 3)
		img.px[k] = static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
	return img;
}

static Image x_capture(Display *dpy, Window win, int x, int y, int w, int h)
{
	Image img;
	XImage *xi = XGetImage(dpy, win, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
			       AllPlanes, ZPixmap);
	if (!xi)
		return img;
	img.w = w;
	img.h = h;
	img.px.resize(static_cast<size_t>(w) * h);
	for (int j = 0; j < h; j++)
		for (int i = 0; i < w; i++)
			img.px[static_cast<size_t>(j) * w + i] =
				static_cast<std::uint32_t>(XGetPixel(xi, i, j) & 0xffffff);
	XDestroyImage(xi);
	return img;
}

Image Session::look(int lx, int ly, int cw, int ch) const
{
	if (!win)
		return Image();
	if (x.backend == Backend::x11)
		return x_capture(x.dpy, win, lx, ly, cw, ch);
	// The compositor's screencopy of that part of the output.
	const std::string region = std::to_string(wx + lx) + "," + std::to_string(wy + ly) + " " +
				   std::to_string(cw) + "x" + std::to_string(ch);
	return from_ppm(output_of({"/usr/bin/grim", "-t", "ppm", "-g", region, "-"}, x.env()), cw,
			ch);
}

void Session::pointer_to(int px, int py)
{
	if (x.backend == Backend::x11) {
		int rx, ry;
		Window child_win;
		XTranslateCoordinates(x.dpy, win, DefaultRootWindow(x.dpy), px, py, &rx, &ry,
				      &child_win);
		XTestFakeMotionEvent(x.dpy, -1, rx, ry, CurrentTime);
		XFlush(x.dpy);
		return;
	}
	move_pointer(x, static_cast<unsigned>(wx + px), static_cast<unsigned>(wy + py));
}

void Session::button(int number, bool press)
{
	if (x.backend == Backend::x11) {
		XTestFakeButtonEvent(x.dpy, static_cast<unsigned>(number), press, CurrentTime);
		XFlush(x.dpy);
		return;
	}
	// Linux's codes: BTN_LEFT, BTN_MIDDLE, BTN_RIGHT.
	const unsigned code = number == 1 ? 0x110 : number == 2 ? 0x112 : 0x111;
	wl_proxy_marshal(x.pointer, pointer_button, 0u, code, press ? 1u : 0u);
	wl_proxy_marshal(x.pointer, pointer_frame);
	wl_display_flush(x.wl);
}

// The key that types keysym unshifted, found in the keymap, or 0.
struct KeyFor {
	xkb_keysym_t sym;
	xkb_keycode_t code = 0;
};
static void match_key(xkb_keymap *keymap, xkb_keycode_t code, void *data)
{
	KeyFor &k = *static_cast<KeyFor *>(data);
	const xkb_keysym_t *syms = nullptr;
	if (!k.code && xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms) == 1 &&
	    syms[0] == k.sym)
		k.code = code;
}

bool Session::tap_key(unsigned long keysym)
{
	if (x.backend == Backend::x11) {
		const unsigned code = XKeysymToKeycode(x.dpy, keysym);
		if (!code)
			return false;
		XTestFakeKeyEvent(x.dpy, code, True, CurrentTime);
		XTestFakeKeyEvent(x.dpy, code, False, CurrentTime);
		XFlush(x.dpy);
		return true;
	}
	KeyFor key = {static_cast<xkb_keysym_t>(keysym)};
	xkb_keymap_key_for_each(x.keymap, match_key, &key);
	if (!key.code)
		return false;
	// The virtual keyboard sends evdev codes, 8 below XKB's.
	for (const uint32_t state : {WL_KEYBOARD_KEY_STATE_PRESSED, WL_KEYBOARD_KEY_STATE_RELEASED})
		wl_proxy_marshal(x.keyboard, keyboard_key, 0u, key.code - 8, state);
	wl_display_flush(x.wl);
	return true;
}

void Session::sync()
{
	if (x.backend == Backend::x11)
		XSync(x.dpy, False);
	else
		wl_display_roundtrip(x.wl);
}

// A window as the compositor shows it, read with swaymsg and jq.
struct View {
	Window id = 0;
	int x = 0, y = 0, w = 0, h = 0;
	bool visible = false, floating = false;
	std::string app_id, title;
};

static std::vector<View> views(const Server &s)
{
	const std::string path = s.runtime + "/tree.json";
	std::ofstream(path) << swaymsg(s, {"-t", "get_tree", "-r"});
	std::istringstream lines(output_of(
		{"/usr/bin/jq", "-r",
		 ".. | objects | select(.pid?) | \"\\(.id) \\(.rect.x) \\(.rect.y) "
		 "\\(.rect.width) \\(.rect.height) \\(.visible) \\(.type) \\(.app_id) \\(.name)\"",
		 path},
		{}));
	std::vector<View> all;
	View v;
	std::string visible, type;
	while (lines >> v.id >> v.x >> v.y >> v.w >> v.h >> visible >> type >> v.app_id &&
	       std::getline(lines >> std::ws, v.title)) {
		v.visible = visible == "true";
		v.floating = type == "floating_con";
		all.push_back(v);
	}
	return all;
}

// The top-level windows: X11's, or the compositor's.
static std::vector<Window> top_levels(const Server &s)
{
	std::vector<Window> all;
	if (s.backend == Backend::wayland) {
		for (const View &v : views(s))
			all.push_back(v.id);
		return all;
	}
	Window root, parent, *kids = nullptr;
	unsigned n = 0;
	if (!s.dpy || !XQueryTree(s.dpy, DefaultRootWindow(s.dpy), &root, &parent, &kids, &n))
		return all;
	all.assign(kids, kids + n);
	XFree(kids);
	return all;
}

static bool among(Window w, const std::vector<Window> &windows)
{
	return std::find(windows.begin(), windows.end(), w) != windows.end();
}

// A top-level X11 window with this title that is not among earlier, or 0.
static Window new_window(const Server &s, const char *title, const std::vector<Window> &earlier)
{
	for (Window w : top_levels(s)) {
		if (among(w, earlier))
			continue;
		char *name = nullptr;
		const bool same =
			XFetchName(s.dpy, w, &name) && name && std::strcmp(name, title) == 0;
		if (name)
			XFree(name);
		if (same)
			return w;
	}
	return 0;
}

// A new window titled title that the compositor shows: its place, size,
// app_id and whether it floats.
bool Session::find_wayland_window(const char *title)
{
	for (const View &v : views(x))
		if (v.visible && v.title == title && !among(v.id, earlier)) {
			win = v.id;
			wx = v.x;
			wy = v.y;
			w = v.w;
			h = v.h;
			app_id = v.app_id;
			floating = v.floating;
			return true;
		}
	return false;
}

Session::Session(Server &x, const std::vector<std::string> &command,
		 const std::vector<std::string> &env, double seconds)
    : x(x), started(now_s()), deadline(started + seconds), earlier(top_levels(x)),
      child(command, [&] {
	      std::vector<std::string> all = x.env();
	      all.insert(all.end(), env.begin(), env.end());
	      return all;
      }())
{
}

// The Step button's pixels, left of where the clicks land.
static Image button_look(const Session &s)
{
	return s.look(button_x, button_y, click_x - 40 - button_x, button_h);
}

bool Session::drawn(const char *title)
{
	for (; now_s() < deadline; pause_ms(2)) {
		if (x.backend == Backend::wayland) {
			if (!mapped_s && find_wayland_window(title))
				mapped_s = now_s() - started;
		} else if (!win) {
			win = new_window(x, title, earlier);
			continue;
		} else if (!mapped_s) {
			XWindowAttributes a;
			if (XGetWindowAttributes(x.dpy, win, &a) && a.map_state == IsViewable) {
				mapped_s = now_s() - started;
				w = a.width;
				h = a.height;
			}
		}
		if (!mapped_s)
			continue;
		// The label's dark text on a face of one light gray, which neither
		// the unpainted window nor the server's background shows.
		const Image b = button_look(*this);
		if (b.px.empty())
			continue;
		bool face = true;
		for (int i = 5; i < 100; i++)
			face = face && b.at(i, button_h / 2) == b.at(4, button_h / 2);
		const int l = luma(b.at(4, button_h / 2));
		if (face && l > 150 && l < 250 &&
		    dark_pixels(b, button_w / 2 - 30, 2, 60, button_h - 4) > 0) {
			drawn_s = now_s() - started;
			return true;
		}
	}
	return false;
}

// Waits until the button looks other than was; returns the new look, or an
// empty image at the deadline.
static Image button_change(const Session &s, const Image &was)
{
	for (; now_s() < s.deadline; pause_ms(2)) {
		Image now = button_look(s);
		if (!now.px.empty() && now != was)
			return now;
	}
	return Image();
}

bool Session::click_step(bool slide_off)
{
	const Image up = button_look(*this);
	pointer_to(click_x, click_y);
	button(1, true);
	const Image down = button_change(*this, up);
	if (down.px.empty())
		return false;
	if (slide_off)
		pointer_to(off_x, off_y);
	else
		button(1, false);
	const bool shown = !button_change(*this, down).px.empty();
	if (slide_off)
		button(1, false);
	if (x.backend == Backend::wayland) // the hand leaves
		rest_pointer(x);
	return shown;
}

bool Session::escape()
{
	pointer_to(window_w / 2, window_h / 2);
	tap_key(XK_Escape);
	return child.wait_exit(deadline) && child.exited_zero();
}

bool Session::close()
{
	if (x.backend == Backend::wayland) {
		swaymsg(x, {"[pid=" + std::to_string(child.pid) + "] kill"});
		return child.wait_exit(deadline) && child.exited_zero();
	}
	XEvent e;
	std::memset(&e, 0, sizeof e);
	e.xclient.type = ClientMessage;
	e.xclient.window = win;
	e.xclient.message_type = XInternAtom(x.dpy, "WM_PROTOCOLS", False);
	e.xclient.format = 32;
	e.xclient.data.l[0] = static_cast<long>(XInternAtom(x.dpy, "WM_DELETE_WINDOW", False));
	e.xclient.data.l[1] = CurrentTime;
	XSendEvent(x.dpy, win, False, NoEventMask, &e);
	XFlush(x.dpy);
	return child.wait_exit(deadline) && child.exited_zero();
}

std::vector<std::string> Session::window_class() const
{
	if (x.backend == Backend::wayland)
		return {app_id, app_id};
	XClassHint hint;
	if (!XGetClassHint(x.dpy, win, &hint))
		return {};
	std::vector<std::string> names = {hint.res_name ? hint.res_name : "",
					  hint.res_class ? hint.res_class : ""};
	XFree(hint.res_name);
	XFree(hint.res_class);
	return names;
}
