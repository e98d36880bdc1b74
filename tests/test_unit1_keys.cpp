// Keyboard play in the game window: real key events through GDK's queue and
// GTK's own dispatch, so that the application-wide hook and the window's own
// key-down handler both run as they do for a person.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/game_fixture.h"

namespace {

using testing_support::GameTest;
using testing_support::keycodeOf;
using testing_support::ModalSteps;
using testing_support::pump;
using testing_support::releaseKey;
using testing_support::runUntil;

const char* const kTitle = "Brondavi";
const char* const kPausedTitle = "Brondavi (PAUSA)";

class KeysTest : public GameTest {
 protected:
  std::uint32_t interval() const { return Form1->Timer1.Interval(); }
  std::string title() const { return Form1->Caption(); }
  int bar() const { return Form1->TrackBar_Difficolta.Position(); }
};

TEST_F(KeysTest, SameLetterInTwoColumnsGoesWithOnePressRightColumnFirst) {
  start();
  grid().SetCells(2, 3, "Q");
  grid().SetCells(6, 9, "Q");
  grid().SetCells(4, 1, "W");
  // Which cells change, in order, and what the score label shows at each.
  std::vector<std::pair<int, std::string>> emptied;
  {
    const forms::SignalConnection watch(
        grid().widget(), "cell-changed",
        G_CALLBACK(+[](GtkWidget*, gint col, gint row, std::vector<std::pair<int, std::string>>* emptied) {
          if (Form1->Griglia.Cells(col, row).empty()) emptied->emplace_back(col, Form1->Label2.Caption());
        }),
        &emptied);
    press(GDK_KEY_q);
  }
  const std::vector<std::pair<int, std::string>> expected = {{6, "0"}, {2, "1"}};
  EXPECT_EQ(emptied, expected);
  EXPECT_EQ(letters(), "C4R1=W");
  EXPECT_EQ(Form1->punteggio(), 2);
  EXPECT_EQ(Form1->Label2.Caption(), "2");
}

TEST_F(KeysTest, LetterInOneColumnOnlyScoresOnce) {
  start();
  grid().SetCells(3, 14, "M");
  grid().SetCells(5, 2, "N");
  press(GDK_KEY_m);
  EXPECT_EQ(letters(), "C5R2=N");
  EXPECT_EQ(Form1->punteggio(), 1);
  EXPECT_EQ(Form1->Label2.Caption(), "1");
}

TEST_F(KeysTest, HeldKeyRemovesTheNextLettersWithEveryRepetition) {
  start();
  for (const int col : {1, 3, 5, 7}) grid().SetCells(col, col, "H");
  const guint16 keycode = keycodeOf(GDK_KEY_h);
  // Auto-repeat: presses without a release in between.
  testing_support::pressKeycode(window(), keycode, 0, 0, false);
  EXPECT_EQ(letters(), "C1R1=H C3R3=H");
  testing_support::pressKeycode(window(), keycode, 0, 0, false);
  EXPECT_EQ(letters(), "");
  EXPECT_EQ(Form1->punteggio(), 4);
  releaseKey(window(), GDK_KEY_h);
}

// The handlers are told which modifiers were held, though the game's reads none.
TEST_F(KeysTest, LetterKeyPlaysWhateverModifiersAreHeld) {
  start();
  const struct {
    const char* name;
    guint state;
    forms::ShiftState shift;  // what the handlers are told
  } states[] = {
      {"none", 0, 0},
      {"Shift", GDK_SHIFT_MASK, forms::ssShift},
      {"CapsLock", GDK_LOCK_MASK, 0},
      {"Ctrl", GDK_CONTROL_MASK, forms::ssCtrl},
      {"Alt", GDK_MOD1_MASK, forms::ssAlt},
      {"AltGr", GDK_MOD5_MASK, forms::ssAltGr},
      {"NumLock", GDK_MOD2_MASK, 0},
      {"Shift+Ctrl+Alt", GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK,
       forms::ssShift | forms::ssCtrl | forms::ssAlt},
  };
  std::vector<forms::ShiftState> told;
  forms::application().AddOnKeyDownBeforeHandler(
      &Form1->Label1, [&](forms::Component*, std::uint16_t&, forms::ShiftState shift) { told.push_back(shift); },
      false);
  int expected = 0;
  for (const auto& [name, state, shift] : states) {
    SCOPED_TRACE(name);
    told.clear();
    grid().SetCells(4, 7, "K");
    pressWith(GDK_KEY_k, state);
    EXPECT_EQ(told, std::vector<forms::ShiftState>{shift});
    EXPECT_EQ(grid().Cells(4, 7), "");
    EXPECT_EQ(Form1->punteggio(), ++expected);
    EXPECT_EQ(Form1->Label2.Caption(), std::to_string(expected));
  }
}

// The hit compares the cell's first character once blanks and control
// characters are trimmed from it, so a letter written with them is still hit.
TEST_F(KeysTest, ALetterWithBlanksOrControlCharactersAroundItIsHitByItsKey) {
  start();
  const struct {
    const char* what;
    std::string text;
  } cells[] = {
      {"a blank before", " K"},
      {"a tab before", "\tK"},
      {"a control character before and a blank after", "\x01K "},
  };
  int expected = 0;
  for (const auto& c : cells) {
    SCOPED_TRACE(c.what);
    grid().SetCells(5, 9, c.text);
    press(GDK_KEY_k);
    EXPECT_EQ(grid().Cells(5, 9), "");
    EXPECT_EQ(Form1->punteggio(), ++expected);
    EXPECT_EQ(Form1->Label2.Caption(), std::to_string(expected));
  }
}

TEST_F(KeysTest, ACellOfBlanksOnlyIsNeverHit) {
  start();
  const std::string blanks[] = {" ", "   ", "\t", " \t\x01 "};
  for (const std::string& text : blanks) {
    for (const guint keyval : {GDK_KEY_space, GDK_KEY_Tab}) {
      SCOPED_TRACE("cell of " + std::to_string(text.size()) + " blanks, key " + gdk_keyval_name(keyval));
      grid().SetCells(2, 7, text);
      press(keyval);
      EXPECT_EQ(grid().Cells(2, 7), text);
      EXPECT_EQ(Form1->punteggio(), 0);
    }
  }
}

TEST_F(KeysTest, KeysThatAreNoLetterOnTheBoardChangeNothing) {
  start();
  clock.advance(300);
  grid().SetCells(1, 4, "A");
  grid().SetCells(6, 10, "Z");
  const guint keys[] = {GDK_KEY_b,         GDK_KEY_0,     GDK_KEY_5,      GDK_KEY_9,    GDK_KEY_space,
                        GDK_KEY_Left,      GDK_KEY_Up,    GDK_KEY_Right,  GDK_KEY_Down, GDK_KEY_Shift_L,
                        GDK_KEY_Control_L, GDK_KEY_Alt_L, GDK_KEY_Return, GDK_KEY_F3,   GDK_KEY_Escape};
  for (const guint keyval : keys) {
    SCOPED_TRACE(gdk_keyval_name(keyval));
    pressWith(keyval, 0);
    EXPECT_EQ(letters(), "C1R4=A C6R10=Z");
    EXPECT_EQ(Form1->punteggio(), 0);
    EXPECT_EQ(interval(), 1500u);
    EXPECT_EQ(clock.nextDue(), 1500u);
    EXPECT_EQ(title(), kTitle);
  }
}

TEST_F(KeysTest, KeyReleasesDoNothing) {
  start();
  grid().SetCells(2, 2, "K");
  releaseKey(window(), GDK_KEY_k);
  releaseKey(window(), GDK_KEY_F1);
  EXPECT_EQ(letters(), "C2R2=K");
  EXPECT_EQ(title(), kTitle);
  EXPECT_EQ(interval(), 1500u);
  releaseKey(window(), GDK_KEY_F2);
  EXPECT_EQ(clock.nextDue(), 1500u);
}

TEST_F(KeysTest, HitThatReachesTwentyStepsTheLevelAndLeavesTheRunningCountdown) {
  start();
  score(19);
  EXPECT_EQ(Form1->livelloDifficolta(), 15);
  clock.advance(700);
  grid().SetCells(3, 5, "K");
  press(GDK_KEY_k);
  EXPECT_EQ(Form1->punteggio(), 20);
  EXPECT_EQ(Form1->Label2.Caption(), "20");
  EXPECT_EQ(Form1->livelloDifficolta(), 13);
  EXPECT_EQ(bar(), 1);
  EXPECT_EQ(interval(), 1500u);
  EXPECT_EQ(clock.nextDue(), 1500u);
  ticks(1);
  EXPECT_EQ(clock.now(), 1500u);
  EXPECT_EQ(interval(), 1300u);
  EXPECT_EQ(clock.nextDue(), 2800u);
}

TEST_F(KeysTest, TwoHitsFromThirtyNineToFortyOneTakeOneLevelStep) {
  start();
  score(39);
  EXPECT_EQ(Form1->livelloDifficolta(), 13);
  EXPECT_EQ(bar(), 1);
  grid().SetCells(2, 0, "T");
  grid().SetCells(6, 0, "T");
  press(GDK_KEY_t);
  EXPECT_EQ(Form1->punteggio(), 41);
  EXPECT_EQ(Form1->livelloDifficolta(), 11);
  EXPECT_EQ(bar(), 2);
}

TEST_F(KeysTest, LettersDoNothingWhilePaused) {
  start();
  score(3);
  grid().SetCells(5, 5, "P");
  press(GDK_KEY_F1);
  press(GDK_KEY_p);
  EXPECT_EQ(letters(), "C5R5=P");
  EXPECT_EQ(Form1->punteggio(), 3);
  EXPECT_EQ(Form1->Label2.Caption(), "3");
  press(GDK_KEY_F2);
  press(GDK_KEY_p);
  EXPECT_EQ(letters(), "");
  EXPECT_EQ(Form1->punteggio(), 4);
}

TEST_F(KeysTest, LettersDoNothingAfterALoss) {
  start();
  ModalSteps answerer;
  answerer.answerNextBox(GTK_RESPONSE_OK);
  ticks(1);
  // The letter of the first tick reaches the bottom with the 15th tick after
  // it; the 16th finds it there.
  for (int i = 0; i < 16 && answerer.answered() == 0; ++i) ticks(1);
  ASSERT_EQ(answerer.texts(), std::vector<std::string>{"Hai perso!"});
  ASSERT_EQ(interval(), 0u);
  const std::string board = letters();
  ASSERT_FALSE(board.empty());
  for (char letter = 'A'; letter <= 'Z'; ++letter) pressWith(GDK_KEY_a + static_cast<guint>(letter - 'A'), 0);
  EXPECT_EQ(letters(), board);
  EXPECT_EQ(Form1->punteggio(), 0);
  // F1 and F2 still set their titles; F2 sets a level of 0, which keeps the clock stopped.
  press(GDK_KEY_F1);
  EXPECT_EQ(title(), kPausedTitle);
  press(GDK_KEY_F2);
  EXPECT_EQ(title(), kTitle);
  EXPECT_EQ(interval(), 0u);
  EXPECT_FALSE(clock.nextDue().has_value());
  EXPECT_EQ(answerer.answered(), 1);
}

TEST_F(KeysTest, SecondF1ChangesNothing) {
  start();
  clock.advance(400);
  press(GDK_KEY_F1);
  EXPECT_EQ(interval(), 0u);
  EXPECT_EQ(title(), kPausedTitle);
  EXPECT_FALSE(clock.nextDue().has_value());
  press(GDK_KEY_F1);
  EXPECT_EQ(interval(), 0u);
  EXPECT_EQ(title(), kPausedTitle);
  EXPECT_FALSE(clock.nextDue().has_value());
}

TEST_F(KeysTest, F2AfterF1GivesTheNextTickOneFullIntervalLater) {
  start();
  clock.advance(400);
  press(GDK_KEY_F1);
  clock.advance(5000);
  EXPECT_EQ(letterCount(), 0);
  press(GDK_KEY_F2);
  EXPECT_EQ(title(), kTitle);
  EXPECT_EQ(interval(), 1500u);
  EXPECT_EQ(clock.nextDue(), 5400u + 1500u);
  press(GDK_KEY_F2);
  EXPECT_EQ(clock.nextDue(), 5400u + 1500u);
}

TEST_F(KeysTest, F2InARunningGameLeavesTheCountdownUnlessTheLevelHasStepped) {
  start();
  clock.advance(400);
  press(GDK_KEY_F2);
  EXPECT_EQ(clock.nextDue(), 1500u);
  EXPECT_EQ(title(), kTitle);

  // After a level step the same key starts the shorter interval at once.
  score(20);
  clock.advance(200);
  press(GDK_KEY_F2);
  EXPECT_EQ(interval(), 1300u);
  EXPECT_EQ(clock.nextDue(), 600u + 1300u);
}

TEST_F(KeysTest, F1AndF2ActTheSameWithModifiersHeld) {
  start();
  const std::pair<const char*, guint> states[] = {
      {"Shift", GDK_SHIFT_MASK},
      {"Ctrl", GDK_CONTROL_MASK},
      {"Alt", GDK_MOD1_MASK},
      {"Ctrl+Alt", GDK_CONTROL_MASK | GDK_MOD1_MASK},
      {"Shift+Ctrl", GDK_SHIFT_MASK | GDK_CONTROL_MASK},
      {"CapsLock", GDK_LOCK_MASK},
  };
  for (const auto& [name, state] : states) {
    SCOPED_TRACE(name);
    pressWith(GDK_KEY_F1, state);
    EXPECT_EQ(interval(), 0u);
    EXPECT_EQ(title(), kPausedTitle);
    pressWith(GDK_KEY_F2, state);
    EXPECT_EQ(interval(), 1500u);
    EXPECT_EQ(title(), kTitle);
  }
}

void countCall(int* calls) { ++*calls; }

gboolean countKey(GtkWidget*, GdkEventKey*, gpointer calls) {
  ++*static_cast<int*>(calls);
  return FALSE;
}

// GTK's own key handling runs after the window's handler; for F1, F2 and the
// letters it must never run, so F1 (or Ctrl+F1, Shift+F1) opens no help.
TEST_F(KeysTest, GtkNeverTakesF1F2OrALetterFromTheGame) {
  start();
  int help = 0, passedOn = 0;
  const gulong helpHandler = g_signal_connect_swapped(window(), "show-help", G_CALLBACK(countCall), &help);
  // Runs after the window's own handler and GTK's class handler, unless one of them took the key.
  const gulong lastHandler =
      g_signal_connect_after(window(), "key-press-event", G_CALLBACK(countKey), &passedOn);
  const std::pair<guint, guint> keys[] = {
      {GDK_KEY_F1, 0},
      {GDK_KEY_F1, GDK_CONTROL_MASK},
      {GDK_KEY_F1, GDK_SHIFT_MASK},
      {GDK_KEY_F2, 0},
      {GDK_KEY_F2, GDK_CONTROL_MASK},
      {GDK_KEY_k, 0},
      {GDK_KEY_f, GDK_MOD1_MASK},
      {GDK_KEY_q, GDK_CONTROL_MASK},
  };
  for (const auto& [keyval, state] : keys) {
    SCOPED_TRACE(std::string(gdk_keyval_name(keyval)) + " with state " + std::to_string(state));
    pressWith(keyval, state);
    EXPECT_EQ(help, 0);
    EXPECT_EQ(passedOn, 0);
  }
  // Other keys do go on to GTK, which shows the counter above can see them.
  pressWith(GDK_KEY_5, 0);
  EXPECT_EQ(passedOn, 1);
  g_signal_handler_disconnect(window(), lastHandler);
  g_signal_handler_disconnect(window(), helpHandler);
}

TEST_F(KeysTest, WinAtThreeHundredTwentyPointsStopsTheGameAndLeavesBarAndTitle) {
  start();
  score(319);
  EXPECT_EQ(bar(), 15);
  EXPECT_EQ(Form1->livelloDifficolta(), 15 - 2 * 15);
  grid().SetCells(1, 6, "V");
  grid().SetCells(7, 2, "V");

  struct AtTheMessage {
    int level = -99;
    std::uint32_t interval = 99;
    int bar = -1;
    std::string title, board, score;
  } seen;
  ModalSteps answerer;
  answerer.onNextBox([&](GtkMessageDialog* dialog) {
    seen = {Form1->livelloDifficolta(), interval(), bar(), title(), letters(), Form1->Label2.Caption()};
    testing_support::clickButton(dialog, GTK_RESPONSE_OK);
  });
  press(GDK_KEY_v);
  ASSERT_EQ(answerer.texts(), std::vector<std::string>{"HAI VINTO! COMPLIMENTI!"});
  EXPECT_EQ(seen.level, 0);
  EXPECT_EQ(seen.interval, 0u);
  EXPECT_EQ(seen.bar, 15);
  EXPECT_EQ(seen.title, kTitle);
  EXPECT_EQ(seen.score, "320");
  EXPECT_EQ(seen.board, "C1R6=V");
  // The window's own run of the same press comes after the message, on a stopped game.
  EXPECT_EQ(letters(), "C1R6=V");
  EXPECT_EQ(Form1->punteggio(), 320);
  EXPECT_EQ(bar(), 15);
  EXPECT_EQ(title(), kTitle);
  EXPECT_FALSE(clock.nextDue().has_value());

  press(GDK_KEY_v);
  EXPECT_EQ(letters(), "C1R6=V");
  EXPECT_EQ(Form1->punteggio(), 320);
  // F2 after the win sets a level of 0: the clock stays stopped.
  press(GDK_KEY_F2);
  EXPECT_EQ(interval(), 0u);
  EXPECT_FALSE(clock.nextDue().has_value());
  EXPECT_EQ(answerer.answered(), 1);
}

TEST_F(KeysTest, PastOneHundredSixtyPointsTheGameGoesOnAtTheFastestPaceUntilTheWin) {
  start();
  ModalSteps answerer;
  answerer.answerNextBox(GTK_RESPONSE_OK);
  score(160);
  EXPECT_EQ(Form1->livelloDifficolta(), -1);
  EXPECT_EQ(bar(), 8);
  for (int points = 160; points < 320; points += 10) {
    SCOPED_TRACE(points);
    ticks(1);
    EXPECT_EQ(interval(), 100u);
    EXPECT_EQ(clock.nextDue(), clock.now() + 100);
    EXPECT_EQ(letterCount(), 1) << "a letter falls with every tick";
    clearBoard();
    score(10);
    EXPECT_EQ(answerer.answered(), points + 10 < 320 ? 0 : 1);
  }
  EXPECT_EQ(answerer.texts(), std::vector<std::string>{"HAI VINTO! COMPLIMENTI!"});
  EXPECT_EQ(bar(), 15);
  EXPECT_EQ(interval(), 0u);
}

// The message boxes are not the program's windows: keys typed while one is
// open, in the box or at the game window behind it, go to the box.
TEST_F(KeysTest, KeysTypedWhileAMessageBoxIsOpenChangeNothing) {
  start();
  clock.advance(200);
  grid().SetCells(3, 3, "K");
  struct AfterTheKeys {
    std::string board, title;
    int score = -1;
    std::uint32_t interval = 99;
  } seen;
  ModalSteps answerer;
  // The closing question leaves the clock running, so a letter that got
  // through would be played.
  answerer.onNextBox([&](GtkMessageDialog* dialog) {
    for (GtkWidget* target : {window(), GTK_WIDGET(dialog)}) {
      for (const guint keyval : {GDK_KEY_k, GDK_KEY_F1, GDK_KEY_F2}) {
        const guint16 keycode = keycodeOf(keyval);
        testing_support::pressKeycode(target, keycode);
      }
    }
    seen = {letters(), title(), Form1->punteggio(), interval()};
    testing_support::clickButton(dialog, GTK_RESPONSE_NO);
  });
  testing_support::sendDelete(window());
  ASSERT_TRUE(runUntil([&] { return answerer.answered() == 1; }));
  EXPECT_EQ(seen.board, "C3R3=K");
  EXPECT_EQ(seen.title, kTitle);
  EXPECT_EQ(seen.score, 0);
  EXPECT_EQ(seen.interval, 1500u);
  ASSERT_TRUE(Form1->Visible());
  EXPECT_EQ(clock.nextDue(), 1500u);

  // Nor does F1 reach the game from the box that ends it.
  answerer.onNextBox([&](GtkMessageDialog* dialog) {
    testing_support::pressKeycode(window(), keycodeOf(GDK_KEY_F1));
    testing_support::pressKeycode(GTK_WIDGET(dialog), keycodeOf(GDK_KEY_F1));
    seen.title = title();
    testing_support::clickButton(dialog, GTK_RESPONSE_OK);
  });
  for (int i = 0; i < 20 && answerer.answered() == 1; ++i) ticks(1);
  ASSERT_EQ(answerer.texts(),
            (std::vector<std::string>{"Sei sicuro/a di voler abbandonare il programma?", "Hai perso!"}));
  EXPECT_EQ(seen.title, kTitle);
}

// The information window serves the hook alone: one run per key press, with
// its text box as the sender.
TEST_F(KeysTest, KeyInTheInformationWindowRunsTheHookOnceWithTheTextBox) {
  start();
  std::vector<forms::Component*> senders;
  std::vector<int> scoresSeen;
  // A hook of the test's own, behind the game's: it sees every run of the chain.
  forms::application().AddOnKeyDownBeforeHandler(
      &Form1->Label1,
      [&](forms::Component* sender, std::uint16_t&, forms::ShiftState) {
        senders.push_back(sender);
        scoresSeen.push_back(Form1->punteggio());
      },
      false);
  grid().SetCells(2, 4, "K");
  grid().SetCells(6, 4, "K");
  grid().SetCells(1, 1, "J");
  grid().SetCells(5, 1, "J");

  struct InTheWindow {
    std::uint32_t pausedInterval = 99, resumedInterval = 99;
    std::string pausedTitle, resumedTitle, board;
    int score = -1;
  } seen;
  bool done = false;
  modal.when([] { return Form2->Visible(); }, [&] {
    GtkWidget* info = GTK_WIDGET(Form2->window());
    seen.pausedInterval = interval();
    seen.pausedTitle = title();
    testing_support::pressKeycode(info, keycodeOf(GDK_KEY_k));  // paused: nothing
    testing_support::pressKeycode(info, keycodeOf(GDK_KEY_F2));
    seen.resumedInterval = interval();
    seen.resumedTitle = title();
    testing_support::pressKeycode(info, keycodeOf(GDK_KEY_k));
    seen.board = letters();
    seen.score = Form1->punteggio();
    Form2->Close();
    done = true;
  });
  clock.advance(300);
  gtk_menu_item_activate(Form1->MenuItem4.widget());
  ASSERT_TRUE(done);

  EXPECT_EQ(seen.pausedInterval, 0u);
  EXPECT_EQ(seen.pausedTitle, kPausedTitle);
  EXPECT_EQ(seen.resumedInterval, 1500u);
  EXPECT_EQ(seen.resumedTitle, kTitle);
  EXPECT_EQ(seen.board, "C1R1=J C5R1=J C2R4=K") << "one K only, from the right-most column";
  EXPECT_EQ(seen.score, 1);
  const std::vector<forms::Component*> memo(3, &Form2->Memo_Info);
  EXPECT_EQ(senders, memo);

  // In the game window the test's hook runs between the game's hook and the
  // window's own handler, with the window as the sender.
  senders.clear();
  scoresSeen.clear();
  press(GDK_KEY_j);
  EXPECT_EQ(senders, std::vector<forms::Component*>{Form1});
  EXPECT_EQ(scoresSeen, std::vector<int>{2});
  EXPECT_EQ(Form1->punteggio(), 3);
  EXPECT_EQ(letters(), "C2R4=K");
}

}  // namespace
