#pragma once
// The accessibility bus of a test's own desktop: at-spi2-core's bus launcher
// on a session bus that the test started, and plain D-Bus calls to such buses.
#include <gio/gio.h>

#include <chrono>
#include <map>
#include <string>

#include "support/process.h"

namespace testing_support {

// A connection to the message bus at `address`, as one of its clients; nullptr
// where none could be made, with the reason in `problem`.
GDBusConnection* connectToBus(const std::string& address, std::string& problem);

// Whether `name` has an owner on the message bus at `address`.
bool busNameOwned(const std::string& address, const char* name);

// Starts the bus launcher in `launcher`, with `env` added to the test's
// environment (its DBUS_SESSION_BUS_ADDRESS names the session bus) and its
// output in `log`, and waits until it owns org.a11y.Bus there; the
// accessibility bus's registry starts when first asked for. False, with the
// reason in `problem`, where it did not come within `timeout`.
bool startAccessibilityBus(Process& launcher, const std::map<std::string, std::string>& env, const std::string& log,
                           std::string& problem,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));

}  // namespace testing_support
