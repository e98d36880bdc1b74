// The game clock: the tick in its order, the interval the level gives, and the
// countdown kept, cancelled or restarted by each setting. Most tests run in
// virtual time; the last ones run on GLib's own clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "forms/random.h"
#include "support/game_fixture.h"

using testing_support::GameTest;
using testing_support::ModalSteps;
using testing_support::RealTimeGameTest;

namespace {

std::int32_t draw(std::mt19937& mt, std::uint32_t bound) {
  return static_cast<std::int32_t>((std::uint64_t{mt()} * bound) >> 32);
}

}  // namespace

class ClockTest : public GameTest {
 protected:
  // The next tick's distance from now, or nullopt with the clock stopped.
  std::optional<std::uint64_t> untilNextTick() const {
    const auto due = clock.nextDue();
    if (!due) return std::nullopt;
    return *due - clock.now();
  }
  // The column and text of the only letter in row 0.
  std::pair<int, std::string> topLetter() const {
    std::pair<int, std::string> found{-1, ""};
    for (int c = 0; c < grid().ColCount(); ++c)
      if (holdsLetter(grid().Cells(c, 0))) found = {c, grid().Cells(c, 0)};
    return found;
  }
  // Plays from the start until the first letter stands in the bottom row, one
  // tick before the loss.
  std::pair<int, std::string> letTheFirstLetterFall() {
    start();
    ticks(1);
    const auto first = topLetter();
    for (int k = 1; k <= 15; ++k) {
      ticks(1);
      EXPECT_EQ(grid().Cells(first.first, k), first.second) << "tick " << k << " after the drop: " << letters();
    }
    return first;
  }
};

TEST_F(ClockTest, ALetterReachesTheBottomRowOnThe15thTickAfterItsDropAndThe16thLoses) {
  ModalSteps answerer;
  answerer.answerNextBox(GTK_RESPONSE_OK);
  const auto first = letTheFirstLetterFall();
  EXPECT_EQ(answerer.answered(), 0);
  EXPECT_EQ(clock.now(), 16u * 1500u);
  ticks(1);
  EXPECT_EQ(answerer.texts(), std::vector<std::string>{"Hai perso!"});
  EXPECT_EQ(grid().Cells(first.first, 15), first.second) << letters();
  EXPECT_EQ(Form1->livelloDifficolta(), 0);
  EXPECT_EQ(Form1->Timer1.Interval(), 0u);
}

TEST_F(ClockTest, TheLetterDrawnByTheLosingTickLandsAfterTheMessage) {
  letTheFirstLetterFall();
  // The first eight ticks filled every column, rows 15 to 8 by now; the
  // letter in row 8 goes, as if typed away, and leaves its column free.
  ASSERT_EQ(Form1->GetColonnaVuota(), -1) << letters();
  int freed = -1;
  for (int c = 0; c < 8; ++c)
    if (holdsLetter(grid().Cells(c, 8))) freed = c;
  ASSERT_NE(freed, -1) << letters();
  grid().SetCells(freed, 8, "");
  ASSERT_EQ(Form1->GetColonnaVuota(), freed) << letters();
  const std::string before = letters();

  const std::uint32_t seed = 777;
  forms::Randomize(seed);
  std::mt19937 copy(seed);
  const std::string expected(1, static_cast<char>(draw(copy, 26) + 65));

  std::string boardInBox;
  ModalSteps answerer;
  answerer.onNextBox([&](GtkMessageDialog* dialog) {
    boardInBox = letters();
    testing_support::clickButton(dialog, GTK_RESPONSE_OK);
  });
  ticks(1);
  ASSERT_EQ(answerer.answered(), 1);
  EXPECT_EQ(boardInBox, before) << "nothing lands while the message shows";
  EXPECT_EQ(grid().Cells(freed, 0), expected) << letters();
  EXPECT_EQ(letterCount(), static_cast<int>(std::count(before.begin(), before.end(), '=')) + 1);
}

TEST_F(ClockTest, AfterALossTheClockStaysStoppedUntilANewGame) {
  ModalSteps answerer;
  answerer.answerNextBox(GTK_RESPONSE_OK);
  letTheFirstLetterFall();
  ticks(1);
  ASSERT_EQ(answerer.answered(), 1);
  const std::string lost = letters();
  EXPECT_EQ(untilNextTick(), std::nullopt);
  clock.advance(60000);
  // Ending a pause after a loss sets 0 x 100: still stopped.
  press(GDK_KEY_F1);
  press(GDK_KEY_F2);
  clock.advance(60000);
  EXPECT_EQ(untilNextTick(), std::nullopt);
  EXPECT_EQ(Form1->Timer1.Interval(), 0u);
  EXPECT_EQ(letters(), lost);

  Form1->MenuItem2Click(nullptr);
  EXPECT_EQ(letterCount(), 0);
  EXPECT_EQ(Form1->Timer1.Interval(), 1500u);
  EXPECT_EQ(untilNextTick(), std::optional<std::uint64_t>(1500));
  ticks(1);
  EXPECT_EQ(letterCount(), 1);
  EXPECT_EQ(answerer.answered(), 1);
}

TEST_F(ClockTest, ANewGameKeepsACountdownAlreadyRunningAt1500AndRestartsAnyOther) {
  const struct {
    const char* before;
    std::function<void()> setUp;
    std::uint64_t firstTickAfter;
  } cases[] = {
      {"running at 1500, 1000 ms into the countdown", [&] { clock.advance(1000); }, 500},
      {"running at 1500, 200 ms after a tick",
       [&] {
         ticks(1);
         clock.advance(200);
       },
       1300},
      {"paused 1000 ms into the countdown",
       [&] {
         clock.advance(1000);
         press(GDK_KEY_F1);
       },
       1500},
      {"running at 1300 after a level step, 500 ms into the countdown",
       [&] {
         scoreTo(20);
         ticks(1);
         ASSERT_EQ(untilNextTick(), std::optional<std::uint64_t>(1300));
         clock.advance(500);
       },
       1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    // A fresh game from a stopped clock: a full countdown from now.
    start();
    Form1->Timer1.SetInterval(0);
    Form1->MenuItem2Click(nullptr);
    ASSERT_EQ(untilNextTick(), std::optional<std::uint64_t>(1500));
    c.setUp();
    Form1->MenuItem2Click(nullptr);
    EXPECT_EQ(untilNextTick(), std::optional<std::uint64_t>(c.firstTickAfter));
    EXPECT_EQ(letterCount(), 0);
  }
}

TEST_F(ClockTest, APauseBegun1400MsIntoACountdownGivesTheNextTick1500MsAfterItEnds) {
  start();
  clock.advance(1400);
  press(GDK_KEY_F1);
  EXPECT_EQ(untilNextTick(), std::nullopt);
  clock.advance(20000);
  EXPECT_EQ(letterCount(), 0);
  press(GDK_KEY_F2);
  EXPECT_EQ(untilNextTick(), std::optional<std::uint64_t>(1500));
  clock.advance(1499);
  EXPECT_EQ(letterCount(), 0);
  clock.advance(1);
  EXPECT_EQ(letterCount(), 1);
}

TEST_F(ClockTest, EndingAPauseThatWasNeverBegunKeepsTheCountdownUnlessTheLevelChanged) {
  start();
  clock.advance(1000);
  press(GDK_KEY_F2);
  EXPECT_EQ(untilNextTick(), std::optional<std::uint64_t>(500));
  // A level step changes the level, not the clock; F2 then takes the new interval at once.
  scoreTo(20);
  EXPECT_EQ(untilNextTick(), std::optional<std::uint64_t>(500));
  press(GDK_KEY_F2);
  EXPECT_EQ(untilNextTick(), std::optional<std::uint64_t>(1300));
}

TEST(IntervalForLevel, IsTheLevelTimes100ZeroWhenOverAnd100BelowZero) {
  const struct {
    std::int32_t level;
    std::uint32_t interval;
  } cases[] = {
      {15, 1500}, {14, 1400}, {13, 1300}, {11, 1100}, {9, 900}, {7, 700}, {5, 500}, {3, 300},
      {2, 200},   {1, 100},   {0, 0},     {-1, 100},  {-3, 100}, {-29, 100}, {INT_MIN, 100},
  };
  for (const auto& c : cases)
    EXPECT_EQ(intervalForLevel(c.level), c.interval) << "level " << c.level;
}

TEST_F(ClockTest, EachLevelStepTakesEffectAtTheNextTickAndPastTheEighthTheGameKeeps100Ms) {
  start();
  const struct {
    int points;
    std::int32_t level;
    std::uint64_t interval;
  } steps[] = {
      {0, 15, 1500}, {20, 13, 1300}, {40, 11, 1100}, {60, 9, 900},  {80, 7, 700},
      {100, 5, 500}, {120, 3, 300},  {140, 1, 100},  {160, -1, 100}, {180, -3, 100},
  };
  std::uint64_t previous = 1500;
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.points) + " points");
    scoreTo(s.points);
    EXPECT_EQ(Form1->livelloDifficolta(), s.level);
    // The countdown already running goes on at the old pace.
    EXPECT_EQ(untilNextTick(), std::optional<std::uint64_t>(previous));
    ticks(1);
    EXPECT_EQ(untilNextTick(), std::optional<std::uint64_t>(s.interval));
    EXPECT_EQ(Form1->Timer1.Interval(), s.interval);
    clearBoard();
    previous = s.interval;
  }
  // At the fastest pace the game goes on, tick after tick, and letters still count.
  const std::uint64_t from = clock.now();
  ticks(10);
  EXPECT_EQ(clock.now() - from, 1000u);
  EXPECT_EQ(letterCount(), 8) << letters();
  scoreTo(181);
}

TEST_F(ClockTest, EveryTickDrawsItsLetterFirstAlsoWhenNoColumnIsFree) {
  start();
  for (int c = 0; c < 8; ++c) grid().SetCells(c, c, "X");
  const std::uint32_t seed = 99;
  forms::Randomize(seed);
  ticks(1);
  EXPECT_EQ(letterCount(), 8);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(grid().Cells(c, c + 1), "X") << "column " << c;
  // One letter draw and no column draw: the generator is one step on.
  std::mt19937 copy(seed);
  copy();
  EXPECT_EQ(forms::randomNext(), copy());
}

TEST_F(ClockTest, ATickDrawsTheLetterThenTheColumn) {
  start();
  for (std::uint32_t seed : {1u, 2u, 3u, 1000u, 4000000000u}) {
    clearBoard();
    forms::Randomize(seed);
    ticks(1);
    std::mt19937 copy(seed);
    const std::int32_t letter = draw(copy, 26) + 65;
    const std::int32_t column = draw(copy, 8);
    EXPECT_EQ(grid().Cells(column, 0), std::string(1, static_cast<char>(letter)))
        << "seed " << seed << ": " << letters();
  }
}

TEST_F(ClockTest, TwoStartsInTheSameSecondDrawTheSameLetters) {
  auto play = [&] {
    forms::application().destroyForms();
    testing_support::pump();
    forms::application().CreateForm(Form1);
    forms::application().CreateForm(Form2);
    start();
    std::string seen;
    for (int i = 0; i < 12; ++i) {
      ticks(1);
      seen += letters() + "\n";
    }
    return seen;
  };
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::time_t second = std::time(nullptr);
    const std::string first = play();
    const std::string again = play();
    if (std::time(nullptr) != second) continue;  // the second turned over: try again
    EXPECT_EQ(first, again);
    // The generator was started from the second itself.
    std::mt19937 copy(static_cast<std::uint32_t>(second));
    const std::int32_t letter = draw(copy, 26) + 65;
    const std::int32_t column = draw(copy, 8);
    EXPECT_EQ(first.substr(0, first.find('\n')),
              "C" + std::to_string(column) + "R0=" + std::string(1, static_cast<char>(letter)));
    return;
  }
  FAIL() << "no two starts fell into the same second";
}

TEST_F(ClockTest, TicksComeWhileTheClosingQuestionIsOpen) {
  start();
  int lettersInBox = -1;
  ModalSteps answerer;
  answerer.onNextBox([&](GtkMessageDialog* dialog) {
    clock.advance(3000);
    lettersInBox = letterCount();
    testing_support::clickButton(dialog, GTK_RESPONSE_NO);
  });
  testing_support::sendDelete(window());
  ASSERT_EQ(answerer.texts(), std::vector<std::string>{"Sei sicuro/a di voler abbandonare il programma?"});
  EXPECT_EQ(lettersInBox, 2);
  EXPECT_TRUE(Form1->Visible());
  EXPECT_EQ(untilNextTick(), std::optional<std::uint64_t>(1500));
}

// ---- On GLib's own clock ----

namespace {

// How long the default main context would sleep if nothing else happened:
// -1 when no timeout is pending at all. What the server still has to say
// about the last requests is handled first, as the program's own loop would
// before it slept, so that only the program's own sources are left.
gint wakeTimeout() {
  testing_support::settle();
  GMainContext* context = g_main_context_default();
  EXPECT_TRUE(g_main_context_acquire(context));
  gint priority = 0;
  g_main_context_prepare(context, &priority);
  GPollFD fds[64];
  gint timeout = 0;
  const gint n = g_main_context_query(context, priority, &timeout, fds, 64);
  g_main_context_check(context, priority, fds, std::min(n, 64));
  g_main_context_dispatch(context);
  g_main_context_release(context);
  return timeout;
}

// A fresh source id: GLib numbers its sources in order.
guint probeId() {
  const guint id = g_idle_add([](gpointer) { return G_SOURCE_REMOVE; }, nullptr);
  g_source_remove(id);
  return id;
}

// How many sources made after `since` are still attached.
int liveSourcesSince(guint since) {
  const guint until = probeId();
  int live = 0;
  for (guint id = since + 1; id < until; ++id) live += g_main_context_find_source_by_id(nullptr, id) ? 1 : 0;
  return live;
}

}  // namespace

class RealClockTest : public RealTimeGameTest {
 protected:
  void SetUp() override {
    ASSERT_NE(dynamic_cast<forms::GLibTimeSource*>(&forms::timeSource()), nullptr) << "not on GLib's clock";
    RealTimeGameTest::SetUp();
    start();
  }
  // Seven level steps take the game to level 1, 100 ms a tick; the test then
  // holds it paused on an empty board.
  void reachTheTopPaceAndPause() {
    scoreTo(140);
    ASSERT_EQ(Form1->livelloDifficolta(), 1);
    press(GDK_KEY_F1);
    clearBoard();
    testing_support::pump();
  }
  // Ticks since the pause ended, from where the oldest letter is.
  int ticksSinceResume() const { return lowestLetterRow() + 1; }
  // Waits until `n` ticks have come since the pause ended, or the game is
  // over and no more will come.
  void waitForTicks(int n) {
    ASSERT_TRUE(testing_support::runUntil([&] { return ticksSinceResume() >= n || gameOver(); },
                                          std::chrono::seconds(10)));
    ASSERT_FALSE(gameOver()) << "the game ended while the clock ran: " << letters();
  }
  static bool gameOver() { return Form1->livelloDifficolta() == 0; }
};

TEST_F(RealClockTest, AtLevelOneTheClockTicksAbout100MsApart) {
  reachTheTopPaceAndPause();
  const auto resumed = std::chrono::steady_clock::now();
  press(GDK_KEY_F2);
  ASSERT_NO_FATAL_FAILURE(waitForTicks(10));
  ASSERT_TRUE(testing_support::runUntil([&] { return ticksSinceResume() >= 10; }, std::chrono::seconds(10)));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - resumed);
  // Ten ticks take ten full intervals at least; a loaded machine may take much longer.
  EXPECT_GE(elapsed.count(), 1000 - 5);
  EXPECT_LT(elapsed.count(), 8000);
}

TEST_F(RealClockTest, TicksComeFromTheNestedLoopOfTheClosingQuestion) {
  reachTheTopPaceAndPause();
  press(GDK_KEY_F2);
  int ticksInBox = 0;
  bool timedOut = false;
  ModalSteps answerer({}, 15000);
  GtkMessageDialog* box = nullptr;
  answerer.onNextBox([&](GtkMessageDialog* dialog) { box = dialog; });
  // Waits inside the box's own loop, as a person thinking it over does.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  answerer.when(
      [&] {
        if (!box) return false;
        ticksInBox = ticksSinceResume();
        timedOut = std::chrono::steady_clock::now() > deadline;
        return ticksInBox >= 4 || timedOut || gameOver();
      },
      [&] { testing_support::clickButton(box, GTK_RESPONSE_NO); });
  testing_support::sendDelete(GTK_WIDGET(Form1->window()));
  ASSERT_EQ(answerer.answered(), 1);
  EXPECT_FALSE(timedOut);
  EXPECT_GE(ticksInBox, 4);
  EXPECT_TRUE(Form1->Visible());
}

TEST_F(RealClockTest, AStoppedClockLeavesNothingToWakeTheProgramAndARunningOneExactlyOneTimeout) {
  reachTheTopPaceAndPause();
  EXPECT_EQ(wakeTimeout(), -1) << "something is pending with the clock stopped";
  const guint since = probeId();
  press(GDK_KEY_F2);
  ASSERT_NO_FATAL_FAILURE(waitForTicks(5));
  ASSERT_TRUE(testing_support::runUntil([&] { return ticksSinceResume() >= 5; }, std::chrono::seconds(10)));
  testing_support::pump();
  EXPECT_EQ(liveSourcesSince(since), 1);
  const gint timeout = wakeTimeout();
  EXPECT_GE(timeout, 0);
  EXPECT_LE(timeout, 100);
  // Setting the same interval again keeps the one countdown.
  press(GDK_KEY_F2);
  EXPECT_EQ(liveSourcesSince(since), 1);
  press(GDK_KEY_F1);
  EXPECT_EQ(liveSourcesSince(since), 0);
  EXPECT_EQ(wakeTimeout(), -1);
}
