/*
 * Runs the built game as a child of the test on a private Xvfb and drives it through one Xlib
 * connection of the test's own. start() brings up the server if needed, opens that connection and
 * launches the game, after which the window queries, key taps and close requests all go through
 * dpy_. The game window is found by title once and then remembered in game_, so later windows with
 * the same title are not mistaken for it. Every wait is a 10 ms poll of a condition against a
 * deadline.
 */
#include "program/program.h"

#include "support/x_input.h"
#include "support/x_title.h"

#include <X11/keysym.h>
#include <sys/wait.h>

#include <thread>

namespace program_test {

namespace {

// Xlib's default handler would end the test on the first error, such as a window that vanishes
// between XQueryTree and XGetWindowAttributes; this one ignores it.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

Program::Program() = default;

Program::~Program() {
  // The game is stopped before the display is closed.
  process_.stop();
  if (dpy_) XCloseDisplay(dpy_);
}

bool Program::start(const std::vector<std::string>& wrapper, std::chrono::milliseconds wait) {
  // A test that starts the server itself gives its display to others first.
  if (server_.pid() <= 0 && !server_.start()) return false;
  dpy_ = XOpenDisplay(server_.display().c_str());
  if (!dpy_) return false;
  XSetErrorHandler(ignoreErrors);
  testing_support::Process::Launch launch;
  launch.argv = wrapper;
  launch.argv.push_back(BRONDAVI_PROGRAM);
  // Settings from setEnv() are applied after these, so a test can override any of them.
  launch.env = {{"DISPLAY", server_.display()}, {"NO_AT_BRIDGE", "1"}, {"GTK_MODULES", ""}};
  for (const auto& [name, value] : env_) launch.env[name] = value;
  launch.errors = stderr_;
  launch.closed = closed_;
  // The game, and whatever a wrapper starts, live in a process group of their
  // own that ends with the test, even when the test is killed.
  if (!process_.start(launch)) return false;
  pid_ = process_.pid();
  // The wait ends once a viewable top-level window with a game title exists.
  return waitFor([this] { return gameWindow() != 0; }, wait);
}

std::string Program::title(::Window window) { return testing_support::windowTitle(dpy_, window); }

std::vector<Program::Window> Program::windows() {
  std::vector<Window> result;
  ::Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count)) return result;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy_, children[i], &attrs) || attrs.map_state != IsViewable ||
        attrs.override_redirect)
      continue;
    result.push_back({children[i], title(children[i])});
  }
  if (children) XFree(children);
  return result;
}

::Window Program::gameWindow() {
  for (const auto& w : windows()) {
    // Only the first match is kept, so a later window also titled "Brondavi" (the information
    // window) never replaces it; the game window is returned only while it is viewable and
    // top-level.
    if (game_ == 0 && (w.title == "Brondavi" || w.title == "Brondavi (PAUSA)")) game_ = w.id;
    if (w.id == game_) return game_;
  }
  return 0;
}

bool Program::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // done() runs at least once, even with a zero timeout.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

bool Program::waitForTitle(const std::string& wanted, std::chrono::milliseconds timeout) {
  return waitFor([&] {
    const ::Window w = gameWindow();
    return w && title(w) == wanted;
  }, timeout);
}

::Window Program::openInformation() {
  focus(gameWindow());
  tap(XK_F10);
  tap(XK_Right);
  tap(XK_Return);
  return waitForWindow("Brondavi");
}

::Window Program::waitForWindow(const std::string& wanted, std::chrono::milliseconds timeout) {
  ::Window found = 0;
  waitFor([&] {
    const ::Window game = gameWindow();
    // XQueryTree lists children bottom to top, so the last match kept is the topmost.
    for (const auto& w : windows())
      if (w.id != game && w.title == wanted) found = w.id;
    return found != 0;
  }, timeout);
  return found;
}

void Program::focus(::Window window) {
  XRaiseWindow(dpy_, window);
  XSetInputFocus(dpy_, window, RevertToPointerRoot, CurrentTime);
  XSync(dpy_, False);
}

void Program::keyEvent(unsigned keycode, bool press) { testing_support::keyEvent(dpy_, keycode, press); }

void Program::tap(unsigned long keysym) {
  testing_support::tapKeycode(dpy_, testing_support::keycodeOf(dpy_, keysym));
  // The sync sends the XTest events to the server before the test goes on.
  XSync(dpy_, False);
}

void Program::requestClose(::Window window) { testing_support::requestClose(dpy_, window); }

void Program::destroy(::Window window) {
  XDestroyWindow(dpy_, window);
  XSync(dpy_, False);
}

void Program::sync() { XSync(dpy_, False); }

void Program::disconnect() {
  if (dpy_) XCloseDisplay(dpy_);
  // Cleared so that the destructor does not close the connection a second time.
  dpy_ = nullptr;
}

bool Program::alive() { return process_.running(); }

int Program::waitExit(std::chrono::milliseconds timeout) {
  if (!waitFor([this] { return !alive(); }, timeout)) return -1;
  return process_.status();
}

int Program::quit() {
  const ::Window game = gameWindow();
  // No game window or no closing question gives -1, the same value waitExit() gives on timeout.
  if (!game) return -1;
  requestClose(game);
  const ::Window question = waitForWindow("CHIUSURA");
  if (!question) return -1;
  focus(question);
  tap(XK_Return);
  return waitExit();
}

int run(const std::vector<std::string>& args, const std::string& display) {
  testing_support::Process::Launch launch;
  launch.argv = args;
  launch.env = {{"DISPLAY", display}};
  launch.output = "/dev/null";
  return testing_support::runToEnd(launch);
}

}  // namespace program_test
