// The board component: its cells, when it repaints, its font and its look on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "forms/form.h"
#include "forms/stringgrid.h"
#include "support/game_fixture.h"
#include "support/gtk_helpers.h"

using forms::StringGrid;
using testing_support::pump;
using testing_support::runUntil;

namespace {

// A window with nothing but a grid, whose widget name lets a desktop style single it out.
std::string gridWindow(const std::string& widgetName) {
  return R"(<interface>
  <object class="GtkWindow" id="GridWindow">
    <child>
      <object class="GtkFixed" id="GridClient">
        <property name="visible">True</property>
        <child>
          <object class="BrondaviStringGrid" id="Grid">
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

class GridWindow : public forms::Form {
 public:
  explicit GridWindow(const std::string& widgetName = "TestBoard")
      : Form("GridWindow", gridWindow(widgetName)), Grid(*this, "Grid") {}
  StringGrid Grid;
};

class StringGridTest : public ::testing::Test {
 protected:
  GridWindow form;
  StringGrid& grid = form.Grid;
};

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

TEST_F(StringGridTest, ChangesAreReportedOnlyWhenACellsTextChanges) {
  grid.SetColCount(8);
  grid.SetRowCount(16);
  int changes = 0;
  grid.OnCellChanged = [&](std::int32_t, std::int32_t) { ++changes; };
  grid.SetCells(3, 4, "");
  EXPECT_EQ(changes, 0);
  grid.SetCells(3, 4, "K");
  EXPECT_EQ(changes, 1);
  grid.SetCells(3, 4, "K");
  EXPECT_EQ(changes, 1);
}

// --- Painting ---------------------------------------------------------------

class ShownGridTest : public StringGridTest {
 protected:
  void SetUp() override {
    grid.SetColCount(8);
    grid.SetRowCount(16);
    gtk_widget_show(GTK_WIDGET(form.window()));
    ASSERT_TRUE(runUntil([&] { return grid.paintCount() > 0; })) << "the grid was never drawn";
    settle();
  }
  // Lets every pending redraw happen.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      gdk_window_process_all_updates();
      pump();
      g_usleep(2000);
    }
    pump();
  }
};

TEST_F(ShownGridTest, SettingACellToTheTextItHasDoesNotRepaint) {
  grid.SetCells(2, 3, "M");
  settle();
  const auto before = grid.paintCount();
  grid.SetCells(2, 3, "M");
  grid.SetCells(5, 5, "");
  settle();
  EXPECT_EQ(grid.paintCount(), before);
}

TEST_F(ShownGridTest, ChangingACellRepaintsThatCellOnly) {
  const auto before = grid.paintCount();
  grid.SetCells(2, 3, "M");
  // Asked for before the redraw happens: the area waiting to be drawn is the cell.
  GdkRegion* update = gdk_window_get_update_area(gtk_widget_get_window(grid.widget()));
  ASSERT_NE(update, nullptr) << "changing a cell asked for no redraw";
  GdkRectangle box;
  gdk_region_get_clipbox(update, &box);
  gdk_region_destroy(update);
  const GdkRectangle cell = grid.cellRect(2, 3);
  EXPECT_EQ(box.x, cell.x);
  EXPECT_EQ(box.y, cell.y);
  EXPECT_EQ(box.width, cell.width);
  EXPECT_EQ(box.height, cell.height);

  grid.SetCells(4, 0, "N");
  settle();
  EXPECT_GT(grid.paintCount(), before);
}

TEST_F(ShownGridTest, NothingRepaintsWhileNoCellChanges) {
  const auto before = grid.paintCount();
  grid.SetColCount(8);
  grid.SetRowCount(16);
  runUntil([] { return false; }, std::chrono::milliseconds(100));
  settle();
  EXPECT_EQ(grid.paintCount(), before);
}

// --- The font ---------------------------------------------------------------

int rowHeightAt(GtkWidget* widget, const std::string& font, int size) {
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
  SCOPED_TRACE("desktop font " + desktopFont + ", board font " + grid.FontName());
  const int desktopSize = sizeOf(desktopFont);
  const int size = sizeOf(grid.FontName());
  GtkWidget* widget = grid.widget();
  EXPECT_LE(grid.DefaultRowHeight(), StringGrid::kMaxRowHeight);
  EXPECT_EQ(grid.DefaultRowHeight(), rowHeightAt(widget, grid.FontName(), size))
      << "the row height is not \"Fj\" in the board's font plus 7";
  EXPECT_EQ(grid.FontName().rfind("Sans", 0), 0u) << "the desktop's family is kept";
  const int larger = size + PANGO_SCALE / 8;
  EXPECT_GT(rowHeightAt(widget, grid.FontName(), larger), StringGrid::kMaxRowHeight)
      << "a font an eighth of a point larger still fits (desktop size " << desktopSize / PANGO_SCALE << ")";
  EXPECT_LE(16 * grid.DefaultRowHeight() + 2, 336) << "16 rows and the border do not fit in 336 pixels";
}

std::string desktopFont() {
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
  std::string result = name ? name : "";
  g_free(name);
  return result;
}

// Sets the desktop's default font for the life of the object.
class DesktopFont {
 public:
  explicit DesktopFont(const char* font) : saved_(desktopFont()) { set(font); }
  ~DesktopFont() { set(saved_.c_str()); }

 private:
  static void set(const char* font) {
    gtk_settings_set_string_property(gtk_settings_get_default(), "gtk-font-name", font, "test");
    pump();
  }
  std::string saved_;
};

TEST(StringGridFont, UnderTheDefaultDesktopFontARowIsAtMostTwentyPixelsTall) {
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
    GridWindow form;
    underDefault = form.Grid.FontName();
  }
  for (const char* font : {"Sans 1", "Sans 6", "Sans 8", "Sans 12", "Sans 14", "Sans 24", "Sans 200"}) {
    DesktopFont desktop(font);
    GridWindow form;
    expectLargestFontThatFits(form.Grid, font);
    // A small desktop font no longer makes the letters small.
    EXPECT_EQ(form.Grid.FontName(), underDefault) << "under " << font;
  }
}

TEST(StringGridFont, AStyleFontOnTheBoardItselfIsShrunkToFit) {
  // A theme can give the board's widget a font of its own, as a gtkrc does.
  gtk_rc_parse_string(
      "style \"testing-large-board\" { font_name = \"Sans 14\" }\n"
      "widget \"*.LargeStyleBoard\" style \"testing-large-board\"\n");
  GridWindow form("LargeStyleBoard");
  // The theme does give a widget of that name the large font.
  GtkWidget* probeWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* probe = gtk_drawing_area_new();
  gtk_widget_set_name(probe, "LargeStyleBoard");
  gtk_container_add(GTK_CONTAINER(probeWindow), probe);
  gtk_widget_ensure_style(probe);
  gchar* themedFont = pango_font_description_to_string(gtk_widget_get_style(probe)->font_desc);
  EXPECT_STREQ(themedFont, "Sans 14");
  g_free(themedFont);
  gtk_widget_destroy(probeWindow);
  expectLargestFontThatFits(form.Grid, "Sans 14");
  EXPECT_LT(sizeOf(form.Grid.FontName()), 14 * PANGO_SCALE);
}

// --- The look on the screen -------------------------------------------------

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

std::string str(const Rgb& c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}

Rgb rgbOf(const GdkColor& c) { return Rgb{c.red >> 8, c.green >> 8, c.blue >> 8}; }

int distance(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// What a widget's own window shows on the screen.
class Screenshot {
 public:
  explicit Screenshot(GtkWidget* widget) {
    GtkAllocation alloc;
    gtk_widget_get_allocation(widget, &alloc);
    GdkWindow* window = gtk_widget_get_window(widget);
    gdk_display_sync(gdk_display_get_default());
    pixbuf_ = gdk_pixbuf_get_from_drawable(nullptr, window, gdk_drawable_get_colormap(window), 0, 0, 0, 0,
                                           alloc.width, alloc.height);
  }
  ~Screenshot() {
    if (pixbuf_) g_object_unref(pixbuf_);
  }
  bool valid() const { return pixbuf_ != nullptr; }
  int width() const { return gdk_pixbuf_get_width(pixbuf_); }
  int height() const { return gdk_pixbuf_get_height(pixbuf_); }
  Rgb at(int x, int y) const {
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf_) + y * gdk_pixbuf_get_rowstride(pixbuf_) +
                      x * gdk_pixbuf_get_n_channels(pixbuf_);
    return Rgb{p[0], p[1], p[2]};
  }

 private:
  GdkPixbuf* pixbuf_ = nullptr;
};

// The bounding box of the pixels in `area` that differ clearly from `background`.
struct Ink {
  int left = -1, top = -1, right = -1, bottom = -1;
  bool found() const { return left >= 0; }
};

template <class PixelAt>
Ink inkIn(PixelAt at, int x0, int y0, int width, int height, const Rgb& background) {
  Ink ink;
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x) {
      if (distance(at(x, y), background) <= 64) continue;
      if (!ink.found()) {
        ink = Ink{x, y, x, y};
      } else {
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
  return ink;
}

// The ink of `text` drawn by Pango at (3, 3) into a cell-sized image of its own,
// with the screen's font settings: where the board must put the same text.
Ink referenceInk(const StringGrid& grid, const std::string& text, int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  PangoLayout* layout = gtk_widget_create_pango_layout(grid.widget(), text.c_str());
  PangoFontDescription* desc = pango_font_description_from_string(grid.FontName().c_str());
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_cairo_update_context(cr, pango_layout_get_context(layout));
  pango_layout_context_changed(layout);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, 3, 3);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const auto at = [&](int x, int y) {
    const auto px = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    return Rgb{static_cast<int>((px >> 16) & 0xFF), static_cast<int>((px >> 8) & 0xFF),
               static_cast<int>(px & 0xFF)};
  };
  const Ink ink = inkIn(at, 0, 0, width, height, Rgb{255, 255, 255});
  cairo_surface_destroy(surface);
  return ink;
}

class GameBoardLook : public testing_support::GameTest {
 protected:
  void showGame() {
    start();
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(grid().widget()) && grid().paintCount() > 0; }))
        << "the board was never drawn";
    settle();
  }
  void settle() {
    for (int i = 0; i < 5; ++i) {
      gdk_window_process_all_updates();
      testing_support::pump();
      g_usleep(2000);
    }
  }
  GtkStyle* style() const { return gtk_widget_get_style(grid().widget()); }
};

const Rgb kSilver{0xC0, 0xC0, 0xC0};

TEST_F(GameBoardLook, LinesBetweenTheCellsAreSilverAtSixtyFourPixelSteps) {
  showGame();
  Screenshot shot(grid().widget());
  ASSERT_TRUE(shot.valid());
  ASSERT_EQ(shot.width(), 544);
  ASSERT_EQ(shot.height(), 336);
  const int rowHeight = grid().DefaultRowHeight();
  const int bottom = 16 * rowHeight;
  ASSERT_LT(bottom, shot.height() - 1) << "the 16 rows do not fit inside the board's border";

  // The vertical lines: after each of the 8 columns, down the whole height of the cells.
  for (int c = 1; c <= 8; ++c) {
    const int x = c * 64;
    for (int y = 1; y < bottom; y += 7) {
      ASSERT_EQ(shot.at(x, y), kSilver) << "vertical line " << c << " at x=" << x << ", y=" << y << " is "
                                        << str(shot.at(x, y));
    }
  }
  // The horizontal lines: under each of the 16 rows, across the 8 columns.
  for (int r = 1; r <= 16; ++r) {
    const int y = r * rowHeight;
    for (int x = 1; x < 8 * 64; x += 5) {
      ASSERT_EQ(shot.at(x, y), kSilver) << "horizontal line " << r << " at y=" << y << ", x=" << x << " is "
                                        << str(shot.at(x, y));
    }
  }
  // Inside the cells there is nothing but the window's background.
  const Rgb background = rgbOf(style()->bg[GTK_STATE_NORMAL]);
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 16; ++r) {
      const GdkRectangle cell = grid().cellRect(c, r);
      const int x = cell.x + cell.width / 2, y = cell.y + cell.height / 2;
      ASSERT_EQ(shot.at(x, y), background) << "cell " << c << "," << r << " is " << str(shot.at(x, y))
                                           << ", not the window background " << str(background);
    }
  // Right of the 8th column and below the 16th row the board is empty too.
  EXPECT_EQ(shot.at(530, 100), background) << str(shot.at(530, 100));
  EXPECT_EQ(shot.at(100, bottom + 5), background) << str(shot.at(100, bottom + 5));
  // The border is one line, not silver, and the pixel inside it is the background.
  EXPECT_NE(shot.at(0, 200), background);
  EXPECT_NE(shot.at(543, 200), background);
  EXPECT_NE(shot.at(300, 0), background);
  EXPECT_NE(shot.at(300, 335), background);
  EXPECT_EQ(shot.at(1, bottom + 5), background);
  EXPECT_EQ(shot.at(542, bottom + 5), background);
}

TEST_F(GameBoardLook, TextIsInTheNormalColourAndThreePixelsInFromTheCellsCorner) {
  showGame();
  ASSERT_FALSE(gtk_widget_is_sensitive(grid().widget())) << "the board should be disabled";
  grid().SetCells(0, 0, "W");
  grid().SetCells(3, 7, "E");
  settle();
  Screenshot shot(grid().widget());
  ASSERT_TRUE(shot.valid());
  const Rgb background = rgbOf(style()->bg[GTK_STATE_NORMAL]);
  const Rgb normalText = rgbOf(style()->text[GTK_STATE_NORMAL]);
  const Rgb insensitiveText = rgbOf(style()->text[GTK_STATE_INSENSITIVE]);
  ASSERT_GT(distance(normalText, insensitiveText), 40) << "the theme cannot tell the two colours apart";

  struct Case {
    int col, row;
    const char* text;
  };
  for (const Case& c : {Case{0, 0, "W"}, Case{3, 7, "E"}}) {
    SCOPED_TRACE(std::string("cell ") + std::to_string(c.col) + "," + std::to_string(c.row) + " \"" + c.text +
                 "\"");
    const GdkRectangle cell = grid().cellRect(c.col, c.row);
    // The cell without its grid lines.
    const int w = cell.width - 1, h = cell.height - 1;
    const auto at = [&](int x, int y) { return shot.at(x, y); };
    const Ink ink = inkIn(at, cell.x, cell.y, w, h, background);
    ASSERT_TRUE(ink.found()) << "the text is not drawn";

    // The darkest pixel is the normal text colour, not the greyed-out one.
    Rgb darkest{255, 255, 255};
    for (int y = ink.top; y <= ink.bottom; ++y)
      for (int x = ink.left; x <= ink.right; ++x)
        if (distance(shot.at(x, y), normalText) < distance(darkest, normalText)) darkest = shot.at(x, y);
    EXPECT_LE(distance(darkest, normalText), 24)
        << "text drawn in " << str(darkest) << ", normal text is " << str(normalText) << ", greyed out is "
        << str(insensitiveText);

    const Ink expected = referenceInk(grid(), c.text, w, h);
    ASSERT_TRUE(expected.found());
    EXPECT_EQ(ink.left - cell.x, expected.left) << "ink starts at x+" << ink.left - cell.x;
    EXPECT_EQ(ink.top - cell.y, expected.top) << "ink starts at y+" << ink.top - cell.y;
    EXPECT_EQ(ink.right - cell.x, expected.right);
    EXPECT_EQ(ink.bottom - cell.y, expected.bottom);
  }
}

TEST_F(GameBoardLook, TextIsClippedToItsCell) {
  showGame();
  grid().SetCells(1, 2, "WWWWWWWWWWWW");
  settle();
  Screenshot shot(grid().widget());
  ASSERT_TRUE(shot.valid());
  const Rgb background = rgbOf(style()->bg[GTK_STATE_NORMAL]);
  const GdkRectangle cell = grid().cellRect(1, 2);
  const GdkRectangle next = grid().cellRect(2, 2);
  const auto at = [&](int x, int y) { return shot.at(x, y); };
  ASSERT_TRUE(inkIn(at, cell.x, cell.y, cell.width - 1, cell.height - 1, background).found());
  const Ink spill = inkIn(at, next.x, next.y, next.width - 1, next.height - 1, background);
  EXPECT_FALSE(spill.found()) << "text of cell 1,2 spills into cell 2,2 at x=" << spill.left;
  for (int y = cell.y; y < cell.y + cell.height - 1; ++y)
    EXPECT_EQ(shot.at(cell.x + cell.width - 1, y), kSilver) << "the line right of the cell, y=" << y;
}

}  // namespace
