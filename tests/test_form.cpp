// The window base: a window built from its description, and a bad description
// stops start-up with a message that names what is wrong.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "forms/application.h"
#include "forms/component.h"
#include "forms/form.h"
#include "forms/label.h"
#include "forms/resources.h"
#include "forms/timer.h"
#include "support/form_fixture.h"
#include "support/manual_clock.h"
#include "support/startup_errors.h"

namespace {

// Whether `message` names `name`.
::testing::AssertionResult names(const std::string& message, const std::string& name) {
  // A plain substring search, so a name is also found inside a longer word; on failure the whole
  // message is quoted, so the report shows what was actually said.
  if (message.find(name) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << message << "\" does not name " << name;
}

using testing_support::startupErrorOf;

using testing_support::FormTest;

// A window that notes, while it is being built, where its global points.
class PointedAtForm;
// CreateForm is given this global. The constructor below copies it into seenWhileBuilding, so the
// test can tell whether the global already held the window's address while the window was still
// being built.
PointedAtForm* pointedAt = nullptr;
const void* seenWhileBuilding = nullptr;

class PointedAtForm : public forms::Form {
 public:
  // The description has only an empty toplevel named like the window, so nothing but the global's
  // value can differ between runs.
  PointedAtForm() : Form("Pointed", R"(<interface><object class="GtkWindow" id="Pointed"/></interface>)") {
    seenWhileBuilding = pointedAt;
  }
};

// The check holds only if the address is stored before the constructor body runs and the same
// object then becomes the main form.
TEST_F(FormTest, TheGlobalPointsAtTheWindowBeforeItsConstructionRuns) {
  forms::application().CreateForm(pointedAt);
  ASSERT_NE(pointedAt, nullptr);
  EXPECT_EQ(seenWhileBuilding, static_cast<const void*>(pointedAt));
  EXPECT_EQ(forms::application().MainForm(), pointedAt);
}

// --- Bad descriptions -------------------------------------------------------

// What the next TinyForm that the application creates is built from.
std::string nextTinyUi;
// Read by TinyForm's default constructor; each case sets it together with nextTinyUi before
// creating the window.
const char* nextTinyLabelId = "Caption1";

// A tiny window whose description is given inline, with one label and one
// handler table; `labelId` is the id its code asks for.
class TinyForm : public forms::Form {
 public:
  // CreateForm(Tiny) passes no arguments, so this constructor takes its description and label id
  // from the two globals set by the current case.
  TinyForm() : TinyForm(nextTinyUi, nextTinyLabelId) {}
  // Caption1 looks up labelId in the built description, so a labelId of "Caption2" with tinyUi's
  // default content gives the missing-id case, and an extra GtkButton child with that id gives the
  // wrong-kind case.
  TinyForm(const std::string& ui, const char* labelId) : Form("Tiny", ui), Caption1(*this, labelId) {
    // Maps handler names in the description to methods of two shapes, a plain one (TinyShow) and a
    // key one (TinyKeyDown); the cases below attach each to the other shape's signal.
    bindHandlers({
        {"TinyShow", handler(&TinyForm::TinyShow)},
        {"TinyKeyDown", handler(&TinyForm::TinyKeyDown)},
    });
  }
  void TinyShow(forms::Component*) {}
  void TinyKeyDown(forms::Component*, std::uint16_t&, forms::ShiftState) {}
  forms::Label Caption1;
};

// Builds window "Tiny" around box "TinyBox", whose first child is label "Caption1", followed by
// `children`. For example, tinyUi("", "") gives just the window, the box and that label, with no
// signals.
std::string tinyUi(const std::string& windowSignals, const std::string& children,
                   const std::string& labelSignals = "") {
  return R"(<interface><object class="GtkWindow" id="Tiny">)" + windowSignals +
         R"(<child><object class="GtkVBox" id="TinyBox">)" +
         R"(<child><object class="GtkLabel" id="Caption1"><property name="label">x</property>)" + labelSignals +
         "</object></child>" + children + "</object></child></object></interface>";
}

// After a failed start-up the test expects this to be null again, not pointing at the storage of
// the window that failed.
TinyForm* Tiny = nullptr;

// The ids of the toplevel windows alive now that are not in `before`.
std::string windowsBesides(const std::set<GtkWindow*>& before) {
  // Gives ids joined by single spaces, with "?" for a window without a builder name; an empty
  // string means no new window survived.
  std::string out;
  // The list is freed after the loop, but not the windows in it.
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    if (before.count(GTK_WINDOW(it->data))) continue;
    const char* id = gtk_buildable_get_name(GTK_BUILDABLE(it->data));
    out += (out.empty() ? "" : " ") + std::string(id ? id : "?");
  }
  g_list_free(windows);
  return out;
}

// Taken before each case, so windows left by earlier tests or cases are not blamed on this one.
std::set<GtkWindow*> toplevels() {
  std::set<GtkWindow*> out;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) out.insert(GTK_WINDOW(it->data));
  g_list_free(windows);
  return out;
}

// startupErrorOf returns an empty string when the body raises no start-up error, and binding both
// signals sets OnShow and OnKeyDown.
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
      // GTK 3's builder itself refuses a signal that the object's type lacks,
      // and names the type instead of the object.
      {"an event the component does not have", tinyUi("", "", R"(<signal name="activate" handler="TinyShow"/>)"),
       "Caption1",
       GTK_MAJOR_VERSION == 2 ? std::vector<std::string>{"TinyShow", "activate", "Caption1"}
                              : std::vector<std::string>{"activate", "GtkLabel"}},
      {"a handler on an object the window does not use",
       tinyUi("", R"(<child><object class="GtkButton" id="Spare"><signal name="clicked" handler="TinyShow"/>
                     </object></child>)"),
       "Caption1", {"TinyShow", "Spare"}},
      {"a description that does not load", "<interface><object class=\"GtkWindow\" id=\"Tiny\">", "Caption1",
       {"Tiny"}},
      {"no toplevel of the window's name", R"(<interface><object class="GtkWindow" id="Other"/></interface>)",
       "Caption1", {"Tiny"}},
      {"a description that fails after its window is built",
       R"(<interface><object class="GtkWindow" id="Tiny"/><object class="NoSuchWidget" id="Bad"/></interface>)",
       "Caption1", {"Tiny", "NoSuchWidget"}},
  };
  // Each case sets the globals, notes the toplevels, builds through the application and then
  // destroys its forms, so the next case starts without them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nextTinyUi = c.ui;
    nextTinyLabelId = c.labelId;
    const std::set<GtkWindow*> before = toplevels();
    const std::string message = startupErrorOf([&] { forms::application().CreateForm(Tiny); });
    EXPECT_NE(message, "") << "built without a start-up error";
    for (const std::string& name : c.named) EXPECT_TRUE(names(message, name));
    // Nothing of the window that failed is left behind.
    EXPECT_EQ(Tiny, nullptr) << "the global still points at the storage of the window that failed";
    EXPECT_EQ(windowsBesides(before), "") << "windows of the description are still alive";
    forms::application().destroyForms();
  }
}

// A resource path that is not registered must produce an error that names the path.
TEST(BadDescriptions, AMissingResourceIsAStartUpErrorNamingIt) {
  const std::string message = startupErrorOf([] { forms::resourceText("/org/brondavi/unit9.ui"); });
  EXPECT_TRUE(names(message, "/org/brondavi/unit9.ui"));
}

// The key handler is attached to a timer's "timer" signal, so the shapes do not match, and the
// message must name the handler, the signal and the quoted id.
TEST(BadDescriptions, AClockWithAHandlerThatDoesNotFitIsAnError) {
  static const char* const xml = R"(<interface>
    <object class="FormsTimer" id="Clock"><signal name="timer" handler="TinyKeyDown"/></object>
    <object class="GtkWindow" id="W"/>
  </interface>)";
  struct W : forms::Form {
    W() : Form("W", xml), Clock(*this, "Clock") { bindHandlers({{"TinyKeyDown", handler(&W::TinyKeyDown)}}); }
    void TinyKeyDown(forms::Component*, std::uint16_t&, forms::ShiftState) {}
    forms::Timer Clock;
  };
  // Created before the window so that it counts any timer the window arms; a window that fails to
  // build must leave none pending.
  testing_support::ManualClock clock;
  // W is built directly rather than through the application, so only its own construction can
  // raise the error.
  const std::string message = startupErrorOf([] { W w; });
  EXPECT_TRUE(names(message, "TinyKeyDown"));
  EXPECT_TRUE(names(message, "timer"));
  EXPECT_TRUE(names(message, "'Clock'"));
  EXPECT_EQ(clock.pendingCount(), 0u) << "the clock of the failed window still counts";
}

}  // namespace
