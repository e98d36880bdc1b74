#include "support/watchdog.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

namespace {

// The main thread's stack, taken by the main thread itself in a signal
// handler: no thread can read another's. The handler only fills these and
// posts the semaphore; naming the frames, which allocates, is the watchdog's.
constexpr int kMostFrames = 64;
void* frames[kMostFrames];
int frameCount = 0;
sem_t taken;

void takeStack(int) {
  frameCount = backtrace(frames, kMostFrames);
  sem_post(&taken);
  // The watchdog ends the program.
  for (;;) pause();
}

// "binary(_ZN6TForm1...+0x1c) [0x...]" as "TForm1::...()".
std::string frameName(const char* symbol) {
  std::string line = symbol;
  const std::size_t open = line.find('('), plus = line.find('+', open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return line;
  const std::string mangled = line.substr(open + 1, plus - open - 1);
  int status = -1;
  char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status == 0 && name) line = name;
  std::free(name);
  return line;
}

using Clock = std::chrono::steady_clock;

// The test that is running, and since when; guarded by `running`.
std::mutex running;
std::string runningTest = "no test, before the first";
Clock::time_point testStart = Clock::time_point::max();

class Names : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& test) override {
    const std::lock_guard lock(running);
    runningTest = std::string(test.test_suite_name()) + "." + test.name();
    testStart = Clock::now();
  }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const std::lock_guard lock(running);
    runningTest = "no test, after " + std::string(test.test_suite_name()) + "." + test.name();
    testStart = Clock::time_point::max();
  }
};

[[noreturn]] void bark(pthread_t mainThread, const std::string& what) {
  std::fprintf(stderr, "\nwatchdog: %s: it hangs there.\nThe main thread is at:\n", what.c_str());
  pthread_kill(mainThread, SIGUSR2);
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += 2;
  if (sem_timedwait(&taken, &until) == 0) {
    char** symbols = backtrace_symbols(frames, frameCount);
    // The first frames are the handler's own.
    for (int i = 0; symbols && i < frameCount; ++i) std::fprintf(stderr, "  %s\n", frameName(symbols[i]).c_str());
    std::free(symbols);
  } else {
    std::fprintf(stderr, "  (the main thread did not answer)\n");
  }
  std::fflush(stderr);
  _exit(1);
}

}  // namespace

void startWatchdog() {
  const char* timeout = std::getenv("BRONDAVI_TEST_TIMEOUT");
  const int seconds = timeout ? std::atoi(timeout) : 0;
  if (seconds <= 0) return;
  // No test here takes half of its program's timeout; and the program as a
  // whole is stopped a little before the timeout, so that there is time to speak.
  const auto perTest = std::chrono::milliseconds(seconds * 500);
  const auto perProgram = std::chrono::milliseconds(seconds * 900);
  const auto programStart = Clock::now();
  sem_init(&taken, 0, 0);
  // backtrace() loads its unwinder on its first call, which must not happen
  // in the signal handler.
  void* warmUp[1];
  backtrace(warmUp, 1);
  struct sigaction action {};
  action.sa_handler = takeStack;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR2, &action, nullptr);
  ::testing::UnitTest::GetInstance()->listeners().Append(new Names);
  const pthread_t mainThread = pthread_self();
  std::thread([mainThread, perTest, perProgram, programStart] {
    const auto ran = [](Clock::duration d) {
      return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
    };
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const auto now = Clock::now();
      const std::lock_guard lock(running);
      if (testStart != Clock::time_point::max() && now - testStart > perTest)
        bark(mainThread, runningTest + " has run for " + ran(now - testStart) + ", half its program's timeout");
      if (now - programStart > perProgram)
        bark(mainThread, "the program has run for " + ran(now - programStart) + ", close to its timeout, in " +
                             runningTest);
    }
  }).detach();
}

}  // namespace testing_support
