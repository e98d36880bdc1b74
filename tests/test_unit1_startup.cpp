// The game window as start-up leaves it.
#include <gtest/gtest.h>

#include "support/game_fixture.h"

using testing_support::GameTest;

TEST_F(GameTest, StartUpShowsAnEmptyBoardAndANewGame) {
  start();
  EXPECT_EQ(Form1->Caption(), "Brondavi");
  EXPECT_EQ(Form1->captionForm(), "Brondavi");
  EXPECT_EQ(grid().ColCount(), 8);
  EXPECT_EQ(grid().RowCount(), 16);
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 16; ++r) EXPECT_EQ(grid().Cells(c, r), "") << c << "," << r;
  EXPECT_EQ(Form1->Label2.Caption(), "0");
  EXPECT_EQ(Form1->TrackBar_Difficolta.Min(), 0);
  EXPECT_EQ(Form1->TrackBar_Difficolta.Max(), 15);
  EXPECT_EQ(Form1->TrackBar_Difficolta.Position(), 0);
  EXPECT_EQ(Form1->Timer1.Interval(), 1500u);
  EXPECT_EQ(Form1->livelloDifficolta(), 15);
  EXPECT_EQ(Form1->punteggio(), 0);
}

TEST_F(GameTest, FirstLetterComesOneAndAHalfSecondsAfterTheWindowIsShown) {
  start();
  clock.advance(1499);
  EXPECT_EQ(letterCount(), 0);
  clock.advance(1);
  EXPECT_EQ(letterCount(), 1) << letters();
}

