// The windows follow their desktop while they run. A desktop's settings
// daemon changes the font, the resolution or the theme while a game and the
// information window are open, and every text that start-up fits (the labels,
// the menu bar, the board's font and rows, the bar's number, the information
// text) is fitted again, to what a fresh start at those settings shows. The
// information text stays in view whatever is typed in its window.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "support/game_fixture.h"
#include "support/modal_steps.h"
#include "support/process.h"

using testing_support::GameTest;
using testing_support::labelInk;
using testing_support::labelInkAt;
using testing_support::mapped;
using testing_support::ModalSteps;
using testing_support::pressKey;
using testing_support::Process;
using testing_support::pump;
using testing_support::runUntil;
using testing_support::sendDelete;

namespace {

struct Desktop {
  const char* font;
  int dpi;
  const char* theme;
};

void PrintTo(const Desktop& d, std::ostream* os) { *os << d.font << " at " << d.dpi << " dpi, theme " << d.theme; }

std::string nameOf(const Desktop& d) {
  std::string name = std::string(d.font) + "_at_" + std::to_string(d.dpi) + "dpi_" + d.theme;
  for (char& c : name)
    if (c == ' ' || c == '-') c = '_';
  return name;
}

// Every test starts here, GTK's own defaults; the table holds where the desktop goes.
constexpr Desktop kStart{"Sans 10", 96, "Default"};
const Desktop kDesktops[] = {
    {"Sans 16", 96, "Default"},
    {"Sans 24", 96, "Default"},
    {"Sans 6", 96, "Default"},
    {"Sans 10", 192, "Default"},
    // The five lines of the information text wrap to fill its box.
    {"Sans 10", 100, "Default"},
    {"Sans 11", 96, "Default"},
    {"Sans 12", 96, "Default"},
    // Themes with troughs of their own, one with a font change at the same time.
    {"Sans 16", 96, "Clearlooks"},
    {"Sans 10", 96, "Adwaita"},
    // Other families and styles: the board and every text take the new face.
    {"Serif 10", 96, "Default"},
    {"Sans Bold 10", 96, "Default"},
    {"DejaVu Serif Italic 10", 96, "Default"},
    {"C059 Italic 10", 96, "Default"},
};

// The desktop's settings daemon, on the test program's own display, driven as
// a desktop's settings panel drives it: the panel rewrites the daemon's file,
// and a hangup makes the daemon read it again and tell every client.
class SettingsDaemon {
 public:
  ~SettingsDaemon() {
    daemon_.stop();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Sets the desktop to `d`, starting the daemon the first time, and waits
  // until GTK has taken every setting and the windows have settled.
  ::testing::AssertionResult set(const Desktop& d) {
    if (dir_.empty()) {
      gchar* dir = g_dir_make_tmp("brondavi-xsettings-XXXXXX", nullptr);
      if (!dir) return ::testing::AssertionFailure() << "no folder for the daemon's file";
      dir_ = dir;
      g_free(dir);
    }
    const std::string file = dir_ + "/xsettingsd.conf";
    {
      std::ofstream out(file);
      out << "Gtk/FontName \"" << d.font << "\"\n"
          << "Xft/DPI " << d.dpi * 1024 << "\n"
          << "Net/ThemeName \"" << d.theme << "\"\n";
    }
    if (!daemon_.running()) {
      Process::Launch launch;
      launch.argv = {"xsettingsd", "-c", file};
      launch.output = dir_ + "/xsettingsd.log";
      if (!daemon_.start(launch))
        return ::testing::AssertionFailure() << "xsettingsd did not start";
    } else {
      kill(daemon_.pid(), SIGHUP);
    }
    GtkSettings* settings = gtk_settings_get_default();
    const auto taken = [&] {
      gchar* font = nullptr;
      gchar* theme = nullptr;
      gint dpi = 0;
      g_object_get(settings, "gtk-font-name", &font, "gtk-xft-dpi", &dpi, "gtk-theme-name", &theme, nullptr);
      const bool same = font && theme && std::string(font) == d.font && dpi == d.dpi * 1024 && std::string(theme) == d.theme;
      g_free(font);
      g_free(theme);
      return same;
    };
    if (!runUntil(taken)) {
      return ::testing::AssertionFailure() << "GTK did not take the daemon's settings (its log: " << dir_
                                           << "/xsettingsd.log)";
    }
    return ::testing::AssertionSuccess();
  }

 private:
  Process daemon_;
  std::string dir_;
};

std::string points(int size) {
  char text[32];
  std::snprintf(text, sizeof text, "%g pt", size / double(PANGO_SCALE));
  return text;
}

// The size a widget's text is drawn at: its own font if it has one, else its style's.
int drawnSize(GtkWidget* widget) { return testing_support::drawnFontSize(widget); }

class DesktopChangeTest : public GameTest, public ::testing::WithParamInterface<Desktop> {
 protected:
  static void SetUpTestSuite() { daemon_ = std::make_unique<SettingsDaemon>(); }
  static void TearDownTestSuite() { daemon_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(daemon_->set(kStart));
    GameTest::SetUp();
  }

  // A game under way, as the player has it: the window on the screen and
  // some letters fallen.
  void startAGame() {
    start();
    ASSERT_TRUE(runUntil([&] { return mapped(Form1->window()) && grid().paintCount() > 0; }));
    ticks(3);
  }

  // "?" as the player chooses it: `inside` runs once the information window
  // is on the screen, and its close button closes it.
  void whileInformationIsOpen(const std::function<void()>& inside) {
    ModalSteps steps([] { Form2->Close(); });
    steps.when([] { return mapped(Form2->window()); },
               [&] {
                 runUntil([] { return false; }, std::chrono::milliseconds(100));
                 inside();
                 sendDelete(GTK_WIDGET(Form2->window()));
               });
    Form1->MenuItem4.Click();
    EXPECT_EQ(steps.done(), 1);
  }

  // A fresh start of the program at the desktop as it is now.
  void startAfresh() {
    forms::application().destroyForms();
    pump();
    forms::application().CreateForm(Form1);
    forms::application().CreateForm(Form2);
    startAGame();
  }

  // Whether GTK has laid the game window out since the last change: a window
  // whose size changes waits for the X server before it places its widgets
  // again, so every label and the menu bar must have the size they ask for.
  static bool laidOut() {
    for (GtkWidget* widget : {GTK_WIDGET(Form1->Label1.widget()), GTK_WIDGET(Form1->Label2.widget()),
                              GTK_WIDGET(Form1->Label3.widget()), GTK_WIDGET(Form1->Label4.widget()),
                              GTK_WIDGET(Form1->MainMenu1.widget())}) {
      const GtkRequisition asked = testing_support::askedSize(widget);
      GtkAllocation given;
      gtk_widget_get_allocation(widget, &given);
      if (given.height != asked.height || (!GTK_IS_MENU_BAR(widget) && given.width != asked.width)) return false;
    }
    return true;
  }

  // Sets the desktop to `d` while the program runs.
  static void changeDesktopTo(const Desktop& d) {
    ASSERT_TRUE(daemon_->set(d));
    // GTK takes the settings, the windows are fitted again and ask for their
    // new sizes; the X server's answer comes later.
    pump();
    ASSERT_TRUE(runUntil(laidOut)) << "the game window was not laid out again";
    // The information text, and whatever else waits for the layout, follows.
    runUntil([] { return false; }, std::chrono::milliseconds(100));
  }

  static GtkWidget* client() { return GTK_WIDGET(gtk_builder_get_object(Form1->builder(), "Form1Client")); }

  // A label's size and where its ink lies in the client area, as drawn. Its
  // text ends before `right` and above `bottom`, and if it is drawn smaller
  // than the desktop's size, an eighth of a point more would cross them.
  static std::string labelFit(forms::Label& label, int right, int bottom) {
    GtkLabel* widget = label.widget();
    const int size = drawnSize(GTK_WIDGET(widget));
    EXPECT_EQ(label.FontSize(), size) << "\"" << label.Caption() << "\" says it has another size than it draws";
    const PangoRectangle ink = labelInk(widget, client());
    const auto inside = [&](const PangoRectangle& r) { return r.x + r.width <= right && r.y + r.height <= bottom; };
    EXPECT_TRUE(inside(ink)) << "\"" << label.Caption() << "\" at " << points(size) << " ends at " << ink.x + ink.width
                             << ", " << ink.y + ink.height;
    if (size < drawnSize(client())) {
      const PangoRectangle larger = labelInkAt(widget, client(), size + PANGO_SCALE / 8);
      EXPECT_FALSE(inside(larger)) << "\"" << label.Caption() << "\" at " << points(size)
                                   << ": an eighth of a point more still fits";
    }
    return points(size) + ", ink x " + std::to_string(ink.x) + ".." + std::to_string(ink.x + ink.width) + ", y " +
           std::to_string(ink.y) + ".." + std::to_string(ink.y + ink.height);
  }

  static std::string informationFit() {
    GtkWidget* view = GTK_WIDGET(Form2->Memo_Info.widget());
    EXPECT_EQ(Form2->Memo_Info.FontSize(), drawnSize(view)) << "the information text says it has another size";
    return points(drawnSize(view));
  }

  // Everything that start-up fits to the desktop, as the windows draw it;
  // the information window must be open.
  static std::map<std::string, std::string> fitted() {
    std::map<std::string, std::string> parts;
    GtkAllocation area;
    gtk_widget_get_allocation(client(), &area);
    parts["client area"] = std::to_string(area.width) + " x " + std::to_string(area.height);
    // The board starts at 16 and ends at 352; the score starts at 100,
    // "Difficoltà:" at 328 and the bar at 396.
    parts["hint"] = labelFit(Form1->Label4, 557, 16);
    parts["Punteggio:"] = labelFit(Form1->Label1, 100, 399);
    parts["score"] = labelFit(Form1->Label2, 328, 399);
    parts["Difficoltà:"] = labelFit(Form1->Label3, 396, 399);

    GtkWidget* bar = GTK_WIDGET(Form1->MainMenu1.widget());
    GtkWidget* item = gtk_bin_get_child(GTK_BIN(Form1->MenuItem1.widget()));
    EXPECT_EQ(Form1->MainMenu1.FontSize(), drawnSize(item)) << "the menu bar says it has another size";
    const GtkRequisition request = testing_support::askedSize(bar);
    parts["menu bar"] = points(drawnSize(item)) + ", " + std::to_string(request.width) + " px wide";

    parts["board"] = Form1->Griglia.FontName() + ", rows of " + std::to_string(Form1->Griglia.DefaultRowHeight()) + " px";

    GtkWidget* scale = GTK_WIDGET(Form1->TrackBar_Difficolta.widget());
    EXPECT_EQ(Form1->TrackBar_Difficolta.numberSize(), drawnSize(scale)) << "the bar's number says it has another size";
    gint slider = 0;
    gtk_widget_style_get(scale, "slider-width", &slider, nullptr);
    parts["bar"] = "number " + points(drawnSize(scale)) + ", slider " + std::to_string(slider) + " px";

    parts["information text"] = informationFit();
    return parts;
  }

  // The information text's five lines, as the box shows them now.
  static ::testing::AssertionResult fiveLinesInView() {
    GtkTextView* view = Form2->Memo_Info.widget();
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    GdkRectangle visible;
    gtk_text_view_get_visible_rect(view, &visible);
    GtkTextIter last;
    gtk_text_buffer_get_iter_at_line(buffer, &last, 4);
    gint y = 0, height = 0;
    gtk_text_view_get_line_yrange(view, &last, &y, &height);
    if (visible.y != 0)
      return ::testing::AssertionFailure() << "the box has scrolled " << visible.y << " px: its first line is gone";
    if (y + height > visible.height)
      return ::testing::AssertionFailure() << "the fifth line ends at " << y + height << " px of " << visible.height;
    return ::testing::AssertionSuccess();
  }

  // Keys a player may press in the information window, each followed by a
  // look at its text.
  static void typeIntoTheInformationWindow() {
    const struct {
      const char* what;
      guint keyval;
      guint state;
    } keys[] = {
        {"a letter", GDK_KEY_q, 0},
        {"Return", GDK_KEY_Return, 0},
        {"the down arrow", GDK_KEY_Down, 0},
        {"Page Down", GDK_KEY_Page_Down, 0},
        {"Ctrl+End", GDK_KEY_End, GDK_CONTROL_MASK},
    };
    for (const auto& key : keys) {
      SCOPED_TRACE(key.what);
      pressKey(GTK_WIDGET(Form2->window()), key.keyval, key.state);
      runUntil([] { return false; }, std::chrono::milliseconds(50));
      EXPECT_TRUE(fiveLinesInView());
    }
  }

  static std::unique_ptr<SettingsDaemon> daemon_;
};

std::unique_ptr<SettingsDaemon> DesktopChangeTest::daemon_;

TEST_P(DesktopChangeTest, EverythingFittedAtStartUpIsFittedAgainAsAFreshStartFitsIt) {
  startAGame();
  std::map<std::string, std::string> atStart, changed, back, fresh;
  whileInformationIsOpen([&] { atStart = fitted(); });
  whileInformationIsOpen([&] {
    changeDesktopTo(GetParam());
    changed = fitted();
    EXPECT_TRUE(fiveLinesInView()) << "at the change";
    typeIntoTheInformationWindow();
  });
  // The next showing opens at the top, fitted as before.
  std::string shownAgain;
  whileInformationIsOpen([&] {
    shownAgain = informationFit();
    EXPECT_TRUE(fiveLinesInView()) << "at the next showing";
  });
  // Back where it started, this time with the information window closed.
  changeDesktopTo(kStart);
  whileInformationIsOpen([&] { back = fitted(); });

  changeDesktopTo(GetParam());
  startAfresh();
  ASSERT_TRUE(runUntil(laidOut));
  whileInformationIsOpen([&] {
    fresh = fitted();
    EXPECT_TRUE(fiveLinesInView()) << "at a fresh start";
    typeIntoTheInformationWindow();
  });
  ASSERT_FALSE(fresh.empty());
  EXPECT_EQ(fresh["client area"], "557 x 399");
  for (const auto& [part, fit] : fresh) EXPECT_EQ(changed[part], fit) << part << ", fitted while the game ran";
  EXPECT_EQ(shownAgain, fresh["information text"]) << "the information text, shown again after the change";
  for (const auto& [part, fit] : atStart) EXPECT_EQ(back[part], fit) << part << ", back at the start's desktop";

  std::string line;
  for (const auto& [part, fit] : fresh) line += (line.empty() ? "" : "; ") + part + " " + fit;
  std::printf("%s: %s\n", nameOf(GetParam()).c_str(), line.c_str());
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopChangeTest, ::testing::ValuesIn(kDesktops),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return nameOf(info.param); });

}  // namespace
