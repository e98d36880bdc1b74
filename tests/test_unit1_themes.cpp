// The game window under the themes that Debian ships for its GTK: the difficulty
// bar's number, checked on screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/game_fixture.h"

using testing_support::GameTest;
using testing_support::pump;
using testing_support::runUntil;

namespace {

#if GTK_MAJOR_VERSION == 2
// "Default" is GTK's own look, with no theme at all.
const char* const kThemes[] = {"Default", "Adwaita", "Adwaita-dark", "Clearlooks", "Raleigh"};
#else
// GTK 3's own themes, and the one of gnome-themes-extra.
const char* const kThemes[] = {"Adwaita", "Adwaita-dark", "HighContrast"};
#endif

class ThemeTest : public GameTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    GtkSettings* settings = gtk_settings_get_default();
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-theme-name", &theme, nullptr);
    savedTheme_ = theme ? theme : "";
    g_free(theme);
    g_object_set(settings, "gtk-theme-name", GetParam(), nullptr);
    pump();
    GameTest::SetUp();
    start();
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(window()) && grid().paintCount() > 0; }));
  }
  void TearDown() override {
    GameTest::TearDown();
    g_object_set(gtk_settings_get_default(), "gtk-theme-name", savedTheme_.c_str(), nullptr);
    pump();
  }

  // The client area from the board's bottom border to the window's bottom, as
  // the screen shows it.
  GdkPixbuf* shootBelowTheBoard(const std::string& name) {
    runUntil([] { return false; }, std::chrono::milliseconds(150));
    testing_support::drawPending();
    gdk_display_sync(gdk_display_get_default());
    GtkWidget* client = GTK_WIDGET(gtk_builder_get_object(Form1->builder(), "Form1Client"));
    int ox = 0, oy = 0, cx = 0, cy = 0;
    gdk_window_get_origin(gtk_widget_get_window(window()), &ox, &oy);
    gtk_widget_translate_coordinates(client, window(), 0, 0, &cx, &cy);
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* shot = testing_support::windowShot(root, ox + cx, oy + cy + kTop, 557, 399 - kTop);
    const std::string dir = std::string(BRONDAVI_SHOT_DIR) + "/themes";
    std::filesystem::create_directories(dir);
    gdk_pixbuf_save(shot, (dir + "/" + name + ".png").c_str(), "png", nullptr, nullptr);
    return shot;
  }

  static constexpr int kTop = 340;
  std::string savedTheme_;
};

TEST_P(ThemeTest, BarShowsItsWholeNumberAboveTheSliderAndNothingElse) {
  GtkRange* range = Form1->TrackBar_Difficolta.widget();
  GtkWidget* bar = GTK_WIDGET(range);
  int bgRgb[3] = {0, 0, 0};
  testing_support::windowBackground(window(), bgRgb);
  // Rows of the shot are client rows from kTop on; the bar takes 396..551 x 353..377.
  constexpr int kBarLeft = 396, kBarTop = 353, kBarRight = 552;
  // Apart from the background by more than antialiasing's faint edge: the
  // disabled bar's number is grey, and some themes draw it light.
  constexpr int kContrast = 24;
  // A bar that asks for more than its fixed height has its trough squeezed.
  EXPECT_LE(testing_support::contentRequest(bar).height, testing_support::fixedHeight(bar))
      << "with its number at " << Form1->TrackBar_Difficolta.numberSize() / double(PANGO_SCALE) << " pt";
  for (int level : {0, 7, 15}) {
    SCOPED_TRACE(std::string(GetParam()) + ", level " + std::to_string(level));
    Form1->TrackBar_Difficolta.SetPosition(level);
    GdkPixbuf* shot = shootBelowTheBoard(std::string(GetParam()) + "-" + std::to_string(level));
    ASSERT_NE(shot, nullptr);
    const auto differs = [&](int x, int y) {
      const guchar* p = gdk_pixbuf_get_pixels(shot) + (y - kTop) * gdk_pixbuf_get_rowstride(shot) +
                        x * gdk_pixbuf_get_n_channels(shot);
      for (int c = 0; c < 3; ++c)
        if (std::abs(p[c] - bgRgb[c]) > kContrast) return true;
      return false;
    };
    // Between the board's bottom border and the bar nothing is drawn.
    int stray = 0;
    for (int x = kBarLeft; x < kBarRight; ++x) stray += differs(x, kBarTop - 1);
    EXPECT_EQ(stray, 0) << "pixels drawn just under the board's border, above the bar";

    // The number: what is drawn in the bar above its trough.
    GdkRectangle rangeRect{};
    gtk_range_get_range_rect(range, &rangeRect);
    const int troughTop = kBarTop + rangeRect.y;
    int left = kBarRight, right = -1, top = troughTop, bottom = -1, count = 0;
    for (int y = kBarTop; y < troughTop; ++y)
      for (int x = kBarLeft; x < kBarRight; ++x)
        if (differs(x, y)) {
          ++count;
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_GT(count, 4) << "no number above the slider";
    // Whole: as tall as the number's own ink in the bar's font.
    const std::string number = std::to_string(level);
    PangoLayout* layout = gtk_widget_create_pango_layout(bar, number.c_str());
    PangoRectangle ink;
    pango_layout_get_pixel_extents(layout, &ink, nullptr);
    g_object_unref(layout);
    EXPECT_GE(bottom - top + 1, ink.height - 1)
        << "the number shows " << bottom - top + 1 << " of its " << ink.height << " rows";
    EXPECT_GT(top, kBarTop - 1);
    // Above the slider: the number overlaps the slider's span.
    GtkAllocation area;
    gtk_widget_get_allocation(bar, &area);
    GtkWidget* client = GTK_WIDGET(gtk_builder_get_object(Form1->builder(), "Form1Client"));
    int barX = 0, barY = 0;
    gtk_widget_translate_coordinates(bar, client, 0, 0, &barX, &barY);
    gint sliderStart = 0, sliderEnd = 0;
    gtk_range_get_slider_range(range, &sliderStart, &sliderEnd);
    const int sliderLeft = barX + sliderStart, sliderRight = barX + sliderEnd;
    EXPECT_TRUE(right >= sliderLeft && left < sliderRight)
        << "number at x " << left << ".." << right << ", slider at " << sliderLeft << ".." << sliderRight;
    g_object_unref(shot);
  }
  std::printf("%s: the bar's number at %g pt\n", GetParam(),
              Form1->TrackBar_Difficolta.numberSize() / double(PANGO_SCALE));
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemeTest, ::testing::ValuesIn(kThemes),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
