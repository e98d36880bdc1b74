// The board as a screen reader sees it through ATK, with GTK's accessibility
// module loaded in this process as a desktop with accessibility on loads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/form.h"
#include "forms/random.h"
#include "forms/stringgrid.h"
#include "support/game_fixture.h"

namespace {

using testing_support::GameTest;
using testing_support::pump;

// What the table and its cells announce.
struct Announcements {
  std::vector<std::string> table;  // signal names, in order
  int cellNames = 0;               // notify::accessible-name on any cell
};

class BoardAccessibleTest : public GameTest {
 protected:
  static void SetUpTestSuite() {
    // The same module list a desktop gives through its settings.
    g_object_set(gtk_settings_get_default(), "gtk-modules", "gail", nullptr);
  }

  void SetUp() override {
    GameTest::SetUp();
    table = gtk_widget_get_accessible(grid().widget());
  }

  // The letters and their columns come from a fixed seed instead of the
  // clock's, so that every run meets the same board and a failure comes again.
  void start() {
    GameTest::start();
    forms::Randomize(kSeed);
  }
  static constexpr std::uint32_t kSeed = 20261230;

  // The text of cell (col, row) as the table gives it.
  std::string cellName(int col, int row) {
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, col);
    if (!cell) return "<none>";
    const gchar* name = atk_object_get_name(cell);
    std::string text = name ? name : "<null>";
    g_object_unref(cell);
    return text;
  }

  // What is heard is kept in the fixture: the table still speaks while the
  // windows are taken down after the test body.
  void listen() {
    Announcements& heard = heard_;
    g_signal_connect(table, "visible-data-changed", G_CALLBACK(+[](AtkObject*, Announcements* h) {
                       h->table.push_back("visible-data-changed");
                     }),
                     &heard);
    g_signal_connect(table, "model-changed", G_CALLBACK(+[](AtkObject*, Announcements* h) {
                       h->table.push_back("model-changed");
                     }),
                     &heard);
    g_signal_connect(table, "children-changed::add", G_CALLBACK(+[](AtkObject*, guint, gpointer, Announcements* h) {
                       h->table.push_back("children-changed::add");
                     }),
                     &heard);
    g_signal_connect(table, "row-inserted", G_CALLBACK(+[](AtkObject*, gint, gint, Announcements* h) {
                       h->table.push_back("row-inserted");
                     }),
                     &heard);
    g_signal_connect(table, "row-deleted", G_CALLBACK(+[](AtkObject*, gint, gint, Announcements* h) {
                       h->table.push_back("row-deleted");
                     }),
                     &heard);
    for (int i = 0; i < atk_object_get_n_accessible_children(table); ++i) {
      AtkObject* cell = atk_object_ref_accessible_child(table, i);
      g_signal_connect(cell, "notify::accessible-name",
                       G_CALLBACK(+[](GObject*, GParamSpec*, Announcements* h) { ++h->cellNames; }), &heard);
      g_object_unref(cell);
    }
  }

  // Every cell's name changes, heard as "C<col>R<row> name <new name>".
  void listenToText() {
    const int cells = atk_object_get_n_accessible_children(table);
    speakers_.reserve(static_cast<std::size_t>(cells));
    for (int i = 0; i < cells; ++i) {
      speakers_.push_back({&textHeard_, "C" + std::to_string(i % 8) + "R" + std::to_string(i / 8)});
      AtkObject* cell = atk_object_ref_accessible_child(table, i);
      g_signal_connect(cell, "notify::accessible-name", G_CALLBACK(onName), &speakers_.back());
      g_object_unref(cell);
    }
  }
  // What must be heard for the board to go from `before` to `after`, by the
  // cells' texts: each changed cell tells its new text once, as its new name,
  // and no other cell speaks. A text event for every letter that moves as well
  // outran a screen reader in a fast game, so there are none.
  static std::vector<std::string> textEventsFor(const std::vector<std::string>& before,
                                                const std::vector<std::string>& after) {
    std::vector<std::string> events;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i] == after[i]) continue;
      events.push_back("C" + std::to_string(i % 8) + "R" + std::to_string(i / 8) + " name " + after[i]);
    }
    std::sort(events.begin(), events.end());
    return events;
  }
  std::vector<std::string> cellTexts() const {
    std::vector<std::string> texts;
    for (int r = 0; r < grid().RowCount(); ++r)
      for (int c = 0; c < grid().ColCount(); ++c) texts.push_back(grid().Cells(c, r));
    return texts;
  }
  // The text events heard since the last call, sorted.
  std::vector<std::string> takeTextHeard() {
    std::vector<std::string> heard = std::move(textHeard_);
    textHeard_.clear();
    std::sort(heard.begin(), heard.end());
    return heard;
  }

  AtkObject* table = nullptr;
  Announcements heard_;

 private:
  struct Speaker {
    std::vector<std::string>* heard;
    std::string cell;
  };
  static void onName(AtkObject* cell, GParamSpec*, Speaker* s) {
    const gchar* name = atk_object_get_name(cell);
    s->heard->push_back(s->cell + " name " + (name ? name : "<null>"));
  }
  std::vector<std::string> textHeard_;
  std::vector<Speaker> speakers_;
};

TEST_F(BoardAccessibleTest, BoardIsATableOfEmptyCellsAsLargeAsTheGrid) {
  start();
  ASSERT_TRUE(ATK_IS_TABLE(table)) << G_OBJECT_TYPE_NAME(table);
  EXPECT_EQ(atk_object_get_role(table), ATK_ROLE_TABLE);
  EXPECT_EQ(atk_table_get_n_columns(ATK_TABLE(table)), 8);
  EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(table)), 16);
  EXPECT_EQ(atk_object_get_n_accessible_children(table), 8 * 16);
  // The table keeps its place in the window's tree.
  EXPECT_NE(atk_object_get_parent(table), nullptr);

  AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), 15, 7);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(atk_object_get_role(cell), ATK_ROLE_TABLE_CELL);
  EXPECT_EQ(atk_object_get_parent(cell), table);
  EXPECT_EQ(atk_object_get_index_in_parent(cell), 15 * 8 + 7);
  EXPECT_STREQ(atk_object_get_name(cell), "");
  // Its text is its name only: a screen reader keeps a text it has read for
  // a while, and would read a cell's old letter after a new one has come.
  EXPECT_FALSE(ATK_IS_TEXT(cell));
  // Its extents are the cell's area on the screen.
  gint x = 0, y = 0, w = 0, h = 0;
  atk_component_get_extents(ATK_COMPONENT(cell), &x, &y, &w, &h, ATK_XY_WINDOW);
  const GdkRectangle rect = grid().cellRect(7, 15);
  gint gx = 0, gy = 0;
  gtk_widget_translate_coordinates(grid().widget(), window(), 0, 0, &gx, &gy);
  EXPECT_EQ(x, gx + rect.x);
  EXPECT_EQ(y, gy + rect.y);
  EXPECT_EQ(w, rect.width);
  EXPECT_EQ(h, rect.height);
  g_object_unref(cell);

  EXPECT_EQ(atk_table_ref_at(ATK_TABLE(table), 16, 0), nullptr);
  EXPECT_EQ(atk_table_ref_at(ATK_TABLE(table), 0, 8), nullptr);
}

// A screen reader reads a cell that does not say it is enabled as "grayed";
// the board is drawn as a readable board even while its widget is insensitive.
TEST_F(BoardAccessibleTest, EveryCellIsEnabledWhateverTheWidgetsSensitivity) {
  start();
  ticks(1);
  pump();
  for (const bool sensitive : {true, false}) {
    SCOPED_TRACE(sensitive ? "sensitive widget" : "insensitive widget");
    gtk_widget_set_sensitive(grid().widget(), sensitive);
    for (int i = 0; i < atk_object_get_n_accessible_children(table); ++i) {
      AtkObject* cell = atk_object_ref_accessible_child(table, i);
      AtkStateSet* states = atk_object_ref_state_set(cell);
      EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_ENABLED)) << "cell " << i;
      EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_SENSITIVE)) << "cell " << i;
      g_object_unref(states);
      g_object_unref(cell);
    }
  }
  gtk_widget_set_sensitive(grid().widget(), TRUE);
}

// A screen reader says a cell's place from its index, row and column: each
// of the 128 cells gives the same place by every one of them.
TEST_F(BoardAccessibleTest, EveryCellGivesItsPlaceByIndexRowAndColumn) {
  start();
  AtkTable* board = ATK_TABLE(table);
  // The accessibility bridge answers a screen reader's getIndexAt,
  // getRowAtIndex and getColumnAtIndex with these, deprecated as they are.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  std::string wrong;
  const auto expect = [&](int index, const char* what, int got, int wanted) {
    if (got != wanted)
      wrong += "\n  cell " + std::to_string(index) + ": " + what + " " + std::to_string(got) + ", expected " +
               std::to_string(wanted);
  };
  for (int index = 0; index < 8 * 16; ++index) {
    const int row = index / 8, col = index % 8;
    expect(index, "index at its row and column", atk_table_get_index_at(board, row, col), index);
    expect(index, "row at its index", atk_table_get_row_at_index(board, index), row);
    expect(index, "column at its index", atk_table_get_column_at_index(board, index), col);
    AtkObject* cell = atk_table_ref_at(board, row, col);
    ASSERT_NE(cell, nullptr) << "no cell at row " << row << ", column " << col;
    expect(index, "index in its parent", atk_object_get_index_in_parent(cell), index);
    gint cellRow = -1, cellCol = -1;
    atk_table_cell_get_position(ATK_TABLE_CELL(cell), &cellRow, &cellCol);
    expect(index, "its own row", cellRow, row);
    expect(index, "its own column", cellCol, col);
    AtkObject* child = atk_object_ref_accessible_child(table, index);
    expect(index, "the child at its index is it", child == cell, 1);
    if (child) g_object_unref(child);
    g_object_unref(cell);
  }
  for (const int outside : {-1, 8 * 16}) {
    expect(outside, "row at an index off the board", atk_table_get_row_at_index(board, outside), -1);
    expect(outside, "column at an index off the board", atk_table_get_column_at_index(board, outside), -1);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  EXPECT_TRUE(wrong.empty()) << "a place told wrong:" << wrong;
}

TEST_F(BoardAccessibleTest, CellsFollowTheFallingLettersAndAnnounceThem) {
  start();
  listen();
  const Announcements& heard = heard_;
  for (int i = 0; i < 3; ++i) {
    ticks(1);
    pump();
  }
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 8; ++c) {
      SCOPED_TRACE("cell (" + std::to_string(c) + ", " + std::to_string(r) + ")");
      EXPECT_EQ(cellName(c, r), grid().Cells(c, r));
    }
  }
  EXPECT_EQ(letterCount(), 3) << letters();
  EXPECT_GT(heard.cellNames, 0);
  // Each tick's picture is announced once, not once per cell.
  EXPECT_EQ(heard.table, std::vector<std::string>(3, "visible-data-changed"));

  // A typed letter leaves its cell, and the cell says so.
  int col = 0, row = 0;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 8; ++c)
      if (!grid().Cells(c, r).empty()) col = c, row = r;
  const std::string letter = grid().Cells(col, row);
  AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, col);
  EXPECT_EQ(atk_object_get_name(cell), letter);
  press(GDK_KEY_a + (letter[0] - 'A'));
  EXPECT_STREQ(atk_object_get_name(cell), "");
  g_object_unref(cell);
}

// A screen reader hears each cell that changes, once, and no other.
TEST_F(BoardAccessibleTest, EachChangedCellTellsItsNewTextOnceAndNoOtherCellSpeaks) {
  start();
  listenToText();
  std::vector<std::string> before = cellTexts();
  for (int tick = 1; tick <= 4; ++tick) {
    SCOPED_TRACE("tick " + std::to_string(tick));
    ticks(1);
    pump();
    const std::vector<std::string> after = cellTexts();
    const std::vector<std::string> expected = textEventsFor(before, after);
    ASSERT_FALSE(expected.empty()) << "the tick changed no cell: " << letters();
    EXPECT_EQ(takeTextHeard(), expected);
    before = after;
  }
  // One typed letter: each cell that its key takes (a key may take two cells
  // that hold its letter) says once that it is empty now, and no other speaks.
  typeTheLowestLetter();
  pump();
  const std::vector<std::string> expected = textEventsFor(before, cellTexts());
  ASSERT_FALSE(expected.empty()) << "the key took no letter: " << letters();
  EXPECT_EQ(takeTextHeard(), expected);
}

void countFinalized(gpointer count, GObject*) { ++*static_cast<int*>(count); }

// A new game empties the board and leaves its size as it was: the cells stay,
// each saying that it is empty now, and no new objects are made. A screen
// reader's bridge keeps every object it has met for the rest of the session.
TEST_F(BoardAccessibleTest, ANewGameKeepsEveryCellAndEmptiesIt) {
  start();
  ticks(2);
  pump();
  ASSERT_EQ(letterCount(), 2) << letters();
  const int count = atk_object_get_n_accessible_children(table);
  ASSERT_EQ(count, 8 * 16);
  std::vector<AtkObject*> cells;
  // Watched without a reference, so that a cell let go is finalized.
  std::vector<int> finalized(static_cast<std::size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    AtkObject* cell = atk_object_ref_accessible_child(table, i);
    cells.push_back(cell);
    g_object_weak_ref(G_OBJECT(cell), countFinalized, &finalized[i]);
    g_object_unref(cell);
  }
  listen();
  const Announcements& heard = heard_;
  Form1->MenuItem2Click(nullptr);
  pump();
  EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(table)), 16);
  EXPECT_EQ(atk_table_get_n_columns(ATK_TABLE(table)), 8);
  ASSERT_EQ(atk_object_get_n_accessible_children(table), count);
  std::string renewed;
  for (int i = 0; i < count; ++i) {
    if (finalized[i]) {
      renewed += " " + std::to_string(i) + " (let go)";
      continue;
    }
    g_object_weak_unref(G_OBJECT(cells[i]), countFinalized, &finalized[i]);
    AtkObject* cell = atk_object_ref_accessible_child(table, i);
    if (cell != cells[i]) renewed += " " + std::to_string(i);
    EXPECT_EQ(cellName(i % 8, i / 8), "") << "cell " << i;
    g_object_unref(cell);
  }
  EXPECT_TRUE(renewed.empty()) << "cells that a new game made anew:" << renewed;
  // The two letters' cells say that they are empty; the model is the one it was.
  EXPECT_EQ(heard.cellNames, 2);
  EXPECT_EQ(std::count(heard.table.begin(), heard.table.end(), "model-changed"), 0);
  EXPECT_EQ(std::count(heard.table.begin(), heard.table.end(), "children-changed::add"), 0);
}

// A grid of another size has other cells: the old ones are defunct, and the
// table tells of the rows it lost and of its new model.
TEST_F(BoardAccessibleTest, AnotherSizeReplacesTheCellsAndAnnouncesTheNewModel) {
  start();
  AtkObject* old = atk_table_ref_at(ATK_TABLE(table), 0, 0);
  listen();
  const Announcements& heard = heard_;
  grid().SetRowCount(10);
  EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(table)), 10) << "the table does not follow the grid at once";
  EXPECT_EQ(atk_object_get_n_accessible_children(table), 8 * 10);
  AtkStateSet* states = atk_object_ref_state_set(old);
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
  g_object_unref(states);
  g_object_unref(old);
  EXPECT_NE(std::find(heard.table.begin(), heard.table.end(), "row-deleted"), heard.table.end());
  const auto lastModel = std::find(heard.table.rbegin(), heard.table.rend(), "model-changed");
  ASSERT_NE(lastModel, heard.table.rend());
  EXPECT_EQ(std::find(heard.table.rbegin(), lastModel, "children-changed::add"), lastModel)
      << "cells were added after the last model was announced";
}

// A window with a grid alone, which a test can let go of while the game runs on.
class GridAlone : public forms::Form {
 public:
  GridAlone()
      : Form("GridWindow", R"(<interface><object class="GtkWindow" id="GridWindow"><child>
           <object class="FormsStringGrid" id="Grid"/></child></object></interface>)"),
        Grid(*this, "Grid") {}
  forms::StringGrid Grid;
};

// A screen reader may hold a grid's table after the grid is gone: as the
// game ends, or after another program has destroyed the window. The table is
// empty from then on, and the cells it had are defunct.
TEST_F(BoardAccessibleTest, ATableThatOutlivesItsGridIsEmptyAndItsCellsDefunct) {
  for (const bool windowDestroyedFirst : {false, true}) {
    SCOPED_TRACE(windowDestroyedFirst ? "the window destroyed first" : "the grid gone first");
    auto form = std::make_unique<GridAlone>();
    form->Grid.SetColCount(2);
    form->Grid.SetRowCount(2);
    form->Grid.SetCells(1, 1, "A");
    AtkObject* held = ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(form->Grid.widget())));
    ASSERT_EQ(atk_object_get_n_accessible_children(held), 4);
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(held), 1, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_STREQ(atk_object_get_name(cell), "A");

    if (windowDestroyedFirst) gtk_widget_destroy(GTK_WIDGET(form->window()));
    form.reset();
    pump();
    EXPECT_EQ(atk_object_get_n_accessible_children(held), 0);
    EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(held)), 0);
    EXPECT_EQ(atk_table_ref_at(ATK_TABLE(held), 1, 1), nullptr);
    AtkStateSet* states = atk_object_ref_state_set(cell);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT)) << "the old cell is not defunct";
    g_object_unref(states);
    g_object_unref(cell);
    g_object_unref(held);
  }
}

}  // namespace
