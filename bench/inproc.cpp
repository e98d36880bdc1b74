// In-process figures, each with the game started as the program starts it:
//
//   bench-inproc ticks REF_HWM_KIB PROGRAM_HWM_KIB PROGRAM_RUNTIME_KIB
//                                                    tick accuracy on the real GLib clock, and
//                                                    peak memory after 1000 real ticks at 100 ms
//   bench-inproc soak TICKS                          resident memory over a long game (manual clock)
//   bench-inproc latency PRESSES                     XTest key press → end of the board's repaint
//   bench-inproc callgrind                           one tick and one key press, for callgrind's counts
//   bench-inproc phases                              where start-up time goes, step by step (phases.h)
//   bench-inproc by-ear PACE LETTERS                 a game at PACE ms a tick for a screen reader
//                                                    beside it: each new letter on standard output
//
// A scripted player keeps every game going: after each tick it types the
// letters that have come down to row 13 or lower, and it starts a new game
// from the menu before the score comes near the win.
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "common.h"
// Before game_driver.h: Xlib's macros would clash with GoogleTest's names.
#include "support/manual_clock.h"
#include "game_driver.h"
#include "phases.h"
// After the game's headers, for the same reason as in game_driver.h.
#include "support/x_input.h"

namespace {

// GLib timeouts, as the program's own clock uses them, that note when each
// countdown was started and when it fired. With a pace, every countdown runs
// that long whatever the game asks: a 100 ms clock without 140 points to play
// first, and without the level steps changing it.
class PacedSource final : public forms::TimeSource {
 public:
  std::uint32_t pace = 0;  // 0: as the game asks
  // Told after each tick's handler: how late it fired against start + interval.
  std::function<void(double lateMs)> onTick;

  Id start(std::uint32_t ms, std::function<void()> due) override {
    auto* pending = new Pending{this, 0, pace ? pace : ms, bench::nowMs(), std::move(due)};
    pending->id = g_timeout_add_full(G_PRIORITY_DEFAULT, pending->ms, fire, pending, release);
    live_.insert(pending->id);
    return pending->id;
  }
  void cancel(Id id) override {
    const auto gid = static_cast<guint>(id);
    if (live_.erase(gid) > 0) g_source_remove(gid);
  }

 private:
  struct Pending {
    PacedSource* source;
    guint id;
    std::uint32_t ms;
    double startedMs;
    std::function<void()> due;
  };
  static gboolean fire(gpointer data) {
    const double firedMs = bench::nowMs();
    auto* pending = static_cast<Pending*>(data);
    pending->source->live_.erase(pending->id);
    auto due = pending->due;
    due();
    if (pending->source->onTick) pending->source->onTick(firedMs - pending->startedMs - pending->ms);
    return G_SOURCE_REMOVE;
  }
  static void release(gpointer data) { delete static_cast<Pending*>(data); }

  std::unordered_set<guint> live_;
};

Display* xdisplay() { return gdk_x11_get_default_xdisplay(); }

void focusGame() {
  XSetInputFocus(xdisplay(), GDK_WINDOW_XID(gtk_widget_get_window(bench::gameWindow())), RevertToParent,
                 CurrentTime);
  XSync(xdisplay(), False);
}

// Presses and releases the key of `letter` through the X server.
void xtestLetter(char letter) {
  testing_support::tapKeycode(xdisplay(), testing_support::keycodeOf(xdisplay(), XK_a + (letter - 'A')));
}

// Types each letter from row 12 down, once, as a player saving the game would:
// the X server's key presses come back through the event loop well before the
// next tick.
void typeTheLowLetters(const forms::StringGrid& grid) {
  std::string typed;
  for (int r = grid.RowCount() - 1; r >= 12; --r)
    for (int c = 0; c < grid.ColCount(); ++c) {
      const std::string& text = grid.Cells(c, r);
      if (!isEmptyCell(text) && typed.find(text[0]) == std::string::npos) {
        typed += text[0];
        xtestLetter(text[0]);
      }
    }
}

pid_t spinner() {
  const pid_t pid = fork();
  if (pid == 0) {
    volatile unsigned long n = 0;
    for (;;) n = n + 1;
  }
  return pid;
}

void stopSpinner(pid_t pid) {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// Answers the "Hai perso!" box should the scripted player ever lose (the
// tick's handler waits in it), and gives up loudly if a phase overruns.
double watchdogDeadline = 0;
gboolean watchdog(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next)
    if (GTK_IS_MESSAGE_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
      gtk_dialog_response(GTK_DIALOG(it->data), GTK_RESPONSE_OK);
  g_list_free(windows);
  if (watchdogDeadline > 0 && bench::nowMs() > watchdogDeadline) {
    std::fprintf(stderr, "bench-inproc: phase overran (a game lost or the clock stopped); giving up\n");
    _exit(1);
  }
  return G_SOURCE_CONTINUE;
}

// The peak after the ticks may lie this far above the reference's after start-up.
constexpr double kPeakLimitMib = 3;

int ticks(int argc, char** argv, double refHwmKib, double programHwmKib, double programRuntimeKib) {
  PacedSource source;
  bench::startGame(argc, argv, &source);
  focusGame();
  const bench::Memory atStart = bench::readMemory(getpid());
  g_timeout_add(500, watchdog, nullptr);

  std::vector<double> late;
  int losses = 0;
  source.onTick = [&late, &losses](double lateMs) {
    late.push_back(lateMs);
    if (Form1->livelloDifficolta() == 0) {
      // Lost after all (the watchdog answered the box): a new game, counted.
      ++losses;
      gtk_menu_item_activate(Form1->MenuItem2.widget());
      return;
    }
    typeTheLowLetters(Form1->Griglia);
    bench::newGameIfNearTheWin();
  };

  struct Phase {
    const char* name;
    std::uint32_t pace;
    std::size_t count;
    bool busy;
  };
  const Phase phases[] = {
      {"100 ms, idle", 100, 1000, false},
      {"100 ms, other core busy", 100, 300, true},
      {"1500 ms, idle", 0, 20, false},
      {"1500 ms, other core busy", 0, 20, true},
  };
  bench::Memory afterTicks;
  for (const Phase& phase : phases) {
    const pid_t spin = phase.busy ? spinner() : -1;
    source.pace = phase.pace;
    // A new game from the menu: the clock starts afresh at the phase's pace.
    gtk_menu_item_activate(Form1->MenuItem2.widget());
    late.clear();
    const double interval = phase.pace ? phase.pace : 1500;
    watchdogDeadline = bench::nowMs() + (static_cast<double>(phase.count) + 10) * interval * 1.5 + 5000;
    while (late.size() < phase.count) gtk_main_iteration_do(TRUE);
    watchdogDeadline = 0;
    stopSpinner(spin);
    if (losses) std::fprintf(stderr, "bench-inproc: the scripted player lost %d games (%s)\n", losses, phase.name);
    losses = 0;
    if (&phase == &phases[0]) afterTicks = bench::readMemory(getpid());
    std::vector<double> abs;
    for (const double v : late) abs.push_back(v < 0 ? -v : v);
    const double p99 = bench::percentile(abs, 99);
    bench::row(std::string("tick error vs interval + handler, ") + phase.name + ", n=" +
                   std::to_string(late.size()) + (late.size() < 100 ? " (p99 ≈ max)" : "") + ": mean / p50 / p99 ms",
               bench::fixed(bench::mean(late), 2) + " / " + bench::fixed(bench::median(late), 2) + " / " +
                   bench::fixed(p99, 2), "—", "—", "p99 ≤ 2 ms",
               bench::verdict(p99 <= 2.0));
  }
  // This process carries the bench's own code and libraries besides the game,
  // so its peak is not the program's: what the ticks add to it is. The figure
  // is the installed program's own peak after start-up plus that growth.
  const double grownKib = static_cast<double>(afterTicks.hwmKib - atStart.hwmKib);
  const double peakKib = programHwmKib + grownKib;
  const double extra = (peakKib - refHwmKib) / 1024.0;
  bench::row("peak RSS (VmHWM) after 1000 real ticks at 100 ms: the program's own after start-up + what the ticks "
             "added in process, MiB",
             bench::fixed(peakKib / 1024.0, 2) + " = " + bench::fixed(programHwmKib / 1024.0, 2) + " + " +
                 bench::fixed(grownKib / 1024.0, 2),
             bench::fixed(refHwmKib / 1024.0, 2) + " (after start-up)",
             bench::fixed(peakKib / refHwmKib, 2) + "× (+" + bench::fixed(extra, 2) + " MiB)", bench::memoryTarget(kPeakLimitMib),
             bench::verdict(extra <= kPeakLimitMib));
  // The runtime's share is the program's own, as the peak is: this process's
  // runtime holds the bench's use of it too.
  bench::memoryFloor("peak RSS after 1000 real ticks", extra, kPeakLimitMib, programRuntimeKib / 1024.0, 0,
                     grownKib / 1024.0);
  if (extra > kPeakLimitMib) {
    // What the play added, where: the ten largest growths of resident memory.
    std::vector<std::pair<long, std::string>> grown;
    for (const auto& [name, kib] : afterTicks.residentByMapping) {
      const auto before = atStart.residentByMapping.find(name);
      const long added = kib - (before == atStart.residentByMapping.end() ? 0 : before->second);
      if (added != 0) grown.emplace_back(added, name);
    }
    std::sort(grown.begin(), grown.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string list;
    for (std::size_t i = 0; i < grown.size() && i < 10; ++i)
      list += (i ? ", " : "") + grown[i].second + " " + (grown[i].first > 0 ? "+" : "") + std::to_string(grown[i].first);
    std::printf("FLOOR\t- What the 1000 ticks added to resident memory in process, mapping by mapping, KiB (the ten "
                "largest changes): %s.\n",
                list.empty() ? "none" : list.c_str());
    std::fflush(stdout);
  }
  bench::row("  same process at start-up (vs brondavi itself " + bench::fixed(programHwmKib / 1024.0, 2) +
                 " MiB), VmHWM / VmRSS after the ticks, MiB",
             bench::fixed(static_cast<double>(atStart.hwmKib) / 1024.0, 2) + " → " +
                 bench::fixed(static_cast<double>(afterTicks.hwmKib) / 1024.0, 2) + " / " +
                 bench::fixed(static_cast<double>(afterTicks.rssKib) / 1024.0, 2),
             "—", "—", "—", "—");
  forms::application().destroyForms();
  return 0;
}

int soak(int argc, char** argv, long count) {
  testing_support::ManualClock clock;
  bench::startGame(argc, argv, &clock);
  std::vector<double> rssMib;
  long warm = 0, peak = 0, last = 0;
  for (long tick = 1; tick <= count; ++tick) {
    if (!clock.advanceToNext() || Form1->livelloDifficolta() == 0) {
      std::fprintf(stderr, "bench-inproc: the game stopped at tick %ld\n", tick);
      return 1;
    }
    bench::repaint();
    while (char letter = bench::lowLetter(13)) {
      bench::dispatchKey(GDK_KEY_a + (letter - 'A'));
      bench::repaint();
    }
    bench::newGameIfNearTheWin();
    bench::pump();
    if (tick % 1000 == 0) {
      const long rss = bench::readMemory(getpid()).rssKib;
      if (tick == 1000) warm = rss;
      peak = std::max(peak, rss);
      last = rss;
    }
  }
  const double growth = static_cast<double>(last - warm);
  bench::row("RSS over " + std::to_string(count) + " ticks, scripted player, manual clock: after 1000 → end (max), MiB",
             bench::fixed(static_cast<double>(warm) / 1024.0, 2) + " → " + bench::fixed(static_cast<double>(last) / 1024.0, 2) +
                 " (" + bench::fixed(static_cast<double>(peak) / 1024.0, 2) + "), growth " + bench::fixed(growth, 0) +
                 " KiB",
             "—", "—", "flat (growth ≤ 256 KiB)", bench::verdict(growth <= 256));
  forms::application().destroyForms();
  return 0;
}

bool timedOut = false;
gboolean wake(gpointer) {
  timedOut = true;
  return G_SOURCE_REMOVE;
}

int latency(int argc, char** argv, int presses) {
  testing_support::ManualClock clock;
  bench::startGame(argc, argv, &clock);
  focusGame();
  std::vector<double> samples;
  int lost = 0;
  while (static_cast<int>(samples.size()) + lost < presses) {
    int col = 0, row = 0;
    char letter = bench::lowLetter(0, &col, &row);
    if (!letter) {
      clock.advanceToNext();
      bench::repaint();
      bench::pump();
      continue;
    }
    bench::repaint();
    XSync(xdisplay(), False);
    bench::pump();
    const std::uint64_t paints = Form1->Griglia.paintCount();
    timedOut = false;
    const guint guard = g_timeout_add(2000, wake, nullptr);
    const double pressed = bench::nowMs();
    xtestLetter(letter);
    while (!timedOut && (!isEmptyCell(Form1->Griglia.Cells(col, row)) || Form1->Griglia.paintCount() == paints))
      gtk_main_iteration_do(TRUE);
    const double drawn = bench::nowMs();
    if (timedOut) {
      ++lost;
    } else {
      g_source_remove(guard);
      samples.push_back(drawn - pressed);
    }
    bench::newGameIfNearTheWin();
  }
  const double p90 = bench::percentile(samples, 90);
  bench::row("key to screen, XTest press → end of the board's repaint, ms (n=" + std::to_string(samples.size()) +
                 "): median (p25–p75), p90, max",
             bench::spread(samples, 2) + ", " + bench::fixed(p90, 2) + ", " +
                 bench::fixed(bench::percentile(samples, 100), 2),
             "—", "—", "< 16.7 ms", bench::verdict(lost == 0 && !samples.empty() && bench::percentile(samples, 100) < 16.7));
  if (lost) std::fprintf(stderr, "bench-inproc: %d key presses never reached the board\n", lost);
  forms::application().destroyForms();
  return 0;
}

int callgrind(int argc, char** argv) {
  testing_support::ManualClock clock;
  bench::startGame(argc, argv, &clock);
  CALLGRIND_START_INSTRUMENTATION;
  // Warm-up: the first drawings of letters fill the font caches.
  for (int i = 0; i < 40; ++i) {
    clock.advanceToNext();
    bench::repaint();
    while (char letter = bench::lowLetter(13)) {
      bench::dispatchKey(GDK_KEY_a + (letter - 'A'));
      bench::repaint();
    }
    bench::pump();
  }
  CALLGRIND_TOGGLE_COLLECT;
  clock.advanceToNext();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("tick-handler");
  CALLGRIND_TOGGLE_COLLECT;
  bench::repaint();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("tick-repaint");
  bench::pump();

  // A plain hit: one letter that is on the board once (FormKeyDown runs twice
  // and would take a second one), for a point that does not also step the
  // level up, which changes the level's label and the bar too.
  const auto letterOnBoardOnce = [] {
    forms::StringGrid& grid = Form1->Griglia;
    std::map<char, int> count;
    for (int r = 0; r < grid.RowCount(); ++r)
      for (int c = 0; c < grid.ColCount(); ++c)
        if (!isEmptyCell(grid.Cells(c, r))) ++count[grid.Cells(c, r)[0]];
    for (const auto& [letter, n] : count)
      if (n == 1) return letter;
    return '\0';
  };
  char letter = 0;
  while (!(letter = letterOnBoardOnce()) || (Form1->punteggio() + 1) % 20 == 0) {
    if (const char low = bench::lowLetter(0)) {
      bench::dispatchKey(GDK_KEY_a + (low - 'A'));
    } else {
      clock.advanceToNext();
    }
    bench::repaint();
    bench::pump();
  }
  GdkEvent* event = bench::keyEvent(GDK_KEY_a + (letter - 'A'));
  CALLGRIND_TOGGLE_COLLECT;
  gtk_main_do_event(event);
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("key-dispatch");
  CALLGRIND_TOGGLE_COLLECT;
  bench::repaint();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("key-repaint");
  gdk_event_free(event);
  std::printf("letter %c typed, score %d\n", letter, Form1->punteggio());
  forms::application().destroyForms();
  return 0;
}

// The program's start-up in its steps, as src/project1.cpp runs it: the
// toolkit alone, the rest of Initialize (our types, the icon), each window,
// the event loop from showing the game window to its first frame, and what
// the loop does once that frame is drawn.
int phases(bench::Phases& steps, int argc, char** argv) {
  // The manual clock keeps the first tick away: under callgrind, start-up can
  // take longer than the 1.5 s to the first letter, which would then be drawn
  // in the first frame.
  testing_support::ManualClock clock;
  gtk_init(&argc, &argv);
  steps.mark("gtk_init");
  forms::Application& app = forms::application();
  app.Initialize(argc, argv, bundleIconFolder());  // gtk_init again does nothing
  steps.mark("types + icon");
  forms::setTimeSource(&clock);
  app.CreateForm(Form1);
  steps.mark("Form1");
  app.CreateForm(Form2);
  steps.mark("Form2");
  bench::watchFirstFrame(bench::gameWindow(), steps, "after the frame");
  app.Run();
  steps.print();
  forms::application().destroyForms();
  return 0;
}

// Seconds since local midnight, the clock of a screen reader's debug file.
double timeOfDay() {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + now.tv_usec / 1e6;
}

// The game at a fixed pace until `count` new letters have dropped, each told
// as "LETTER <seconds since midnight> <letter> <column>" as its tick ends. The
// scripted player types the letters that come low, as a player would, and its
// keys are echoed by the screen reader as a player's are.
int byEar(int argc, char** argv, std::uint32_t pace, int count) {
  PacedSource source;
  source.pace = pace;
  bench::startGame(argc, argv, &source);
  focusGame();
  g_timeout_add(500, watchdog, nullptr);
  int dropped = 0;
  // A key takes letters of its kind from the right, so the player's key for
  // a low letter may take the new one too, before anyone could say it: each
  // new letter that is not one row lower by the next tick is told as
  // "TAKEN <letter> <column>".
  std::vector<std::pair<int, std::string>> fresh;
  const auto tellTaken = [&fresh](int row) {
    for (const auto& [c, letter] : fresh)
      if (Form1->Griglia.Cells(c, row) != letter) std::printf("TAKEN\t%s\t%d\n", letter.c_str(), c + 1);
    fresh.clear();
  };
  bool tickedSince = false;
  source.onTick = [&](double) {
    tickedSince = true;
    if (dropped >= count) return;
    tellTaken(1);
    if (Form1->livelloDifficolta() == 0) {
      gtk_menu_item_activate(Form1->MenuItem2.widget());
      return;
    }
    forms::StringGrid& grid = Form1->Griglia;
    for (int c = 0; c < grid.ColCount(); ++c) {
      if (isEmptyCell(grid.Cells(c, 0))) continue;
      std::printf("LETTER\t%.6f\t%s\t%d\n", timeOfDay(), grid.Cells(c, 0).c_str(), c + 1);
      std::fflush(stdout);
      fresh.emplace_back(c, grid.Cells(c, 0));
      ++dropped;
    }
    tickedSince = false;
    typeTheLowLetters(grid);
    bench::newGameIfNearTheWin();
  };
  while (dropped < count) gtk_main_iteration_do(TRUE);
  // The last letter has its whole tick to be said, as every other has.
  bool tickOver = false;
  g_timeout_add(
      pace,
      [](gpointer over) -> gboolean {
        *static_cast<bool*>(over) = true;
        return G_SOURCE_REMOVE;
      },
      &tickOver);
  while (!tickOver) gtk_main_iteration_do(TRUE);
  tellTaken(tickedSince ? 1 : 0);
  std::fflush(stdout);
  forms::application().destroyForms();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "phases") == 0) {
    // From the very start, so that its first step counts the loading too.
    bench::Phases steps;
    int gtkArgc = 1;
    return phases(steps, gtkArgc, argv);
  }
  const std::string mode = argc > 1 ? argv[1] : "";
  // The toolkit sees only the program's name, as the game does.
  int gtkArgc = 1;
  char** gtkArgv = argv;
  if (mode == "ticks" && argc == 5)
    return ticks(gtkArgc, gtkArgv, std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4]));
  if (mode == "soak" && argc == 3) return soak(gtkArgc, gtkArgv, std::atol(argv[2]));
  if (mode == "latency" && argc == 3) return latency(gtkArgc, gtkArgv, std::atoi(argv[2]));
  if (mode == "callgrind") return callgrind(gtkArgc, gtkArgv);
  if (mode == "by-ear" && argc == 4)
    return byEar(gtkArgc, gtkArgv, static_cast<std::uint32_t>(std::atoi(argv[2])), std::atoi(argv[3]));
  std::fprintf(stderr,
               "usage: bench-inproc ticks REF_HWM_KIB PROGRAM_HWM_KIB PROGRAM_RUNTIME_KIB | soak TICKS | latency PRESSES | callgrind | phases | by-ear PACE LETTERS\n");
  return 2;
}
