/*
 * Reports a startup error and ends the process with status 1, after a replaceable handler kept in
 * a function-local static; also gives Component its default event binding, which binds nothing,
 * and a key handling that does nothing.
 */
#include "forms/component.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace forms {

namespace {
StartupErrorHandler& errorHandler() {
  static StartupErrorHandler handler;
  return handler;
}
}  // namespace

void startupError(const std::string& message) {
  // An empty handler is skipped; one that throws leaves before the message is printed.
  if (const auto& handler = errorHandler()) handler(message);
  // The program's name, as the toolkit took it from the command line.
  const char* program = g_get_prgname();
  std::fprintf(stderr, "%s: %s\n", program ? program : "error", message.c_str());
  std::exit(1);
}

StartupErrorHandler setStartupErrorHandler(StartupErrorHandler handler) {
  return std::exchange(errorHandler(), std::move(handler));
}

bool Component::bindEvent(const std::string&, const Handler&) { return false; }

void Component::keyDown(std::uint16_t&, ShiftState) {}

}  // namespace forms
