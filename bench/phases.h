#pragma once
// Start-up in named steps, for the game and for the reference window alike:
// each step's milliseconds, and under callgrind the instructions of exactly
// that step (a dump at every mark, so each dump holds one step alone).
//
// The first step runs from exec: bench-xdriver's `timed` mode passes the
// moment it forked in BENCH_EXEC_MS, on the same monotonic clock.
//
// Plain C library only: the reference window must not bring in the C++
// runtime, or it would no longer be the bare GTK program it stands for.
#include <gtk/gtk.h>
#include <time.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

class Phases {
 public:
  Phases() {
    const char* exec = std::getenv("BENCH_EXEC_MS");
    last_ = exec ? std::atof(exec) : -1;
    mark("exec → main");
  }

  // Ends the step `name` (a string that outlives this object) here.
  void mark(const char* name) {
    const double now = monotonicMs();
    if (count_ < kMax) {
      names_[count_] = name;
      ms_[count_] = last_ < 0 ? -1 : now - last_;
      ++count_;
    }
    last_ = now;
    CALLGRIND_DUMP_STATS_AT(name);
  }

  // One line, "PHASES<TAB>name=ms<TAB>...", with -1 for the step from exec when
  // its start is not known.
  void print() const {
    std::printf("PHASES");
    for (int i = 0; i < count_; ++i) std::printf("\t%s=%.2f", names_[i], ms_[i]);
    std::printf("\n");
    std::fflush(stdout);
  }

 private:
  static double monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  }

  static constexpr int kMax = 16;
  const char* names_[kMax] = {};
  double ms_[kMax] = {};
  int count_ = 0;
  double last_;
};

// Marks "show" once `window` is mapped (the show handler, realizing, the map
// request), then "expose → frame drawn" once the drawing pass that exposed it
// is over, and then, when `after` is given, that step once the event loop has
// nothing left to do. The last mark ends the event loop.
inline void watchFirstFrame(GtkWidget* window, Phases& phases, const char* after) {
  struct Watch {
    Phases* phases;
    const char* after;
  };
  static Watch watch;
  watch = Watch{&phases, after};
  const auto mapped = [](GtkWidget*, gpointer) { watch.phases->mark("show"); };
  // GTK 3 draws through "draw", GTK 2 through "expose-event"; the first is
  // the pass that puts the first frame on the screen in either.
  const auto exposed = [](GtkWidget* widget, gpointer, gpointer) -> gboolean {
    g_signal_handlers_disconnect_matched(widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &watch);
    // Just below the drawing pass: this runs as soon as the pass is over.
    const auto drawn = [](gpointer) -> gboolean {
      watch.phases->mark("expose → frame drawn");
      if (!watch.after) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      }
      const auto idle = [](gpointer) -> gboolean {
        watch.phases->mark(watch.after);
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      };
      g_idle_add_full(G_PRIORITY_LOW, idle, nullptr, nullptr);
      return G_SOURCE_REMOVE;
    };
    g_idle_add_full(GDK_PRIORITY_REDRAW + 1, drawn, nullptr, nullptr);
    return FALSE;
  };
  g_signal_connect_data(window, "map", G_CALLBACK(+mapped), &watch, nullptr,
                        static_cast<GConnectFlags>(G_CONNECT_AFTER));
  const char* drawing = GTK_CHECK_VERSION(3, 0, 0) ? "draw" : "expose-event";
  g_signal_connect_data(window, drawing, G_CALLBACK(+exposed), &watch, nullptr,
                        static_cast<GConnectFlags>(G_CONNECT_AFTER));
}

}  // namespace bench
