#pragma once
// A private Xvfb server for one test program, stopped when the object goes.
#include <sys/types.h>

#include <string>

namespace testing_support {

class Xvfb {
 public:
  Xvfb() = default;
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb();

  // Starts the server on a free display number; false if it did not come up.
  bool start(const std::string& screen = "1280x1024x24");
  // ":N", for DISPLAY.
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }
  void stop();

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace testing_support
