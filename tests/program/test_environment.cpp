// What the program must survive in its surroundings: no shared MIME database,
// an embedded icon that cannot be decoded, standard descriptors closed, and
// the desktop's input method without a session bus.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool...) come after GoogleTest, whose names they would clash with.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <X11/keysym.h>

#include "program/program.h"
#include "support/x_icon.h"

namespace {

using program_test::Program;
using namespace std::chrono_literals;

const std::set<long> kIconSizes = {16, 32, 48, 64, 128, 256};

// The square sizes in the window's _NET_WM_ICON, which holds each image as
// its width, its height and then width x height pixels.
std::set<long> iconSizes(Display* dpy, ::Window window) {
  std::set<long> sizes;
  const std::vector<unsigned long> items = testing_support::iconProperty(dpy, window);
  for (std::size_t i = 0; i + 2 <= items.size(); i += 2 + items[i] * items[i + 1])
    if (items[i] == items[i + 1]) sizes.insert(static_cast<long>(items[i]));
  return sizes;
}

// Whether `items` are one image or more, each as long as its width and height
// say, with nothing cut short at the end.
bool wholeImages(const std::vector<unsigned long>& items) {
  std::size_t i = 0;
  while (i + 2 <= items.size()) {
    const unsigned long pixels = items[i] * items[i + 1];
    if (pixels > items.size() - i - 2) return false;
    i += 2 + pixels;
  }
  return !items.empty() && i == items.size();
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string writeFile(const std::string& name, const std::string& text) {
  const std::string path = "/tmp/brondavi-" + std::to_string(getpid()) + "-" + name;
  std::ofstream(path) << text;
  return path;
}

class Environment : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = writeFile("stderr.log", "");
    program_.setStderr(log_);
  }
  void TearDown() override {
    for (const auto& path : files_) std::remove(path.c_str());
    std::remove(log_.c_str());
  }
  std::string file(const std::string& name, const std::string& text) {
    files_.push_back(writeFile(name, text));
    return files_.back();
  }
  // The game sets its icon once its first frame is drawn, a moment after its
  // window appears, and the property may come in several requests, each
  // adding to it; the old-style pixmap is set after it. The icon is there
  // once that pixmap is and the property holds whole images only.
  void waitForIcon() {
    const bool complete = program_.waitFor([&] {
      const ::Window window = program_.gameWindow();
      return testing_support::hasIconPixmap(program_.display(), window) &&
             wholeImages(testing_support::iconProperty(program_.display(), window));
    });
    ASSERT_TRUE(complete) << "no complete icon; its sizes: "
                          << ::testing::PrintToString(iconSizes(program_.display(), program_.gameWindow()));
  }
  void expectQuitWithStatusZero() {
    const int status = program_.quit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
  }

  Program program_;
  std::string log_;
  std::vector<std::string> files_;
};

TEST_F(Environment, StartsWithEveryIconSizeWithoutASharedMimeDatabase) {
  // gdk-pixbuf finds the MIME database through these folders.
  program_.setEnv("XDG_DATA_DIRS", "/nonexistent");
  program_.setEnv("XDG_DATA_HOME", "/nonexistent");
  ASSERT_TRUE(program_.start()) << "no game window; standard error:\n" << readAll(log_);
  ASSERT_NO_FATAL_FAILURE(waitForIcon());
  EXPECT_EQ(iconSizes(program_.display(), program_.gameWindow()), kIconSizes);
  EXPECT_EQ(readAll(log_), "");
  expectQuitWithStatusZero();
}

// The width of the old-style icon pixmap that `window` carries with its mask;
// 0 while it has none.
unsigned iconPixmapWidth(Display* dpy, ::Window window) {
  XWMHints* hints = XGetWMHints(dpy, window);
  unsigned width = 0;
  if (hints && (hints->flags & IconPixmapHint) && hints->icon_pixmap != 0 && (hints->flags & IconMaskHint) &&
      hints->icon_mask != 0) {
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned height = 0, border = 0, depth = 0;
    if (!XGetGeometry(dpy, hints->icon_pixmap, &root, &x, &y, &width, &height, &border, &depth)) width = 0;
  }
  if (hints) XFree(hints);
  return width;
}

// Window managers of the old kind read the icon from the WM hints alone, and
// show the pixmap as it is: each window carries the 48-pixel one (GTK's own is
// drawn from the largest size), the information window too, which is realised
// only as it first opens.
TEST_F(Environment, BothWindowsCarryTheOldStyleIconOfFortyEightPixelsAndItsMask) {
  ASSERT_TRUE(program_.start()) << "no game window; standard error:\n" << readAll(log_);
  ASSERT_NO_FATAL_FAILURE(waitForIcon());
  const ::Window game = program_.gameWindow();
  program_.waitFor([&] { return iconPixmapWidth(program_.display(), game) == 48; });
  EXPECT_EQ(iconPixmapWidth(program_.display(), game), 48u) << "the game window's old-style icon";
  const ::Window info = program_.openInformation();
  ASSERT_NE(info, 0u) << "the information window did not open";
  program_.waitFor([&] { return iconPixmapWidth(program_.display(), info) == 48; }, 2s);
  EXPECT_EQ(iconPixmapWidth(program_.display(), info), 48u) << "the information window's old-style icon";
  program_.requestClose(info);
  ASSERT_TRUE(program_.waitForTitle("Brondavi"));
  expectQuitWithStatusZero();
}

TEST_F(Environment, IconThatCannotBeDecodedIsAWarningAndTheGameStartsWithoutIt) {
  // GLib lets a file stand in for an embedded resource; this one holds no image.
  const std::string junk = file("junk-icon", "not an image");
  program_.setEnv("G_RESOURCE_OVERLAYS", "/org/brondavi/icons/brondavi-32.rgba=" + junk);
  ASSERT_TRUE(program_.start()) << "no game window; standard error:\n" << readAll(log_);
  std::set<long> others = kIconSizes;
  others.erase(32);
  ASSERT_NO_FATAL_FAILURE(waitForIcon());
  EXPECT_EQ(iconSizes(program_.display(), program_.gameWindow()), others);
  const std::string errors = readAll(log_);
  EXPECT_NE(errors.find("WARNING"), std::string::npos) << errors;
  EXPECT_NE(errors.find("/org/brondavi/icons/brondavi-32.rgba"), std::string::npos) << errors;
  expectQuitWithStatusZero();
}

struct Closed {
  const char* name;
  std::vector<int> fds;
};

void PrintTo(const Closed& closed, std::ostream* out) { *out << closed.name; }

class ClosedDescriptors : public Environment, public ::testing::WithParamInterface<Closed> {};

// A theme asking for an engine that is not there makes GTK warn on every
// window it styles, long after the X connection has been opened.
TEST_P(ClosedDescriptors, AreOpenedOnDevNullAndToolkitWarningsStayOutOfTheXConnection) {
  const std::string rc = file("gtkrc",
                              "style \"missing-engine\" { engine \"brondavi-no-such-engine\" {} }\n"
                              "widget \"*\" style \"missing-engine\"\n");
  program_.setEnv("GTK2_RC_FILES", rc);
  for (const int fd : GetParam().fds) program_.closeDescriptor(fd);
  ASSERT_TRUE(program_.start()) << "no game window";
  for (const int fd : GetParam().fds) {
    char target[256] = {};
    const std::string link = "/proc/" + std::to_string(program_.pid()) + "/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    EXPECT_EQ(std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0), "/dev/null") << "descriptor " << fd;
  }
  // The closing question is one more styled window, and so more warnings.
  expectQuitWithStatusZero();
}

INSTANTIATE_TEST_SUITE_P(Program, ClosedDescriptors,
                         ::testing::Values(Closed{"stdin", {0}}, Closed{"stdout", {1}}, Closed{"stderr", {2}},
                                           Closed{"all", {0, 1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The processes whose parent is this test: with the test a subreaper, every
// process that the game started and left behind ends up here.
std::vector<pid_t> childrenOfThisTest() {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("PPid:", 0) == 0 && std::stol(line.substr(5)) == getpid()) children.push_back(std::stoi(name));
  }
  return children;
}

std::string commandOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

// The files and folders below `dir`, one a line.
std::string filesBelow(const std::string& dir) {
  std::string found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) found += entry.path().string() + "\n";
  return found;
}

// The desktop's input method as it is chosen with no session bus running (a
// plain X session, a remote display, ssh -X): by the GTK module setting, or by
// the locale, for which ibus's module offers itself whenever it is installed.
struct Method {
  const char* name;
  const char* module;  // GTK_IM_MODULE; empty: left to the locale
  const char* modifiers;  // XMODIFIERS
};

void PrintTo(const Method& method, std::ostream* out) { *out << method.name; }

class InputMethod : public Environment, public ::testing::WithParamInterface<Method> {
 protected:
  void SetUp() override {
    Environment::SetUp();
    char home[] = "/tmp/brondavi-im-home-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    home_ = home;
    prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
  void TearDown() override {
    // Nothing stays behind this test, whatever the game left.
    for (const pid_t pid : childrenOfThisTest())
      if (pid != program_.server().pid()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    std::filesystem::remove_all(home_);
    Environment::TearDown();
  }
  std::string home_;
};

TEST_P(InputMethod, StartsNothingThatOutlivesTheGameAndKeepsNothingInItsHome) {
  const Method& m = GetParam();
  program_.setEnv("HOME", home_);
  program_.setEnv("XDG_CONFIG_HOME", home_ + "/.config");
  program_.setEnv("XDG_CACHE_HOME", home_ + "/.cache");
  program_.setEnv("XDG_RUNTIME_DIR", "");
  program_.setEnv("DBUS_SESSION_BUS_ADDRESS", "");
  program_.setEnv("IBUS_ADDRESS", "");
  program_.setEnv("GTK_IM_MODULE", m.module);
  program_.setEnv("XMODIFIERS", m.modifiers);
  ASSERT_TRUE(program_.start()) << "no game window; standard error:\n" << readAll(log_);
  // The text box of the information window is where an input method works.
  const ::Window info = program_.openInformation();
  ASSERT_NE(info, 0u) << "the information window did not open";
  program_.focus(info);
  program_.tap(XK_a);
  program_.requestClose(info);
  ASSERT_TRUE(program_.waitForTitle("Brondavi"));
  expectQuitWithStatusZero();

  std::string left;
  for (const pid_t pid : childrenOfThisTest())
    if (pid != program_.server().pid()) left += "\n  " + std::to_string(pid) + ": " + commandOf(pid);
  EXPECT_EQ(left, "") << "the game left processes behind";
  EXPECT_EQ(filesBelow(home_), "");
}

INSTANTIATE_TEST_SUITE_P(Desktop, InputMethod,
                         ::testing::Values(Method{"IbusModule", "ibus", "@im=ibus"},
                                           Method{"ChosenByTheLocale", "", ""},
                                           Method{"Xim", "xim", "@im=ibus"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
