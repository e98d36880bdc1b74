// 20 000 random key events through XTest into the running program, as fast as
// the X server takes them, across keyboard layouts switched in the middle:
// afterwards it is still alive and still answers F1 and F2.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool...) come after GoogleTest, whose names they would clash with.
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <sys/wait.h>

#include <random>
#include <set>

#include "program/program.h"

namespace {

using program_test::Program;
using namespace std::chrono_literals;

// Whether a keysym is one the flood may press: letters of any script, digits,
// punctuation, F-keys but F10, modifiers and a few editing keys. F10 and the
// Menu key open menus, from which Return could pick "Esci"; keys that no
// keyboard of a player has (XF86 media keys and the like) are left out.
bool floodable(KeySym sym) {
  if (sym == NoSymbol) return true;
  if (sym == XK_F10 || sym == XK_Menu) return false;
  if (sym < 0x100 || (sym >= 0x100 && sym < 0xff00 && sym != 0xfe03 && (sym & 0xff00) != 0xfe00)) return true;
  if (sym >= 0x1000000 && sym <= 0x110ffff) return true;  // Unicode keysyms
  if (sym >= XK_F1 && sym <= XK_F12) return true;
  switch (sym) {
    case XK_Shift_L: case XK_Shift_R: case XK_Control_L: case XK_Control_R: case XK_Alt_L: case XK_Alt_R:
    case XK_Caps_Lock: case XK_ISO_Level3_Shift: case XK_Mode_switch: case XK_Super_L: case XK_Super_R:
    case XK_Return: case XK_Escape: case XK_BackSpace: case XK_Tab: case XK_ISO_Left_Tab: case XK_Delete:
    case XK_Home: case XK_End: case XK_Left: case XK_Right: case XK_Up: case XK_Down: case XK_space:
    case XK_ISO_Next_Group: case XK_dead_grave: case XK_dead_acute: case XK_dead_circumflex:
    case XK_dead_diaeresis: case XK_dead_tilde:
      return true;
    default:
      return false;
  }
}

std::vector<unsigned> floodKeys(Display* dpy) {
  std::vector<unsigned> keys;
  int minCode = 8, maxCode = 255;
  XDisplayKeycodes(dpy, &minCode, &maxCode);
  for (int kc = minCode; kc <= maxCode; ++kc) {
    bool ok = true, any = false;
    for (int group = 0; group < 4 && ok; ++group)
      for (int level = 0; level < 2 && ok; ++level) {
        const KeySym sym = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(kc), group, level);
        any = any || sym != NoSymbol;
        ok = floodable(sym);
      }
    if (ok && any) keys.push_back(static_cast<unsigned>(kc));
  }
  return keys;
}

TEST(KeyFlood, ProgramSurvivesTwentyThousandRandomKeyEventsAcrossLayouts) {
  Program program;
  ASSERT_TRUE(program.start()) << "the game window never came";
  Display* dpy = program.display();
  program.focus(program.gameWindow());

  const char* const layouts[] = {"us", "fr", "de", "ru", "gr", "us,ru", "il", "it"};
  std::mt19937 rng(20000);
  std::vector<unsigned> keys = floodKeys(dpy);
  ASSERT_GT(keys.size(), 40u);
  std::set<unsigned> down;
  int events = 0, switches = 0, questions = 0, nextSwitch = 2000, nextFocus = 500, paused = 0, boxes = 0;
  while (events < 20000) {
    if (events >= nextSwitch) {
      nextSwitch += 2000;
      // A new layout in the middle of play, as setxkbmap or a desktop's switcher does.
      const char* layout = layouts[switches % 8];
      ASSERT_EQ(program_test::run({"setxkbmap", "-layout", layout}, program.displayName()), 0) << layout;
      ++switches;
      keys = floodKeys(dpy);
      // The closing question is never asked by a key.
      for (const auto& w : program.windows()) questions += w.title == "CHIUSURA";
      ASSERT_TRUE(program.alive()) << "the program died before " << events << " events";
    }
    if (events >= nextFocus) {
      nextFocus += 500;
      // Boxes and the game window take the keys in turn, as a player's focus would;
      // a box that a key has closed gives the focus back to the game window here.
      const auto windows = program.windows();
      for (const auto& w : windows) paused += w.title == "Brondavi (PAUSA)";
      boxes += static_cast<int>(windows.size()) - 1;
      if (!windows.empty()) program.focus(windows[rng() % windows.size()].id);
    }
    const unsigned what = rng() % 100;
    const unsigned key = keys[rng() % keys.size()];
    if (what < 60) {
      // A press and its release.
      program.keyEvent(key, true);
      program.keyEvent(key, false);
      events += 2;
      down.erase(key);
    } else if (what < 75) {
      // A key held down: the repeats a keyboard sends, then maybe no release yet.
      const int repeats = 1 + static_cast<int>(rng() % 8);
      for (int i = 0; i < repeats; ++i) program.keyEvent(key, true);
      events += repeats;
      down.insert(key);
    } else if (what < 90 && !down.empty()) {
      auto it = down.begin();
      std::advance(it, rng() % down.size());
      program.keyEvent(*it, false);
      down.erase(it);
      ++events;
    } else {
      // A release of a key that is not down.
      program.keyEvent(key, false);
      ++events;
    }
    if (events % 200 < 2) XSync(dpy, False);
  }
  for (const unsigned key : down) program.keyEvent(key, false);
  program.sync();
  std::printf("flood: %d key events, %d layout switches; of %d looks, %d saw the pause title, %d saw a box\n",
              events, switches, nextFocus / 500 - 1, paused, boxes);
  ASSERT_EQ(program_test::run({"setxkbmap", "-layout", "us"}, program.displayName()), 0);
  ASSERT_TRUE(program.alive()) << "the program died in the flood";
  EXPECT_EQ(questions, 0) << "the closing question was open during the flood";

  // Whatever box the flood left open is answered, then the game window takes F1 and F2.
  ASSERT_TRUE(program.waitFor([&] {
    bool boxes = false;
    for (const auto& w : program.windows()) {
      if (w.title == "CHIUSURA") ++questions;
      if (w.id != program.gameWindow()) {
        boxes = true;
        program.focus(w.id);
        program.tap(XK_Escape);
      }
    }
    return !boxes;
  }, 20s)) << "a window other than the game window stays open";
  EXPECT_EQ(questions, 0);
  program.focus(program.gameWindow());
  program.tap(XK_F1);
  EXPECT_TRUE(program.waitForTitle("Brondavi (PAUSA)")) << program.title(program.gameWindow());
  program.tap(XK_F2);
  EXPECT_TRUE(program.waitForTitle("Brondavi")) << program.title(program.gameWindow());
  ASSERT_TRUE(program.alive());
  const int status = program.quit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
}

}  // namespace
