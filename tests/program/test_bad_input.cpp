// What the program must survive: close requests while a box or the
// information window is open, and the X server going away under it.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool...) come after GoogleTest, whose names they would clash with.
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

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
