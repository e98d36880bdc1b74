// The built program as a whole: started on the test's display, asked to close
// by the window manager's close command sent through X, it asks its question
// and exits with status 0 once the answer is Yes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

// Xlib's macros (None, Bool, Status) clash with names in GoogleTest, so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10000ms) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The program, run as a child process on the test's display.
class Program {
 public:
  Program() {
    pid_ = fork();
    if (pid_ == 0) {
      // Should the test die, the program goes with it rather than holding the
      // test's output open.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      execl(BRONDAVI_BINARY, BRONDAVI_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  // The wait status once the program has ended, or nothing while it runs.
  std::optional<int> status() {
    if (!status_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

class X {
 public:
  // The program's windows come and go while they are looked at, so an error
  // about a window that has just gone is expected; GDK's own handler, which
  // Xlib keeps for the whole process, would end the test on it.
  X() : display_(XOpenDisplay(nullptr)), previous_(XSetErrorHandler(ignoreError)) {}
  ~X() {
    if (display_) XCloseDisplay(display_);
    XSetErrorHandler(previous_);
  }
  Display* display() const { return display_; }

  // A top-level window on the screen titled `title`, or 0.
  Window findViewable(const std::string& title) const {
    XSync(display_, False);
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable)
        continue;
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) && name) {
        if (title == name) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }

  // The window manager's close command: WM_DELETE_WINDOW through WM_PROTOCOLS.
  void sendDeleteWindow(Window window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

  // Presses and releases `keysym` in `window`.
  void sendKey(Window window, KeySym keysym) const {
    XEvent event{};
    event.xkey.display = display_;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display_);
    event.xkey.subwindow = 0;
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode(display_, keysym);
    event.xkey.state = 0;
    event.xkey.type = KeyPress;
    XSendEvent(display_, window, True, KeyPressMask, &event);
    event.xkey.type = KeyRelease;
    XSendEvent(display_, window, True, KeyReleaseMask, &event);
    XFlush(display_);
  }

 private:
  static int ignoreError(Display*, XErrorEvent*) { return 0; }

  Display* display_;
  XErrorHandler previous_;
};

TEST(Program, CloseCommandAsksAndYesEndsWithStatusZero) {
  X x;
  ASSERT_NE(x.display(), nullptr);
  Program program;
  ASSERT_TRUE(program.started());

  Window game = 0;
  ASSERT_TRUE(waitFor([&] { return (game = x.findViewable("Brondavi")) != 0 || program.status(); }));
  ASSERT_FALSE(program.status()) << "the program ended by itself";
  ASSERT_NE(game, 0u);

  // Escape in the question counts as No: the program goes on.
  x.sendDeleteWindow(game);
  Window question = 0;
  ASSERT_TRUE(waitFor([&] { return (question = x.findViewable("CHIUSURA")) != 0; })) << "no question";
  x.sendKey(question, XK_Escape);
  ASSERT_TRUE(waitFor([&] { return x.findViewable("CHIUSURA") == 0; })) << "Escape did not answer";
  std::this_thread::sleep_for(300ms);
  ASSERT_FALSE(program.status()) << "the program ended after No";
  EXPECT_EQ(x.findViewable("Brondavi"), game);

  // Return takes the default answer, Yes: the program ends with status 0.
  x.sendDeleteWindow(game);
  ASSERT_TRUE(waitFor([&] { return (question = x.findViewable("CHIUSURA")) != 0; })) << "no second question";
  x.sendKey(question, XK_Return);
  ASSERT_TRUE(waitFor([&] { return program.status().has_value(); })) << "the program did not end after Yes";
  const int status = *program.status();
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
