// The range bar: the rules for Min, Max and Position, and what the GtkRange shows.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "forms/form.h"
#include "forms/trackbar.h"
#include "support/gtk_helpers.h"

using forms::TrackBar;
using testing_support::pump;

namespace {

// The bar as the game's window describes it: 0 to 10 until the first new
// game; `extra` holds more of its properties.
std::string barWindow(const std::string& extra = "") {
  return R"(<interface>
  <object class="GtkAdjustment" id="BarRange">
    <property name="lower">0</property>
    <property name="upper">10</property>
    <property name="value">0</property>
    <property name="step_increment">1</property>
    <property name="page_increment">1</property>
  </object>
  <object class="GtkWindow" id="BarWindow">
    <child>
      <object class="GtkHScale" id="Bar">
        <property name="visible">True</property>
        <property name="sensitive">False</property>
        <property name="adjustment">BarRange</property>
        <property name="draw_value">True</property>
        <property name="value_pos">top</property>
        <property name="digits">0</property>)" +
         extra + R"(
      </object>
    </child>
  </object>
</interface>)";
}

// The place the game's window gives the bar.
const char* const kPlaced = R"(
        <property name="can_focus">False</property>
        <property name="height_request">25</property>)";

class BarWindow : public forms::Form {
 public:
  BarWindow() : Form("BarWindow", barWindow()), Bar(*this, "Bar") {}
  TrackBar Bar;
};

enum class Op { Min, Max, Position };

struct Step {
  Op op;
  std::int32_t value;
};

struct BarCase {
  const char* name;
  std::vector<Step> steps;  // applied after the new game's Min 0, Max 15, Position 0
  std::int32_t min, max, position;
};

std::ostream& operator<<(std::ostream& out, const BarCase& c) {
  out << c.name << ":";
  for (const Step& s : c.steps)
    out << " " << (s.op == Op::Min ? "Min" : s.op == Op::Max ? "Max" : "Position") << "=" << s.value;
  return out << " -> expect Min " << c.min << ", Max " << c.max << ", Position " << c.position;
}

const BarCase kCases[] = {
    {"NewGameRange", {}, 0, 15, 0},
    {"PositionInsideTheRange", {{Op::Position, 7}}, 0, 15, 7},
    {"PositionAtTheTop", {{Op::Position, 15}}, 0, 15, 15},
    {"PositionAboveFifteenStaysFifteen", {{Op::Position, 16}}, 0, 15, 15},
    {"PositionFarAboveStaysFifteen", {{Op::Position, INT32_MAX}}, 0, 15, 15},
    {"PositionBelowZeroStaysZero", {{Op::Position, -1}}, 0, 15, 0},
    {"PositionFarBelowStaysZero", {{Op::Position, INT32_MIN}}, 0, 15, 0},
    {"OneStepPastTheTopStaysAtTheTop", {{Op::Position, 15}, {Op::Position, 16}}, 0, 15, 15},
    {"MaxBelowMinPullsMinDown", {{Op::Min, 5}, {Op::Max, 3}}, 3, 3, 3},
    {"MaxBelowZeroPullsMinAndPosition", {{Op::Position, 9}, {Op::Max, -4}}, -4, -4, -4},
    {"MinAboveMaxIsPulledBackToMax", {{Op::Min, 20}}, 15, 15, 15},
    {"RaisingMinPushesPositionUp", {{Op::Position, 3}, {Op::Min, 5}}, 5, 15, 5},
    {"LoweringMaxPullsPositionDown", {{Op::Position, 12}, {Op::Max, 8}}, 0, 8, 8},
    {"WideningTheRangeLeavesPosition", {{Op::Position, 12}, {Op::Max, 40}, {Op::Min, -40}}, -40, 40, 12},
    {"PositionIsClampedIntoANarrowedRange", {{Op::Max, 8}, {Op::Position, 12}}, 0, 8, 8},
    {"MinToItsValueChangesNothing", {{Op::Position, 6}, {Op::Min, 0}}, 0, 15, 6},
    {"MaxToItsValueChangesNothing", {{Op::Position, 6}, {Op::Max, 15}}, 0, 15, 6},
    {"EmptyRangeHoldsOnlyItsValue", {{Op::Max, 0}, {Op::Position, 1}}, 0, 0, 0},
    {"RangeRestoredAfterCollapse", {{Op::Max, 0}, {Op::Max, 15}, {Op::Position, 15}}, 0, 15, 15},
};

// The number the scale draws above its slider. GTK puts a left-to-right mark
// before it, which takes no room on the screen.
std::string shownValue(PangoLayout* layout) {
  std::string text = pango_layout_get_text(layout);
  const std::string mark = "\u200E";
  if (text.rfind(mark, 0) == 0) text.erase(0, mark.size());
  return text;
}

class TrackBarRules : public ::testing::TestWithParam<BarCase> {
 protected:
  void SetUp() override {
    // As every new game sets the bar.
    bar.SetMin(0);
    bar.SetMax(15);
    bar.SetPosition(0);
  }
  BarWindow form;
  TrackBar& bar = form.Bar;
};

TEST_P(TrackBarRules, ValuesFollowTheRules) {
  const BarCase& c = GetParam();
  for (const Step& s : c.steps) {
    switch (s.op) {
      case Op::Min: bar.SetMin(s.value); break;
      case Op::Max: bar.SetMax(s.value); break;
      case Op::Position: bar.SetPosition(s.value); break;
    }
  }
  EXPECT_EQ(bar.Min(), c.min) << c;
  EXPECT_EQ(bar.Max(), c.max) << c;
  EXPECT_EQ(bar.Position(), c.position) << c;

  // The widget shows what the bar holds.
  GtkAdjustment* adjustment = gtk_range_get_adjustment(bar.widget());
  EXPECT_EQ(std::lround(gtk_adjustment_get_lower(adjustment)), c.min) << c;
  EXPECT_EQ(std::lround(gtk_adjustment_get_upper(adjustment)), c.max) << c;
  EXPECT_EQ(std::lround(gtk_range_get_value(bar.widget())), c.position) << c;
  PangoLayout* layout = gtk_scale_get_layout(GTK_SCALE(bar.widget()));
  ASSERT_NE(layout, nullptr) << "the scale draws no value";
  EXPECT_EQ(shownValue(layout), std::to_string(c.position)) << c;
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackBarRules, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts the notifications the bar's adjustment sends.
struct AdjustmentSignals {
  explicit AdjustmentSignals(GtkAdjustment* adjustment) : adjustment(adjustment) {
    changedId = g_signal_connect_swapped(adjustment, "changed", G_CALLBACK(+[](int* n) { ++*n; }), &changed);
    valueId = g_signal_connect_swapped(adjustment, "value-changed", G_CALLBACK(+[](int* n) { ++*n; }), &value);
  }
  ~AdjustmentSignals() {
    g_signal_handler_disconnect(adjustment, changedId);
    g_signal_handler_disconnect(adjustment, valueId);
  }
  GtkAdjustment* adjustment;
  int changed = 0, value = 0;
  gulong changedId = 0, valueId = 0;
};

TEST(TrackBar, SettingMinOrMaxToTheValueItHasDoesNotTouchTheWidget) {
  BarWindow form;
  form.Bar.SetMin(0);
  form.Bar.SetMax(15);
  form.Bar.SetPosition(4);
  AdjustmentSignals signals(gtk_range_get_adjustment(form.Bar.widget()));
  form.Bar.SetMin(0);
  form.Bar.SetMax(15);
  EXPECT_EQ(signals.changed, 0);
  EXPECT_EQ(signals.value, 0);
  form.Bar.SetMax(14);
  EXPECT_GT(signals.changed, 0) << "a real change of Max does not reach the widget";
}

TEST(TrackBar, StartsWithTheRangeAndPositionOfItsDescription) {
  BarWindow form;
  EXPECT_EQ(form.Bar.Min(), 0);
  EXPECT_EQ(form.Bar.Max(), 10);
  EXPECT_EQ(form.Bar.Position(), 0);
}

// The bar as the game's window places it: 25 pixels for the number and the trough.
class PlacedBarWindow : public forms::Form {
 public:
  PlacedBarWindow() : Form("BarWindow", barWindow(kPlaced)), Bar(*this, "Bar") {}
  TrackBar Bar;
};

#if GTK_MAJOR_VERSION == 2
// A theme's file of the test's own, read as the desktop's: written again, it is
// read again, as a desktop's settings daemon makes every program do when a
// theme's files change.
class ThemeFile {
 public:
  ThemeFile() {
    gchar* dir = g_dir_make_tmp("brondavi-theme-XXXXXX", nullptr);
    dir_ = dir ? dir : "";
    g_free(dir);
  }
  ~ThemeFile() {
    useFiles("/dev/null");
    if (!dir_.empty()) {
      g_remove((dir_ + "/gtkrc").c_str());
      g_rmdir(dir_.c_str());
    }
  }
  // A theme whose slider is `sliderWidth` pixels high, in a trough with a
  // border of `border` pixels.
  void setTrough(int sliderWidth, int border) {
    const std::string path = dir_ + "/gtkrc";
    const std::string rc = "style \"trough\" { GtkRange::slider-width = " + std::to_string(sliderWidth) +
                           " GtkRange::trough-border = " + std::to_string(border) +
                           " }\nclass \"GtkRange\" style \"trough\"\n";
    ASSERT_TRUE(g_file_set_contents(path.c_str(), rc.c_str(), -1, nullptr));
    useFiles(path.c_str());
  }

 private:
  static void useFiles(const char* path) {
    gchar* files[] = {const_cast<gchar*>(path), nullptr};
    gtk_rc_set_default_files(files);
    gtk_rc_reparse_all_for_settings(gtk_settings_get_default(), TRUE);
    // The bar fits its number again once every widget has its new style.
    pump();
  }
  std::string dir_;
};

int sliderWidth(const TrackBar& bar) {
  gint width = 0;
  gtk_widget_style_get(GTK_WIDGET(bar.widget()), "slider-width", &width, nullptr);
  return width;
}

// The line that the bar leaves its number: its height less the theme's
// spacing, slider and trough border.
int numberRoom(const TrackBar& bar) {
  gint slider = 0, border = 0, spacing = 0;
  gtk_widget_style_get(GTK_WIDGET(bar.widget()), "slider-width", &slider, "trough-border", &border, "value-spacing",
                       &spacing, nullptr);
  return 25 - spacing - slider - 2 * border;
}

TEST(TrackBar, ItsTroughIsLoweredOnlyWhileTheThemeLeavesNoRoomForTheNumber) {
  ThemeFile theme;
  theme.setTrough(20, 1);
  PlacedBarWindow form;
  EXPECT_EQ(numberRoom(form.Bar), 10) << "the theme's trough leaves the number no line, and was kept";
  const struct {
    const char* what;
    int slider, border;
    // The slider the bar has then; 0 for one lowered to leave the number its line.
    int expected;
  } changes[] = {
      {"a theme with room for the number", 6, 1, 6},
      {"the tall trough again", 20, 1, 0},
      {"a tall trough with a wider border", 20, 3, 0},
      {"room again", 6, 3, 6},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    theme.setTrough(change.slider, change.border);
    if (change.expected) EXPECT_EQ(sliderWidth(form.Bar), change.expected);
    else EXPECT_EQ(numberRoom(form.Bar), 10) << "a slider of " << sliderWidth(form.Bar) << " px";
  }
}
#else
TEST(TrackBar, ItsTroughIsLoweredOnlyWhileTheThemeLeavesNoRoomForTheNumber) {
  GTEST_SKIP() << "the theme here is a GTK 2 rc file, whose slider-width and trough-border GTK 3 ignores: its "
                  "trough takes its height from CSS";
}
#endif

}  // namespace
