// The built program, played from outside: its own process on a private X
// server, keys as real X key events, and what a person sees read back from the
// accessibility tree, the window's X properties and screenshots.
// GoogleTest goes before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "world.h"

namespace e2e {
namespace {

constexpr int kCols = 8;
constexpr int kRows = 16;
const char* const kHint = "F1 = PAUSA     F2 = FINE PAUSA";
// How long a tick may take on a busy machine before the suite calls it late.
constexpr milliseconds kTickWait{4000};

std::string logPath(const std::string& name) { return std::string(E2E_SHOT_DIR) + "/" + name + ".log"; }

std::string testName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // A parameterised test's name holds a slash, which a file name cannot.
  std::string name = info ? info->name() : "test";
  std::replace(name.begin(), name.end(), '/', '-');
  return name;
}

struct Letter {
  int col, row;
  char letter;
};

using Board = std::vector<std::string>;  // row after row

std::vector<Letter> lettersOf(const Board& board) {
  std::vector<Letter> letters;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      if (!board[static_cast<std::size_t>(r) * kCols + c].empty())
        letters.push_back({c, r, board[static_cast<std::size_t>(r) * kCols + c][0]});
  return letters;
}

std::string show(const Board& board) {
  std::string text;
  for (int r = 0; r < kRows; ++r) {
    text += "\n  ";
    for (int c = 0; c < kCols; ++c) {
      const std::string& cell = board[static_cast<std::size_t>(r) * kCols + c];
      text += cell.empty() ? "." : cell;
    }
  }
  return text;
}

// The first letter drawn by a game whose generator was seeded with `seed`:
// the first output of MT19937, scaled below 26.
char firstLetterForSeed(std::uint32_t seed) {
  std::mt19937 generator(seed);
  return static_cast<char>('A' + static_cast<int>((static_cast<std::uint64_t>(generator()) * 26) >> 32));
}

// Counts the board's announcements for every test; created once, before any
// game runs, so that each game's bridge knows someone listens.
EventCounter* boardChanges = nullptr;
EventCounter* nameChanges = nullptr;

class Brondavi : public ::testing::Test {
 protected:
  void TearDown() override {
    game_.stop();
    EXPECT_FALSE(game_.groupAlive()) << "the game left processes behind";
  }

  // Starts the game and waits for its window and its accessible objects.
  void launch() {
    boardChanges->reset();
    nameChanges->reset();
    ASSERT_TRUE(game_.start({BRONDAVI_BINARY},
                            gameEnvironment(), logPath(testName())));
    ASSERT_TRUE(waitUntil([&] { return !windowsTitled("Brondavi").empty(); }, milliseconds(15000)))
        << "the game window did not appear";
    shownAt_ = Clock::now();
    window_ = windowsTitled("Brondavi").front();
    app_ = applicationOf(game_.pid(), milliseconds(15000));
    ASSERT_TRUE(app_) << "the game did not join the accessibility bus";
    ASSERT_TRUE(waitUntil([&] { return bool(frame_ = app_.find(ATSPI_ROLE_FRAME, "Brondavi")); }, milliseconds(5000)));
    table_ = frame_.find(ATSPI_ROLE_TABLE, {}, true);
    ASSERT_TRUE(table_) << "the board is not a table";
    bar_ = frame_.find(ATSPI_ROLE_SLIDER, {}, true);
    for (const Node& label : frame_.findAll(ATSPI_ROLE_LABEL)) {
      const std::string name = label.name();
      if (name == kHint) {
        hint_ = label;
      } else if (name != "Punteggio:" && name != "Difficoltà:") {
        score_ = label;
      }
    }
    ASSERT_TRUE(score_) << "no score label";
    ASSERT_TRUE(hint_) << "no hint label";
  }

  std::string cell(int col, int row) const {
    AtspiTable* table = atspi_accessible_get_table_iface(table_.get());
    Node node(table ? atspi_table_get_accessible_at(table, row, col, nullptr) : nullptr);
    if (table) g_object_unref(table);
    return node.name();
  }

  Board board() const {
    Board cells;
    for (const Node& c : table_.children()) cells.push_back(c.name());
    return cells;
  }

  bool rowZeroHasALetter() const {
    for (int c = 0; c < kCols; ++c)
      if (!cell(c, 0).empty()) return true;
    return false;
  }

  int ticksSeen() const { return boardChanges->count(ATSPI_ROLE_TABLE); }

  // Waits for the board's next announced change; false when none came.
  bool nextBoardChange(milliseconds timeout = kTickWait) {
    const int before = ticksSeen();
    return waitUntil([&] { return ticksSeen() > before; }, timeout);
  }

  std::string title() const { return titleOf(window_); }

  // The information window's X windows on the screen, once there is one. The
  // accessibility tree shows the window as soon as GTK maps it, but under a
  // window manager its X window is viewable only after the manager has framed
  // and mapped it, a moment later.
  std::vector<Window> informationWindowsOnScreen() const {
    std::vector<Window> found;
    waitUntil(
        [&] {
          found.clear();
          for (Window w : windowsTitled("Brondavi"))
            if (w != window_) found.push_back(w);
          return !found.empty();
        },
        milliseconds(3000));
    return found;
  }

  double barValue() const {
    AtspiValue* value = atspi_accessible_get_value_iface(bar_.get());
    const double v = value ? atspi_value_get_current_value(value, nullptr) : -1;
    if (value) g_object_unref(value);
    return v;
  }

  // The dialog (message or question box) that the game shows, once it is there.
  Node waitForAlert(milliseconds timeout = milliseconds(5000)) {
    Node alert;
    waitUntil([&] { return bool(alert = app_.find(ATSPI_ROLE_ALERT, {}, true)); }, timeout);
    return alert;
  }

  bool alertGone() { return !app_.find(ATSPI_ROLE_ALERT, {}, true); }

  // Clicks `button` of the box titled `box` once the screen shows the box
  // round the place the accessibility tree gives the button. The tree holds a
  // box as soon as GTK shows it, but under a window manager the box is on the
  // screen, and takes a click, only once the manager has framed and mapped it;
  // a click before that goes to the game window below, which ignores it.
  void clickInBox(const Node& button, const std::string& box) {
    Rect area;
    const bool shown = waitUntil(
        [&] {
          const std::vector<Window> boxes = windowsTitled(box);
          if (boxes.size() != 1) return false;
          const Rect r = geometryOf(boxes[0]);
          area = button.extents();
          return area.width > 0 && area.x >= r.x && area.y >= r.y && area.x + area.width <= r.x + r.width &&
                 area.y + area.height <= r.y + r.height;
        },
        milliseconds(3000));
    ASSERT_TRUE(shown) << "the box \"" << box << "\" is not on the screen round its button \"" << button.name() << "\"";
    clickAt(area);
  }

  // An item with a submenu is a menu itself.
  Node menuItem(const std::string& name) const {
    Node item = frame_.find(ATSPI_ROLE_MENU_ITEM, name);
    return item ? item : frame_.find(ATSPI_ROLE_MENU, name);
  }

  void typeLetter(char letter, const std::vector<unsigned long>& modifiers = {}) {
    focus(window_);
    tapKeycode(keycodeOf(XK_a + static_cast<unsigned long>(letter - 'A')), modifiers);
  }

  void tapKey(unsigned long keysym) {
    focus(window_);
    tapKeycode(keycodeOf(keysym));
  }

  Image screenshot(const std::string& moment) {
    const Image image = grab(geometryOf(window_));
    save(image, testName() + "-" + moment);
    return image;
  }

  Process game_;
  Clock::time_point shownAt_;
  Window window_ = 0;
  Node app_, frame_, table_, bar_, score_, hint_;
};

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- The first frame ---------------------------------------------------------------

TEST_F(Brondavi, FirstFrameShowsTheEmptyGameAtItsPlace) {
  launch();
  const Image shot = screenshot("first-frame");
  const Rect window = geometryOf(window_);
  const Rect boardArea = table_.extents();
  const Rect hintArea = hint_.extents();
  const Board cells = board();
  const int ticksWhileLooking = ticksSeen();

  EXPECT_EQ(title(), "Brondavi");
  EXPECT_EQ(frame_.name(), "Brondavi");
  EXPECT_EQ(score_.name(), "0");
  EXPECT_TRUE(frame_.find(ATSPI_ROLE_LABEL, "Punteggio:"));
  EXPECT_TRUE(frame_.find(ATSPI_ROLE_LABEL, "Difficoltà:"));
  ASSERT_TRUE(bar_) << "no difficulty bar";
  AtspiValue* value = atspi_accessible_get_value_iface(bar_.get());
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(atspi_value_get_current_value(value, nullptr), 0);
  EXPECT_EQ(atspi_value_get_minimum_value(value, nullptr), 0);
  EXPECT_EQ(atspi_value_get_maximum_value(value, nullptr), 15);
  g_object_unref(value);

  AtspiTable* table = atspi_accessible_get_table_iface(table_.get());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(atspi_table_get_n_columns(table, nullptr), kCols);
  EXPECT_EQ(atspi_table_get_n_rows(table, nullptr), kRows);
  g_object_unref(table);
  ASSERT_EQ(cells.size(), static_cast<std::size_t>(kCols * kRows));
  EXPECT_EQ(ticksWhileLooking, 0) << "a tick came before the first frame was read";
  if (ticksWhileLooking == 0) {
    EXPECT_TRUE(lettersOf(cells).empty()) << show(cells);
  }
  const Node corner = table_.child(kCols * kRows - 1);
  EXPECT_EQ(corner.role(), ATSPI_ROLE_TABLE_CELL);
  AtspiTableCell* tableCell = atspi_accessible_get_table_cell(corner.get());
  ASSERT_NE(tableCell, nullptr);
  gint row = -1, col = -1;
  atspi_table_cell_get_position(tableCell, &row, &col, nullptr);
  EXPECT_EQ(row, kRows - 1);
  EXPECT_EQ(col, kCols - 1);
  g_object_unref(tableCell);

  // Every menu command can be given through its action.
  for (const char* name : {"File", "Nuova Partita", "Esci", "?"}) {
    SCOPED_TRACE(name);
    const Node item = menuItem(name);
    ASSERT_TRUE(item);
    const auto actions = item.actions();
    EXPECT_NE(std::find(actions.begin(), actions.end(), "click"), actions.end());
  }

  // The window's corner is at its place; below the menu bar the client area
  // is 557 x 399 and reaches the window's bottom.
  EXPECT_EQ(window.x, 292);
  EXPECT_EQ(window.y, 171);
  EXPECT_EQ(window.width, 557);
  const Node menuBar = frame_.find(ATSPI_ROLE_MENU_BAR, {}, true);
  ASSERT_TRUE(menuBar);
  const Rect bar = menuBar.extents();
  EXPECT_EQ(bar.y, window.y);
  EXPECT_EQ(window.height - bar.height, 399);
  bool clientFound = false;
  for (const Node& panel : frame_.findAll(ATSPI_ROLE_PANEL)) {
    const Rect r = panel.extents();
    if (r.width == 557 && r.height == 399 && r.x == 292 && r.y == bar.y + bar.height) clientFound = true;
  }
  EXPECT_TRUE(clientFound) << "no 557 x 399 client area below the menu bar";

  // Silver lines every 64 pixels across the board, and between the rows.
  const int bx = boardArea.x - window.x, by = boardArea.y - window.y;
  ASSERT_GT(boardArea.width, 64 * kCols);
  const Rect firstCell = table_.child(0).extents();
  const int rowHeight = firstCell.height;
  ASSERT_GT(rowHeight, 5);
  const auto silver = [&](int x, int y) { return shot.at(x, y) == 0xC0C0C0u; };
  for (int c = 1; c <= kCols; ++c) {
    SCOPED_TRACE("column line " + std::to_string(c));
    EXPECT_TRUE(silver(bx + 64 * c, by + rowHeight / 2)) << std::hex << shot.at(bx + 64 * c, by + rowHeight / 2);
    EXPECT_FALSE(silver(bx + 64 * c - 32, by + rowHeight / 2));
  }
  for (int r = 1; r <= kRows; ++r) {
    SCOPED_TRACE("row line " + std::to_string(r));
    EXPECT_TRUE(silver(bx + 32, by + rowHeight * r));
  }
  // The hint is drawn in red.
  int red = 0;
  for (int y = hintArea.y - window.y; y < hintArea.y - window.y + hintArea.height; ++y) {
    for (int x = hintArea.x - window.x; x < hintArea.x - window.x + hintArea.width; ++x) {
      const std::uint32_t p = shot.at(x, y);
      if ((p >> 16) >= 0xE0 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40) ++red;
    }
  }
  EXPECT_GT(red, 30) << "too few red pixels in the hint";
}

// --- The clock ---------------------------------------------------------------------

TEST_F(Brondavi, FirstLetterComesAfterATickAndEveryTickMovesTheBoardDown) {
  launch();
  ASSERT_TRUE(waitUntil([&] { return rowZeroHasALetter(); }, kTickWait));
  const auto firstSeen = Clock::now();
  const double first = secondsSince(shownAt_);
  // About 1.5 s; the window appears a moment after the clock was armed.
  EXPECT_GT(first, 1.0);
  EXPECT_LT(first, 3.5);
  pumpFor(milliseconds(100));
  Board before = board();
  ASSERT_EQ(lettersOf(before).size(), 1u) << show(before);
  EXPECT_EQ(lettersOf(before)[0].row, 0);
  screenshot("first-letter");

  // The ticks are timed together, from the first letter seen to the last
  // change seen: a change that comes while the board is read (slow in a
  // sanitized game) is seen late, which shortens the next interval by as
  // much, where the sum of three is shortened only by a late first letter.
  constexpr int kLastTick = 4;
  for (int tick = 2; tick <= kLastTick; ++tick) {
    SCOPED_TRACE("tick " + std::to_string(tick));
    ASSERT_TRUE(nextBoardChange());
    if (tick == kLastTick) {
      const double interval = secondsSince(firstSeen) / (kLastTick - 1);
      EXPECT_GT(interval, 0.8) << "a tick every " << interval << " s";
      EXPECT_LT(interval, 3.0) << "a tick every " << interval << " s";
    }
    pumpFor(milliseconds(100));
    const Board after = board();
    // Every letter is one row lower, and one new letter is in row 0 of a
    // column that held none.
    for (const Letter& l : lettersOf(before))
      EXPECT_EQ(after[static_cast<std::size_t>(l.row + 1) * kCols + l.col], std::string(1, l.letter))
          << "before:" << show(before) << "\nafter:" << show(after);
    const auto now = lettersOf(after);
    EXPECT_EQ(now.size(), lettersOf(before).size() + 1) << show(after);
    int inRowZero = 0;
    for (const Letter& l : now) {
      if (l.row != 0) continue;
      ++inRowZero;
      EXPECT_TRUE(l.letter >= 'A' && l.letter <= 'Z');
      for (const Letter& old : lettersOf(before)) EXPECT_NE(old.col, l.col) << "the new letter's column held one";
    }
    EXPECT_EQ(inRowZero, 1);
    before = after;
  }
  EXPECT_GT(nameChanges->count(ATSPI_ROLE_TABLE_CELL), 0) << "the cells did not announce their new text";
  screenshot("four-letters");
}

// --- Keys ----------------------------------------------------------------------------

TEST_F(Brondavi, TypedLettersLeaveTheBoardAndRaiseTheScore) {
  launch();
  ASSERT_TRUE(waitUntil([&] { return rowZeroHasALetter(); }, kTickWait));
  ASSERT_TRUE(nextBoardChange());
  ASSERT_TRUE(nextBoardChange());
  // Right after a tick there is a whole interval to type in.
  pumpFor(milliseconds(50));
  const Board start = board();
  std::map<char, int> copies;
  for (const Letter& l : lettersOf(start)) ++copies[l.letter];
  ASSERT_GE(copies.size(), 1u) << show(start);

  // One press takes up to two copies of its letter; the first key goes with
  // Shift held, which gives the same key code.
  int expected = 0;
  bool first = true;
  for (const auto& [letter, count] : copies) {
    typeLetter(letter, first ? std::vector<unsigned long>{XK_Shift_L} : std::vector<unsigned long>{});
    first = false;
    expected += std::min(count, 2);
  }
  EXPECT_TRUE(waitUntil([&] { return score_.name() == std::to_string(expected); }, milliseconds(1500)))
      << "score " << score_.name() << ", expected " << expected << ", board was" << show(start);
  const Board after = board();
  for (const Letter& l : lettersOf(start)) {
    SCOPED_TRACE(std::string("letter ") + l.letter);
    if (copies[l.letter] <= 2) {
      EXPECT_EQ(after[static_cast<std::size_t>(l.row) * kCols + l.col], "") << show(after);
    }
  }
  screenshot("after-typing");

  // A held key repeats: each repeat is one more press. Held over a letter
  // that is not on the board it scores nothing.
  std::set<char> present;
  for (const Letter& l : lettersOf(board())) present.insert(l.letter);
  char absent = 'A';
  while (present.count(absent)) ++absent;
  focus(window_);
  const unsigned code = keycodeOf(XK_a + static_cast<unsigned long>(absent - 'A'));
  for (int i = 0; i < 5; ++i) pressKeycode(code);
  releaseKeycode(code);
  pumpFor(milliseconds(300));
  EXPECT_EQ(score_.name(), std::to_string(expected));
}

TEST_F(Brondavi, F1PausesAndFreezesTheBoardF2Resumes) {
  launch();
  ASSERT_TRUE(waitUntil([&] { return rowZeroHasALetter(); }, kTickWait));
  tapKey(XK_F1);
  EXPECT_TRUE(waitUntil([&] { return title() == "Brondavi (PAUSA)"; }, milliseconds(2000))) << title();
  EXPECT_EQ(frame_.name(), "Brondavi (PAUSA)");
  // As behind the information window, the board is what tells: the
  // notification of a tick just before F1 may come after it.
  const Board paused = board();
  screenshot("paused");
  pumpFor(milliseconds(3500));
  EXPECT_EQ(board(), paused) << "the board changed during the pause";

  // Letters are not played during the pause.
  typeLetter(lettersOf(paused).front().letter);
  pumpFor(milliseconds(300));
  EXPECT_EQ(score_.name(), "0");

  tapKey(XK_F2);
  EXPECT_TRUE(waitUntil([&] { return title() == "Brondavi"; }, milliseconds(2000))) << title();
  EXPECT_EQ(frame_.name(), "Brondavi");
  EXPECT_TRUE(nextBoardChange()) << "the clock did not run again after F2";
}

// --- Menu commands -----------------------------------------------------------------

TEST_F(Brondavi, InformationWindowShowsItsFiveLinesAndPausesTheGame) {
  launch();
  ASSERT_TRUE(waitUntil([&] { return rowZeroHasALetter(); }, kTickWait));
  ASSERT_TRUE(menuItem("?").doAction("click"));
  Node info;
  // The game window is a showing "Brondavi" too until its title says "(PAUSA)":
  // the information window is the one with the text box.
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const Node& w : app_.children())
          if (w.role() == ATSPI_ROLE_FRAME && w.name() == "Brondavi" && w.hasState(ATSPI_STATE_SHOWING) &&
              w.find(ATSPI_ROLE_TEXT, {}, true))
            info = w;
        return bool(info);
      },
      milliseconds(5000)))
      << "no information window";
  EXPECT_EQ(title(), "Brondavi (PAUSA)");
  const Node memo = info.find(ATSPI_ROLE_TEXT, {}, true);
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo.text(), std::string("Software ludico realizzato da ") + BRONDAVI_AUTHOR +
                             ".\r\n"
                             "E' stato pensato per apprendere in maniera divertente l'uso della tastiera.\r\n"
                             "Software scritto con Lazarus a scopo educativo.\r\n"
                             "\r\n" BRONDAVI_HOMEPAGE "\r\n");
  const std::vector<Window> infoWindows = informationWindowsOnScreen();
  ASSERT_EQ(infoWindows.size(), 1u);
  save(grab(geometryOf(infoWindows[0])), testName() + "-information");

  // The board itself is compared, not the count of its notifications: a tick
  // that came just before "?" took effect may still send its notification
  // once the window is open, as the game sends it when it is next idle. Every
  // tick moves the letters down, so a tick behind the window changes the board.
  const Board behind = board();
  pumpFor(milliseconds(3200));
  EXPECT_EQ(board(), behind) << "the game went on behind the information window";

  sendDelete(infoWindows[0]);
  EXPECT_TRUE(waitUntil([&] { return title() == "Brondavi"; }, milliseconds(3000))) << title();
  EXPECT_TRUE(windowsTitled("Brondavi").size() == 1 && windowsTitled("Brondavi")[0] == window_);
  EXPECT_TRUE(nextBoardChange()) << "the game did not resume";
}

TEST_F(Brondavi, NuovaPartitaStartsAgainFromAnEmptyBoard) {
  launch();
  ASSERT_TRUE(waitUntil([&] { return rowZeroHasALetter(); }, kTickWait));
  ASSERT_TRUE(nextBoardChange());
  pumpFor(milliseconds(50));
  typeLetter(lettersOf(board()).front().letter);
  ASSERT_TRUE(waitUntil([&] { return score_.name() != "0"; }, milliseconds(1500)));

  ASSERT_TRUE(menuItem("Nuova Partita").doAction("click"));
  EXPECT_TRUE(waitUntil([&] { return score_.name() == "0"; }, milliseconds(2000))) << score_.name();
  const auto reset = Clock::now();
  const Board cells = board();
  if (secondsSince(reset) < 1.0) {
    EXPECT_TRUE(lettersOf(cells).empty()) << show(cells);
  }
  EXPECT_EQ(cells.size(), static_cast<std::size_t>(kCols * kRows));
  EXPECT_EQ(barValue(), 0);
  EXPECT_EQ(title(), "Brondavi");
  screenshot("new-game");
  EXPECT_TRUE(waitUntil([&] { return rowZeroHasALetter(); }, kTickWait)) << "the new game does not run";
}

TEST_F(Brondavi, UntypedLetterLosesAfterTheSixteenthTick) {
  launch();
  // Tick 1 drops the first letter, ticks 2 to 16 bring it to the bottom row;
  // the next tick finds it there. The count starts after tick 1, as the
  // table's first layout announces itself too.
  ASSERT_TRUE(waitUntil([&] { return rowZeroHasALetter(); }, kTickWait));
  pumpFor(milliseconds(200));
  boardChanges->reset();
  Node alert;
  ASSERT_TRUE(waitUntil([&] { return bool(alert = app_.find(ATSPI_ROLE_ALERT, {}, true)); }, milliseconds(40000)))
      << "no message after " << ticksSeen() << " ticks";
  const Board end = board();
  EXPECT_EQ(ticksSeen(), 15);
  EXPECT_EQ(lettersOf(end).size(), 8u) << show(end);
  int bottom = 0;
  for (const Letter& l : lettersOf(end)) bottom += l.row == kRows - 1;
  EXPECT_EQ(bottom, 1) << show(end);

  EXPECT_TRUE(alert.find(ATSPI_ROLE_LABEL, "Hai perso!"));
  EXPECT_EQ(alert.name(), "Information") << "a box without a title is named by its kind";
  EXPECT_FALSE(windowsTitled("").empty()) << "the message box has a title";
  save(grab(Rect{0, 0, 1280, 1024}), testName() + "-message");
  const Node ok = alert.find(ATSPI_ROLE_PUSH_BUTTON, "OK");
  ASSERT_TRUE(ok);
  ASSERT_TRUE(ok.doAction("click"));
  EXPECT_TRUE(waitUntil([&] { return alertGone(); }, milliseconds(3000)));
  // The game is over: the board stays as it was.
  pumpFor(milliseconds(3200));
  EXPECT_EQ(ticksSeen(), 15);
  EXPECT_EQ(board(), end);
  EXPECT_TRUE(game_.running());
}

TEST_F(Brondavi, EsciAsksAndOnlyYesEndsTheProgram) {
  launch();
  ASSERT_TRUE(menuItem("Esci").doAction("click"));
  Node question = waitForAlert();
  ASSERT_TRUE(question) << "no question";
  EXPECT_EQ(question.name(), "CHIUSURA");
  EXPECT_TRUE(question.find(ATSPI_ROLE_LABEL, "Sei sicuro/a di voler abbandonare il programma?"));
  EXPECT_TRUE(waitUntil([&] { return windowsTitled("CHIUSURA").size() == 1; }, milliseconds(2000)));
  EXPECT_TRUE(question.find(ATSPI_ROLE_PUSH_BUTTON, "Yes"));
  const Node no = question.find(ATSPI_ROLE_PUSH_BUTTON, "No");
  ASSERT_TRUE(no);
  save(grab(Rect{0, 0, 1280, 1024}), testName() + "-question");
  ASSERT_TRUE(no.doAction("click"));
  EXPECT_TRUE(waitUntil([&] { return alertGone(); }, milliseconds(3000)));
  EXPECT_TRUE(windowsTitled("CHIUSURA").empty());
  pumpFor(milliseconds(300));
  EXPECT_TRUE(game_.running());
  EXPECT_EQ(windowsTitled("Brondavi").size(), 1u);
  EXPECT_TRUE(waitUntil([&] { return rowZeroHasALetter(); }, kTickWait)) << "the game does not go on after No";

  // The window's close button asks the same question.
  sendDelete(window_);
  question = waitForAlert();
  ASSERT_TRUE(question) << "no question after the close button";
  EXPECT_TRUE(question.find(ATSPI_ROLE_LABEL, "Sei sicuro/a di voler abbandonare il programma?"));
  const Node yes = question.find(ATSPI_ROLE_PUSH_BUTTON, "Yes");
  ASSERT_TRUE(yes);
  ASSERT_TRUE(yes.doAction("click"));
  const int status = game_.waitExit(milliseconds(5000));
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --- Keyboard layouts ----------------------------------------------------------------

// Restores the US layout however the test ends.
struct LayoutGuard {
  ~LayoutGuard() { setLayout("us"); }
  static void setLayout(const std::string& layout, const std::string& variant = "") {
    std::vector<std::string> command = {"setxkbmap", "-display", world().display(), "-layout", layout};
    if (!variant.empty()) command.insert(command.end(), {"-variant", variant});
    Process tool;
    tool.start(command, {}, logPath("setxkbmap"));
    tool.waitExit(milliseconds(5000));
  }
};

TEST_F(Brondavi, LayoutKeyThatTypesALetterRemovesIt) {
  // The letters whose key moves between the US and the French layout; Dvorak
  // moves every other letter's key.
  const std::string frenchMoves = "AQWZM";
  // The game seeds its generator with the start time in seconds, so starting
  // it at a chosen second makes a French letter first, unless the start
  // slips into the next second; then the letter it drew goes by Dvorak.
  std::time_t second = std::time(nullptr) + 1;
  while (frenchMoves.find(firstLetterForSeed(static_cast<std::uint32_t>(second))) == std::string::npos) ++second;
  while (std::time(nullptr) < second) std::this_thread::sleep_for(milliseconds(5));
  launch();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return rowZeroHasALetter(); }, kTickWait));
  pumpFor(milliseconds(50));
  const char expected = lettersOf(board()).front().letter;
  const bool french = frenchMoves.find(expected) != std::string::npos;
  SCOPED_TRACE(std::string("letter ") + expected + " under " + (french ? "fr" : "us dvorak"));

  LayoutGuard guard;
  const unsigned usKey = keycodeOf(XK_a + static_cast<unsigned long>(expected - 'A'));
  if (french)
    LayoutGuard::setLayout("fr");
  else
    LayoutGuard::setLayout("us", "dvorak");
  const unsigned newKey = keycodeOf(XK_a + static_cast<unsigned long>(expected - 'A'));
  ASSERT_NE(usKey, newKey);
  pumpFor(milliseconds(300));

  // The US key of the letter types something else now.
  focus(window_);
  tapKeycode(usKey);
  pumpFor(milliseconds(400));
  bool stillThere = false;
  for (const Letter& l : lettersOf(board())) stillThere = stillThere || l.letter == expected;
  EXPECT_TRUE(stillThere) << "the US key of " << expected << " removed it under the new layout";

  focus(window_);
  tapKeycode(newKey);
  EXPECT_TRUE(waitUntil(
      [&] {
        for (const Letter& l : lettersOf(board()))
          if (l.letter == expected) return false;
        return true;
      },
      milliseconds(1500)))
      << "the new layout's key of " << expected << " did not remove it";
  EXPECT_NE(score_.name(), "0");
}

// --- The menu by mouse -----------------------------------------------------------------

// The menu as a player clicks it, with the pointer at the item's place on the
// screen, on a bare X server and under a real window manager.
class MenuByMouse : public Brondavi, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (!GetParam()) return;
    windowManager_ = std::make_unique<WindowManager>();
    ASSERT_TRUE(windowManager_->start(logPath(testName() + "-openbox"))) << "openbox did not start";
  }
  void TearDown() override {
    Brondavi::TearDown();
    windowManager_.reset();
  }

  // The information window, once it is showing.
  Node informationWindow(milliseconds timeout = milliseconds(3000)) {
    Node info;
    waitUntil(
        [&] {
          for (const Node& w : app_.children())
            if (w.role() == ATSPI_ROLE_FRAME && w.name() == "Brondavi" && w.hasState(ATSPI_STATE_SHOWING) &&
                w.find(ATSPI_ROLE_TEXT, {}, true))
              info = w;
          return bool(info);
        },
        timeout);
    return info;
  }

  // Opens "File" with a click and clicks its entry `name` once it shows.
  void clickFileEntry(const std::string& name) {
    const Rect file = menuItem("File").extents();
    clickAt(file);
    // The entry's showing state is not announced, but its place below the bar
    // is read afresh on every look.
    Node entry;
    const bool open = waitUntil(
        [&] {
          entry = menuItem(name);
          const Rect r = entry ? entry.extents() : Rect{};
          return r.width > 0 && r.y >= file.y + file.height - 2;
        },
        milliseconds(3000));
    save(grab(Rect{0, 0, 1280, 1024}), testName() + "-file-menu");
    ASSERT_TRUE(open) << "the File menu did not open";
    pumpFor(milliseconds(100));
    clickAt(entry.extents());
  }

  // The window as the screen holds it: the window manager's frame round it,
  // or the window itself on a bare server.
  static Window frameOf(Window window) {
    for (;;) {
      Window root = 0, parent = 0, *kids = nullptr;
      unsigned count = 0;
      if (!XQueryTree(world().x(), window, &root, &parent, &kids, &count)) return window;
      if (kids) XFree(kids);
      if (parent == root || parent == 0) return window;
      window = parent;
    }
  }

  // The window that `window` is transient for, from its WM_TRANSIENT_FOR.
  Window transientForOf(Window window) const {
    Window parent = 0;
    XGetTransientForHint(world().x(), window, &parent);
    return parent;
  }

  std::unique_ptr<WindowManager> windowManager_;
};

TEST_P(MenuByMouse, OneClickOnTheQuestionMarkOpensTheInformationWindowAndADragOffDoesNot) {
  launch();
  ASSERT_TRUE(waitUntil([&] { return rowZeroHasALetter(); }, kTickWait));
  const Rect item = menuItem("?").extents();
  ASSERT_GT(item.width, 0);

  // One ordinary click, the first the menu bar sees, runs the command.
  clickAt(item);
  const Node info = informationWindow();
  ASSERT_TRUE(info) << "one click on \"?\" did not open the information window";
  EXPECT_TRUE(waitUntil([&] { return title() == "Brondavi (PAUSA)"; }, milliseconds(2000))) << title();
  // The game window's title says "(PAUSA)" now.
  const std::vector<Window> infoWindows = informationWindowsOnScreen();
  ASSERT_EQ(infoWindows.size(), 1u);
  const Window infoWindow = infoWindows[0];
  EXPECT_EQ(transientForOf(infoWindow), window_);
  save(grab(Rect{0, 0, 1280, 1024}), testName() + "-information");
  // At its own place; a window manager puts its frame's corner there.
  const Rect placed = geometryOf(frameOf(infoWindow));
  EXPECT_EQ(placed.x, 367);
  EXPECT_EQ(placed.y, 283);
  sendDelete(infoWindow);
  EXPECT_TRUE(waitUntil([&] { return title() == "Brondavi"; }, milliseconds(3000))) << title();
  EXPECT_TRUE(nextBoardChange()) << "the game did not resume";

  // Pressed on "?" and let go over the board: no command.
  movePointer(item.x + item.width / 2, item.y + item.height / 2);
  pumpFor(milliseconds(50));
  pressButton();
  pumpFor(milliseconds(100));
  const Rect boardArea = table_.extents();
  movePointer(boardArea.x + boardArea.width / 2, boardArea.y + boardArea.height / 2);
  pumpFor(milliseconds(100));
  releaseButton();
  EXPECT_FALSE(informationWindow(milliseconds(1500))) << "a drag off \"?\" opened the information window";
  EXPECT_EQ(title(), "Brondavi");
}

TEST_P(MenuByMouse, FileNuovaPartitaByMouseStartsAgain) {
  launch();
  ASSERT_TRUE(waitUntil([&] { return rowZeroHasALetter(); }, kTickWait));
  ASSERT_TRUE(nextBoardChange());
  pumpFor(milliseconds(50));
  typeLetter(lettersOf(board()).front().letter);
  ASSERT_TRUE(waitUntil([&] { return score_.name() != "0"; }, milliseconds(1500)));

  clickFileEntry("Nuova Partita");
  EXPECT_TRUE(waitUntil([&] { return score_.name() == "0"; }, milliseconds(2000)))
      << "the click on \"Nuova Partita\" did not start a new game; score " << score_.name();
  EXPECT_EQ(barValue(), 0);
  EXPECT_EQ(title(), "Brondavi");
  EXPECT_TRUE(waitUntil([&] { return rowZeroHasALetter(); }, kTickWait)) << "the new game does not run";
}

TEST_P(MenuByMouse, FileEsciByMouseAsksAndTheClickedAnswerDecides) {
  launch();
  clickFileEntry("Esci");
  Node question = waitForAlert();
  ASSERT_TRUE(question) << "the click on \"Esci\" asked nothing";
  EXPECT_EQ(question.name(), "CHIUSURA");
  ASSERT_TRUE(waitUntil([&] { return windowsTitled("CHIUSURA").size() == 1; }, milliseconds(2000)));
  const Window box = windowsTitled("CHIUSURA").front();
  EXPECT_EQ(transientForOf(box), window_);
  // Centred on the game window. GTK places the box's corner from the game
  // window's client area, and a window manager then hangs the box's title bar
  // above that corner, so the box may sit lower by its own title bar.
  const Rect game = geometryOf(window_), placed = geometryOf(box);
  const int titleBar = placed.y - geometryOf(frameOf(box)).y;
  EXPECT_NEAR(placed.x + placed.width / 2.0, game.x + game.width / 2.0, 1.0);
  EXPECT_NEAR(placed.y + placed.height / 2.0, game.y + game.height / 2.0 + titleBar, 1.0);
  save(grab(Rect{0, 0, 1280, 1024}), testName() + "-question");

  Node no = question.find(ATSPI_ROLE_PUSH_BUTTON, "No");
  ASSERT_TRUE(no);
  clickInBox(no, "CHIUSURA");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(waitUntil([&] { return alertGone(); }, milliseconds(3000))) << "the click on No did not answer";
  pumpFor(milliseconds(300));
  EXPECT_TRUE(game_.running());

  clickFileEntry("Esci");
  question = waitForAlert();
  ASSERT_TRUE(question) << "the second click on \"Esci\" asked nothing";
  const Node yes = question.find(ATSPI_ROLE_PUSH_BUTTON, "Yes");
  ASSERT_TRUE(yes);
  clickInBox(yes, "CHIUSURA");
  if (HasFatalFailure()) return;
  const int status = game_.waitExit(milliseconds(5000));
  ASSERT_NE(status, -1) << "the program did not end after Yes";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, MenuByMouse, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("UnderOpenbox") : std::string("WithoutWindowManager");
                         });

// --- Window managers -----------------------------------------------------------------

// A window manager as the desktop runs it; each reads what the game asks of its
// windows in its own way. Openbox takes the Motif hint for the decorations
// alone (it offers minimising and full screen all the same), and KWin, Plasma's,
// offers minimising whatever it is told; which is theirs to do. Metacity, the window manager of GNOME's
// flashback session and the forerunner of mutter, follows the hint. KWin's
// global shortcuts (Alt+F4 among them) live in a daemon that it starts on its
// D-Bus session, which must know the display: it has a session of its own,
// which ends with it.
struct Manager {
  const char* name;
  std::vector<std::string> command;
  // What it offers whatever the hints say, which is its own affair.
  std::set<std::string> offersAnyway;
  std::map<std::string, std::string> env;
};

void PrintTo(const Manager& manager, std::ostream* out) { *out << manager.name; }

// The major version of the KWin installed, from its Debian package
// ("4:5.27.5-2" is 5); 0 when it cannot be told.
int kwinMajorVersion() {
  gchar* out = nullptr;
  int major = 0;
  if (g_spawn_command_line_sync("dpkg-query -W -f=${Version} kwin-x11", &out, nullptr, nullptr, nullptr) && out) {
    const char* version = std::strchr(out, ':');
    major = std::atoi(version ? version + 1 : out);
  }
  g_free(out);
  return major;
}

class WindowManagers : public Brondavi, public ::testing::WithParamInterface<Manager> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(windowManager_.start(logPath(testName() + "-wm"), GetParam().command, GetParam().env))
        << GetParam().name << " did not start";
  }
  void TearDown() override {
    Brondavi::TearDown();
    if (other_) XDestroyWindow(world().x(), other_);
    XSync(world().x(), False);
  }

  // The actions the window manager offers for `window`, once it has said.
  std::set<std::string> offered(Window window) {
    std::vector<std::string> actions;
    waitUntil([&] { return !(actions = atomNames(window, "_NET_WM_ALLOWED_ACTIONS")).empty(); }, milliseconds(3000));
    return {actions.begin(), actions.end()};
  }

  // Each window offers moving and closing, and nothing that would change its
  // size or hide it, but for what the manager offers whatever it is told.
  void expectMovingAndClosing(Window window, const std::string& which) {
    SCOPED_TRACE(which);
    const std::set<std::string> actions = offered(window);
    ASSERT_FALSE(actions.empty()) << "the window manager offers nothing for the window";
    EXPECT_TRUE(actions.count("_NET_WM_ACTION_MOVE"));
    EXPECT_TRUE(actions.count("_NET_WM_ACTION_CLOSE"));
    for (const char* action : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                               "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN"})
      EXPECT_TRUE(!actions.count(action) || GetParam().offersAnyway.count(action)) << "offered: " << action;
  }

  // The information window, once a window other than the game window has that title.
  Window informationWindow() {
    Window info = 0;
    waitUntil(
        [&] {
          for (const Window w : windowsTitled("Brondavi"))
            if (w != window_) info = w;
          return info != 0;
        },
        milliseconds(3000));
    return info;
  }

  bool activeBecomes(Window window) {
    return waitUntil([&] { return activeWindow() == window; }, milliseconds(3000));
  }

  // Another program's window, which the player clicks to take the keyboard away.
  void clickAnotherProgram() {
    Display* d = world().x();
    if (!other_) {
      other_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 900, 700, 300, 250, 0, 0, 0x3050A0);
      XStoreName(d, other_, "Another program");
      XWMHints hints{};
      hints.flags = InputHint;
      hints.input = True;
      XSetWMHints(d, other_, &hints);
      // At its own place, well away from the game, where the manager keeps it.
      XSizeHints place{};
      place.flags = USPosition | PPosition;
      place.x = 900;
      place.y = 700;
      XSetWMNormalHints(d, other_, &place);
      XMapWindow(d, other_);
      XSync(d, False);
      ASSERT_TRUE(waitUntil([&] { return !windowsTitled("Another program").empty(); }, milliseconds(3000)));
    }
    clickAt(geometryOf(other_));
    ASSERT_TRUE(activeBecomes(other_)) << "the other program did not take the keyboard; active: " << activeWindow();
    // A manager that takes the clicks on inactive windows for itself (KWin)
    // sets that up a moment after the keyboard has moved; a person's next
    // click comes later than that.
    pumpFor(milliseconds(300));
  }

  // The window as the screen holds it: the window manager's frame round it.
  static Rect frameOf(Window window) {
    Window w = window;
    for (;;) {
      Window root = 0, parent = 0, *kids = nullptr;
      unsigned count = 0;
      if (!XQueryTree(world().x(), w, &root, &parent, &kids, &count)) break;
      if (kids) XFree(kids);
      if (parent == root || parent == 0) break;
      w = parent;
    }
    return geometryOf(w);
  }

  // A click on the window's close button: the right-most button of the title
  // bar above it, as every one of these managers draws it by default.
  void clickCloseButton(Window window) {
    const Rect frame = frameOf(window), client = geometryOf(window);
    const int titleBar = client.y - frame.y;
    ASSERT_GT(titleBar, 8) << "the window has no title bar";
    save(grab(Rect{frame.x, frame.y, frame.width, titleBar}), testName() + "-title-bar");
    clickAt(Rect{frame.x + frame.width - titleBar, frame.y, titleBar, titleBar});
  }

  // Alt+F4 at the window that has the keyboard.
  void altF4() { tapKeycode(keycodeOf(XK_F4), {XK_Alt_L}); }

  WindowManager windowManager_;
  Window other_ = 0;
};

TEST_P(WindowManagers, EachWindowIsOfItsOwnTypeAndOffersMovingAndClosingAndTheInformationWindowOpensActive) {
  launch();
  ASSERT_TRUE(activeBecomes(window_)) << "the game window did not open active";
  expectMovingAndClosing(window_, "the game window");
  const std::vector<std::string> normal{"_NET_WM_WINDOW_TYPE_NORMAL"}, dialog{"_NET_WM_WINDOW_TYPE_DIALOG"};
  EXPECT_EQ(atomNames(window_, "_NET_WM_WINDOW_TYPE"), normal);

  clickAt(menuItem("?").extents());
  const Window info = informationWindow();
  ASSERT_NE(info, 0u) << "one click on \"?\" did not open the information window";
  // Active as it opens: its title bar says so, and the keys go to it.
  EXPECT_TRUE(activeBecomes(info)) << "the information window opened without the focus; active: " << activeWindow();
  expectMovingAndClosing(info, "the information window");
  EXPECT_EQ(atomNames(info, "_NET_WM_WINDOW_TYPE"), dialog);
  save(grab(Rect{0, 0, 1280, 1024}), testName() + "-information");
  sendDelete(info);
  EXPECT_TRUE(waitUntil([&] { return title() == "Brondavi"; }, milliseconds(3000))) << title();

  // Where the manager minimises all the same, the game plays on unseen, as the
  // README says: the clock goes on and the title stays as it was.
  if (!GetParam().offersAnyway.count("_NET_WM_ACTION_MINIMIZE")) return;
  askToMinimise(window_);
  ASSERT_TRUE(waitUntil([&] { return windowsTitled("Brondavi").empty(); }, milliseconds(3000)))
      << "the manager did not minimise the game window";
  EXPECT_TRUE(nextBoardChange()) << "the minimised game stopped";
  EXPECT_EQ(title(), "Brondavi");
}

TEST_P(WindowManagers, AClickAnywhereInTheGameGivesItTheKeyboard) {
  launch();
  ASSERT_TRUE(activeBecomes(window_)) << "the game window did not open active";
  const Node menuBar = frame_.find(ATSPI_ROLE_MENU_BAR, {}, true);
  ASSERT_TRUE(menuBar);
  const Rect bar = menuBar.extents();
  // The pause keys say where the keyboard is: F1 and F2 by turns, each after
  // a click somewhere in the game with another program active.
  const struct {
    const char* what;
    Rect area;
  } spots[] = {
      {"the board", table_.extents()},
      {"the menu bar, right of its items", Rect{bar.x + bar.width - 100, bar.y, 80, bar.height}},
      {"the score", score_.extents()},
  };
  bool paused = false;
  for (const auto& spot : spots) {
    SCOPED_TRACE(spot.what);
    clickAnotherProgram();
    if (HasFatalFailure()) return;
    clickAt(spot.area);
    EXPECT_TRUE(activeBecomes(window_)) << "the click did not give the game the keyboard; active: " << activeWindow();
    paused = !paused;
    tapKeycode(keycodeOf(paused ? XK_F1 : XK_F2));
    const std::string expected = paused ? "Brondavi (PAUSA)" : "Brondavi";
    EXPECT_TRUE(waitUntil([&] { return title() == expected; }, milliseconds(2000)))
        << "the pause key went elsewhere; title " << title();
  }

  // "?" clicked from another program opens with the keyboard: F2 there ends
  // the pause that it made, while it stays open.
  clickAnotherProgram();
  if (HasFatalFailure()) return;
  clickAt(menuItem("?").extents());
  const Window info = informationWindow();
  ASSERT_NE(info, 0u) << "the click on \"?\" did not open the information window";
  EXPECT_TRUE(activeBecomes(info)) << "the information window opened without the keyboard; active: " << activeWindow();
  ASSERT_TRUE(waitUntil([&] { return title() == "Brondavi (PAUSA)"; }, milliseconds(2000))) << title();
  tapKeycode(keycodeOf(XK_F2));
  EXPECT_TRUE(waitUntil([&] { return title() == "Brondavi"; }, milliseconds(2000)))
      << "F2 did not reach the information window; title " << title();
  sendDelete(info);
}

TEST_P(WindowManagers, EveryWayOfClosingClosesTheInformationWindowAndAsksBeforeTheGameEnds) {
  // FIXME: KWin 6 keeps its global shortcuts, Alt+F4 among them, in
  // kglobalacceld, which kwin_x11 alone does not start, and a click on the
  // closing question's No did not reach the box there. Until the suite runs
  // KWin 6 as Plasma does, this holds for KWin 5 (Debian 12) alone.
  if (const int major = kwinMajorVersion(); std::string(GetParam().name) == "KWin" && major >= 6)
    GTEST_SKIP() << "KWin " << major << " without kglobalacceld: no Alt+F4";
  launch();
  ASSERT_TRUE(activeBecomes(window_)) << "the game window did not open active";
  const struct {
    const char* what;
    std::function<void(Window)> close;
  } ways[] = {
      {"its close button", [&](Window w) { clickCloseButton(w); }},
      {"Alt+F4", [&](Window) { altF4(); }},
      {"another client's close request", [](Window w) { askToClose(w); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    clickAt(menuItem("?").extents());
    const Window info = informationWindow();
    ASSERT_NE(info, 0u) << "the click on \"?\" did not open the information window";
    ASSERT_TRUE(activeBecomes(info)) << "active: " << activeWindow();
    ASSERT_TRUE(waitUntil([&] { return title() == "Brondavi (PAUSA)"; }, milliseconds(2000))) << title();
    way.close(info);
    EXPECT_TRUE(waitUntil([&] { return title() == "Brondavi"; }, milliseconds(3000)))
        << "the information window did not close; title " << title();
    EXPECT_TRUE(waitUntil([&] { return informationWindow() == 0; }, milliseconds(3000)));
  }

  for (std::size_t i = 0; i < std::size(ways); ++i) {
    SCOPED_TRACE(ways[i].what);
    const bool last = i + 1 == std::size(ways);
    // The game window has the keyboard, as after a click on it.
    clickAt(table_.extents());
    ASSERT_TRUE(activeBecomes(window_)) << "active: " << activeWindow();
    ways[i].close(window_);
    const Node question = waitForAlert();
    ASSERT_TRUE(question) << "no closing question";
    EXPECT_EQ(question.name(), "CHIUSURA");
    // The player answers once the manager has given the question the
    // keyboard: until then a loaded manager may still be taking the box in,
    // and a click may not reach it.
    std::vector<Window> boxes;
    ASSERT_TRUE(waitUntil([&] { return (boxes = windowsTitled("CHIUSURA")).size() == 1; }, milliseconds(3000)));
    ASSERT_TRUE(activeBecomes(boxes[0])) << "the closing question opened without the keyboard; active: "
                                         << activeWindow();
    const Node answer = question.find(ATSPI_ROLE_PUSH_BUTTON, last ? "Yes" : "No");
    ASSERT_TRUE(answer);
    clickInBox(answer, "CHIUSURA");
    if (HasFatalFailure()) return;
    if (last) break;
    EXPECT_TRUE(waitUntil([&] { return alertGone(); }, milliseconds(3000))) << "the click on No did not answer";
    EXPECT_TRUE(game_.running());
  }
  const int status = game_.waitExit(milliseconds(5000));
  ASSERT_NE(status, -1) << "the program did not end after Yes";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowManagers,
    ::testing::Values(Manager{"Openbox",
                              {"openbox", "--sm-disable"},
                              {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_FULLSCREEN"},
                              {}},
                      Manager{"Metacity", {"metacity", "--sm-disable", "--no-composite"}, {}, {}},
                      Manager{"KWin",
                              {"dbus-run-session", "--", "kwin_x11"},
                              {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_FULLSCREEN"},
                              {{"KWIN_COMPOSE", "N"}}}),
    [](const auto& info) { return std::string(info.param.name); });

class WorldEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A part of the suite that runs beside the rest keeps its servers' logs apart.
    const char* logs = std::getenv("E2E_WORLD_LOGS");
    ASSERT_TRUE(world().start(logs && *logs ? logs : E2E_SHOT_DIR)) << "could not start Xvfb, D-Bus and the AT-SPI bus";
    boardChanges = new EventCounter("object:visible-data-changed");
    nameChanges = new EventCounter("object:property-change:accessible-name");
    pumpFor(milliseconds(300));
  }
  void TearDown() override {
    delete boardChanges;
    delete nameChanges;
    boardChanges = nameChanges = nullptr;
    world().stop();
    EXPECT_TRUE(world().allStopped()) << "the suite left processes running";
  }
};

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new e2e::WorldEnvironment);
  return RUN_ALL_TESTS();
}
