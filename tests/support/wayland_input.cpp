// wayland-input --fd N [--layout LAYOUTS]: a keyboard and a pointer of the
// tests' own on a Wayland compositor's seat (WAYLAND_DISPLAY), through the
// virtual-keyboard and virtual-pointer protocols that wlroots compositors offer.
// The keyboard's keymap is compiled from the given XKB layouts ("us,ru" gives
// a second group), and it becomes the keymap that the compositor hands its
// clients as they get the keyboard, as a real keyboard's would.
//
// It reads one command a line from descriptor N and answers each on it, "ok"
// once the compositor has taken the events in, or "error: ..." :
//   type TEXT      presses and releases the keys that type TEXT in the first group,
//                  with Shift held for its upper level
//   key NAME       the same for one key, by its keysym's name in the first group (F1, a, Return)
//   group N        locks group N (0 the first), as a layout switch does
//   move X Y W H   moves the pointer to X, Y of an area W x H (the compositor's whole layout)
//   press, release, click   the left button
// A key is always found by what it types in the first group, so that with
// another group locked the test presses the key a player reads on the keycaps.
// Without its own devices a headless compositor's seat has no keyboard and no
// pointer at all; these stay on it for as long as this program runs.
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Globals {
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
  zwlr_virtual_pointer_manager_v1* pointers = nullptr;
};

void announced(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  if (!std::strcmp(interface, wl_seat_interface.name) && !globals->seat)
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (!std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name))
    globals->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  else if (!std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name))
    globals->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void removed(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {announced, removed};

uint32_t now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

class Devices {
 public:
  Devices(wl_display* display, const Globals& globals, xkb_keymap* keymap)
      : display_(display), keymap_(keymap) {
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.keyboards, globals.seat);
    pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers, globals.seat);
    shift_ = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
  }

  // Hands the keymap over through a sealed memory file, as wl_keyboard does.
  bool sendKeymap() {
    char* text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text) return false;
    const size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
    std::free(text);
    if (written) zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, size);
    if (fd >= 0) close(fd);
    if (written) modifiers(0);
    return written;
  }

  // What one command line asks; an empty string when done, else why not.
  std::string run(const std::string& line) {
    const auto blank = line.find(' ');
    const std::string verb = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (verb == "type") {
      for (const char c : rest) {
        const xkb_keysym_t sym = xkb_utf32_to_keysym(static_cast<unsigned char>(c));
        if (!press(sym)) return std::string("no key types '") + c + "' in the first group";
      }
    } else if (verb == "key") {
      const xkb_keysym_t sym = xkb_keysym_from_name(rest.c_str(), XKB_KEYSYM_NO_FLAGS);
      if (sym == XKB_KEY_NoSymbol) return "no keysym is named '" + rest + "'";
      if (!press(sym)) return "no key types " + rest + " in the first group";
    } else if (verb == "group") {
      group_ = static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10));
      if (group_ >= xkb_keymap_num_layouts(keymap_)) return "the keymap has no group " + rest;
      modifiers(0);
    } else if (verb == "move") {
      unsigned x = 0, y = 0, width = 0, height = 0;
      if (std::sscanf(rest.c_str(), "%u %u %u %u", &x, &y, &width, &height) != 4 || !width || !height)
        return "move wants X Y WIDTH HEIGHT";
      zwlr_virtual_pointer_v1_motion_absolute(pointer_, now(), x, y, width, height);
      zwlr_virtual_pointer_v1_frame(pointer_);
    } else if (verb == "press" || verb == "release" || verb == "click") {
      if (verb != "release") button(WL_POINTER_BUTTON_STATE_PRESSED);
      if (verb != "press") button(WL_POINTER_BUTTON_STATE_RELEASED);
    } else {
      return "unknown command '" + verb + "'";
    }
    return wl_display_roundtrip(display_) < 0 ? "the compositor has gone" : "";
  }

 private:
  void modifiers(uint32_t depressed) { zwp_virtual_keyboard_v1_modifiers(keyboard_, depressed, 0, 0, group_); }

  void button(uint32_t state) {
    zwlr_virtual_pointer_v1_button(pointer_, now(), BTN_LEFT, state);
    zwlr_virtual_pointer_v1_frame(pointer_);
  }

  // Presses and releases the key that types `sym` in the first group, at its
  // first level or with Shift at its second.
  bool press(xkb_keysym_t sym) {
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_); code <= xkb_keymap_max_keycode(keymap_); ++code) {
      for (xkb_level_index_t level = 0; level < 2 && level < xkb_keymap_num_levels_for_key(keymap_, code, 0);
           ++level) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap_, code, 0, level, &syms) != 1 || syms[0] != sym) continue;
        // Wayland's key codes are the kernel's, XKB's those plus 8.
        const uint32_t key = code - 8;
        if (level) modifiers(shift_);
        zwp_virtual_keyboard_v1_key(keyboard_, now(), key, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(keyboard_, now(), key, WL_KEYBOARD_KEY_STATE_RELEASED);
        if (level) modifiers(0);
        return true;
      }
    }
    return false;
  }

  wl_display* display_;
  xkb_keymap* keymap_;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
  uint32_t shift_ = 0;
  uint32_t group_ = 0;
};

int fail(const std::string& why) {
  std::fprintf(stderr, "wayland-input: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int fd = -1;
  std::string layout = "us";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--fd")) fd = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--layout")) layout = argv[i + 1];
  }
  if (fd < 0) return fail("usage: wayland-input --fd N [--layout LAYOUTS]");

  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    const char* name = getenv("WAYLAND_DISPLAY");
    return fail("cannot connect to the Wayland display '" + std::string(name ? name : "") + "'");
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, &globals);
  wl_display_roundtrip(display);
  if (!globals.seat) return fail("the compositor offers no seat");
  if (!globals.keyboards) return fail("the compositor offers no virtual keyboards (zwp_virtual_keyboard_manager_v1)");
  if (!globals.pointers) return fail("the compositor offers no virtual pointers (zwlr_virtual_pointer_manager_v1)");

  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names names = {"evdev", "pc105", layout.c_str(), "", ""};
  xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
  if (!keymap) return fail("XKB cannot compile the layouts '" + layout + "'");
  Devices devices(display, globals, keymap);
  if (!devices.sendKeymap() || wl_display_roundtrip(display) < 0) return fail("the compositor refused the keyboard");

  std::string pending;
  auto answer = [fd](const std::string& text) {
    const std::string line = text + "\n";
    return write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  };
  if (!answer("ready")) return 1;
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}};
    wl_display_flush(display);
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (wl_display_dispatch(display) < 0) return fail("the compositor has gone");
    }
    if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;  // The test has let go of its devices.
    pending.append(buffer, static_cast<size_t>(got));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      const std::string why = devices.run(line);
      if (!answer(why.empty() ? "ok" : "error: " + why)) return 1;
    }
  }
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  wl_display_disconnect(display);
  return 0;
}
