// The game window and the information window at other desktop fonts and
// resolutions: every text inside its place, the fixed geometry kept, and the
// board's letters the same size on every desktop.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "support/game_fixture.h"
#include "support/modal_steps.h"

using testing_support::GameTest;
using testing_support::labelInk;
using testing_support::mapped;
using testing_support::ModalSteps;
using testing_support::pump;
using testing_support::runUntil;

namespace {

struct Desktop {
  const char* font;
  int dpi;
};

const Desktop kDesktops[] = {
    {"Sans 6", 96}, {"Sans 10", 96}, {"Sans 16", 96}, {"Sans 24", 96}, {"Sans 200", 96}, {"Sans 10", 192},
    {"DejaVu Serif Italic 10", 96}, {"C059 Italic 10", 96}, {"Serif Bold Italic 24", 96}, {"DejaVu Sans Mono Oblique 10", 96}, {"Nimbus Mono PS Bold Italic 10", 96},
};

std::string nameOf(const Desktop& d);

void PrintTo(const Desktop& d, std::ostream* os) { *os << d.font << " at " << d.dpi << " dpi"; }

std::string nameOf(const Desktop& d) {
  std::string name = d.font;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name + "_at_" + std::to_string(d.dpi) + "dpi";
}

int sizeOf(const PangoFontDescription* font) { return pango_font_description_get_size(font); }

std::string points(int size) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", size / double(PANGO_SCALE));
  return text;
}

// The rectangle (left, top, right, bottom; right and bottom exclusive) that a
// text's ink may take.
struct Bounds {
  int left, top, right, bottom;
};

// Ink of `text` in `font` at `size`, drawn from (x, y).
PangoRectangle inkOf(GtkWidget* widget, const char* text, const PangoFontDescription* font, int size, int x,
                     int y) {
  PangoFontDescription* sized = pango_font_description_copy(font);
  pango_font_description_set_size(sized, size);
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, text);
  pango_layout_set_font_description(layout, sized);
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  g_object_unref(layout);
  pango_font_description_free(sized);
  ink.x += x;
  ink.y += y;
  return ink;
}

bool within(const PangoRectangle& ink, const Bounds& b) {
  return ink.x >= b.left && ink.y >= b.top && ink.x + ink.width <= b.right && ink.y + ink.height <= b.bottom;
}

std::string show(const PangoRectangle& r) {
  return "x " + std::to_string(r.x) + "..." + std::to_string(r.x + r.width) + ", y " + std::to_string(r.y) + "..." +
         std::to_string(r.y + r.height);
}

class DesktopFontTest : public GameTest, public ::testing::WithParamInterface<Desktop> {
 protected:
  void SetUp() override {
    GtkSettings* settings = gtk_settings_get_default();
    gchar* font = nullptr;
    g_object_get(settings, "gtk-font-name", &font, "gtk-xft-dpi", &savedDpi_, nullptr);
    savedFont_ = font ? font : "";
    g_free(font);
    g_object_set(settings, "gtk-font-name", GetParam().font, nullptr);
    g_object_set(settings, "gtk-xft-dpi", static_cast<gint>(GetParam().dpi * 1024), nullptr);
    pump();
    GameTest::SetUp();
    start();
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(window()) && grid().paintCount() > 0; }));
    pump();
  }
  void TearDown() override {
    GameTest::TearDown();
    GtkSettings* settings = gtk_settings_get_default();
    g_object_set(settings, "gtk-font-name", savedFont_.c_str(), nullptr);
    g_object_set(settings, "gtk-xft-dpi", static_cast<gint>(savedDpi_), nullptr);
    pump();
  }

  GtkWidget* client() const { return GTK_WIDGET(gtk_builder_get_object(Form1->builder(), "Form1Client")); }
  // The desktop's font, as a widget with no font of its own takes it.
  const PangoFontDescription* desktopFont() const {
    desktopFont_.reset(testing_support::drawnFont(client()));
    return desktopFont_.get();
  }

  // Where GTK draws `label`'s text, and the ink it draws, in the client area's coordinates.
  PangoRectangle shownInk(forms::Label& label, int* x = nullptr, int* y = nullptr) const {
    GdkPoint origin{0, 0};
    const PangoRectangle ink = labelInk(label.widget(), client(), &origin);
    if (x) *x = origin.x;
    if (y) *y = origin.y;
    return ink;
  }

  // The label's text inside `bounds`, at the desktop's size or smaller, and an
  // eighth of a point more would cross them.
  void expectFitted(const char* name, forms::Label& label, const Bounds& bounds) {
    SCOPED_TRACE(name);
    int x = 0, y = 0;
    const PangoRectangle ink = shownInk(label, &x, &y);
    const int size = pango_layout_get_font_description(gtk_label_get_layout(label.widget()))
                         ? sizeOf(pango_layout_get_font_description(gtk_label_get_layout(label.widget())))
                         : testing_support::drawnFontSize(GTK_WIDGET(label.widget()));
    EXPECT_TRUE(within(ink, bounds)) << "\"" << label.Caption() << "\" at " << points(size) << " pt has its ink at "
                                     << show(ink);
    EXPECT_LE(size, sizeOf(desktopFont()));
    if (size < sizeOf(desktopFont())) {
      const PangoRectangle larger =
          inkOf(GTK_WIDGET(label.widget()), label.Caption().c_str(), desktopFont(), size + PANGO_SCALE / 8, x, y);
      EXPECT_FALSE(within(larger, bounds)) << "an eighth of a point more still fits: " << show(larger);
    }
    sizes_ += std::string(sizes_.empty() ? "" : ", ") + name + " " + points(size);
  }

  std::string savedFont_;
  gint savedDpi_ = -1;
  std::string sizes_;
  mutable std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)> desktopFont_{
      nullptr, pango_font_description_free};
};

// The size a widget's text is drawn at: its own font if it has one, else its style's.
int drawnSize(GtkWidget* widget) { return testing_support::drawnFontSize(widget); }

TEST_P(DesktopFontTest, LabelsStayInsideTheirPlacesAndTheClientAreaKeepsItsSize) {
  GtkAllocation area;
  gtk_widget_get_allocation(client(), &area);
  EXPECT_EQ(area.width, 557);
  EXPECT_EQ(area.height, 399);
  GtkAllocation whole;
  gtk_widget_get_allocation(window(), &whole);
  EXPECT_EQ(whole.width, 557) << "the window grew wider than its client area";
  EXPECT_EQ(whole.height - area.y, 399);

  // The board takes 8..552 x 16..352; the score starts at 100, "Difficoltà:" at
  // 328 and the bar at 396. Each text ends before the next one starts; where
  // a face draws before a text's corner (an italic's overhang), that may reach
  // back into the room that the text before it leaves, never into its ink.
  expectFitted("hint", Form1->Label4, {0, 0, 557, 16});
  expectFitted("Punteggio:", Form1->Label1, {0, 352, 100, 399});
  const PangoRectangle punteggio = shownInk(Form1->Label1);
  const int afterPunteggio = punteggio.x + punteggio.width;
  PangoRectangle score{};
  for (const char* caption : {"0", "320"}) {
    Form1->Label2.SetCaption(caption);
    pump();
    score = shownInk(Form1->Label2);
    EXPECT_TRUE(within(score, {afterPunteggio, 352, 328, 399})) << "score " << caption << " at " << show(score);
  }
  expectFitted("score", Form1->Label2, {afterPunteggio, 352, 328, 399});
  expectFitted("Difficoltà:", Form1->Label3, {score.x + score.width, 352, 396, 399});
  EXPECT_LE(drawnSize(GTK_WIDGET(Form1->Label1.widget())), sizeOf(desktopFont()));
  if (std::string(GetParam().font) == "Sans 10" && GetParam().dpi == 96) {
    // The desktop's default keeps its own size.
    EXPECT_EQ(Form1->Label4.FontSize(), 10 * PANGO_SCALE);
    EXPECT_EQ(Form1->Label1.FontSize(), 10 * PANGO_SCALE);
    EXPECT_EQ(Form1->Label2.FontSize(), 10 * PANGO_SCALE);
    EXPECT_EQ(Form1->Label3.FontSize(), 10 * PANGO_SCALE);
  }
  ::testing::Test::RecordProperty("labels", sizes_);
  std::printf("%s: labels %s; menu bar %s pt; the bar's number %s pt\n", nameOf(GetParam()).c_str(),
              sizes_.c_str(), points(Form1->MainMenu1.FontSize()).c_str(),
              points(Form1->TrackBar_Difficolta.numberSize()).c_str());
}

// The bar's height is fixed, and GTK squeezes the trough of a bar whose number
// and trough ask for more: the theme's border around the trough is then cut.
TEST_P(DesktopFontTest, TheBarsNumberAndTroughAskForNoMoreThanItsFixedHeight) {
  GtkWidget* bar = GTK_WIDGET(Form1->TrackBar_Difficolta.widget());
  const int height = testing_support::fixedHeight(bar);
  ASSERT_GT(height, 0) << "the bar has no fixed height";
  EXPECT_LE(testing_support::contentRequest(bar).height, height)
      << "with its number at " << points(Form1->TrackBar_Difficolta.numberSize()) << " pt";
}

TEST_P(DesktopFontTest, BoardLettersKeepTheirSizeWithRowsOfAtMostTwentyPixels) {
  const std::string name = grid().FontName();
  PangoFontDescription* board = pango_font_description_from_string(name.c_str());
  EXPECT_STREQ(pango_font_description_get_family(board), pango_font_description_get_family(desktopFont()));
  const auto rowAt = [&](int size) {
    PangoRectangle logical;
    PangoFontDescription* sized = pango_font_description_copy(board);
    pango_font_description_set_size(sized, size);
    PangoLayout* layout = gtk_widget_create_pango_layout(grid().widget(), "Fj");
    pango_layout_set_font_description(layout, sized);
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    pango_font_description_free(sized);
    return logical.height + 7;
  };
  // The largest size by the rule, counted up from one point in eighths.
  int expected = PANGO_SCALE;
  while (rowAt(expected + PANGO_SCALE / 8) <= 20) expected += PANGO_SCALE / 8;
  EXPECT_EQ(sizeOf(board), expected) << "board font " << name << ", expected " << points(expected) << " pt";
  EXPECT_EQ(grid().DefaultRowHeight(), rowAt(sizeOf(board)));
  EXPECT_LE(grid().DefaultRowHeight(), 20);
  EXPECT_LE(16 * grid().DefaultRowHeight() + 2, 336);
  std::printf("%s: board %s, row %d px\n", nameOf(GetParam()).c_str(), name.c_str(), grid().DefaultRowHeight());
  pango_font_description_free(board);
}

TEST_P(DesktopFontTest, InformationTextShowsAllItsLinesInsideTheBox) {
  GtkTextView* view = Form2->Memo_Info.widget();
  int size = 0, bottom = 0, visibleHeight = 0, lines = 0;
  ModalSteps steps([] { Form2->Close(); });
  steps.when([] { return mapped(Form2->window()); },
             [&] {
               runUntil([] { return false; }, std::chrono::milliseconds(100));
               GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
               // The fifth line, the last that holds text.
               GtkTextIter last;
               gtk_text_buffer_get_iter_at_line(buffer, &last, 4);
               gtk_text_iter_forward_to_line_end(&last);
               gint y = 0, height = 0;
               gtk_text_view_get_line_yrange(view, &last, &y, &height);
               bottom = y + height;
               GdkRectangle visible;
               gtk_text_view_get_visible_rect(view, &visible);
               visibleHeight = visible.height;
               EXPECT_EQ(visible.y, 0) << "the box has scrolled";
               lines = gtk_text_buffer_get_line_count(buffer);
               size = drawnSize(GTK_WIDGET(view));
               Form2->Close();
             });
  Form2->ShowModal();
  ASSERT_EQ(steps.done(), 1);
  EXPECT_GE(lines, 5);
  EXPECT_LE(bottom, visibleHeight) << "the fifth line ends at " << bottom << " px of " << visibleHeight;
  EXPECT_LE(size, sizeOf(desktopFont()));
  EXPECT_EQ(size, Form2->Memo_Info.FontSize());
  if (std::string(GetParam().font) == "Sans 10" && GetParam().dpi == 96) {
    EXPECT_EQ(size, 10 * PANGO_SCALE);
  }
  std::printf("%s: information text %s pt, five lines end at %d px of %d\n", nameOf(GetParam()).c_str(),
              points(size).c_str(), bottom, visibleHeight);
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopFontTest, ::testing::ValuesIn(kDesktops),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return nameOf(info.param); });

}  // namespace
