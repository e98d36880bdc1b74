// The game played by ear: Debian's screen reader, Orca, runs beside the game on
// its default settings with a fresh home, and what it would have said is read
// back from its debug file, where every utterance is a "SPEECH OUTPUT" line
// with the time it was sent to the voice. Orca is started once for the whole
// game, which is played through its ticks, some hits, a pause, the
// information window, a loss and the closing question.
// GoogleTest goes before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "world.h"

namespace e2e {
namespace {

constexpr int kCols = 8;
constexpr int kTick = 1500;  // ms, the opening pace
constexpr milliseconds kTickWait{4000};

std::string logPath(const std::string& name) { return std::string(E2E_SHOT_DIR) + "/" + name; }

// Seconds since local midnight, the clock Orca's debug file is written in.
double timeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const double fraction =
      std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(seconds)).count();
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + fraction;
}

// There is no window manager here: as on a bare X server, the keyboard goes
// to the window under the pointer, so moving the pointer onto a window gives
// it the keys, as a person would at such a display.
void pointAt(Window window) {
  Display* d = world().x();
  const Rect r = geometryOf(window);
  XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
  XTestFakeMotionEvent(d, -1, r.x + r.width / 2, r.y + r.height / 2, CurrentTime);
  XSync(d, False);
}

// The viewable top-level window titled `title` other than `except`, or 0.
Window otherWindowTitled(const std::string& title, Window except) {
  for (Window w : windowsTitled(title))
    if (w != except) return w;
  return 0;
}

struct Utterance {
  double at;  // seconds since local midnight
  std::string text;
};

// The utterances of an Orca debug file, in order. A line reads
// "12:34:56.789012 - SPEECH OUTPUT: 'text'{voice}" or "... 'text' voice=...";
// a text with line breaks goes on in lines indented by 18 spaces.
std::vector<Utterance> utterancesIn(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!lines.empty() && line.rfind(std::string(18, ' '), 0) == 0 &&
        lines.back().find("SPEECH OUTPUT: '") != std::string::npos && lines.back().find("'{") == std::string::npos)
      lines.back() += "\n" + line.substr(18);
    else
      lines.push_back(line);
  }
  std::vector<Utterance> said;
  const std::string marker = " - SPEECH OUTPUT: '";
  for (const std::string& line : lines) {
    const auto at = line.find(marker);
    int h = 0, m = 0;
    double s = 0;
    if (at == std::string::npos || std::sscanf(line.c_str(), "%d:%d:%lf", &h, &m, &s) != 3) continue;
    const std::size_t start = at + marker.size();
    std::size_t end = line.rfind("'{");
    if (end == std::string::npos || end < start) end = line.rfind("' {");
    if (end == std::string::npos || end < start) end = line.rfind("' voice=");
    if (end == std::string::npos || end < start) end = line.rfind('\'');
    if (end == std::string::npos || end < start) continue;
    std::string text = line.substr(start, end - start);
    // Orca ends a phrase with a full stop where it pauses.
    if (!text.empty() && text.back() == '.' && text.size() > 1 && std::isalnum(static_cast<unsigned char>(text[text.size() - 2])))
      text.pop_back();
    said.push_back({h * 3600 + m * 60 + s, text});
  }
  return said;
}

// What the scenario did, for the checks on what was said.
struct Event {
  std::string what;      // for the failure message
  double at;             // when the suite saw it happen
  std::string expected;  // what Orca should say for it
  double within;         // seconds after `at`
  double before = 0.3;   // Orca may hear of it a moment before the suite does
};

std::string listOf(const std::vector<Utterance>& said, double from, double to) {
  std::ostringstream text;
  for (const Utterance& u : said)
    if (u.at >= from && u.at <= to) text << "\n  +" << (u.at - from) << " s '" << u.text << "'";
  return text.str();
}

class ScreenReader : public ::testing::Test {
 protected:
  void TearDown() override {
    game_.stop();
    orca_.stop();
  }

  // Orca on its default settings: a home of its own with nothing in it.
  void startOrca() {
    home_ = logPath("orca-home");
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_ + "/runtime");
    std::filesystem::permissions(home_ + "/runtime", std::filesystem::perms::owner_all);
    debugFile_ = logPath("orca-debug.log");
    std::filesystem::remove(debugFile_);
    ASSERT_TRUE(orca_.start({"orca", "--replace", "--debug-file", debugFile_},
                            {{"DISPLAY", world().display()},
                             {"DBUS_SESSION_BUS_ADDRESS", world().busAddress()},
                             {"HOME", home_},
                             {"XDG_RUNTIME_DIR", home_ + "/runtime"},
                             {"XDG_CONFIG_HOME", ""},
                             {"XDG_DATA_HOME", ""},
                             {"XDG_CACHE_HOME", ""},
                             {"LC_ALL", "C.UTF-8"},
                             {"LANGUAGE", ""}},
                            logPath("orca.log")));
    // Orca is ready once it listens on the accessibility bus: it is an
    // application there itself.
    ASSERT_TRUE(applicationOf(orca_.pid(), milliseconds(30000))) << "Orca did not join the accessibility bus";
    pumpFor(milliseconds(1000));
  }

  // Ends Orca the way a desktop does, so that it writes out its debug file.
  std::vector<Utterance> stopOrca() {
    kill(orca_.pid(), SIGTERM);
    EXPECT_NE(orca_.waitExit(milliseconds(15000)), -1) << "Orca did not end on SIGTERM";
    orca_.stop();
    return utterancesIn(debugFile_);
  }

  void launch() {
    ASSERT_TRUE(game_.start({BRONDAVI_BINARY},
                            gameEnvironment(), logPath("screen-reader-game.log")));
    ASSERT_TRUE(waitUntil([&] { return !windowsTitled("Brondavi").empty(); }, milliseconds(15000)));
    window_ = windowsTitled("Brondavi").front();
    app_ = applicationOf(game_.pid(), milliseconds(15000));
    ASSERT_TRUE(app_);
    ASSERT_TRUE(waitUntil([&] { return bool(frame_ = app_.find(ATSPI_ROLE_FRAME, "Brondavi")); }, milliseconds(5000)));
    table_ = frame_.find(ATSPI_ROLE_TABLE, {}, true);
    ASSERT_TRUE(table_);
    for (const Node& label : frame_.findAll(ATSPI_ROLE_LABEL)) {
      const std::string name = label.name();
      if (name == " " || name == "0") score_ = label;
    }
    ASSERT_TRUE(score_);
    pointAt(window_);
  }

  std::string cell(int col, int row) const {
    AtspiTable* table = atspi_accessible_get_table_iface(table_.get());
    Node node(table ? atspi_table_get_accessible_at(table, row, col, nullptr) : nullptr);
    if (table) g_object_unref(table);
    return node.name();
  }

  // Waits for the next tick and notes the letter it dropped, if any.
  bool tick() {
    const int before = ticks_;
    if (!waitUntil([&] { return ticks_ > before; }, kTickWait)) return false;
    noteTick();
    return true;
  }

  void noteTick() {
    const double at = tickAt_;
    pumpFor(milliseconds(50));
    for (int c = 0; c < kCols; ++c) {
      const std::string letter = cell(c, 0);
      if (letter.empty()) continue;
      events_.push_back({"tick " + std::to_string(ticks_) + ": " + letter, at, letter, kTick / 1000.0});
      events_.push_back({"its column", at, "colonna " + std::to_string(c + 1), kTick / 1000.0});
    }
  }

  std::vector<char> lettersOnBoard() const {
    std::vector<char> letters;
    for (const Node& c : table_.children()) {
      const std::string name = c.name();
      if (!name.empty()) letters.push_back(name[0]);
    }
    return letters;
  }


  Process orca_, game_;
  std::string home_, debugFile_;
  Window window_ = 0;
  Node app_, frame_, table_, score_;
  // The board's changes as they come, for the whole suite: the listener is
  // never taken back, since deregistering a type of event that the other
  // tests listen to as well stops it for them too.
  static inline int ticks_ = 0;
  static inline double tickAt_ = 0;
  static void onBoardChange(AtspiEvent* event, void*) {
    if (event->source && atspi_accessible_get_role(event->source, nullptr) == ATSPI_ROLE_TABLE) {
      ++ticks_;
      tickAt_ = timeOfDay();
    }
    g_boxed_free(atspi_event_get_type(), event);
  }
  static void listenToTheBoard() {
    static AtspiEventListener* listener = [] {
      AtspiEventListener* l = atspi_event_listener_new(onBoardChange, nullptr, nullptr);
      atspi_event_listener_register(l, "object:visible-data-changed", nullptr);
      return l;
    }();
    (void)listener;
  }
  std::vector<Event> events_;
};

TEST_F(ScreenReader, OrcaSpeaksEveryLetterScoreAndMessageOnceAndInTime) {
  listenToTheBoard();
  startOrca();
  if (HasFatalFailure()) return;
  launch();
  if (HasFatalFailure()) return;

  // A few ticks.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tick()) << "no tick " << i + 1;

  // Two hits, one key each; every hit is followed by the new score.
  int score = 0;
  std::set<char> typed;
  for (char letter : lettersOnBoard()) {
    if (typed.size() == 2) break;
    if (!typed.insert(letter).second) continue;
    const std::vector<char> board = lettersOnBoard();
    const int copies = static_cast<int>(std::count(board.begin(), board.end(), letter));
    score += std::min(copies, 2);
    tapKeycode(keycodeOf(XK_a + static_cast<unsigned long>(letter - 'A')));
    ASSERT_TRUE(waitUntil([&] { return score_.name() == std::to_string(score); }, milliseconds(1500)))
        << "the hit on " << letter << " left the score at " << score_.name();
    events_.push_back({std::string("hit on ") + letter, timeOfDay(), "Punteggio: " + std::to_string(score), 1.0});
    // The hit's own change of the board is not a tick.
    pumpFor(milliseconds(200));
  }
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(tick());

  // Pause and resume. Orca 43 misses a change of the window's title that
  // comes while it is still busy with the last letter (it notes the title as
  // it is once it has read the letter, and then takes the change for no
  // change), so the pause comes late in a tick, before the next one.
  ASSERT_TRUE(tick());
  pumpFor(milliseconds(1100));
  tapKeycode(keycodeOf(XK_F1));
  ASSERT_TRUE(waitUntil([&] { return titleOf(window_) == "Brondavi (PAUSA)"; }, milliseconds(2000)));
  events_.push_back({"F1", timeOfDay(), "Brondavi (PAUSA)", 1.0});
  pumpFor(milliseconds(1500));
  tapKeycode(keycodeOf(XK_F2));
  ASSERT_TRUE(waitUntil([&] { return titleOf(window_) == "Brondavi"; }, milliseconds(2000)));
  events_.push_back({"F2", timeOfDay(), "Brondavi", 1.0});
  ASSERT_TRUE(tick());

  // The information window.
  Node item = frame_.find(ATSPI_ROLE_MENU_ITEM, "?");
  if (!item) item = frame_.find(ATSPI_ROLE_MENU, "?");
  ASSERT_TRUE(item.doAction("click"));
  ASSERT_TRUE(waitUntil([&] { return titleOf(window_) == "Brondavi (PAUSA)"; }, milliseconds(3000)));
  Window info = 0;
  ASSERT_TRUE(waitUntil([&] { return (info = otherWindowTitled("Brondavi", window_)) != 0; }, milliseconds(3000)))
      << "no information window";
  const double infoAt = timeOfDay();
  pointAt(info);
  pumpFor(milliseconds(2500));
  sendDelete(info);
  ASSERT_TRUE(waitUntil([&] { return titleOf(window_) == "Brondavi"; }, milliseconds(3000)));
  pointAt(window_);

  // The loss: untouched, the first letter still on the board reaches the
  // bottom row and the next tick ends the game.
  Node alert;
  for (int i = 0; i < 20 && !alert; ++i) {
    const int before = ticks_;
    ASSERT_TRUE(waitUntil([&] { return ticks_ > before || (alert = app_.find(ATSPI_ROLE_ALERT, {}, true)); }, kTickWait))
        << "neither a tick nor a loss";
    if (!alert) noteTick();
  }
  ASSERT_TRUE(alert) << "no loss";
  const double lossAt = timeOfDay();
  ASSERT_TRUE(alert.find(ATSPI_ROLE_LABEL, "Hai perso!"));
  Window box = 0;
  ASSERT_TRUE(waitUntil([&] { return (box = otherWindowTitled("", window_)) != 0; }, milliseconds(3000)));
  pointAt(box);
  events_.push_back({"the loss", lossAt, "Hai perso!", 1.5, 1.0});
  pumpFor(milliseconds(1500));
  const Node ok = alert.find(ATSPI_ROLE_PUSH_BUTTON, "OK");
  ASSERT_TRUE(ok && ok.doAction("click"));
  ASSERT_TRUE(waitUntil([&] { return !app_.find(ATSPI_ROLE_ALERT, {}, true); }, milliseconds(3000)));
  pointAt(window_);

  // The closing question, answered Yes.
  Node esci = frame_.find(ATSPI_ROLE_MENU_ITEM, "Esci");
  ASSERT_TRUE(esci.doAction("click"));
  Node question;
  ASSERT_TRUE(waitUntil([&] { return bool(question = app_.find(ATSPI_ROLE_ALERT, {}, true)); }, milliseconds(5000)));
  const double questionAt = timeOfDay();
  ASSERT_TRUE(waitUntil([&] { return (box = otherWindowTitled("CHIUSURA", window_)) != 0; }, milliseconds(3000)));
  pointAt(box);
  events_.push_back({"the closing question", questionAt, "Sei sicuro/a di voler abbandonare il programma?", 1.5, 1.0});
  pumpFor(milliseconds(1500));
  const Node yes = question.find(ATSPI_ROLE_PUSH_BUTTON, "Yes");
  ASSERT_TRUE(yes && yes.doAction("click"));
  EXPECT_NE(game_.waitExit(milliseconds(5000)), -1) << "the program did not end";

  const std::vector<Utterance> said = stopOrca();
  ASSERT_FALSE(said.empty()) << "Orca's debug file " << debugFile_ << " holds no speech";

  // A letter's time ends where the next tick's begins.
  for (std::size_t i = 0; i < events_.size(); ++i)
    for (std::size_t j = i + 1; j < events_.size() && events_[i].within == kTick / 1000.0; ++j)
      if (events_[j].what.rfind("tick", 0) == 0 && events_[j].at > events_[i].at) {
        events_[i].within = std::min(events_[i].within, events_[j].at - events_[i].at);
        break;
      }

  // Each event is spoken once, after it and within its time.
  for (const Event& e : events_) {
    SCOPED_TRACE(e.what);
    int times = 0;
    double first = -1;
    for (const Utterance& u : said) {
      if (u.text == e.expected && u.at >= e.at - e.before && u.at <= e.at + e.within) {
        if (!times++) first = u.at - e.at;
      }
    }
    EXPECT_EQ(times, 1) << "'" << e.expected << "' said " << times << " times within " << e.within
                        << " s; Orca said:" << listOf(said, e.at - e.before, e.at + e.within);
    if (times) std::printf("[ speech   ] %-28s '%s' after %.0f ms\n", e.what.c_str(), e.expected.c_str(), first * 1000);
  }
  // The information text, line by line as Orca reads a text box.
  std::string infoSaid;
  for (const Utterance& u : said)
    if (u.at >= infoAt - 0.3 && u.at <= infoAt + 2.5) infoSaid += u.text + "\n";
  EXPECT_NE(infoSaid.find("Software ludico realizzato da"), std::string::npos)
      << "Orca did not read the information text; it said:\n" << infoSaid;
}

}  // namespace
}  // namespace e2e
