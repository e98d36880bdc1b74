#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The process groups alive, for the signal handler: a test program that is
// killed (by ctest's timeout, or Ctrl-C) or crashes still takes them with it.
constexpr int kMaxGroups = 32;
volatile sig_atomic_t liveGroups[kMaxGroups] = {};

void rememberGroup(pid_t group) {
  for (auto& slot : liveGroups) {
    if (slot == 0) {
      slot = group;
      return;
    }
  }
}

void forgetGroup(pid_t group) {
  for (auto& slot : liveGroups)
    if (slot == group) slot = 0;
}

void killEverything(int signal) {
  for (auto& slot : liveGroups)
    if (slot > 0) kill(-slot, SIGKILL);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void installSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE})
    ::signal(sig, killEverything);
}

}  // namespace

bool Process::start(const Launch& launch) {
  // Everything the child needs is made before the fork.
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) all[std::string(static_cast<const char*>(*e), eq)] = eq + 1;
  }
  for (const auto& [key, value] : launch.env) {
    if (value.empty()) all.erase(key);
    else all[key] = value;
  }
  std::vector<std::string> envStrings;
  for (const auto& [key, value] : all) envStrings.push_back(key + "=" + value);
  std::vector<char*> envp, args;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = launch.argv;
  for (auto& s : argCopy) args.push_back(s.data());
  args.push_back(nullptr);
  if (args.size() < 2) return false;

  installSignalHandlers();
  status_ = -1;
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    setpgid(0, 0);
    // Should the test die without its handlers (SIGKILL), the child goes too;
    // a test that died before this line is caught by the parent check.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    if (!launch.output.empty()) {
      const int out = open(launch.output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(out >= 0 ? out : in, 1);
      dup2(out >= 0 ? out : in, 2);
    }
    if (!launch.errors.empty()) {
      const int err = open(launch.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) dup2(err, 2);
    }
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != launch.keepFd) close(fd);
    for (const int fd : launch.closed) close(fd);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  // Set from both sides, so that the group exists before either goes on.
  setpgid(pid_, pid_);
  group_ = pid_;
  rememberGroup(group_);
  return true;
}

bool Process::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    status_ = status;
    pid_ = -1;
    return false;
  }
  return r == 0;
}

int Process::waitExit(milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (running()) {
    if (Clock::now() >= end) return -1;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return status_;
}

void Process::stop() {
  if (group_ <= 0) return;
  if (running()) {
    kill(-group_, SIGTERM);
    if (waitExit(milliseconds(3000)) == -1) {
      kill(-group_, SIGKILL);
      waitpid(pid_, &status_, 0);
      pid_ = -1;
    }
  }
  // The leader is gone; anything it left behind in its group goes too.
  kill(-group_, SIGKILL);
  for (int i = 0; i < 100 && groupAlive(); ++i) std::this_thread::sleep_for(milliseconds(10));
  forgetGroup(group_);
}

bool Process::groupAlive() const {
  if (group_ <= 0 || kill(-group_, 0) != 0) return false;
  // A process that is only waiting to be reaped (by an init that may never do
  // it) is gone for what matters here.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
    FILE* f = std::fopen((entry.path() / "stat").c_str(), "r");
    if (!f) continue;
    char buffer[512] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    // pid (comm) state ppid pgrp ...
    const char* close = std::strrchr(buffer, ')');
    if (!n || !close) continue;
    char state = 0;
    int ppid = 0, pgrp = 0;
    if (std::sscanf(close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 && pgrp == group_ && state != 'Z')
      return true;
  }
  return false;
}

int runToEnd(const Process::Launch& launch, milliseconds timeout) {
  Process process;
  if (!process.start(launch)) return -1;
  const int status = process.waitExit(timeout);
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
