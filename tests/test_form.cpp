// The window base: every embedded description builds its window, and a bad
// description stops start-up with a message that names what is wrong.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <tuple>

#include "forms/application.h"
#include "forms/component.h"
#include "forms/form.h"
#include "forms/gtypes.h"
#include "forms/label.h"
#include "forms/resources.h"
#include "forms/timer.h"
#include "support/manual_clock.h"
#include "unit1.h"
#include "unit2.h"

namespace {

// Whether `message` names `name`.
::testing::AssertionResult names(const std::string& message, const std::string& name) {
  if (message.find(name) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << message << "\" does not name " << name;
}

// Start-up errors become exceptions, so that a test sees the message.
class StartupErrorsThrow {
 public:
  StartupErrorsThrow()
      : saved_(forms::setStartupErrorHandler([](const std::string& message) {
          throw std::runtime_error(message);
        })) {}
  ~StartupErrorsThrow() { forms::setStartupErrorHandler(saved_); }

 private:
  forms::StartupErrorHandler saved_;
};

// The message of the start-up error that `build` runs into; empty if none.
template <class Build>
std::string startupErrorOf(Build build) {
  StartupErrorsThrow throwing;
  try {
    build();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override { forms::setTimeSource(&clock); }
  void TearDown() override {
    forms::application().destroyForms();
    forms::setTimeSource(nullptr);
  }
  testing_support::ManualClock clock;
};

TEST_F(FormTest, BothProgramWindowsBuildFromTheirEmbeddedDescriptions) {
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
  EXPECT_FALSE(Form1->MenuItem1.OnClick) << "\"File\" only opens its submenu";
  EXPECT_TRUE(Form1->Timer1.OnTimer);
  EXPECT_TRUE(Form2->OnShow);
}

// A window that notes, while it is being built, where its global points.
class PointedAtForm;
PointedAtForm* pointedAt = nullptr;
const void* seenWhileBuilding = nullptr;

class PointedAtForm : public forms::Form {
 public:
  PointedAtForm() : Form("Pointed", R"(<interface><object class="GtkWindow" id="Pointed"/></interface>)") {
    seenWhileBuilding = pointedAt;
  }
};

TEST_F(FormTest, TheGlobalPointsAtTheWindowBeforeItsConstructionRuns) {
  forms::application().CreateForm(pointedAt);
  ASSERT_NE(pointedAt, nullptr);
  EXPECT_EQ(seenWhileBuilding, static_cast<const void*>(pointedAt));
  EXPECT_EQ(forms::application().MainForm(), pointedAt);
}

// --- What the descriptions hold ---------------------------------------------

struct Description {
  const char* resource;
  // Every object the code asks for, with the type it must have.
  std::vector<std::pair<const char*, GType>> objects;
  // Every handler the code binds: (object, event, handler).
  std::set<std::tuple<std::string, std::string, std::string>> handlers;
};

std::vector<Description> descriptions() {
  return {
      {"/org/brondavi/unit1.ui",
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
      {"/org/brondavi/unit2.ui",
       {
           {"Form2", forms::formWindowGetType()},
           {"Memo_Info", GTK_TYPE_TEXT_VIEW},
       },
       {
           {"Form2", "show", "FormShow"},
       }},
  };
}

// The id a description gave `object`. GtkBuilder keeps it on the object
// itself when the object is not a GtkBuildable (the clock).
std::string idOf(GObject* object) {
  const char* id = GTK_IS_BUILDABLE(object) ? gtk_buildable_get_name(GTK_BUILDABLE(object))
                                            : static_cast<const char*>(g_object_get_data(object, "gtk-builder-name"));
  return id ? id : "";
}

TEST(Descriptions, EachLoadsAndHasEveryIdAndHandlerTheCodeAsksFor) {
  forms::registerTypes();
  for (const Description& d : descriptions()) {
    SCOPED_TRACE(d.resource);
    GtkBuilder* builder = gtk_builder_new();
    const std::string ui = forms::resourceText(d.resource);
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
    gtk_builder_connect_signals_full(
        builder,
        [](GtkBuilder*, GObject* object, const gchar* signal, const gchar* handler, GObject*, GConnectFlags,
           gpointer data) {
          static_cast<decltype(named)*>(data)->emplace(idOf(object), signal, handler);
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

// --- Bad descriptions -------------------------------------------------------

// A tiny window whose description is given inline, with one label and one
// handler table; `labelId` is the id its code asks for.
class TinyForm : public forms::Form {
 public:
  TinyForm(const std::string& ui, const char* labelId) : Form("Tiny", ui), Caption1(*this, labelId) {
    bindHandlers({
        {"TinyShow", handler(&TinyForm::TinyShow)},
        {"TinyKeyDown", handler(&TinyForm::TinyKeyDown)},
    });
  }
  void TinyShow(forms::Component*) {}
  void TinyKeyDown(forms::Component*, std::uint16_t&, forms::ShiftState) {}
  forms::Label Caption1;
};

std::string tinyUi(const std::string& windowSignals, const std::string& children,
                   const std::string& labelSignals = "") {
  return R"(<interface><object class="GtkWindow" id="Tiny">)" + windowSignals +
         R"(<child><object class="GtkVBox" id="TinyBox">)" +
         R"(<child><object class="GtkLabel" id="Caption1"><property name="label">x</property>)" + labelSignals +
         "</object></child>" + children + "</object></child></object></interface>";
}

TEST(BadDescriptions, AGoodTinyWindowBuilds) {
  EXPECT_EQ(startupErrorOf([] {
              TinyForm form(tinyUi(R"(<signal name="show" handler="TinyShow"/>
                                      <signal name="key-press-event" handler="TinyKeyDown"/>)",
                                   ""),
                            "Caption1");
              EXPECT_TRUE(form.OnShow);
              EXPECT_TRUE(form.OnKeyDown);
            }),
            "");
}

TEST(BadDescriptions, StartUpErrorsNameWhatIsWrong) {
  struct Case {
    const char* what;
    std::string ui;
    const char* labelId;
    std::vector<std::string> named;  // what the message must name
  };
  const Case cases[] = {
      {"an unknown handler name", tinyUi(R"(<signal name="show" handler="TinyVanish"/>)", ""), "Caption1",
       {"TinyVanish"}},
      {"an id the code asks for is missing", tinyUi("", ""), "Caption2", {"Caption2"}},
      {"the id is the wrong kind of widget",
       tinyUi("", R"(<child><object class="GtkButton" id="Caption2"/></child>)"), "Caption2",
       {"Caption2", "GtkButton", "GtkLabel"}},
      {"a window event given a key handler", tinyUi(R"(<signal name="show" handler="TinyKeyDown"/>)", ""),
       "Caption1", {"TinyKeyDown", "show"}},
      {"a key event given a plain handler", tinyUi(R"(<signal name="key-press-event" handler="TinyShow"/>)", ""),
       "Caption1", {"TinyShow", "key-press-event"}},
      {"an event the component does not have", tinyUi("", "", R"(<signal name="activate" handler="TinyShow"/>)"),
       "Caption1", {"TinyShow", "activate", "Caption1"}},
      {"a handler on an object the window does not use",
       tinyUi("", R"(<child><object class="GtkButton" id="Spare"><signal name="clicked" handler="TinyShow"/>
                     </object></child>)"),
       "Caption1", {"TinyShow", "Spare"}},
      {"a description that does not load", "<interface><object class=\"GtkWindow\" id=\"Tiny\">", "Caption1",
       {"Tiny"}},
      {"no toplevel of the window's name", R"(<interface><object class="GtkWindow" id="Other"/></interface>)",
       "Caption1", {"Tiny"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = startupErrorOf([&] { TinyForm form(c.ui, c.labelId); });
    ASSERT_NE(message, "") << "built without a start-up error";
    for (const std::string& name : c.named) EXPECT_TRUE(names(message, name));
  }
}

TEST(BadDescriptions, AMissingResourceIsAStartUpErrorNamingIt) {
  const std::string message = startupErrorOf([] { forms::resourceText("/org/brondavi/unit9.ui"); });
  EXPECT_TRUE(names(message, "/org/brondavi/unit9.ui"));
}

TEST(BadDescriptions, AClockWithAHandlerThatDoesNotFitIsAnError) {
  static const char* const xml = R"(<interface>
    <object class="BrondaviTimer" id="Clock"><signal name="timer" handler="TinyKeyDown"/></object>
    <object class="GtkWindow" id="W"/>
  </interface>)";
  struct W : forms::Form {
    W() : Form("W", xml), Clock(*this, "Clock") { bindHandlers({{"TinyKeyDown", handler(&W::TinyKeyDown)}}); }
    void TinyKeyDown(forms::Component*, std::uint16_t&, forms::ShiftState) {}
    forms::Timer Clock;
  };
  testing_support::ManualClock clock;
  forms::setTimeSource(&clock);
  const std::string message = startupErrorOf([] { W w; });
  forms::setTimeSource(nullptr);
  EXPECT_TRUE(names(message, "TinyKeyDown"));
  EXPECT_TRUE(names(message, "timer"));
  EXPECT_TRUE(names(message, "'Clock'"));
  EXPECT_EQ(clock.pendingCount(), 0u) << "the clock of the failed window still counts";
}

}  // namespace
