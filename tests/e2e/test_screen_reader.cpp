// The game played by ear: Debian's screen reader, Orca, runs beside the game on
// its default settings with a fresh home, and what it would have said is read
// back from its debug file, where every utterance is a "SPEECH OUTPUT" line
// with the time it was sent to the voice. Orca is started once for the whole
// game, which is played through its ticks, some hits, a pause, the
// information window, a loss and the closing question. It runs where it sees
// only its own processes, so that it never meets the user's own screen reader.
// GoogleTest goes before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "world.h"

namespace e2e {
namespace {

constexpr int kCols = 8;
constexpr int kTick = 1500;  // ms, the opening pace
constexpr milliseconds kTickWait{4000};
// How long a player leaves a message box open, to hear it out before answering:
// long enough for an Orca that has fallen behind on a loaded machine.
constexpr milliseconds kReadingTime{3000};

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
// A box opens centred on the game window, under a pointer that is there
// already: the pointer comes onto it `fromOutside`, so that it enters it.
void pointAt(Window window, bool fromOutside = false) {
  Display* d = world().x();
  const Rect r = geometryOf(window);
  XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
  if (fromOutside) {
    XTestFakeMotionEvent(d, -1, 0, 0, CurrentTime);
    XSync(d, False);
  }
  XTestFakeMotionEvent(d, -1, r.x + r.width / 2, r.y + r.height / 2, CurrentTime);
  XSync(d, False);
}

// The viewable window titled `title` that opens over the game window
// `parent`, as a box or the information window does: transient for it.
// Windows inside a top-level window have no title either, and menus and
// tooltips, which bypass the window manager, none at all: neither is ever
// the window looked for.
Window windowOver(Window parent, const std::string& title) {
  for (Window w : windowsTitled(title)) {
    XWindowAttributes attrs;
    Window owner = 0;
    if (XGetWindowAttributes(world().x(), w, &attrs) && !attrs.override_redirect &&
        XGetTransientForHint(world().x(), w, &owner) && owner == parent)
      return w;
  }
  return 0;
}

// The state letter of process `pid` ('R', 'S', 'Z' for a zombie...), or 0 when
// there is no such process.
char stateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// The process named `name` among the descendants of `root`, or -1.
pid_t descendantNamed(pid_t root, const std::string& name) {
  std::map<pid_t, std::pair<pid_t, std::string>> processes;  // pid: parent, name
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string id = entry.path().filename();
    if (id.empty() || !std::isdigit(static_cast<unsigned char>(id[0]))) continue;
    std::ifstream in(entry.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    processes[std::stoi(id)] = {parent, line.substr(open + 1, close - open - 1)};
  }
  for (const auto& [pid, info] : processes) {
    if (info.second != name) continue;
    for (pid_t up = info.first; up > 1; up = processes.count(up) ? processes[up].first : 0)
      if (up == root) return pid;
  }
  return -1;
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

// What the scenario did, and what Orca is to say for it: each of `said`
// once, in that order, and besides them only what a screen reader says of a
// window that opens or gets the keyboard (`context`, each once at most). An
// event's time runs to the next event's.
struct Event {
  std::string what;  // for the failure message
  double at;         // when the suite saw it happen
  std::vector<std::string> said;
  std::vector<std::string> context = {};
  double before = 0.3;  // Orca may hear of it a moment before the suite does
};

// A key the suite pressed, which Orca echoes on its default settings.
struct Press {
  double at;
  std::string name;  // as Orca says it: "r", "F1"
};

std::string listOf(const std::vector<Utterance>& said, double from, double to) {
  std::ostringstream text;
  for (const Utterance& u : said)
    if (u.at >= from && u.at < to) text << "\n  +" << static_cast<int>((u.at - from) * 1000) << " ms '" << u.text << "'";
  return text.str();
}

std::string trimmed(const std::string& text) {
  const auto from = text.find_first_not_of(' ');
  const auto to = text.find_last_not_of(' ');
  return from == std::string::npos ? "" : text.substr(from, to - from + 1);
}

class ScreenReader : public ::testing::Test {
 protected:
  void TearDown() override {
    game_.stop();
    orca_.stop();
    usersOrca_.stop();
    deadOrca_.stop();
  }

  // The user's own screen reader, outside the scenario: a process named orca
  // of the same user, and a dead one that its parent has not reaped yet.
  // `orca --replace` kills the first and waits forever for the second to go.
  void startUsersOrcas() {
    const std::string dir = logPath("users-orca");
    std::filesystem::create_directories(dir);
    const std::string orca = dir + "/orca";
    std::filesystem::copy_file("/bin/sleep", orca, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(usersOrca_.start({orca, "600"}, {}, logPath("users-orca.log")));
    ASSERT_TRUE(deadOrca_.start({orca, "0"}, {}, logPath("dead-orca.log")));
    ASSERT_TRUE(waitUntil([&] { return stateOf(deadOrca_.pid()) == 'Z'; }, milliseconds(5000)))
        << "the dead Orca did not end";
    ASSERT_TRUE(waitUntil([&] { return stateOf(usersOrca_.pid()) == 'S'; }, milliseconds(5000)))
        << "the user's Orca did not start";
  }

  // Orca on its default settings: a home of its own with nothing in it. It
  // runs in a PID namespace of its own with /proc mounted afresh, where it
  // sees no other process of the user's: the Orca it looks for at start-up,
  // to give up if one runs, is never the user's, and no process of the user's
  // is signalled. Without root the namespace comes with a user namespace
  // where the user is root.
  void startOrca() {
    home_ = logPath(files_ + "orca-home");
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_ + "/runtime");
    std::filesystem::permissions(home_ + "/runtime", std::filesystem::perms::owner_all);
    debugFile_ = logPath(files_ + "orca-debug.log");
    std::filesystem::remove(debugFile_);
    // The new /proc goes over the old one once that is private to the new
    // mount namespace, so that it stays there. (unshare's own --mount-proc
    // makes the whole tree private first, which fails where the root is no
    // mount point, as in a chroot.)
    std::vector<std::string> argv = {"unshare"};
    if (geteuid() != 0) argv.push_back("--map-root-user");
    for (const char* arg : {"--pid", "--fork", "--mount", "--propagation", "unchanged", "--kill-child", "sh", "-c",
                            "mount --make-rprivate /proc && mount -t proc proc /proc && exec orca --debug-file \"$0\""})
      argv.push_back(arg);
    argv.push_back(debugFile_);
    ASSERT_TRUE(orca_.start(argv,
                            {{"DISPLAY", world().display()},
                             {"DBUS_SESSION_BUS_ADDRESS", world().busAddress()},
                             {"HOME", home_},
                             {"XDG_RUNTIME_DIR", home_ + "/runtime"},
                             {"XDG_CONFIG_HOME", ""},
                             {"XDG_DATA_HOME", ""},
                             {"XDG_CACHE_HOME", ""},
                             {"LC_ALL", "C.UTF-8"},
                             {"LANGUAGE", ""}},
                            logPath(files_ + "orca.log")));
    waitUntil([&] { return (orcaPid_ = descendantNamed(orca_.pid(), "orca")) > 0 || !orca_.running(); },
              milliseconds(10000));
    if (orcaPid_ <= 0 && geteuid() != 0 && orca_.status() != -1)
      GTEST_SKIP() << "no user namespace for Orca to run apart from the user's own (see " << logPath(files_ + "orca.log")
                   << ")";
    ASSERT_GT(orcaPid_, 0) << "Orca did not start; see " << logPath(files_ + "orca.log");
    // Orca is ready once it listens on the accessibility bus: it is an
    // application there itself.
    const bool joined = bool(applicationOf(orcaPid_, milliseconds(30000)));
    if (usersOrca_.pid() > 0) {
      EXPECT_EQ(stateOf(usersOrca_.pid()), 'S') << "the scenario's Orca killed the user's own at its start";
    }
    ASSERT_TRUE(joined) << "Orca did not join the accessibility bus; see " << logPath(files_ + "orca.log");
    pumpFor(milliseconds(1000));
  }

  // Waits, up to `limit`, until Orca has caught up with what it was told: it
  // works through its events on one thread, so it has once it has used no
  // processor time for half a second. Whether it did, and how long it took.
  std::pair<bool, milliseconds> waitForOrcaToCatchUp(milliseconds limit) {
    const auto cpuTime = [&] {
      std::ifstream stat("/proc/" + std::to_string(orcaPid_) + "/stat");
      std::string line;
      std::getline(stat, line);
      // utime and stime are the 12th and 13th fields after the name's ")".
      std::istringstream fields(line.substr(line.rfind(')') + 2));
      std::string field;
      long long total = 0;
      for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12) total += std::atoll(field.c_str());
      return total;
    };
    const auto start = Clock::now();
    long long last = cpuTime();
    auto quietSince = Clock::now();
    while (Clock::now() - start < limit) {
      pumpFor(milliseconds(100));
      const long long now = cpuTime();
      if (now != last) quietSince = Clock::now();
      last = now;
      if (Clock::now() - quietSince >= milliseconds(500))
        return {true, std::chrono::duration_cast<milliseconds>(quietSince - start)};
    }
    return {false, limit};
  }

  // Ends Orca the way a desktop does, so that it writes out its debug file.
  // Orca 48 acts on the signal only once the desktop next does something, so
  // a key (Shift, which the suite never reads) wakes it until it has gone.
  // With `mustEnd` false, an Orca that does not end is stopped all the same.
  std::vector<Utterance> stopOrca(bool mustEnd = true) {
    kill(orcaPid_, SIGTERM);
    const auto end = Clock::now() + milliseconds(15000);
    while (orca_.waitExit(milliseconds(500)) == -1 && Clock::now() < end) tapKeycode(keycodeOf(XK_Shift_L));
    if (mustEnd) {
      EXPECT_FALSE(orca_.running()) << "Orca did not end on SIGTERM; its debug file is not complete";
    }
    orca_.stop();
    return utterancesIn(debugFile_);
  }

  void launch(const std::vector<std::string>& program = {BRONDAVI_BINARY}) {
    ASSERT_TRUE(game_.start(program, gameEnvironment(), logPath(files_ + "screen-reader-game.log")));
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

  // A tick says its new letter and its column, and a tick that drops none
  // says nothing.
  void noteTick() {
    const double at = tickAt_;
    pumpFor(milliseconds(50));
    std::vector<std::string> said;
    for (int c = 0; c < kCols; ++c) {
      const std::string letter = cell(c, 0);
      if (letter.empty()) continue;
      said = {letter, "colonna " + std::to_string(c + 1)};
    }
    events_.push_back({"tick " + std::to_string(ticks_), at, said});
  }

  // A key as a player presses it; Orca echoes it.
  void press(unsigned long keysym, const std::string& echo) {
    presses_.push_back({timeOfDay(), echo});
    tapKeycode(keycodeOf(keysym));
  }

  std::vector<char> lettersOnBoard() const {
    std::vector<char> letters;
    for (const Node& c : table_.children()) {
      const std::string name = c.name();
      if (!name.empty()) letters.push_back(name[0]);
    }
    return letters;
  }


  Process orca_, game_, usersOrca_, deadOrca_;
  // What this scenario's files begin with, where scenarios run side by side.
  std::string files_;
  pid_t orcaPid_ = -1;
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
  std::vector<Press> presses_;
};

// Orca's words for what is on the screen when a window opens or gets the
// keyboard, in Orca 43's, Orca 48's and Orca 51's wording (Orca 51 names a
// window, or a box, without its role, and a button's mnemonic after it). The
// game window's board takes the focus with it: Orca 48 says the board's size,
// Orca 43 the window it is in ("Brondavi") when it comes from another window.
const std::string kBoard = "table with 16 rows 8 columns";
const std::vector<std::string> kGameWindow = {"Brondavi frame", "Brondavi", kBoard};
const std::vector<std::string> kInformationWindow = {"Brondavi frame", "Brondavi", "read only text", "read only"};

TEST_F(ScreenReader, OrcaSaysEveryEventOnceAndNothingElseAndLeavesTheUsersOrcaAlone) {
  listenToTheBoard();
  startUsersOrcas();
  if (HasFatalFailure()) return;
  const double orcaAt = timeOfDay();
  startOrca();
  if (HasFatalFailure() || IsSkipped()) return;
  launch();
  if (HasFatalFailure()) return;
  events_.push_back({"the game's window", orcaAt, {}, {"Screen reader on", "Brondavi frame", "Brondavi", kBoard}, 0});

  // A few ticks.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(tick()) << "no tick " << i + 1;

  // Two hits, one key each; every hit is followed by the new score. Each hit
  // has a tick of its own, and comes once the tick's letter has been said,
  // early in the tick, so that the hit and its score are over before the next
  // tick, however slowly the game runs.
  int score = 0;
  std::set<char> typed;
  for (int hit = 0; hit < 2; ++hit) {
    ASSERT_TRUE(tick()) << "no tick before hit " << hit + 1;
    pumpFor(milliseconds(400));
    const std::vector<char> board = lettersOnBoard();
    const auto untyped = std::find_if(board.begin(), board.end(), [&](char l) { return !typed.count(l); });
    ASSERT_NE(untyped, board.end()) << "no letter left on the board for hit " << hit + 1;
    const char letter = *untyped;
    typed.insert(letter);
    const int copies = static_cast<int>(std::count(board.begin(), board.end(), letter));
    score += std::min(copies, 2);
    // Nothing is said of a hit before its key; a key that takes two letters
    // makes two hits, each with its score.
    std::vector<std::string> scores;
    for (int s = score - std::min(copies, 2) + 1; s <= score; ++s) scores.push_back("Punteggio: " + std::to_string(s));
    events_.push_back({std::string("hit on ") + letter, timeOfDay(), scores, {}, 0});
    const int changes = ticks_;
    press(XK_a + static_cast<unsigned long>(letter - 'A'), std::string(1, static_cast<char>(letter - 'A' + 'a')));
    ASSERT_TRUE(waitUntil([&] { return score_.name() == std::to_string(score); }, milliseconds(1500)))
        << "the hit on " << letter << " left the score at " << score_.name();
    // The hit's own change of the board is not a tick; its score is said
    // before the next key.
    ASSERT_TRUE(waitUntil([&] { return ticks_ > changes; }, milliseconds(1000)));
    pumpFor(milliseconds(300));
  }
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(tick());

  // Pause and resume. Orca 43 misses a change of the window's title that
  // comes while it is still busy with the last letter (it notes the title as
  // it is once it has read the letter, and then takes the change for no
  // change), so the pause comes late in a tick, before the next one.
  ASSERT_TRUE(tick());
  pumpFor(milliseconds(1100));
  events_.push_back({"F1", timeOfDay(), {"Brondavi (PAUSA)"}, {}, 0});
  press(XK_F1, "F1");
  ASSERT_TRUE(waitUntil([&] { return titleOf(window_) == "Brondavi (PAUSA)"; }, milliseconds(2000)));
  pumpFor(milliseconds(1500));
  events_.push_back({"F2", timeOfDay(), {"Brondavi"}, {}, 0});
  press(XK_F2, "F2");
  ASSERT_TRUE(waitUntil([&] { return titleOf(window_) == "Brondavi"; }, milliseconds(2000)));
  ASSERT_TRUE(tick());
  pumpFor(milliseconds(1000));

  // The information window: its text, its lines run on.
  Node item = frame_.find(ATSPI_ROLE_MENU_ITEM, "?");
  if (!item) item = frame_.find(ATSPI_ROLE_MENU, "?");
  events_.push_back({"\"?\"", timeOfDay(), {}, kInformationWindow, 0});
  const std::size_t opened = events_.size() - 1;
  ASSERT_TRUE(item.doAction("click"));
  ASSERT_TRUE(waitUntil([&] { return titleOf(window_) == "Brondavi (PAUSA)"; }, milliseconds(3000)));
  Window info = 0;
  ASSERT_TRUE(waitUntil([&] { return (info = windowOver(window_, "Brondavi")) != 0; }, milliseconds(3000)))
      << "no information window";
  std::string infoText;
  for (const Node& frame : app_.findAll(ATSPI_ROLE_FRAME)) {
    std::istringstream lines(frame.find(ATSPI_ROLE_TEXT, {}, true).text());
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) infoText += (infoText.empty() ? "" : " ") + line;
    }
    if (!infoText.empty()) break;
  }
  ASSERT_NE(infoText.find("Software ludico realizzato da"), std::string::npos) << infoText;
  events_[opened].said = {infoText};
  pointAt(info);
  pumpFor(milliseconds(2500));
  sendDelete(info);
  ASSERT_TRUE(waitUntil([&] { return titleOf(window_) == "Brondavi"; }, milliseconds(3000)));
  events_.push_back({"the information window closed", timeOfDay(), {}, kGameWindow});
  pointAt(window_);

  // The loss: untouched, the first letter still on the board reaches the
  // bottom row and the next tick ends the game. Once every column holds a
  // letter, the ticks drop none and say nothing.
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
  ASSERT_TRUE(waitUntil([&] { return (box = windowOver(window_, "")) != 0; }, milliseconds(3000)));
  pointAt(box, true);
  events_.push_back({"the loss", lossAt, {"Hai perso!"}, {"alert Information", "Information", "OK push button", "OK button", "Alt+O"}, 1.0});
  pumpFor(kReadingTime);
  const Node ok = alert.find(ATSPI_ROLE_PUSH_BUTTON, "OK");
  ASSERT_TRUE(ok && ok.doAction("click"));
  ASSERT_TRUE(waitUntil([&] { return !app_.find(ATSPI_ROLE_ALERT, {}, true); }, milliseconds(3000)));
  events_.push_back({"the loss's box closed", timeOfDay(), {}, kGameWindow});
  pointAt(window_);

  // The closing question, answered Yes.
  Node esci = frame_.find(ATSPI_ROLE_MENU_ITEM, "Esci");
  ASSERT_TRUE(esci.doAction("click"));
  Node question;
  ASSERT_TRUE(waitUntil([&] { return bool(question = app_.find(ATSPI_ROLE_ALERT, {}, true)); }, milliseconds(5000)));
  const double questionAt = timeOfDay();
  ASSERT_TRUE(waitUntil([&] { return (box = windowOver(window_, "CHIUSURA")) != 0; }, milliseconds(3000)));
  pointAt(box, true);
  events_.push_back({"the closing question", questionAt, {"Sei sicuro/a di voler abbandonare il programma?"},
                     {"Brondavi frame", "alert CHIUSURA", "CHIUSURA", "Yes push button", "Yes button", "Alt+Y"}, 1.0});
  pumpFor(kReadingTime);
  const Node yes = question.find(ATSPI_ROLE_PUSH_BUTTON, "Yes");
  ASSERT_TRUE(yes && yes.doAction("click"));
  EXPECT_NE(game_.waitExit(milliseconds(5000)), -1) << "the program did not end";
  const double endAt = timeOfDay();

  const std::vector<Utterance> said = stopOrca();
  ASSERT_FALSE(said.empty()) << "Orca's debug file " << debugFile_ << " holds no speech";
  EXPECT_EQ(stateOf(usersOrca_.pid()), 'S') << "the user's own Orca did not survive the scenario";

  // What was said in each event's time, but for the echoes of the keys
  // pressed, which are the player's own.
  const auto echo = [&](const Utterance& u) {
    for (const Press& p : presses_)
      if (u.at >= p.at - 0.2 && u.at <= p.at + 1.0 && trimmed(u.text) == p.name) return true;
    return false;
  };
  // Each event's time runs from a moment before the suite saw it to the next
  // event. On a loaded machine Orca falls behind: words of an event that it has
  // not said when the next event comes still count as that event's, in their
  // order, as long as they come within kLate, before any of the next event's.
  constexpr double kLate = 2.0;
  const auto fromOf = [&](std::size_t i) { return events_[i].at - events_[i].before; };
  const auto toOf = [&](std::size_t i) { return i + 1 < events_.size() ? fromOf(i + 1) : endAt; };
  struct Tally {
    std::vector<std::string> heard;  // the event's own words, in order
    std::vector<std::string> extra;
    std::set<std::string> contextHeard;
    std::ostringstream timing;
  };
  std::vector<Tally> tallies(events_.size());
  for (const Utterance& u : said) {
    if (echo(u)) continue;
    std::size_t i = 0;
    while (i < events_.size() && !(u.at >= fromOf(i) && u.at < toOf(i))) ++i;
    if (i == events_.size()) continue;
    if (i > 0 && tallies[i].heard.empty() && u.at < toOf(i - 1) + kLate) {
      const std::vector<std::string>& owed = events_[i - 1].said;
      const std::size_t next = tallies[i - 1].heard.size();
      if (next < owed.size() && owed[next] == u.text) --i;
    }
    const Event& e = events_[i];
    Tally& t = tallies[i];
    const bool wanted = std::find(e.said.begin(), e.said.end(), u.text) != e.said.end();
    const bool context = std::find(e.context.begin(), e.context.end(), u.text) != e.context.end();
    if (wanted) {
      t.heard.push_back(u.text);
      t.timing << " '" << u.text << "' +" << static_cast<int>((u.at - e.at) * 1000) << " ms";
    } else if (!context || !t.contextHeard.insert(u.text).second) {
      t.extra.push_back(u.text);
    }
  }
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const Event& e = events_[i];
    const Tally& t = tallies[i];
    SCOPED_TRACE(e.what);
    const double from = fromOf(i), to = toOf(i) + kLate;
    EXPECT_EQ(t.heard, e.said) << "Orca said:" << listOf(said, from, to);
    EXPECT_TRUE(t.extra.empty()) << "Orca said more: '" << (t.extra.empty() ? "" : t.extra.front())
                                 << "'; all of it:" << listOf(said, from, to);
    std::printf("[ speech   ] %-30s%s\n", e.what.c_str(), t.timing.str().c_str());
  }
}

// The game speaks the way the screen reader listens: as ATK's announcements
// while a client of the accessibility bus listens to those (Orca 46 on), else
// as notifications, which Orca 43 says; the bus's registry tells the game of
// each listener that comes and goes while it runs.
TEST_F(ScreenReader, TheGameAnnouncesOnlyWhileAScreenReaderListensToAnnouncements) {
  struct Heard {
    std::vector<std::string> announcements, notifications;
  };
  static Heard heard;
  heard = {};
  // Notifications are heard for the rest of the suite: taking a listener
  // back stops that type of event for every listener of the process.
  static AtspiEventListener* notifications = [] {
    AtspiEventListener* l = atspi_event_listener_new(
        [](AtspiEvent* event, void*) {
          if (event->detail1 && event->source && atspi_accessible_get_role(event->source, nullptr) == ATSPI_ROLE_NOTIFICATION) {
            gchar* name = atspi_accessible_get_name(event->source, nullptr);
            heard.notifications.push_back(name ? name : "");
            g_free(name);
          }
          g_boxed_free(atspi_event_get_type(), event);
        },
        nullptr, nullptr);
    atspi_event_listener_register(l, "object:state-changed:showing", nullptr);
    return l;
  }();
  (void)notifications;
  AtspiEventListener* announcements = atspi_event_listener_new(
      [](AtspiEvent* event, void*) {
        heard.announcements.push_back(G_VALUE_HOLDS_STRING(&event->any_data) ? g_value_get_string(&event->any_data) : "");
        g_boxed_free(atspi_event_get_type(), event);
      },
      nullptr, nullptr);
  ASSERT_TRUE(atspi_event_listener_register(announcements, "object:announcement", nullptr));
  listenToTheBoard();
  launch();
  if (HasFatalFailure()) return;

  const auto column = [&] {
    for (int c = 0; c < kCols; ++c)
      if (!cell(c, 0).empty()) return "colonna " + std::to_string(c + 1);
    return std::string("no new letter");
  };
  ASSERT_TRUE(tick());
  ASSERT_TRUE(waitUntil([&] { return !heard.announcements.empty(); }, milliseconds(1000)))
      << "no announcement while one is listened to";
  EXPECT_EQ(heard.announcements, std::vector<std::string>{column()});
  EXPECT_TRUE(heard.notifications.empty()) << heard.notifications.front();

  // Nobody listens to announcements now.
  atspi_event_listener_deregister(announcements, "object:announcement", nullptr);
  g_object_unref(announcements);
  pumpFor(milliseconds(300));
  heard = {};
  ASSERT_TRUE(tick());
  ASSERT_TRUE(waitUntil([&] { return !heard.notifications.empty(); }, milliseconds(1000)))
      << "no notification once nobody listens to announcements";
  EXPECT_EQ(heard.notifications, std::vector<std::string>{column()});
  EXPECT_TRUE(heard.announcements.empty()) << heard.announcements.front();
}

// The pace of the game played to its win. A sanitized game answers each of
// Orca's questions about a change several times slower: at 200 ms a tick
// Orca fell ever further behind the scores, and was still saying them when
// the win's box closed.
#ifdef __SANITIZE_ADDRESS__
constexpr int kWinPace = 400;  // ms
#else
constexpr int kWinPace = 200;  // ms
#endif

// The win, by ear: a whole game played to 320 points, on a clock that the
// scenario hurries once Orca has met the window (every tick kWinPace ms), by a
// player who types each new letter as it lands and any letter that has come
// down to row 12. "HAI VINTO! COMPLIMENTI!" is said once, as its box opens.
TEST_F(ScreenReader, TheWinIsSaidOnceAsItsBoxOpens) {
  files_ = "win-";
  listenToTheBoard();
  startOrca();
  if (HasFatalFailure() || IsSkipped()) return;
  launch({BRONDAVI_PACED_BINARY, std::to_string(kWinPace)});
  if (HasFatalFailure()) return;
  pumpFor(milliseconds(1500));
  ASSERT_EQ(kill(game_.pid(), SIGUSR1), 0);

  constexpr int kWin = 320;
  // After every change of the board the player presses the key of each
  // letter in row 0 and in rows 12 to 15. A key pressed again before its hit
  // has been seen takes nothing, or a twin of its letter, which is as good,
  // so the player never waits for a hit: a loaded machine makes it late, but
  // every letter is pressed before it reaches the bottom.
  int seen = ticks_;
  const auto end = Clock::now() + milliseconds(900 * kWinPace);
  std::string score;
  while ((score = score_.name()) != std::to_string(kWin)) {
    ASSERT_LT(Clock::now(), end) << "no win in time; the score is " << score;
    ASSERT_LT(std::atoi(score.c_str()), kWin) << "the game went on past the win";
    // A loss stops the clock.
    if (!waitUntil([&] { return ticks_ > seen; }, kTickWait)) {
      ASSERT_FALSE(app_.find(ATSPI_ROLE_ALERT, {}, true)) << "a box opened before the win, at " << score << " points";
      continue;
    }
    seen = ticks_;
    std::set<char> letters;
    for (const int row : {0, 12, 13, 14, 15})
      for (int c = 0; c < kCols; ++c)
        if (const std::string letter = cell(c, row); !letter.empty()) letters.insert(letter[0]);
    for (const char letter : letters) tapKeycode(keycodeOf(XK_a + static_cast<unsigned long>(letter - 'A')));
  }
  // The box opens with the hit that made the score.
  const double winAt = timeOfDay();
  Window box = 0;
  ASSERT_TRUE(waitUntil([&] { return (box = windowOver(window_, "")) != 0; }, milliseconds(3000))) << "no win box";
  Node alert;
  ASSERT_TRUE(waitUntil([&] { return bool(alert = app_.find(ATSPI_ROLE_ALERT, {}, true)); }, milliseconds(3000)));
  ASSERT_TRUE(alert.find(ATSPI_ROLE_LABEL, "HAI VINTO! COMPLIMENTI!")) << "the box that opened is not the win's";
  // A box that opens under the pointer has the keyboard at once; one that
  // does not is given it as a person would, by moving the pointer onto it.
  if (!waitUntil([&] { return alert.hasState(ATSPI_STATE_ACTIVE); }, milliseconds(1000))) pointAt(box, true);
  pumpFor(kReadingTime);
  // A player waits for the box to be read before pressing OK. Orca 51,
  // which handles every key three times over and echoes it, may still be
  // working through the last seconds of a fast game when the box opens.
  const auto [caughtUp, behind] = waitForOrcaToCatchUp(milliseconds(20000));
  EXPECT_TRUE(caughtUp) << "Orca was still busy 20 s after the box had been read";
  std::printf("[ speech   ] %-30s +%lld ms\n", "Orca idle after reading time", static_cast<long long>(behind.count()));
  const Node ok = alert.find(ATSPI_ROLE_PUSH_BUTTON, "OK");
  ASSERT_TRUE(ok && ok.doAction("click"));
  ASSERT_TRUE(waitUntil([&] { return !app_.find(ATSPI_ROLE_ALERT, {}, true); }, milliseconds(3000)));
  const double closedAt = timeOfDay();
  game_.stop();

  // An Orca 43 with a whole game behind it may hang as it ends, starting
  // its speech server again, which it cannot. Its debug file holds the game
  // all the same, written as it went: a win that is not in it fails below.
  const std::vector<Utterance> said = stopOrca(false);
  ASSERT_FALSE(said.empty()) << "Orca's debug file " << debugFile_ << " holds no speech";
  std::vector<double> wins;
  for (const Utterance& u : said)
    if (u.text == "HAI VINTO! COMPLIMENTI!") wins.push_back(u.at);
  const double from = winAt - 0.3, to = closedAt + 2.0;
  ASSERT_EQ(wins.size(), 1u) << "Orca said the win " << wins.size() << " times; from the box's opening on it said:"
                             << listOf(said, from, to);
  EXPECT_TRUE(wins[0] >= from && wins[0] < to)
      << "Orca said the win " << static_cast<int>((wins[0] - winAt) * 1000) << " ms after its box opened; then:"
      << listOf(said, from, to);
  std::printf("[ speech   ] %-30s +%d ms\n", "the win", static_cast<int>((wins[0] - winAt) * 1000));
}

}  // namespace
}  // namespace e2e
