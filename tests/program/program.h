#pragma once
// The built program, run as a user runs it, on a private Xvfb, driven through
// XTest and watched through Xlib like any other X client would.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/xvfb.h"

namespace program_test {

using namespace std::chrono_literals;

class Program {
 public:
  Program();
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Starts the program, with `wrapper` in front of it (strace, valgrind...),
  // and waits until its game window is on the screen. False if it never came.
  bool start(const std::vector<std::string>& wrapper = {}, std::chrono::milliseconds wait = 20s);
  // Environment settings for the program, given before start().
  void setEnv(const std::string& name, const std::string& value) { env_.emplace_back(name, value); }
  // Where the program's standard error goes (the test's own by default).
  void setStderr(const std::string& path) { stderr_ = path; }
  // Starts the program with descriptor `fd` (0, 1 or 2) closed, as `2>&-` does.
  void closeDescriptor(int fd) { closed_.push_back(fd); }
  pid_t pid() const { return pid_; }
  Display* display() const { return dpy_; }
  // The program's X server; a test may start it before start(), to hand its display to other programs.
  testing_support::Xvfb& server() { return server_; }
  const std::string& displayName() const { return server_.display(); }

  // The mapped top-level windows, with their titles.
  struct Window {
    ::Window id;
    std::string title;
  };
  std::vector<Window> windows();
  // The game window, the first window the program mapped; 0 if not mapped.
  ::Window gameWindow();
  std::string title(::Window window);
  // Waits until `done` holds; false on timeout.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);
  bool waitForTitle(const std::string& title, std::chrono::milliseconds timeout = 5s);
  // Waits for a mapped window other than the game window whose title is
  // `title`, and returns it (0 on timeout).
  ::Window waitForWindow(const std::string& title, std::chrono::milliseconds timeout = 5s);
  // "?" from the keyboard (F10 opens the menu bar on "File", Right moves to
  // "?"); returns the information window (0 on timeout).
  ::Window openInformation();

  // The keyboard focus on `window`, as a window manager would set it.
  void focus(::Window window);
  // A key press and release through XTest, for the key that types `keysym`.
  void tap(unsigned long keysym);
  void keyEvent(unsigned keycode, bool press);
  // The window manager's close command (WM_DELETE_WINDOW).
  void requestClose(::Window window);
  // Destroys `window` from this connection, as another program may.
  void destroy(::Window window);
  void sync();
  // Closes this test's own connection to the server, before the server is stopped.
  void disconnect();

  // Whether the process is still running.
  bool alive();
  // Waits for the process to end; its wait status, or -1 on timeout.
  int waitExit(std::chrono::milliseconds timeout = 10s);
  // Answers the closing question with Yes and waits for the exit status.
  int quit();

 private:
  testing_support::Xvfb server_;
  Display* dpy_ = nullptr;
  testing_support::Process process_;
  pid_t pid_ = -1;
  ::Window game_ = 0;
  std::vector<std::pair<std::string, std::string>> env_;
  std::string stderr_;
  std::vector<int> closed_;
};

// Runs a command line (no shell) with DISPLAY set; its exit status.
int run(const std::vector<std::string>& argv, const std::string& display);

}  // namespace program_test
