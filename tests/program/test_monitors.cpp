// The game on screens made of several monitors, and on a screen that shrinks
// while it runs: the X server is Xephyr, nested in a private Xvfb, which can
// show two monitors side by side (Xinerama) or change its size as xrandr asks.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool...) come after GoogleTest, whose names they would clash with.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/x_input.h"
#include "support/x_title.h"
#include "support/xvfb.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Process;

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  bool inside(const Area& bounds) const {
    return x >= bounds.x && y >= bounds.y && x + width <= bounds.x + bounds.width &&
           y + height <= bounds.y + bounds.height;
  }
};

std::ostream& operator<<(std::ostream& out, const Area& a) {
  return out << a.width << " x " << a.height << " at (" << a.x << ", " << a.y << ")";
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Xephyr on a private Xvfb, with `options` for its screens, and the game on it.
class NestedDesktop : public ::testing::Test {
 protected:
  void TearDown() override {
    game_.stop();
    if (display_) XCloseDisplay(display_);
    xephyr_.stop();
  }

  // The game straight on the private Xvfb, whose one monitor xrandr can change.
  void startOnHost() {
    ASSERT_TRUE(host_.start("2400x1100x24")) << "no Xvfb";
    name_ = host_.display();
    display_ = XOpenDisplay(name_.c_str());
    ASSERT_NE(display_, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    launchGame();
  }

  void launchGame() {
    Process::Launch game;
    game.argv = {BRONDAVI_PROGRAM};
    game.env = {{"DISPLAY", name_}, {"NO_AT_BRIDGE", "1"}, {"GTK_MODULES", ""}};
    ASSERT_TRUE(game_.start(game));
    ASSERT_TRUE(waitFor([&] { return (window_ = windowTitled("Brondavi")) != 0; }, 20s)) << "no game window";
  }

  void start(const std::vector<std::string>& options) {
    ASSERT_TRUE(host_.start("2400x1100x24")) << "no Xvfb";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Process::Launch launch;
    launch.argv = {"Xephyr", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset"};
    launch.argv.insert(launch.argv.end(), options.begin(), options.end());
    launch.env = {{"DISPLAY", host_.display()}};
    launch.output = "/dev/null";
    launch.keepFd = fds[1];
    ASSERT_TRUE(xephyr_.start(launch));
    close(fds[1]);
    // The server writes its display number once it takes clients.
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    char ch = 0;
    while (poll(&pfd, 1, 10000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xephyr did not start";
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
    ASSERT_NE(display_, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    launchGame();
  }

  // The viewable top-level window titled `title`, other than `except`; 0 if none.
  Window windowTitled(const std::string& title, Window except = 0) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      if (children[i] == except || !XGetWindowAttributes(display_, children[i], &attributes) ||
          attributes.map_state != IsViewable || attributes.override_redirect)
        continue;
      if (testing_support::windowTitle(display_, children[i]) == title) found = children[i];
    }
    if (children) XFree(children);
    return found;
  }

  Area areaOf(Window window) {
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display_, window, &root, &x, &y, &width, &height, &border, &depth);
    XTranslateCoordinates(display_, window, root, 0, 0, &x, &y, &child);
    return {x, y, static_cast<int>(width), static_cast<int>(height)};
  }

  // The screen's size as the server has it now (Xlib's own figures are those
  // of when the connection was opened).
  Area screen() { return areaOf(DefaultRootWindow(display_)); }

  void tap(KeySym keysym) {
    testing_support::tapKeycode(display_, testing_support::keycodeOf(display_, keysym));
    XSync(display_, False);
  }

  // "?" from the keyboard: F10 opens the menu bar on "File", Right moves to "?".
  Window openInformation() {
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    tap(XK_F10);
    tap(XK_Right);
    tap(XK_Return);
    Window info = 0;
    waitFor([&] { return (info = windowTitled("Brondavi", window_)) != 0; });
    return info;
  }

  testing_support::Xvfb host_;
  Process xephyr_, game_;
  std::string name_;
  Display* display_ = nullptr;
  Window window_ = 0;
};

// Two monitors side by side, as Xinerama tells them: 1280 x 1024, then 1024 x
// 768 to its right.
TEST_F(NestedDesktop, TheInformationWindowOpensAtItsPlaceOnTheMonitorThatHoldsTheGame) {
  start({"-screen", "1280x1024", "-screen", "1024x768", "+xinerama", "-extension", "RANDR"});
  ASSERT_EQ(screen().width, 2304) << "Xephyr did not put the monitors side by side";
  const Area second{1280, 0, 1024, 768};
  // The player takes the game over to the second monitor.
  XMoveWindow(display_, window_, 1280 + 150, 100);
  XSync(display_, False);
  ASSERT_TRUE(waitFor([&] { return areaOf(window_).x == 1280 + 150; })) << areaOf(window_);
  std::this_thread::sleep_for(200ms);

  const Window info = openInformation();
  ASSERT_NE(info, 0u) << "the information window did not open";
  const Area placed = areaOf(info);
  EXPECT_EQ(placed.x, 1280 + 367) << placed;
  EXPECT_EQ(placed.y, 283) << placed;
  EXPECT_TRUE(placed.inside(second)) << placed;
}

TEST_F(NestedDesktop, BothWindowsStayWholeOnAScreenThatShrinks) {
  start({"-screen", "1280x1024", "-resizeable"});
  const Window info = openInformation();
  ASSERT_NE(info, 0u) << "the information window did not open";
  ASSERT_TRUE(areaOf(window_).inside(screen()));

  Process::Launch xrandr;
  xrandr.argv = {"xrandr", "-display", name_, "-s", "640x480"};
  xrandr.output = "/dev/null";
  ASSERT_EQ(testing_support::runToEnd(xrandr), 0) << "xrandr could not shrink the screen";
  ASSERT_TRUE(waitFor([&] { return screen().width == 640; })) << "the screen is still " << screen().width << " wide";
  EXPECT_TRUE(waitFor([&] { return areaOf(window_).inside(screen()); }))
      << "the game window is " << areaOf(window_) << " on a screen of 640 x 480";
  EXPECT_TRUE(waitFor([&] { return areaOf(info).inside(screen()); }))
      << "the information window is " << areaOf(info) << " on a screen of 640 x 480";
}

// Two heads that only Xinerama tells of: RandR answers too, and reports the
// first head alone, as Xephyr's does.
TEST_F(NestedDesktop, OnHeadsThatOnlyXineramaTellsOfTheInformationWindowAndTheQuestionOpenOnTheGamesHead) {
  start({"-screen", "800x600", "-screen", "1024x768", "+xinerama"});
  ASSERT_EQ(screen().width, 1824) << "Xephyr did not put the heads side by side";
  const Area second{800, 0, 1024, 768};
  XMoveWindow(display_, window_, 800 + 150, 100);
  XSync(display_, False);
  ASSERT_TRUE(waitFor([&] { return areaOf(window_).x == 800 + 150; })) << areaOf(window_);
  std::this_thread::sleep_for(200ms);

  const Window info = openInformation();
  ASSERT_NE(info, 0u) << "the information window did not open";
  const Area placed = areaOf(info);
  EXPECT_EQ(placed.x, 800 + 367) << placed;
  EXPECT_TRUE(placed.inside(second)) << placed;
  testing_support::requestClose(display_, info);
  ASSERT_TRUE(waitFor([&] { return windowTitled("Brondavi", window_) == 0; })) << "the information window stays";

  // The closing question opens over the game, on its head.
  testing_support::requestClose(display_, window_);
  Window question = 0;
  ASSERT_TRUE(waitFor([&] { return (question = windowTitled("CHIUSURA")) != 0; })) << "no closing question";
  EXPECT_TRUE(areaOf(question).inside(second)) << "the question is " << areaOf(question);
}

// A monitor that shrinks, as when one of two is switched off, while the X
// screen keeps its size: only the monitors change.
TEST_F(NestedDesktop, AWindowOnAMonitorThatShrinksAtTheSameScreenSizeMovesOntoWhatIsLeft) {
  startOnHost();
  XMoveWindow(display_, window_, 1400, 500);
  XSync(display_, False);
  ASSERT_TRUE(waitFor([&] { return areaOf(window_).x == 1400; })) << areaOf(window_);
  const Area before = screen();
  const auto xrandr = [&](const std::vector<std::string>& args) {
    Process::Launch launch;
    launch.argv = {"xrandr", "-display", name_};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.output = "/dev/null";
    return testing_support::runToEnd(launch);
  };
  ASSERT_EQ(xrandr({"--newmode", "brondavi-640x480", "25", "640", "656", "752", "800", "480", "490", "492", "525"}), 0);
  ASSERT_EQ(xrandr({"--addmode", "screen", "brondavi-640x480"}), 0);
  ASSERT_EQ(xrandr({"--fb", std::to_string(before.width) + "x" + std::to_string(before.height), "--output", "screen",
                    "--mode", "brondavi-640x480"}),
            0)
      << "xrandr could not shrink the monitor";
  ASSERT_EQ(screen().width, before.width) << "the screen changed its size";
  const Area monitor{0, 0, 640, 480};
  EXPECT_TRUE(waitFor([&] { return areaOf(window_).inside(monitor); }))
      << "the game window is " << areaOf(window_) << " with the only monitor at " << monitor;
}

}  // namespace
