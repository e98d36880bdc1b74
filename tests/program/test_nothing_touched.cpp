// A whole game under strace: the program writes no file, talks to nothing but
// the X server, and reads no configuration of its own. And a game that a
// screen reader has read leaves nothing in the home when the player quits.
#include <gio/gio.h>
#include <gtest/gtest.h>
// Xlib's macros (None, Bool...) come after GoogleTest, whose names they would clash with.
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "program/program.h"
#include "support/accessibility_bus.h"
#include "support/process.h"

namespace {

using program_test::Program;
using namespace std::chrono_literals;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

TEST(NothingTouched, WholeGameOpensNoFileForWritingAndNoSocketButTheDisplay) {
  char home[] = "/tmp/brondavi-home-XXXXXX";
  ASSERT_NE(mkdtemp(home), nullptr);
  const std::string log = std::string(home) + ".strace";
  Program program;
  // A home of its own, so that anything the program kept there would show.
  program.setEnv("HOME", home);
  // In a sanitizer build: LeakSanitizer cannot run under ptrace, so strace
  // would turn its exit check into a failure of its own.
  program.setEnv("ASAN_OPTIONS", "detect_leaks=0");
  ASSERT_TRUE(program.start({"strace", "-f", "-qq", "-s", "256", "-o", log, "-e", "trace=%file,%network"}, 60s))
      << "the game window never came under strace";

  // Play: letters, a pause, "?", the loss, a new game, and quit.
  program.focus(program.gameWindow());
  for (const KeySym k : {XK_a, XK_s, XK_d, XK_f, XK_j, XK_k, XK_l}) program.tap(k);
  program.tap(XK_F1);
  ASSERT_TRUE(program.waitForTitle("Brondavi (PAUSA)"));
  program.tap(XK_F2);
  ASSERT_TRUE(program.waitForTitle("Brondavi"));
  program.tap(XK_F10);
  program.tap(XK_Right);
  program.tap(XK_Return);
  const ::Window info = program.waitForWindow("Brondavi");
  ASSERT_NE(info, 0u) << "the information window did not open";
  program.requestClose(info);
  ASSERT_TRUE(program.waitForTitle("Brondavi"));
  const ::Window box = program.waitForWindow("", 60s);
  ASSERT_NE(box, 0u) << "the game was never lost";
  program.focus(box);
  program.tap(XK_Return);
  ASSERT_TRUE(program.waitFor([&] { return program.windows().size() == 1; }));
  // "Nuova Partita": F10 selects "File", Down opens it on its first entry.
  program.focus(program.gameWindow());
  program.tap(XK_F10);
  program.tap(XK_Down);
  program.tap(XK_Return);
  for (const KeySym k : {XK_q, XK_w, XK_e}) program.tap(k);
  const int status = program.quit();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::ifstream in(log);
  ASSERT_TRUE(in) << "no strace log";
  const std::regex openCall(R"re((open|openat|openat2|creat)\((?:AT_FDCWD, )?"([^"]*)", ([A-Z_|]+))re");
  const std::regex connectCall(R"re(connect\(\d+, \{sa_family=(AF_[A-Z0-9]+)(?:, sun_path=(@?)"([^"]*)")?)re");
  const std::regex socketCall(R"re(socket\((AF_[A-Z0-9]+|PF_[A-Z0-9]+))re");
  const std::string display = program.displayName().substr(1);
  const char* fontConfig = std::getenv("FONTCONFIG_FILE");
  const std::string suiteFonts = fontConfig ? fontConfig : "";
  int opens = 0, connects = 0;
  // The program has more than one thread at work (Pango loads the fonts on one
  // of its own), and strace splits a call that another thread's output cuts
  // into an unfinished line and a resumed one. They are joined again, so that
  // each call is read with its result.
  std::map<std::string, std::string> unfinished;  // by thread id
  std::string raw;
  while (std::getline(in, raw)) {
    const std::string thread = raw.substr(0, raw.find(' '));
    std::string line = raw;
    if (const auto cut = raw.find(" <unfinished ...>"); cut != std::string::npos) {
      unfinished[thread] = raw.substr(0, cut);
      continue;
    }
    if (const auto resumed = raw.find(" resumed>"); resumed != std::string::npos && unfinished.count(thread)) {
      line = unfinished[thread] + raw.substr(resumed + std::string(" resumed>").size());
      unfinished.erase(thread);
    }
    std::smatch m;
    if (std::regex_search(line, m, openCall)) {
      ++opens;
      const std::string path = m[2], flags = m[3];
      const bool writes = m[1] == "creat" || flags.find("O_WRONLY") != std::string::npos ||
                          flags.find("O_RDWR") != std::string::npos || flags.find("O_CREAT") != std::string::npos ||
                          flags.find("O_TRUNC") != std::string::npos;
      // /dev/null and the terminal are where the toolkit's messages would go.
      if (writes && path != "/dev/null" && path.rfind("/dev/tty", 0) != 0)
        ADD_FAILURE() << "opened for writing: " << line;
      if (path.find(home) == 0 && line.find("ENOENT") == std::string::npos)
        ADD_FAILURE() << "found something in its home: " << line;
      // The suite's own font configuration, which the suite gives the program,
      // lies in the checkout, whose folder is named after the game in a clone.
      if (lower(path).find("brondavi") != std::string::npos && path.find(home) != 0 && path != BRONDAVI_PROGRAM &&
          path != suiteFonts)
        ADD_FAILURE() << "a file of its own: " << line;
      if (path.find(std::string(home) + "/.config/brondavi") == 0 || lower(path).find("brondavi.conf") != std::string::npos ||
          lower(path).find("brondavirc") != std::string::npos)
        ADD_FAILURE() << "looked for a configuration of its own: " << line;
    }
    if (std::regex_search(line, m, socketCall) && m[1] != "AF_UNIX" && m[1] != "PF_UNIX" && m[1] != "AF_NETLINK")
      ADD_FAILURE() << "a socket that is not local: " << line;
    if (std::regex_search(line, m, connectCall)) {
      ++connects;
      const std::string path = m[3];
      const bool x = path == "/tmp/.X11-unix/X" + display;
      if (m[1] != "AF_UNIX" || !x) ADD_FAILURE() << "a connection that is not the display: " << line;
    }
  }
  std::printf("strace: %d opens, %d connects\n", opens, connects);
  EXPECT_GT(opens, 0) << "strace saw nothing";
  EXPECT_GT(connects, 0) << "strace saw no connection to the display";
  std::remove(log.c_str());
  std::filesystem::remove_all(home);
}

std::string filesBelow(const std::string& dir) {
  std::string found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) found += entry.path().string() + "\n";
  return found;
}

// A call on a D-Bus connection; its reply, or nullptr with the error in `problem`.
GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
               GVariant* arguments, const char* replyType, std::string& problem) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, arguments,
                                                G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    problem = std::string(method) + ": " + (error ? error->message : "no reply");
    g_clear_error(&error);
  }
  return reply;
}

// The direct address of every application on the accessibility bus, as a
// screen reader asks each for it (libatspi does, on its first call to an
// application); the bridge makes its socket when first asked.
std::vector<std::string> applicationAddresses(const std::string& sessionBus, std::string& problem) {
  std::vector<std::string> addresses;
  GDBusConnection* session = testing_support::connectToBus(sessionBus, problem);
  if (!session) return addresses;
  GVariant* reply = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)", problem);
  g_object_unref(session);
  if (!reply) return addresses;
  const char* a11yAddress = nullptr;
  g_variant_get(reply, "(&s)", &a11yAddress);
  GDBusConnection* a11y = testing_support::connectToBus(a11yAddress, problem);
  g_variant_unref(reply);
  if (!a11y) return addresses;
  GVariant* names = call(a11y, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                         nullptr, "(as)", problem);
  if (names) {
    GVariantIter* iter = nullptr;
    const char* name = nullptr;
    g_variant_get(names, "(as)", &iter);
    while (g_variant_iter_loop(iter, "&s", &name)) {
      if (name[0] != ':' || name == std::string(g_dbus_connection_get_unique_name(a11y))) continue;
      std::string ignored;
      GVariant* address = call(a11y, name, "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Application",
                               "GetApplicationBusAddress", nullptr, "(s)", ignored);
      if (!address) continue;
      const char* text = nullptr;
      g_variant_get(address, "(&s)", &text);
      if (text[0]) addresses.emplace_back(text);
      g_variant_unref(address);
    }
    g_variant_iter_free(iter);
    g_variant_unref(names);
  }
  g_dbus_connection_close_sync(a11y, nullptr, nullptr);
  g_object_unref(a11y);
  return addresses;
}

// A desktop without a runtime folder (a bare X session, sudo, su): the
// accessibility bridge puts its socket for screen readers in the cache folder
// of the home, and takes it away as the program exits. A game that ends in
// any other way than through its own exit (a crash at the end, an exit that
// skips the exit handlers) leaves it there.
TEST(NothingTouched, GameThatAScreenReaderReadLeavesNothingInTheHomeAfterFileEsci) {
  char folder[] = "/tmp/brondavi-a11y-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string home = std::string(folder) + "/home", desktop = std::string(folder) + "/desktop";
  // A home in use has its cache folder, which the bridge would make otherwise.
  std::filesystem::create_directories(home + "/.cache");
  std::filesystem::create_directories(desktop + "/runtime");
  std::filesystem::permissions(desktop + "/runtime", std::filesystem::perms::owner_all);

  Program program;
  // The desktop: its session bus and accessibility bus, in folders of their own.
  testing_support::Process dbus, launcher;
  const std::string busAddress = "unix:path=" + desktop + "/runtime/bus";
  const std::map<std::string, std::string> desktopEnv = {{"HOME", desktop},
                                                         {"XDG_RUNTIME_DIR", desktop + "/runtime"},
                                                         {"XDG_CACHE_HOME", ""},
                                                         {"XDG_CONFIG_HOME", ""},
                                                         {"DBUS_SESSION_BUS_ADDRESS", busAddress}};
  ASSERT_TRUE(dbus.start({{"dbus-daemon", "--session", "--nofork", "--address=" + busAddress}, desktopEnv,
                          desktop + "/dbus.log", "", -1, {}}));
  ASSERT_TRUE(program.waitFor([&] { return std::filesystem::exists(desktop + "/runtime/bus"); }, 10s))
      << "no D-Bus session";
  auto launcherEnv = desktopEnv;
  // The launcher sets the accessibility bus's address on the display that the game gets.
  ASSERT_TRUE(program.server().start());
  launcherEnv["DISPLAY"] = program.displayName();
  std::string problem;
  ASSERT_TRUE(testing_support::startAccessibilityBus(launcher, launcherEnv, desktop + "/at-spi.log", problem))
      << problem;

  // The game, as that desktop starts it: accessibility on, no runtime folder.
  program.setEnv("HOME", home);
  program.setEnv("XDG_RUNTIME_DIR", "");
  program.setEnv("XDG_CACHE_HOME", "");
  program.setEnv("XDG_CONFIG_HOME", "");
  program.setEnv("XDG_DATA_HOME", "");
  program.setEnv("XDG_STATE_HOME", "");
  program.setEnv("DBUS_SESSION_BUS_ADDRESS", busAddress);
  program.setEnv("GTK_MODULES", "gail:atk-bridge");
  program.setEnv("NO_AT_BRIDGE", "");
  program.setEnv("GSETTINGS_BACKEND", "memory");
#ifdef __SANITIZE_ADDRESS__
  // The toolkit's leaks are told apart by their whole stacks (tests/lsan.supp),
  // which GLib's allocator, without frame pointers, hides from quick unwinding.
  const char* given = std::getenv("LSAN_OPTIONS");
  program.setEnv("LSAN_OPTIONS", std::string(given ? given : "") + (given && *given ? ":" : "") +
                                     "fast_unwind_on_malloc=0");
#endif
  ASSERT_TRUE(program.start()) << "the game window never came";

  // A screen reader asks the game for its own address, as it starts to read it.
  std::vector<std::string> addresses;
  program.waitFor([&] {
    addresses = applicationAddresses(busAddress, problem);
    return !addresses.empty();
  }, 15s);
  ASSERT_EQ(addresses.size(), 1u) << "no application gave its address: " << problem;
  const std::string prefix = "unix:path=";
  ASSERT_EQ(addresses[0].rfind(prefix, 0), 0u) << addresses[0];
  const std::string socket = addresses[0].substr(prefix.size());
  EXPECT_EQ(socket.rfind(home + "/.cache/", 0), 0u) << "the bridge's socket is not in the home's cache: " << socket;
  ASSERT_TRUE(std::filesystem::exists(socket)) << socket;

  // File, Esci (F10 opens "File", Down goes to "Nuova Partita" and on to
  // "Esci"), and Yes to the question.
  program.focus(program.gameWindow());
  program.tap(XK_F10);
  program.tap(XK_Down);
  program.tap(XK_Down);
  program.tap(XK_Return);
  const ::Window question = program.waitForWindow("CHIUSURA");
  ASSERT_NE(question, 0u) << "File, Esci asked nothing";
  program.focus(question);
  program.tap(XK_Return);
  const int status = program.waitExit();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);

  EXPECT_EQ(filesBelow(home + "/.cache"), "") << "the game left these in its home";
  launcher.stop();
  dbus.stop();
  std::filesystem::remove_all(folder);
}

}  // namespace
