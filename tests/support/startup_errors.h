#pragma once
// Start-up errors as exceptions, so that a test sees the message instead of
// the program ending.
#include <stdexcept>
#include <string>

#include "forms/component.h"

namespace testing_support {

// Makes every start-up error throw, for the life of the object.
class StartupErrorsThrow {
 public:
  StartupErrorsThrow()
      : saved_(forms::setStartupErrorHandler([](const std::string& message) {
          throw std::runtime_error(message);
        })) {}
  ~StartupErrorsThrow() { forms::setStartupErrorHandler(saved_); }
  StartupErrorsThrow(const StartupErrorsThrow&) = delete;
  StartupErrorsThrow& operator=(const StartupErrorsThrow&) = delete;

 private:
  forms::StartupErrorHandler saved_;
};

// The message of the start-up error that `build` runs into; empty if none.
template <class Build>
std::string startupErrorOf(Build build) {
  StartupErrorsThrow throwing;
  try {
    build();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

}  // namespace testing_support
