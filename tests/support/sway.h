#pragma once
// A Wayland desktop for one test: sway on its headless backend, with a
// keyboard and a pointer of the test's own on its seat (support/wayland_input.cpp).
//
// sway, not weston: weston's headless backend gives its seat no keyboard and
// takes no virtual devices, where sway takes the virtual keyboard and pointer
// that wlroots offers, tells each window's place and size through its IPC, and
// scales an output by a command. sway refuses to run as root, so under root it
// runs as nobody, in a runtime folder of nobody's; the test's clients, root's,
// reach its socket by its full path in WAYLAND_DISPLAY. It runs without
// Xwayland, so a client that ends up on X11 finds no server at all.
//
// Everything it starts is the test's (support/process.h) and ends with the
// object; its folder, outside the test's home, goes too.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"

namespace testing_support {

class HeadlessSway {
 public:
  struct Options {
    // The XKB layouts of the test's keyboard, which become the keymap that
    // sway hands its clients: "us,ru" gives a Russian second group.
    std::string layout = "us";
    // The output's size in device pixels, and its scale.
    int width = 1024;
    int height = 768;
    int scale = 1;
    // Where sway's own log goes; empty: inside its folder, which goes with it.
    std::string log;
  };

  // A place in the compositor's layout, in logical pixels.
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
  };

  // A client's toplevel as sway sees it: its contents, without sway's border.
  struct Window {
    long id = 0;  // sway's, for as long as the window lives
    pid_t pid = 0;
    std::string title;
    Rect rect;
    bool focused = false;
  };

  HeadlessSway() = default;
  HeadlessSway(const HeadlessSway&) = delete;
  HeadlessSway& operator=(const HeadlessSway&) = delete;
  ~HeadlessSway();

  // Starts sway and the test's devices; false, with why in error(), if either
  // did not come up.
  bool start(const Options& options);
  bool start();
  const std::string& error() const { return error_; }
  // What a client needs in its environment to run on this compositor through
  // GDK's Wayland backend, with no X display to fall back on.
  std::map<std::string, std::string> clientEnvironment() const;
  // WAYLAND_DISPLAY for a client: the socket's full path.
  const std::string& display() const { return display_; }
  // sway's process id, while it runs.
  pid_t pid() const { return sway_.pid(); }

  // Runs sway commands ("output HEADLESS-1 scale 2"); true if each succeeded.
  bool command(const std::string& text);
  // sway's JSON answer to an IPC message of the given type, empty if none came.
  std::string ask(unsigned type, const std::string& payload = {});
  // The toplevels that clients have mapped, from sway's tree.
  std::vector<Window> windows();
  // The first toplevel of `pid` whose title holds `title`, once mapped, within `timeout`.
  std::optional<Window> waitForWindow(pid_t pid, const std::string& title,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The layout's whole area in logical pixels: its outputs together.
  Rect layout();

  // The test's devices; each returns once sway has taken the events in, false
  // (with error()) if it could not. Keys are the keys that type the text, or
  // the named keysym, in the first group, whichever group is locked.
  bool type(const std::string& text);
  bool key(const std::string& keysym);
  bool lockGroup(int group);
  bool movePointer(int x, int y);
  bool click(int x, int y);

  // Ends sway at once, as a compositor that crashes or is shut down goes.
  void stop();

 private:
  bool devices(const std::string& line);
  bool fail(const std::string& why);

  Process sway_;
  Process input_;
  int inputFd_ = -1;
  std::string folder_, runtime_, display_, ipc_, log_, error_;
};

}  // namespace testing_support
