/*
 * Connects to D-Bus buses by address and starts the accessibility bus launcher for the tests.
 * connectToBus opens an authenticated message-bus connection and puts any failure in `problem`.
 * busNameOwned opens a fresh connection on each call to ask the bus daemon whether a name has an
 * owner. startAccessibilityBus needs a session bus address in `env`, starts the launcher, then
 * polls busNameOwned every 50 ms until org.a11y.Bus has an owner, the launcher ends, or the
 * timeout passes.
 */
#include "support/accessibility_bus.h"

#include <thread>
#include <vector>

namespace testing_support {

// Returns nullptr with `problem` set on failure; otherwise the caller holds a reference it must
// unref.
GDBusConnection* connectToBus(const std::string& address, std::string& problem) {
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) {
    problem = "no connection to " + address + ": " + (error ? error->message : "?");
    g_clear_error(&error);
  }
  return bus;
}

bool busNameOwned(const std::string& address, const char* name) {
  std::string ignored;
  GDBusConnection* bus = connectToBus(address, ignored);
  if (!bus) return false;
  // No error is asked for: a failed call or one past the 2 s timeout reads as not owned.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  // Closed and freed on every call, so the 50 ms polling loop does not pile up connections.
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return owned;
}

bool startAccessibilityBus(Process& launcher, const std::map<std::string, std::string>& env, const std::string& log,
                           std::string& problem, std::chrono::milliseconds timeout) {
  const auto session = env.find("DBUS_SESSION_BUS_ADDRESS");
  // The launcher registers org.a11y.Bus on this session bus, which is also the bus polled below.
  if (session == env.end() || session->second.empty()) {
    problem = "no session bus named for the accessibility bus";
    return false;
  }
  std::vector<std::string> command = {"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"};
  // The launcher up to at-spi2-core 2.56 reads the desktop's accessibility
  // setting unless it is told --a11y=1; later ones have no such option and
  // refuse to start with it.
#if BRONDAVI_LAUNCHER_TAKES_A11Y
  command.push_back("--a11y=1");
#endif
  if (!launcher.start({command, env, log, "", -1, {}})) {
    problem = "the accessibility bus launcher could not be started";
    return false;
  }
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!busNameOwned(session->second, "org.a11y.Bus")) {
    // Checked before the deadline, so a launcher that dies at once fails right away and points to
    // its log instead of waiting out the timeout.
    if (!launcher.running()) {
      problem = "the accessibility bus launcher ended at once; see " + log;
      return false;
    }
    if (std::chrono::steady_clock::now() > end) {
      problem = "no accessibility bus; see " + log;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace testing_support
