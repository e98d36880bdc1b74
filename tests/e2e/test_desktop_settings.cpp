// The game on a desktop whose settings change while it runs, seen as a player
// sees it: a desktop's settings daemon (xsettingsd) changes the font and the
// resolution while a game and the information window are open, and both
// windows then look as they do at a fresh start at those settings, the board
// aside, whose letters fall where chance puts them. Keys typed in the
// information window leave its text where it is.
// GoogleTest goes before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <signal.h>

#include <fstream>
#include <string>

#include "world.h"

namespace e2e {
namespace {

struct Desktop {
  const char* font;
  int dpi;
};

std::string shotPath(const std::string& name) { return std::string(E2E_SHOT_DIR) + "/" + name; }

// The desktop's settings daemon on the suite's display, driven as a desktop's
// settings panel drives it: the panel rewrites the daemon's file, and a hangup
// makes the daemon read it again and tell every program. It stops with the
// object, and the display is left without one, as the other scenarios expect.
class SettingsDaemon {
 public:
  ::testing::AssertionResult set(const Desktop& d) {
    const std::string file = shotPath("xsettingsd.conf");
    {
      std::ofstream out(file);
      out << "Gtk/FontName \"" << d.font << "\"\nXft/DPI " << d.dpi * 1024 << "\n";
    }
    if (daemon_.running()) {
      if (kill(daemon_.pid(), SIGHUP) != 0) return ::testing::AssertionFailure() << "xsettingsd has gone";
      return ::testing::AssertionSuccess();
    }
    if (!daemon_.start({"xsettingsd", "-c", file}, {{"DISPLAY", world().display()}}, shotPath("xsettingsd.log")))
      return ::testing::AssertionFailure() << "xsettingsd did not start";
    // Programs started from now on find it.
    Display* x = world().x();
    const Atom selection = XInternAtom(x, "_XSETTINGS_S0", False);
    if (!waitUntil([&] { return XGetSelectionOwner(x, selection) != None; }, milliseconds(5000)))
      return ::testing::AssertionFailure() << "xsettingsd did not take the screen's settings";
    return ::testing::AssertionSuccess();
  }

 private:
  Process daemon_;
};

bool operator==(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// The game with its information window open.
class Game {
 public:
  ~Game() { process_.stop(); }

  ::testing::AssertionResult startAndOpenInformation(const std::string& log) {
    if (!process_.start({BRONDAVI_BINARY},
                        gameEnvironment(), shotPath(log + ".log")))
      return ::testing::AssertionFailure() << "the game did not start";
    if (!waitUntil([&] { return !windowsTitled("Brondavi").empty(); }, milliseconds(15000)))
      return ::testing::AssertionFailure() << "the game window did not appear";
    window_ = windowsTitled("Brondavi").front();
    const Node app = applicationOf(process_.pid(), milliseconds(15000));
    Node frame;
    if (!app || !waitUntil([&] { return bool(frame = app.find(ATSPI_ROLE_FRAME, "Brondavi")); }, milliseconds(5000)))
      return ::testing::AssertionFailure() << "the game is not on the accessibility bus";
    board_ = frame.find(ATSPI_ROLE_TABLE, {}, true);
    const Node about = frame.find(ATSPI_ROLE_MENU_ITEM, "?");
    if (!board_ || !about) return ::testing::AssertionFailure() << "no board or no \"?\"";
    // Once a letter has fallen, the game runs.
    if (!waitUntil([&] { return titleOf(window_) == "Brondavi" && board_.childCount() > 0; }, milliseconds(5000)))
      return ::testing::AssertionFailure() << "the game does not run";
    pumpFor(milliseconds(1700));
    if (!about.doAction("click")) return ::testing::AssertionFailure() << "\"?\" cannot be chosen";
    if (!waitUntil([&] { return titleOf(window_) == "Brondavi (PAUSA)" && windowsTitled("Brondavi").size() == 1; },
                   milliseconds(5000)))
      return ::testing::AssertionFailure() << "no information window";
    information_ = windowsTitled("Brondavi").front();
    return ::testing::AssertionSuccess();
  }

  // The game window as the screen shows it, the board blanked.
  Image gameWindow() const {
    const Rect area = geometryOf(window_);
    Image image = grab(area);
    const Rect board = board_.extents();
    for (int y = board.y; y < board.y + board.height; ++y)
      for (int x = board.x; x < board.x + board.width; ++x)
        if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height)
          image.pixels[static_cast<std::size_t>(y - area.y) * image.width + (x - area.x)] = 0;
    return image;
  }
  Image informationWindow() const { return grab(geometryOf(information_)); }
  Window information() const { return information_; }

 private:
  Process process_;
  Window window_ = 0, information_ = 0;
  Node board_;
};

TEST(DesktopSettings, AFontAndResolutionChangedWhileTheGameRunsLookAsAtAFreshStart) {
  const Desktop start{"Sans 10", 96}, changed{"Sans 16", 120};
  SettingsDaemon desktop;
  Image freshGame, freshInformation;
  {
    ASSERT_TRUE(desktop.set(changed));
    Game fresh;
    ASSERT_TRUE(fresh.startAndOpenInformation("DesktopSettings-fresh"));
    pumpFor(milliseconds(500));
    freshGame = fresh.gameWindow();
    freshInformation = fresh.informationWindow();
    save(freshGame, "DesktopSettings-fresh-game");
    save(freshInformation, "DesktopSettings-fresh-information");
  }

  ASSERT_TRUE(desktop.set(start));
  Game game;
  ASSERT_TRUE(game.startAndOpenInformation("DesktopSettings-changed"));
  ASSERT_TRUE(desktop.set(changed));
  waitUntil([&] { return game.gameWindow() == freshGame && game.informationWindow() == freshInformation; },
            milliseconds(10000));
  const bool gameSame = game.gameWindow() == freshGame, informationSame = game.informationWindow() == freshInformation;
  save(game.gameWindow(), "DesktopSettings-changed-game");
  save(game.informationWindow(), "DesktopSettings-changed-information");
  ASSERT_TRUE(gameSame && informationSame)
      << "after the change to " << changed.font << " at " << changed.dpi << " dpi, "
      << (gameSame ? "" : "the game window ") << (gameSame || informationSame ? "" : "and ")
      << (informationSame ? "" : "the information window ")
      << "did not come to look as at a fresh start: see DesktopSettings-fresh-*.png and "
         "DesktopSettings-changed-*.png in the screenshot folder";

  const struct {
    const char* what;
    unsigned long keysym;
    std::vector<unsigned long> modifiers;
  } keys[] = {
      {"a letter", XK_q, {}},
      {"the down arrow", XK_Down, {}},
      {"Page Down", XK_Page_Down, {}},
      {"Ctrl+End", XK_End, {XK_Control_L}},
  };
  for (const auto& key : keys) {
    SCOPED_TRACE(key.what);
    focus(game.information());
    tapKeycode(keycodeOf(key.keysym), key.modifiers);
    pumpFor(milliseconds(300));
    EXPECT_TRUE(game.informationWindow() == freshInformation) << "the information text moved";
  }
}

}  // namespace
}  // namespace e2e
