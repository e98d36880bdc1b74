// The program under valgrind's memcheck: a scripted session (start, play, "?",
// new game, quit) with no memory error and nothing definitely lost, windows
// destroyed by another program, and the X server going away under it, each
// without a memory error.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool...) come after GoogleTest, whose names they would clash with.
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "program/program.h"

namespace {

using program_test::Program;
using namespace std::chrono_literals;

constexpr int kErrorStatus = 99;

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class UnderValgrind : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef BRONDAVI_SANITIZED
    GTEST_SKIP() << "the program is built with sanitizers, which do not run under valgrind";
#endif
    log_ = "/tmp/brondavi-memcheck-" + std::to_string(getpid()) + ".log";
    ASSERT_TRUE(program_.start({"valgrind", "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite",
                                "--errors-for-leak-kinds=definite", "--num-callers=40",
                                "--error-exitcode=" + std::to_string(kErrorStatus),
                                "--suppressions=" BRONDAVI_SOURCE_DIR "/tests/valgrind.supp", "--log-file=" + log_},
                               120s))
        << "the game window never came under valgrind";
  }
  void TearDown() override {
    if (!log_.empty()) std::remove(log_.c_str());
  }
  // The report, once the program has ended.
  std::string report() { return readAll(log_); }

  Program program_;
  std::string log_;
};

TEST_F(UnderValgrind, ScriptedSessionHasNoMemoryErrorAndLosesNothing) {
  program_.focus(program_.gameWindow());
  for (const KeySym k : {XK_a, XK_e, XK_i, XK_o, XK_u}) program_.tap(k);
  program_.tap(XK_F1);
  ASSERT_TRUE(program_.waitForTitle("Brondavi (PAUSA)", 20s));
  program_.tap(XK_F2);
  ASSERT_TRUE(program_.waitForTitle("Brondavi", 20s));
  // "?": F10 selects "File", Right moves to "?".
  program_.tap(XK_F10);
  program_.tap(XK_Right);
  program_.tap(XK_Return);
  const ::Window info = program_.waitForWindow("Brondavi", 20s);
  ASSERT_NE(info, 0u) << "the information window did not open";
  program_.requestClose(info);
  ASSERT_TRUE(program_.waitFor([&] { return program_.windows().size() == 1; }, 20s));
  // "Nuova Partita": F10, Down opens "File" on its first entry.
  program_.tap(XK_F10);
  program_.tap(XK_Down);
  program_.tap(XK_Return);
  for (const KeySym k : {XK_q, XK_w, XK_e, XK_r, XK_t}) program_.tap(k);
  const ::Window game = program_.gameWindow();
  ASSERT_NE(game, 0u);
  program_.requestClose(game);
  const ::Window question = program_.waitForWindow("CHIUSURA", 20s);
  ASSERT_NE(question, 0u);
  program_.focus(question);
  program_.tap(XK_Return);
  const int status = program_.waitExit(60s);
  const std::string text = report();
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << text;
  EXPECT_NE(text.find("ERROR SUMMARY: 0 errors"), std::string::npos) << text;
  const bool nothingLost = text.find("definitely lost:") == std::string::npos ||
                           text.find("definitely lost: 0 bytes in 0 blocks") != std::string::npos;
  EXPECT_TRUE(nothingLost) << text;
}

// Another X client destroys, in turn, the closing question, the information
// window, the loss box and at last the game window.
TEST_F(UnderValgrind, WindowsDestroyedByAnotherProgramLeaveNoMemoryError) {
  const auto onlyTheGameWindow = [&] {
    return program_.waitFor([&] { return program_.windows().size() == 1; }, 20s);
  };
  program_.requestClose(program_.gameWindow());
  const ::Window question = program_.waitForWindow("CHIUSURA", 20s);
  ASSERT_NE(question, 0u) << "no question";
  program_.destroy(question);
  ASSERT_TRUE(onlyTheGameWindow()) << "the question stays";

  program_.focus(program_.gameWindow());
  program_.tap(XK_F10);
  program_.tap(XK_Right);
  program_.tap(XK_Return);
  const ::Window info = program_.waitForWindow("Brondavi", 20s);
  ASSERT_NE(info, 0u) << "the information window did not open";
  program_.destroy(info);
  ASSERT_TRUE(program_.waitForTitle("Brondavi", 20s)) << "the game stays paused";

  // Nobody types: the first letter is lost on the 16th tick, 24 s on.
  const ::Window box = program_.waitForWindow("", 60s);
  ASSERT_NE(box, 0u) << "the loss box never came";
  program_.destroy(box);
  ASSERT_TRUE(onlyTheGameWindow()) << "the loss box stays";

  program_.destroy(program_.gameWindow());
  const int status = program_.waitExit(60s);
  const std::string text = report();
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << text;
  EXPECT_NE(text.find("ERROR SUMMARY: 0 errors"), std::string::npos) << text;
}

TEST_F(UnderValgrind, ServerGoingAwayEndsTheProgramWithoutAMemoryError) {
  program_.disconnect();
  kill(program_.server().pid(), SIGKILL);
  const int status = program_.waitExit(60s);
  const std::string text = report();
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != kErrorStatus)
      << "status " << status << "\n" << text;
  EXPECT_NE(text.find("ERROR SUMMARY: 0 errors"), std::string::npos) << text;
}

}  // namespace
