#pragma once
// The world the end-to-end suite plays in: a private X server, a private D-Bus
// session with its accessibility bus, the game as a separate process, and the
// ways a person (keys, the close button) and a screen reader (the AT-SPI tree)
// meet it. Everything here is started by the suite and stopped by it.
#include <X11/Xlib.h>
#include <atspi/atspi.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/process.h"

namespace e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A child process in a process group of its own, so that stopping it also
// stops whatever it started; it ends with the suite, even a killed one.
class Process : public testing_support::Process {
 public:
  using testing_support::Process::start;
  // Starts `argv` with `env` added to (or, with an empty value, removed from) the
  // suite's environment; its output goes to `log`. `keepFd` stays open in the child.
  bool start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& log, int keepFd = -1) {
    return start(Launch{argv, env, log, "", keepFd, {}});
  }
};

// Reads one line that a child writes to the read end of `fd` within `timeout`.
std::string readLine(int fd, milliseconds timeout);

// Runs the GLib main context (where AT-SPI events arrive) until `done` holds or
// `timeout` passes; returns done().
bool waitUntil(const std::function<bool()>& done, milliseconds timeout);
// Runs the main context for `time`.
void pumpFor(milliseconds time);

// The private X server, D-Bus session and AT-SPI bus, for the whole suite.
class World {
 public:
  bool start(const std::string& logDir);
  void stop();
  // Nothing the world started is left running.
  bool allStopped() const;

  const std::string& display() const { return display_; }
  const std::string& busAddress() const { return bus_; }
  Display* x() const { return x_; }

 private:
  Process xvfb_, dbus_, atspi_;
  std::string display_, bus_;
  Display* x_ = nullptr;
};

World& world();

// What the game is started with: the world's display and buses, the
// accessibility modules, and the C locale's messages.
std::map<std::string, std::string> gameEnvironment();

// --- X -------------------------------------------------------------------------

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The viewable top-level windows whose title (_NET_WM_NAME, else WM_NAME) is
// `title`; under a window manager, the client windows inside its frames.
std::vector<Window> windowsTitled(const std::string& title);
std::string titleOf(Window window);
// Geometry in root coordinates.
Rect geometryOf(Window window);
std::vector<Window> childrenOf(Window window);
// The window manager's close command: a WM_DELETE_WINDOW client message.
void sendDelete(Window window);
// Another client's request to the window manager to close `window` (_NET_CLOSE_WINDOW).
void askToClose(Window window);
// Another client's request to the window manager to minimise `window` (WM_CHANGE_STATE).
void askToMinimise(Window window);
// Gives `window` the pointer and the input focus, as a click on it would.
void focus(Window window);
// Press and release of the key with `keycode`, with `modifiers` (keysyms) held.
void tapKeycode(unsigned keycode, const std::vector<unsigned long>& modifiers = {});
// The key that types `keysym` on the current layout (a fresh look at the map).
unsigned keycodeOf(unsigned long keysym);
void pressKeycode(unsigned keycode);
void releaseKeycode(unsigned keycode);

// The atoms of the 32-bit property `name` of `window`, by their names
// (_NET_WM_ALLOWED_ACTIONS, _NET_WM_WINDOW_TYPE).
std::vector<std::string> atomNames(Window window, const std::string& name);
// The window that the window manager has made active (_NET_ACTIVE_WINDOW), or 0.
Window activeWindow();

// The pointer, as a person's mouse moves it: XTest motion and button events.
void movePointer(int x, int y);
void pressButton();
void releaseButton();
// An ordinary click at the centre of `area`: the pointer goes there, the button
// goes down and comes up 60 ms later.
void clickAt(const Rect& area);

// A real window manager (openbox, unless told) on the suite's display, for as
// long as the object lives.
class WindowManager {
 public:
  // Starts it, with `env` added to its environment, and waits until it has
  // taken the screen; false if it did not.
  bool start(const std::string& log, const std::vector<std::string>& command = {"openbox", "--sm-disable"},
             const std::map<std::string, std::string>& env = {});
  ~WindowManager();

 private:
  Process process_;
};

// An image of the screen in 0xRRGGBB pixels.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
Image grab(const Rect& area);
// Writes the image as a PNG file `name`.png in the screenshot folder; its path.
std::string save(const Image& image, const std::string& name);

// --- AT-SPI ------------------------------------------------------------------------

// An owned reference to an accessible object.
class Node {
 public:
  Node() = default;
  explicit Node(AtspiAccessible* object) : object_(object) {}  // takes the reference
  Node(const Node& other) : object_(other.object_ ? static_cast<AtspiAccessible*>(g_object_ref(other.object_)) : nullptr) {}
  Node& operator=(Node other) {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Node() {
    if (object_) g_object_unref(object_);
  }
  explicit operator bool() const { return object_ != nullptr; }
  AtspiAccessible* get() const { return object_; }

  std::string name() const;
  AtspiRole role() const;
  std::string roleName() const;
  int childCount() const;
  Node child(int index) const;
  std::vector<Node> children() const;
  bool hasState(AtspiStateType state) const;
  Rect extents() const;  // screen coordinates
  std::string text() const;  // AtkText's whole text
  // The names of the object's actions.
  std::vector<std::string> actions() const;
  bool doAction(const std::string& action) const;

  // The first object below this one (depth first) with `role` and, if given, `name`.
  Node find(AtspiRole role, const std::string& name = {}, bool anyName = false) const;
  std::vector<Node> findAll(AtspiRole role) const;

 private:
  AtspiAccessible* object_ = nullptr;
};

// The application object of the process `pid` on the accessibility bus, once
// it is there. Its objects are cached by libatspi and kept current by the
// events the suite listens to; turning the cache off makes libatspi call back
// into the bus from inside its event dispatch, which deadlocks.
Node applicationOf(pid_t pid, milliseconds timeout);

// Counts AT-SPI events by type, for the objects whose role is `role`.
class EventCounter {
 public:
  EventCounter(const std::string& type);
  ~EventCounter();
  int count(AtspiRole role) const;
  void reset() { counts_.clear(); }

 private:
  static void onEvent(AtspiEvent* event, void* self);
  AtspiEventListener* listener_;
  std::string type_;
  std::map<int, int> counts_;
};

}  // namespace e2e
