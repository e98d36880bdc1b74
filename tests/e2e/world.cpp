#include "world.h"

#include "support/accessibility_bus.h"
#include "support/x_input.h"
#include "support/x_title.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace e2e {

std::string readLine(int fd, milliseconds timeout) {
  std::string line;
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    pollfd pfd{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
    if (poll(&pfd, 1, static_cast<int>(std::max<long>(left, 1))) <= 0) continue;
    char ch;
    if (read(fd, &ch, 1) != 1) break;
    if (ch == '\n') return line;
    line += ch;
  }
  return line;
}

bool waitUntil(const std::function<bool()>& done, milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

void pumpFor(milliseconds time) {
  waitUntil([] { return false; }, time);
}

// --- World ---------------------------------------------------------------------------

namespace {

World theWorld;

// How long a test waits for a program's answer to one accessibility call, and
// how long a program that has just started may take (libatspi's own figure).
constexpr int kAnswerWithin = 5000;  // ms
constexpr int kStartingTime = 15000;  // ms

}  // namespace

World& world() { return theWorld; }

std::map<std::string, std::string> gameEnvironment() {
  std::map<std::string, std::string> env = {{"DISPLAY", world().display()},
                                            {"DBUS_SESSION_BUS_ADDRESS", world().busAddress()},
                                            {"GTK_MODULES", "gail:atk-bridge"},
                                            {"NO_AT_BRIDGE", ""},
                                            {"LC_ALL", "C.UTF-8"},
                                            {"LANGUAGE", ""}};
#ifdef __SANITIZE_ADDRESS__
  // GLib and the accessibility modules have no frame pointers, so the quick
  // unwinding of an allocation's stack stops in GLib's allocator, and a leak of
  // GAIL's looks like one of ours. The game records whole stacks, by which
  // tests/lsan.supp tells the toolkit's leaks apart. The test itself keeps the
  // quick ones: whole stacks slow every allocation it makes, and it needs none.
  const char* given = std::getenv("LSAN_OPTIONS");
  std::string options = given ? given : "";
  if (!options.empty()) options += ':';
  env["LSAN_OPTIONS"] = options + "fast_unwind_on_malloc=0";
#endif
  return env;
}

bool World::start(const std::string& logDir) {
  std::filesystem::create_directories(logDir);
  int fds[2];
  if (pipe(fds) != 0) return false;
  // The server picks a free display and tells its number through the pipe.
  xvfb_.start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-noreset"},
              {}, logDir + "/xvfb.log", fds[1]);
  close(fds[1]);
  const std::string number = readLine(fds[0], milliseconds(15000));
  close(fds[0]);
  if (number.empty()) return false;
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  x_ = XOpenDisplay(display_.c_str());
  if (!x_) return false;
  // The suite looks at windows that the game and the window managers make and
  // destroy at any moment: a window gone between two requests fails the later
  // one, whose caller sees it fail, where Xlib's own handler would end the suite.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

  if (pipe(fds) != 0) return false;
  dbus_.start({"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(fds[1])},
              {{"DISPLAY", display_}}, logDir + "/dbus.log", fds[1]);
  close(fds[1]);
  bus_ = readLine(fds[0], milliseconds(15000));
  close(fds[0]);
  if (bus_.empty()) return false;
  setenv("DBUS_SESSION_BUS_ADDRESS", bus_.c_str(), 1);
  unsetenv("AT_SPI_BUS_ADDRESS");

  std::string problem;
  if (!testing_support::startAccessibilityBus(atspi_, {{"DISPLAY", display_}, {"DBUS_SESSION_BUS_ADDRESS", bus_}},
                                              logDir + "/at-spi.log", problem)) {
    std::fprintf(stderr, "e2e: %s\n", problem.c_str());
    return false;
  }
  if (atspi_init() < 0) return false;
  // libatspi gives up on a call after 0.8 s and returns nothing, as though the
  // object had no children or no name, and leaves the call's state behind for
  // good. A sanitized game that a screen reader is reading (as the game
  // starts, or as a box opens) can take that long: the tests wait longer, and
  // a game that never answers still fails its test.
  atspi_set_timeout(kAnswerWithin, kStartingTime);
  return true;
}

void World::stop() {
  atspi_exit();
  atspi_.stop();
  dbus_.stop();
  if (x_) XCloseDisplay(x_);
  x_ = nullptr;
  xvfb_.stop();
}

bool World::allStopped() const { return !xvfb_.groupAlive() && !dbus_.groupAlive() && !atspi_.groupAlive(); }

// --- X ---------------------------------------------------------------------------------

std::string titleOf(Window window) { return testing_support::windowTitle(world().x(), window); }

std::vector<Window> childrenOf(Window window) {
  Window root, parent, *kids = nullptr;
  unsigned count = 0;
  std::vector<Window> result;
  if (XQueryTree(world().x(), window, &root, &parent, &kids, &count)) {
    result.assign(kids, kids + count);
    if (kids) XFree(kids);
  }
  return result;
}

namespace {

// A window manager puts each client window inside frames of its own, a level
// or two below the root.
void collectTitled(Window parent, const std::string& title, int depth, std::vector<Window>& found) {
  Display* d = world().x();
  for (Window w : childrenOf(parent)) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, w, &attrs) || attrs.map_state != IsViewable) continue;
    if (titleOf(w) == title) found.push_back(w);
    else if (depth > 0) collectTitled(w, title, depth - 1, found);
  }
}

}  // namespace

std::vector<Window> windowsTitled(const std::string& title) {
  std::vector<Window> found;
  collectTitled(DefaultRootWindow(world().x()), title, 2, found);
  return found;
}

std::vector<std::string> atomNames(Window window, const std::string& name) {
  Display* d = world().x();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> names;
  if (XGetWindowProperty(d, window, XInternAtom(d, name.c_str(), False), 0, 64, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* atomName = XGetAtomName(d, atoms[i]);
      names.emplace_back(atomName ? atomName : "");
      if (atomName) XFree(atomName);
    }
    XFree(data);
  }
  return names;
}

Window activeWindow() {
  Display* d = world().x();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window active = 0;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data && count == 1)
    active = *reinterpret_cast<const Window*>(data);
  if (data) XFree(data);
  return active;
}

Rect geometryOf(Window window) {
  Display* d = world().x();
  XWindowAttributes attrs;
  Rect r;
  if (!XGetWindowAttributes(d, window, &attrs)) return r;
  Window child;
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &r.x, &r.y, &child);
  r.width = attrs.width;
  r.height = attrs.height;
  return r;
}

void sendDelete(Window window) { testing_support::requestClose(world().x(), window); }

void askToClose(Window window) { testing_support::askWindowManagerToClose(world().x(), window); }
void askToMinimise(Window window) {
  testing_support::askWindowManager(world().x(), window, "WM_CHANGE_STATE", IconicState);
}

void focus(Window window) {
  Display* d = world().x();
  const Rect r = geometryOf(window);
  testing_support::movePointer(d, r.x + r.width / 2, r.y + r.height / 2);
  XSetInputFocus(d, window, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
}

unsigned keycodeOf(unsigned long keysym) {
  // A fresh connection reads the keyboard map as it is now, after a layout change.
  Display* d = XOpenDisplay(world().display().c_str());
  const unsigned code = testing_support::keycodeOf(d, keysym);
  XCloseDisplay(d);
  return code;
}

void pressKeycode(unsigned keycode) {
  testing_support::keyEvent(world().x(), keycode, true);
  XSync(world().x(), False);
}

void releaseKeycode(unsigned keycode) {
  testing_support::keyEvent(world().x(), keycode, false);
  XSync(world().x(), False);
}

void tapKeycode(unsigned keycode, const std::vector<unsigned long>& modifiers) {
  std::vector<unsigned> held;
  for (unsigned long sym : modifiers) held.push_back(keycodeOf(sym));
  testing_support::tapKeycode(world().x(), keycode, held);
  XSync(world().x(), False);
}

void movePointer(int x, int y) {
  testing_support::movePointer(world().x(), x, y);
  XSync(world().x(), False);
}

void pressButton() {
  testing_support::buttonEvent(world().x(), 1, true);
  XSync(world().x(), False);
}

void releaseButton() {
  testing_support::buttonEvent(world().x(), 1, false);
  XSync(world().x(), False);
}

void clickAt(const Rect& area) {
  movePointer(area.x + area.width / 2, area.y + area.height / 2);
  pumpFor(milliseconds(50));
  pressButton();
  std::this_thread::sleep_for(milliseconds(60));
  releaseButton();
}

bool WindowManager::start(const std::string& log, const std::vector<std::string>& command,
                          const std::map<std::string, std::string>& env) {
  Display* d = world().x();
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  XDeleteProperty(d, DefaultRootWindow(d), check);
  XSync(d, False);
  // A home of the suite's, and the suite's D-Bus session, so that nothing of
  // the user's settings is read or written.
  const std::string home = (std::filesystem::path(log).parent_path() / "window-manager-home").string();
  std::filesystem::create_directories(home + "/runtime");
  std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
  std::map<std::string, std::string> environment = {{"DISPLAY", world().display()},
                                                    {"HOME", home},
                                                    {"XDG_CONFIG_HOME", home + "/.config"},
                                                    {"XDG_CACHE_HOME", home + "/.cache"},
                                                    {"XDG_DATA_HOME", home + "/.local/share"},
                                                    {"XDG_RUNTIME_DIR", home + "/runtime"},
                                                    {"DBUS_SESSION_BUS_ADDRESS", world().busAddress()},
                                                    {"GSETTINGS_BACKEND", "memory"}};
  for (const auto& [name, value] : env) environment[name] = value;
  if (!process_.start(command, environment, log)) return false;
  // It has taken the screen once it names itself on the root window.
  return waitUntil(
      [&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool named = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                              &format, &count, &after, &data) == Success &&
                           count == 1;
        if (data) XFree(data);
        return named && process_.running();
      },
      milliseconds(10000)) &&
         // It names itself before it has finished taking the screen over.
         (pumpFor(milliseconds(300)), process_.running());
}

WindowManager::~WindowManager() {
  process_.stop();
  Display* d = world().x();
  // The server lets the screen go once it has closed the manager's connection,
  // a moment after the process has ended; the next manager can take it then.
  const Atom screenSelection = XInternAtom(d, "WM_S0", False);
  waitUntil([&] { return XGetSelectionOwner(d, screenSelection) == 0; }, milliseconds(3000));
  XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False));
  XSync(d, False);
}

Image grab(const Rect& area) {
  Display* d = world().x();
  Image image;
  XImage* x = XGetImage(d, DefaultRootWindow(d), area.x, area.y, static_cast<unsigned>(area.width),
                        static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  if (!x) return image;
  image.width = area.width;
  image.height = area.height;
  image.pixels.resize(static_cast<std::size_t>(area.width) * area.height);
  // The server's 24-bit TrueColor visual keeps red, green and blue in the
  // masks' bytes.
  for (int y = 0; y < area.height; ++y) {
    for (int xx = 0; xx < area.width; ++xx) {
      const unsigned long p = XGetPixel(x, xx, y);
      const auto channel = [p](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
          mask >>= 1;
          ++shift;
        }
        return static_cast<std::uint32_t>((p >> shift) & mask) * 255 / static_cast<std::uint32_t>(mask ? mask : 1);
      };
      image.pixels[static_cast<std::size_t>(y) * area.width + xx] =
          (channel(x->red_mask) << 16) | (channel(x->green_mask) << 8) | channel(x->blue_mask);
    }
  }
  XDestroyImage(x);
  return image;
}

std::string save(const Image& image, const std::string& name) {
  std::filesystem::create_directories(E2E_SHOT_DIR);
  const std::string path = std::string(E2E_SHOT_DIR) + "/" + name + ".png";
  std::vector<guchar> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    rgb[i * 3] = static_cast<guchar>(image.pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<guchar>(image.pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<guchar>(image.pixels[i]);
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, image.width, image.height,
                                               image.width * 3, nullptr, nullptr);
  gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return path;
}

// --- AT-SPI ------------------------------------------------------------------------------

namespace {

std::string take(gchar* text) {
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

}  // namespace

std::string Node::name() const { return object_ ? take(atspi_accessible_get_name(object_, nullptr)) : ""; }

AtspiRole Node::role() const { return object_ ? atspi_accessible_get_role(object_, nullptr) : ATSPI_ROLE_INVALID; }

std::string Node::roleName() const { return object_ ? take(atspi_accessible_get_role_name(object_, nullptr)) : ""; }

int Node::childCount() const { return object_ ? atspi_accessible_get_child_count(object_, nullptr) : 0; }

Node Node::child(int index) const {
  return Node(object_ ? atspi_accessible_get_child_at_index(object_, index, nullptr) : nullptr);
}

std::vector<Node> Node::children() const {
  std::vector<Node> result;
  const int n = childCount();
  for (int i = 0; i < n; ++i) result.push_back(child(i));
  return result;
}

bool Node::hasState(AtspiStateType state) const {
  if (!object_) return false;
  AtspiStateSet* set = atspi_accessible_get_state_set(object_);
  const bool has = set && atspi_state_set_contains(set, state);
  if (set) g_object_unref(set);
  return has;
}

Rect Node::extents() const {
  Rect r;
  AtspiComponent* component = object_ ? atspi_accessible_get_component_iface(object_) : nullptr;
  if (!component) return r;
  AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
  if (rect) {
    r = Rect{rect->x, rect->y, rect->width, rect->height};
    g_free(rect);
  }
  g_object_unref(component);
  return r;
}

std::string Node::text() const {
  AtspiText* text = object_ ? atspi_accessible_get_text_iface(object_) : nullptr;
  if (!text) return "";
  std::string result = take(atspi_text_get_text(text, 0, -1, nullptr));
  g_object_unref(text);
  return result;
}

std::vector<std::string> Node::actions() const {
  std::vector<std::string> result;
  AtspiAction* action = object_ ? atspi_accessible_get_action_iface(object_) : nullptr;
  if (!action) return result;
  const int n = atspi_action_get_n_actions(action, nullptr);
  for (int i = 0; i < n; ++i) result.push_back(take(atspi_action_get_action_name(action, i, nullptr)));
  g_object_unref(action);
  return result;
}

bool Node::doAction(const std::string& name) const {
  AtspiAction* action = object_ ? atspi_accessible_get_action_iface(object_) : nullptr;
  if (!action) return false;
  bool done = false;
  const int n = atspi_action_get_n_actions(action, nullptr);
  for (int i = 0; i < n && !done; ++i) {
    if (take(atspi_action_get_action_name(action, i, nullptr)) == name)
      done = atspi_action_do_action(action, i, nullptr);
  }
  g_object_unref(action);
  return done;
}

Node Node::find(AtspiRole role, const std::string& name, bool anyName) const {
  if (!object_) return Node();
  for (const Node& kid : children()) {
    if (!kid) continue;
    const AtspiRole kidRole = kid.role();
    if (kidRole == role && (anyName || kid.name() == name)) return kid;
    // The board's cells are many and are searched for through the table.
    if (kidRole == ATSPI_ROLE_TABLE) continue;
    if (Node found = kid.find(role, name, anyName)) return found;
  }
  return Node();
}

std::vector<Node> Node::findAll(AtspiRole role) const {
  std::vector<Node> result;
  if (!object_) return result;
  for (const Node& kid : children()) {
    if (!kid) continue;
    const AtspiRole kidRole = kid.role();
    if (kidRole == role) result.push_back(kid);
    if (kidRole == ATSPI_ROLE_TABLE) continue;
    for (Node& n : kid.findAll(role)) result.push_back(std::move(n));
  }
  return result;
}

Node applicationOf(pid_t pid, milliseconds timeout) {
  Node app;
  waitUntil(
      [&] {
        Node desktop(atspi_get_desktop(0));
        for (const Node& candidate : desktop.children()) {
          if (candidate && static_cast<pid_t>(atspi_accessible_get_process_id(candidate.get(), nullptr)) == pid) {
            app = candidate;
            return true;
          }
        }
        return false;
      },
      timeout);
  return app;
}

EventCounter::EventCounter(const std::string& type) : type_(type) {
  listener_ = atspi_event_listener_new(onEvent, this, nullptr);
  atspi_event_listener_register(listener_, type.c_str(), nullptr);
}

EventCounter::~EventCounter() {
  atspi_event_listener_deregister(listener_, type_.c_str(), nullptr);
  g_object_unref(listener_);
}

int EventCounter::count(AtspiRole role) const {
  const auto it = counts_.find(role);
  return it == counts_.end() ? 0 : it->second;
}

void EventCounter::onEvent(AtspiEvent* event, void* data) {
  auto* self = static_cast<EventCounter*>(data);
  if (event->source) ++self->counts_[atspi_accessible_get_role(event->source, nullptr)];
  g_boxed_free(atspi_event_get_type(), event);
}

}  // namespace e2e
