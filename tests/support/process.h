#pragma once
// A process that a test starts: the built game, an X server, a D-Bus daemon, a
// tool. Each runs in a process group of its own and ends with the test: when
// the test stops it, when the test program ends or is killed by a signal it can
// catch (ctest's timeout, Ctrl-C, a crash), and, through a parent-death signal,
// even when it is killed outright.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

class Process {
 public:
  struct Launch {
    std::vector<std::string> argv;
    // Added to the test's environment; an empty value removes the name.
    std::map<std::string, std::string> env;
    // Where standard output and standard error go; empty: the test's own.
    std::string output;
    // Where standard error alone goes, if not with the output.
    std::string errors;
    // A descriptor that stays open in the child (every other one above 2 is closed).
    int keepFd = -1;
    // Standard descriptors (0, 1, 2) that the child starts with closed, as `2>&-` does.
    std::vector<int> closed;
  };

  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() { stop(); }

  // Starts the process; false if it could not be forked.
  bool start(const Launch& launch);
  pid_t pid() const { return pid_; }
  // Whether the process has not ended yet.
  bool running();
  // Waits up to `timeout` for the process to end; its wait status, or -1.
  int waitExit(std::chrono::milliseconds timeout);
  // The wait status of the process once it has ended, -1 before.
  int status() const { return status_; }
  // Ends the whole group: SIGTERM, then SIGKILL; reaps the leader.
  void stop();
  // Whether any process of the group is still there.
  bool groupAlive() const;

 private:
  pid_t pid_ = -1;
  pid_t group_ = -1;
  int status_ = -1;
};

// Runs a command to its end, output to `output` (the test's own if empty); its
// exit status, or -1 if it did not exit within `timeout`.
int runToEnd(const Process::Launch& launch, std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace testing_support
