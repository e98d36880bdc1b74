// private-session COMMAND [ARGS...]: runs one test program in a desktop
// session of its own, so that nothing it starts writes into the user's home
// or joins the user's session. ctest runs every test through it.
//
// The session is a fresh folder holding a home and the XDG folders (the
// runtime folder with mode 0700, as a login gives it), and a D-Bus session
// bus on a socket in that runtime folder. Without that bus, libdbus and GIO
// would autolaunch one through dbus-launch and leave its address under
// ~/.dbus; without a runtime folder, the accessibility bridge, dconf and the
// accessibility bus fall back to ~/.cache. The variables that lead to the
// user's own desktop (its display, session manager, accessibility bus, input
// method daemon) are removed, so that a test reaches only the servers it starts.
//
// The wrapper also takes every process that the test leaves behind: it is
// the subreaper of everything the test starts, so an orphan comes back to it.
// A process still running once the test has ended (after a few seconds, in
// which processes that follow their parent out are let go) fails the test,
// naming it, and is killed. Then the bus stops, and the folder goes.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long processes may take to follow the test out (a server that a
// parent-death signal ends, a bus-activated service whose bus is gone).
constexpr auto kLeaving = 10s;

pid_t testPid = -1;

void forward(int signal) {
  if (testPid > 0) kill(testPid, signal);
}

void say(const std::string& text) { std::fprintf(stderr, "private-session: %s\n", text.c_str()); }

// The processes below this one, zombies aside, but for those below `skip`.
std::set<pid_t> descendants(const std::set<pid_t>& skip = {}) {
  std::multimap<pid_t, pid_t> children;  // parent, child
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // pid (comm) state ppid ...: comm may hold blanks and parentheses.
    const auto close = stat.rfind(')');
    char state = 0;
    int parent = 0;
    if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2 ||
        state == 'Z')
      continue;
    children.emplace(parent, std::atoi(name.c_str()));
  }
  std::set<pid_t> below;
  std::vector<pid_t> todo = {getpid()};
  while (!todo.empty()) {
    const pid_t parent = todo.back();
    todo.pop_back();
    const auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      if (skip.count(it->second) || !below.insert(it->second).second) continue;
      todo.push_back(it->second);
    }
  }
  return below;
}

std::string commandOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!line.empty() && line.back() == '\0') line.pop_back();
  for (char& c : line)
    if (c == '\0') c = ' ';
  return line;
}

// Reaps whatever has come back to this process and ended.
void reap() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// Waits until no process is left below this one but those below `keep`; those left.
std::set<pid_t> waitForTheRest(const std::set<pid_t>& keep, Clock::duration timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    reap();
    const std::set<pid_t> left = descendants(keep);
    if (left.empty() || Clock::now() >= end) return left;
    std::this_thread::sleep_for(50ms);
  }
}

void killAll(const std::set<pid_t>& pids) {
  for (const pid_t pid : pids) kill(pid, SIGKILL);
  const auto end = Clock::now() + 2s;
  while (Clock::now() < end) {
    reap();
    const std::set<pid_t> now = descendants();
    bool any = false;
    for (const pid_t pid : pids) any = any || now.count(pid);
    if (!any) break;
    std::this_thread::sleep_for(20ms);
  }
}

// Starts the session bus; its pid, and its address in `address`.
// Its messages go to `log`.
pid_t startBus(const std::string& socket, const std::string& log, std::string& address) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    const std::string print = "--print-address=" + std::to_string(fds[1]);
    const std::string listen = "--address=unix:path=" + socket;
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    const int errors = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(errors >= 0 ? errors : null, 2);
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(), print.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  pollfd pfd{fds[0], POLLIN, 0};
  const auto end = Clock::now() + 20s;
  while (Clock::now() < end && poll(&pfd, 1, 100) >= 0) {
    if (!(pfd.revents & (POLLIN | POLLHUP))) continue;
    char ch;
    if (read(fds[0], &ch, 1) != 1 || ch == '\n') break;
    address += ch;
  }
  close(fds[0]);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: private-session COMMAND [ARGS...]\n");
    return 2;
  }
  std::error_code error;
  std::string folder = (fs::temp_directory_path(error) / "test-session-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    say("cannot make a session folder under " + fs::temp_directory_path(error).string());
    return 1;
  }
  const std::string home = folder + "/home", runtime = folder + "/runtime";
  for (const std::string& dir : {home + "/.config", home + "/.cache", home + "/.local/share", home + "/.local/state"})
    fs::create_directories(dir, error);
  mkdir(runtime.c_str(), 0700);

  // The session's own folders; the rest of the environment is the test's.
  const std::map<std::string, std::string> session = {
      {"HOME", home},
      {"XDG_CONFIG_HOME", home + "/.config"},
      {"XDG_CACHE_HOME", home + "/.cache"},
      {"XDG_DATA_HOME", home + "/.local/share"},
      {"XDG_STATE_HOME", home + "/.local/state"},
      {"XDG_RUNTIME_DIR", runtime},
  };
  for (const auto& [name, value] : session) setenv(name.c_str(), value.c_str(), 1);
  // What would lead a test's process to the user's desktop: each test starts
  // the servers it needs and names them itself.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "AT_SPI_BUS_ADDRESS",
                           "IBUS_ADDRESS", "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE"})
    unsetenv(name);

  prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::string address;
  const pid_t bus = startBus(runtime + "/bus", folder + "/bus.log", address);
  if (bus < 0 || address.empty()) {
    std::ifstream log(folder + "/bus.log");
    say("the session bus did not start (dbus-daemon): " +
        std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>()));
    if (bus > 0) kill(bus, SIGKILL);
    reap();
    fs::remove_all(folder, error);
    return 1;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) signal(sig, forward);
  const pid_t wrapper = getpid();
  testPid = fork();
  if (testPid == 0) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
    // Should the wrapper be killed outright, the test goes with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != wrapper) _exit(127);
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "private-session: cannot run %s: %s\n", argv[1], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  if (testPid < 0) {
    say(std::string("cannot run ") + argv[1] + ": " + std::strerror(errno));
    status = W_EXITCODE(1, 0);
  }
  while (testPid > 0 && waitpid(testPid, &status, 0) < 0 && errno == EINTR) {
  }
  testPid = -1;

  bool clean = true;
  const std::set<pid_t> left = waitForTheRest({bus}, kLeaving);
  if (!left.empty()) {
    clean = false;
    std::string named;
    for (const pid_t pid : left) named += "\n  " + std::to_string(pid) + ": " + commandOf(pid);
    say(std::string(argv[1]) + " left processes running after it ended:" + named);
    killAll(left);
  }
  // The bus's own services (the accessibility bus, dconf) end with it.
  kill(bus, SIGTERM);
  while (waitpid(bus, nullptr, 0) < 0 && errno == EINTR) {
  }
  killAll(waitForTheRest({}, kLeaving));
  fs::remove_all(folder, error);
  if (error) say("could not remove " + folder + ": " + error.message());

  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  return code == 0 && !clean ? 1 : code;
}
