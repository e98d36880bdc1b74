// Windows destroyed by another X client, as window managers, session tools and
// `xdotool windowclose` may do without asking: the program counts a destroyed
// box as its No or its dismissal, ends the showing of a destroyed information
// window, and exits with status 0 when its game window is destroyed.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool...) come after GoogleTest, whose names they would clash with.
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "program/program.h"

namespace {

using program_test::Program;
using namespace std::chrono_literals;

bool onlyTheGameWindow(Program& program) {
  return program.waitFor([&] { return program.windows().size() == 1; });
}

// The program's standard error goes to a file, where the toolkit's complaints
// about dead objects ("invalid unclassed pointer", criticals) would show. GDK
// notes every window destroyed by someone else ("GdkWindow 0x... unexpectedly
// destroyed"): that note says what the test did, so it is left out.
class DestroyedWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = "/tmp/brondavi-destroyed-" + std::to_string(getpid()) + ".log";
    program_.setStderr(log_);
    ASSERT_TRUE(program_.start()) << "no game window; standard error:\n" << errors();
  }
  void TearDown() override { std::remove(log_.c_str()); }

  std::string errors() {
    std::ifstream in(log_);
    std::string text, line;
    while (std::getline(in, line))
      if (!line.empty() && line.find("unexpectedly destroyed") == std::string::npos) text += line + "\n";
    return text;
  }
  // The program is still there after a moment, its standard error is clean,
  // and the closing question still comes and ends it with status 0.
  void expectTheGameGoesOn() {
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(program_.alive()) << "the program ended:\n" << errors();
    const int status = program_.quit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
    EXPECT_EQ(errors(), "");
  }

  Program program_;
  std::string log_;
};

TEST_F(DestroyedWindow, DestroyedClosingQuestionCountsAsNo) {
  program_.requestClose(program_.gameWindow());
  const ::Window question = program_.waitForWindow("CHIUSURA");
  ASSERT_NE(question, 0u) << "no question";
  program_.destroy(question);
  ASSERT_TRUE(onlyTheGameWindow(program_)) << "the question stays";
  EXPECT_EQ(program_.title(program_.gameWindow()), "Brondavi");
  expectTheGameGoesOn();
}

TEST_F(DestroyedWindow, DestroyedLossBoxCountsAsDismissed) {
  // Nobody types: the first letter is lost on the 16th tick, 24 s into the game.
  const ::Window box = program_.waitForWindow("", 40s);
  ASSERT_NE(box, 0u) << "the loss box never came";
  program_.destroy(box);
  ASSERT_TRUE(onlyTheGameWindow(program_)) << "the loss box stays";
  // The game is over, but the window takes its keys again.
  program_.focus(program_.gameWindow());
  program_.tap(XK_F1);
  EXPECT_TRUE(program_.waitForTitle("Brondavi (PAUSA)")) << "F1 does not reach the game";
  expectTheGameGoesOn();
}

TEST_F(DestroyedWindow, DestroyedInformationWindowEndsItsShowingAndALaterOneOpens) {
  const ::Window info = program_.openInformation();
  ASSERT_NE(info, 0u) << "the information window did not open";
  ASSERT_TRUE(program_.waitForTitle("Brondavi (PAUSA)"));
  program_.destroy(info);
  // "?" carries on as after a close: the pause ends.
  EXPECT_TRUE(program_.waitForTitle("Brondavi")) << "the game stays paused";

  const ::Window again = program_.openInformation();
  ASSERT_NE(again, 0u) << "a later \"?\" shows no information window";
  EXPECT_TRUE(program_.waitForTitle("Brondavi (PAUSA)"));
  program_.requestClose(again);
  ASSERT_TRUE(onlyTheGameWindow(program_)) << "the second information window does not close";
  EXPECT_TRUE(program_.waitForTitle("Brondavi"));
  expectTheGameGoesOn();
}

TEST_F(DestroyedWindow, DestroyedGameWindowEndsTheProgramWithStatusZeroAskingNothing) {
  program_.destroy(program_.gameWindow());
  bool asked = false;
  program_.waitFor([&] {
    asked = asked || program_.waitForWindow("CHIUSURA", 0ms) != 0;
    return !program_.alive();
  }, 10s);
  EXPECT_FALSE(asked) << "the closing question came";
  const int status = program_.waitExit(0ms);
  ASSERT_NE(status, -1) << "the program goes on without its window";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
  EXPECT_EQ(errors(), "");
}

}  // namespace
