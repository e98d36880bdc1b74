// The grid component: its cells, when it repaints and its font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "forms/form.h"
#include "forms/gobject_ptr.h"
#include "forms/stringgrid.h"
#include "support/gtk_helpers.h"

using forms::StringGrid;
using testing_support::pump;
using testing_support::runUntil;

namespace {

// A window with nothing but a grid, whose widget name lets a desktop style single it out.
std::string gridWindow(const std::string& widgetName) {
  // The grid starts insensitive at 544 x 336 pixels. widgetName is spliced into the name property
  // so that a theme rule keyed on that name reaches this grid.
  return R"(<interface>
  <object class="GtkWindow" id="GridWindow">
    <child>
      <object class="GtkFixed" id="GridClient">
        <property name="visible">True</property>
        <child>
          <object class="FormsStringGrid" id="Grid">
            <property name="name">)" + widgetName + R"(</property>
            <property name="visible">True</property>
            <property name="sensitive">False</property>
            <property name="width_request">544</property>
            <property name="height_request">336</property>
          </object>
        </child>
      </object>
    </child>
  </object>
</interface>)";
}

// The Form base is built from the XML before Grid is bound to the object with id "Grid", so the
// lookup finds a built interface.
class GridWindow : public forms::Form {
 public:
  explicit GridWindow(const std::string& widgetName = "TestBoard")
      : Form("GridWindow", gridWindow(widgetName)), Grid(*this, "Grid") {}
  StringGrid Grid;
};

// Every test gets a new window. grid is declared after form, so it binds to a Grid that already
// exists.
class StringGridTest : public ::testing::Test {
 protected:
  GridWindow form;
  StringGrid& grid = form.Grid;
};

// Cells(col, row) takes the column first, and cells that were never set read as empty.
TEST_F(StringGridTest, CellsAreAddressedByColumnThenRow) {
  grid.SetColCount(3);
  grid.SetRowCount(2);
  grid.SetCells(2, 0, "A");
  grid.SetCells(0, 1, "B");
  EXPECT_EQ(grid.Cells(2, 0), "A");
  EXPECT_EQ(grid.Cells(0, 1), "B");
  EXPECT_EQ(grid.Cells(0, 0), "");
  EXPECT_EQ(grid.Cells(1, 1), "");
}

// Growing adds empty cells and shrinking drops the cells beyond the new count. SetColCount(1)
// drops columns 1 to 3, including "Z" at 3,2, so when they grow back they are empty.
TEST_F(StringGridTest, GrowingAndShrinkingKeepsTheTextsOfTheCellsThatRemain) {
  grid.SetColCount(2);
  grid.SetRowCount(2);
  grid.SetCells(0, 0, "A");
  grid.SetCells(1, 0, "B");
  grid.SetCells(0, 1, "C");
  grid.SetCells(1, 1, "D");

  grid.SetColCount(4);
  grid.SetRowCount(3);
  EXPECT_EQ(grid.Cells(0, 0), "A");
  EXPECT_EQ(grid.Cells(1, 0), "B");
  EXPECT_EQ(grid.Cells(0, 1), "C");
  EXPECT_EQ(grid.Cells(1, 1), "D");
  for (int c = 0; c < 4; ++c) EXPECT_EQ(grid.Cells(c, 2), "") << "new cell " << c << ",2";
  for (int r = 0; r < 2; ++r) EXPECT_EQ(grid.Cells(3, r), "") << "new cell 3," << r;

  grid.SetCells(3, 2, "Z");
  grid.SetColCount(1);
  EXPECT_EQ(grid.Cells(0, 0), "A");
  EXPECT_EQ(grid.Cells(0, 1), "C");
  // A cell that went away and comes back is a new, empty cell.
  grid.SetColCount(4);
  EXPECT_EQ(grid.Cells(1, 0), "");
  EXPECT_EQ(grid.Cells(3, 2), "");
}

// Clear zeroes both counts. Setting 8 columns while there are 0 rows leaves RowCount at 0, and
// none of the 128 old letters come back when the rows return.
TEST_F(StringGridTest, ClearDropsEveryTextAndSetsBothCountsToZero) {
  grid.SetColCount(8);
  grid.SetRowCount(16);
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 16; ++r) grid.SetCells(c, r, std::string(1, static_cast<char>('A' + (c + r) % 26)));
  grid.Clear();
  EXPECT_EQ(grid.ColCount(), 0);
  EXPECT_EQ(grid.RowCount(), 0);

  // As the new game does it: 8 columns, then 16 rows.
  grid.SetColCount(8);
  EXPECT_EQ(grid.RowCount(), 0);
  grid.SetRowCount(16);
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 16; ++r) EXPECT_EQ(grid.Cells(c, r), "") << "cell " << c << "," << r;
}

// The reverse order, rows before columns, must likewise rebuild only empty cells.
TEST_F(StringGridTest, ClearThenRowsBeforeColumnsAlsoGivesEmptyCells) {
  grid.SetColCount(2);
  grid.SetRowCount(2);
  grid.SetCells(1, 1, "Q");
  grid.Clear();
  grid.SetRowCount(16);
  grid.SetColCount(8);
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 16; ++r) EXPECT_EQ(grid.Cells(c, r), "") << "cell " << c << "," << r;
}

// What the grid's widget has told, through its signals, while connected.
struct Told {
  std::vector<std::string> changes;  // "cell <col>,<row>" or "size"
  // The signature follows the signal's order: the widget, then column and row, then the user data
  // last.
  static void onCell(GtkWidget*, gint col, gint row, Told* told) {
    told->changes.push_back("cell " + std::to_string(col) + "," + std::to_string(row));
  }
  static void onSize(GtkWidget*, Told* told) { told->changes.push_back("size"); }
};

// Setting an empty cell to "" and setting "K" a second time emit nothing; only the real change is
// told.
TEST_F(StringGridTest, ChangesAreReportedOnlyWhenACellsTextChanges) {
  grid.SetColCount(8);
  grid.SetRowCount(16);
  Told told;
  const forms::SignalConnection watch(grid.widget(), "cell-changed", G_CALLBACK(Told::onCell), &told);
  grid.SetCells(3, 4, "");
  EXPECT_TRUE(told.changes.empty());
  grid.SetCells(3, 4, "K");
  EXPECT_EQ(told.changes, std::vector<std::string>{"cell 3,4"});
  grid.SetCells(3, 4, "K");
  EXPECT_EQ(told.changes, std::vector<std::string>{"cell 3,4"});
}

// Of the five calls, the repeated SetColCount(2) changes no count and so tells nothing. Clear
// tells one "size" even though both counts change. Once the two connections leave scope, the later
// calls must tell nothing.
TEST_F(StringGridTest, TheWidgetTellsEachChangeOnlyWhileItsConnectionLives) {
  Told told;
  {
    const forms::SignalConnection cellWatch(grid.widget(), "cell-changed", G_CALLBACK(Told::onCell), &told);
    const forms::SignalConnection sizeWatch(grid.widget(), "size-changed", G_CALLBACK(Told::onSize), &told);
    grid.SetColCount(2);
    grid.SetRowCount(2);
    grid.SetColCount(2);
    grid.SetCells(1, 0, "A");
    grid.Clear();
    const std::vector<std::string> expected = {"size", "size", "cell 1,0", "size"};
    EXPECT_EQ(told.changes, expected);
  }
  told.changes.clear();
  grid.SetColCount(3);
  grid.SetRowCount(1);
  grid.SetCells(1, 0, "B");
  // front() is evaluated only on failure, when changes is non-empty.
  EXPECT_TRUE(told.changes.empty()) << "told after its connection went: " << told.changes.front();
}

// --- Painting ---------------------------------------------------------------

class ShownGridTest : public StringGridTest {
 protected:
  // runUntil returns false if the first paint never comes, failing the fixture. settle then drains
  // the redraws caused by mapping, so later paint counts start from a quiet window.
  void SetUp() override {
    grid.SetColCount(8);
    grid.SetRowCount(16);
    gtk_widget_show(GTK_WIDGET(form.window()));
    ASSERT_TRUE(runUntil([&] { return grid.paintCount() > 0; })) << "the grid was never drawn";
    settle();
  }
  // Lets every pending redraw happen.
  void settle() {
    // Five rounds of forcing pending draws, pumping events and sleeping 2 ms let redraws that are
    // queued by an earlier draw happen too.
    for (int i = 0; i < 5; ++i) {
      testing_support::drawPending();
      pump();
      g_usleep(2000);
    }
    pump();
  }
};

// Setting the same text, or "" on an empty cell, must cause no paint at all.
TEST_F(ShownGridTest, SettingACellToTheTextItHasDoesNotRepaint) {
  grid.SetCells(2, 3, "M");
  settle();
  const auto before = grid.paintCount();
  grid.SetCells(2, 3, "M");
  grid.SetCells(5, 5, "");
  settle();
  EXPECT_EQ(grid.paintCount(), before);
}

// The pending region is read before any settle, while the redraw is still queued, and must be
// exactly cellRect(2, 3). A further change followed by settle must then really paint.
TEST_F(ShownGridTest, ChangingACellRepaintsThatCellOnly) {
  const auto before = grid.paintCount();
  grid.SetCells(2, 3, "M");
  // Asked for before the redraw happens: the area waiting to be drawn is the cell.
  GdkRectangle box{};
  ASSERT_TRUE(testing_support::pendingRedraw(gtk_widget_get_window(grid.widget()), box))
      << "changing a cell asked for no redraw";
  const GdkRectangle cell = grid.cellRect(2, 3);
  EXPECT_EQ(box.x, cell.x);
  EXPECT_EQ(box.y, cell.y);
  EXPECT_EQ(box.width, cell.width);
  EXPECT_EQ(box.height, cell.height);

  grid.SetCells(4, 0, "N");
  settle();
  EXPECT_GT(grid.paintCount(), before);
}

// The grid's window as it is on the screen, pixel by pixel.
std::string screenOf(const StringGrid& grid) {
  // The display is synced so earlier drawing has reached the screen before the shot. An empty
  // string means the shot failed. Each row copies width * channels bytes, dropping the rowstride
  // padding.
  GdkWindow* window = gtk_widget_get_window(grid.widget());
  int width = 0, height = 0;
  width = gdk_window_get_width(window); height = gdk_window_get_height(window);
  gdk_display_sync(gdk_display_get_default());
  GdkPixbuf* shot =
      testing_support::windowShot(window, 0, 0, width, height);
  if (!shot) return "";
  std::string pixels;
  for (int y = 0; y < height; ++y)
    pixels.append(reinterpret_cast<const char*>(gdk_pixbuf_get_pixels(shot)) + y * gdk_pixbuf_get_rowstride(shot),
                  static_cast<std::size_t>(width) * gdk_pixbuf_get_n_channels(shot));
  g_object_unref(shot);
  return pixels;
}

// Where two screens of the same size first differ, as "x,y".
std::string firstDifference(const std::string& a, const std::string& b, int width) {
  // The byte offset is divided by 3, taking 3 bytes per pixel. For example byte 1635 at width 544
  // is pixel 545, reported as "1,1".
  const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
  const auto pixel = at / 3;
  return std::to_string(pixel % width) + "," + std::to_string(pixel / width);
}

// The screen after the grid's own partial redraws is compared with the screen after a forced whole
// redraw. A changed cell that was left out of the invalidated area shows up as a difference.
TEST_F(ShownGridTest, EveryCellChangedBetweenTwoDrawingsIsOnTheScreenAfterThem) {
  const int width = gdk_window_get_width(gtk_widget_get_window(grid.widget()));
  const auto expectScreenAsDrawnWhole = [&](const char* when) {
    settle();
    const std::string shown = screenOf(grid);
    gtk_widget_queue_draw(grid.widget());
    settle();
    const std::string whole = screenOf(grid);
    ASSERT_FALSE(whole.empty());
    EXPECT_TRUE(shown == whole) << when << ": the screen differs from the whole grid drawn again, first at "
                                << firstDifference(shown, whole, width);
  };
  // A move as the game makes it: letters far apart, each leaving its cell for the one below.
  grid.SetCells(0, 0, "A");
  grid.SetCells(7, 14, "B");
  grid.SetCells(3, 6, "C");
  expectScreenAsDrawnWhole("letters put in");
  grid.SetCells(7, 15, "B");
  grid.SetCells(7, 14, "");
  grid.SetCells(0, 1, "A");
  grid.SetCells(0, 0, "");
  expectScreenAsDrawnWhole("letters moved");
  // Inside the box of the changes drawn last, a new change asks for its own drawing.
  grid.SetCells(3, 6, "");
  grid.SetCells(4, 9, "D");
  expectScreenAsDrawnWhole("a change inside the last box");
}

// Sets the desktop's resolution for the life of the object.
class ScreenResolution {
 public:
  // gtk-xft-dpi is in 1024ths of a dot per inch, so 400 becomes 409600. The previous value is
  // saved here and restored by the destructor.
  explicit ScreenResolution(int dpi) {
    GtkSettings* settings = gtk_settings_get_default();
    g_object_get(settings, "gtk-xft-dpi", &previous_, nullptr);
    g_object_set(settings, "gtk-xft-dpi", static_cast<gint>(dpi * 1024), nullptr);
  }
  ~ScreenResolution() { g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", static_cast<gint>(previous_), nullptr); }

 private:
  gint previous_ = -1;
};

// cellOf cuts a cell's rectangle out of the screen at 3 bytes per pixel. At 400 dpi the letter's
// own cell must change while its right, lower and diagonal neighbours stay identical.
TEST_F(ShownGridTest, ALetterGrownWithTheScreensResolutionStaysInsideItsCell) {
  const int width = gdk_window_get_width(gtk_widget_get_window(grid.widget()));
  const auto cellOf = [&](const std::string& screen, int col, int row) {
    const GdkRectangle cell = grid.cellRect(col, row);
    std::string pixels;
    for (int y = cell.y; y < cell.y + cell.height; ++y)
      pixels += screen.substr((static_cast<std::size_t>(y) * width + cell.x) * 3, cell.width * 3u);
    return pixels;
  };
  grid.SetCells(2, 3, "W");
  settle();
  const std::string before = screenOf(grid);
  ScreenResolution large(400);
  settle();
  gtk_widget_queue_draw(grid.widget());
  settle();
  const std::string after = screenOf(grid);
  ASSERT_EQ(after.size(), before.size());
  ASSERT_NE(cellOf(after, 2, 3), cellOf(before, 2, 3)) << "the letter did not grow with the resolution";
  for (const auto& [col, row] : {std::pair{3, 3}, std::pair{2, 4}, std::pair{3, 4}})
    EXPECT_EQ(cellOf(after, col, row), cellOf(before, col, row)) << "the grown letter spills into cell " << col << ","
                                                                 << row;
}

// Setting the counts it already has must cause no repaint, even across 100 ms of running the event
// loop.
TEST_F(ShownGridTest, NothingRepaintsWhileNoCellChanges) {
  const auto before = grid.paintCount();
  grid.SetColCount(8);
  grid.SetRowCount(16);
  // The predicate is never true, so this only runs the loop for the full 100 ms.
  runUntil([] { return false; }, std::chrono::milliseconds(100));
  settle();
  EXPECT_EQ(grid.paintCount(), before);
}

// --- The font ---------------------------------------------------------------

int rowHeightAt(GtkWidget* widget, const std::string& font, int size) {
  // The height of "Fj", a capital with a descender, in the given font at size (in Pango units),
  // plus 7 pixels.
  PangoFontDescription* desc = pango_font_description_from_string(font.c_str());
  pango_font_description_set_size(desc, size);
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, "Fj");
  pango_layout_set_font_description(layout, desc);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  pango_font_description_free(desc);
  return height + 7;
}

// The size in Pango units, PANGO_SCALE per point.
int sizeOf(const std::string& font) {
  PangoFontDescription* desc = pango_font_description_from_string(font.c_str());
  const int size = pango_font_description_get_size(desc);
  pango_font_description_free(desc);
  return size;
}

// Checks the grid's font against the desktop's: a row of at most 20 pixels, the
// desktop's family, and the largest size (in eighths of a point, whatever the
// desktop's own size) that keeps it so.
void expectLargestFontThatFits(const StringGrid& grid, const std::string& desktopFont) {
  // The trace names both fonts so that a failure under one desktop font can be told apart from the
  // others.
  SCOPED_TRACE("desktop font " + desktopFont + ", board font " + grid.FontName());
  const int desktopSize = sizeOf(desktopFont);
  const int size = sizeOf(grid.FontName());
  GtkWidget* widget = grid.widget();
  EXPECT_LE(grid.DefaultRowHeight(), StringGrid::kMaxRowHeight);
  EXPECT_EQ(grid.DefaultRowHeight(), rowHeightAt(widget, grid.FontName(), size))
      << "the row height is not \"Fj\" in the board's font plus 7";
  EXPECT_EQ(grid.FontName().rfind("Sans", 0), 0u) << "the desktop's family is kept";
  // One eighth of a point, for example 128 units when PANGO_SCALE is 1024. The row at that size
  // must exceed kMaxRowHeight, proving the chosen size is the largest that fits.
  const int larger = size + PANGO_SCALE / 8;
  EXPECT_GT(rowHeightAt(widget, grid.FontName(), larger), StringGrid::kMaxRowHeight)
      << "a font an eighth of a point larger still fits (desktop size " << desktopSize / PANGO_SCALE << ")";
  // 16 rows plus a 2-pixel border must fit the grid's 336-pixel height.
  EXPECT_LE(16 * grid.DefaultRowHeight() + 2, 336) << "16 rows and the border do not fit in 336 pixels";
}

std::string desktopFont() {
  // The setting comes back as a newly allocated string, which is freed here; null becomes "".
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
  std::string result = name ? name : "";
  g_free(name);
  return result;
}

// Sets the desktop's default font for the life of the object.
class DesktopFont {
 public:
  // The current font is saved before it is replaced, and the destructor puts it back. set pumps
  // the loop so the change reaches widgets before anything is measured.
  explicit DesktopFont(const char* font) : saved_(desktopFont()) { set(font); }
  ~DesktopFont() { set(saved_.c_str()); }

 private:
  static void set(const char* font) {
    g_object_set(gtk_settings_get_default(), "gtk-font-name", font, nullptr);
    pump();
  }
  std::string saved_;
};

TEST(StringGridFont, UnderTheDefaultDesktopFontARowIsAtMostTwentyPixelsTall) {
  // The test depends on the environment's desktop font being "Sans 10" and stops if it is not.
  // RecordProperty puts the values into gtest's XML report.
  ASSERT_EQ(desktopFont(), "Sans 10");
  GridWindow form;
  expectLargestFontThatFits(form.Grid, "Sans 10");
  std::printf("board font under \"Sans 10\": \"%s\", row height %d px, 16 rows %d px of 336\n",
              form.Grid.FontName().c_str(), form.Grid.DefaultRowHeight(), 16 * form.Grid.DefaultRowHeight());
  ::testing::Test::RecordProperty("board_font", form.Grid.FontName());
  ::testing::Test::RecordProperty("row_height", form.Grid.DefaultRowHeight());
}

TEST(StringGridFont, WhateverTheDesktopFontSizeARowIsAtMostTwentyPixelsTall) {
  std::string underDefault;
  {
    // This window is destroyed at the end of its scope, before any desktop font is changed.
    GridWindow form;
    underDefault = form.Grid.FontName();
  }
  // Desktop fonts from 1 to 200 points must all give the same board font as the default one does.
  for (const char* font : {"Sans 1", "Sans 6", "Sans 8", "Sans 12", "Sans 14", "Sans 24", "Sans 200"}) {
    DesktopFont desktop(font);
    GridWindow form;
    expectLargestFontThatFits(form.Grid, font);
    // A small desktop font no longer makes the letters small.
    EXPECT_EQ(form.Grid.FontName(), underDefault) << "under " << font;
  }
}

// The probe, a drawing area with the same name in its own toplevel, confirms that the theme rule
// applies. The board must then still pick a size under 14 points that fits the row limit.
TEST(StringGridFont, AStyleFontOnTheBoardItselfIsShrunkToFit) {
  // A theme can give the board's widget a font of its own, as a gtkrc does.
  testing_support::themeFontForName("LargeStyleBoard", "Sans 14");
  GridWindow form("LargeStyleBoard");
  // The theme does give a widget of that name the large font.
  GtkWidget* probeWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* probe = gtk_drawing_area_new();
  gtk_widget_set_name(probe, "LargeStyleBoard");
  gtk_container_add(GTK_CONTAINER(probeWindow), probe);
  PangoFontDescription* probeFont = testing_support::drawnFont(probe);
  gchar* themedFont = pango_font_description_to_string(probeFont);
  pango_font_description_free(probeFont);
  EXPECT_STREQ(themedFont, "Sans 14");
  g_free(themedFont);
  gtk_widget_destroy(probeWindow);
  expectLargestFontThatFits(form.Grid, "Sans 14");
  EXPECT_LT(sizeOf(form.Grid.FontName()), 14 * PANGO_SCALE);
}

}  // namespace
