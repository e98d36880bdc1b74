// The built program as a whole: asked to close by the window manager's close
// command sent through X, it asks its question, carries on after No, and exits
// with status 0 once the answer is Yes.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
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

// Whether process `pid` has ended: gone, or only waiting to be reaped.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

// The driver's game ends with its test, even when the test is killed and has
// no chance to stop it. The test's X server is held stopped meanwhile, so that
// the game cannot end by itself when the server goes with the test.
TEST(ProgramDriver, TheGameEndsWithATestThatIsKilled) {
  for (const int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
      // The test that gets killed: it starts the game, says which it is, and waits.
      close(fds[0]);
      Program program;
      const pid_t pids[2] = {program.start() ? program.pid() : -1, program.server().pid()};
      if (write(fds[1], pids, sizeof pids) != sizeof pids) _exit(1);
      for (;;) pause();
    }
    close(fds[1]);
    pid_t pids[2] = {-1, -1};
    pollfd ready{fds[0], POLLIN, 0};
    if (poll(&ready, 1, 30000) != 1 || read(fds[0], pids, sizeof pids) != sizeof pids) pids[0] = -1;
    close(fds[0]);
    const pid_t game = pids[0], server = pids[1];
    if (game <= 0) {
      kill(test, SIGKILL);
      waitpid(test, nullptr, 0);
      FAIL() << "the game did not start";
    }
    kill(server, SIGSTOP);
    kill(test, signal);
    waitpid(test, nullptr, 0);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!ended(game) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(ended(game)) << "the game (pid " << game << ") outlived its test, killed by " << strsignal(signal);
    if (!ended(game)) kill(game, SIGKILL);
    kill(server, SIGKILL);
  }
}

}  // namespace
