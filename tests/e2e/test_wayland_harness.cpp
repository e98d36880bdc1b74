// The Wayland harness (support/sway.h) against a small GTK 3 client of its
// own (wayland_client.cpp): what the harness types, clicks and scales is
// what a client on the compositor gets, through GDK's Wayland backend alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/process.h"
#include "support/sway.h"

namespace {

using testing_support::HeadlessSway;
using testing_support::Process;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The client on a compositor, with what it has said so far.
class Client {
 public:
  explicit Client(HeadlessSway& sway) : sway_(sway) {
    char name[] = "/tmp/wayland-client-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    output_ = name;
    Process::Launch launch;
    launch.argv = {BRONDAVI_WAYLAND_CLIENT};
    launch.env = sway.clientEnvironment();
    // GTK 3 joins the accessibility bus by itself, which the session bus would
    // start for it; this client has nothing to say to a screen reader.
    launch.env["NO_AT_BRIDGE"] = "1";
    launch.output = output_;
    started_ = process_.start(launch);
  }
  ~Client() {
    process_.stop();
    std::remove(output_.c_str());
  }

  Process& process() { return process_; }

  std::string said() const {
    std::ifstream in(output_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Waits until the client has said a line that starts with `start`; the line.
  std::string waitForLine(const std::string& start, std::chrono::milliseconds timeout = 10s) const {
    const auto end = Clock::now() + timeout;
    do {
      std::istringstream lines(said());
      for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0) return line;
      std::this_thread::sleep_for(20ms);
    } while (Clock::now() < end);
    return {};
  }

  // The client's window, once sway has mapped it.
  std::optional<HeadlessSway::Window> window() {
    return started_ ? sway_.waitForWindow(process_.pid(), "wayland-client") : std::nullopt;
  }

 private:
  HeadlessSway& sway_;
  Process process_;
  std::string output_;
  bool started_ = false;
};

class WaylandHarness : public testing::Test {
 protected:
  void start(const HeadlessSway::Options& options) { ASSERT_TRUE(sway.start(options)) << sway.error(); }
  void start() { start(HeadlessSway::Options()); }

  HeadlessSway sway;
};

TEST_F(WaylandHarness, TypedTextReachesAClientOnGdksWaylandBackend) {
  start();
  Client client(sway);
  ASSERT_TRUE(client.window()) << client.said();
  EXPECT_EQ(client.waitForLine("backend"), "backend GdkWaylandDisplay");
  // An upper-case letter is typed with Shift, as a player types it.
  ASSERT_TRUE(sway.type("Ciao")) << sway.error();
  EXPECT_EQ(client.waitForLine("label Ciao", 5s), "label Ciao") << client.said();
  ASSERT_TRUE(sway.key("exclam")) << sway.error();
  EXPECT_EQ(client.waitForLine("label Ciao!", 5s), "label Ciao!") << client.said();
}

TEST_F(WaylandHarness, AClickLandsWhereSwayPlacedTheWindow) {
  start();
  Client client(sway);
  const auto window = client.window();
  ASSERT_TRUE(window) << client.said();
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_EQ(std::sscanf(client.waitForLine("button").c_str(), "button %d %d %d %d", &x, &y, &width, &height), 4)
      << client.said();
  // Just beside the button first: a pointer that lands a little off would
  // still hit a button that it aims at the middle of.
  ASSERT_TRUE(sway.click(window->rect.x + x - 3, window->rect.y + y + height / 2)) << sway.error();
  ASSERT_TRUE(sway.click(window->rect.x + x + 3, window->rect.y + y + height / 2)) << sway.error();
  EXPECT_EQ(client.waitForLine("clicked", 5s), "clicked");
  std::this_thread::sleep_for(200ms);
  std::istringstream lines(client.said());
  int clicks = 0;
  for (std::string line; std::getline(lines, line);) clicks += line == "clicked";
  EXPECT_EQ(clicks, 1) << "only the click on the button counts:\n" << client.said();
}

TEST_F(WaylandHarness, ALockedGroupTypesItsOwnLettersFromTheSameKeys) {
  HeadlessSway::Options options;
  options.layout = "us,ru";
  start(options);
  Client client(sway);
  ASSERT_TRUE(client.window()) << client.said();
  const struct {
    const char* what;
    int group;
    const char* line;
  } cases[] = {
      {"the Latin group", 0, "key a latin a"},
      {"the Russian group", 1, "key Cyrillic_ef latin a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sway.lockGroup(c.group)) << sway.error();
    ASSERT_TRUE(sway.key("a")) << sway.error();
    EXPECT_EQ(client.waitForLine(c.line, 5s), c.line) << client.said();
  }
}

TEST_F(WaylandHarness, AnOutputOfScaleTwoScalesTheClientAndNotItsLayout) {
  HeadlessSway::Options options;
  options.scale = 2;
  start(options);
  Client client(sway);
  const auto window = client.window();
  ASSERT_TRUE(window) << client.said();
  EXPECT_EQ(client.waitForLine("scale"), "scale 2") << client.said();
  // The output is 1024 x 768 device pixels: half that in logical ones.
  const auto area = sway.layout();
  EXPECT_EQ(area.width, 512);
  EXPECT_EQ(area.height, 384);
  EXPECT_EQ(window->rect.width, 240);
}

TEST_F(WaylandHarness, WhatTheDevicesCannotDoIsSaid) {
  start();
  const struct {
    const char* what;
    bool (*act)(HeadlessSway&);
    const char* error;
  } cases[] = {
      {"a keysym without a name", [](HeadlessSway& s) { return s.key("NoSuchKey"); }, "no keysym is named"},
      {"a group that the keymap lacks", [](HeadlessSway& s) { return s.lockGroup(1); }, "no group 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.act(sway));
    EXPECT_THAT(sway.error(), testing::HasSubstr(c.error));
  }
  // The devices still work after each refusal.
  EXPECT_TRUE(sway.type("a")) << sway.error();
}

TEST_F(WaylandHarness, AClientSeesTheCompositorGo) {
  start();
  Client client(sway);
  ASSERT_TRUE(client.window()) << client.said();
  sway.stop();
  const int status = client.process().waitExit(5s);
  ASSERT_NE(status, -1) << "the client still runs without its compositor";
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
