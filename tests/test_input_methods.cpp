// Keys in the information window through the desktop's input methods: GTK's
// XIM module talking to ibus's XIM server, ibus's own GTK module, and GTK's
// built-in one. Each key is a real X key event from XTest, on its way through
// the server, the module and, for two of them, the ibus daemon. One press of a
// key there is one run of the game's key handler, whichever module the desktop
// has chosen.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/game_fixture.h"
#include "support/process.h"

// Xlib's macros (None, Bool, Status) clash with names above, so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

using testing_support::GameTest;
using testing_support::mapped;
using testing_support::runUntil;

namespace {

using namespace std::chrono_literals;

Display* xDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// Whether an XIM server named `name` has registered on the display.
bool ximServerRegistered(const std::string& name) {
  Display* display = xDisplay();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "XIM_SERVERS", False), 0, 64,
                         False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data) {
    const Atom wanted = XInternAtom(display, ("@server=" + name).c_str(), False);
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == wanted;
    XFree(data);
  }
  return found;
}

// ibus as a desktop starts it, with its XIM server, on the test's display; in
// a home of its own and with a D-Bus session of its own, so that nothing of
// the user's is touched. The game's side reaches the daemon as an ibus
// session's programs do, through the address the daemon was given.
class Ibus : public ::testing::Environment {
 public:
  void SetUp() override {
    char home[] = "/tmp/brondavi-ibus-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    home_ = home;
    for (const char* dir : {"config", "cache", "runtime"}) std::filesystem::create_directory(home_ + "/" + dir);
    std::filesystem::permissions(home_ + "/runtime", std::filesystem::perms::owner_all);
    const std::map<std::string, std::string> env = {
        {"HOME", home_},
        {"XDG_CONFIG_HOME", home_ + "/config"},
        {"XDG_CACHE_HOME", home_ + "/cache"},
        {"XDG_RUNTIME_DIR", home_ + "/runtime"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_ + "/bus"},
        {"IBUS_ADDRESS", "unix:path=" + home_ + "/ibus"},
        {"GSETTINGS_BACKEND", "memory"},
        {"GTK_IM_MODULE", ""},
        {"XMODIFIERS", ""}};
    ASSERT_TRUE(dbus_.start({{"dbus-daemon", "--session", "--nofork", "--address=" + env.at("DBUS_SESSION_BUS_ADDRESS")},
                             env, home_ + "/dbus.log", "", -1, {}}));
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(home_ + "/bus"); }, 10s)) << "no D-Bus session";
    ASSERT_TRUE(ibus_.start({{"ibus-daemon", "--xim", "--panel=disable", "--emoji-extension=disable",
                              "--config=disable", "--address=" + env.at("IBUS_ADDRESS")},
                             env, home_ + "/ibus.log", "", -1, {}}));
    ASSERT_TRUE(runUntil([] { return ximServerRegistered("ibus"); }, 20s))
        << "ibus's XIM server did not register";
    // What a desktop running ibus sets for its programs; the module itself is
    // chosen by each test.
    setenv("IBUS_ADDRESS", env.at("IBUS_ADDRESS").c_str(), 1);
    setenv("XMODIFIERS", "@im=ibus", 1);
  }
  void TearDown() override {
    ibus_.stop();
    dbus_.stop();
    EXPECT_FALSE(ibus_.groupAlive() || dbus_.groupAlive()) << "ibus left processes behind";
    std::filesystem::remove_all(home_);
  }

 private:
  std::string home_;
  testing_support::Process dbus_, ibus_;
};

// A press and release of the key that types `keysym`, as the keyboard makes them.
void tap(KeySym keysym) {
  Display* display = xDisplay();
  const KeyCode code = XKeysymToKeycode(display, keysym);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
}

class InputMethod : public GameTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    // The desktop's choice of module, as its session gives it to programs
    // (GTK_IM_MODULE) and as XSETTINGS does (Gtk/IMModule), whose change
    // makes GTK choose afresh. Then the toolkit starts as the program starts it.
    setenv("GTK_IM_MODULE", GetParam(), 1);
    g_object_set(gtk_settings_get_default(), "gtk-im-module", GetParam(), nullptr);
    testing_support::initializeApplication();
    GameTest::SetUp();
  }
  void TearDown() override {
    GameTest::TearDown();
    g_object_set(gtk_settings_get_default(), "gtk-im-module", nullptr, nullptr);
    unsetenv("GTK_IM_MODULE");
  }
};

TEST_P(InputMethod, OnePressInTheInformationWindowIsOneRunOfTheKeyHandler) {
  start();
  clearBoard();
  // A letter in two columns: each run of the handler for its key takes one.
  grid().SetCells(2, 5, "K");
  grid().SetCells(5, 5, "K");
  int runs = 0;
  forms::application().AddOnKeyDownBeforeHandler(
      Form2, [&](forms::Component*, std::uint16_t& key, forms::ShiftState) { runs += key == 'K'; }, false);

  modal.when([] { return mapped(Form2->window()); },
             [&] {
               // The window takes the keyboard, as a click on it gives it.
               GtkWidget* info = GTK_WIDGET(Form2->window());
               XSetInputFocus(xDisplay(), GDK_WINDOW_XID(gtk_widget_get_window(info)), RevertToParent, CurrentTime);
               ASSERT_TRUE(runUntil([&] {
                 return gtk_window_has_toplevel_focus(Form2->window()) &&
                        gtk_widget_has_focus(GTK_WIDGET(Form2->Memo_Info.widget()));
               }))
                   << "the information window did not take the keyboard";
               // F2 there lets the game run on behind the window.
               tap(XK_F2);
               ASSERT_TRUE(runUntil([] { return Form1->Caption() == "Brondavi"; })) << "F2 did not reach the game";
               tap(XK_k);
               EXPECT_TRUE(runUntil([&] { return runs > 0; })) << "the key never reached the game";
               // A module that gave the key back would do so within a round
               // trip to its server.
               runUntil([] { return false; }, 500ms);
               Form2->Close();
             });
  Form1->MenuItem4Click(nullptr);
  EXPECT_EQ(modal.done(), 1);
  EXPECT_EQ(runs, 1) << "one press of K ran the key handler " << runs << " times";
  EXPECT_EQ(Form1->punteggio(), 1);
  EXPECT_EQ(letterCount(), 1) << letters();
}

INSTANTIATE_TEST_SUITE_P(Modules, InputMethod, ::testing::Values("xim", "ibus", "gtk-im-context-simple"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

const auto* const kIbus = ::testing::AddGlobalTestEnvironment(new Ibus);

}  // namespace
