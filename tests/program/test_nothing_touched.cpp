// A whole game under strace: the program writes no file, talks to nothing but
// the X server, and reads no configuration of its own.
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

}  // namespace
