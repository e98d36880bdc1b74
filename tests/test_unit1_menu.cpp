// The game window's menu commands and closing: "Nuova Partita", "Esci", "?",
// the close button and the closing question, driven through the real menu
// items, the information window's nested loop and GTK's own dialogs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/game_fixture.h"
#include "support/modal_steps.h"

using testing_support::clickButton;
using testing_support::dialogText;
using testing_support::dialogTitle;
using testing_support::dialogType;
using testing_support::GameTest;
using testing_support::mapped;
using testing_support::ModalSteps;
using testing_support::openDialogWithText;
using testing_support::openMessageDialogs;
using testing_support::pressKey;
using testing_support::pump;
using testing_support::runUntil;
using testing_support::sendDelete;

namespace {

// Both texts identify dialogs among the open ones: openDialogWithText and the recorded answers are
// matched against them.
const char* const kQuestion = "Sei sicuro/a di voler abbandonare il programma?";
const char* const kLost = "Hai perso!";

// The predicate is never true, so this always runs the main loop for the full 50 ms, letting
// queued responses, closes and idle handlers run. The timed-out result is ignored.
void settle() { runUntil([] { return false; }, std::chrono::milliseconds(50)); }

class MenuTest : public GameTest {
 protected:
  // Activates a menu item as a click or the keyboard does.
  void activate(forms::MenuItem& item) {
    // gtk_menu_item_activate emits "activate" just as a click does. When the handler starts a
    // modal loop, this call only returns after that loop ends, so any ModalSteps must be set up
    // before it is made.
    gtk_menu_item_activate(item.widget());
    pump();
  }
  GtkWidget* info() const { return GTK_WIDGET(Form2->window()); }
  bool infoShown() const { return mapped(Form2->window()); }
  GtkMessageDialog* question() const { return openDialogWithText(kQuestion); }
  // Presses a key in the information window.
  void pressInInfo(guint keyval) { pressKey(info(), keyval); }

  // Runs "?"; `inside` runs once the information window is on the screen,
  // then the window is closed with its close button.
  void showInfo(const std::function<void()>& inside) {
    // The step runs from inside the information window's nested loop once the window is mapped.
    // The delete is sent only if `inside` left the window open; either way the loop ends and
    // activate returns. done() == 1 shows the step ran exactly once.
    ModalSteps steps([] { Form2->Close(); });
    steps.when([this] { return infoShown(); },
               [this, inside] {
                 inside();
                 if (infoShown()) sendDelete(info());
               });
    activate(Form1->MenuItem4);
    EXPECT_EQ(steps.done(), 1) << "the information window did not show";
    EXPECT_FALSE(Form2->Visible());
  }

  // Lets the clock run until the game is lost, "Hai perso!" answered with OK.
  void loseGame() {
    ModalSteps answerer;
    answerer.answerNextBox(GTK_RESPONSE_OK);
    // Advances one tick at a time until a box has been answered. The cap of 40 ticks turns a game
    // that never ends into a failure instead of an endless loop. Afterwards the only box must be
    // the lost message, and the timer must be stopped (interval 0).
    for (int i = 0; i < 40 && answerer.answered() == 0; ++i) ticks(1);
    ASSERT_EQ(answerer.texts(), std::vector<std::string>{kLost});
    ASSERT_EQ(Form1->Timer1.Interval(), 0u);
  }

};

// --- the state a command finds ----------------------------------------------

enum class Before { Running, PausedWithF1, Lost };

struct StateCase {
  const char* name;
  Before before;
};

// Prints just the name, so GoogleTest reports each parameter by its case name.
std::ostream& operator<<(std::ostream& out, const StateCase& c) { return out << c.name; }

class MenuFromStateTest : public MenuTest, public ::testing::WithParamInterface<StateCase> {
 protected:
  // A game with a few letters and one point, then paused or lost as the case says.
  void reachState() {
    // Three ticks put three letters on the board, and typing the lowest one scores a point. Every
    // state therefore has a non-empty board and a non-zero score for the commands to change.
    start();
    ticks(3);
    typeTheLowestLetter();
    ASSERT_GE(Form1->punteggio(), 1);
    switch (GetParam().before) {
      case Before::Running: break;
      case Before::PausedWithF1: press(GDK_KEY_F1); break;
      case Before::Lost: loseGame(); break;
    }
  }
};

const StateCase kStates[] = {
    {"Running", Before::Running},
    {"PausedWithF1", Before::PausedWithF1},
    {"Lost", Before::Lost},
};

TEST_P(MenuFromStateTest, InformationWindowPausesAndThenSetsTheClockFromTheLevel) {
  reachState();
  const std::string board = letters();
  // A lost game has level 0, so closing the window sets an interval of 0 × 100 = 0. The other
  // states have level 15, giving 15 × 100 = 1500 ms.
  const bool over = GetParam().before == Before::Lost;

  showInfo([&] {
    EXPECT_EQ(Form1->Caption(), "Brondavi (PAUSA)");
    EXPECT_EQ(Form1->Timer1.Interval(), 0u);
    // Nothing moves while the window is open.
    clock.advance(10000);
    EXPECT_EQ(letters(), board);
  });

  EXPECT_EQ(Form1->Caption(), "Brondavi");
  if (over) {
    // 0 × 100 keeps the clock stopped, and the lost position stays.
    EXPECT_EQ(Form1->Timer1.Interval(), 0u);
    EXPECT_FALSE(clock.nextDue().has_value());
    clock.advance(10000);
    EXPECT_EQ(letters(), board);
    return;
  }
  // The next tick comes one full interval after the window has closed.
  EXPECT_EQ(Form1->Timer1.Interval(), 1500u);
  ASSERT_TRUE(clock.nextDue().has_value());
  // The countdown restarts when the window closes: the next tick is due 1500 ms from now. At 1499
  // ms nothing has moved; the last millisecond brings the tick.
  EXPECT_EQ(*clock.nextDue(), clock.now() + 1500);
  clock.advance(1499);
  EXPECT_EQ(letters(), board);
  clock.advance(1);
  EXPECT_NE(letters(), board);
}

TEST_P(MenuFromStateTest, NewGameStartsAtOnceAndLeavesTheTitleAlone) {
  reachState();
  const std::string title = Form1->Caption();
  // Only the F1 case carries the pause suffix in the title, and "Nuova Partita" must keep
  // whichever title was there.
  EXPECT_EQ(title, GetParam().before == Before::PausedWithF1 ? "Brondavi (PAUSA)" : "Brondavi");

  activate(Form1->MenuItem2);
  // The new game empties the board, zeroes the score, resets the level to 15 and the bar to 0, and
  // restarts the clock at 1500 ms.
  EXPECT_EQ(letterCount(), 0);
  EXPECT_EQ(Form1->punteggio(), 0);
  EXPECT_EQ(Form1->Label2.Caption(), "0");
  EXPECT_EQ(Form1->livelloDifficolta(), 15);
  EXPECT_EQ(Form1->TrackBar_Difficolta.Position(), 0);
  EXPECT_EQ(Form1->Timer1.Interval(), 1500u);
  EXPECT_EQ(Form1->Caption(), title);

  // The new game runs, even under the paused title.
  ticks(2);
  // From an empty board, each tick adds one letter, so two ticks give two.
  EXPECT_EQ(letterCount(), 2);
  EXPECT_EQ(Form1->Caption(), title);
  if (GetParam().before == Before::PausedWithF1) {
    // The suffix only goes away with F2; the running new game does not clear it.
    press(GDK_KEY_F2);
    EXPECT_EQ(Form1->Caption(), "Brondavi");
  }
}

// The generated names (States/…/Running and so on) come from the case names, which must stay valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(States, MenuFromStateTest, ::testing::ValuesIn(kStates),
                         [](const auto& info) { return std::string(info.param.name); });

// --- keys in the information window -----------------------------------------

TEST_F(MenuTest, F2InTheInformationWindowResumesAndLettersThereArePlayed) {
  start();
  // On the cleared board, two Qs sit at columns 2 and 6 and a K at column 4, so one press can be
  // seen to remove only one Q.
  clearBoard();
  grid().SetCells(2, 5, "Q");
  grid().SetCells(6, 7, "Q");
  grid().SetCells(4, 3, "K");
  std::uint64_t due = 0;

  showInfo([&] {
    const std::string text = Form2->Memo_Info.Text();
    // While paused, a letter is not played.
    pressInInfo(GDK_KEY_q);
    EXPECT_EQ(Form1->punteggio(), 0);
    EXPECT_EQ(Form1->Griglia.Cells(6, 7), "Q");

    pressInInfo(GDK_KEY_F2);
    EXPECT_EQ(Form1->Caption(), "Brondavi");
    EXPECT_EQ(Form1->Timer1.Interval(), 1500u);

    // One press plays once: of the two Qs only the right-most goes.
    pressInInfo(GDK_KEY_q);
    EXPECT_EQ(Form1->punteggio(), 1);
    EXPECT_EQ(Form1->Label2.Caption(), "1");
    // Cells takes (column, row), so the Q removed is the one in column 6.
    EXPECT_EQ(Form1->Griglia.Cells(6, 7), "");
    EXPECT_EQ(Form1->Griglia.Cells(2, 5), "Q");

    // Letters move behind the window.
    ticks(1);
    // Each letter drops one row per tick, (2, 5) to (2, 6) and (4, 3) to (4, 4), and the tick adds
    // one new letter: Q, K and the new one make 3.
    EXPECT_EQ(Form1->Griglia.Cells(2, 6), "Q");
    EXPECT_EQ(Form1->Griglia.Cells(4, 4), "K");
    EXPECT_EQ(letterCount(), 3);

    // 700 ms into the 1500 ms countdown, so a countdown restarted on close would move the due time
    // and fail the check after the window closes.
    clock.advance(700);
    ASSERT_TRUE(clock.nextDue().has_value());
    due = *clock.nextDue();
    // The box took none of the keys.
    EXPECT_EQ(Form2->Memo_Info.Text(), text);
  });

  // Closing sets the interval the clock already has: the countdown goes on.
  EXPECT_EQ(Form1->Caption(), "Brondavi");
  EXPECT_EQ(Form1->Timer1.Interval(), 1500u);
  ASSERT_TRUE(clock.nextDue().has_value());
  EXPECT_EQ(*clock.nextDue(), due);
}

TEST_F(MenuTest, F1InTheInformationWindowPausesAgainUntilItIsClosed) {
  start();
  ticks(2);
  // The immediately invoked lambda returns the board as it was while paused, so after closing the
  // window the test can see that a tick changes it.
  const std::string board = [&] {
    std::string b;
    showInfo([&] {
      pressInInfo(GDK_KEY_F2);
      pressInInfo(GDK_KEY_F1);
      EXPECT_EQ(Form1->Caption(), "Brondavi (PAUSA)");
      EXPECT_EQ(Form1->Timer1.Interval(), 0u);
      b = letters();
      clock.advance(5000);
      EXPECT_EQ(letters(), b);
    });
    return b;
  }();
  EXPECT_EQ(Form1->Caption(), "Brondavi");
  // Closing the window sets the interval from the level again, so the F1 pause inside the window
  // does not outlast it.
  EXPECT_EQ(Form1->Timer1.Interval(), 1500u);
  ticks(1);
  EXPECT_NE(letters(), board);
}

TEST_F(MenuTest, GameLostBehindTheInformationWindowEndsStopped) {
  start();
  clearBoard();
  // Row 15 is the last of the 16 rows, so the Z there loses the game on the next tick.
  grid().SetCells(3, 15, "Z");
  bool infoUnderTheMessage = false;
  ModalSteps answerer;
  answerer.onNextBox([&](GtkMessageDialog* d) {
    // Records whether the information window was still shown when the lost message came up, that
    // is, whether the message opened over it.
    infoUnderTheMessage = infoShown();
    clickButton(d, GTK_RESPONSE_OK);
  });

  showInfo([&] {
    pressInInfo(GDK_KEY_F2);
    ticks(1);
    EXPECT_EQ(answerer.texts(), std::vector<std::string>{kLost});
  });
  EXPECT_TRUE(infoUnderTheMessage);
  EXPECT_EQ(Form1->livelloDifficolta(), 0);
  // The title is plain because closing the information window sets it back; the interval stays 0
  // because level 0 gives 0 ms.
  EXPECT_EQ(Form1->Caption(), "Brondavi");
  EXPECT_EQ(Form1->Timer1.Interval(), 0u);
  EXPECT_EQ(Form1->Griglia.Cells(3, 15), "Z");
}

// --- closing ----------------------------------------------------------------

struct CloseCase {
  const char* way;
  // request starts the close, reply answers the question, and ends says whether the application
  // must terminate.
  std::function<void(MenuTest&)> request;
  const char* answer;
  std::function<void(GtkMessageDialog*)> reply;
  bool ends;
};

std::ostream& operator<<(std::ostream& out, const CloseCase& c) { return out << c.way << " / " << c.answer; }

class CloseTest : public MenuTest, public ::testing::WithParamInterface<CloseCase> {
 public:
  // Public so that the request lambdas, which take a MenuTest&, can cast to CloseTest and call
  // them. The cast holds because every case runs on a CloseTest fixture.
  void esci() { activate(Form1->MenuItem3); }
  void closeButton() { sendDelete(window()); }
};

// Combines the 2 ways with the 5 replies, giving 10 cases. Return picks the default Yes, so it
// ends the program; Escape and the box's close button end nothing, just like No.
std::vector<CloseCase> closeCases() {
  struct Way {
    const char* name;
    std::function<void(MenuTest&)> request;
  };
  struct Reply {
    const char* name;
    std::function<void(GtkMessageDialog*)> reply;
    bool ends;
  };
  const Way ways[] = {
      {"Esci", [](MenuTest& t) { static_cast<CloseTest&>(t).esci(); }},
      {"CloseButton", [](MenuTest& t) { static_cast<CloseTest&>(t).closeButton(); }},
  };
  const Reply replies[] = {
      {"Yes", [](GtkMessageDialog* d) { clickButton(d, GTK_RESPONSE_YES); }, true},
      {"No", [](GtkMessageDialog* d) { clickButton(d, GTK_RESPONSE_NO); }, false},
      {"Return", [](GtkMessageDialog* d) { pressKey(GTK_WIDGET(d), GDK_KEY_Return); }, true},
      {"Escape", [](GtkMessageDialog* d) { pressKey(GTK_WIDGET(d), GDK_KEY_Escape); }, false},
      {"BoxCloseButton", [](GtkMessageDialog* d) { sendDelete(GTK_WIDGET(d)); }, false},
  };
  std::vector<CloseCase> cases;
  for (const Way& way : ways)
    for (const Reply& reply : replies) cases.push_back({way.name, way.request, reply.name, reply.reply, reply.ends});
  return cases;
}

TEST_P(CloseTest, QuestionDecidesAndTheClockRunsMeanwhile) {
  const CloseCase& c = GetParam();
  start();
  ticks(2);
  ASSERT_EQ(letterCount(), 2);

  std::string title, text;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  bool yesIsDefault = false, yesHasFocus = false;
  int lettersDuringTheQuestion = 0;
  ModalSteps answerer;
  // Everything about the question is recorded inside its modal loop, while the box is still open,
  // and is checked only after the loop ends.
  answerer.onNextBox([&](GtkMessageDialog* d) {
    title = dialogTitle(d);
    text = dialogText(d);
    type = dialogType(d);
    GtkWidget* yes = gtk_dialog_get_widget_for_response(GTK_DIALOG(d), GTK_RESPONSE_YES);
    yesIsDefault = yes && gtk_widget_has_default(yes);
    yesHasFocus = yes && gtk_window_get_focus(GTK_WINDOW(d)) == yes;
    // The clock goes on behind the question.
    ticks(2);
    lettersDuringTheQuestion = letterCount();
    c.reply(d);
  });
  c.request(*this);
  // Waits for the answer, then settles so that an accepted close has fully taken effect before
  // Terminated and Visible are read.
  runUntil([&] { return answerer.answered() > 0; });
  settle();

  EXPECT_EQ(title, "CHIUSURA");
  EXPECT_EQ(text, kQuestion);
  EXPECT_EQ(type, GTK_MESSAGE_QUESTION);
  EXPECT_TRUE(yesIsDefault);
  EXPECT_TRUE(yesHasFocus);
  // Two ticks before the question and two during it give 4 letters, which shows the clock runs
  // while the question is open.
  EXPECT_EQ(lettersDuringTheQuestion, 4);
  // One question, and nothing asked after it.
  EXPECT_EQ(answerer.answered(), 1);
  EXPECT_TRUE(openMessageDialogs().empty());

  EXPECT_EQ(forms::application().Terminated(), c.ends);
  EXPECT_EQ(Form1->Visible(), !c.ends);
  if (!c.ends) {
    // The game goes on as the clock made it.
    EXPECT_EQ(letterCount(), 4);
    EXPECT_EQ(Form1->Timer1.Interval(), 1500u);
    EXPECT_EQ(Form1->Caption(), "Brondavi");
    ticks(1);
    // Without a pause, each further tick adds one letter: 4 becomes 5.
    EXPECT_EQ(letterCount(), 5);
  }
}

INSTANTIATE_TEST_SUITE_P(WaysAndAnswers, CloseTest, ::testing::ValuesIn(closeCases()),
                         [](const auto& info) { return std::string(info.param.way) + "_" + info.param.answer; });

TEST_F(MenuTest, PausedGameStaysPausedAfterNo) {
  start();
  ticks(2);
  press(GDK_KEY_F1);
  const std::string board = letters();
  ModalSteps answerer;
  answerer.answerNextBox(GTK_RESPONSE_NO);
  activate(Form1->MenuItem3);
  runUntil([&] { return answerer.answered() > 0; });
  EXPECT_EQ(Form1->Caption(), "Brondavi (PAUSA)");
  EXPECT_EQ(Form1->Timer1.Interval(), 0u);
  // The paused state survives a No: the suffix, interval 0 and the board are all unchanged.
  EXPECT_EQ(letters(), board);
}

TEST_F(MenuTest, TickThatLosesDuringTheQuestionShowsTheMessageOverIt) {
  start();
  clearBoard();
  // The A on the last row makes the tick run inside the question's loop lose the game.
  grid().SetCells(0, 15, "A");
  std::vector<std::string> order;
  bool questionUnderTheMessage = false;
  ModalSteps steps;
  steps.when([this] { return question() != nullptr; },
             [&] {
               order.push_back("question");
               ticks(1);
             });
  steps.when([] { return openDialogWithText(kLost) != nullptr; },
             [&] {
               order.push_back("lost");
               const auto open = openMessageDialogs();
               questionUnderTheMessage =
                   open.size() == 2 && dialogText(open[0]) == kQuestion && dialogText(open[1]) == kLost;
               clickButton(openDialogWithText(kLost), GTK_RESPONSE_OK);
             });
  // Requiring two recorded steps keeps this step from answering the question before the lost
  // message has come and gone.
  steps.when([&] { return order.size() == 2 && !openDialogWithText(kLost) && question(); },
             [&] {
               order.push_back("no");
               clickButton(question(), GTK_RESPONSE_NO);
             });
  activate(Form1->MenuItem3);
  settle();

  EXPECT_EQ(order, (std::vector<std::string>{"question", "lost", "no"}));
  EXPECT_TRUE(questionUnderTheMessage);
  EXPECT_FALSE(forms::application().Terminated());
  EXPECT_TRUE(Form1->Visible());
  // The lost game stays on the screen.
  EXPECT_EQ(Form1->livelloDifficolta(), 0);
  EXPECT_EQ(Form1->Timer1.Interval(), 0u);
  EXPECT_EQ(Form1->Griglia.Cells(0, 15), "A");
}

// --- commands while a modal window or box is open ---------------------------

enum class Box { InformationWindow, Question, Message };

struct BoxCase {
  const char* name;
  Box box;
};

std::ostream& operator<<(std::ostream& out, const BoxCase& c) { return out << c.name; }

class BlockedTest : public MenuTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BlockedTest, GameWindowTakesNoCommandWhileABoxIsOpen) {
  start();
  ticks(2);
  // The step for the chosen box runs tryEverything from inside that box's modal loop and then
  // closes the box.
  ModalSteps steps([] { Form2->Close(); });
  int tried = 0;

  // Tries every command of the game window and checks that none had any effect.
  auto tryEverything = [&] {
    // A snapshot of every visible effect a command could have; each command must leave all of it
    // unchanged.
    const std::string board = letters(), title = Form1->Caption();
    const std::int32_t level = Form1->livelloDifficolta();
    const std::uint32_t interval = Form1->Timer1.Interval();
    const std::size_t dialogs = openMessageDialogs().size();
    const bool infoOpen = infoShown();
    struct Command {
      const char* name;
      std::function<void()> run;
    };
    const Command commands[] = {
        {"Nuova Partita", [&] { activate(Form1->MenuItem2); }},
        {"Esci", [&] { activate(Form1->MenuItem3); }},
        {"?", [&] { activate(Form1->MenuItem4); }},
        {"close button", [&] { sendDelete(window()); }},
    };
    for (const Command& command : commands) {
      SCOPED_TRACE(command.name);
      command.run();
      settle();
      EXPECT_EQ(letters(), board);
      EXPECT_EQ(Form1->livelloDifficolta(), level);
      EXPECT_EQ(Form1->Timer1.Interval(), interval);
      EXPECT_EQ(Form1->Caption(), title);
      EXPECT_EQ(openMessageDialogs().size(), dialogs);
      EXPECT_EQ(infoShown(), infoOpen);
      EXPECT_FALSE(forms::application().Terminated());
      ++tried;
    }
  };

  switch (GetParam().box) {
    case Box::InformationWindow:
      steps.when([this] { return infoShown(); },
                 [&] {
                   // With the clock running and the normal title, a second "?" would show.
                   pressInInfo(GDK_KEY_F2);
                   // tryEverything runs while the information window is open and the game is
                   // running again.
                   tryEverything();
                   sendDelete(info());
                 });
      activate(Form1->MenuItem4);
      break;
    case Box::Question:
      steps.when([this] { return question() != nullptr; },
                 [&] {
                   tryEverything();
                   clickButton(question(), GTK_RESPONSE_NO);
                 });
      activate(Form1->MenuItem3);
      break;
    case Box::Message:
      // The A goes on the last row and the rest of that row is emptied, so the tick below loses
      // the game and opens the lost message.
      grid().SetCells(0, 15, "A");
      for (int c = 1; c < 8; ++c) grid().SetCells(c, 15, "");
      steps.when([] { return openDialogWithText(kLost) != nullptr; },
                 [&] {
                   tryEverything();
                   clickButton(openDialogWithText(kLost), GTK_RESPONSE_OK);
                 });
      ticks(1);
      break;
  }
  settle();
  EXPECT_EQ(steps.done(), 1);
  // 4 shows that all the commands were tried inside the box, not skipped.
  EXPECT_EQ(tried, 4);
  EXPECT_TRUE(openMessageDialogs().empty());
  EXPECT_FALSE(infoShown());
  EXPECT_FALSE(forms::application().Terminated());
}

const BoxCase kBoxes[] = {
    {"InformationWindow", Box::InformationWindow},
    {"Question", Box::Question},
    {"Message", Box::Message},
};

INSTANTIATE_TEST_SUITE_P(Boxes, BlockedTest, ::testing::ValuesIn(kBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
