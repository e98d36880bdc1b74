// The built program as a whole: asked to close by the window manager's close
// command sent through X, it asks its question, carries on after No, and exits
// with status 0 once the answer is Yes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <thread>

#include "program/program.h"

// Xlib's macros clash with names in GoogleTest, so the key names come last.
#include <X11/keysym.h>

namespace {

using program_test::Program;
using namespace std::chrono_literals;

TEST(Program, CloseCommandAsksAndYesEndsWithStatusZero) {
  Program program;
  ASSERT_TRUE(program.start());
  const ::Window game = program.gameWindow();
  ASSERT_NE(game, 0u);

  // Escape in the question counts as No: the program goes on.
  program.requestClose(game);
  ::Window question = program.waitForWindow("CHIUSURA");
  ASSERT_NE(question, 0u) << "no question";
  program.focus(question);
  program.tap(XK_Escape);
  ASSERT_TRUE(program.waitFor([&] {
    for (const auto& w : program.windows())
      if (w.title == "CHIUSURA") return false;
    return true;
  })) << "Escape did not answer";
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(program.alive()) << "the program ended after No";
  EXPECT_EQ(program.title(game), "Brondavi");

  // Return takes the default answer, Yes: the program ends with status 0.
  program.requestClose(game);
  question = program.waitForWindow("CHIUSURA");
  ASSERT_NE(question, 0u) << "no second question";
  program.focus(question);
  program.tap(XK_Return);
  const int status = program.waitExit();
  ASSERT_NE(status, -1) << "the program did not end after Yes";
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
