#pragma once
// A fixture with the program's two windows built as the program builds them,
// on a manual clock.
#include <gtest/gtest.h>

#include <string>

#include "forms/application.h"
#include "forms/timesource.h"
#include "support/gtk_helpers.h"
#include "support/manual_clock.h"
#include "unit1.h"
#include "unit2.h"

namespace testing_support {

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forms::setTimeSource(&clock);
    forms::application().CreateForm(Form1);
    forms::application().CreateForm(Form2);
  }
  void TearDown() override {
    forms::application().destroyForms();
    forms::setTimeSource(nullptr);
    pump();
  }

  // Shows the game window as start-up does: FormShow runs, then the window maps.
  void start() {
    Form1->Show();
    pump();
  }
  GtkWidget* window() const { return GTK_WIDGET(Form1->window()); }
  forms::StringGrid& grid() const { return Form1->Griglia; }

  // Lets `n` ticks of the game clock happen.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(clock.advanceToNext()) << "the clock was not running at tick " << i;
  }
  // Presses and releases the key that types `keyval` in the game window.
  void press(guint keyval, guint state = 0) { pressKey(window(), keyval, state); }

  // Every letter on the board, as "C<col>R<row>=<text>" in reading order.
  std::string letters() const {
    std::string out;
    for (int r = 0; r < grid().RowCount(); ++r)
      for (int c = 0; c < grid().ColCount(); ++c)
        if (!grid().Cells(c, r).empty())
          out += (out.empty() ? "" : " ") + std::string("C") + std::to_string(c) + "R" + std::to_string(r) +
                 "=" + grid().Cells(c, r);
    return out;
  }
  int letterCount() const {
    int n = 0;
    for (int r = 0; r < grid().RowCount(); ++r)
      for (int c = 0; c < grid().ColCount(); ++c) n += isEmptyCell(grid().Cells(c, r)) ? 0 : 1;
    return n;
  }

  ManualClock clock;
};

}  // namespace testing_support
