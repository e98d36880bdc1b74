// What the game window gives a screen reader to say, with GTK's accessibility
// module loaded in this process as a desktop with accessibility on loads it:
// the board's newest letter as its active descendant, and the changes away
// from the focus (its column, the score, the bar, the information text) as
// notifications of a status bar.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/game_fixture.h"
#include "support/modal_steps.h"

namespace {

using testing_support::GameTest;
using testing_support::pump;
using testing_support::runUntil;

// What was announced, in order.
struct Heard {
  std::vector<std::string> notifications;  // names of notifications as they showed
  std::vector<AtkObject*> activeCells;     // the board's active descendants
};

// The notifications that have shown and are not finalized yet. They are
// watched through weak references, which outlive the test that made them when
// an object is never let go: so the set outlives every test.
std::set<GObject*>& liveNotifications() {
  static std::set<GObject*> live;
  return live;
}

gboolean onStateChange(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
  if (count < 3) return TRUE;
  auto* object = ATK_OBJECT(g_value_get_object(&values[0]));
  const gchar* state = g_value_get_string(&values[1]);
  if (atk_object_get_role(object) == ATK_ROLE_NOTIFICATION && g_strcmp0(state, "showing") == 0 &&
      g_value_get_boolean(&values[2])) {
    const gchar* name = atk_object_get_name(object);
    static_cast<Heard*>(data)->notifications.push_back(name ? name : "");
    if (liveNotifications().insert(G_OBJECT(object)).second)
      g_object_weak_ref(G_OBJECT(object), [](gpointer, GObject* gone) { liveNotifications().erase(gone); }, nullptr);
  }
  return TRUE;
}

class AnnouncementsTest : public GameTest {
 protected:
  static void SetUpTestSuite() {
    g_object_set(gtk_settings_get_default(), "gtk-modules", "gail", nullptr);
  }

  void SetUp() override {
    GameTest::SetUp();
    table = gtk_widget_get_accessible(grid().widget());
    hook_ = g_signal_add_emission_hook(g_signal_lookup("state-change", ATK_TYPE_OBJECT), 0, onStateChange, &heard,
                                       nullptr);
    g_signal_connect(table, "active-descendant-changed", G_CALLBACK(+[](AtkObject*, gpointer cell, Heard* h) {
                       h->activeCells.push_back(ATK_OBJECT(cell));
                     }),
                     &heard);
  }

  void TearDown() override {
    g_signal_remove_emission_hook(g_signal_lookup("state-change", ATK_TYPE_OBJECT), hook_);
    GameTest::TearDown();
    // Every notification goes with its window.
    EXPECT_EQ(liveNotifications().size(), 0u) << "notifications alive after their windows went";
    liveNotifications().clear();
  }

  // Gives `window` the keyboard, as the X server does when a person clicks
  // there with no window manager running.
  static bool giveKeyboard(GtkWidget* window) {
    gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
    const bool given =
        runUntil([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, std::chrono::milliseconds(3000));
    // The board tells of its focus once the keyboard has settled.
    pump();
    return given;
  }

  // What GTK does as its window gets or loses the keyboard.
  static void focusChange(GtkWidget* window, bool in) {
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->focus_change.send_event = TRUE;
    event->focus_change.in = in;
    gtk_widget_send_focus_change(window, event);
    gdk_event_free(event);
  }

  bool tableFocused() const {
    AtkStateSet* set = atk_object_ref_state_set(table);
    const bool focused = atk_state_set_contains_state(set, ATK_STATE_FOCUSED);
    g_object_unref(set);
    return focused;
  }

  // The column of the letter in row 0, or -1.
  int newLetterColumn() const {
    for (int c = 0; c < grid().ColCount(); ++c)
      if (!grid().Cells(c, 0).empty()) return c;
    return -1;
  }

  void tick() {
    ticks(1);
    pump();
  }

  // Types every letter on the board.
  void typeAll() {
    for (int r = 0; r < grid().RowCount(); ++r)
      for (int c = 0; c < grid().ColCount(); ++c)
        if (!grid().Cells(c, r).empty()) press(GDK_KEY_a + (grid().Cells(c, r)[0] - 'A'));
    pump();
  }

  AtkObject* table = nullptr;
  Heard heard;

 private:
  gulong hook_ = 0;
};

TEST_F(AnnouncementsTest, EachNewLetterIsTheFocusedBoardsActiveDescendantAndItsColumnFollows) {
  start();
  ASSERT_TRUE(giveKeyboard(window()));
  EXPECT_TRUE(tableFocused()) << "the board is not focused while its window has the keyboard";
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE("tick " + std::to_string(i));
    heard = {};
    tick();
    const int col = newLetterColumn();
    ASSERT_GE(col, 0) << letters();
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), 0, col);
    ASSERT_EQ(heard.activeCells.size(), 1u);
    EXPECT_EQ(heard.activeCells[0], cell);
    EXPECT_STREQ(atk_object_get_name(heard.activeCells[0]), grid().Cells(col, 0).c_str());
    g_object_unref(cell);
    EXPECT_EQ(heard.notifications, std::vector<std::string>{"colonna " + std::to_string(col + 1)});
  }
}

TEST_F(AnnouncementsTest, ANewLetterInTheCellThatWasActiveLastIsAnnounced) {
  // A screen reader reads nothing for an active descendant it has already,
  // whatever its new text.
  start();
  ASSERT_TRUE(giveKeyboard(window()));
  tick();
  int last = newLetterColumn();
  ASSERT_GE(last, 0);
  // With the board cleared after every tick, a letter may land in the
  // column of the one before.
  for (int i = 0; i < 300; ++i) {
    typeAll();
    heard = {};
    tick();
    const int col = newLetterColumn();
    ASSERT_GE(col, 0);
    if (col == last) {
      EXPECT_TRUE(heard.activeCells.empty());
      EXPECT_EQ(heard.notifications,
                (std::vector<std::string>{grid().Cells(col, 0), "colonna " + std::to_string(col + 1)}));
      return;
    }
    ASSERT_EQ(heard.activeCells.size(), 1u);
    last = col;
  }
  FAIL() << "no two letters in a row landed in the same column";
}

TEST_F(AnnouncementsTest, ATickThatDropsNoLetterSaysNothing) {
  // A letter drops only into a column that holds none, so once every column
  // holds one the ticks only move the letters down.
  start();
  ASSERT_TRUE(giveKeyboard(window()));
  for (int i = 0; i < grid().ColCount(); ++i) tick();
  for (int c = 0; c < grid().ColCount(); ++c) {
    bool holds = false;
    for (int r = 0; r < grid().RowCount(); ++r) holds = holds || !grid().Cells(c, r).empty();
    ASSERT_TRUE(holds) << "column " << c + 1 << " is empty: " << letters();
  }
  for (int i = 1; i <= 2; ++i) {
    SCOPED_TRACE("tick " + std::to_string(i) + " with no new letter");
    heard = {};
    tick();
    ASSERT_EQ(newLetterColumn(), -1) << letters();
    EXPECT_TRUE(heard.activeCells.empty()) << "the cell with " << atk_object_get_name(heard.activeCells.back())
                                           << " was made the active descendant";
    EXPECT_TRUE(heard.notifications.empty()) << heard.notifications.front();
  }
}

// A screen reader keeps the states it has read and follows them by their
// changes only: the board tells of its focus each time its window gets or
// loses the keyboard, or it stays unfocused for the screen reader, which then
// ignores its new letters.
TEST_F(AnnouncementsTest, TheBoardTellsOfItsFocusAsItsWindowGetsAndLosesTheKeyboard) {
  start();
  std::vector<bool> told;
  g_signal_connect(table, "state-change::focused", G_CALLBACK(+[](AtkObject*, gchar*, gboolean on, gpointer data) {
                     static_cast<std::vector<bool>*>(data)->push_back(on);
                   }),
                   &told);
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(other);
  // Whichever window the X server gave the keyboard first, the game window
  // holds it now.
  ASSERT_TRUE(giveKeyboard(window()));
  ASSERT_TRUE(tableFocused());
  const struct {
    const char* what;
    GtkWidget* window;
    bool focused;
  } steps[] = {
      {"another window gets the keyboard", other, false},
      {"the game window gets it", window(), true},
      {"another window gets it back", other, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    told.clear();
    ASSERT_TRUE(giveKeyboard(step.window));
    EXPECT_EQ(tableFocused(), step.focused);
    EXPECT_EQ(told, std::vector<bool>{step.focused});
  }
  // The keyboard leaves the game window and comes straight back, before the
  // loop is next idle (as it does at times while a window is mapped with no
  // window manager), and a screen reader asks meanwhile: what it reads is what
  // it was last told, or it is told again, and it never keeps a board without
  // the focus.
  ASSERT_TRUE(giveKeyboard(window()));
  told.clear();
  focusChange(window(), false);
  const bool read = tableFocused();
  focusChange(window(), true);
  pump();
  ASSERT_TRUE(gtk_window_is_active(GTK_WINDOW(window())));
  EXPECT_TRUE(read || told == std::vector<bool>{true})
      << "a screen reader read the board unfocused, and was told nothing after";
  gtk_widget_destroy(other);
  pump();
  g_signal_handlers_disconnect_matched(table, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &told);
}

TEST_F(AnnouncementsTest, WithoutTheKeyboardTheBoardSaysNothing) {
  start();
  // Another program's window has the keyboard.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(other);
  pump();
  ASSERT_TRUE(giveKeyboard(other));
  ASSERT_FALSE(gtk_window_is_active(GTK_WINDOW(window())));
  EXPECT_FALSE(tableFocused());
  heard = {};
  tick();
  ASSERT_GE(newLetterColumn(), 0);
  EXPECT_TRUE(heard.activeCells.empty());
  EXPECT_TRUE(heard.notifications.empty()) << heard.notifications.front();
  gtk_widget_destroy(other);
}

TEST_F(AnnouncementsTest, ScoreAndLevelStepAreAnnouncedAfterTheirLabels) {
  start();
  // The first score is set before the window is on the screen: nothing to say.
  EXPECT_TRUE(heard.notifications.empty());
  ASSERT_TRUE(giveKeyboard(window()));
  int score = 0;
  std::vector<std::string> expected;
  while (score < 20) {
    tick();
    heard = {};
    const std::string letter = grid().Cells(newLetterColumn(), 0);
    // Letters are typed as they land, so each is the only one of its kind.
    press(GDK_KEY_a + (letter[0] - 'A'));
    pump();
    ++score;
    expected = {"Punteggio: " + std::to_string(score)};
    if (score == 20) expected.push_back("Difficoltà: 1");
    ASSERT_EQ(heard.notifications, expected) << "after the hit on " << letter;
  }
  EXPECT_EQ(Form1->TrackBar_Difficolta.Position(), 1);
}

// Each message is an object of its own, and a window keeps the last few for a
// screen reader that comes to them late: the older ones are let go, so a long
// game holds no more of them than a short one.
TEST_F(AnnouncementsTest, OlderNotificationsAreLetGoAsNewOnesCome) {
  start();
  ASSERT_TRUE(giveKeyboard(window()));
  std::vector<std::size_t> alive;
  for (int round = 1; round <= 30; ++round) {
    tick();
    typeAll();
    if (round % 10 == 0) alive.push_back(liveNotifications().size());
  }
  // Each round says the new letter's column and the new score.
  ASSERT_GE(heard.notifications.size(), 60u);
  EXPECT_GT(alive[0], 0u);
  EXPECT_EQ(alive[1], alive[0]) << "notifications alive after 20 rounds; " << heard.notifications.size() << " said";
  EXPECT_EQ(alive[2], alive[0]) << "notifications alive after 30 rounds; " << heard.notifications.size() << " said";
}

TEST_F(AnnouncementsTest, TheInformationTextIsReadWholeWhenItsWindowGetsTheKeyboard) {
  start();
  testing_support::ModalSteps steps([] { Form2->Close(); });
  bool said = false;
  steps.when([] { return testing_support::mapped(GTK_WINDOW(Form2->window())); },
             [&] {
               EXPECT_TRUE(giveKeyboard(GTK_WIDGET(Form2->window())));
               pump();
               // Its lines run on, the empty one gone.
               const std::string memo = Form2->Memo_Info.Text();
               std::string expected;
               std::size_t from = 0;
               for (std::size_t to; (to = memo.find("\r\n", from)) != std::string::npos; from = to + 2)
                 if (to > from) expected += (expected.empty() ? "" : " ") + memo.substr(from, to - from);
               said = std::find(heard.notifications.begin(), heard.notifications.end(), expected) !=
                      heard.notifications.end();
               EXPECT_TRUE(said) << "expected '" << expected << "', heard "
                                 << (heard.notifications.empty() ? "nothing" : heard.notifications.back());
               Form2->Close();
             });
  Form1->MenuItem4Click(nullptr);
  EXPECT_EQ(steps.done(), 1);
}

}  // namespace
