// The Wayland driver: sway on a headless output in a private runtime
// folder, input through one virtual pointer and one virtual keyboard held
// for the whole session, pictures through grim, and the compositor's
// views (swaymsg and jq) as the window list.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "child.h"
#include "driver.h"

namespace {

// The two requests of zwlr_virtual_pointer_manager_v1 and the five of
// zwlr_virtual_pointer_v1 that a click needs, declared here because no
// Debian package ships the protocol's description.
const wl_interface *no_types[5] = {};
const wl_message pointer_requests[] = {
	{"motion", "uff", no_types}, {"motion_absolute", "uuuuu", no_types},
	{"button", "uuu", no_types}, {"axis", "uuf", no_types},
	{"frame", "", no_types},
};
const wl_interface pointer_interface = {"zwlr_virtual_pointer_v1", 1, 5,
					pointer_requests,          0, nullptr};
const wl_interface *create_types[] = {&wl_seat_interface, &pointer_interface};
const wl_message manager_requests[] = {
	{"create_virtual_pointer", "?on", create_types},
	{"destroy", "", no_types},
};
const wl_interface manager_interface = {
	"zwlr_virtual_pointer_manager_v1", 1, 2, manager_requests, 0, nullptr};
enum { pointer_motion_absolute = 1, pointer_button = 2, pointer_frame = 4 };

// The one request of zwp_virtual_keyboard_manager_v1 and the three of
// zwp_virtual_keyboard_v1 that typing needs, for the same reason.
const wl_message keyboard_requests[] = {
	{"keymap", "uhu", no_types},
	{"key", "uuu", no_types},
	{"modifiers", "uuuu", no_types},
};
const wl_interface keyboard_interface = {"zwp_virtual_keyboard_v1", 1, 3,
					 keyboard_requests,         0, nullptr};
const wl_interface *keyboard_create_types[] = {&wl_seat_interface, &keyboard_interface};
const wl_message keyboard_manager_requests[] = {
	{"create_virtual_keyboard", "on", keyboard_create_types},
};
const wl_interface keyboard_manager_interface = {"zwp_virtual_keyboard_manager_v1", 1, 1,
						 keyboard_manager_requests,         0, nullptr};
enum { keyboard_keymap = 0, keyboard_key = 1, keyboard_modifiers = 2 };
constexpr unsigned screen_w = 1600, screen_h = 900; // the headless output

// What the registry offers: the pointer and keyboard managers, and the
// seat, whose capabilities show when a pointer and a keyboard exist.
struct Globals {
	wl_proxy *manager = nullptr, *keyboards = nullptr;
	wl_seat *seat = nullptr;
	uint32_t caps = 0;
};

void seat_caps(void *data, wl_seat *, uint32_t caps)
{
	static_cast<Globals *>(data)->caps = caps;
}
void seat_name(void *, wl_seat *, const char *) {}
const wl_seat_listener seat_listener = {seat_caps, seat_name};

void global(void *data, wl_registry *registry, uint32_t name, const char *iface, uint32_t)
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
void global_remove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener registry_listener = {global, global_remove};

// A window as the compositor shows it.
struct View {
	Place place;
	bool visible = false;
	std::string app_id, title;
};

// The key that types keysym unshifted, found in the keymap, or 0.
struct KeyFor {
	xkb_keysym_t sym;
	xkb_keycode_t code = 0;
};
void match_key(xkb_keymap *keymap, xkb_keycode_t code, void *data)
{
	KeyFor &k = *static_cast<KeyFor *>(data);
	const xkb_keysym_t *syms = nullptr;
	if (!k.code && xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms) == 1 &&
	    syms[0] == k.sym)
		k.code = code;
}

struct Wayland : Driver {
	std::string runtime;  // the private XDG_RUNTIME_DIR
	std::string socket;   // its wayland-N
	std::string swaysock; // the compositor's IPC socket
	std::unique_ptr<Child> compositor;
	wl_display *wl = nullptr;
	wl_proxy *pointer = nullptr;  // zwlr_virtual_pointer_v1
	wl_proxy *keyboard = nullptr; // zwp_virtual_keyboard_v1
	xkb_keymap *keymap = nullptr; // the keyboard's
	xkb_state *keys = nullptr;    // its keys down and modifiers in effect

	~Wayland() override
	{
		if (pointer)
			wl_proxy_destroy(pointer);
		if (keyboard)
			wl_proxy_destroy(keyboard);
		xkb_state_unref(keys);
		xkb_keymap_unref(keymap);
		if (wl)
			wl_display_disconnect(wl);
		compositor.reset();
		if (!runtime.empty()) {
			std::error_code ignored;
			std::filesystem::remove_all(runtime, ignored);
		}
	}

	std::string start(double scale)
	{
		runtime = private_dir("wayland");
		if (runtime.empty())
			return "no runtime folder";
		const std::string config = runtime + "/config";
		// The output is 1600 x 900 in the compositor's coordinates at any scale.
		std::ofstream(config) << "xwayland disable\n"
				      << "output * resolution " << std::lround(screen_w * scale)
				      << "x" << std::lround(screen_h * scale) << " scale " << scale
				      << " position 0 0\n"
					 "default_border none\n"
					 "default_floating_border none\n"
					 "for_window [title=\"^Tonegrid$\"] move position 0 0\n";
		compositor = std::make_unique<Child>(
			std::vector<std::string>{"/usr/bin/sway", "-c", config},
			std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime,
						 "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
						 "WLR_LIBINPUT_NO_DEVICES=1"});
		// sway makes its Wayland socket, then its IPC socket.
		for (const double deadline = now_s() + 20; now_s() < deadline; pause_ms(10)) {
			if (compositor->wait_exit(now_s()))
				return "sway ended at start";
			for (const auto &e : std::filesystem::directory_iterator(runtime)) {
				const std::string name = e.path().filename();
				if (name.compare(0, 8, "wayland-") == 0 && e.is_socket())
					socket = name;
				if (name.compare(0, 9, "sway-ipc.") == 0 && e.is_socket())
					swaysock = e.path();
			}
			if (!socket.empty() && !swaysock.empty())
				break;
		}
		if (socket.empty() || swaysock.empty())
			return "sway made no sockets";
		wl = wl_display_connect((runtime + "/" + socket).c_str());
		if (!wl)
			return "cannot connect to " + socket;
		Globals g;
		wl_registry *registry = wl_display_get_registry(wl);
		wl_registry_add_listener(registry, &registry_listener, &g);
		wl_display_roundtrip(wl);
		wl_registry_destroy(registry);
		if (!g.manager || !g.keyboards || !g.seat)
			return "the compositor offers no seat, or no virtual pointer or keyboard";
		// One pointer and one keyboard, kept until the server stops, so that
		// the seat never loses them: a client binds its pointer and keyboard
		// when they appear and misses what comes before, and a keyboard that
		// comes and goes changes the client's keymap each time.
		pointer = wl_proxy_marshal_constructor(g.manager, 0, &pointer_interface, nullptr,
						       nullptr);
		wl_proxy_destroy(g.manager);
		std::string why = make_keyboard(g.keyboards, g.seat);
		wl_proxy_destroy(g.keyboards);
		const uint32_t both = WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD;
		for (const double deadline = now_s() + 20; why.empty() && (g.caps & both) != both;
		     pause_ms(5))
			if (now_s() > deadline || wl_display_roundtrip(wl) < 0)
				why = "the seat got no virtual pointer and keyboard";
		wl_seat_destroy(g.seat);
		if (why.empty())
			hand_leaves();
		return why;
	}

	// A virtual keyboard on the seat with the keymap of a US keyboard, which
	// the compositor gives to its clients: the keyboard the tests type on.
	std::string make_keyboard(wl_proxy *manager, wl_seat *seat)
	{
		xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
		const xkb_rule_names us = {"evdev", "pc105", "us", "", ""};
		keymap = context ? xkb_keymap_new_from_names(context, &us,
							     XKB_KEYMAP_COMPILE_NO_FLAGS)
				 : nullptr;
		xkb_context_unref(context);
		if (!keymap || !(keys = xkb_state_new(keymap)))
			return "no US keymap (xkb-data)";
		char *text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
		const size_t size = std::strlen(text) + 1;
		const int fd = memfd_create("keymap", MFD_CLOEXEC);
		const bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
		std::free(text);
		if (!written) {
			if (fd >= 0)
				::close(fd);
			return "cannot write the keymap";
		}
		keyboard = wl_proxy_marshal_constructor(manager, 0, &keyboard_interface, seat,
							nullptr);
		wl_proxy_marshal(keyboard, keyboard_keymap, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
				 static_cast<uint32_t>(size));
		wl_display_roundtrip(wl);
		::close(fd);
		return "";
	}

	// What swaymsg prints for args, sent to the compositor, by until.
	std::string swaymsg(std::vector<std::string> args, double until) const
	{
		std::vector<std::string> vars = env();
		vars.push_back("SWAYSOCK=" + swaysock);
		args.insert(args.begin(), "/usr/bin/swaymsg");
		return output_of(args, vars, until - now_s());
	}

	// The compositor's views, read from its tree with jq, by until.
	std::vector<View> views(double until = now_s() + 10) const
	{
		const std::string path = runtime + "/tree.json";
		std::ofstream(path) << swaymsg({"-t", "get_tree", "-r"}, until);
		std::istringstream lines(output_of(
			{"/usr/bin/jq", "-r",
			 ".. | objects | select(.pid?) | \"\\(.id) \\(.rect.x) \\(.rect.y) "
			 "\\(.rect.width) \\(.rect.height) \\(.visible) \\(.type) \\(.app_id) "
			 "\\(.name)\"",
			 path},
			{}, until - now_s()));
		std::vector<View> all;
		View v;
		std::string visible;
		std::string type;
		while (lines >> v.place.id >> v.place.x >> v.place.y >> v.place.w >> v.place.h >>
			       visible >> type >> v.app_id &&
		       std::getline(lines >> std::ws, v.title)) {
			v.visible = visible == "true";
			v.place.floating = type == "floating_con";
			all.push_back(v);
		}
		return all;
	}

	// Moves the virtual pointer to (x, y) of the output; returns once the
	// compositor has moved the cursor.
	void move_pointer(unsigned x, unsigned y)
	{
		wl_proxy_marshal(pointer, pointer_motion_absolute, 0u, x, y, screen_w, screen_h);
		wl_proxy_marshal(pointer, pointer_frame);
		wl_display_roundtrip(wl);
	}

	std::vector<std::string> env() const override
	{
		return {"FLTK_BACKEND=wayland", "XDG_RUNTIME_DIR=" + runtime,
			"WAYLAND_DISPLAY=" + socket};
	}

	std::vector<TopLevel> top_levels(double until) const override
	{
		std::vector<TopLevel> all;
		for (const View &v : views(until))
			all.push_back({v.place, v.title, v.visible});
		return all;
	}

	// The app_id, twice: Wayland knows no instance apart from the class.
	std::vector<std::string> window_class(const Place &win) const override
	{
		for (const View &v : views())
			if (v.place.id == win.id)
				return {v.app_id, v.app_id};
		return {};
	}

	// The compositor's screencopy of that part of the output.
	Image capture(const Place &win, int x, int y, int w, int h, double until) const override
	{
		const std::string region = std::to_string(win.x + x) + "," +
					   std::to_string(win.y + y) + " " + std::to_string(w) +
					   "x" + std::to_string(h);
		return from_ppm(output_of({"/usr/bin/grim", "-t", "ppm", "-g", region, "-"}, env(),
					  until - now_s()));
	}

	void pointer_to(const Place &win, int x, int y) override
	{
		move_pointer(static_cast<unsigned>(win.x + x), static_cast<unsigned>(win.y + y));
	}

	void button(int number, bool press) override
	{
		// Linux's codes: BTN_LEFT, BTN_MIDDLE, BTN_RIGHT.
		const unsigned code = number == 1 ? 0x110 : number == 2 ? 0x112 : 0x111;
		wl_proxy_marshal(pointer, pointer_button, 0u, code, press ? 1u : 0u);
		wl_proxy_marshal(pointer, pointer_frame);
		wl_display_flush(wl);
	}

	// The virtual keyboard sends evdev codes, 8 below XKB's.
	unsigned key_for(unsigned long keysym) const override
	{
		KeyFor k = {static_cast<xkb_keysym_t>(keysym)};
		xkb_keymap_key_for_each(keymap, match_key, &k);
		return k.code != 0 ? k.code - 8 : 0;
	}

	// A key's press or release, and the modifiers it changes: a virtual
	// keyboard states them itself, as the compositor derives none.
	void key(unsigned code, bool press) override
	{
		const auto mods = [this](xkb_state_component c) {
			return static_cast<uint32_t>(xkb_state_serialize_mods(keys, c));
		};
		const uint32_t was = mods(XKB_STATE_MODS_EFFECTIVE);
		wl_proxy_marshal(keyboard, keyboard_key, 0u, code,
				 press ? WL_KEYBOARD_KEY_STATE_PRESSED
				       : WL_KEYBOARD_KEY_STATE_RELEASED);
		xkb_state_update_key(keys, code + 8, press ? XKB_KEY_DOWN : XKB_KEY_UP);
		if (mods(XKB_STATE_MODS_EFFECTIVE) != was)
			wl_proxy_marshal(keyboard, keyboard_modifiers,
					 mods(XKB_STATE_MODS_DEPRESSED),
					 mods(XKB_STATE_MODS_LATCHED), mods(XKB_STATE_MODS_LOCKED),
					 static_cast<uint32_t>(xkb_state_serialize_layout(
						 keys, XKB_STATE_LAYOUT_EFFECTIVE)));
		wl_display_flush(wl);
	}

	// The compositor draws the cursor into the pixels: it rests in the
	// output's far corner, away from the window.
	void hand_leaves() override { move_pointer(screen_w - 1, screen_h - 1); }

	void sync() override { wl_display_roundtrip(wl); }

	void focus(const Place &win) override
	{
		swaymsg({"[con_id=" + std::to_string(win.id) + "] focus"}, now_s() + 10);
	}

	void close(const Place &win) override
	{
		swaymsg({"[con_id=" + std::to_string(win.id) + "] kill"}, now_s() + 10);
	}
};

} // namespace

std::unique_ptr<Driver> start_wayland(std::string &why, double scale)
{
	auto w = std::make_unique<Wayland>();
	why = w->start(scale);
	if (!why.empty())
		return nullptr;
	return w;
}
