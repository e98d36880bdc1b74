// Handler cost, in process on the manual clock: one tick (Timer1Timer) with and
// without the board's repaint, and one key press through GTK's dispatch (which
// runs FormKeyDown twice, as the hook and as the window's own handler).
#include <benchmark/benchmark.h>

// Before game_driver.h: Xlib's macros would clash with GoogleTest's names.
#include "support/manual_clock.h"
#include "game_driver.h"

namespace {

testing_support::ManualClock* gameClock = nullptr;

// Keeps the game going between timed ticks: the letters low on the board are
// typed away, and a new game comes before the win.
void playAfterTick() {
  while (const char letter = bench::lowLetter(13)) {
    bench::dispatchKey(GDK_KEY_a + (letter - 'A'));
    bench::repaint();
  }
  bench::newGameIfNearTheWin();
  bench::pump();
}

void BM_Timer1TimerWithRepaint(benchmark::State& state) {
  for (auto _ : state) {
    gameClock->advanceToNext();
    bench::repaint();
    state.PauseTiming();
    playAfterTick();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Timer1TimerWithRepaint)->Unit(benchmark::kMicrosecond);

void BM_Timer1TimerHandlerOnly(benchmark::State& state) {
  for (auto _ : state) {
    gameClock->advanceToNext();
    state.PauseTiming();
    bench::repaint();
    playAfterTick();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Timer1TimerHandlerOnly)->Unit(benchmark::kMicrosecond);

// A key press that hits: the letter is put back, untimed, after every press.
void keyPress(benchmark::State& state, bool withRepaint) {
  gtk_menu_item_activate(Form1->MenuItem2.widget());
  Form1->Griglia.SetCells(3, 9, "K");
  bench::repaint();
  GdkEvent* event = bench::keyEvent(GDK_KEY_k);
  for (auto _ : state) {
    gtk_main_do_event(event);
    if (withRepaint) bench::repaint();
    state.PauseTiming();
    Form1->Griglia.SetCells(3, 9, "K");
    if (Form1->punteggio() >= 300) gtk_menu_item_activate(Form1->MenuItem2.widget());
    bench::repaint();
    bench::pump();
    state.ResumeTiming();
  }
  gdk_event_free(event);
}

void BM_FormKeyDownHit(benchmark::State& state) { keyPress(state, false); }
BENCHMARK(BM_FormKeyDownHit)->Unit(benchmark::kMicrosecond);

void BM_FormKeyDownHitWithRepaint(benchmark::State& state) { keyPress(state, true); }
BENCHMARK(BM_FormKeyDownHitWithRepaint)->Unit(benchmark::kMicrosecond);

void BM_FormKeyDownMiss(benchmark::State& state) {
  gtk_menu_item_activate(Form1->MenuItem2.widget());
  bench::repaint();
  GdkEvent* event = bench::keyEvent(GDK_KEY_q);
  for (auto _ : state) gtk_main_do_event(event);
  gdk_event_free(event);
}
BENCHMARK(BM_FormKeyDownMiss)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  testing_support::ManualClock manual;
  gameClock = &manual;
  int gtkArgc = 1;
  char** gtkArgv = argv;
  bench::startGame(gtkArgc, gtkArgv, &manual);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  forms::application().destroyForms();
  return 0;
}
