// Message boxes, and the board's columns, for a screen reader that listens to
// ATK's announcements (Orca 46 and later), which reads neither the text of a
// box that takes the keyboard from another window nor labels of fewer than
// three words: the box announces its text itself. The test program has GTK's accessibility module
// loaded, a session bus and an accessibility bus of its own, and a real
// listener for announcements on that bus (libatspi's, as a screen reader's),
// which the registry of the bus tells the boxes of.
#include <gtest/gtest.h>

#include <atspi/atspi.h>
#include <gio/gio.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/announcer.h"
#include "forms/dialogs.h"
#include "forms/form.h"
#include "forms/stringgrid.h"
#include "support/accessibility_bus.h"
#include "support/gtk_helpers.h"
#include "support/modal_steps.h"
#include "support/process.h"

namespace {

using testing_support::ModalSteps;
using testing_support::pump;
using testing_support::runUntil;
using namespace std::chrono_literals;

// What was announced, by which object, in order.
struct Announcement {
  AtkObject* by;
  std::string text;
};
std::vector<Announcement> heard;

gboolean onAnnouncement(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count >= 2)
    heard.push_back({ATK_OBJECT(g_value_get_object(&values[0])),
                     G_VALUE_HOLDS_STRING(&values[1]) && g_value_get_string(&values[1])
                         ? g_value_get_string(&values[1])
                         : ""});
  return TRUE;
}

class AnnouncedBox : public ::testing::Test {
 protected:
  // The buses come before the first box: a box asks the bus once who listens,
  // and follows the registry's news from then on.
  static void SetUpTestSuite() {
    char dirTemplate[] = "/tmp/brondavi-announced-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    dir_ = dirTemplate;
    const std::string address = "unix:path=" + dir_ + "/bus";
    // The daemons' homes and runtime folders are the test's own.
    const std::map<std::string, std::string> env = {
        {"HOME", dir_}, {"XDG_RUNTIME_DIR", dir_}, {"XDG_CACHE_HOME", ""}, {"DBUS_SESSION_BUS_ADDRESS", address}};
    ASSERT_TRUE(session_.start({{"dbus-daemon", "--session", "--nofork", "--address=" + address}, env, dir_ + "/dbus.log", "", -1, {}}));
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(dir_ + "/bus"); }, 10000ms)) << "no session bus";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    unsetenv("AT_SPI_BUS_ADDRESS");
    std::string problem;
    ASSERT_TRUE(testing_support::startAccessibilityBus(launcher_, env, dir_ + "/at-spi.log", problem, 10000ms))
        << problem;
    ASSERT_GE(atspi_init(), 0);
    listener_ = atspi_event_listener_new(
        [](AtspiEvent* event, void*) { g_boxed_free(atspi_event_get_type(), event); }, nullptr, nullptr);
    g_object_set(gtk_settings_get_default(), "gtk-modules", "gail", nullptr);
    // An object type's signals are there once its class is.
    atkObjectClass_ = g_type_class_ref(ATK_TYPE_OBJECT);
    if (!g_signal_lookup("announcement", ATK_TYPE_OBJECT)) return;
    hook_ = g_signal_add_emission_hook(g_signal_lookup("announcement", ATK_TYPE_OBJECT), 0, onAnnouncement,
                                       nullptr, nullptr);
  }

  static void TearDownTestSuite() {
    if (hook_) g_signal_remove_emission_hook(g_signal_lookup("announcement", ATK_TYPE_OBJECT), hook_);
    if (listener_) g_object_unref(listener_);
    if (atkObjectClass_) g_type_class_unref(atkObjectClass_);
    launcher_.stop();
    session_.stop();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  void SetUp() override {
    if (!g_signal_lookup("announcement", ATK_TYPE_OBJECT)) GTEST_SKIP() << "this ATK has no announcements";
    heard.clear();
  }

  // A screen reader comes that listens to announcements, or goes; the box
  // knows once the registry has told it.
  static void listen(bool on) {
    if (on != listening_) {
      if (on)
        ASSERT_TRUE(atspi_event_listener_register(listener_, "object:announcement", nullptr));
      else
        ASSERT_TRUE(atspi_event_listener_deregister(listener_, "object:announcement", nullptr));
      listening_ = on;
    }
    ASSERT_TRUE(runUntil([&] { return forms::announcementsHeard() == on; }, 5000ms))
        << "the registry did not tell that a listener " << (on ? "came" : "went");
  }

  // Gives `window` the keyboard, as the X server does when a person clicks
  // there with no window manager running.
  static bool giveKeyboard(GtkWidget* window) {
    gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
    return runUntil([&] { return gtk_window_is_active(GTK_WINDOW(window)) != FALSE; }, 3000ms);
  }

  // What was announced while `for` ran the event loop.
  static std::vector<std::string> announcedWithin(std::chrono::milliseconds time) {
    runUntil([] { return false; }, time);
    std::vector<std::string> texts;
    for (const Announcement& a : heard) texts.push_back(a.text);
    return texts;
  }

  static inline std::string dir_;
  static inline testing_support::Process session_, launcher_;
  static inline AtspiEventListener* listener_ = nullptr;
  static inline gpointer atkObjectClass_ = nullptr;
  static inline gulong hook_ = 0;
  static inline bool listening_ = false;
};

// The boxes of the game: the loss, the win and the closing question.
struct Box {
  const char* what;
  const char* caption;  // null: a message box
  const char* text;
};
const Box kBoxes[] = {
    {"the loss", nullptr, "Hai perso!"},
    {"the win", nullptr, "HAI VINTO! COMPLIMENTI!"},
    {"the closing question", "CHIUSURA", "Sei sicuro/a di voler abbandonare il programma?"},
};

void open(const Box& box) {
  if (box.caption)
    forms::AskYesNo(box.caption, box.text);
  else
    forms::ShowMessage(box.text);
}

TEST_F(AnnouncedBox, EachBoxAnnouncesItsTextOnceAsItGetsTheKeyboard) {
  listen(true);
  if (HasFatalFailure()) return;
  for (const Box& box : kBoxes) {
    SCOPED_TRACE(box.what);
    heard.clear();
    std::vector<std::string> said;
    AtkObject* boxObject = nullptr;
    ModalSteps answerer;
    answerer.onNextBox([&](GtkMessageDialog* dialog) {
      boxObject = gtk_widget_get_accessible(GTK_WIDGET(dialog));
      EXPECT_TRUE(giveKeyboard(GTK_WIDGET(dialog))) << "the box did not get the keyboard";
      said = announcedWithin(500ms);
      testing_support::clickButton(dialog, box.caption ? GTK_RESPONSE_NO : GTK_RESPONSE_OK);
    });
    open(box);
    ASSERT_EQ(answerer.answered(), 1);
    EXPECT_EQ(said, std::vector<std::string>{box.text})
        << "with a screen reader listening to announcements, the box's text is its announcement";
    if (!heard.empty()) {
      EXPECT_EQ(heard.front().by, boxObject) << "announced by another window than the box";
    }
  }
}

// A player who goes to another window while a box is open and comes back
// has heard the box already: a screen reader says the box again as it gets
// the keyboard back, and the box adds nothing.
TEST_F(AnnouncedBox, ABoxThatGetsTheKeyboardBackIsNotAnnouncedAgain) {
  listen(true);
  if (HasFatalFailure()) return;
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(other);
  std::vector<std::string> first, all;
  ModalSteps answerer;
  answerer.onNextBox([&](GtkMessageDialog* dialog) {
    EXPECT_TRUE(giveKeyboard(GTK_WIDGET(dialog)));
    first = announcedWithin(500ms);
    for (int round = 0; round < 2; ++round) {
      EXPECT_TRUE(giveKeyboard(other)) << "another window did not get the keyboard";
      EXPECT_TRUE(giveKeyboard(GTK_WIDGET(dialog))) << "the box did not get the keyboard back";
    }
    all = announcedWithin(500ms);
    testing_support::clickButton(dialog, GTK_RESPONSE_OK);
  });
  forms::ShowMessage("Hai perso!");
  ASSERT_EQ(answerer.answered(), 1);
  EXPECT_EQ(first, std::vector<std::string>{"Hai perso!"});
  EXPECT_EQ(all, std::vector<std::string>{"Hai perso!"}) << "the box was announced again as it got the keyboard back";
  gtk_widget_destroy(other);
  pump();
}

// Orca 43 hears no announcements and reads a box's labels itself: there the
// box announces nothing.
TEST_F(AnnouncedBox, WithNobodyListeningToAnnouncementsABoxAnnouncesNothing) {
  listen(false);
  if (HasFatalFailure()) return;
  std::vector<std::string> said;
  ModalSteps answerer;
  answerer.onNextBox([&](GtkMessageDialog* dialog) {
    EXPECT_TRUE(giveKeyboard(GTK_WIDGET(dialog)));
    said = announcedWithin(500ms);
    testing_support::clickButton(dialog, GTK_RESPONSE_OK);
  });
  forms::ShowMessage("Hai perso!");
  ASSERT_EQ(answerer.answered(), 1);
  EXPECT_TRUE(said.empty()) << "announced '" << said.front() << "' with nobody listening to announcements";
}

// A window with a grid alone.
class GridAlone : public forms::Form {
 public:
  GridAlone()
      : Form("GridWindow", R"(<interface><object class="GtkWindow" id="GridWindow"><child>
           <object class="FormsStringGrid" id="Grid"><property name="visible">True</property></object>
           </child></object></interface>)"),
        Grid(*this, "Grid") {}
  forms::StringGrid Grid;
};

// ATK 2.50 and later tell a screen reader how polite an announcement is, and
// Orca 49 and later say a polite one before the events that came before it.
// A new letter's column comes in turn, after the letter, which a screen
// reader reads as the new name of the cell it is on.
TEST_F(AnnouncedBox, ANewLettersColumnIsAnnouncedInTurnNotPolitely) {
  const guint notification = g_signal_lookup("notification", ATK_TYPE_OBJECT);
  if (!notification) GTEST_SKIP() << "this ATK tells no politeness";
  listen(true);
  if (HasFatalFailure()) return;
  struct Told {
    std::string text;
    int politeness;
  };
  std::vector<Told> told;
  const gulong hook = g_signal_add_emission_hook(
      notification, 0,
      [](GSignalInvocationHint*, guint count, const GValue* values, gpointer data) -> gboolean {
        if (count >= 3)
          static_cast<std::vector<Told>*>(data)->push_back(
              {g_value_get_string(&values[1]) ? g_value_get_string(&values[1]) : "", g_value_get_int(&values[2])});
        return TRUE;
      },
      &told, nullptr);
  GridAlone form;
  form.Grid.SetColCount(2);
  form.Grid.SetRowCount(2);
  // The board's table, as a screen reader asks for it.
  AtkObject* table = gtk_widget_get_accessible(GTK_WIDGET(form.Grid.widget()));
  ASSERT_TRUE(ATK_IS_TABLE(table)) << "the grid's accessible object is a " << G_OBJECT_TYPE_NAME(table);
  form.Show();
  ASSERT_TRUE(giveKeyboard(GTK_WIDGET(form.window())));
  pump();
  heard.clear();
  told.clear();
  form.Grid.SetCells(1, 0, "K");
  runUntil([&] { return !told.empty() || !heard.empty(); }, 2000ms);
  pump();
  g_signal_remove_emission_hook(notification, hook);
  std::string announced;
  for (const Announcement& a : heard) announced += " '" + a.text + "'";
  ASSERT_EQ(told.size(), 1u) << "the column was not told as a notification; announced:" << announced;
  EXPECT_EQ(told[0].text, "colonna 2");
  EXPECT_EQ(told[0].politeness, 0) << "the column is announced with a politeness, and said before its letter";
  for (const Announcement& a : heard) EXPECT_NE(a.text, "colonna 2") << "the column was announced politely too";
}

}  // namespace
