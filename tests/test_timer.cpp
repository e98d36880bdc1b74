// The clock component: the rules for setting Interval, on the manual clock and on GLib's.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "forms/form.h"
#include "forms/timer.h"
#include "forms/timesource.h"
#include "support/gtk_helpers.h"
#include "support/manual_clock.h"

using forms::Timer;
using testing_support::ManualClock;

namespace {

// A window with one clock, built enabled at 1000 ms with a tick handler, as
// the game window's clock is.
const char* const kClockWindow = R"(<interface>
  <object class="FormsTimer" id="Clock">
    <property name="interval">1000</property>
    <property name="enabled">True</property>
    <signal name="timer" handler="ClockTimer"/>
  </object>
  <object class="GtkWindow" id="ClockWindow"/>
</interface>)";

class ClockWindow : public forms::Form {
 public:
  ClockWindow() : Form("ClockWindow", kClockWindow), Clock(*this, "Clock") {
    bindHandlers({{"ClockTimer", handler(&ClockWindow::ClockTimer)}});
  }
  Timer Clock;
  // What the tick handler does besides being counted; nothing by default.
  std::function<void()> onTick;
  int ticks = 0;

 private:
  void ClockTimer(forms::Component*) {
    ++ticks;
    if (onTick) onTick();
  }
};

class TimerTest : public ::testing::Test {
 protected:
  // Moves time to `ms` since the window was built.
  void at(std::uint64_t ms) { clock.advance(ms - clock.now()); }

  ManualClock clock;  // before the window, whose clock takes its time source when built
  ClockWindow form;
  Timer& timer = form.Clock;
};

TEST_F(TimerTest, AClockBuiltEnabledWithAHandlerCountsItsIntervalAtOnce) {
  EXPECT_EQ(timer.Interval(), 1000u);
  ASSERT_TRUE(clock.nextDue().has_value());
  EXPECT_EQ(*clock.nextDue(), 1000u);
  at(999);
  EXPECT_EQ(form.ticks, 0);
  at(1000);
  EXPECT_EQ(form.ticks, 1);
}

TEST_F(TimerTest, SettingTheSameIntervalKeepsTheCountdown) {
  at(600);
  timer.SetInterval(1000);
  EXPECT_EQ(clock.pendingCount(), 1u);
  EXPECT_EQ(clock.nextDue(), 1000u);
  at(1000);
  EXPECT_EQ(form.ticks, 1);
}

TEST_F(TimerTest, SettingAnotherIntervalCancelsAndRestartsTheFullCount) {
  at(600);
  timer.SetInterval(1500);
  EXPECT_EQ(timer.Interval(), 1500u);
  EXPECT_EQ(clock.pendingCount(), 1u) << "the old countdown was not cancelled";
  at(2099);
  EXPECT_EQ(form.ticks, 0);
  at(2100);
  EXPECT_EQ(form.ticks, 1);
}

TEST_F(TimerTest, ZeroStopsTheClock) {
  at(300);
  timer.SetInterval(0);
  EXPECT_EQ(timer.Interval(), 0u);
  EXPECT_FALSE(timer.counting());
  EXPECT_EQ(clock.pendingCount(), 0u);
  at(100000);
  EXPECT_EQ(form.ticks, 0);
}

TEST_F(TimerTest, ZeroTwiceStaysStoppedAndANewValueCountsInFullFromThen) {
  timer.SetInterval(0);
  at(400);
  timer.SetInterval(0);
  EXPECT_EQ(clock.pendingCount(), 0u);
  at(700);
  timer.SetInterval(1500);
  EXPECT_EQ(clock.nextDue(), 2200u);
  at(2200);
  EXPECT_EQ(form.ticks, 1);
}

TEST_F(TimerTest, StoppedThenSetBackToItsOldValueCountsTheWholeIntervalAgain) {
  at(800);
  timer.SetInterval(0);
  timer.SetInterval(1000);
  EXPECT_EQ(clock.nextDue(), 1800u);
}

TEST_F(TimerTest, AHandlerThatLeavesTheIntervalAloneGetsTheSameIntervalAgain) {
  std::vector<std::uint64_t> times;
  form.onTick = [&] { times.push_back(clock.now()); };
  at(3500);
  EXPECT_EQ(times, (std::vector<std::uint64_t>{1000, 2000, 3000}));
  EXPECT_EQ(clock.pendingCount(), 1u);
}

TEST_F(TimerTest, AHandlerThatStopsAndRestartsTheClockCountsFromTheTick) {
  // As the game's tick does: stop first, re-arm at the level's interval last.
  std::vector<std::uint64_t> times;
  form.onTick = [&] {
    times.push_back(clock.now());
    timer.SetInterval(0);
    timer.SetInterval(times.size() == 1 ? 1500 : 1300);
  };
  at(5000);
  EXPECT_EQ(times, (std::vector<std::uint64_t>{1000, 2500, 3800}));
  EXPECT_EQ(clock.pendingCount(), 1u) << "more than one countdown is pending";
}

TEST_F(TimerTest, AHandlerThatStopsTheClockGetsNoMoreTicks) {
  form.onTick = [&] { timer.SetInterval(0); };
  at(10000);
  EXPECT_EQ(form.ticks, 1);
  EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(TimerTest, TheIntervalIsAnUnsigned32BitCount) {
  timer.SetInterval(UINT32_MAX);
  EXPECT_EQ(timer.Interval(), 4294967295u);
  EXPECT_EQ(clock.nextDue(), 4294967295u);
}

TEST(TimerDescription, AClockBuiltDisabledDoesNotCount) {
  static const char* const xml = R"(<interface>
    <object class="FormsTimer" id="Clock">
      <property name="interval">250</property>
      <property name="enabled">False</property>
      <signal name="timer" handler="ClockTimer"/>
    </object>
    <object class="GtkWindow" id="W"/>
  </interface>)";
  struct W : forms::Form {
    W() : Form("W", xml), Clock(*this, "Clock") { bindHandlers({{"ClockTimer", handler(&W::ClockTimer)}}); }
    void ClockTimer(forms::Component*) {}
    Timer Clock;
  };
  ManualClock clock;
  W w;
  EXPECT_EQ(w.Clock.Interval(), 250u);
  EXPECT_FALSE(w.Clock.Enabled());
  EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(TimerDescription, AClockLeavesNothingBehindWhenItsWindowGoes) {
  ManualClock clock;
  {
    ClockWindow form;
    EXPECT_EQ(clock.pendingCount(), 1u);
  }
  EXPECT_EQ(clock.pendingCount(), 0u);
}

// --- The manual clock's checks of its own use ---------------------------------

TEST(ManualClockUse, AManualClockIsTheTimeSourceForItsLifetimeAndGLibsComesBackAfter) {
  forms::TimeSource* glib = &forms::timeSource();
  ASSERT_NE(dynamic_cast<forms::GLibTimeSource*>(glib), nullptr);
  {
    ManualClock clock;
    EXPECT_EQ(&forms::timeSource(), &clock);
    {
      ManualClock inner;
      EXPECT_EQ(&forms::timeSource(), &inner);
    }
    EXPECT_EQ(&forms::timeSource(), &clock) << "the outer clock did not come back";
    ClockWindow form;
    EXPECT_EQ(clock.pendingCount(), 1u) << "the window's clock does not run on the manual clock";
  }
  EXPECT_EQ(&forms::timeSource(), glib);
}

TEST(ManualClockUse, AManualClockThatGoesWithACountdownPendingFailsTheTest) {
  // A countdown as a clock component starts it; a component left behind on the
  // clock could not be kept alive here, since cancelling it afterwards would
  // touch the clock that is gone.
  auto clock = std::make_unique<ManualClock>();
  clock->start(1000, [] {});
  EXPECT_NONFATAL_FAILURE(clock.reset(), "countdown still pending");
  EXPECT_NE(dynamic_cast<forms::GLibTimeSource*>(&forms::timeSource()), nullptr);
}

// --- On GLib's own clock ----------------------------------------------------

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double msSince(SteadyClock::time_point start) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

class RealClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dynamic_cast<forms::GLibTimeSource*>(&forms::timeSource()), nullptr) << "not on GLib's clock";
    start = SteadyClock::now();
    form.Clock.SetInterval(100);
  }
  SteadyClock::time_point start;
  ClockWindow form;
};

TEST_F(RealClockTest, TicksComeAtTheIntervalOverAndOver) {
  std::vector<double> times;
  form.onTick = [&] { times.push_back(msSince(start)); };
  ASSERT_TRUE(testing_support::runUntil([&] { return times.size() >= 5; }, milliseconds(10000)))
      << "only " << times.size() << " ticks in 10 s";
  // A timeout never fires early; late only by what a busy machine makes it.
  EXPECT_GE(times[0], 99.0);
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 95.0) << "tick " << i;
}

TEST_F(RealClockTest, ZeroStopsTheRealClock) {
  form.Clock.SetInterval(0);
  EXPECT_FALSE(testing_support::runUntil([&] { return form.ticks > 0; }, milliseconds(400)));
}

TEST_F(RealClockTest, AnotherIntervalRestartsTheCountFromWhenItIsSet) {
  double tickAt = -1;
  form.onTick = [&] {
    if (tickAt < 0) tickAt = msSince(start);
  };
  g_usleep(60 * 1000);
  const double setAt = msSince(start);
  form.Clock.SetInterval(200);
  ASSERT_TRUE(testing_support::runUntil([&] { return tickAt >= 0; }, milliseconds(10000)));
  EXPECT_GE(tickAt, setAt + 199.0) << "the first tick came at " << tickAt << " ms, set at " << setAt << " ms";
}

TEST_F(RealClockTest, TheSameIntervalKeepsTheRealCountdown) {
  double tickAt = -1;
  form.onTick = [&] {
    if (tickAt < 0) tickAt = msSince(start);
  };
  // Each time is read just before the call, so that it is never later than
  // the countdown the call arms, however slowly the call runs.
  const double armedAt = msSince(start);
  form.Clock.SetInterval(1000);
  // Set again half-way through: the tick stays due 1000 ms after it was armed,
  // where a restarted count would wait until 1500 ms.
  g_usleep(500 * 1000);
  const double setAgainAt = msSince(start);
  form.Clock.SetInterval(1000);
  ASSERT_TRUE(testing_support::runUntil([&] { return tickAt >= 0; }, milliseconds(10000)));
  EXPECT_GE(tickAt, armedAt + 999.0);
  EXPECT_LT(tickAt, setAgainAt + 1000.0) << "armed at " << armedAt << " ms, set again at " << setAgainAt
                                         << " ms, ticked at " << tickAt << " ms";
}

}  // namespace
