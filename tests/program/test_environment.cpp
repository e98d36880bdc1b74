// What the program must survive in its surroundings: no shared MIME database,
// an embedded icon that cannot be decoded, and standard descriptors closed.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool...) come after GoogleTest, whose names they would clash with.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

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
  // window appears.
  void waitForIcon() {
    program_.waitFor([&] { return !iconSizes(program_.display(), program_.gameWindow()).empty(); });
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
  waitForIcon();
  EXPECT_EQ(iconSizes(program_.display(), program_.gameWindow()), kIconSizes);
  EXPECT_EQ(readAll(log_), "");
  expectQuitWithStatusZero();
}

// Whether `window` carries the old-style icon pixmap and its mask.
bool hasIconPixmap(Display* dpy, ::Window window) {
  XWMHints* hints = XGetWMHints(dpy, window);
  const bool has = hints && (hints->flags & IconPixmapHint) && hints->icon_pixmap != 0 &&
                   (hints->flags & IconMaskHint) && hints->icon_mask != 0;
  if (hints) XFree(hints);
  return has;
}

// The program's mappings of System V shared memory, as /proc lists them.
std::string sharedMemoryOf(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line, found;
  while (std::getline(maps, line))
    if (line.find("/SYSV") != std::string::npos) found += line + "\n";
  return found;
}

// The old-style icon is drawn without GDK's shared-memory scratch images,
// which would stay attached, 384 KiB of them, for as long as the game runs.
TEST_F(Environment, TheIconIsHandedOverWithoutSharedMemoryLeftBehind) {
  ASSERT_TRUE(program_.start()) << "no game window; standard error:\n" << readAll(log_);
  waitForIcon();
  program_.waitFor([&] { return hasIconPixmap(program_.display(), program_.gameWindow()); });
  EXPECT_TRUE(hasIconPixmap(program_.display(), program_.gameWindow())) << "no old-style icon pixmap and mask";
  EXPECT_EQ(sharedMemoryOf(program_.pid()), "");
  expectQuitWithStatusZero();
}

TEST_F(Environment, IconThatCannotBeDecodedIsAWarningAndTheGameStartsWithoutIt) {
  // GLib lets a file stand in for an embedded resource; this one holds no image.
  const std::string junk = file("junk-icon", "not an image");
  program_.setEnv("G_RESOURCE_OVERLAYS", "/org/brondavi/icons/brondavi-32.rgba=" + junk);
  ASSERT_TRUE(program_.start()) << "no game window; standard error:\n" << readAll(log_);
  std::set<long> others = kIconSizes;
  others.erase(32);
  waitForIcon();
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

}  // namespace
