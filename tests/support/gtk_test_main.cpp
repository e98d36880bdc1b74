// The main of every test program that needs a display: it starts an Xvfb
// server of its own, so that test programs can run side by side and change
// the keymap without touching each other or the user's desktop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "forms/gtypes.h"
#include "support/watchdog.h"
#include "support/xvfb.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing_support::startWatchdog();
  testing_support::Xvfb server;
  if (!server.start()) {
    std::fprintf(stderr, "cannot start Xvfb\n");
    return 1;
  }
  setenv("DISPLAY", server.display().c_str(), 1);
  // No desktop settings, no accessibility bridge, no theme of the user's.
  unsetenv("GTK_MODULES");
  setenv("GTK2_RC_FILES", "/dev/null", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  // The suite's own fonts, as ctest gives every test, and so also for a
  // program run by hand: the desktop's Sans may be another face (Noto Sans
  // where fonts-noto is installed), which measures differently.
  setenv("FONTCONFIG_FILE", BRONDAVI_TEST_FONTS, 1);
  // A GLib critical is a fault even when every check passes (an object used
  // after it was freed, at a window's end, say): it ends the test program
  // there, naming the failed assertion, as G_DEBUG=fatal-criticals does, and
  // so however the program is run.
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
  gtk_init(&argc, &argv);
  forms::registerTypes();
  const int result = RUN_ALL_TESTS();
  return result;
}
