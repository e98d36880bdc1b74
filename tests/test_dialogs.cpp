// The message box and the question box: GTK's own message dialogs, as a
// person sees and answers them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "forms/application.h"
#include "forms/dialogs.h"
#include "support/game_fixture.h"
#include "support/gtk_helpers.h"
#include "support/modal_steps.h"

// Xlib's macros (None, Bool, Status) clash with names above, so it comes last.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "support/x_icon.h"

using testing_support::GameTest;
using testing_support::ModalSteps;

namespace forms {
// A failed check says the answer in words.
void PrintTo(Answer answer, std::ostream* out) { *out << (answer == Answer::Yes ? "Yes" : "No"); }
}  // namespace forms

namespace {

// Everything a test looks at in an open box, read while it is open.
struct Seen {
  GtkMessageType type = GTK_MESSAGE_OTHER;
  std::string icon;
  std::string title;
  std::string shownText;
  bool markup = true;
  bool modal = false;
  std::vector<gint> responses;
  std::vector<std::string> stockIds;
  gint defaultResponse = GTK_RESPONSE_NONE;
  gint focusResponse = GTK_RESPONSE_NONE;
  std::string accessibleName;  // what a screen reader announces the box by
};

GtkLabel* primaryLabel(GtkMessageDialog* dialog) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(dialog)));
  GtkLabel* label = nullptr;
  for (GList* it = children; it && !label; it = it->next)
    if (GTK_IS_LABEL(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) label = GTK_LABEL(it->data);
  g_list_free(children);
  return label;
}

Seen look(GtkMessageDialog* dialog) {
  Seen seen;
  seen.type = testing_support::dialogType(dialog);
#if GTK_MAJOR_VERSION == 2
  GtkWidget* image = gtk_message_dialog_get_image(dialog);
  if (GTK_IS_IMAGE(image) && gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_STOCK) {
    gchar* stock = nullptr;
    gtk_image_get_stock(GTK_IMAGE(image), &stock, nullptr);
    seen.icon = stock ? stock : "";
  }
#endif
  seen.title = testing_support::dialogTitle(dialog);
  const gchar* accessibleName = atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(dialog)));
  seen.accessibleName = accessibleName ? accessibleName : "";
  GtkLabel* label = primaryLabel(dialog);
  if (label) {
    // What the label lays out is what the screen shows.
    seen.shownText = pango_layout_get_text(gtk_label_get_layout(label));
    seen.markup = gtk_label_get_use_markup(label);
  }
  seen.modal = gtk_window_get_modal(GTK_WINDOW(dialog));
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GList* buttons = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_action_area(GTK_DIALOG(dialog))));
  G_GNUC_END_IGNORE_DEPRECATIONS
  for (GList* it = buttons; it; it = it->next) {
    GtkWidget* button = GTK_WIDGET(it->data);
    if (!GTK_IS_BUTTON(button) || !gtk_widget_get_visible(button)) continue;
    const gint response = gtk_dialog_get_response_for_widget(GTK_DIALOG(dialog), button);
    seen.responses.push_back(response);
    const char* label = gtk_button_get_label(GTK_BUTTON(button));
#if GTK_MAJOR_VERSION == 2
    seen.stockIds.push_back(gtk_button_get_use_stock(GTK_BUTTON(button)) && label ? label : "");
#else
    // GTK 3 has no stock buttons: a message box's buttons carry GTK's own
    // labels, in the user's language.
    seen.stockIds.push_back(label ? label : "");
#endif
    if (gtk_widget_has_default(button)) seen.defaultResponse = response;
    if (button == focus) seen.focusResponse = response;
  }
  g_list_free(buttons);
  return seen;
}

// Ways a person ends a box.
enum class Dismiss { ClickOk, ClickYes, ClickNo, PressReturn, PressEscape, CloseButton };

const char* name(Dismiss how) {
  switch (how) {
    case Dismiss::ClickOk: return "click OK";
    case Dismiss::ClickYes: return "click Yes";
    case Dismiss::ClickNo: return "click No";
    case Dismiss::PressReturn: return "Return";
    case Dismiss::PressEscape: return "Escape";
    case Dismiss::CloseButton: return "close button";
  }
  return "?";
}

void dismiss(GtkMessageDialog* dialog, Dismiss how) {
  GtkWidget* window = GTK_WIDGET(dialog);
  switch (how) {
    case Dismiss::ClickOk: testing_support::clickButton(dialog, GTK_RESPONSE_OK); break;
    case Dismiss::ClickYes: testing_support::clickButton(dialog, GTK_RESPONSE_YES); break;
    case Dismiss::ClickNo: testing_support::clickButton(dialog, GTK_RESPONSE_NO); break;
    case Dismiss::PressReturn: testing_support::pressKey(window, GDK_KEY_Return); break;
    case Dismiss::PressEscape: testing_support::pressKey(window, GDK_KEY_Escape); break;
    case Dismiss::CloseButton: testing_support::sendDelete(window); break;
  }
}

// Shows a message box, looks at it while it is open, then ends it `how`.
// A box that its answer failed to close is dismissed by the steps' watch, and
// `rescued` says so.
Seen showMessage(const std::string& text, Dismiss how, bool* rescued = nullptr) {
  Seen seen;
  ModalSteps answerer;
  answerer.onNextBox([&](GtkMessageDialog* dialog) {
    seen = look(dialog);
    dismiss(dialog, how);
  });
  forms::ShowMessage(text);
  EXPECT_EQ(answerer.answered(), 1);
  if (rescued) *rescued = answerer.rescued();
  return seen;
}

forms::Answer ask(const std::string& caption, const std::string& text, Dismiss how, Seen* seen,
                  bool* rescued) {
  ModalSteps answerer;
  answerer.onNextBox([&](GtkMessageDialog* dialog) {
    *seen = look(dialog);
    dismiss(dialog, how);
  });
  const forms::Answer answer = forms::AskYesNo(caption, text);
  EXPECT_EQ(answerer.answered(), 1);
  *rescued = answerer.rescued();
  return answer;
}

}  // namespace

TEST(MessageBox, HasTheInformationIconAnEmptyTitleAndOneOkButtonThatIsTheDefault) {
  const Seen seen = showMessage("Hai perso!", Dismiss::ClickOk);
  EXPECT_EQ(seen.type, GTK_MESSAGE_INFO);
  // GTK 3's message boxes show no image.
  EXPECT_EQ(seen.icon, GTK_MAJOR_VERSION == 2 ? GTK_STOCK_DIALOG_INFO : "");
  EXPECT_EQ(seen.title, "");
  EXPECT_EQ(seen.shownText, "Hai perso!");
  EXPECT_TRUE(seen.modal);
  ASSERT_EQ(seen.responses, std::vector<gint>{GTK_RESPONSE_OK});
  // A stock button: GTK gives it the label of the user's language.
  EXPECT_EQ(seen.stockIds, std::vector<std::string>{GTK_MAJOR_VERSION == 2 ? GTK_STOCK_OK : "_OK"});
  EXPECT_EQ(seen.defaultResponse, GTK_RESPONSE_OK);
  EXPECT_EQ(seen.focusResponse, GTK_RESPONSE_OK);
}

TEST(MessageBox, ShowsItsTextAsPlainTextNeverAsMarkupOrAFormat) {
  const std::vector<std::string> texts = {
      "<b>x</b>", "%s %n", "100% %d %%", "a & b <i", "&amp; &lt;", "HAI VINTO! COMPLIMENTI!",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE("text: " + text);
    const Seen seen = showMessage(text, Dismiss::ClickOk);
    EXPECT_EQ(seen.shownText, text);
    EXPECT_FALSE(seen.markup);
  }
}

TEST(MessageBox, ReturnEscapeAndTheCloseButtonDismissItLikeOk) {
  for (const Dismiss how : {Dismiss::ClickOk, Dismiss::PressReturn, Dismiss::PressEscape, Dismiss::CloseButton}) {
    SCOPED_TRACE(name(how));
    bool rescued = true;
    showMessage("Hai perso!", how, &rescued);
    EXPECT_FALSE(rescued) << "the box stayed open";
    EXPECT_TRUE(testing_support::openMessageDialogs().empty());
  }
}

TEST(QuestionBox, HasTheQuestionIconTheGivenTitleAndYesAsTheDefault) {
  Seen seen;
  bool rescued = true;
  ask("CHIUSURA", "Sei sicuro/a di voler abbandonare il programma?", Dismiss::ClickYes, &seen, &rescued);
  EXPECT_EQ(seen.type, GTK_MESSAGE_QUESTION);
  EXPECT_EQ(seen.icon, GTK_MAJOR_VERSION == 2 ? GTK_STOCK_DIALOG_QUESTION : "");
  EXPECT_EQ(seen.title, "CHIUSURA");
  EXPECT_EQ(seen.shownText, "Sei sicuro/a di voler abbandonare il programma?");
  EXPECT_TRUE(seen.modal);
  ASSERT_EQ(seen.responses.size(), 2u);
  std::vector<gint> responses = seen.responses;
  std::sort(responses.begin(), responses.end());
  EXPECT_EQ(responses, (std::vector<gint>{GTK_RESPONSE_NO, GTK_RESPONSE_YES}));
  std::vector<std::string> stockIds = seen.stockIds;
  std::sort(stockIds.begin(), stockIds.end());
  if (GTK_MAJOR_VERSION == 2) EXPECT_EQ(stockIds, (std::vector<std::string>{GTK_STOCK_NO, GTK_STOCK_YES}));
  else EXPECT_EQ(stockIds, (std::vector<std::string>{"_No", "_Yes"}));
  EXPECT_EQ(seen.defaultResponse, GTK_RESPONSE_YES);
  EXPECT_EQ(seen.focusResponse, GTK_RESPONSE_YES);
}

TEST(QuestionBox, ShowsItsTitleAndTextAsPlainText) {
  Seen seen;
  bool rescued = true;
  ask("<b>%s</b>", "<i>%n</i> & %d", Dismiss::ClickNo, &seen, &rescued);
  EXPECT_EQ(seen.title, "<b>%s</b>");
  EXPECT_EQ(seen.shownText, "<i>%n</i> & %d");
  EXPECT_FALSE(seen.markup);
}

TEST(QuestionBox, AnswersYesOnlyForYesOrReturnAndNoForEverythingElse) {
  const struct {
    Dismiss how;
    forms::Answer expected;
  } cases[] = {
      {Dismiss::ClickYes, forms::Answer::Yes},   {Dismiss::PressReturn, forms::Answer::Yes},
      {Dismiss::ClickNo, forms::Answer::No},     {Dismiss::PressEscape, forms::Answer::No},
      {Dismiss::CloseButton, forms::Answer::No},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(name(c.how));
    Seen seen;
    bool rescued = true;
    const forms::Answer answer = ask("CHIUSURA", "Sei sicuro/a?", c.how, &seen, &rescued);
    EXPECT_FALSE(rescued) << "the box stayed open";
    EXPECT_EQ(answer, c.expected);
  }
}

// Keys typed while a box is open belong to the box, wherever they are sent.
TEST_F(GameTest, KeysPressedWhileAMessageBoxIsOpenNeverReachTheGame) {
  start();
  clock.advance(1000);
  grid().SetCells(3, 5, "A");
  ModalSteps answerer;
  answerer.onNextBox([&](GtkMessageDialog* dialog) {
    testing_support::pressKey(GTK_WIDGET(dialog), GDK_KEY_a);
    testing_support::pressKey(window(), GDK_KEY_a);
    testing_support::pressKey(GTK_WIDGET(dialog), GDK_KEY_F1);
    testing_support::pressKey(window(), GDK_KEY_F1);
    testing_support::pressKey(window(), GDK_KEY_F2);
    testing_support::clickButton(dialog, GTK_RESPONSE_OK);
  });
  forms::ShowMessage("Hai perso!");
  ASSERT_EQ(answerer.answered(), 1);
  // F1 would have paused: the title would show it and the clock would be stopped.
  EXPECT_EQ(Form1->Caption(), "Brondavi");
  EXPECT_EQ(Form1->Timer1.Interval(), 1500u);
  EXPECT_EQ(clock.nextDue(), std::optional<std::uint64_t>(1500));
  // A letter would have been typed away and scored.
  EXPECT_EQ(grid().Cells(3, 5), "A");
  EXPECT_EQ(Form1->punteggio(), 0);
}

// Every box (the question and both messages) belongs to the game window and
// opens centred on it, wherever the window has been moved.
TEST_F(GameTest, BoxesBelongToTheGameWindowAndOpenCentredOnIt) {
  start();
  gtk_window_move(GTK_WINDOW(window()), 60, 500);
  ASSERT_TRUE(testing_support::runUntil([this] {
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window()), &x, &y);
    return x == 60 && y == 500;
  }));
  const struct {
    const char* name;
    std::function<void()> open;
  } boxes[] = {
      {"CHIUSURA", [] { forms::AskYesNo("CHIUSURA", "Sei sicuro/a di voler abbandonare il programma?"); }},
      {"Hai perso!", [] { forms::ShowMessage("Hai perso!"); }},
      {"HAI VINTO! COMPLIMENTI!", [] { forms::ShowMessage("HAI VINTO! COMPLIMENTI!"); }},
  };
  for (const auto& box : boxes) {
    SCOPED_TRACE(box.name);
    GtkWindow* parent = nullptr;
    Window transientFor = 0;
    GdkRectangle placed{}, game{};
    ModalSteps answerer;
    answerer.onNextBox([&](GtkMessageDialog* dialog) {
      testing_support::runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)) != FALSE; });
      parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
      GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(dialog));
      XGetTransientForHint(GDK_WINDOW_XDISPLAY(own), GDK_WINDOW_XID(own), &transientFor);
      gdk_window_get_origin(own, &placed.x, &placed.y);
      placed.width = gdk_window_get_width(own); placed.height = gdk_window_get_height(own);
      GdkWindow* main = gtk_widget_get_window(window());
      gdk_window_get_origin(main, &game.x, &game.y);
      game.width = gdk_window_get_width(main); game.height = gdk_window_get_height(main);
      testing_support::sendDelete(GTK_WIDGET(dialog));
    });
    box.open();
    ASSERT_EQ(answerer.answered(), 1);
    EXPECT_EQ(parent, Form1->window());
    EXPECT_EQ(transientFor, GDK_WINDOW_XID(gtk_widget_get_window(window())));
    // Centred to the pixel, as GTK rounds it.
    EXPECT_NEAR(placed.x + placed.width / 2.0, game.x + game.width / 2.0, 1.0)
        << "box at " << placed.x << "," << placed.y << ", game window at " << game.x << "," << game.y;
    EXPECT_NEAR(placed.y + placed.height / 2.0, game.y + game.height / 2.0, 1.0)
        << "box at " << placed.x << "," << placed.y << ", game window at " << game.x << "," << game.y;
  }
}

TEST_F(GameTest, BoxesCarryTheApplicationIcon) {
  testing_support::initializeApplication();
  start();
  ASSERT_TRUE(testing_support::runUntil([] { return forms::application().icons() != nullptr; }))
      << "the icon never went onto the windows";
  unsigned long items = 0;
  bool pixmap = false;
  ModalSteps answerer;
  answerer.onNextBox([&](GtkMessageDialog* dialog) {
    testing_support::runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)) != FALSE; });
    GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(dialog));
    items = testing_support::iconProperty(GDK_WINDOW_XDISPLAY(own), GDK_WINDOW_XID(own)).size();
    pixmap = testing_support::hasIconPixmap(GDK_WINDOW_XDISPLAY(own), GDK_WINDOW_XID(own));
    testing_support::sendDelete(GTK_WIDGET(dialog));
  });
  forms::ShowMessage("Hai perso!");
  ASSERT_EQ(answerer.answered(), 1);
  // The six sizes, each its width, its height and its pixels.
  EXPECT_EQ(items, 6 * 2 + (16 * 16 + 32 * 32 + 48 * 48 + 64 * 64 + 128 * 128 + 256 * 256)) << "_NET_WM_ICON items";
  EXPECT_TRUE(pixmap) << "no old-style icon pixmap";
}

// With the accessibility module loaded, as a desktop with accessibility on
// loads it. It stays loaded for the rest of the program, so this comes last.
class AccessibleBox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { g_object_set(gtk_settings_get_default(), "gtk-modules", "gail", nullptr); }
};

// GTK names a message box's accessible object after its kind; a screen reader
// announces the question by its title, as it is seen.
TEST_F(AccessibleBox, TheQuestionIsNamedAfterItsTitle) {
  Seen seen;
  bool rescued = true;
  ask("CHIUSURA", "Sei sicuro/a di voler abbandonare il programma?", Dismiss::ClickNo, &seen, &rescued);
  EXPECT_FALSE(rescued) << "the box stayed open";
  EXPECT_EQ(seen.accessibleName, "CHIUSURA");
}
