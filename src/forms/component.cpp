#include "forms/component.h"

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
  if (const auto& handler = errorHandler()) handler(message);
  std::fprintf(stderr, "brondavi: %s\n", message.c_str());
  std::exit(1);
}

StartupErrorHandler setStartupErrorHandler(StartupErrorHandler handler) {
  return std::exchange(errorHandler(), std::move(handler));
}

bool Component::bindEvent(const std::string&, const Handler&) { return false; }

void Component::keyDown(std::uint16_t&, ShiftState) {}

}  // namespace forms
