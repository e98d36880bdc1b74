// The game window as start-up leaves it, and the window descriptions it is built from.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bundle.h"
#include "forms/announcer.h"
#include "forms/application.h"
#include "forms/form.h"
#include "forms/gtypes.h"
#include "support/form_fixture.h"
#include "support/game_fixture.h"
#include "support/startup_errors.h"

using testing_support::GameTest;

TEST_F(GameTest, StartUpShowsAnEmptyBoardAndANewGame) {
  start();
  EXPECT_EQ(Form1->Caption(), "Brondavi");
  EXPECT_EQ(Form1->captionForm(), "Brondavi");
  // The board must be 8 columns by 16 rows, with every cell empty.
  EXPECT_EQ(grid().ColCount(), 8);
  EXPECT_EQ(grid().RowCount(), 16);
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 16; ++r) EXPECT_EQ(grid().Cells(c, r), "") << c << "," << r;
  EXPECT_EQ(Form1->Label2.Caption(), "0");
  EXPECT_EQ(Form1->TrackBar_Difficolta.Min(), 0);
  EXPECT_EQ(Form1->TrackBar_Difficolta.Max(), 15);
  EXPECT_EQ(Form1->TrackBar_Difficolta.Position(), 0);
  // 1500 ms is level 15 at 100 ms per level, matching the bar's range of 0–15 at position 0.
  EXPECT_EQ(Form1->Timer1.Interval(), 1500u);
  EXPECT_EQ(Form1->livelloDifficolta(), 15);
  EXPECT_EQ(Form1->punteggio(), 0);
}

TEST_F(GameTest, FirstLetterComesOneAndAHalfSecondsAfterTheWindowIsShown) {
  start();
  // The first tick comes at exactly 1500 ms: none at 1499 and one letter at 1500. letters() goes
  // into the failure message to show the board.
  clock.advance(1499);
  EXPECT_EQ(letterCount(), 0);
  clock.advance(1);
  EXPECT_EQ(letterCount(), 1) << letters();
}

TEST_F(GameTest, FirstFrameAlreadyShowsTheNewGame) {
  // What the window holds at the moment it goes on the screen.
  struct AtMap {
    int cols = -1, rows = -1, max = -1;
    std::string score;
  } seen;
  // The + turns the capture-free lambda into a plain function pointer. The swapped connection
  // passes &seen as its only argument, so the handler reads the form's state at the moment the
  // window maps.
  const gulong id = g_signal_connect_swapped(window(), "map", G_CALLBACK(+[](AtMap* seen) {
                                               seen->cols = Form1->Griglia.ColCount();
                                               seen->rows = Form1->Griglia.RowCount();
                                               seen->max = Form1->TrackBar_Difficolta.Max();
                                               seen->score = Form1->Label2.Caption();
                                             }),
                                             &seen);
  start();
  // Disconnecting right after start keeps later maps from writing into seen.
  g_signal_handler_disconnect(window(), id);
  EXPECT_EQ(seen.cols, 8);
  EXPECT_EQ(seen.rows, 16);
  EXPECT_EQ(seen.max, 15);
  EXPECT_EQ(seen.score, "0");
}

namespace {

using testing_support::runUntil;
using testing_support::startupErrorOf;

// With no accessibility module loaded (as here), a widget's accessible object
// is a stand-in that nobody reads, and the first one costs as much as a widget
// of its own: the game asks for none, to its first frame and on through a hit.
TEST_F(GameTest, WithoutAnAccessibilityModuleNoAccessibleObjectIsMade) {
  // GTK_MAJOR_VERSION is fixed at compile time, so a GTK 3 build always skips this test.
  if (GTK_MAJOR_VERSION >= 3)
    GTEST_SKIP() << "GTK 3 has no accessibility module to go without: its accessible objects are built in";
  ASSERT_FALSE(forms::accessibilityOn()) << "this test needs a process without an accessibility module";
  start();
  ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(window()) && grid().paintCount() > 0; }));
  // A new score and bar position exercise the same label and bar updates a hit triggers, after the
  // first frame.
  Form1->Label2.SetCaption("7");
  Form1->TrackBar_Difficolta.SetPosition(3);
  testing_support::pump();
  const std::pair<const char*, GtkWidget*> widgets[] = {
      {"the game window", window()},
      {"Label1", GTK_WIDGET(Form1->Label1.widget())},
      {"Label2", GTK_WIDGET(Form1->Label2.widget())},
      {"the difficulty bar", GTK_WIDGET(Form1->TrackBar_Difficolta.widget())},
      {"the board", grid().widget()},
  };
  // Looks under the data key where GTK attaches a widget's accessible object; null means none was
  // created for that widget.
  for (const auto& [name, widget] : widgets)
    EXPECT_EQ(g_object_get_data(G_OBJECT(widget), "gtk-accessible-object"), nullptr)
        << name << " was given an accessible object";
}

// --- The windows as the bundle describes them -------------------------------

using testing_support::FormTest;

TEST_F(FormTest, BothProgramWindowsBuildFromTheirEmbeddedDescriptions) {
  // startupErrorOf runs the creation and returns any error text; an empty string means both
  // windows were built.
  const std::string error = startupErrorOf([] {
    forms::application().CreateForm(Form1);
    forms::application().CreateForm(Form2);
  });
  EXPECT_EQ(error, "");
  ASSERT_NE(Form1, nullptr);
  ASSERT_NE(Form2, nullptr);
  EXPECT_EQ(forms::application().MainForm(), Form1) << "the first window created is the main window";
  EXPECT_EQ(Form1->Caption(), "Brondavi");
  EXPECT_EQ(Form2->Caption(), "Brondavi");
  // Every handler of the game window is bound to its event.
  EXPECT_TRUE(Form1->OnShow);
  EXPECT_TRUE(Form1->OnCreate);
  EXPECT_TRUE(Form1->OnKeyDown);
  EXPECT_TRUE(Form1->OnCloseQuery);
  EXPECT_TRUE(Form1->MenuItem2.OnClick);
  EXPECT_TRUE(Form1->MenuItem3.OnClick);
  EXPECT_TRUE(Form1->MenuItem4.OnClick);
  // "File" has no click handler, so activating it can only open its submenu.
  EXPECT_FALSE(Form1->MenuItem1.OnClick) << "\"File\" only opens its submenu";
  EXPECT_TRUE(Form1->Timer1.OnTimer);
  EXPECT_TRUE(Form2->OnShow);
}

// --- What the descriptions hold ---------------------------------------------

struct Description {
  // The file in the game's bundle.
  const char* file;
  // Every object the code asks for, with the type it must have.
  std::vector<std::pair<const char*, GType>> objects;
  // Every handler the code binds: (object, event, handler).
  std::set<std::tuple<std::string, std::string, std::string>> handlers;
};

// Each entry lists the objects with their required types and the exact set of handler bindings. An
// extra or missing binding in a description makes the comparison fail.
std::vector<Description> descriptions() {
  return {
      {"unit1.ui",
       {
           {"Form1", forms::formWindowGetType()},
           {"Griglia", forms::stringGridWidgetGetType()},
           {"Label1", GTK_TYPE_LABEL},
           {"Label2", GTK_TYPE_LABEL},
           {"Label3", GTK_TYPE_LABEL},
           {"Label4", GTK_TYPE_LABEL},
           {"MainMenu1", GTK_TYPE_MENU_BAR},
           {"MenuItem1", GTK_TYPE_MENU_ITEM},
           {"MenuItem2", GTK_TYPE_MENU_ITEM},
           {"MenuItem3", GTK_TYPE_MENU_ITEM},
           {"MenuItem4", GTK_TYPE_MENU_ITEM},
           {"Timer1", forms::timerObjectGetType()},
           {"TrackBar_Difficolta", GTK_TYPE_HSCALE},
       },
       {
           {"Form1", "create", "FormCreate"},
           {"Form1", "show", "FormShow"},
           {"Form1", "key-press-event", "FormKeyDown"},
           {"Form1", "close-query", "FormCloseQuery"},
           {"MenuItem2", "activate", "MenuItem2Click"},
           {"MenuItem3", "activate", "MenuItem3Click"},
           {"MenuItem4", "activate", "MenuItem4Click"},
           {"Timer1", "timer", "Timer1Timer"},
       }},
      {"unit2.ui",
       {
           {"Form2", forms::formWindowGetType()},
           {"Memo_Info", GTK_TYPE_TEXT_VIEW},
       },
       {
           {"Form2", "show", "FormShow"},
       }},
  };
}

TEST(Descriptions, EachLoadsAndHasEveryIdAndHandlerTheCodeAsksFor) {
  // The form, board and timer types must be registered first so the builder can resolve their type
  // names in the description; an unknown type name would fail the load.
  forms::registerTypes();
  for (const Description& d : descriptions()) {
    SCOPED_TRACE(d.file);
    GtkBuilder* builder = gtk_builder_new();
    const std::string ui = bundleText(d.file);
    GError* error = nullptr;
    ASSERT_TRUE(gtk_builder_add_from_string(builder, ui.data(), ui.size(), &error))
        << (error ? error->message : "");
    for (const auto& [id, type] : d.objects) {
      GObject* object = gtk_builder_get_object(builder, id);
      ASSERT_NE(object, nullptr) << "no '" << id << "'";
      EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(object, type))
          << "'" << id << "' is a " << G_OBJECT_TYPE_NAME(object) << ", not a " << g_type_name(type);
    }
    std::set<std::tuple<std::string, std::string, std::string>> named;
    // The capture-free lambda converts to the builder's connect function and connects nothing: it
    // only collects (object id, signal, handler) for every binding into `named`, which is passed
    // through the data pointer.
    gtk_builder_connect_signals_full(
        builder,
        [](GtkBuilder*, GObject* object, const gchar* signal, const gchar* handler, GObject*, GConnectFlags,
           gpointer data) {
          static_cast<decltype(named)*>(data)->emplace(forms::descriptionId(object), signal, handler);
        },
        &named);
    EXPECT_EQ(named, d.handlers);
    // The toplevel and what it owns go with the builder's references.
    GSList* objects = gtk_builder_get_objects(builder);
    for (GSList* it = objects; it; it = it->next)
      if (GTK_IS_WINDOW(it->data)) gtk_widget_destroy(GTK_WIDGET(it->data));
    g_slist_free(objects);
    g_object_unref(builder);
  }
}

}  // namespace
