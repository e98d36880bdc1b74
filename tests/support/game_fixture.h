#pragma once
// The fixtures of the game window's tests: the program's two windows built as
// the program builds them, with the helpers that play on the board. GameTest
// runs on a manual clock; RealTimeGameTest on GLib's own.
//
// Both keep a ModalSteps for the whole test, so that a message box that nothing
// answers fails the test within a second, naming its text. Tests use it, as
// `modal`, to act inside modal loops.
#include <gtest/gtest.h>

#include <string>

#include "bundle.h"
#include "forms/application.h"
#include "support/gtk_helpers.h"
#include "support/manual_clock.h"
#include "support/modal_steps.h"
#include "unit1.h"
#include "unit2.h"

namespace testing_support {

// Starts the toolkit as the program does, with the game's icon folder.
inline void initializeApplication() {
  int argc = 1;
  char name[] = "brondavi";
  char* args[] = {name, nullptr};
  char** argv = args;
  forms::application().Initialize(argc, argv, bundleIconFolder());
}

class RealTimeGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forms::application().CreateForm(Form1);
    forms::application().CreateForm(Form2);
  }
  void TearDown() override {
    forms::application().destroyForms();
    pump();
  }

  // Shows the game window as start-up does: FormShow runs, then the window maps.
  void start() {
    Form1->Show();
    pump();
  }
  GtkWidget* window() const { return GTK_WIDGET(Form1->window()); }
  forms::StringGrid& grid() const { return Form1->Griglia; }

  // Presses and releases the key that types `keyval` in the game window.
  void press(guint keyval, guint state = 0) { pressKey(window(), keyval, state); }
  // Presses the key that types `keyval` at the base level with the modifiers
  // `state` held; the event carries what that key types with them, as the
  // server's would.
  void pressWith(guint keyval, guint state) {
    const guint16 keycode = keycodeOf(keyval);
    ASSERT_NE(keycode, 0) << gdk_keyval_name(keyval) << " is on no key";
    pressKeycode(window(), keycode, state);
  }

  // The game only ever writes a letter or nothing into a cell, so a cell holds
  // a letter when it holds any text at all. The tests judge the game's own
  // emptiness rule, which trims blanks and control characters, and so never use it.
  static bool holdsLetter(const std::string& cell) { return !cell.empty(); }

  // Every letter on the board, as "C<col>R<row>=<text>" in reading order.
  std::string letters() const {
    std::string out;
    for (int r = 0; r < grid().RowCount(); ++r)
      for (int c = 0; c < grid().ColCount(); ++c)
        if (holdsLetter(grid().Cells(c, r)))
          out += (out.empty() ? "" : " ") + std::string("C") + std::to_string(c) + "R" + std::to_string(r) +
                 "=" + grid().Cells(c, r);
    return out;
  }
  int letterCount() const {
    int n = 0;
    for (int r = 0; r < grid().RowCount(); ++r)
      for (int c = 0; c < grid().ColCount(); ++c) n += holdsLetter(grid().Cells(c, r)) ? 1 : 0;
    return n;
  }
  // The lowest row that holds a letter, or -1 on an empty board.
  int lowestLetterRow() const {
    for (int r = grid().RowCount() - 1; r >= 0; --r)
      for (int c = 0; c < grid().ColCount(); ++c)
        if (holdsLetter(grid().Cells(c, r))) return r;
    return -1;
  }
  void clearBoard() {
    for (int c = 0; c < grid().ColCount(); ++c)
      for (int r = 0; r < grid().RowCount(); ++r) grid().SetCells(c, r, "");
  }

  // A capital letter that is nowhere on the board, so that typing it scores
  // exactly the one that the caller puts there; 0 if every letter is there.
  char absentLetter() const {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      bool found = false;
      for (int c = 0; c < grid().ColCount() && !found; ++c)
        for (int r = 0; r < grid().RowCount() && !found; ++r) found = grid().Cells(c, r) == std::string(1, letter);
      if (!found) return letter;
    }
    return 0;
  }
  // Scores up to `target`, one point at a time: a letter found nowhere else is
  // put into an empty cell near the top, where a tick that comes in between
  // cannot make it lose, and typed away.
  void scoreTo(int target) {
    while (Form1->punteggio() < target) {
      const int point = Form1->punteggio();
      const char letter = absentLetter();
      ASSERT_NE(letter, 0) << "every letter is on the board";
      int col = -1, row = -1;
      for (int r = 1; r < grid().RowCount() - 1 && col < 0; ++r)
        for (int c = 0; c < grid().ColCount() && col < 0; ++c)
          if (!holdsLetter(grid().Cells(c, r))) col = c, row = r;
      ASSERT_GE(col, 0) << "no empty cell for the next letter: " << letters();
      grid().SetCells(col, row, std::string(1, letter));
      press(gdk_unicode_to_keyval(static_cast<guint32>(letter - 'A' + 'a')));
      ASSERT_EQ(Form1->punteggio(), point + 1)
          << "the " << letter << " in C" << col << "R" << row << " was not typed away at point " << point;
    }
    ASSERT_EQ(Form1->punteggio(), target);
  }
  // Scores `points` more.
  void score(int points) { scoreTo(Form1->punteggio() + points); }
  // Types the letter that is lowest on the board, as the player would.
  void typeTheLowestLetter() {
    for (int r = grid().RowCount() - 1; r >= 0; --r)
      for (int c = 0; c < grid().ColCount(); ++c)
        if (holdsLetter(grid().Cells(c, r))) {
          press(gdk_unicode_to_keyval(static_cast<guint32>(grid().Cells(c, r)[0])));
          return;
        }
    FAIL() << "no letter on the board";
  }

  ModalSteps modal;
};

class GameTest : public RealTimeGameTest {
 protected:
  // Lets `n` ticks of the game clock happen.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(clock.advanceToNext()) << "the clock was not running at tick " << i;
  }

  // Made before SetUp builds the windows, so that their clock runs on it.
  ManualClock clock;
};

}  // namespace testing_support
