// The letter board: which cells count as letters, the searches for an empty
// column, the drop of a new letter and the move one row down, with the loss,
// and how the board looks on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "forms/random.h"
#include "support/game_fixture.h"

using testing_support::GameTest;
using testing_support::ModalSteps;
using testing_support::runUntil;

namespace {

// Printable form of a cell's text, so that a failure shows its bytes.
std::string shown(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto code = static_cast<unsigned char>(ch);
    if (code >= 33 && code < 127) {
      out += ch;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", code);
      out += buf;
    }
  }
  return out + "\"";
}

// The column that MT19937 started from `seed` gives as its first draw below `bound`.
std::int32_t firstDraw(std::uint32_t seed, std::uint32_t bound) {
  std::mt19937 mt(seed);
  return static_cast<std::int32_t>((std::uint64_t{mt()} * bound) >> 32);
}

// --- The board's look on the screen -------------------------------------------------

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

std::string str(const Rgb& c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}

#if GTK_MAJOR_VERSION == 2
Rgb rgbOf(const GdkColor& c) { return Rgb{c.red >> 8, c.green >> 8, c.blue >> 8}; }
#else
Rgb rgbOf(const GdkRGBA& c) {
  const auto channel = [](double v) { return static_cast<int>(v * 255 + 0.5); };
  return Rgb{channel(c.red), channel(c.green), channel(c.blue)};
}
#endif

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
    pixbuf_ = testing_support::windowShot(window, 0, 0,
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
Ink referenceInk(const forms::StringGrid& grid, const std::string& text, int width, int height) {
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
      testing_support::drawPending();
      testing_support::pump();
      g_usleep(2000);
    }
  }
  // The theme's colours, as the toolkit gives them: the window's background,
  // and the text's in the normal and in the insensitive state.
  Rgb background() const {
#if GTK_MAJOR_VERSION == 2
    return rgbOf(gtk_widget_get_style(grid().widget())->bg[GTK_STATE_NORMAL]);
#else
    GdkRGBA* colour = nullptr;
    GtkStyleContext* context = gtk_widget_get_style_context(window());
    gtk_style_context_get(context, gtk_style_context_get_state(context), "background-color", &colour, nullptr);
    const Rgb rgb = rgbOf(*colour);
    gdk_rgba_free(colour);
    return rgb;
#endif
  }
  Rgb text(bool sensitive) const {
#if GTK_MAJOR_VERSION == 2
    return rgbOf(gtk_widget_get_style(grid().widget())->text[sensitive ? GTK_STATE_NORMAL : GTK_STATE_INSENSITIVE]);
#else
    // GTK 3's themes grey out a disabled label's text, not a drawing area's:
    // the greyed colour is a disabled label's.
    GtkStyleContext* context = gtk_widget_get_style_context(grid().widget());
    GdkRGBA colour{};
    if (sensitive) {
      gtk_style_context_save(context);
      gtk_style_context_set_state(context, GTK_STATE_FLAG_NORMAL);
      gtk_style_context_get_color(context, GTK_STATE_FLAG_NORMAL, &colour);
      gtk_style_context_restore(context);
      return rgbOf(colour);
    }
    GtkWidget* label = gtk_label_new("W");
    g_object_ref_sink(label);
    gtk_widget_set_sensitive(label, FALSE);
    GtkStyleContext* labelContext = gtk_widget_get_style_context(label);
    gtk_style_context_get_color(labelContext, gtk_style_context_get_state(labelContext), &colour);
    g_object_unref(label);
    return rgbOf(colour);
#endif
  }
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
  const Rgb background = this->background();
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
  const Rgb background = this->background();
  const Rgb normalText = text(true);
  const Rgb insensitiveText = text(false);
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
  const Rgb background = this->background();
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

// A fixture whose board is a fresh game's, with the clock stopped so that
// only the test touches the board.
class BoardTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    start();
    Form1->Timer1.SetInterval(0);
  }
  // Every cell's text, row by row.
  std::vector<std::string> snapshot() const {
    std::vector<std::string> cells;
    for (int r = 0; r < grid().RowCount(); ++r)
      for (int c = 0; c < grid().ColCount(); ++c) cells.push_back(grid().Cells(c, r));
    return cells;
  }
  void put(const std::vector<std::pair<int, int>>& cells, const std::string& text = "A") {
    for (const auto& [c, r] : cells) grid().SetCells(c, r, text);
  }
};

// ---- Which cells are empty ----

struct CellCase {
  std::string text;
  bool empty;
};

void PrintTo(const CellCase& c, std::ostream* os) { *os << shown(c.text) << (c.empty ? " (empty)" : " (a letter)"); }

class CellTextTest : public BoardTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(CellTextTest, BlanksAndControlCharactersAreEmptyEverythingElseIsALetter) {
  const CellCase& c = GetParam();
  SCOPED_TRACE("cell " + shown(c.text) + (c.empty ? " should be empty" : " should hold a letter"));
  EXPECT_EQ(isEmptyCell(c.text), c.empty);

  // The search for an empty column sees the cell the same way, wherever it is.
  grid().SetCells(7, 9, c.text);
  EXPECT_EQ(Form1->GetColonnaVuota(), c.empty ? 7 : 6);

  // And so does the loss test in the bottom row.
  grid().SetCells(7, 9, "");
  grid().SetCells(3, 15, c.text);
  ModalSteps answerer;
  answerer.answerNextBox(GTK_RESPONSE_OK);
  Form1->SpostaTuttoGiuDiUnaRiga();
  EXPECT_EQ(answerer.answered(), c.empty ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CellTextTest,
    ::testing::Values(CellCase{"", true}, CellCase{" ", true}, CellCase{"   ", true}, CellCase{"\t\n\r", true},
                      CellCase{"\x01\x1f \x0b", true}, CellCase{std::string(1, '\0'), true},
                      CellCase{std::string("\0 \0", 3), true}, CellCase{"A", false}, CellCase{" A ", false},
                      CellCase{"\tZ\n", false}, CellCase{"!", false}, CellCase{"\x7f", false},
                      CellCase{" \x7f ", false}, CellCase{"\x80", false}, CellCase{"\xa0", false},
                      CellCase{"\xff", false}, CellCase{" \xe8 ", false}));

// ---- GetColonnaVuota ----

TEST_F(BoardTest, GetColonnaVuotaGivesTheRightMostEntirelyEmptyColumn) {
  const struct {
    const char* board;
    std::vector<std::pair<int, int>> letters;
    std::int32_t expected;
  } cases[] = {
      {"empty board", {}, 7},
      {"letter at the top of column 7", {{7, 0}}, 6},
      {"letter in the bottom row of column 7", {{7, 15}}, 6},
      {"columns 7, 6, 5 taken at different rows", {{7, 3}, {6, 8}, {5, 15}}, 4},
      {"only column 0 free", {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}}, 0},
      {"columns 0 and 3 free", {{1, 9}, {2, 1}, {4, 3}, {5, 4}, {6, 15}, {7, 6}}, 3},
      {"every column taken", {{0, 7}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 15}}, -1},
  };
  for (const auto& c : cases) {
    grid().Clear();
    grid().SetColCount(8);
    grid().SetRowCount(16);
    put(c.letters);
    EXPECT_EQ(Form1->GetColonnaVuota(), c.expected) << c.board;
  }
}

TEST_F(BoardTest, AColumnWhoseLetterWasTypedAwayIsEmptyAgain) {
  // Letters are typed only while the clock runs.
  Form1->Timer1.SetInterval(1500);
  put({{7, 12}}, "K");
  ASSERT_EQ(Form1->GetColonnaVuota(), 6);
  press(GDK_KEY_k);
  EXPECT_EQ(Form1->punteggio(), 1);
  EXPECT_EQ(Form1->GetColonnaVuota(), 7);
}

// ---- GetColonnaVuotaRandom ----

TEST_F(BoardTest, GetColonnaVuotaRandomOnlyEverGivesAnEntirelyEmptyColumn) {
  const struct {
    const char* board;
    std::vector<std::pair<int, int>> letters;
    std::set<std::int32_t> free;
  } cases[] = {
      {"only column 0 free", {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 15}}, {0}},
      {"only column 5 free", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {6, 5}, {7, 6}}, {5}},
      {"columns 2 and 6 free", {{0, 15}, {1, 1}, {3, 2}, {4, 3}, {5, 4}, {7, 6}}, {2, 6}},
  };
  forms::Randomize(12345);
  for (const auto& c : cases) {
    grid().Clear();
    grid().SetColCount(8);
    grid().SetRowCount(16);
    put(c.letters);
    std::set<std::int32_t> got;
    for (int i = 0; i < 200; ++i) got.insert(Form1->GetColonnaVuotaRandom());
    EXPECT_EQ(got, c.free) << c.board;
  }
}

// ---- InserisciNuovaLettera ----

TEST_F(BoardTest, WithOneFreeColumnTheLetterGoesIntoItsTopCell) {
  for (int free = 0; free < 8; ++free) {
    SCOPED_TRACE("free column " + std::to_string(free));
    grid().Clear();
    grid().SetColCount(8);
    grid().SetRowCount(16);
    for (int c = 0; c < 8; ++c)
      if (c != free) grid().SetCells(c, c + 1, "X");
    const auto before = snapshot();
    Form1->InserisciNuovaLettera('Q');
    EXPECT_EQ(grid().Cells(free, 0), "Q");
    grid().SetCells(free, 0, "");
    EXPECT_EQ(snapshot(), before) << "nothing else changes";
  }
}

TEST_F(BoardTest, WithNoFreeColumnNothingIsDrawnAndNothingWritten) {
  put({{0, 15}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}}, "X");
  const auto before = snapshot();
  const std::uint32_t seed = 4242;
  forms::Randomize(seed);
  Form1->InserisciNuovaLettera('Q');
  EXPECT_EQ(snapshot(), before);
  // The generator is where a fresh one from the same seed is: no column was drawn.
  std::mt19937 copy(seed);
  EXPECT_EQ(forms::randomNext(), copy());
}

TEST_F(BoardTest, TheLetterGoesIntoTheDrawnColumnNotTheRightMostFreeOne) {
  // Seeds whose first column draw is each of the eight columns.
  std::set<std::int32_t> columns;
  for (std::uint32_t seed = 1; columns.size() < 8 && seed < 1000; ++seed) {
    grid().Clear();
    grid().SetColCount(8);
    grid().SetRowCount(16);
    forms::Randomize(seed);
    Form1->InserisciNuovaLettera('M');
    const std::int32_t expected = firstDraw(seed, 8);
    EXPECT_EQ(grid().Cells(expected, 0), "M") << "seed " << seed << ": " << letters();
    EXPECT_EQ(letterCount(), 1) << "seed " << seed;
    columns.insert(expected);
  }
  EXPECT_EQ(columns.size(), 8u);
}

TEST_F(BoardTest, TheDroppedCharacterIsTheLowEightBitsOfNumero) {
  const struct {
    std::int32_t numero;
    std::string text;
  } cases[] = {
      {65, "A"},
      {90, "Z"},
      {65 + 256, "A"},
      {77 + 0x7fff00, "M"},
      {-191, "A"},  // 0x...ff41
      {INT_MIN + 0x42, "B"},
      {0x1ff, "\xff"},
      {0x180, "\x80"},
      {INT_MAX, "\xff"},
  };
  for (const auto& c : cases) {
    grid().Clear();
    grid().SetColCount(8);
    grid().SetRowCount(16);
    // With only column 4 free, the character lands in a known cell.
    for (int col = 0; col < 8; ++col)
      if (col != 4) grid().SetCells(col, 3, "X");
    Form1->InserisciNuovaLettera(c.numero);
    EXPECT_EQ(shown(grid().Cells(4, 0)), shown(c.text)) << "numero " << c.numero;
  }
}

// Chi-square statistic of `counts` against a uniform spread.
double chiSquare(const std::vector<int>& counts) {
  double total = 0;
  for (const int n : counts) total += n;
  const double expected = total / static_cast<double>(counts.size());
  double chi = 0;
  for (const int n : counts) chi += (n - expected) * (n - expected) / expected;
  return chi;
}

TEST_F(BoardTest, DropsSpreadUniformlyOverTheFreeColumns) {
  // Critical values of the chi-square distribution at p = 0.001.
  const struct {
    const char* board;
    std::vector<int> taken;
    double bound;
  } cases[] = {
      {"empty board", {}, 24.32},                  // 7 degrees of freedom
      {"columns 1, 4 and 6 taken", {1, 4, 6}, 18.47},  // 4 degrees of freedom
      {"columns 0 and 7 free", {1, 2, 3, 4, 5, 6}, 10.83},  // 1 degree of freedom
  };
  forms::Randomize(20240611);
  const int drops = 8000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    grid().Clear();
    grid().SetColCount(8);
    grid().SetRowCount(16);
    for (const int col : c.taken) grid().SetCells(col, 9, "X");
    std::vector<int> counts(8, 0);
    for (int i = 0; i < drops; ++i) {
      Form1->InserisciNuovaLettera('A');
      int landed = -1;
      for (int col = 0; col < 8; ++col)
        if (grid().Cells(col, 0) == "A") landed = col;
      ASSERT_NE(landed, -1);
      ++counts[landed];
      grid().SetCells(landed, 0, "");
    }
    std::vector<int> freeCounts;
    std::string spread;
    for (int col = 0; col < 8; ++col) {
      const bool taken = std::find(c.taken.begin(), c.taken.end(), col) != c.taken.end();
      if (taken)
        EXPECT_EQ(counts[col], 0) << "a letter went into taken column " << col;
      else
        freeCounts.push_back(counts[col]);
      spread += std::to_string(counts[col]) + " ";
    }
    EXPECT_LT(chiSquare(freeCounts), c.bound) << "counts per column: " << spread;
  }
}

// ---- SpostaTuttoGiuDiUnaRiga ----

TEST_F(BoardTest, TheMoveShiftsEveryCellOneRowDownAndEmptiesTheTopRow) {
  put({{0, 0}}, "A");
  put({{3, 7}}, "B");
  put({{7, 14}}, "C");
  put({{5, 3}}, " D ");
  put({{2, 10}}, " ");  // a blank is copied like any text
  const auto before = snapshot();
  const int count = letterCount();
  Form1->SpostaTuttoGiuDiUnaRiga();
  const auto after = snapshot();
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 8; ++c) {
      const std::string expected = r == 0 ? "" : before[(r - 1) * 8 + c];
      EXPECT_EQ(after[r * 8 + c], expected) << "cell (" << c << ", " << r << ")";
    }
  EXPECT_EQ(letterCount(), count);
  EXPECT_EQ(grid().Cells(7, 15), "C");
  EXPECT_EQ(Form1->livelloDifficolta(), 15);
}

TEST_F(BoardTest, ALetterInTheBottomRowLosesAndLeavesTheBoardUnmoved) {
  put({{6, 15}}, "P");
  put({{1, 4}}, "Q");
  put({{3, 0}}, "R");
  const auto before = snapshot();
  Form1->Timer1.SetInterval(1500);
  std::uint32_t intervalInBox = 1;
  std::int32_t levelInBox = -1;
  ModalSteps answerer;
  answerer.onNextBox([&](GtkMessageDialog* dialog) {
    // The clock and the level are set before the message shows.
    intervalInBox = Form1->Timer1.Interval();
    levelInBox = Form1->livelloDifficolta();
    testing_support::clickButton(dialog, GTK_RESPONSE_OK);
  });
  Form1->SpostaTuttoGiuDiUnaRiga();
  ASSERT_EQ(answerer.texts(), std::vector<std::string>{"Hai perso!"});
  EXPECT_EQ(intervalInBox, 0u);
  EXPECT_EQ(levelInBox, 0);
  EXPECT_EQ(Form1->Timer1.Interval(), 0u);
  EXPECT_FALSE(clock.nextDue().has_value());
  EXPECT_EQ(snapshot(), before);
  // Score, bar and title are not the move's business.
  EXPECT_EQ(Form1->Label2.Caption(), "0");
  EXPECT_EQ(Form1->TrackBar_Difficolta.Position(), 0);
  EXPECT_EQ(Form1->Caption(), "Brondavi");
}

TEST_F(BoardTest, ALetterOneRowAboveTheBottomMovesIntoItWithoutALoss) {
  put({{6, 14}}, "P");
  ModalSteps answerer;
  answerer.answerNextBox(GTK_RESPONSE_OK);
  Form1->SpostaTuttoGiuDiUnaRiga();
  EXPECT_EQ(answerer.answered(), 0);
  EXPECT_EQ(letters(), "C6R15=P");
  EXPECT_EQ(Form1->livelloDifficolta(), 15);
}

// The board's size is read from the grid each time, never taken for 8 by 16.
TEST_F(BoardTest, TheOperationsFollowTheGridsCurrentSize) {
  const struct {
    int cols, rows;
  } sizes[] = {{5, 4}, {12, 20}, {1, 2}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.cols) + " x " + std::to_string(s.rows));
    grid().Clear();
    grid().SetColCount(s.cols);
    grid().SetRowCount(s.rows);
    EXPECT_EQ(Form1->GetColonnaVuota(), s.cols - 1);

    // Drops reach every column there is.
    std::set<std::int32_t> landed;
    for (int i = 0; i < 40 * s.cols; ++i) {
      const std::int32_t col = Form1->GetColonnaVuotaRandom();
      ASSERT_GE(col, 0);
      ASSERT_LT(col, s.cols);
      landed.insert(col);
    }
    EXPECT_EQ(static_cast<int>(landed.size()), s.cols);

    // A letter takes rows - 1 moves to reach the bottom row, and the next move loses.
    grid().SetCells(s.cols - 1, 0, "W");
    ModalSteps answerer;
    answerer.answerNextBox(GTK_RESPONSE_OK);
    for (int i = 0; i < s.rows - 1; ++i) Form1->SpostaTuttoGiuDiUnaRiga();
    EXPECT_EQ(grid().Cells(s.cols - 1, s.rows - 1), "W");
    EXPECT_EQ(answerer.answered(), 0);
    EXPECT_EQ(Form1->GetColonnaVuota(), s.cols - 2);
    Form1->SpostaTuttoGiuDiUnaRiga();
    EXPECT_EQ(answerer.answered(), 1);
    EXPECT_EQ(grid().Cells(s.cols - 1, s.rows - 1), "W");
  }
}
