// The GTK 3 build on a Wayland compositor with no X server at all: sway on
// its headless backend (support/sway.h), the game through GDK's Wayland
// backend, keys and clicks through the compositor's own seat, and the game
// read back through sway's tree (its windows, their titles and sizes) and the
// accessibility tree (the board, the score, the boxes), which GTK 3 joins
// by itself.
#include <atspi/atspi.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "e2e/world.h"
#include "support/accessibility_bus.h"
#include "support/sway.h"

namespace e2e {
namespace {

using testing_support::HeadlessSway;
using namespace std::chrono_literals;

constexpr int kCols = 8;
constexpr int kRows = 16;
constexpr milliseconds kTickWait{4000};
const char* const kPausa = " (PAUSA)";

std::string logPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(E2E_SHOT_DIR) + "/wayland-" + (info ? info->name() : "test") + "-" + name + ".log";
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The accessibility bus on the test's session bus, and a listener for the
// board's changes, so that the game's bridge knows that someone listens.
EventCounter* boardChanges = nullptr;

class AccessibilityEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::filesystem::create_directories(E2E_SHOT_DIR);
    std::string problem;
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(session) << "no session bus: run the test through private-session";
    ASSERT_TRUE(testing_support::startAccessibilityBus(launcher_, {{"DISPLAY", ""}, {"DBUS_SESSION_BUS_ADDRESS", session}},
                                                      std::string(E2E_SHOT_DIR) + "/wayland-at-spi.log", problem))
        << problem;
    ASSERT_GE(atspi_init(), 0);
    atspi_set_timeout(5000, 15000);
    boardChanges = new EventCounter("object:visible-data-changed");
    pumpFor(300ms);
  }
  void TearDown() override {
    delete boardChanges;
    boardChanges = nullptr;
    atspi_exit();
    launcher_.stop();
  }

 private:
  testing_support::Process launcher_;
};

class WaylandGame : public ::testing::Test {
 protected:
  void TearDown() override {
    game_.stop();
    EXPECT_FALSE(game_.groupAlive()) << "the game left processes behind";
  }

  void startSway(const HeadlessSway::Options& options) {
    HeadlessSway::Options logged = options;
    logged.log = logPath("sway");
    ASSERT_TRUE(sway_.start(logged)) << sway_.error();
  }
  void startSway() { startSway(HeadlessSway::Options()); }

  // The game's environment on the compositor: GDK's Wayland backend alone, and
  // the accessibility bridge that GTK 3 loads by itself.
  std::map<std::string, std::string> gameEnvironment() const {
    auto env = sway_.clientEnvironment();
    env.insert({{"NO_AT_BRIDGE", ""}, {"GTK_MODULES", ""}, {"LC_ALL", "C.UTF-8"}, {"LANGUAGE", ""}});
    return env;
  }

  // Starts the game and waits for its window and its accessible objects.
  void launch(const std::vector<std::string>& argv = {BRONDAVI_BINARY}) {
    ASSERT_TRUE(game_.start(argv, gameEnvironment(), logPath("game")));
    const auto window = sway_.waitForWindow(game_.pid(), "Brondavi", 15s);
    ASSERT_TRUE(window) << "the game window did not appear on the compositor:\n" << readAll(logPath("game"));
    window_ = *window;
    app_ = applicationOf(game_.pid(), 15000ms);
    ASSERT_TRUE(app_) << "the game did not join the accessibility bus";
    ASSERT_TRUE(waitUntil([&] { return bool(frame_ = app_.find(ATSPI_ROLE_FRAME, "Brondavi")); }, 5000ms));
    table_ = frame_.find(ATSPI_ROLE_TABLE, {}, true);
    ASSERT_TRUE(table_) << "the board is not a table";
    for (const Node& label : frame_.findAll(ATSPI_ROLE_LABEL)) {
      const std::string name = label.name();
      if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(c); }))
        score_ = label;
    }
    ASSERT_TRUE(score_) << "no score label";
  }

  // The windows of the game that sway shows.
  std::vector<HeadlessSway::Window> gameWindows() {
    std::vector<HeadlessSway::Window> mine;
    for (const auto& w : sway_.windows())
      if (w.pid == game_.pid()) mine.push_back(w);
    return mine;
  }

  // The game window's title as the compositor has it.
  std::string title() {
    for (const auto& w : gameWindows())
      if (w.id == window_.id) return w.title;
    return {};
  }

  bool titleBecomes(const std::string& wanted, milliseconds timeout = 3000ms) {
    return waitUntil([&] { return title() == wanted; }, timeout);
  }

  // The letters on the board, from the accessibility tree: each cell's name.
  std::string letters() const {
    std::string found;
    for (const Node& cell : table_.children()) {
      const std::string name = cell.name();
      if (!name.empty()) found += name[0];
    }
    return found;
  }

  // The board's cells, row after row.
  std::vector<std::string> board() const {
    std::vector<std::string> cells;
    for (const Node& cell : table_.children()) cells.push_back(cell.name());
    return cells;
  }

  int score() const { return std::atoi(score_.name().c_str()); }

  // The keys of the letters on the board, each once, as a player types them.
  std::string keysForTheBoard() const {
    std::set<char> keys;
    for (const char c : letters()) keys.insert(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return std::string(keys.begin(), keys.end());
  }

  // Where `node` is in the compositor's layout. A Wayland client knows no
  // place on the screen: GTK 3 gives as an object's screen place its place
  // from its toplevel's corner, a popup menu's items as the popup lies from
  // it too, so the toplevel as sway placed it, `in`, gives the rest.
  Rect placeOf(const Node& node, const HeadlessSway::Window& in) const {
    AtspiComponent* component = atspi_accessible_get_component_iface(node.get());
    Rect r;
    if (!component) return r;
    if (AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
      r = {in.rect.x + box->x, in.rect.y + box->y, box->width, box->height};
      g_free(box);
    }
    g_object_unref(component);
    return r;
  }

  void clickOn(const Node& node, const HeadlessSway::Window& in) {
    const Rect r = placeOf(node, in);
    ASSERT_GT(r.width, 0) << "\"" << node.name() << "\" has no place";
    ASSERT_TRUE(sway_.click(r.x + r.width / 2, r.y + r.height / 2)) << sway_.error();
  }

  // An item with a submenu is a menu itself.
  Node menuItem(const std::string& name) const {
    Node item = frame_.find(ATSPI_ROLE_MENU_ITEM, name);
    return item ? item : frame_.find(ATSPI_ROLE_MENU, name);
  }

  // Opens "File" with a click and clicks its entry `name` once it shows.
  void clickFileEntry(const std::string& name) {
    clickOn(menuItem("File"), window_);
    Node entry;
    ASSERT_TRUE(waitUntil(
        [&] {
          entry = menuItem(name);
          return entry && entry.hasState(ATSPI_STATE_SHOWING) && placeOf(entry, window_).width > 0;
        },
        3000ms))
        << "the File menu did not open";
    // GTK takes a release that comes within half a second of the click that
    // opened the menu for the end of that click, not for a choice.
    pumpFor(600ms);
    clickOn(entry, window_);
  }

  // The box (message or question) that the game shows, once sway shows it too.
  Node waitForBox(HeadlessSway::Window& onScreen, milliseconds timeout = 5000ms) {
    Node alert;
    waitUntil(
        [&] {
          alert = app_.find(ATSPI_ROLE_ALERT, {}, true);
          if (!alert) return false;
          for (const auto& w : gameWindows())
            if (w.id != window_.id) onScreen = w;
          return onScreen.id != 0;
        },
        timeout);
    return alert;
  }

  bool boxGone() {
    return waitUntil([&] { return !app_.find(ATSPI_ROLE_ALERT, {}, true) && gameWindows().size() == 1; }, 3000ms);
  }

  // Types what removes every letter now on the board; false if the keys did not go.
  bool typeTheBoard() {
    const std::string keys = keysForTheBoard();
    return keys.empty() || sway_.type(keys);
  }

  HeadlessSway sway_;
  Process game_;
  HeadlessSway::Window window_;
  Node app_, frame_, table_, score_;
};

TEST_F(WaylandGame, TypedLettersScoreAndF1PausesTheGameUntilF2) {
  startSway();
  launch();
  ASSERT_TRUE(waitUntil([&] { return !letters().empty(); }, kTickWait)) << "no letter came";
  EXPECT_EQ(title(), "Brondavi");
  ASSERT_TRUE(typeTheBoard()) << sway_.error();
  ASSERT_TRUE(waitUntil([&] { return score() > 0; }, 3000ms)) << "typing \"" << keysForTheBoard()
                                                               << "\" scored nothing";

  ASSERT_TRUE(sway_.key("F1")) << sway_.error();
  ASSERT_TRUE(titleBecomes(std::string("Brondavi") + kPausa)) << "the title is \"" << title() << "\"";
  // The hits' own changes to the board come in first.
  pumpFor(500ms);
  const int ticks = boardChanges->count(ATSPI_ROLE_TABLE);
  const std::vector<std::string> paused = board();
  pumpFor(kTickWait);
  EXPECT_EQ(boardChanges->count(ATSPI_ROLE_TABLE), ticks) << "the board moved during the pause";
  EXPECT_EQ(board(), paused) << "the board moved during the pause";
  ASSERT_TRUE(sway_.key("F2")) << sway_.error();
  EXPECT_TRUE(titleBecomes("Brondavi")) << "the title is \"" << title() << "\"";
  EXPECT_TRUE(waitUntil([&] { return boardChanges->count(ATSPI_ROLE_TABLE) > ticks; }, kTickWait))
      << "the board did not move on after F2";
}

TEST_F(WaylandGame, AKeyOfTheRussianGroupPlaysTheLatinLetterOfItsKey) {
  HeadlessSway::Options options;
  options.layout = "us,ru";
  startSway(options);
  launch();
  ASSERT_TRUE(sway_.lockGroup(1)) << sway_.error();
  ASSERT_TRUE(waitUntil([&] { return !letters().empty(); }, kTickWait)) << "no letter came";
  ASSERT_TRUE(typeTheBoard()) << sway_.error();
  EXPECT_TRUE(waitUntil([&] { return score() > 0; }, 3000ms))
      << "the keys of \"" << keysForTheBoard() << "\" in the Russian group scored nothing";
}

TEST_F(WaylandGame, TheMenuByPointerTheInformationWindowAndClosingWithItsQuestion) {
  startSway();
  launch();
  // "?" opens the information window at one click, and pauses the game.
  clickOn(menuItem("?"), window_);
  HeadlessSway::Window info;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const auto& w : gameWindows())
          if (w.id != window_.id) info = w;
        return info.id != 0;
      },
      3000ms))
      << "the information window did not open";
  EXPECT_TRUE(titleBecomes(std::string("Brondavi") + kPausa)) << "the title is \"" << title() << "\"";
  // The compositor's close request closes it, as its close button would, and the game goes on.
  ASSERT_TRUE(sway_.command("[con_id=" + std::to_string(info.id) + "] kill")) << sway_.error();
  EXPECT_TRUE(waitUntil([&] { return gameWindows().size() == 1; }, 3000ms)) << "the information window stays";
  EXPECT_TRUE(titleBecomes("Brondavi")) << "the title is \"" << title() << "\"";

  // File, Esci asks; No keeps the game, Yes ends it.
  const struct {
    const char* answer;
    bool ends;
  } answers[] = {{"No", false}, {"Yes", true}};
  for (const auto& a : answers) {
    SCOPED_TRACE(a.answer);
    clickFileEntry("Esci");
    HeadlessSway::Window box;
    const Node question = waitForBox(box);
    ASSERT_TRUE(question) << "no closing question";
    EXPECT_TRUE(question.find(ATSPI_ROLE_LABEL, "Sei sicuro/a di voler abbandonare il programma?"));
    Node button;
    for (const Node& b : question.findAll(ATSPI_ROLE_PUSH_BUTTON)) {
      std::string name = b.name();
      name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
      if (name == a.answer) button = b;
    }
    ASSERT_TRUE(button) << "no button " << a.answer;
    clickOn(button, box);
    if (a.ends) {
      const int status = game_.waitExit(5000ms);
      ASSERT_NE(status, -1) << "the game did not end";
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    } else {
      EXPECT_TRUE(boxGone()) << "the box stays";
      EXPECT_TRUE(game_.running()) << "No ended the game";
    }
  }
}

// The game on a clock hurried to `pace` ms a tick (paced_game.cpp), for the boxes.
class PacedWaylandGame : public WaylandGame {
 protected:
  void launchPaced(int pace) {
    launch({BRONDAVI_PACED_BINARY, std::to_string(pace)});
    ASSERT_EQ(kill(game_.pid(), SIGUSR1), 0);
  }

  void answerTheBox(const std::string& text) {
    HeadlessSway::Window box;
    const Node alert = waitForBox(box, 60000ms);
    ASSERT_TRUE(alert) << "no box";
    EXPECT_TRUE(alert.find(ATSPI_ROLE_LABEL, text)) << "the box does not say \"" << text << "\"";
    const Node ok = alert.find(ATSPI_ROLE_PUSH_BUTTON, {}, true);
    ASSERT_TRUE(ok);
    clickOn(ok, box);
    EXPECT_TRUE(boxGone()) << "the box stays";
  }
};

TEST_F(PacedWaylandGame, AnUntypedLetterLosesTheGame) {
  startSway();
  launchPaced(30);
  answerTheBox("Hai perso!");
  EXPECT_TRUE(game_.running());
}

TEST_F(PacedWaylandGame, TypingEveryLetterWins) {
  startSway();
  launchPaced(80);
  const auto end = Clock::now() + 90s;
  Node alert;
  while (!(alert = app_.find(ATSPI_ROLE_ALERT, {}, true)) && Clock::now() < end) {
    ASSERT_TRUE(typeTheBoard()) << sway_.error();
    pumpFor(20ms);
  }
  ASSERT_TRUE(alert) << "no box within 90 s, at " << score() << " points";
  EXPECT_EQ(score(), 320);
  answerTheBox("HAI VINTO! COMPLIMENTI!");
}

TEST_F(WaylandGame, TheCompositorGoingAwayEndsTheGameWithAMessage) {
  startSway();
  launch();
  sway_.stop();
  const int status = game_.waitExit(10000ms);
  ASSERT_NE(status, -1) << "the game still runs without its compositor";
  EXPECT_TRUE(WIFEXITED(status)) << "the game ended by signal " << WTERMSIG(status);
  EXPECT_NE(WEXITSTATUS(status), 0);
  // GTK's own words, which differ by the moment the connection is found gone.
  EXPECT_THAT(readAll(logPath("game")),
              ::testing::AnyOf(::testing::HasSubstr("Wayland compositor"), ::testing::HasSubstr("display")))
      << "no message said why";
}

TEST_F(WaylandGame, WithoutADisplayToReachTheGameSaysWhatItTriedAndFails) {
  startSway();
  const std::string nowhere = sway_.display() + "-none";
  const struct {
    const char* what;
    std::string wayland;
    std::string said;
  } cases[] = {
      {"a Wayland display that no compositor serves", nowhere,
       "Wayland display \"" + nowhere + "\" (WAYLAND_DISPLAY) cannot be reached, and no X display is set (DISPLAY)"},
      {"no display at all", "", "no Wayland display is set (WAYLAND_DISPLAY), and no X display is set (DISPLAY)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto env = gameEnvironment();
    env["WAYLAND_DISPLAY"] = c.wayland;
    env["GDK_BACKEND"] = "";
    const std::string log = logPath(std::string("game-") + (c.wayland.empty() ? "none" : "nowhere"));
    std::remove(log.c_str());
    Process game;
    ASSERT_TRUE(game.start({BRONDAVI_BINARY}, env, log));
    const int status = game.waitExit(10000ms);
    ASSERT_NE(status, -1) << "the game still runs";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "status " << status;
    EXPECT_THAT(readAll(log), ::testing::HasSubstr("no display to show the game on: " + c.said));
  }
}

TEST_F(WaylandGame, AnOutputOfScaleTwoKeepsTheWindowsLogicalSize) {
  startSway();
  launch();
  const HeadlessSway::Rect plain = window_.rect;
  game_.stop();
  sway_.stop();
  // The same logical size as the plain output, in twice the device pixels.
  HeadlessSway::Options options;
  options.scale = 2;
  options.width = 2048;
  options.height = 1536;
  HeadlessSway scaled;
  options.log = logPath("sway-scaled");
  ASSERT_TRUE(scaled.start(options)) << scaled.error();
  Process game;
  auto env = scaled.clientEnvironment();
  env["LC_ALL"] = "C.UTF-8";
  ASSERT_TRUE(game.start({BRONDAVI_BINARY}, env, logPath("game-scaled")));
  const auto window = scaled.waitForWindow(game.pid(), "Brondavi", 15s);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->rect.width, plain.width);
  EXPECT_EQ(window->rect.height, plain.height);
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new e2e::AccessibilityEnvironment);
  return RUN_ALL_TESTS();
}
