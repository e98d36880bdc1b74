// What the program must survive: close requests while a box or the
// information window is open, resize notices the X server cannot serve, and
// the X server going away under it.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool...) come after GoogleTest, whose names they would clash with.
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "program/program.h"

namespace {

using program_test::Program;
using namespace std::chrono_literals;

bool questionAppears(Program& program) {
  return program.waitForWindow("CHIUSURA", 700ms) != 0;
}

TEST(BadInput, CloseRequestsToTheGameWindowWhileTheInformationWindowIsOpenDoNothing) {
  Program program;
  ASSERT_TRUE(program.start());
  const ::Window info = program.openInformation();
  ASSERT_NE(info, 0u) << "the information window did not open";
  EXPECT_TRUE(program.waitForTitle("Brondavi (PAUSA)"));
  for (int i = 0; i < 3; ++i) program.requestClose(program.gameWindow());
  EXPECT_FALSE(questionAppears(program)) << "the closing question came over the information window";
  EXPECT_NE(program.waitForWindow("Brondavi", 100ms), 0u) << "the information window went away";
  ASSERT_TRUE(program.alive());
  // Closed as its own close button closes it, the game goes on.
  program.requestClose(info);
  EXPECT_TRUE(program.waitFor([&] { return program.windows().size() == 1; })) << "the information window stays";
  EXPECT_TRUE(program.waitForTitle("Brondavi"));
  const int status = program.quit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
}

TEST(BadInput, CloseRequestsToTheGameWindowWhileTheLossBoxIsOpenDoNothing) {
  Program program;
  ASSERT_TRUE(program.start());
  // Nobody types: the first letter is lost on the 16th tick, 24 s into the game.
  const ::Window box = program.waitForWindow("", 40s);
  ASSERT_NE(box, 0u) << "the loss box never came";
  for (int i = 0; i < 3; ++i) program.requestClose(program.gameWindow());
  EXPECT_FALSE(questionAppears(program)) << "the closing question came over the loss box";
  EXPECT_NE(program.waitForWindow("", 100ms), 0u) << "the loss box went away";
  // Keys typed at the game window go to the box, which Escape dismisses.
  program.focus(program.gameWindow());
  program.tap(XK_Escape);
  EXPECT_TRUE(program.waitFor([&] { return program.windows().size() == 1; })) << "the box stays";
  program.tap(XK_F1);
  EXPECT_TRUE(program.waitForTitle("Brondavi (PAUSA)"));
  const int status = program.quit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
}

// Any client may send the game window a ConfigureNotify of its own, and GDK
// takes the size it announces for the window's: it clips the window's drawing
// to that size, so that a part uncovered later stays blank, and GTK asks for a
// pixmap of that size to draw in, which the server cannot make beyond 32767
// pixels wide or high.
struct FalseSize {
  const char* name;
  int width, height;
};

void PrintTo(const FalseSize& size, std::ostream* out) { *out << size.width << " x " << size.height; }

// The window's pixels, as the screen shows them.
std::vector<unsigned long> pixels(Program& program, ::Window window) {
  XWindowAttributes attributes;
  std::vector<unsigned long> result;
  if (!XGetWindowAttributes(program.display(), window, &attributes)) return result;
  XImage* image = XGetImage(program.display(), window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return result;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) result.push_back(XGetPixel(image, x, y));
  XDestroyImage(image);
  return result;
}

class ResizeNotice : public ::testing::TestWithParam<FalseSize> {};

TEST_P(ResizeNotice, OfAFalseSizeLeavesTheGameRunningAndDrawnWhole) {
  const FalseSize& c = GetParam();
  Program program;
  const std::string errors = "/tmp/brondavi-stderr-" + std::to_string(getpid());
  program.setStderr(errors);
  ASSERT_TRUE(program.start());
  const ::Window game = program.gameWindow();
  // Paused, the window shows the same whenever it is drawn.
  program.focus(game);
  program.tap(XK_F1);
  ASSERT_TRUE(program.waitForTitle("Brondavi (PAUSA)"));
  std::this_thread::sleep_for(300ms);
  const std::vector<unsigned long> before = pixels(program, game);
  XEvent event{};
  event.xconfigure.type = ConfigureNotify;
  event.xconfigure.display = program.display();
  event.xconfigure.event = game;
  event.xconfigure.window = game;
  event.xconfigure.x = 292;
  event.xconfigure.y = 171;
  event.xconfigure.width = c.width;
  event.xconfigure.height = c.height;
  XSendEvent(program.display(), game, False, StructureNotifyMask, &event);
  program.sync();
  // The window draws again at its own size once the server has answered.
  std::this_thread::sleep_for(500ms);
  const auto errorText = [&] {
    std::ifstream in(errors);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  ASSERT_TRUE(program.alive()) << "the program ended after a " << c.width << " x " << c.height
                               << " notice:\n" << errorText();
  // Drawn again whole, as when it has been covered and uncovered, it looks as
  // before.
  XClearArea(program.display(), game, 0, 0, 0, 0, True);
  program.sync();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(pixels(program, game) == before) << "the window is not drawn as before the notice: it is drawn only within the size the notice said";
  program.tap(XK_F2);
  EXPECT_TRUE(program.waitForTitle("Brondavi")) << "the game no longer takes its keys";
  const int status = program.quit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
  EXPECT_EQ(errorText(), "");
  std::remove(errors.c_str());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeNotice,
                         ::testing::Values(FalseSize{"JustTooWide", 32768, 426},
                                           FalseSize{"AsLargeAsTheProtocolGoes", 65535, 65535},
                                           FalseSize{"TooWideAndLow", 32768, 100},
                                           FalseSize{"NarrowAndTooHigh", 100, 32768},
                                           FalseSize{"Smaller", 300, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ServerGone {
  const char* name;
  bool information;  // with the information window open
  int signal;        // how the server ends
};

class XServerGoesAway : public ::testing::TestWithParam<ServerGone> {};

TEST_P(XServerGoesAway, ProgramEndsAtOnceWithAnErrorStatusAndNoCore) {
  const ServerGone& c = GetParam();
  Program program;
  const std::string errors = "/tmp/brondavi-stderr-" + std::to_string(getpid());
  program.setStderr(errors);
  ASSERT_TRUE(program.start());
  if (c.information) {
    ASSERT_NE(program.openInformation(), 0u);
  }
  program.disconnect();
  kill(program.server().pid(), c.signal);
  const int status = program.waitExit(5s);
  ASSERT_NE(status, -1) << "the program still runs 5 s after the X server went away";
  EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_FALSE(WCOREDUMP(status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "exit status " << status;
  // Ending is all it does: no sanitizer report on the way out (in a sanitizer build).
  std::ifstream in(errors);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
  EXPECT_EQ(text.find("runtime error"), std::string::npos) << text;
  std::remove(errors.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XServerGoesAway,
    ::testing::Values(ServerGone{"WhilePlaying", false, SIGKILL}, ServerGone{"ServerStopped", false, SIGTERM},
                      ServerGone{"WithTheInformationWindowOpen", true, SIGKILL}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
