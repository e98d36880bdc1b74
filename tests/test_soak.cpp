// A long run of games played by a random player, on the manual clock, with the
// game's rules checked after every event against a model of the board.
//
// BRONDAVI_SOAK_TICKS sets how many clock ticks the run lasts (default 100000),
// BRONDAVI_SOAK_RNG the player's random stream (default 1).
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "forms/keys.h"
#include "support/game_fixture.h"

namespace {

using testing_support::GameTest;

constexpr int kCols = 8;
constexpr int kRows = 16;

long envNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// The pace of a game, stated here by the rules rather than taken from the
// game's own code: from each score on, the level and the clock's interval.
// Every 20 points the level drops by two; below level 1 the clock keeps
// 100 ms. The 16th step, at 320 points, wins.
struct Pace {
  int fromScore;
  int level;
  std::uint32_t interval;
};
constexpr Pace kPaces[] = {
    {0, 15, 1500},   {20, 13, 1300},  {40, 11, 1100},  {60, 9, 900},    {80, 7, 700},    {100, 5, 500},
    {120, 3, 300},   {140, 1, 100},   {160, -1, 100},  {180, -3, 100},  {200, -5, 100},  {220, -7, 100},
    {240, -9, 100},  {260, -11, 100}, {280, -13, 100}, {300, -15, 100},
};
constexpr int kSteps = static_cast<int>(std::size(kPaces));
constexpr int kWinningScore = 320;

// What the game must be, by the rules, after every event.
struct Model {
  std::vector<std::string> cells = std::vector<std::string>(kCols * kRows);
  int score = 0;
  int bar = 0;
  bool won = false;
  bool lost = false;
  bool held = false;          // stopped by F1 (or by "?") and not restarted
  bool titlePaused = false;   // the title ends in " (PAUSA)"
  std::uint32_t interval = 1500;

  std::string& at(int c, int r) { return cells[r * kCols + c]; }
  bool running() const { return !held && !lost && !won; }
  int level() const { return won || lost ? 0 : kPaces[bar].level; }
  // The interval the clock takes when it is set from the level: none once the game is over.
  std::uint32_t pace() const { return won || lost ? 0 : kPaces[bar].interval; }

  void newGame() {
    cells.assign(kCols * kRows, "");
    score = bar = 0;
    won = lost = held = false;
    interval = kPaces[0].interval;
  }
  bool columnEmpty(int c) {
    for (int r = 0; r < kRows; ++r)
      if (!at(c, r).empty()) return false;
    return true;
  }
  // One run of the key handler; returns whether it opened the win box.
  bool keyDown(std::uint16_t key) {
    if (key == forms::VK_F1) {
      held = titlePaused = true;
      interval = 0;
      return false;
    }
    if (key == forms::VK_F2) {
      held = titlePaused = false;
      interval = pace();
      return false;
    }
    if (!running()) return false;
    for (int c = kCols - 1; c >= 0; --c)
      for (int r = kRows - 1; r >= 0; --r) {
        if (at(c, r).empty() || static_cast<unsigned char>(at(c, r)[0]) != key) continue;
        at(c, r).clear();
        ++score;
        if (score == kWinningScore) {
          won = true;
          interval = 0;
          return true;
        }
        if (bar + 1 < kSteps && score == kPaces[bar + 1].fromScore) ++bar;
        return false;
      }
    return false;
  }
};

class SoakTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    self_ = this;
    hook_ = g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, onMap, nullptr, nullptr);
  }
  void TearDown() override {
    g_signal_remove_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), hook_);
    if (driver_) g_source_remove(driver_);
    driver_ = 0;
    self_ = nullptr;
    GameTest::TearDown();
  }

  void violation(const std::string& what) {
    ++violations_;
    if (messages_.size() < 20)
      messages_.push_back("event " + std::to_string(events_) + " (" + lastEvent_ + "): " + what);
  }

  // The whole visible state against the model.
  void check() {
    ++checks_;
    if (grid().ColCount() != kCols || grid().RowCount() != kRows) {
      violation("the board is " + std::to_string(grid().ColCount()) + "x" + std::to_string(grid().RowCount()));
      return;
    }
    int total = 0;
    for (int r = 0; r < kRows; ++r) {
      int inRow = 0;
      for (int c = 0; c < kCols; ++c) {
        const std::string& cell = grid().Cells(c, r);
        if (!cell.empty()) {
          ++inRow;
          if (cell.size() != 1 || cell[0] < 'A' || cell[0] > 'Z') violation("cell holds '" + cell + "'");
        }
        if (cell != model_.at(c, r))
          violation("cell " + std::to_string(c) + "," + std::to_string(r) + " is '" + cell + "', expected '" +
                    model_.at(c, r) + "'");
      }
      total += inRow;
      if (inRow > 1 && !(model_.lost && r == 0))
        violation(std::to_string(inRow) + " letters in row " + std::to_string(r));
    }
    for (int c = 0; c < kCols; ++c) {
      int inCol = 0;
      for (int r = 0; r < kRows; ++r) inCol += grid().Cells(c, r).empty() ? 0 : 1;
      if (inCol > 1) violation(std::to_string(inCol) + " letters in column " + std::to_string(c));
    }
    if (total > grid().ColCount()) violation(std::to_string(total) + " letters on the board");
    if (Form1->punteggio() != model_.score)
      violation("score " + std::to_string(Form1->punteggio()) + ", letters removed " +
                std::to_string(model_.score));
    if (Form1->Label2.Caption() != std::to_string(model_.score))
      violation("score label '" + Form1->Label2.Caption() + "'");
    if (Form1->TrackBar_Difficolta.Position() != model_.bar)
      violation("bar " + std::to_string(Form1->TrackBar_Difficolta.Position()) + ", expected " +
                std::to_string(model_.bar));
    if (Form1->livelloDifficolta() != model_.level())
      violation("level " + std::to_string(Form1->livelloDifficolta()) + ", expected " +
                std::to_string(model_.level()));
    const bool ticking = Form1->Timer1.Interval() != 0;
    if (ticking != model_.running())
      violation(std::string("clock ") + (ticking ? "runs" : "stopped") + " with the game " +
                (model_.won ? "won" : model_.lost ? "lost" : model_.held ? "paused" : "running"));
    if (Form1->Timer1.Interval() != model_.interval)
      violation("interval " + std::to_string(Form1->Timer1.Interval()) + ", expected " +
                std::to_string(model_.interval));
    if (clock.pendingCount() != (model_.running() ? 1u : 0u))
      violation(std::to_string(clock.pendingCount()) + " countdowns pending");
    const std::string title = std::string("Brondavi") + (model_.titlePaused ? " (PAUSA)" : "");
    if (Form1->Caption() != title) violation("title '" + Form1->Caption() + "', expected '" + title + "'");
  }

  // One clock tick, with the board's move and drop checked against the model.
  void tick() {
    lastEvent_ = "tick";
    const std::vector<std::string> before = model_.cells;
    bool bottom = false;
    for (int c = 0; c < kCols; ++c) bottom = bottom || !model_.at(c, kRows - 1).empty();
    std::vector<bool> emptyColumns(kCols);
    if (!bottom) {
      for (int r = kRows - 1; r > 0; --r)
        for (int c = 0; c < kCols; ++c) model_.at(c, r) = model_.at(c, r - 1);
      for (int c = 0; c < kCols; ++c) model_.at(c, 0).clear();
    }
    bool anyEmpty = false;
    for (int c = 0; c < kCols; ++c) {
      emptyColumns[c] = model_.columnEmpty(c);
      anyEmpty = anyEmpty || emptyColumns[c];
    }
    const int winsBefore = boxes_;
    expectBox(bottom ? "Hai perso!" : "");
    // The loss box opens in the middle of the tick: the model is already lost then.
    if (bottom) {
      model_.lost = true;
      model_.interval = 0;
      ++losses_;
    }
    clock.advanceToNext();
    ++ticks_;
    model_.interval = model_.pace();
    // The one new letter: where the model had an entirely empty column.
    int dropped = 0;
    for (int c = 0; c < kCols; ++c) {
      const std::string& cell = grid().Cells(c, 0);
      if (model_.at(c, 0).empty() && !cell.empty()) {
        ++dropped;
        if (!emptyColumns[c]) violation("a letter dropped into column " + std::to_string(c) + ", which holds one");
        model_.at(c, 0) = cell;
      }
    }
    if (dropped != (anyEmpty ? 1 : 0)) violation(std::to_string(dropped) + " letters dropped by one tick");
    if (boxes_ - winsBefore != (bottom ? 1 : 0)) violation("the loss box did not come with the losing tick");
    check();
  }

  // A key press that runs the handler `runs` times with code `key`.
  void expectKey(std::uint16_t key, int runs) {
    bool win = false;
    for (int i = 0; i < runs; ++i) win = model_.keyDown(key) || win;
    if (win) ++wins_;
    expectBox(win ? "HAI VINTO! COMPLIMENTI!" : "");
  }
  void directKey(std::uint16_t key) {
    lastEvent_ = "key code " + std::to_string(key) + " by call";
    const int boxes = boxes_;
    expectKey(key, 2);
    const int wanted = expectedBox_.empty() ? 0 : 1;
    // The window's dispatch runs the hook and then the window's own handler.
    std::uint16_t k = key;
    Form1->FormKeyDown(Form1, k, 0);
    k = key;
    Form1->FormKeyDown(Form1, k, 0);
    if (boxes_ != boxes + wanted || !expectedBox_.empty())
      violation("after the key " + std::to_string(boxes_ - boxes) + " boxes, '" + expectedBox_ + "' still expected");
    check();
  }
  void eventKey(guint keyval, guint state, std::uint16_t code) {
    lastEvent_ = "key event " + std::to_string(keyval) + " state " + std::to_string(state);
    const int boxes = boxes_;
    expectKey(code, 2);
    const int wanted = expectedBox_.empty() ? 0 : 1;
    press(keyval, state);
    if (boxes_ != boxes + wanted || !expectedBox_.empty())
      violation("after the key " + std::to_string(boxes_ - boxes) + " boxes, '" + expectedBox_ + "' still expected");
    check();
  }
  void expectBox(const std::string& text) { expectedBox_ = text; }

  // Runs whenever a window maps: the boxes and the information window are
  // played from inside their own modal loops.
  static gboolean onMap(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    GObject* object = G_OBJECT(g_value_get_object(&values[0]));
    if (self_ && !self_->driver_ && (GTK_IS_MESSAGE_DIALOG(object) || object == G_OBJECT(Form2->window()))) {
      self_->driver_ = g_idle_add(drive, nullptr);
      g_source_set_can_recurse(g_main_context_find_source_by_id(nullptr, self_->driver_), TRUE);
    }
    return TRUE;
  }
  static gboolean drive(gpointer) {
    SoakTest& t = *self_;
    const auto dialogs = testing_support::openMessageDialogs();
    if (!dialogs.empty()) {
      t.driveBox(dialogs.back());
      return G_SOURCE_CONTINUE;
    }
    if (t.infoBusy_) return G_SOURCE_CONTINUE;
    if (Form2->Visible()) {
      t.driveInfo();
      return G_SOURCE_CONTINUE;
    }
    t.driver_ = 0;
    return G_SOURCE_REMOVE;
  }


  // A box, one step per call: typing into it, close requests and menu
  // commands behind it, all of which must change nothing; then its answer.
  void driveBox(GtkMessageDialog* dialog) {
    GObject* object = G_OBJECT(dialog);
    int step = GPOINTER_TO_INT(g_object_get_data(object, "soak-step"));
    g_object_set_data(object, "soak-step", GINT_TO_POINTER(step + 1));
    GtkWidget* widget = GTK_WIDGET(dialog);
    if (step == 0) {
      // Driven here, step by step, rather than through the modal steps.
      testing_support::claimBox(dialog);
      ++boxes_;
      const std::string text = testing_support::dialogText(dialog);
      if (testing_support::dialogType(dialog) == GTK_MESSAGE_QUESTION) {
        violation("a question box opened: " + text);
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
        return;
      }
      if (text != expectedBox_) violation("box '" + text + "', expected '" + expectedBox_ + "'");
      if (Form1->Timer1.Interval() != 0 || clock.pendingCount() != 0) violation("a box opened with the clock running");
      expectedBox_.clear();
      return;
    }
    // While the box is open the game must stay exactly as it is; the model is
    // already where the event that opened the box leaves it.
    if (step > 1) checkUnderBox();
    switch (step) {
      case 1: testing_support::queueKey(widget, GDK_KEY_a + rng_() % 26); return;
      case 2: if (rng_() % 4 == 0) testing_support::queueDelete(Form1->window() ? GTK_WIDGET(Form1->window()) : widget); return;
      case 3:
        if (rng_() % 4 == 0) gtk_menu_item_activate(Form1->MenuItem2.widget());
        if (rng_() % 4 == 0) gtk_menu_item_activate(Form1->MenuItem4.widget());
        return;
      case 4:
        switch (rng_() % 4) {
          case 0: testing_support::clickButton(dialog, GTK_RESPONSE_OK); return;
          case 1: testing_support::queueKey(widget, GDK_KEY_Return); return;
          case 2: testing_support::queueKey(widget, GDK_KEY_Escape); return;
          default: testing_support::queueDelete(widget); return;
        }
      default:
        if (step > 50) {
          violation("the box '" + testing_support::dialogText(dialog) + "' did not close when answered");
          gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        }
    }
  }
  void checkUnderBox() {
    // A box never lets a key, a command or a close request through.
    if (Form2->Visible() != infoOpen_) violation("the information window opened behind a box");
    if (!Form1->Visible()) violation("the game window closed behind a box");
    check();
  }

  // The information window, one step per call: keys typed into it are played
  // once each, F2 there restarts the clock, ticks may come and lose the game.
  void driveInfo() {
    if (infoPending_) {
      infoPending_ = false;
      check();
    }
    if (!Form1->Visible()) violation("the game window closed behind the information window");
    GtkWidget* info = GTK_WIDGET(Form2->window());
    const unsigned what = rng_() % 16;
    if (what < 2 || infoSteps_++ > 40) {
      testing_support::queueDelete(info);
      return;
    }
    infoPending_ = true;
    if (what < 4) {
      lastEvent_ = "F1 in the information window";
      model_.keyDown(forms::VK_F1);
      testing_support::queueKey(info, GDK_KEY_F1);
    } else if (what < 6) {
      lastEvent_ = "F2 in the information window";
      model_.keyDown(forms::VK_F2);
      testing_support::queueKey(info, GDK_KEY_F2);
    } else if (what < 7) {
      lastEvent_ = "close request to the game window behind the information window";
      testing_support::queueDelete(GTK_WIDGET(Form1->window()));
    } else if (what < 10 && clock.pendingCount() > 0) {
      infoPending_ = false;
      infoBusy_ = true;
      tick();
      infoBusy_ = false;
    } else {
      const std::uint16_t code = static_cast<std::uint16_t>(playerLetter());
      lastEvent_ = "letter in the information window";
      if (model_.keyDown(code)) {
        ++wins_;
        expectBox("HAI VINTO! COMPLIMENTI!");
      }
        testing_support::queueKey(info, GDK_KEY_a + (code - 'A'));
    }
  }

  // The letter the player goes for: mostly the lowest one on the board.
  int playerLetter() {
    std::uniform_real_distribution<double> u(0, 1);
    if (u(rng_) < skill_) {
      for (int r = kRows - 1; r >= 0; --r)
        for (int c = 0; c < kCols; ++c)
          if (!model_.at(c, r).empty()) return model_.at(c, r)[0];
    }
    return 'A' + static_cast<int>(rng_() % 26);
  }

  void newGame(const char* how) {
    lastEvent_ = how;
    model_.newGame();
    ++games_;
    skill_ = std::array<double, 4>{0.0, 0.6, 0.97, 0.995}[rng_() % 4];
  }

  void information() {
    lastEvent_ = "\"?\"";
    model_.held = model_.titlePaused = true;
    model_.interval = 0;
    infoOpen_ = true;
    infoSteps_ = 0;
    gtk_menu_item_activate(Form1->MenuItem4.widget());
    infoOpen_ = false;
    ++infos_;
    if (Form2->Visible()) violation("the information window is still open after \"?\"");
    lastEvent_ = "end of \"?\"";
    model_.held = model_.titlePaused = false;
    model_.interval = model_.pace();
    check();
  }

  void play(long tickTarget) {
    start();
    newGame("start");
    check();
    std::uniform_real_distribution<double> u(0, 1);
    // A broken rule stops the run once enough is known about it: a fault
    // fails the test at once rather than after the whole run.
    while (ticks_ < tickTarget && violations_ < kViolationsToStopAt) {
      ++events_;
      const double roll = u(rng_);
      const bool ended = model_.won || model_.lost;
      if (ended ? roll < 0.2 : roll < 0.0005) {
        newGame("Nuova Partita");
        gtk_menu_item_activate(Form1->MenuItem2.widget());
        check();
      } else if (roll < 0.002) {
        information();
      } else if (roll < 0.004 && !model_.held) {
        eventKey(GDK_KEY_F1, (rng_() % 2) ? GDK_SHIFT_MASK : 0, forms::VK_F1);
      } else if (model_.held && roll < 0.05) {
        if (rng_() % 2)
          eventKey(GDK_KEY_F2, (rng_() % 3 == 0) ? GDK_CONTROL_MASK : 0, forms::VK_F2);
        else
          directKey(forms::VK_F2);
      } else if (roll < 0.45) {
        if (clock.pendingCount() > 0) tick();
      } else if (roll < 0.98) {
        const int letter = playerLetter();
        if (rng_() % 5 == 0) {
          // Real key events, with Shift or Caps Lock now and then.
          const guint state = std::array<guint, 4>{0, 0, GDK_SHIFT_MASK, GDK_LOCK_MASK}[rng_() % 4];
          const guint keyval = (state ? GDK_KEY_A : GDK_KEY_a) + (letter - 'A');
          eventKey(keyval, state, static_cast<std::uint16_t>(letter));
        } else {
          directKey(static_cast<std::uint16_t>(letter));
        }
      } else if (roll < 0.99) {
        // Any code at all, which is no letter and no F-key most of the time.
        directKey(static_cast<std::uint16_t>(rng_()));
      } else {
        const guint others[] = {GDK_KEY_5, GDK_KEY_space, GDK_KEY_Left, GDK_KEY_F3, GDK_KEY_Escape, GDK_KEY_Return};
        const guint keyval = others[rng_() % 6];
        eventKey(keyval, 0, 0);
      }
      if (events_ % 64 == 0) testing_support::pump();
    }
    testing_support::pump();
    std::printf("soak: %ld ticks, %ld events, %ld checks, %d games, %d wins, %d losses, %d boxes, %d \"?\"\n",
                ticks_, events_, checks_, games_, wins_, losses_, boxes_, infos_);
    EXPECT_EQ(violations_, 0);
    for (const auto& m : messages_) ADD_FAILURE() << m;
    EXPECT_GT(wins_, 0) << "the player never won";
    EXPECT_GT(losses_, 0) << "the player never lost";
  }

  static constexpr long kViolationsToStopAt = 20;
  static inline SoakTest* self_ = nullptr;
  gulong hook_ = 0;
  guint driver_ = 0;
  std::mt19937 rng_{static_cast<std::uint32_t>(envNumber("BRONDAVI_SOAK_RNG", 1))};
  Model model_;
  double skill_ = 0.97;
  std::string expectedBox_;
  std::string lastEvent_;
  std::vector<std::string> messages_;
  long violations_ = 0, events_ = 0, checks_ = 0, ticks_ = 0;
  int games_ = 0, wins_ = 0, losses_ = 0, boxes_ = 0, infos_ = 0, infoSteps_ = 0;
  bool infoOpen_ = false, infoBusy_ = false, infoPending_ = false;
};

TEST_F(SoakTest, RandomPlayerNeverBreaksTheRules) { play(envNumber("BRONDAVI_SOAK_TICKS", 100000)); }

}  // namespace
