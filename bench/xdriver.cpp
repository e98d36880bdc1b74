// Measures programs from the outside, on the display in DISPLAY: start-up
// (exec to the first frame drawn), resident memory after start-up, and
// wake-ups while idle, paused, running and after a loss.
//
//   bench-xdriver startup ROUNDS PROGRAM REFERENCE [accessible]
//   bench-xdriver idle PROGRAM REFERENCE
//   bench-xdriver timed PROGRAM ARGS...   runs PROGRAM with the moment of its
//                                         fork in BENCH_EXEC_MS (bench/phases.h)
//
// The first frame: the driver watches the root window for the program's
// toplevel to be mapped, then reads the window's pixels back every 2 ms. The
// frame counts as drawn at the last change before the picture holds still for
// 300 ms (well before the game's first tick, 1.5 s after showing).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common.h"

namespace {

Display* dpy = nullptr;

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

struct Child {
  pid_t pid = -1;
  Window window = 0;
  double startMs = 0;
  double mappedMs = 0;
  double frameMs = 0;  // first frame drawn, from exec
  bool framed = false;
};

// Waits up to `timeoutMs` for a toplevel (not override-redirect) to be mapped on the root.
Window waitForMap(double timeoutMs) {
  const double deadline = bench::nowMs() + timeoutMs;
  for (;;) {
    while (XPending(dpy)) {
      XEvent event;
      XNextEvent(dpy, &event);
      if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(dpy) && !event.xmap.override_redirect)
        return event.xmap.window;
    }
    const double left = deadline - bench::nowMs();
    if (left <= 0) return 0;
    pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
    poll(&pfd, 1, static_cast<int>(left) + 1);
  }
}

// Waits for `window` to be unmapped or destroyed.
bool waitForUnmap(Window window, double timeoutMs) {
  const double deadline = bench::nowMs() + timeoutMs;
  for (;;) {
    while (XPending(dpy)) {
      XEvent event;
      XNextEvent(dpy, &event);
      if ((event.type == UnmapNotify && event.xunmap.window == window) ||
          (event.type == DestroyNotify && event.xdestroywindow.window == window))
        return true;
    }
    const double left = deadline - bench::nowMs();
    if (left <= 0) return false;
    pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
    poll(&pfd, 1, static_cast<int>(left) + 1);
  }
}

void drain() {
  XSync(dpy, False);
  while (XPending(dpy)) {
    XEvent event;
    XNextEvent(dpy, &event);
  }
}

// A digest of the window's pixels, or 0 when it cannot be read or is one flat colour.
std::uint64_t picture(Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(dpy, window, &attributes) || attributes.map_state != IsViewable) return 0;
  XImage* image = XGetImage(dpy, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return 0;
  std::uint64_t hash = 1469598103934665603ull;
  bool flat = true;
  const auto* data = reinterpret_cast<const unsigned char*>(image->data);
  const std::size_t size = static_cast<std::size_t>(image->bytes_per_line) * image->height;
  const int step = image->bits_per_pixel / 8;
  for (std::size_t i = 0; i < size; ++i) {
    hash = (hash ^ data[i]) * 1099511628211ull;
    if (flat && step > 0 && i >= static_cast<std::size_t>(step) && data[i] != data[i % step]) flat = false;
  }
  XDestroyImage(image);
  return flat ? 0 : hash;
}

Child launch(const std::string& program) {
  Child child;
  drain();
  child.startMs = bench::nowMs();
  child.pid = fork();
  if (child.pid == 0) {
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  child.window = waitForMap(20000);
  child.mappedMs = bench::nowMs() - child.startMs;
  if (!child.window) return child;
  std::uint64_t last = 0;
  double lastChange = bench::nowMs();
  const double giveUp = lastChange + 1300;
  while (bench::nowMs() < giveUp) {
    const std::uint64_t now = picture(child.window);
    if (now != last) {
      last = now;
      lastChange = bench::nowMs();
    } else if (now != 0 && bench::nowMs() - lastChange >= 300) {
      child.framed = true;
      break;
    }
    bench::sleepMs(2);
  }
  child.frameMs = lastChange - child.startMs;
  return child;
}

void stop(Child& child) {
  if (child.pid > 0) {
    kill(child.pid, SIGTERM);
    waitpid(child.pid, nullptr, 0);
    child.pid = -1;
  }
  drain();
}

void key(Window focus, KeySym keysym) {
  XSetInputFocus(dpy, focus, RevertToPointerRoot, CurrentTime);
  const KeyCode code = XKeysymToKeycode(dpy, keysym);
  XTestFakeKeyEvent(dpy, code, True, 0);
  XTestFakeKeyEvent(dpy, code, False, 0);
  XSync(dpy, False);
}

std::string title(Window window) {
  char* name = nullptr;
  std::string text;
  if (XFetchName(dpy, window, &name) && name) text = name;
  if (name) XFree(name);
  return text;
}

// Wake-ups per second of `pid` over `ms`.
double wakeRate(pid_t pid, double ms) {
  const long before = bench::wakeups(pid);
  bench::sleepMs(ms);
  return static_cast<double>(bench::wakeups(pid) - before) * 1000.0 / ms;
}

// `rounds` rounds of one start of each program, the order alternating from
// round to round. The verdict is on the median of the rounds' own ratios, so
// that the machine's drift between rounds cancels out. `accessible` only
// labels the rows: the environment that turns accessibility on is the caller's.
int startup(int rounds, const std::string& program, const std::string& reference, bool accessible) {
  std::vector<double> frame[2], hwm[2], rss[2], priv[2], ratios, runtime, runtimePrivate;
  int failed = 0;
  for (int i = 0; i < rounds; ++i) {
    double ms[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {
      const int which = (i + k) % 2;
      Child child = launch(which == 0 ? program : reference);
      if (!child.framed) {
        ++failed;
        std::fprintf(stderr, "round %d of %s: no steady first frame\n", i, which == 0 ? "brondavi" : "reference");
      } else {
        ms[which] = child.frameMs;
        frame[which].push_back(child.frameMs);
        const bench::Memory memory = bench::readMemory(child.pid);
        hwm[which].push_back(static_cast<double>(memory.hwmKib) / 1024.0);
        rss[which].push_back(static_cast<double>(memory.rssKib) / 1024.0);
        priv[which].push_back(static_cast<double>(memory.privateKib) / 1024.0);
        if (which == 0) {
          runtime.push_back(static_cast<double>(memory.runtimeKib) / 1024.0);
          runtimePrivate.push_back(static_cast<double>(memory.runtimePrivateKib) / 1024.0);
        }
      }
      stop(child);
    }
    if (ms[0] > 0 && ms[1] > 0) ratios.push_back(ms[0] / ms[1]);
  }
  if (ratios.empty()) {
    std::fprintf(stderr, "start-up: no frames measured\n");
    return 1;
  }
  const double ratio = bench::median(ratios);
  bench::row(std::string("start-up, exec → first frame drawn, ms") + (accessible ? ", accessibility on" : "") +
                 " (" + std::to_string(ratios.size()) + " rounds; ratio: median of the rounds' ratios, p25–p75)",
             bench::spread(frame[0]), bench::spread(frame[1]), bench::spread(ratios, 2) + "×", "≤ 1.15×",
             bench::verdict(ratio <= 1.15));
  if (accessible) return 0;
  // Each excess beside the part of it that the C++ runtime's mappings hold,
  // which the program cannot shed while the runtime stays a shared library.
  // What each program held only for a moment: its peak above its resident set.
  const auto moment = [&](int which) {
    std::vector<double> above;
    for (std::size_t i = 0; i < hwm[which].size() && i < rss[which].size(); ++i)
      above.push_back(hwm[which][i] - rss[which][i]);
    return bench::median(above);
  };
  const double peakMoment = moment(0) - moment(1);
  const auto memoryRow = [](const std::string& figure, const std::vector<double>* values,
                            const std::vector<double>& runtime, double limit, double momentMib) {
    const double extra = bench::median(values[0]) - bench::median(values[1]);
    if (limit > 0) bench::memoryFloor(figure, extra, limit, bench::median(runtime), momentMib);
    bench::row(figure, bench::spread(values[0], 2), bench::spread(values[1], 2),
               bench::fixed(bench::median(values[0]) / bench::median(values[1]), 2) + "× (+" +
                   bench::fixed(extra, 2) + " MiB, of which the C++ runtime " +
                   bench::fixed(bench::median(runtime), 2) + ")",
               limit > 0 ? bench::memoryTarget(limit) : "—",
               limit > 0 ? bench::verdict(extra <= limit) : "—");
  };
  memoryRow("peak RSS (VmHWM) after start-up, MiB", hwm, runtime, 3, peakMoment);
  memoryRow("private memory (Private_Clean + Private_Dirty, smaps_rollup) after start-up, MiB", priv,
            runtimePrivate, 1.5, 0);
  memoryRow("RSS (VmRSS) after start-up, MiB", rss, runtime, 0, 0);
  std::printf("REF_HWM_KIB\t%.0f\n", bench::median(hwm[1]) * 1024);
  std::printf("BRONDAVI_HWM_KIB\t%.0f\n", bench::median(hwm[0]) * 1024);
  std::printf("BRONDAVI_RUNTIME_KIB\t%.0f\n", bench::median(runtime) * 1024);
  if (failed) std::fprintf(stderr, "start-up: %d starts without a steady frame left out\n", failed);
  return 0;
}

int idle(const std::string& program, const std::string& reference) {
  Child ref = launch(reference);
  if (!ref.window) return 1;
  bench::sleepMs(500);
  const double refRate = wakeRate(ref.pid, 5000);
  stop(ref);

  Child game = launch(program);
  if (!game.window) return 1;
  const std::string normal = title(game.window);
  key(game.window, XK_F1);
  bench::sleepMs(300);
  if (title(game.window).find("PAUSA") == std::string::npos) {
    std::fprintf(stderr, "idle: F1 did not pause the game (title \"%s\")\n", title(game.window).c_str());
    stop(game);
    return 1;
  }
  const double paused = wakeRate(game.pid, 5000);
  // F2 arms the clock for a full 1.5 s; the window from 0.75 s to 6.75 s after
  // it holds exactly the ticks at 1.5, 3, 4.5 and 6 s.
  key(game.window, XK_F2);
  const double resumed = bench::nowMs();
  bench::sleepMs(750);
  const long before = bench::wakeups(game.pid);
  bench::sleepMs(6000);
  const double perTick = static_cast<double>(bench::wakeups(game.pid) - before) / 4.0;
  // Nobody plays: the 16th tick after F2 finds a letter in the bottom row.
  const Window box = waitForMap(16 * 1500 + 8000 - (bench::nowMs() - resumed));
  if (!box) {
    std::fprintf(stderr, "idle: the game was not lost\n");
    stop(game);
    return 1;
  }
  // The box's own start (focus, a short GTK timeout) settles first; what
  // counts is the state the program then stays in.
  bench::sleepMs(1500);
  const double boxOpen = wakeRate(game.pid, 5000);
  key(box, XK_Return);
  const bool dismissed = waitForUnmap(box, 3000);
  bench::sleepMs(1500);
  const double afterLoss = wakeRate(game.pid, 5000);
  stop(game);
  (void)normal;

  bench::row("idle wake-ups/s, paused (F1)", bench::fixed(paused, 2), bench::fixed(refRate, 2) + " (idle)", "—",
             "0", bench::verdict(paused == 0));
  bench::row("idle wake-ups/s, after a loss, \"Hai perso!\" box open", bench::fixed(boxOpen, 2),
             bench::fixed(refRate, 2) + " (idle)", "—", "0", bench::verdict(boxOpen == 0));
  if (dismissed)
    bench::row("idle wake-ups/s, after a loss, box dismissed", bench::fixed(afterLoss, 2),
               bench::fixed(refRate, 2) + " (idle)", "—", "0", bench::verdict(afterLoss == 0));
  else
    bench::row("idle wake-ups/s, after a loss, box dismissed", "box did not close", "—", "—", "0", "MISSED");
  bench::row("wake-ups per tick while running (1500 ms)", bench::fixed(perTick, 2), "—", "—", "1",
             bench::verdict(perTick <= 1.0));
  return 0;
}

}  // namespace

// Runs `argv` with the moment it was forked, for its first step from exec.
int timed(char** argv) {
  const double forked = bench::nowMs();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("BENCH_EXEC_MS", bench::fixed(forked, 3).c_str(), 1);
    execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "timed") == 0) return timed(argv + 2);
  dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "bench-xdriver: no display\n");
    return 1;
  }
  XSetErrorHandler(ignoreErrors);
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  const std::string mode = argc > 1 ? argv[1] : "";
  int result = 2;
  if (mode == "startup" && (argc == 5 || (argc == 6 && std::strcmp(argv[5], "accessible") == 0)))
    result = startup(std::atoi(argv[2]), argv[3], argv[4], argc == 6);
  else if (mode == "idle" && argc == 4)
    result = idle(argv[2], argv[3]);
  else
    std::fprintf(stderr, "usage: bench-xdriver startup ROUNDS PROGRAM REFERENCE [accessible] | idle PROGRAM REFERENCE | timed PROGRAM ARGS...\n");
  XCloseDisplay(dpy);
  return result;
}
