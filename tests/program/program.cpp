#include "program/program.h"

#include "support/x_title.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace program_test {

namespace {

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

std::vector<char*> argvOf(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

Program::Program() = default;

Program::~Program() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (dpy_) XCloseDisplay(dpy_);
}

bool Program::start(const std::vector<std::string>& wrapper, std::chrono::milliseconds wait) {
  if (!server_.start()) return false;
  dpy_ = XOpenDisplay(server_.display().c_str());
  if (!dpy_) return false;
  XSetErrorHandler(ignoreErrors);
  std::vector<std::string> args = wrapper;
  args.push_back(BRONDAVI_PROGRAM);
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    setenv("DISPLAY", server_.display().c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    unsetenv("GTK_MODULES");
    for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    if (!stderr_.empty()) {
      const int err = open(stderr_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) dup2(err, 2);
    }
    for (const int fd : closed_) close(fd);
    auto argv = argvOf(args);
    execvp(argv[0], argv.data());
    _exit(127);
  }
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
    if (game_ == 0 && (w.title == "Brondavi" || w.title == "Brondavi (PAUSA)")) game_ = w.id;
    if (w.id == game_) return game_;
  }
  return 0;
}

bool Program::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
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

::Window Program::waitForWindow(const std::string& wanted, std::chrono::milliseconds timeout) {
  ::Window found = 0;
  waitFor([&] {
    const ::Window game = gameWindow();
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

void Program::keyEvent(unsigned keycode, bool press) {
  XTestFakeKeyEvent(dpy_, keycode, press ? True : False, CurrentTime);
}

void Program::tap(unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(dpy_, keysym);
  keyEvent(code, true);
  keyEvent(code, false);
  XSync(dpy_, False);
}

void Program::requestClose(::Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy_, window, False, NoEventMask, &event);
  XSync(dpy_, False);
}

void Program::destroy(::Window window) {
  XDestroyWindow(dpy_, window);
  XSync(dpy_, False);
}

void Program::sync() { XSync(dpy_, False); }

void Program::disconnect() {
  if (dpy_) XCloseDisplay(dpy_);
  dpy_ = nullptr;
}

bool Program::alive() {
  if (reaped_) return false;
  if (waitpid(pid_, &status_, WNOHANG) == pid_) {
    reaped_ = true;
    return false;
  }
  return true;
}

int Program::waitExit(std::chrono::milliseconds timeout) {
  if (!waitFor([this] { return !alive(); }, timeout)) return -1;
  return status_;
}

int Program::quit() {
  const ::Window game = gameWindow();
  if (!game) return -1;
  requestClose(game);
  const ::Window question = waitForWindow("CHIUSURA");
  if (!question) return -1;
  focus(question);
  tap(XK_Return);
  return waitExit();
}

int run(const std::vector<std::string>& args, const std::string& display) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    auto argv = argvOf(args);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace program_test
